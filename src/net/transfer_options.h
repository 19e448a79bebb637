// The bounds and choices of one transfer, shared by every download of this folder: a page, an
// image, a configurable request, a batch of posters and a line check each set only what is
// their own.
#pragma once

#include <cstddef>
#include <string>

namespace kestrel {

inline constexpr std::size_t kDefaultMaxBodyBytes = 64u * 1024u * 1024u;
// The bound on a whole exchange, so that no server, however slow, holds a caller for ever.
inline constexpr long kDefaultTotalTimeoutMs = 60000;
inline constexpr long kDefaultMaxRedirects = 10;

struct TransferOptions {
    bool followRedirects = true;               // CURLOPT_FOLLOWLOCATION
    long maxRedirects = kDefaultMaxRedirects;  // CURLOPT_MAXREDIRS
    long connectTimeoutMs = 10000;             // CURLOPT_CONNECTTIMEOUT_MS
    long timeoutMs = kDefaultTotalTimeoutMs;   // CURLOPT_TIMEOUT_MS, the whole exchange
    // CURLOPT_MAXFILESIZE_LARGE and the write callback: a body beyond it fails the transfer.
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
    std::string userAgent{};  // CURLOPT_USERAGENT; empty: no User-Agent header of libcurl's
};

}  // namespace kestrel
