// One configurable HTTP or HTTPS exchange with browser-like default headers, optional cookies,
// credentials and proxy. Failures are reported as numbered GBK texts in `status`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/fetch_failure.h"
#include "net/transfer_options.h"

namespace kestrel {

enum class HttpMethod { kGet = 0, kPost = 1, kHead = 2, kPut = 3 };

// The method a number names, as the positional form takes it: 0 GET, 1 POST, 2 HEAD, 3 PUT, any
// other GET.
HttpMethod httpMethodOf(int number);

// Without a time-out of the caller's: one for resolving, connecting, sending and each wait for
// data.
inline constexpr long kDefaultHttpTimeoutMs = 30000;

// One request. Strings are sent as the bytes they hold.
struct HttpRequestOptions {
    std::string url{};  // CURLOPT_URL, http or https; no path means "/" without the query
    HttpMethod method = HttpMethod::kGet;  // CURLOPT_CUSTOMREQUEST, CURLOPT_NOBODY
    std::string body{};                    // CURLOPT_POSTFIELDS; HEAD sends none
    // Supplied: sent as the Cookie line and the merged jar comes back in HttpResponse::cookies;
    // a cookie engine lives for this call only (CURLOPT_COOKIEFILE ""). Omitted: none is kept.
    std::optional<std::string> cookies{};
    std::string extraHeaders{};   // CURLOPT_HTTPHEADER, before the defaults, "\r\n" between lines
    std::string userName{};       // CURLOPT_USERNAME, Basic, only with a password
    std::string password{};       // CURLOPT_PASSWORD
    std::string proxy{};          // CURLOPT_PROXY as host:port; empty: the environment's
                                  // proxy, as fetchPage reads it
    std::string proxyUserName{};  // CURLOPT_PROXYUSERNAME, Basic, only with a password
    std::string proxyPassword{};  // CURLOPT_PROXYPASSWORD
    // connectTimeoutMs is the one time-out for resolving, connecting, sending and each wait for
    // data (CURLOPT_LOW_SPEED_TIME too), 0 or less for the default; timeoutMs bounds the whole
    // exchange whatever that time-out: a server that drips its answer ends as 712 before the
    // final headers, as 713 in the body. A body beyond maxBodyBytes is 713 and empty.
    TransferOptions transfer{.connectTimeoutMs = kDefaultHttpTimeoutMs};
};

// What a request gave back. An output stays empty (nullopt) when the call did not reach the step
// that writes it.
struct HttpResponse {
    std::string text{};  // the body as text, GBK-decoded when the page declares gbk or gb2312;
                         // empty after a failure before the body
    std::optional<std::string> status{};            // "200 OK", or a failure text below
    std::optional<std::string> responseHeaders{};   // the last header block, Set-Cookie normalised
    std::optional<std::string> returnedCookies{};   // name=value of each Set-Cookie line
    std::optional<std::string> redirectLocation{};  // the Location line's value
    std::optional<std::string> bytes{};             // the body as received
    std::optional<std::string> cookies{};           // the merged jar, when cookies were supplied
    // Why the exchange failed, or that the server answered with a status of 400 and above; set
    // beside the numbered failure texts, which name the step rather than the cause.
    FetchFailure failure{};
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

// Sends one request and waits for its end; never throws.
HttpResponse sendHttpRequest(const HttpRequestOptions& options);

// The positional form of sendHttpRequest. Returns the body as text (the empty text after a
// failure before the body). `cookies`, when supplied (not nullptr), is sent and receives the
// merged cookie jar; omitted, no cookie is kept at all. Each out argument, when not nullptr, is
// written only at the step that produces it and otherwise keeps the caller's value. `limits`
// gives the bounds that no argument names: its redirect choice and connect time-out are the
// arguments'.
std::string httpRequest(std::string_view url, int method = 0, std::string_view body = {},
                        std::string* cookies = nullptr, std::string* returnedCookies = nullptr,
                        std::string_view extraHeaders = {}, std::string* responseHeaders = nullptr,
                        bool noRedirect = false, std::string_view userName = {},
                        std::string_view password = {}, std::string_view proxy = {},
                        std::string_view proxyUserName = {}, std::string_view proxyPassword = {},
                        int timeoutSeconds = 0, std::string* redirectLocation = nullptr,
                        std::string* status = nullptr, std::string* responseBytes = nullptr,
                        const TransferOptions& limits = {});

}  // namespace kestrel
