// Plain downloads: a whole page as text and a whole file as bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel {

inline constexpr std::size_t kDefaultMaxBodyBytes = 64u * 1024u * 1024u;

// How the client behaves where the caller sets nothing.
struct FetchOptions {
    bool followRedirects = true;                      // CURLOPT_FOLLOWLOCATION
    long maxRedirects = 10;                           // CURLOPT_MAXREDIRS
    long connectTimeoutMs = 10000;                    // CURLOPT_CONNECTTIMEOUT_MS
    long timeoutMs = 60000;                           // CURLOPT_TIMEOUT_MS, the whole exchange
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;  // CURLOPT_MAXFILESIZE_LARGE and the
                                                      // write callback: beyond it, empty result
};

// GET of the address, "http://" put in front unless it names http or https. The body up to its
// first zero byte, whatever the status; empty on failure or when stopped.
std::string fetchPage(std::string_view address, const FetchOptions& options = {});

// GET of an http or https address: the whole body as bytes, whatever the status. An empty
// address makes no request. Empty on failure or when stopped.
std::string fetchImage(std::string_view address, const FetchOptions& options = {});

}  // namespace kestrel
