// Loopback sockets for the sample portal's front and the tests' raw servers: a descriptor that
// closes itself, and the few calls around it that every such server makes. Links no Qt.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrel {

// Owns one socket descriptor and closes it when it goes.
class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { reset(); }
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    void reset(int fd = -1);
    // Closes with a reset, as a peer that drops a connection does, instead of an orderly end.
    void resetConnection();

  private:
    int fd_ = -1;
};

// Listens on 127.0.0.1:port, 0 for a free port; an empty socket on failure.
Socket listenOnLoopback(int port = 0);
// The port a socket is bound to; -1 when it is not.
int localPort(int fd);
// Connects to a host name or an address, with small writes sent at once; empty on failure.
Socket connectTo(const std::string& host, int port);

// Takes the next connection waiting on a listening socket, with small writes sent at once;
// empty on failure.
Socket acceptClient(int listening);

// Waits for a descriptor to become readable in short slices, giving up when stop is raised or on
// an error; false then.
bool waitReadable(int fd, const std::atomic<bool>& stop);
// What arrives next: the bytes read, 0 at the end, on an error or once stop is raised.
ssize_t recvSome(int fd, char* buffer, size_t size, const std::atomic<bool>& stop);
// False when the peer has gone before all was sent.
bool sendAll(int fd, std::string_view bytes);

// Takes out of a server's list of connections, under its lock, those whose work has ended (all
// of them when `all`), so that their threads are joined outside the lock.
template <class Entry, class Ended>
std::list<Entry> takeEnded(std::mutex& mutex, std::list<Entry>& entries, bool all, Ended ended) {
    std::list<Entry> taken;
    std::lock_guard lock(mutex);
    for (auto it = entries.begin(); it != entries.end();) {
        const auto next = std::next(it);
        if (all || ended(*it)) taken.splice(taken.end(), entries, it);
        it = next;
    }
    return taken;
}

}  // namespace kestrel
