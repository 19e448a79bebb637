#include "pages/site_host.h"

#include "net/url.h"

namespace kestrel {

std::string siteHost(std::string_view address) {
    const auto parts = splitUrl(address, {.guessScheme = true});
    return parts ? hostAndPort(*parts) : std::string();
}

}  // namespace kestrel
