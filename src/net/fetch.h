// Plain downloads: a whole page as text and a whole file as bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "net/fetch_failure.h"

namespace kestrel {

inline constexpr std::size_t kDefaultMaxBodyBytes = 64u * 1024u * 1024u;
// The bound on a whole exchange, so that no server, however slow, holds a caller for ever.
inline constexpr long kDefaultTotalTimeoutMs = 60000;
inline constexpr long kDefaultMaxRedirects = 10;

// How the client behaves where the caller sets nothing.
struct FetchOptions {
    bool followRedirects = true;                      // CURLOPT_FOLLOWLOCATION
    long maxRedirects = kDefaultMaxRedirects;         // CURLOPT_MAXREDIRS
    long connectTimeoutMs = 10000;                    // CURLOPT_CONNECTTIMEOUT_MS
    long timeoutMs = kDefaultTotalTimeoutMs;          // CURLOPT_TIMEOUT_MS, the whole exchange
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;  // CURLOPT_MAXFILESIZE_LARGE and the
                                                      // write callback: beyond it, empty result
};

// Both downloads go through the proxy that the environment names the way curl reads it:
// http_proxy for http (the upper-case HTTP_PROXY is not read), https_proxy or HTTPS_PROXY for
// https, all_proxy or ALL_PROXY for either, and no_proxy or NO_PROXY for the hosts that bypass it
// (loopback included: it is not bypassed unless no_proxy names it). A proxy variable curl cannot
// read, or a proxy that is down, fails the download like a dead server.

// GET of the address, "http://" put in front unless it names http or https. The body up to its
// first zero byte, whatever the status; empty on failure or when stopped.
std::string fetchPage(std::string_view address, const FetchOptions& options = {});

// fetchPage's body, and why it failed: a failed exchange (empty body) or a status of 400 and
// above (the error page's body, as fetchPage gives it).
struct PageResult {
    std::string body;
    FetchFailure failure;
};
PageResult fetchPageResult(std::string_view address, const FetchOptions& options = {});

// GET of an http or https address: the whole body as bytes, whatever the status. An empty
// address makes no request. Empty on failure or when stopped.
std::string fetchImage(std::string_view address, const FetchOptions& options = {});

}  // namespace kestrel
