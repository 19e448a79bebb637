// Health probes of play lines: many addresses checked side by side on the network thread, each
// only as far as the first bytes of its body, so that a dead or slow parsing site is known before
// the user picks it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "net/fetch_failure.h"
#include "net/transfer_options.h"

namespace kestrel {

struct ProbeResult {
    std::size_t index = 0;  // into the addresses given
    // None: alive, a 2xx status after redirects with a body. HttpError: a final status other
    // than 2xx, or a 2xx without a body. TimedOut: no body byte within the bound. NotWeb: a
    // redirect to an address that is not http or https. BadCertificate: a certificate the
    // program does not trust. Other: the connection broke, the answer was no HTTP, TLS failed.
    FetchFailure failure{};
    long firstByteMs = -1;  // from the start of this probe to its first body byte; -1 when none
};

struct ProbeOptions {
    // The bound on the first body byte is transfer.timeoutMs: that byte ends the transfer.
    TransferOptions transfer{.connectTimeoutMs = 5000, .timeoutMs = 5000};
    // The bound on all probes at once only keeps a hostile publisher page listing hundreds of
    // lines from opening hundreds of connections.
    std::size_t maxParallel = 16;
    // At most the network loop's own per-host connections.
    std::size_t maxPerHost = 6;
    // How long the caller's thread waits for results before it looks at the stop flags again.
    int stopCheckMs = 100;
};

// Probes every address (http or https; the caller leaves out what its policy refuses) with a GET
// that follows redirects to http and https only, sends no cookie and goes through the proxy the
// environment names, as fetchPage does. Calls onResult on this thread for each address as soon as
// its outcome is known, in that order. Returns once every address is done, or within about
// stopCheckMs of `stop` or the process-wide stop flag being raised; addresses not done by then
// get no result, and none not yet started is asked for.
void probeLines(const std::vector<std::string>& addresses, const ProbeOptions& options,
                const std::atomic<bool>& stop,
                const std::function<void(const ProbeResult&)>& onResult);

}  // namespace kestrel
