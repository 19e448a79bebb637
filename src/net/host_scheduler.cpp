#include "net/host_scheduler.h"

#include <algorithm>
#include <limits>

#include "net/stop_flag.h"

namespace kestrel::net_detail {

namespace {

std::size_t limitFor(HostProtocol protocol, const ScheduleBounds& bounds) {
    if (protocol == HostProtocol::kMultiplexed && bounds.multiplexedUnbounded) {
        return std::numeric_limits<std::size_t>::max();
    }
    // A transfer the network loop would queue behind the host's others would wait for a
    // connection while it counts as running.
    return std::clamp<std::size_t>(bounds.maxPerHost, 1,
                                   static_cast<std::size_t>(kMaxHostConnections));
}

}  // namespace

HostScheduler::HostScheduler(const std::vector<std::string>& addresses,
                             const ScheduleBounds& bounds, ScheduledJobs& jobs)
    : bounds_(bounds),
      jobs_(jobs),
      hostOf_(addresses.size()),
      handles_(addresses.size()),
      turnedAwayCount_(addresses.size()),
      left_(addresses.size()) {
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::string key = hostKey(addresses[i]);
        auto [it, fresh] = hosts_.try_emplace(key);
        Host& host = it->second;
        if (fresh) {
            host.protocol = hostProtocol(key);
            host.limit = limitFor(host.protocol, bounds_);
        }
        host.waiting.push_back(i);
        hostOf_[i] = &host;
    }
    for (auto& [key, host] : hosts_) offerNext(host);
}

bool HostScheduler::stopped() const {
    return stopRequested() || (bounds_.cancel != nullptr && bounds_.cancel->load());
}

void HostScheduler::offerNext(Host& host) {
    if (!host.waiting.empty() && host.running < host.limit) startable_.insert(host.waiting.front());
}

bool HostScheduler::startWhatMay() {
    bool started = false;
    while (!startable_.empty() &&
           (bounds_.maxRunning == 0 || transfers_.running().size() < bounds_.maxRunning)) {
        // Nothing is asked for once stopped.
        if (stopped()) return started;
        const std::size_t index = *startable_.begin();
        startable_.erase(startable_.begin());
        Host& host = *hostOf_[index];
        // An offer that a turned-away transfer put behind, or that a shrunk limit withdrew.
        if (host.waiting.empty() || host.waiting.front() != index || host.running >= host.limit) {
            offerNext(host);
            continue;
        }
        host.waiting.pop_front();
        CURL* const handle = jobs_.begin(index, host.protocol);
        if (handle == nullptr) {
            --left_;
            jobs_.failed(index);
            offerNext(host);
            continue;
        }
        ++host.running;
        offerNext(host);
        handles_[index] = handle;
        transfers_.start(handle, index);
        started = true;
    }
    return started;
}

bool HostScheduler::retry(std::size_t index, CURLcode code) {
    Host& host = *hostOf_[index];
    --host.running;
    const bool again = jobs_.turnedAway(index, code) &&
                       ++turnedAwayCount_[index] <= bounds_.maxTurnedAway &&
                       (host.answered || host.running > 0);
    if (again) {
        host.limit = std::max<std::size_t>(1, host.running);
        jobs_.release(index);
        host.waiting.push_front(index);
    } else if (code == CURLE_OK) {
        host.answered = true;
        long version = 0;
        curl_easy_getinfo(handles_[index], CURLINFO_HTTP_VERSION, &version);
        if (version >= CURL_HTTP_VERSION_2_0) {
            host.protocol = HostProtocol::kMultiplexed;
            host.limit = limitFor(host.protocol, bounds_);
        }
    }
    handles_[index] = nullptr;
    offerNext(host);
    return again;
}

bool HostScheduler::run() {
    while (left_ > 0) {
        const bool started = startWhatMay();
        if (stopped()) break;
        if (started) jobs_.moved();
        if (transfers_.running().empty()) {
            for (auto& [key, host] : hosts_) offerNext(host);
            continue;
        }
        const auto ended = transfers_.takeEnded(bounds_.stopCheck);
        // What ended with a stop is not reported.
        if (stopped()) break;
        for (const auto& [index, code] : ended) {
            if (retry(index, code)) continue;
            --left_;
            jobs_.ended(index, code);
        }
        if (!ended.empty()) jobs_.moved();
    }
    if (left_ == 0) return true;
    transfers_.abortAll();
    return false;
}

}  // namespace kestrel::net_detail
