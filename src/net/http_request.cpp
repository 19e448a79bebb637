#include "net/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "net/cookies.h"
#include "net/curl_handle.h"
#include "net/header_block.h"
#include "net/stop_flag.h"
#include "text/codepage.h"
#include "text/hooks.h"
#include "text/charset.h"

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

using net_detail::BodySink;
using net_detail::CurlSlist;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(b)) == a;
           });
}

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
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, result.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    return result;
}

// The headers of the response being received; a new status line starts a new block, so after
// redirects and interim responses only the last block remains.
struct HeaderSink {
    std::string block;
    BodySink* body = nullptr;
    int finalBlocksDone = 0;  // complete blocks that were not interim (1xx) responses
    bool interim = false;
};

std::size_t collectHeader(char* ptr, std::size_t size, std::size_t count, void* userdata) {
    auto* sink = static_cast<HeaderSink*>(userdata);
    const std::size_t bytes = size * count;
    const std::string_view line(ptr, bytes);
    try {
        if (startsWithIgnoringCase(line, "http/")) {
            sink->block.clear();
            sink->body->data.clear();
            const std::size_t space = line.find(' ');
            sink->interim = space != std::string_view::npos && space + 1 < line.size() &&
                            line[space + 1] == '1';
        }
        sink->block.append(line);
    } catch (...) {
        return 0;
    }
    if (line == "\r\n" || line == "\n") {
        if (!sink->interim) ++sink->finalBlocksDone;
    }
    return bytes;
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

struct Outputs {
    std::string* status;
    void fail(const std::string& text) const {
        if (status != nullptr) *status = text;
        pumpMessages();
    }
};

std::string decodeAsGbk(const std::string& data) {
    const Utf16Buffer wide = toUtf16(data, kCodePageGbk);
    const std::u16string_view units(wide.data(), std::min(wide.size(), wide.find(u'\0')));
    std::string text = fromUtf16(units, kCodePageGbk);
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

}  // namespace

std::string httpRequest(std::string_view url, int method, std::string_view body,
                        std::string* cookies, std::string* returnedCookies,
                        std::string_view extraHeaders, std::string* responseHeaders,
                        bool noRedirect, std::string_view userName, std::string_view password,
                        std::string_view proxy, std::string_view proxyUserName,
                        std::string_view proxyPassword, int timeoutSeconds,
                        std::string* redirectLocation, std::string* status,
                        std::string* responseBytes, const HttpLimits& limits) {
    const Outputs out{status};
    try {
        if (!net_detail::ensureCurlGlobal()) {
            out.fail(kHttpStatus700);
            return {};
        }
        const std::optional<std::string> target = requestUrl(url);
        if (!target) {
            out.fail(kHttpStatus701);
            return {};
        }
        // Cookies live for one call only: such a call gets a handle whose cookie engine starts
        // empty and dies with it; the kept handle never has the engine switched on.
        net_detail::HandleLease lease(cookies != nullptr);
        CURL* h = lease.get();
        if (h == nullptr) {
            out.fail(kHttpStatus702);
            return {};
        }

        const auto set = [h](CURLoption option, auto value) {
            return curl_easy_setopt(h, option, value) == CURLE_OK;
        };
        if (!set(CURLOPT_URL, target->c_str()) || !set(CURLOPT_PROTOCOLS_STR, "http,https") ||
            !set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") ||
            !set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) ||
            !set(CURLOPT_NOSIGNAL, 1L)) {
            out.fail(kHttpStatus704);
            return {};
        }
        // HTTP goes to the proxy as an absolute URI; HTTPS through a CONNECT tunnel.
        const std::string proxyUrl = proxy.empty() ? std::string() : "http://" + std::string(proxy);
        if (!set(CURLOPT_PROXY, proxyUrl.c_str()) || !set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)) {
            out.fail(kHttpStatus702);
            return {};
        }

        // One time-out for resolving, connecting, sending and each wait for data.
        const long timeoutMs = timeoutSeconds > 0 ? timeoutSeconds * 1000L : 30000L;
        if (!set(CURLOPT_CONNECTTIMEOUT_MS, timeoutMs) || !set(CURLOPT_LOW_SPEED_LIMIT, 1L) ||
            !set(CURLOPT_LOW_SPEED_TIME, (timeoutMs + 999) / 1000)) {
            out.fail(kHttpStatus705);
            return {};
        }

        const std::string user(userName), pass(password);
        const std::string proxyUser(proxyUserName), proxyPass(proxyPassword);
        if (!user.empty() && !pass.empty()) {
            if (!set(CURLOPT_USERNAME, user.c_str()) || !set(CURLOPT_PASSWORD, pass.c_str()) ||
                !set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC))) {
                out.fail(kHttpStatus707);
                return {};
            }
        }
        if (!proxyUser.empty() && !proxyPass.empty()) {
            if (!set(CURLOPT_PROXYUSERNAME, proxyUser.c_str()) ||
                !set(CURLOPT_PROXYPASSWORD, proxyPass.c_str()) ||
                !set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC))) {
                out.fail(kHttpStatus707);
                return {};
            }
        }

        if (cookies != nullptr && !set(CURLOPT_COOKIEFILE, "")) {
            out.fail(kHttpStatus708);
            return {};
        }

        if (!set(CURLOPT_FOLLOWLOCATION, noRedirect ? 0L : 1L) ||
            !set(CURLOPT_MAXREDIRS, limits.maxRedirects)) {
            out.fail(kHttpStatus709);
            return {};
        }

        const std::string headerBlock = buildRequestHeaderBlock(extraHeaders, cookies);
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
            out.fail(kHttpStatus710);
            return {};
        }

        // Sent as bytes with their length; HEAD asks for no body and sends none.
        const std::string payload(body);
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
        if (!methodOk) {
            out.fail(kHttpStatus711);
            return {};
        }

        BodySink bodySink;
        bodySink.cap = limits.maxBodyBytes;
        HeaderSink headerSink;
        headerSink.body = &bodySink;
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
        set(CURLOPT_WRITEFUNCTION, &net_detail::writeToSink);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&bodySink));
        set(CURLOPT_HEADERFUNCTION, &collectHeader);
        set(CURLOPT_HEADERDATA, static_cast<void*>(&headerSink));
        net_detail::installStopCheck(h);

        if (stopRequested()) {
            out.fail(kHttpStatus711);
            return {};
        }
        const CURLcode code = curl_easy_perform(h);
        long redirects = 0;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
        const bool finalHeadersRead = headerSink.finalBlocksDone > redirects;
        if (code == CURLE_FILESIZE_EXCEEDED || bodySink.overflow) {
            // A body over the cap is dropped whole, so a hostile server cannot exhaust memory.
            out.fail(kHttpStatus713);
            return {};
        }
        if (code == CURLE_OK && !finalHeadersRead) {
            // The server closed before its header block ended.
            out.fail(kHttpStatus712);
            return {};
        }
        if (code != CURLE_OK) {
            const std::string& stage = failureStage(code, finalHeadersRead, h);
            // A stopped transfer gives nothing back.
            if (&stage != &kHttpStatus713 || code == CURLE_ABORTED_BY_CALLBACK) {
                out.fail(stage);
                return {};
            }
            // The body read so far stays and the header steps still run.
            out.fail(kHttpStatus713);
        } else {
            pumpMessages();
        }

        std::string rawHeaders = std::move(headerSink.block);
        rawHeaders.resize(std::min(rawHeaders.size(), rawHeaders.find('\0')));
        if (rawHeaders.empty()) return {};
        ResponseHeaderInfo info = readResponseHeaderBlock(rawHeaders);
        if (responseHeaders != nullptr) *responseHeaders = std::move(info.headers);
        if (status != nullptr) *status = std::move(info.status);
        if (info.redirectLocation && redirectLocation != nullptr) {
            *redirectLocation = std::move(*info.redirectLocation);
        }
        if (cookies != nullptr) mergeCookies(*cookies, info.returnedCookies);
        if (returnedCookies != nullptr) *returnedCookies = std::move(info.returnedCookies);
        pumpMessages();

        std::string data = std::move(bodySink.data);
        std::string result = data.substr(0, data.find('\0'));
        if (declaresGbk(result)) result = decodeAsGbk(data);
        if (responseBytes != nullptr) *responseBytes = std::move(data);
        return result;
    } catch (...) {
        return {};
    }
}

}  // namespace kestrel
