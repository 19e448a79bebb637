#include "net/url.h"

#include <curl/curl.h>

#include <memory>

namespace kestrel {

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::string part(CURLU* url, CURLUPart which, unsigned int flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return {};
    std::string value(text);
    curl_free(text);
    return value;
}

}  // namespace

std::optional<UrlParts> splitUrl(std::string_view url, UrlSplitOptions options) {
    // curl reads up to a zero byte; an address with one inside is no address.
    if (url.find('\0') != std::string_view::npos) return std::nullopt;
    UrlHandle handle(curl_url(), &curl_url_cleanup);
    const unsigned int flags = options.guessScheme ? CURLU_DEFAULT_SCHEME : 0;
    // A string_view need not end in a zero byte, so curl gets a terminated copy.
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), flags) != CURLUE_OK) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = part(handle.get(), CURLUPART_SCHEME);
    parts.host = part(handle.get(), CURLUPART_HOST);
    parts.port = part(handle.get(), CURLUPART_PORT, options.defaultPort ? CURLU_DEFAULT_PORT : 0);
    parts.path = part(handle.get(), CURLUPART_PATH);
    parts.query = part(handle.get(), CURLUPART_QUERY);
    return parts;
}

std::string hostAndPort(const UrlParts& parts) {
    return parts.port.empty() ? parts.host : parts.host + ":" + parts.port;
}

}  // namespace kestrel
