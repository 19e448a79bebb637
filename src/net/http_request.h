// One configurable HTTP or HTTPS exchange with browser-like default headers, optional cookies,
// credentials and proxy. Failures are reported as numbered GBK texts in `status`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "net/fetch.h"

namespace kestrel {

enum HttpMethod { kMethodGet = 0, kMethodPost = 1, kMethodHead = 2, kMethodPut = 3 };

// Limits that the caller does not choose per call; the defaults suit every caller.
struct HttpLimits {
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;  // CURLOPT_MAXFILESIZE_LARGE and the write
                                                      // callback: beyond it, 713 and empty
    long maxRedirects = 10;                           // CURLOPT_MAXREDIRS
};

// The failure texts, GBK.
extern const std::string kHttpStatus700;  // service not available
extern const std::string kHttpStatus701;  // the address cannot be parsed
extern const std::string kHttpStatus702;  // opening the session
extern const std::string kHttpStatus703;  // connecting to the host
extern const std::string kHttpStatus704;  // opening the request
extern const std::string kHttpStatus705;  // setting the time-outs
extern const std::string kHttpStatus707;  // server or proxy credentials
extern const std::string kHttpStatus708;  // the cookie option
extern const std::string kHttpStatus709;  // the redirect option
extern const std::string kHttpStatus710;  // adding the request headers
extern const std::string kHttpStatus711;  // sending the request
extern const std::string kHttpStatus712;  // receiving the response
extern const std::string kHttpStatus713;  // reading the body

// Returns the body as text (the empty text after a failure before the body). `cookies`, when
// supplied (not nullptr), is sent and receives the merged cookie jar; omitted, no cookie is kept
// at all. Each out argument, when not nullptr, is written only at the step that produces it and
// otherwise keeps the caller's value. `method`: 0 GET, 1 POST, 2 HEAD, 3 PUT, other GET.
// `timeoutSeconds` of 0 or less means 30 s. `proxy` is host:port.
std::string httpRequest(std::string_view url, int method = kMethodGet, std::string_view body = {},
                        std::string* cookies = nullptr, std::string* returnedCookies = nullptr,
                        std::string_view extraHeaders = {}, std::string* responseHeaders = nullptr,
                        bool noRedirect = false, std::string_view userName = {},
                        std::string_view password = {}, std::string_view proxy = {},
                        std::string_view proxyUserName = {}, std::string_view proxyPassword = {},
                        int timeoutSeconds = 0, std::string* redirectLocation = nullptr,
                        std::string* status = nullptr, std::string* responseBytes = nullptr,
                        const HttpLimits& limits = {});

}  // namespace kestrel
