#include "net/line_probe.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/curl_handle.h"
#include "net/host_scheduler.h"
#include "net/transfer_failure.h"
#include "net/transfer_loop.h"

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

struct Probe {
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

// The probes of one call. Play lines mostly sit on different parsing sites, so all are probed at
// once, each host held to a browser's few connections and never to more than the network loop
// keeps per host: a probe started always has its connection, so its time to the first byte is
// its own and not a queue's.
class LineProbe : private net_detail::ScheduledJobs {
  public:
    LineProbe(const std::vector<std::string>& addresses, const ProbeOptions& options,
              const std::atomic<bool>& stop,
              const std::function<void(const ProbeResult&)>& onResult)
        : addresses_(addresses),
          options_(options),
          onResult_(onResult),
          scheduler_(addresses,
                     {.maxPerHost = options.maxPerHost,
                      .maxRunning = std::max<std::size_t>(options.maxParallel, 1),
                      .multiplexedUnbounded = false,
                      .stopCheck = std::chrono::milliseconds(options.stopCheckMs),
                      .cancel = &stop},
                     *this) {}

    void run() {
        if (!addresses_.empty() && !scheduler_.stopped() && net_detail::ensureCurlGlobal()) {
            scheduler_.run();
        }
    }

  private:
    CURL* begin(std::size_t index, net_detail::HostProtocol) override {
        auto probe = std::make_unique<Probe>();
        probe->easy = net_detail::newTransferHandle();
        CURL* h = probe->easy.get();
        void* const self = probe.get();
        if (h == nullptr ||
            net_detail::setUpTransfer(h, addresses_[index], options_.transfer, probe->sink) !=
                net_detail::SetupStep::kDone ||
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &firstBodyBytes) != CURLE_OK ||
            curl_easy_setopt(h, CURLOPT_WRITEDATA, self) != CURLE_OK) {
            return nullptr;
        }
        probe->started = Clock::now();
        probes_[index] = std::move(probe);
        return h;
    }

    void failed(std::size_t index) override {
        report({.index = index, .failure = {.kind = FailureKind::Other}});
    }

    void ended(std::size_t index, CURLcode code) override {
        const auto it = probes_.find(index);
        const std::unique_ptr<Probe> probe = std::move(it->second);
        probes_.erase(it);
        report(resultOf(index, *probe, code));
    }

    static ProbeResult resultOf(std::size_t index, const Probe& probe, CURLcode code) {
        CURL* h = probe.easy.get();
        ProbeResult r{.index = index, .firstByteMs = probe.firstByteMs};
        if (probe.firstByteMs >= 0) {
            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            r.failure = net_detail::transferFailure(
                h, isSuccess(status) ? FailureKind::None : FailureKind::HttpError);
        } else if (code == CURLE_OK) {
            // The whole answer came and had no body.
            r.failure = net_detail::transferFailure(h, FailureKind::HttpError);
        } else {
            r.failure = net_detail::transferFailure(h, code);
        }
        return r;
    }

    void report(const ProbeResult& r) {
        try {
            if (onResult_) onResult_(r);
        } catch (...) {
            // A result that could not be delivered is lost, not the probes of the others.
        }
    }

    const std::vector<std::string>& addresses_;
    const ProbeOptions& options_;
    const std::function<void(const ProbeResult&)>& onResult_;
    std::map<std::size_t, std::unique_ptr<Probe>> probes_;
    // Last: it ends the probes' transfers before they go, on every way out.
    net_detail::HostScheduler scheduler_;
};

}  // namespace

void probeLines(const std::vector<std::string>& addresses, const ProbeOptions& options,
                const std::atomic<bool>& stop,
                const std::function<void(const ProbeResult&)>& onResult) {
    LineProbe(addresses, options, stop, onResult).run();
}

}  // namespace kestrel
