#include "net/fetch.h"

#include <algorithm>
#include <cctype>

#include "net/curl_handle.h"
#include "net/stop_flag.h"

namespace kestrel {

namespace {

using net_detail::BodySink;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

bool hasHttpScheme(std::string_view address) {
    return startsWithIgnoringCase(address, "http://") ||
           startsWithIgnoringCase(address, "https://");
}

// A followed redirect's own body never reaches the result.
std::size_t resetOnNewResponse(char* ptr, std::size_t size, std::size_t count, void* sink) {
    const std::size_t bytes = size * count;
    if (startsWithIgnoringCase(std::string_view(ptr, bytes), "http/")) {
        static_cast<BodySink*>(sink)->data.clear();
    }
    return bytes;
}

// The body of a GET; false on any failure, a stop or a body over the cap.
bool fetchBody(const std::string& url, const FetchOptions& options, std::string& body) {
    if (stopRequested()) return false;
    net_detail::HandleLease lease;
    CURL* h = lease.get();
    if (h == nullptr) return false;
    BodySink sink;
    sink.cap = options.maxBodyBytes;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // The program reads no environment, so no proxy from http_proxy either.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options.timeoutMs);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &net_detail::writeToSink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &resetOnNewResponse);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
    net_detail::installStopCheck(h);
    if (curl_easy_perform(h) != CURLE_OK || sink.overflow) return false;
    body = std::move(sink.data);
    return true;
}

}  // namespace

std::string fetchPage(std::string_view address, const FetchOptions& options) {
    try {
        std::string url(address);
        if (!hasHttpScheme(address)) url = "http://" + url;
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
        if (address.empty() || !hasHttpScheme(address)) return {};
        std::string body;
        if (!fetchBody(std::string(address), options, body)) return {};
        return body;
    } catch (...) {
        return {};
    }
}

}  // namespace kestrel
