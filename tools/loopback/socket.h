// Loopback sockets for the sample portal's front and the tests' raw servers: a descriptor that
// closes itself, and the few calls around it that every such server makes. Links no Qt.
#pragma once

#include <sys/types.h>

#include <atomic>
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

// Waits for a descriptor to become readable in short slices, giving up when stop is raised or on
// an error; false then.
bool waitReadable(int fd, const std::atomic<bool>& stop);
// What arrives next: the bytes read, 0 at the end, on an error or once stop is raised.
ssize_t recvSome(int fd, char* buffer, size_t size, const std::atomic<bool>& stop);
// False when the peer has gone before all was sent.
bool sendAll(int fd, std::string_view bytes);

}  // namespace kestrel
