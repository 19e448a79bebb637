// Health probes of play lines: many addresses checked side by side on the network thread, each
// only as far as the first bytes of its body, so that a dead or slow parsing site is known before
// the user picks it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kestrel {

enum class ProbeOutcome {
    kAlive,       // a 2xx status after redirects, with a body
    kHttpError,   // a final status other than 2xx (httpCode), or a 2xx without a body
    kNoSuchHost,  // the host (or the proxy's) does not resolve
    kRefused,     // nobody accepts connections at the address
    kTimedOut,    // no body byte within the bound
    kNotWeb,      // a redirect to an address that is not http or https
    kBadCertificate,  // https: a certificate the program does not trust (expired, wrong host,
                      // unknown authority)
    kFailed,      // anything else: the connection broke, the answer was no HTTP, the TLS handshake broke
};

struct ProbeResult {
    std::size_t index = 0;  // into the addresses given
    ProbeOutcome outcome = ProbeOutcome::kFailed;
    long httpCode = 0;      // the last response's status, 0 when none came
    long firstByteMs = -1;  // from the start of this probe to its first body byte; -1 when none
};

struct ProbeOptions {
    // Play lines mostly sit on different parsing sites, so all are probed at once, each host
    // held to a browser's few connections; the overall bound only keeps a hostile publisher
    // page listing hundreds of lines from opening hundreds of connections.
    std::size_t maxParallel = 16;
    // At most the network loop's own per-host connections: a probe started always has its
    // connection, so its time to the first byte is its own and not a queue's.
    std::size_t maxPerHost = 6;
    long firstByteTimeoutMs = 5000;
    std::string userAgent;  // empty: no User-Agent header
    long maxRedirects = 10;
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
