#include "net/line_probe.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>

#include "net/curl_handle.h"
#include "net/stop_flag.h"

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

struct CurlMultiDeleter {
    void operator()(CURLM* multi) const {
        if (multi != nullptr) curl_multi_cleanup(multi);
    }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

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
    switch (code) {
        case CURLE_OK:
            // The whole answer came and had no body.
            r.outcome = ProbeOutcome::kHttpError;
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            r.outcome = ProbeOutcome::kNoSuchHost;
            break;
        case CURLE_COULDNT_CONNECT:
            r.outcome = ProbeOutcome::kRefused;
            break;
        case CURLE_OPERATION_TIMEDOUT:
            r.outcome = ProbeOutcome::kTimedOut;
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            r.outcome = ProbeOutcome::kNotWeb;
            break;
        default:
            r.outcome = ProbeOutcome::kFailed;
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
        curl_easy_setopt(h, CURLOPT_WRITEDATA, self) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_PRIVATE, self) != CURLE_OK) {
        return false;
    }
    if (!options.userAgent.empty() &&
        curl_easy_setopt(h, CURLOPT_USERAGENT, options.userAgent.c_str()) != CURLE_OK) {
        return false;
    }
    return true;
}

// The transfers in the multi handle; each leaves it before its easy handle goes, and all leave
// before the multi handle does.
class ProbeSet {
  public:
    explicit ProbeSet(CURLM* multi) : multi_(multi) {}
    ~ProbeSet() {
        for (auto& probe : active_) curl_multi_remove_handle(multi_, probe->easy.get());
    }
    ProbeSet(const ProbeSet&) = delete;
    ProbeSet& operator=(const ProbeSet&) = delete;

    std::size_t size() const { return active_.size(); }
    bool add(std::unique_ptr<Probe> probe) {
        active_.push_back(std::move(probe));
        if (curl_multi_add_handle(multi_, active_.back()->easy.get()) == CURLM_OK) return true;
        active_.pop_back();
        return false;
    }
    // Takes the probe of a finished transfer out of the set.
    std::unique_ptr<Probe> take(CURL* easy) {
        for (auto it = active_.begin(); it != active_.end(); ++it) {
            if ((*it)->easy.get() != easy) continue;
            curl_multi_remove_handle(multi_, easy);
            std::unique_ptr<Probe> probe = std::move(*it);
            active_.erase(it);
            return probe;
        }
        return nullptr;
    }

  private:
    CURLM* multi_;
    std::deque<std::unique_ptr<Probe>> active_;
};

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
    CurlMulti multi(curl_multi_init());
    if (!multi) return;
    ProbeSet active(multi.get());
    const std::size_t parallel = std::max<std::size_t>(options.maxParallel, 1);
    std::size_t next = 0;

    while (next < addresses.size() || active.size() > 0) {
        if (stopped()) return;
        while (next < addresses.size() && active.size() < parallel) {
            auto probe = std::make_unique<Probe>();
            probe->index = next;
            probe->easy.reset(curl_easy_init());
            const std::string& address = addresses[next++];
            if (!probe->easy || !setUpProbe(*probe, address, options)) {
                report({.index = probe->index, .outcome = ProbeOutcome::kFailed});
                continue;
            }
            probe->started = Clock::now();
            const std::size_t index = probe->index;
            if (!active.add(std::move(probe))) {
                report({.index = index, .outcome = ProbeOutcome::kFailed});
            }
        }
        // The last look before requests go out: nothing is asked for once stopped.
        if (stopped()) return;
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        bool finished = false;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            const CURLcode code = msg->data.result;
            std::unique_ptr<Probe> probe = active.take(msg->easy_handle);
            if (!probe) continue;
            finished = true;
            report(resultOf(*probe, code));
        }
        // A slot came free: fill it before waiting.
        if (finished) continue;
        if (curl_multi_poll(multi.get(), nullptr, 0, options.stopCheckMs, nullptr) != CURLM_OK) {
            break;
        }
    }
}

}  // namespace kestrel
