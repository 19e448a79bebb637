#include "net/transfer_loop.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/curl_handle.h"
#include "net/url.h"
#include "text/ascii.h"

namespace kestrel::net_detail {

// A share, and the locks that its transfers take for each kind of data.
struct SharedData {
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    CurlShare share;
};

// A transfer handed over, and whether its ending tells what its host speaks.
struct Started {
    TransferDone done;
    bool teaches = true;
};

struct Loop {
    // Before the multi: its cleanup still takes the shares' locks, and it goes first, letting
    // go of its connections. By ConnectionPool.
    std::array<SharedData, 2> pools;
    CurlMulti multi;

    std::mutex mutex;  // guards what callers hand over and protocols
    std::vector<std::pair<CURL*, Started>> toStart;
    std::vector<CURL*> toAbort;
    std::vector<CURL*> toResume;
    std::map<std::string, HostProtocol> protocols;

    std::unordered_map<CURL*, Started> running;  // the network thread's own

    void run();
    void finish(CURL* handle, CURLcode code);
    // What a transfer that ended well on a host found it speaks.
    void learn(CURL* handle);
};

void LoopDeleter::operator()(Loop* loop) const { delete loop; }

namespace {

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* shared) {
    static_cast<SharedData*>(shared)->locks[static_cast<std::size_t>(data)].lock();
}

void unlockShare(CURL*, curl_lock_data data, void* shared) {
    static_cast<SharedData*>(shared)->locks[static_cast<std::size_t>(data)].unlock();
}

bool setUpShare(SharedData& shared, std::initializer_list<curl_lock_data> data) {
    shared.share.reset(curl_share_init());
    CURLSH* s = shared.share.get();
    if (s == nullptr || curl_share_setopt(s, CURLSHOPT_LOCKFUNC, &lockShare) != CURLSHE_OK ||
        curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, &unlockShare) != CURLSHE_OK ||
        curl_share_setopt(s, CURLSHOPT_USERDATA, static_cast<void*>(&shared)) != CURLSHE_OK) {
        return false;
    }
    for (curl_lock_data kind : data) {
        if (curl_share_setopt(s, CURLSHOPT_SHARE, kind) != CURLSHE_OK) return false;
    }
    return true;
}

}  // namespace

LoopPtr setUpLoop(std::initializer_list<curl_lock_data> shared) {
    if (!ensureCurlGlobal()) return nullptr;
    LoopPtr loop(new Loop);
    for (SharedData& pool : loop->pools) {
        if (!setUpShare(pool, shared)) return nullptr;
    }
    loop->multi.reset(curl_multi_init());
    if (!loop->multi) return nullptr;
    CURLM* m = loop->multi.get();
    // HTTP/2 where a server offers it: transfers to one host then share one connection.
    curl_multi_setopt(m, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(m, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxHostConnections);
    // Idle connections kept: without a number libcurl keeps four per transfer running, so the
    // connections of a grid load would close as its last posters arrive.
    curl_multi_setopt(m, CURLMOPT_MAXCONNECTS, kMaxKeptConnections);
    return loop;
}

namespace {

// Made on first use and never destroyed: a transfer of a detached worker may still end while
// the process exits.
Loop* loop() {
    static Loop* const instance = [] {
        LoopPtr made =
            setUpLoop({CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION});
        if (!made) return static_cast<Loop*>(nullptr);
        Loop* running = made.release();
        std::thread([running] { running->run(); }).detach();
        return running;
    }();
    return instance;
}

}  // namespace

void Loop::finish(CURL* handle, CURLcode code) {
    auto it = running.find(handle);
    if (it == running.end()) return;
    Started started = std::move(it->second);
    running.erase(it);
    curl_multi_remove_handle(multi.get(), handle);
    if (code == CURLE_OK && started.teaches) learn(handle);
    started.done(code);
}

void Loop::learn(CURL* handle) {
    long version = 0;
    char* url = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_HTTP_VERSION, &version) != CURLE_OK ||
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr) {
        return;
    }
    const std::string key = hostKey(url);
    std::lock_guard lock(mutex);
    protocols[key] =
        version >= CURL_HTTP_VERSION_2_0 ? HostProtocol::kMultiplexed : HostProtocol::kOneAtATime;
}

void Loop::run() {
    std::vector<std::pair<CURL*, Started>> starting;
    std::vector<CURL*> aborting;
    std::vector<CURL*> resuming;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            starting.swap(toStart);
            aborting.swap(toAbort);
            resuming.swap(toResume);
        }
        // Ends first: an end asked for a handle that has ended already must not meet a new
        // handle that happens to have its address.
        for (CURL* handle : aborting) finish(handle, CURLE_ABORTED_BY_CALLBACK);
        aborting.clear();
        for (CURL* handle : resuming) {
            if (running.count(handle) != 0) curl_easy_pause(handle, CURLPAUSE_CONT);
        }
        resuming.clear();
        for (auto& [handle, started] : starting) {
            if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK) {
                started.done(CURLE_FAILED_INIT);
                continue;
            }
            running.emplace(handle, std::move(started));
        }
        starting.clear();

        int active = 0;
        curl_multi_perform(multi.get(), &active);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            finish(message->easy_handle, message->data.result);
        }
        // Woken by a hand-over; the time-out lets the progress callbacks see a stop request.
        curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
    }
}

void startTransfer(CURL* handle, TransferDone done, ConnectionPool pool) {
    Loop* l = loop();
    const SharedData* shared = l == nullptr ? nullptr : &l->pools[static_cast<std::size_t>(pool)];
    if (shared == nullptr ||
        curl_easy_setopt(handle, CURLOPT_SHARE, shared->share.get()) != CURLE_OK) {
        done(CURLE_FAILED_INIT);
        return;
    }
    {
        std::lock_guard lock(l->mutex);
        l->toStart.emplace_back(handle, Started{std::move(done), pool == ConnectionPool::kShared});
    }
    curl_multi_wakeup(l->multi.get());
}

namespace {

// Hands a request about a started transfer to the network thread.
void handOver(std::vector<CURL*> Loop::*requests, CURL* handle) {
    Loop* l = loop();
    if (l == nullptr) return;
    {
        std::lock_guard lock(l->mutex);
        (l->*requests).push_back(handle);
    }
    curl_multi_wakeup(l->multi.get());
}

}  // namespace

void abortTransfer(CURL* handle) { handOver(&Loop::toAbort, handle); }

void resumeTransfer(CURL* handle) { handOver(&Loop::toResume, handle); }

CURLcode performTransfer(CURL* handle, ConnectionPool pool) {
    auto result = std::make_shared<std::promise<CURLcode>>();
    std::future<CURLcode> ended = result->get_future();
    startTransfer(
        handle, [result](CURLcode code) { result->set_value(code); }, pool);
    return ended.get();
}

// What the network thread hands back to the set's thread: which transfer ended, and how.
struct TransferSet::Endings {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<std::size_t, CURLcode>> queue;
};

TransferSet::TransferSet() : endings_(std::make_shared<Endings>()) {}

TransferSet::~TransferSet() { abortAll(); }

void TransferSet::start(CURL* handle, std::size_t index) {
    running_.emplace(index, handle);
    // The endings outlive the set: a transfer may end while it goes.
    std::shared_ptr<Endings> endings = endings_;
    startTransfer(handle, [endings, index](CURLcode code) {
        std::lock_guard lock(endings->mutex);
        endings->queue.emplace_back(index, code);
        endings->arrived.notify_one();
    });
}

std::vector<std::pair<std::size_t, CURLcode>> TransferSet::takeEnded(
    std::chrono::milliseconds wait) {
    std::vector<std::pair<std::size_t, CURLcode>> ended;
    {
        std::unique_lock lock(endings_->mutex);
        endings_->arrived.wait_for(lock, wait, [&] { return !endings_->queue.empty(); });
        ended.assign(endings_->queue.begin(), endings_->queue.end());
        endings_->queue.clear();
    }
    for (const auto& [index, code] : ended) running_.erase(index);
    return ended;
}

void TransferSet::abortAll() {
    for (const auto& [index, handle] : running_) abortTransfer(handle);
    // Every started transfer ends exactly once, aborted or not: the handles stay alive until
    // the network thread has let go of each.
    std::unique_lock lock(endings_->mutex);
    std::size_t left = running_.size();
    while (left > 0) {
        endings_->arrived.wait(lock, [&] { return !endings_->queue.empty(); });
        left -= std::min(left, endings_->queue.size());
        endings_->queue.clear();
    }
    running_.clear();
}

std::string hostKey(std::string_view url) {
    const auto parts = splitUrl(url, {.defaultPort = true});
    if (!parts || parts->host.empty() || parts->port.empty()) return {};
    return asciiLowered(hostAndPort(*parts));
}

HostProtocol hostProtocol(const std::string& key) {
    Loop* l = loop();
    if (l == nullptr) return HostProtocol::kUnknown;
    std::lock_guard lock(l->mutex);
    const auto it = l->protocols.find(key);
    return it == l->protocols.end() ? HostProtocol::kUnknown : it->second;
}

}  // namespace kestrel::net_detail
