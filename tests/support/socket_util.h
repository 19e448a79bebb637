// The raw test servers' and the forward proxy's side of the loopback sockets: reading a request
// and serving each connection on a thread of its own.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback/socket.h"

namespace kestrel::test {

// Reads one request head (up to the blank line) and the body its Content-Length announces.
// False when the peer closed first or stop was raised; head then holds what did arrive.
bool readRequest(int fd, const std::atomic<bool>& stop, std::string& head, std::string& body);

// Listens on a free loopback port and serves each connection on a thread of its own. The
// destructor raises stopping(), which serve must watch, and joins every thread: declare it as the
// owner's last member so it goes before what serve uses.
class LoopbackAcceptor {
  public:
    explicit LoopbackAcceptor(std::function<void(int fd)> serve);
    ~LoopbackAcceptor();
    LoopbackAcceptor(const LoopbackAcceptor&) = delete;
    LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

    int port() const { return port_; }
    const std::atomic<bool>& stopping() const { return stop_; }

  private:
    std::function<void(int)> serve_;
    Socket listen_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace kestrel::test
