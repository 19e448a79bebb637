#include "net/fetch.h"

#include <algorithm>

#include "net/curl_handle.h"
#include "net/stop_flag.h"
#include "net/transfer_loop.h"

namespace kestrel {

namespace {

// The body of a GET; false on any failure, a stop or a body over the cap. No proxy is set here,
// so libcurl takes it from http_proxy, https_proxy, all_proxy and no_proxy as a browser on the
// same desktop would.
bool fetchBody(const std::string& url, const FetchOptions& options, std::string& body) {
    if (stopRequested()) return false;
    const net_detail::CurlEasy handle = net_detail::newTransferHandle();
    CURL* h = handle.get();
    if (h == nullptr) return false;
    net_detail::ResponseSink sink;
    if (!net_detail::setUpGet(h, url, options, sink)) return false;
    if (net_detail::performTransfer(h) != CURLE_OK || sink.overflow) return false;
    body = std::move(sink.body);
    return true;
}

}  // namespace

std::string fetchPage(std::string_view address, const FetchOptions& options) {
    try {
        std::string url(address);
        if (!net_detail::hasHttpScheme(address)) url = "http://" + url;
        std::string body;
        if (!fetchBody(url, options, body)) return {};
        body.resize(std::min(body.size(), body.find('\0')));
        return body;
    } catch (...) {
        return {};
    }
}

std::string fetchImage(std::string_view address, const FetchOptions& options) {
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
