// Many GETs side by side, as a browser fetches a page's images: at most a few connections per
// host (six, as desktop browsers keep), or every request at once over one HTTP/2 connection where
// the host offers it. Each request is reported as it ends, so a caller can show it at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "net/fetch_failure.h"
#include "net/transfer_options.h"

namespace kestrel {

struct TransferBatchOptions {
    TransferOptions transfer;  // the bounds of each transfer, each on its own
    // Transfers at once per host and port while the host speaks HTTP/1.x, at most six.
    std::size_t maxPerHost = 6;
    // Transfers at once in all; 0 for no bound.
    std::size_t maxRunning = 0;
    // Body bytes that the batch holds at once, in transfers running and in results not reported
    // yet; 0 for no bound. A transfer that would go beyond it waits, except the first of those
    // running (in address order), which alone may fill its body up to transfer.maxBodyBytes.
    std::size_t maxBytesHeld = 0;
};

// How one request of a batch ended.
struct TransferResult {
    FetchFailure failure{};  // None when the whole body came within the cap with a status below 400
    std::string body{};      // the body whatever the status; empty when the transfer failed
    long totalMs = 0;        // from its start to its end
};

// Fetches every address with a GET, with the rules of fetchImage: http(s) only (another address
// fails as NotWeb without a request), redirects followed, the environment's proxy used. Calls
// onEach on the calling thread once per address, in the order they end, with the address's
// index.
//
// A server that turns connections away (closed before any answer) while it answers on others
// gets no more connections than it answers on; the requests it turned away go again there.
//
// `cancel` (and the program's stop flag) ends the batch: every transfer still running is ended at
// once and reported no more. Returns false when ended that way, true once every address has
// been reported.
bool fetchAll(const std::vector<std::string>& addresses, const TransferBatchOptions& options,
              const std::function<void(std::size_t index, TransferResult result)>& onEach,
              const std::atomic<bool>* cancel = nullptr);

}  // namespace kestrel
