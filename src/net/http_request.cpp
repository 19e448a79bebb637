#include "net/http_request.h"

#include <curl/curl.h>

#include <algorithm>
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

const char* methodName(int method) {
    switch (method) {
        case kMethodPost:
            return "POST";
        case kMethodHead:
            return "HEAD";
        case kMethodPut:
            return "PUT";
        default:
            return "GET";
    }
}

// Where a failed transfer stopped, as the stage that the failure texts name.
const std::string& failureStage(CURLcode code, bool finalHeadersRead, CURL* h) {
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
            curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent);
            return sent > 0 ? kHttpStatus712 : kHttpStatus711;
        }
        default:
            return kHttpStatus712;
    }
}

void fail(HttpResponse& response, const std::string& text) {
    response.status = text;
    if (!response.failure) response.failure.kind = FailureKind::Other;
    pumpMessages();
}

std::string decodeAsGbk(const std::string& data) {
    const Utf16Buffer wide = toUtf16(data, kCodePageGbk);
    const std::u16string_view units(wide.data(), std::min(wide.size(), wide.find(u'\0')));
    std::string text = fromUtf16(units, kCodePageGbk);
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

// The exchange, writing each output of `response` at the step that produces it.
void exchange(const HttpRequestOptions& options, HttpResponse& response) {
    if (!net_detail::ensureCurlGlobal()) return fail(response, kHttpStatus700);
    const std::optional<std::string> target = requestUrl(options.url);
    if (!target) return fail(response, kHttpStatus701);
    const bool keepsCookies = options.cookies.has_value();
    // Cookies live for one call only: the handle's cookie engine starts empty and dies with it.
    const net_detail::CurlEasy handle = net_detail::newTransferHandle();
    CURL* h = handle.get();
    if (h == nullptr) return fail(response, kHttpStatus702);

    const auto set = [h](CURLoption option, auto value) {
        return curl_easy_setopt(h, option, value) == CURLE_OK;
    };
    // One time-out for resolving, connecting, sending and each wait for data; the whole
    // exchange is bounded as well, so a server that drips its answer cannot hold the call.
    const long timeoutMs = options.timeoutSeconds > 0 ? options.timeoutSeconds * 1000L : 30000L;
    net_detail::TransferLimits limits;
    limits.connectTimeoutMs = timeoutMs;
    limits.totalTimeoutMs = options.limits.totalTimeoutMs;
    limits.maxBodyBytes = options.limits.maxBodyBytes;
    limits.followRedirects = !options.noRedirect;
    limits.maxRedirects = options.limits.maxRedirects;
    net_detail::ResponseSink sink;
    switch (net_detail::setUpTransfer(h, *target, limits, sink)) {
        case SetupStep::kRequest:
            return fail(response, kHttpStatus704);
        case SetupStep::kTimeouts:
            return fail(response, kHttpStatus705);
        case SetupStep::kRedirects:
            return fail(response, kHttpStatus709);
        case SetupStep::kDone:
            break;
    }
    if (!set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))) {
        return fail(response, kHttpStatus704);
    }
    // Over https the other transfers speak HTTP/2 where the host offers it, and libcurl would
    // then take this exchange's HTTP/1.1 connection, once idle, for several of their requests
    // at once, which it cannot carry: the connection goes with the exchange. Its TLS session
    // stays, so the next connection is resumed.
    if (startsWithIgnoringCase(*target, "https://") && !set(CURLOPT_FORBID_REUSE, 1L)) {
        return fail(response, kHttpStatus704);
    }
    // HTTP goes to the proxy as an absolute URI; HTTPS through a CONNECT tunnel. A named proxy
    // is the caller's alone: an empty bypass list keeps no_proxy from skipping it. With none
    // named, libcurl takes the environment's proxy and bypass list, as the plain downloads do.
    if (!options.proxy.empty()) {
        const std::string proxyUrl = "http://" + options.proxy;
        if (!set(CURLOPT_PROXY, proxyUrl.c_str()) || !set(CURLOPT_NOPROXY, "")) {
            return fail(response, kHttpStatus702);
        }
    }
    if (!set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)) return fail(response, kHttpStatus702);
    if (!set(CURLOPT_LOW_SPEED_LIMIT, 1L) ||
        !set(CURLOPT_LOW_SPEED_TIME, (timeoutMs + 999) / 1000)) {
        return fail(response, kHttpStatus705);
    }

    if (!options.userName.empty() && !options.password.empty()) {
        if (!set(CURLOPT_USERNAME, options.userName.c_str()) ||
            !set(CURLOPT_PASSWORD, options.password.c_str()) ||
            !set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC))) {
            return fail(response, kHttpStatus707);
        }
    }
    if (!options.proxyUserName.empty() && !options.proxyPassword.empty()) {
        if (!set(CURLOPT_PROXYUSERNAME, options.proxyUserName.c_str()) ||
            !set(CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str()) ||
            !set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC))) {
            return fail(response, kHttpStatus707);
        }
    }

    if (keepsCookies && !set(CURLOPT_COOKIEFILE, "")) return fail(response, kHttpStatus708);

    const std::string headerBlock =
        buildRequestHeaderBlock(options.extraHeaders, keepsCookies ? &*options.cookies : nullptr);
    const std::optional<std::vector<std::string>> headerLines = requestHeaderLines(headerBlock);
    CurlSlist headerList;
    CurlSlist proxyHeaderList;
    bool headersOk = headerLines.has_value();
    const auto append = [&headersOk](CurlSlist& list, const std::string& line) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) {
            headersOk = false;
        } else {
            (void)list.release();
            list.reset(grown);
        }
    };
    if (headersOk) {
        for (const std::string& line : *headerLines) append(headerList, line);
        // The block is the whole header set: curl adds none of its own beyond Host and the
        // body's length.
        append(headerList, "Accept:");
        append(headerList, "Expect:");
        append(proxyHeaderList, "Proxy-Connection:");
    }
    if (!headersOk || !set(CURLOPT_HTTPHEADER, headerList.get()) ||
        !set(CURLOPT_PROXYHEADER, proxyHeaderList.get())) {
        return fail(response, kHttpStatus710);
    }

    // Sent as bytes with their length; HEAD asks for no body and sends none.
    const std::string& payload = options.body;
    const int method = options.method;
    const bool hasBody = !payload.empty() || method == kMethodPost || method == kMethodPut;
    bool methodOk = true;
    if (hasBody) {
        methodOk = set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size())) &&
                   set(CURLOPT_POSTFIELDS, payload.c_str());
    }
    if (method == kMethodHead) {
        methodOk = methodOk && set(CURLOPT_NOBODY, 1L);
    } else if (method != kMethodPost) {
        methodOk = methodOk && (hasBody ? set(CURLOPT_CUSTOMREQUEST, methodName(method))
                                        : set(CURLOPT_HTTPGET, 1L));
    }
    if (!methodOk || stopRequested()) return fail(response, kHttpStatus711);

    const CURLcode code = net_detail::performTransfer(h);
    response.failure = net_detail::transferFailure(h, code);
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    const bool finalHeadersRead = sink.finalBlocksDone > redirects;
    if (code == CURLE_FILESIZE_EXCEEDED || sink.overflow) {
        // A body over the cap is dropped whole, so a hostile server cannot exhaust memory.
        return fail(response, kHttpStatus713);
    }
    // The server closed before its header block ended.
    if (code == CURLE_OK && !finalHeadersRead) return fail(response, kHttpStatus712);
    if (code != CURLE_OK) {
        const std::string& stage = failureStage(code, finalHeadersRead, h);
        // A stopped transfer gives nothing back.
        if (&stage != &kHttpStatus713 || code == CURLE_ABORTED_BY_CALLBACK) {
            return fail(response, stage);
        }
        // The body read so far stays and the header steps still run.
        fail(response, kHttpStatus713);
    } else {
        pumpMessages();
    }

    std::string rawHeaders = std::move(sink.headerBlock);
    rawHeaders.resize(std::min(rawHeaders.size(), rawHeaders.find('\0')));
    if (rawHeaders.empty()) return;
    ResponseHeaderInfo info = readResponseHeaderBlock(rawHeaders);
    response.responseHeaders = std::move(info.headers);
    response.status = std::move(info.status);
    if (info.redirectLocation) response.redirectLocation = std::move(*info.redirectLocation);
    if (keepsCookies) {
        std::string jar = *options.cookies;
        mergeCookies(jar, info.returnedCookies);
        response.cookies = std::move(jar);
    }
    response.returnedCookies = std::move(info.returnedCookies);
    pumpMessages();

    std::string data = std::move(sink.body);
    response.text = data.substr(0, data.find('\0'));
    if (declaresGbk(response.text)) response.text = decodeAsGbk(data);
    response.bytes = std::move(data);
}

}  // namespace

HttpResponse sendHttpRequest(const HttpRequestOptions& options) {
    HttpResponse response;
    try {
        exchange(options, response);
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
                        std::string* responseBytes, const HttpLimits& limits) {
    try {
        HttpRequestOptions options;
        options.url = url;
        options.method = method;
        options.body = body;
        if (cookies != nullptr) options.cookies = *cookies;
        options.extraHeaders = extraHeaders;
        options.noRedirect = noRedirect;
        options.userName = userName;
        options.password = password;
        options.proxy = proxy;
        options.proxyUserName = proxyUserName;
        options.proxyPassword = proxyPassword;
        options.timeoutSeconds = timeoutSeconds;
        options.limits = limits;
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
