/*
 * Turns the end of a libcurl transfer into a FetchFailure, and a FetchFailure into words for the
 * user. The result code is classified first, then a completed exchange is judged by its HTTP
 * status. Status and server are read from the handle, so this must happen before the handle is
 * reset or freed.
 */
#include "net/fetch_failure.h"

#include "net/transfer_failure.h"
#include "net/url.h"
#include "text/codepage.h"

namespace kestrel {

// The literals are converted to GBK and the server name is appended as it stands. An HttpError
// shows the number instead, so status 503 gives "服务器错误 503"; NotWeb and Other share the general
// wording at the end.
std::string failureWords(const FetchFailure& failure) {
    switch (failure.kind) {
        case FailureKind::None:
            return {};
        case FailureKind::Refused:
            return utf8ToGbk("无法连接 ") + failure.server;
        case FailureKind::NoSuchHost:
            return utf8ToGbk("找不到服务器 ") + failure.server;
        case FailureKind::TimedOut:
            return utf8ToGbk("连接超时 ") + failure.server;
        case FailureKind::HttpError:
            return utf8ToGbk("服务器错误 ") + std::to_string(failure.httpStatus);
        case FailureKind::BadCertificate:
            return utf8ToGbk("证书无效 ") + failure.server;
        case FailureKind::NotWeb:
        case FailureKind::Other:
            break;
    }
    return utf8ToGbk("载入失败 ") + failure.server;
}

namespace net_detail {

namespace {

// Host, and ":port" when the address names one, of the address the transfer ended on.
std::string serverOf(CURL* h) {
    // The string belongs to the handle and is not freed here. An address that splitUrl cannot take
    // apart gives an empty server name.
    char* address = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &address) != CURLE_OK || address == nullptr)
        return {};
    const auto parts = splitUrl(address);
    return parts ? hostAndPort(*parts) : std::string();
}

}  // namespace

// CURLE_OK means only that the exchange completed, so a 500 page is None here and becomes
// HttpError in transferFailure. A stop or a body over the cap ends in the default case.
FailureKind failureKindOf(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return FailureKind::None;
        case CURLE_COULDNT_CONNECT:
            return FailureKind::Refused;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FailureKind::NoSuchHost;
        case CURLE_OPERATION_TIMEDOUT:
            return FailureKind::TimedOut;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
            return FailureKind::BadCertificate;
        // Only http and https are followed: a redirect elsewhere ends the transfer so.
        case CURLE_UNSUPPORTED_PROTOCOL:
            return FailureKind::NotWeb;
        default:
            return FailureKind::Other;
    }
}

FetchFailure transferFailure(CURL* h, FailureKind kind) {
    FetchFailure failure{.kind = kind};
    // The status is filled in for every kind: a connection that breaks after a 200 header gives
    // Other with httpStatus 200.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &failure.httpStatus);
    if (kind != FailureKind::None) failure.server = serverOf(h);
    return failure;
}

FetchFailure transferFailure(CURL* h, CURLcode code) {
    FailureKind kind = failureKindOf(code);
    // The status decides only when the transfer itself succeeded: 404 becomes HttpError and 304
    // stays None, but a timeout during a 500 page remains TimedOut.
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400) kind = FailureKind::HttpError;
    }
    return transferFailure(h, kind);
}

}  // namespace net_detail

}  // namespace kestrel
