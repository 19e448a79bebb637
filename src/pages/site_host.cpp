#include "pages/site_host.h"

namespace kestrel {

std::string siteHost(std::string_view address) {
    size_t start = address.find("://");
    start = start == std::string_view::npos ? 0 : start + 3;
    const size_t end = address.find('/', start);
    return std::string(address.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace kestrel
