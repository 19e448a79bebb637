#include "net/transfer_batch.h"

#include <memory>
#include <utility>

#include "net/curl_handle.h"
#include "net/host_scheduler.h"
#include "net/transfer_failure.h"
#include "net/transfer_loop.h"
#include "text/ascii.h"

namespace kestrel {

namespace {

using namespace std::chrono_literals;

struct Item {
    net_detail::CurlEasy handle;  // while it runs
    std::unique_ptr<net_detail::ResponseSink> sink;
};

class Batch : private net_detail::ScheduledJobs {
  public:
    Batch(const std::vector<std::string>& addresses, const TransferBatchOptions& options,
          const std::function<void(std::size_t, TransferResult)>& onEach,
          const std::atomic<bool>* cancel)
        : addresses_(addresses),
          options_(options),
          onEach_(onEach),
          items_(addresses.size()),
          scheduler_(addresses, boundsOf(options, cancel), *this) {
        budget_.limit = options.maxBytesHeld;
    }

    bool run() { return scheduler_.run(); }

  private:
    static net_detail::ScheduleBounds boundsOf(const TransferBatchOptions& options,
                                               const std::atomic<bool>* cancel) {
        return {.maxPerHost = options.maxPerHost,
                .maxRunning = options.maxRunning,
                .stopCheck = 20ms,
                .cancel = cancel};
    }

    bool budgeted() const { return budget_.limit > 0; }

    CURL* begin(std::size_t index, net_detail::HostProtocol protocol) override {
        const std::string& url = addresses_[index];
        // Only an address that names http or https is fetched; nothing is guessed.
        if (!net_detail::hasHttpScheme(url)) return nullptr;
        Item& item = items_[index];
        item.sink = std::make_unique<net_detail::ResponseSink>();
        if (budgeted()) item.sink->budget = &budget_;
        item.handle = net_detail::newTransferHandle();
        CURL* h = item.handle.get();
        // Over https, to a host not known to speak HTTP/1.x, a new request waits for the
        // connection being opened, in case the server offers HTTP/2 on it and the two can share
        // it.
        const bool mayShare = startsWithIgnoringCase(url, "https://") &&
                              protocol != net_detail::HostProtocol::kOneAtATime;
        if (h == nullptr || !net_detail::setUpGet(h, url, options_.transfer, *item.sink) ||
            (mayShare && curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L) != CURLE_OK)) {
            item.handle.reset();
            return nullptr;
        }
        return h;
    }

    void failed(std::size_t index) override {
        const bool web = net_detail::hasHttpScheme(addresses_[index]);
        onEach_(index, {.failure = {.kind = web ? FailureKind::Other : FailureKind::NotWeb}});
    }

    // Closed before any byte of an answer: the server did not take the connection on.
    bool turnedAway(std::size_t index, CURLcode code) override {
        return items_[index].sink->headerBlock.empty() &&
               (code == CURLE_COULDNT_CONNECT || code == CURLE_GOT_NOTHING ||
                code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR);
    }

    void release(std::size_t index) override {
        Item& item = items_[index];
        if (budgeted()) budget_.held -= item.sink->body.size();
        item.handle.reset();
        item.sink.reset();
    }

    void ended(std::size_t index, CURLcode code) override {
        Item& item = items_[index];
        // Counted until the caller is done with it.
        const std::size_t held = budgeted() ? item.sink->body.size() : 0;
        TransferResult result;
        CURL* h = item.handle.get();
        result.failure = net_detail::transferFailure(h, code);
        curl_off_t total = 0;
        if (curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &total) == CURLE_OK) {
            result.totalMs = static_cast<long>(total / 1000);
        }
        if (code == CURLE_OK && !item.sink->overflow) result.body = std::move(item.sink->body);
        onEach_(index, std::move(result));
        item.handle.reset();
        item.sink.reset();
        budget_.held -= held;
    }

    // Room made, or a new first transfer: the paused ones try again. The first running
    // transfer may always go on; the others try again for room.
    void moved() override {
        if (!budgeted()) return;
        bool first = true;
        for (const auto& [index, handle] : scheduler_.running()) {
            net_detail::ResponseSink& sink = *items_[index].sink;
            const bool lead = first && !sink.mayExceed.exchange(true);
            first = false;
            if (sink.paused.exchange(false) || lead) net_detail::resumeTransfer(handle);
        }
    }

    const std::vector<std::string>& addresses_;
    const TransferBatchOptions& options_;
    const std::function<void(std::size_t, TransferResult)>& onEach_;
    net_detail::BodyBudget budget_;
    std::vector<Item> items_;
    // Last: it ends the transfers before their handles and sinks go, also when onEach throws.
    net_detail::HostScheduler scheduler_;
};

}  // namespace

bool fetchAll(const std::vector<std::string>& addresses, const TransferBatchOptions& options,
              const std::function<void(std::size_t, TransferResult)>& onEach,
              const std::atomic<bool>* cancel) {
    Batch batch(addresses, options, onEach, cancel);
    return batch.run();
}

}  // namespace kestrel
