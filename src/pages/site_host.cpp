/*
 * Reduces an address to its host, or host:port, through splitUrl; empty when that fails.
 */
#include "pages/site_host.h"

#include "net/url.h"

namespace kestrel {

std::string siteHost(std::string_view address) {
    const auto parts = splitUrl(address, {.guessScheme = true});
    if (!parts) return {};
    return parts->port.empty() ? parts->host : parts->host + ":" + parts->port;
}

}  // namespace kestrel
