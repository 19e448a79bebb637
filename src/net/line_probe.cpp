#include "net/line_probe.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/curl_handle.h"
#include "net/stop_flag.h"
#include "net/transfer_failure.h"
#include "net/transfer_loop.h"

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

struct Probe {
    std::size_t index = 0;
    net_detail::CurlEasy easy;
    net_detail::ResponseSink sink;
    Clock::time_point started;
    long firstByteMs = -1;
};

// The first body bytes tell all a probe wants to know: note when they came and end the transfer
// there, so no body is kept and a stream that never ends costs nothing.
std::size_t firstBodyBytes(char*, std::size_t size, std::size_t count, void* userdata) {
    const std::size_t bytes = size * count;
    if (bytes == 0) return 0;
    auto* probe = static_cast<Probe*>(userdata);
    probe->firstByteMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - probe->started)
            .count();
    return 0;
}

bool isSuccess(long code) { return code >= 200 && code < 300; }

ProbeResult resultOf(const Probe& probe, CURLcode code) {
    ProbeResult r;
    r.index = probe.index;
    curl_easy_getinfo(probe.easy.get(), CURLINFO_RESPONSE_CODE, &r.httpCode);
    r.firstByteMs = probe.firstByteMs;
    if (probe.firstByteMs >= 0) {
        r.outcome = isSuccess(r.httpCode) ? ProbeOutcome::kAlive : ProbeOutcome::kHttpError;
        return r;
    }
    switch (net_detail::failureKindOf(code)) {
        case FailureKind::None:
            // The whole answer came and had no body.
            r.outcome = ProbeOutcome::kHttpError;
            break;
        case FailureKind::NoSuchHost:
            r.outcome = ProbeOutcome::kNoSuchHost;
            break;
        case FailureKind::Refused:
            r.outcome = ProbeOutcome::kRefused;
            break;
        case FailureKind::TimedOut:
            r.outcome = ProbeOutcome::kTimedOut;
            break;
        case FailureKind::BadCertificate:
            r.outcome = ProbeOutcome::kBadCertificate;
            break;
        default:
            // A redirect to a scheme the probe does not follow ends the transfer so.
            r.outcome =
                code == CURLE_UNSUPPORTED_PROTOCOL ? ProbeOutcome::kNotWeb : ProbeOutcome::kFailed;
            break;
    }
    return r;
}

// The shared transfer set-up with the probe's own bounds, body handling and headers. False when
// libcurl refused a setting.
bool setUpProbe(Probe& probe, const std::string& address, const ProbeOptions& options) {
    CURL* h = probe.easy.get();
    net_detail::TransferLimits limits;
    // The bound is on the first body byte, which ends the transfer: the whole exchange is bound
    // by it as well.
    limits.connectTimeoutMs = options.firstByteTimeoutMs;
    limits.totalTimeoutMs = options.firstByteTimeoutMs;
    limits.maxRedirects = options.maxRedirects;
    if (net_detail::setUpTransfer(h, address, limits, probe.sink) != net_detail::SetupStep::kDone) {
        return false;
    }
    void* const self = &probe;
    if (curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &firstBodyBytes) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_WRITEDATA, self) != CURLE_OK) {
        return false;
    }
    if (!options.userAgent.empty() &&
        curl_easy_setopt(h, CURLOPT_USERAGENT, options.userAgent.c_str()) != CURLE_OK) {
        return false;
    }
    return true;
}

}  // namespace

void probeLines(const std::vector<std::string>& addresses, const ProbeOptions& options,
                const std::atomic<bool>& stop,
                const std::function<void(const ProbeResult&)>& onResult) {
    const auto stopped = [&stop] { return stop.load() || stopRequested(); };
    const auto report = [&onResult](const ProbeResult& r) {
        try {
            if (onResult) onResult(r);
        } catch (...) {
            // A result that could not be delivered is lost, not the probes of the others.
        }
    };
    if (addresses.empty() || stopped() || !net_detail::ensureCurlGlobal()) return;
    const std::size_t parallel = std::max<std::size_t>(options.maxParallel, 1);
    // Each probe started has a connection of its own at once: one the network loop would queue
    // behind a host's others would count their time as its own.
    const std::size_t perHost = std::max<std::size_t>(
        std::min<std::size_t>(options.maxPerHost, net_detail::kMaxHostConnections), 1);
    std::map<std::size_t, std::unique_ptr<Probe>> active;
    // Each host's lines in address order, and the first waiting line of every host with a free
    // connection: a start takes the lowest of those, so lines go in address order, passing over
    // full hosts, at a cost that grows with the number of lines only as n log n however many
    // lines one host has.
    struct Host {
        std::deque<std::size_t> waiting;
        std::size_t running = 0;
    };
    std::map<std::string, Host> hosts;
    std::vector<Host*> hostOf(addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        Host& host = hosts[net_detail::hostKey(addresses[i])];
        host.waiting.push_back(i);
        hostOf[i] = &host;
    }
    std::set<std::size_t> startable;
    for (const auto& [key, host] : hosts) startable.insert(host.waiting.front());
    const auto offerNext = [&](Host& host) {
        if (!host.waiting.empty() && host.running < perHost) startable.insert(host.waiting.front());
    };
    // After the probes: it ends their transfers before they go, on every way out.
    net_detail::TransferSet transfers;

    const auto startWhatMay = [&] {
        while (!startable.empty() && active.size() < parallel && !stopped()) {
            const std::size_t index = *startable.begin();
            startable.erase(startable.begin());
            Host& host = *hostOf[index];
            host.waiting.pop_front();
            auto probe = std::make_unique<Probe>();
            probe->index = index;
            probe->easy = net_detail::newTransferHandle();
            if (!probe->easy || !setUpProbe(*probe, addresses[index], options)) {
                report({.index = index, .outcome = ProbeOutcome::kFailed});
                offerNext(host);
                continue;
            }
            ++host.running;
            offerNext(host);
            probe->started = Clock::now();
            CURL* const handle = probe->easy.get();
            active.emplace(index, std::move(probe));
            transfers.start(handle, index);
        }
    };

    while (!startable.empty() || !active.empty()) {
        // Nothing is asked for once stopped: each start looks at the flags first.
        startWhatMay();
        if (stopped()) return;
        if (active.empty()) continue;
        const auto ended = transfers.takeEnded(std::chrono::milliseconds(options.stopCheckMs));
        // A stop raised meanwhile: what ended with it is not reported.
        if (stopped()) return;
        for (const auto& [index, code] : ended) {
            const auto it = active.find(index);
            if (it == active.end()) continue;
            std::unique_ptr<Probe> probe = std::move(it->second);
            active.erase(it);
            Host& host = *hostOf[index];
            const bool wasFull = host.running-- >= perHost;
            if (wasFull) offerNext(host);
            report(resultOf(*probe, code));
        }
    }
}

}  // namespace kestrel
