#include "net/transfer_batch.h"

#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include "net/curl_handle.h"
#include "net/stop_flag.h"
#include "net/transfer_loop.h"
#include "text/ascii.h"

namespace kestrel {

namespace {

using namespace std::chrono_literals;

// A request turned away again and again is given up, so a server that answers once and then
// refuses everything cannot keep a batch going.
constexpr int kMaxTurnedAway = 3;
constexpr int kUnlimited = std::numeric_limits<int>::max();

struct Item {
    std::string url;
    std::string host;
    net_detail::CurlEasy handle;  // while it runs
    std::unique_ptr<net_detail::ResponseSink> sink;
    int turnedAway = 0;
};

struct Host {
    net_detail::HostProtocol protocol = net_detail::HostProtocol::kUnknown;
    int limit = 0;
    int running = 0;
    bool answered = false;            // a transfer to it has had an answer
    std::deque<std::size_t> waiting;  // in page order
};

// Closed before any byte of an answer: the server did not take the connection on.
bool turnedAway(CURLcode code, const net_detail::ResponseSink& sink) {
    return sink.headerBlock.empty() &&
           (code == CURLE_COULDNT_CONNECT || code == CURLE_GOT_NOTHING ||
            code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR);
}

class Batch {
  public:
    Batch(const std::vector<std::string>& addresses, const TransferBatchOptions& options,
          const std::atomic<bool>* cancel)
        : options_(options), cancel_(cancel) {
        budget_.limit = options.maxBytesHeld;
        items_.resize(addresses.size());
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            items_[i].url = addresses[i];
            if (!net_detail::hasHttpScheme(addresses[i])) {
                refused_.push_back(i);
                continue;
            }
            items_[i].host = net_detail::hostKey(addresses[i]);
            hostOf(items_[i]).waiting.push_back(i);
        }
    }

    bool run(const std::function<void(std::size_t, TransferResult)>& onEach) {
        std::size_t reported = 0;
        // Only an address that names http or https is fetched; nothing is guessed.
        for (std::size_t index : refused_) {
            onEach(index, TransferResult{});
            ++reported;
        }
        while (reported < items_.size()) {
            if (cancelled()) {
                transfers_.abortAll();
                return false;
            }
            // Whoever runs first may go on, whatever the others hold.
            if (startWhatMay(onEach, reported) && budgeted()) makeRoom();
            // The wait is short so that a raised flag ends the batch within a moment.
            const auto ended = transfers_.takeEnded(20ms);
            for (auto& [index, code] : ended) {
                if (retry(index, code)) continue;
                Item& item = items_[index];
                // Counted until the caller is done with it.
                const std::size_t held = budgeted() ? item.sink->body.size() : 0;
                onEach(index, resultOf(item, code));
                item.handle.reset();
                item.sink.reset();
                budget_.held -= held;
                ++reported;
            }
            // Room made, or a new first transfer: the paused ones try again.
            if (!ended.empty() && budgeted()) makeRoom();
        }
        return true;
    }

  private:
    bool budgeted() const { return budget_.limit > 0; }

    // The first running transfer may always go on; the others try again for room.
    void makeRoom() {
        bool first = true;
        for (const auto& [index, handle] : transfers_.running()) {
            net_detail::ResponseSink& sink = *items_[index].sink;
            const bool lead = first && !sink.mayExceed.exchange(true);
            first = false;
            if (sink.paused.exchange(false) || lead) net_detail::resumeTransfer(handle);
        }
    }

    bool cancelled() const { return stopRequested() || (cancel_ != nullptr && cancel_->load()); }

    Host& hostOf(const Item& item) {
        auto [it, fresh] = hosts_.try_emplace(item.host);
        if (fresh) {
            Host& host = it->second;
            host.protocol = net_detail::hostProtocol(item.host);
            host.limit = host.protocol == net_detail::HostProtocol::kMultiplexed
                             ? kUnlimited
                             : std::max(options_.maxPerHost, 1);
        }
        return it->second;
    }

    // Starts waiting items, in page order for each host, as far as their hosts allow; one that
    // cannot be set up ends at once. Whether anything started.
    bool startWhatMay(const std::function<void(std::size_t, TransferResult)>& onEach,
                      std::size_t& reported) {
        bool started = false;
        for (auto& [key, host] : hosts_) {
            while (!host.waiting.empty() && host.running < host.limit) {
                const std::size_t index = host.waiting.front();
                host.waiting.pop_front();
                if (!start(index)) {
                    onEach(index, TransferResult{});
                    ++reported;
                    continue;
                }
                ++host.running;
                started = true;
            }
        }
        return started;
    }

    bool start(std::size_t index) {
        Item& item = items_[index];
        item.sink = std::make_unique<net_detail::ResponseSink>();
        if (budgeted()) item.sink->budget = &budget_;
        item.handle = net_detail::newTransferHandle();
        CURL* h = item.handle.get();
        // Over https, to a host not known to speak HTTP/1.x, a new request waits for the
        // connection being opened, in case the server offers HTTP/2 on it and the two can share
        // it.
        const bool mayShare = startsWithIgnoringCase(item.url, "https://") &&
                              hostOf(item).protocol != net_detail::HostProtocol::kOneAtATime;
        if (h == nullptr || !net_detail::setUpGet(h, item.url, options_.fetch, *item.sink) ||
            (mayShare && curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L) != CURLE_OK)) {
            item.handle.reset();
            return false;
        }
        transfers_.start(h, index);
        return true;
    }

    // After an ending: whether the item goes again, having been turned away by a server that
    // answers on other connections. The host then keeps to the connections it answers on.
    bool retry(std::size_t index, CURLcode code) {
        Item& item = items_[index];
        Host& host = hostOf(item);
        --host.running;
        if (!turnedAway(code, *item.sink)) {
            long version = 0;
            if (code == CURLE_OK) {
                host.answered = true;
                curl_easy_getinfo(item.handle.get(), CURLINFO_HTTP_VERSION, &version);
                if (version >= CURL_HTTP_VERSION_2_0) {
                    host.protocol = net_detail::HostProtocol::kMultiplexed;
                    host.limit = kUnlimited;
                }
            }
            return false;
        }
        if (++item.turnedAway > kMaxTurnedAway || (!host.answered && host.running == 0)) {
            return false;
        }
        host.limit = std::max(1, host.running);
        if (budgeted()) budget_.held -= item.sink->body.size();
        item.handle.reset();
        item.sink.reset();
        host.waiting.push_front(index);
        return true;
    }

    static TransferResult resultOf(Item& item, CURLcode code) {
        TransferResult r;
        CURL* h = item.handle.get();
        if (h != nullptr) {
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
            curl_off_t total = 0;
            if (curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &total) == CURLE_OK) {
                r.totalMs = static_cast<long>(total / 1000);
            }
        }
        r.ok = code == CURLE_OK && !item.sink->overflow;
        if (r.ok) r.body = std::move(item.sink->body);
        return r;
    }

    const TransferBatchOptions& options_;
    const std::atomic<bool>* cancel_;
    net_detail::BodyBudget budget_;
    std::vector<Item> items_;
    std::vector<std::size_t> refused_;  // not http(s)
    std::map<std::string, Host> hosts_;
    // After the items: it ends their transfers before their handles and sinks go, also when
    // onEach throws.
    net_detail::TransferSet transfers_;
};

}  // namespace

bool fetchAll(const std::vector<std::string>& addresses, const TransferBatchOptions& options,
              const std::function<void(std::size_t, TransferResult)>& onEach,
              const std::atomic<bool>* cancel) {
    Batch batch(addresses, options, cancel);
    return batch.run(onEach);
}

}  // namespace kestrel
