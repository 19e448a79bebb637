// Small POSIX socket helpers for the raw test servers and the forward proxy.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrel::testing {

// A listening socket on 127.0.0.1 with a free port; returns the descriptor and sets port.
int listenOnLoopback(int& port);
// Connects to 127.0.0.1 or a host name; -1 on failure.
int connectTo(const std::string& host, int port);
// Waits for a descriptor to become readable, giving up when stop is raised; false then.
bool waitReadable(int fd, const std::atomic<bool>& stop);
// Reads one request head (up to the blank line) and the body its Content-Length announces.
// False when the peer closed first or stop was raised; head then holds what did arrive.
bool readRequest(int fd, const std::atomic<bool>& stop, std::string& head, std::string& body);
bool sendAll(int fd, const std::string& bytes);
// Polls until done() holds or the time runs out, for tests without an event loop; returns
// done()'s last value.
bool pollUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(5));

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
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace kestrel::testing
