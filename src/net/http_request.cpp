#include "net/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

#include "net/cookies.h"
#include "net/curl_handle.h"
#include "net/header_block.h"
#include "net/stop_flag.h"
#include "net/transfer_failure.h"
#include "net/transfer_loop.h"
#include "net/url.h"
#include "text/ascii.h"
#include "text/charset.h"
#include "text/codepage.h"
#include "text/hooks.h"

namespace kestrel {

// 700 当前系统不支持WinHttp服务!
const std::string kHttpStatus700 =
    "700 \xB5\xB1\xC7\xB0\xCF\xB5\xCD\xB3\xB2\xBB\xD6\xA7\xB3\xD6WinHttp\xB7\xFE\xCE\xF1!";
// 701 解析URL地址失败!
const std::string kHttpStatus701 = "701 \xBD\xE2\xCE\xF6URL\xB5\xD8\xD6\xB7\xCA\xA7\xB0\xDC!";
// 702 创建WinHttp会话失败!
const std::string kHttpStatus702 = "702 \xB4\xB4\xBD\xA8WinHttp\xBB\xE1\xBB\xB0\xCA\xA7\xB0\xDC!";
// 703 创建WinHttp连接失败!
const std::string kHttpStatus703 = "703 \xB4\xB4\xBD\xA8WinHttp\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC!";
// 704 创建WinHttp请求失败!
const std::string kHttpStatus704 = "704 \xB4\xB4\xBD\xA8WinHttp\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!";
// 705 设置超时时间失败!
const std::string kHttpStatus705 =
    "705 \xC9\xE8\xD6\xC3\xB3\xAC\xCA\xB1\xCA\xB1\xBC\xE4\xCA\xA7\xB0\xDC!";
// 707 设置代理凭证失败!
const std::string kHttpStatus707 =
    "707 \xC9\xE8\xD6\xC3\xB4\xFA\xC0\xED\xC6\xBE\xD6\xA4\xCA\xA7\xB0\xDC!";
// 708 禁止自动设置Cookies失败!
const std::string kHttpStatus708 =
    "708 \xBD\xFB\xD6\xB9\xD7\xD4\xB6\xAF\xC9\xE8\xD6\xC3"
    "Cookies\xCA\xA7\xB0\xDC!";
// 709 重定向设置失败!
const std::string kHttpStatus709 = "709 \xD6\xD8\xB6\xA8\xCF\xF2\xC9\xE8\xD6\xC3\xCA\xA7\xB0\xDC!";
// 710 设置协议头失败!
const std::string kHttpStatus710 = "710 \xC9\xE8\xD6\xC3\xD0\xAD\xD2\xE9\xCD\xB7\xCA\xA7\xB0\xDC!";
// 711 发送请求失败!
const std::string kHttpStatus711 = "711 \xB7\xA2\xCB\xCD\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!";
// 712 服务器未响应!
const std::string kHttpStatus712 = "712 \xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xCF\xEC\xD3\xA6!";
// 713 读取数据失败!
const std::string kHttpStatus713 = "713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!";

namespace {

using net_detail::CurlSlist;
using net_detail::SetupStep;

// The address as it is requested: an address without a path asks for "/" and loses its query.
std::optional<std::string> requestUrl(std::string_view url) {
    std::size_t schemeLength = 0;
    if (startsWithIgnoringCase(url, "http://")) {
        schemeLength = 7;
    } else if (startsWithIgnoringCase(url, "https://")) {
        schemeLength = 8;
    } else {
        return std::nullopt;
    }
    const std::string_view rest = url.substr(schemeLength);
    // With no delimiter find_first_of gives npos, and min then makes the whole rest the authority.
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    if (authorityEnd == 0) return std::nullopt;
    std::string result(url.substr(0, schemeLength + authorityEnd));
    if (authorityEnd < rest.size() && rest[authorityEnd] == '/') {
        result.append(rest.substr(authorityEnd));
    } else {
        result.push_back('/');
    }
    if (!splitUrl(result)) return std::nullopt;
    return result;
}

// In the order of HttpMethod's numbers.
constexpr const char* kMethodNames[] = {"GET", "POST", "HEAD", "PUT"};

// Where a failed transfer stopped, as the stage that the failure texts name.
const std::string& failureStage(CURLcode code, bool finalHeadersRead, CURL* h) {
    // Once the final header block is complete, whatever went wrong happened while reading the
    // body, so the code no longer matters.
    if (finalHeadersRead) return kHttpStatus713;
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kHttpStatus701;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SEND_ERROR:
            return kHttpStatus711;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK: {
            // Nothing sent yet means the exchange never got past sending the request.
            long sent = 0;
            // libcurl counts the request bytes over the whole transfer, so after a followed
            // redirect the sum is above zero even if the next server was not reached.
            curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent);
            return sent > 0 ? kHttpStatus712 : kHttpStatus711;
        }
        default:
            return kHttpStatus712;
    }
}

std::string decodeAsGbk(const std::string& data) {
    // Converts to UTF-16 and back, cutting at the first zero each time. When there is none, find
    // returns npos and min keeps the full length.
    const Utf16Buffer wide = toUtf16(data, kCodePageGbk);
    const std::u16string_view units(wide.data(), std::min(wide.size(), wide.find(u'\0')));
    std::string text = fromUtf16(units, kCodePageGbk);
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

// One exchange, step by step; each step writes the outputs of `response` that it produces, and a
// step that fails sets the failure text that names it and ends the exchange.
class Exchange {
  public:
    Exchange(const HttpRequestOptions& options, HttpResponse& response)
        : options_(options), response_(response), keepsCookies_(options.cookies.has_value()) {}

    void run() {
        if (!open() || !setUpTransfer() || !setUpProxy() || !setUpCredentials() ||
            !setUpCookies() || !setUpHeaders() || !setUpMethod() || !perform()) {
            return;
        }
        if (readHeaders()) readBody();
    }

  private:
    bool fail(const std::string& text) {
        response_.status = text;
        if (!response_.failure) response_.failure.kind = FailureKind::Other;
        pumpMessages();
        return false;
    }

    bool set(CURLoption option, auto value) {
        return curl_easy_setopt(handle_.get(), option, value) == CURLE_OK;
    }

    // Cookies live for one call only: the handle's cookie engine starts empty and dies with it.
    bool open() {
        if (!net_detail::ensureCurlGlobal()) return fail(kHttpStatus700);
        target_ = requestUrl(options_.url);
        if (!target_) return fail(kHttpStatus701);
        handle_ = net_detail::newTransferHandle();
        if (!handle_) return fail(kHttpStatus702);
        return true;
    }

    // The shared set-up, spoken as HTTP/1.1; one time-out for resolving, connecting, sending and
    // each wait for data, and the whole exchange bounded as well, so that a server that drips its
    // answer cannot hold the call.
    bool setUpTransfer() {
        switch (net_detail::setUpTransfer(handle_.get(), *target_, options_.transfer, sink_)) {
            case SetupStep::kRequest:
                return fail(kHttpStatus704);
            case SetupStep::kTimeouts:
                return fail(kHttpStatus705);
            case SetupStep::kRedirects:
                return fail(kHttpStatus709);
            case SetupStep::kDone:
                break;
        }
        const long timeoutMs = options_.transfer.connectTimeoutMs > 0
                                   ? options_.transfer.connectTimeoutMs
                                   : kDefaultHttpTimeoutMs;
        if (!set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))) {
            return fail(kHttpStatus704);
        }
        if (!set(CURLOPT_CONNECTTIMEOUT_MS, timeoutMs) || !set(CURLOPT_LOW_SPEED_LIMIT, 1L) ||
            !set(CURLOPT_LOW_SPEED_TIME, (timeoutMs + 999) / 1000)) {
            return fail(kHttpStatus705);
        }
        return true;
    }

    // HTTP goes to the proxy as an absolute URI; HTTPS through a CONNECT tunnel. A named proxy
    // is the caller's alone: an empty bypass list keeps no_proxy from skipping it. With none
    // named, libcurl takes the environment's proxy and bypass list, as the plain downloads do.
    bool setUpProxy() {
        if (!options_.proxy.empty()) {
            const std::string proxyUrl = "http://" + options_.proxy;
            if (!set(CURLOPT_PROXY, proxyUrl.c_str()) || !set(CURLOPT_NOPROXY, "")) {
                return fail(kHttpStatus702);
            }
        }
        if (!set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)) return fail(kHttpStatus702);
        return true;
    }

    // Basic credentials, each pair only when both halves are given.
    bool setUpCredentials() {
        const auto basic = [this](const std::string& user, const std::string& password,
                                  CURLoption userOption, CURLoption passwordOption,
                                  CURLoption authOption) {
            return user.empty() || password.empty() ||
                   (set(userOption, user.c_str()) && set(passwordOption, password.c_str()) &&
                    set(authOption, static_cast<unsigned long>(CURLAUTH_BASIC)));
        };
        if (!basic(options_.userName, options_.password, CURLOPT_USERNAME, CURLOPT_PASSWORD,
                   CURLOPT_HTTPAUTH) ||
            !basic(options_.proxyUserName, options_.proxyPassword, CURLOPT_PROXYUSERNAME,
                   CURLOPT_PROXYPASSWORD, CURLOPT_PROXYAUTH)) {
            return fail(kHttpStatus707);
        }
        return true;
    }

    bool setUpCookies() {
        if (keepsCookies_ && !set(CURLOPT_COOKIEFILE, "")) return fail(kHttpStatus708);
        return true;
    }

    // The block is the whole header set: curl adds none of its own beyond Host and the body's
    // length.
    bool setUpHeaders() {
        const std::string block = buildRequestHeaderBlock(
            options_.extraHeaders, keepsCookies_ ? &*options_.cookies : nullptr);
        const std::optional<std::vector<std::string>> lines = requestHeaderLines(block);
        bool ok = lines.has_value();
        const auto append = [&ok](CurlSlist& list, const std::string& line) {
            curl_slist* grown = curl_slist_append(list.get(), line.c_str());
            if (grown == nullptr) {
                ok = false;
            } else {
                (void)list.release();
                list.reset(grown);
            }
        };
        if (ok) {
            for (const std::string& line : *lines) append(headers_, line);
            append(headers_, "Accept:");
            append(headers_, "Expect:");
            append(proxyHeaders_, "Proxy-Connection:");
        }
        if (!ok || !set(CURLOPT_HTTPHEADER, headers_.get()) ||
            !set(CURLOPT_PROXYHEADER, proxyHeaders_.get())) {
            return fail(kHttpStatus710);
        }
        return true;
    }

    // The body goes as bytes with their length; HEAD asks for no body and sends none.
    bool setUpMethod() {
        const std::string& payload = options_.body;
        const HttpMethod method = options_.method;
        const bool hasBody =
            !payload.empty() || method == HttpMethod::kPost || method == HttpMethod::kPut;
        bool ok = true;
        if (hasBody) {
            ok = set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size())) &&
                 set(CURLOPT_POSTFIELDS, payload.c_str());
        }
        if (method == HttpMethod::kHead) {
            ok = ok && set(CURLOPT_NOBODY, 1L);
        } else if (method != HttpMethod::kPost) {
            ok = ok && (hasBody ? set(CURLOPT_CUSTOMREQUEST, kMethodNames[static_cast<int>(method)])
                                : set(CURLOPT_HTTPGET, 1L));
        }
        if (!ok || stopRequested()) return fail(kHttpStatus711);
        return true;
    }

    // Runs the transfer; false when nothing of the response is to be read.
    bool perform() {
        CURL* h = handle_.get();
        // The other transfers speak HTTP/2 where an https host offers it, so this exchange's
        // connections stay apart from theirs, also over http, which may redirect to https.
        const CURLcode code =
            net_detail::performTransfer(h, net_detail::ConnectionPool::kHttp11Only);
        response_.failure = net_detail::transferFailure(h, code);
        long redirects = 0;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
        const bool finalHeadersRead = sink_.finalBlocksDone > redirects;
        // A body over the cap is dropped whole, so a hostile server cannot exhaust memory.
        if (code == CURLE_FILESIZE_EXCEEDED || sink_.overflow) return fail(kHttpStatus713);
        // The server closed before its header block ended.
        if (code == CURLE_OK && !finalHeadersRead) return fail(kHttpStatus712);
        if (code == CURLE_OK) {
            pumpMessages();
            return true;
        }
        const std::string& stage = failureStage(code, finalHeadersRead, h);
        // A stopped transfer gives nothing back; one broken in its body keeps what came, and the
        // header steps still run.
        if (&stage != &kHttpStatus713 || code == CURLE_ABORTED_BY_CALLBACK) return fail(stage);
        fail(kHttpStatus713);
        return true;
    }

    // Whether there was a header block to read.
    bool readHeaders() {
        std::string raw = std::move(sink_.headerBlock);
        raw.resize(std::min(raw.size(), raw.find('\0')));
        if (raw.empty()) return false;
        ResponseHeaderInfo info = readResponseHeaderBlock(raw);
        response_.responseHeaders = std::move(info.headers);
        response_.status = std::move(info.status);
        if (info.redirectLocation) response_.redirectLocation = std::move(*info.redirectLocation);
        if (keepsCookies_) {
            std::string jar = *options_.cookies;
            mergeCookies(jar, info.returnedCookies);
            response_.cookies = std::move(jar);
        }
        response_.returnedCookies = std::move(info.returnedCookies);
        pumpMessages();
        return true;
    }

    void readBody() {
        std::string data = std::move(sink_.body);
        response_.text = data.substr(0, data.find('\0'));
        if (declaresGbk(response_.text)) response_.text = decodeAsGbk(data);
        response_.bytes = std::move(data);
    }

    const HttpRequestOptions& options_;
    HttpResponse& response_;
    const bool keepsCookies_;
    std::optional<std::string> target_;
    net_detail::ResponseSink sink_;
    CurlSlist headers_;
    CurlSlist proxyHeaders_;
    // Last: it goes first, before the lists and the sink it points at.
    net_detail::CurlEasy handle_;
};

}  // namespace

HttpMethod httpMethodOf(int number) {
    return number >= 0 && number < std::ssize(kMethodNames) ? static_cast<HttpMethod>(number)
                                                            : HttpMethod::kGet;
}

HttpResponse sendHttpRequest(const HttpRequestOptions& options) {
    HttpResponse response;
    try {
        Exchange(options, response).run();
    } catch (...) {
        response.text.clear();
        response.failure.kind = FailureKind::Other;
    }
    return response;
}

std::string httpRequest(std::string_view url, int method, std::string_view body,
                        std::string* cookies, std::string* returnedCookies,
                        std::string_view extraHeaders, std::string* responseHeaders,
                        bool noRedirect, std::string_view userName, std::string_view password,
                        std::string_view proxy, std::string_view proxyUserName,
                        std::string_view proxyPassword, int timeoutSeconds,
                        std::string* redirectLocation, std::string* status,
                        std::string* responseBytes, const TransferOptions& limits) {
    try {
        HttpRequestOptions options{
            .url = std::string(url),
            .method = httpMethodOf(method),
            .body = std::string(body),
            .cookies = cookies != nullptr ? std::optional(*cookies) : std::nullopt,
            .extraHeaders = std::string(extraHeaders),
            .userName = std::string(userName),
            .password = std::string(password),
            .proxy = std::string(proxy),
            .proxyUserName = std::string(proxyUserName),
            .proxyPassword = std::string(proxyPassword),
            .transfer = limits,
        };
        options.transfer.followRedirects = !noRedirect;
        options.transfer.connectTimeoutMs = timeoutSeconds > 0 ? timeoutSeconds * 1000L : 0;
        HttpResponse response = sendHttpRequest(options);
        // An output the call did not reach keeps the caller's value.
        const auto deliver = [](std::optional<std::string>& from, std::string* to) {
            if (from && to != nullptr) *to = std::move(*from);
        };
        deliver(response.cookies, cookies);
        deliver(response.returnedCookies, returnedCookies);
        deliver(response.responseHeaders, responseHeaders);
        deliver(response.redirectLocation, redirectLocation);
        deliver(response.status, status);
        deliver(response.bytes, responseBytes);
        return std::move(response.text);
    } catch (...) {
        return {};
    }
}

}  // namespace kestrel
