// A raw HTTP/1.1 server that numbers its connections, for tests of how transfers use them. Each
// answer's body is the request's target, padded with dots to N bytes for a target starting with
// "/bytes/N/". A target starting with "/delay/N/" is answered N milliseconds late, one starting
// with "/silent" never. With closeIdle, a connection on which no
// request arrives within the time is closed, as servers end idle keep-alive connections. With
// maxOpen, a connection beyond that many open ones is closed before any answer, as a server at
// its limit turns clients away.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/socket_util.h"

namespace kestrel::test {

class ConnectionServer {
  public:
    explicit ConnectionServer(std::chrono::milliseconds closeIdle = std::chrono::milliseconds(0),
                              int maxOpen = 0);

    std::string url(const std::string& target) const;
    int connections() const { return connections_.load(); }  // accepted so far
    int open() const { return open_.load(); }                // not yet closed by either end
    int peakOpen() const { return peakOpen_.load(); }
    int closedIdle() const { return closedIdle_.load(); }
    int turnedAway() const { return turnedAway_.load(); }
    // (connection number from 1, request line) in arrival order.
    std::vector<std::pair<int, std::string>> requests() const;

  private:
    void serve(int fd);

    std::chrono::milliseconds closeIdle_;
    int maxOpen_;
    std::atomic<int> turnedAway_{0};
    std::atomic<int> connections_{0};
    std::atomic<int> open_{0};
    std::atomic<int> peakOpen_{0};
    std::atomic<int> closedIdle_{0};
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> requests_;
    LoopbackAcceptor acceptor_;  // last: its threads go before the members serve uses
};

}  // namespace kestrel::test
