#include "net/fetch.h"

#include <algorithm>

#include "net/curl_handle.h"
#include "net/stop_flag.h"
#include "net/transfer_failure.h"
#include "net/transfer_loop.h"

namespace kestrel {

namespace {

// The body of a GET; false on any failure, a stop or a body over the cap. No proxy is set here,
// so libcurl takes it from http_proxy, https_proxy, all_proxy and no_proxy as a browser on the
// same desktop would. `failure`, when given, learns why.
bool fetchBody(const std::string& url, const TransferOptions& options, std::string& body,
               FetchFailure* failure = nullptr) {
    FetchFailure ignored;
    if (failure == nullptr) failure = &ignored;
    failure->kind = FailureKind::Other;
    if (stopRequested()) return false;
    const net_detail::CurlEasy handle = net_detail::newTransferHandle();
    CURL* h = handle.get();
    if (h == nullptr) return false;
    net_detail::ResponseSink sink;
    if (!net_detail::setUpGet(h, url, options, sink)) return false;
    const CURLcode code = net_detail::performTransfer(h);
    *failure = net_detail::transferFailure(h, code);
    if (code != CURLE_OK || sink.overflow) return false;
    body = std::move(sink.body);
    return true;
}

}  // namespace

PageResult fetchPageResult(std::string_view address, const TransferOptions& options) {
    PageResult result;
    try {
        std::string url(address);
        if (!net_detail::hasHttpScheme(address)) url = "http://" + url;
        if (!fetchBody(url, options, result.body, &result.failure)) {
            result.body.clear();
            return result;
        }
        result.body.resize(std::min(result.body.size(), result.body.find('\0')));
    } catch (...) {
        result.body.clear();
        result.failure.kind = FailureKind::Other;
    }
    return result;
}

std::string fetchPage(std::string_view address, const TransferOptions& options) {
    return fetchPageResult(address, options).body;
}

std::string fetchImage(std::string_view address, const TransferOptions& options) {
    try {
        // Only an address that names its scheme is fetched; nothing is guessed.
        if (address.empty() || !net_detail::hasHttpScheme(address)) return {};
        std::string body;
        if (!fetchBody(std::string(address), options, body)) return {};
        return body;
    } catch (...) {
        return {};
    }
}

}  // namespace kestrel
