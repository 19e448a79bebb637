// The one place where this folder's transfers run: a network thread that drives one multi
// handle, every transfer joined to a process-wide share of connections, DNS answers and TLS
// sessions. libcurl does not support a shared connection cache in use by several threads at once,
// so the cache is only ever used by this thread; callers on any thread hand their easy handles
// over and wait for them.
//
// Exchanges held to HTTP/1.1 keep their connections and TLS sessions in a share of their own:
// libcurl 7.88 takes a host for multiplexing once one of its connections speaks HTTP/2, and then
// gives a busy HTTP/1.1 connection of that host to more requests at once, which it cannot carry.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::net_detail {

// Connections kept per host and port, as desktop browsers do for HTTP/1.1.
inline constexpr long kMaxHostConnections = 6;
// Connections kept open for reuse in all, a few hosts' worth.
inline constexpr long kMaxKeptConnections = 32;

// The network thread's own: its multi handle, the share every transfer joins, and what callers
// hand over.
struct Loop;
struct LoopDeleter {
    void operator()(Loop* loop) const;
};
using LoopPtr = std::unique_ptr<Loop, LoopDeleter>;

// A loop whose shares hold `shared` (connections, DNS answers, TLS sessions), not running yet;
// empty when libcurl refuses any part of the set-up, which then leaves nothing behind.
LoopPtr setUpLoop(std::initializer_list<curl_lock_data> shared);

// Whose connections a transfer may use: those of every transfer that lets libcurl choose the
// protocol, or those of the exchanges held to HTTP/1.1 (CURLOPT_HTTP_VERSION).
enum class ConnectionPool { kShared, kHttp11Only };

// Runs on the network thread when a transfer has ended, with its result.
using TransferDone = std::function<void(CURLcode)>;

// Starts a set-up handle on the network thread; done runs there when it ends, also when it could
// not start. The handle stays the caller's and must outlive done; it must not be touched until
// then. Only transfers of the shared pool teach what their host speaks (hostProtocol).
void startTransfer(CURL* handle, TransferDone done, ConnectionPool pool = ConnectionPool::kShared);

// Ends a started transfer at once: its done runs with CURLE_ABORTED_BY_CALLBACK unless it has
// run already.
void abortTransfer(CURL* handle);

// Lets a started transfer that paused itself (CURL_WRITEFUNC_PAUSE) go on; nothing when it
// runs or has ended.
void resumeTransfer(CURL* handle);

// Runs a set-up handle to its end and returns its result: for callers that wait anyway.
CURLcode performTransfer(CURL* handle, ConnectionPool pool = ConnectionPool::kShared);

// Transfers that one thread hands to the network thread and whose endings it takes in itself, so
// that what it does with each result runs on its own thread; each is known by the caller's index.
// On abortAll, and when it goes, every transfer still running is ended and waited for: the
// handles may be freed after it.
class TransferSet {
  public:
    TransferSet();
    ~TransferSet();
    TransferSet(const TransferSet&) = delete;
    TransferSet& operator=(const TransferSet&) = delete;

    // Starts a set-up handle, which must outlive its ending being taken (or the set).
    void start(CURL* handle, std::size_t index);
    // Started and their endings not yet taken, by index.
    const std::map<std::size_t, CURL*>& running() const { return running_; }
    // Waits up to `wait` for an ending and takes all that have come, in the order they ended.
    std::vector<std::pair<std::size_t, CURLcode>> takeEnded(std::chrono::milliseconds wait);
    // Ends every running transfer at once; their endings are dropped.
    void abortAll();

  private:
    struct Endings;
    std::shared_ptr<Endings> endings_;
    std::map<std::size_t, CURL*> running_;
};

// "host:port" of an http(s) URL, the port given even when it is the scheme's default; empty
// when the URL cannot be parsed.
std::string hostKey(std::string_view url);

// What the last transfer that ended well on a host (hostKey) found: HTTP/2 or later, whose
// requests share one connection, or HTTP/1.x, one request at a time per connection.
enum class HostProtocol { kUnknown, kOneAtATime, kMultiplexed };
HostProtocol hostProtocol(const std::string& key);

}  // namespace kestrel::net_detail
