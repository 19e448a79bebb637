/*
 * Wraps the POSIX socket calls so that each descriptor has one owner and failures come back as
 * plain values. Listening, connecting and accepting return a Socket, empty on failure, while the
 * waiting, reading and sending calls borrow a raw descriptor and never close it. Reads go through
 * waitReadable, so a thread blocked on a quiet peer still notices its stop flag.
 */
#include "loopback/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kestrel {

Socket& Socket::operator=(Socket&& other) noexcept {
    // release() empties other before reset() closes the old descriptor, so two objects never own
    // the same one.
    if (this != &other) reset(other.release());
    return *this;
}

int Socket::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Socket::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

void Socket::resetConnection() {
    if (fd_ < 0) return;
    // Lingering switched on with a time of zero makes close() drop unsent data and send a reset.
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    reset();
}

Socket listenOnLoopback(int port) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s) return s;
    // A fixed port is taken again at once after a run that left connections in TIME_WAIT.
    int one = 1;
    ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(s.get(), 128) != 0) {
        // Returning an empty Socket lets s close the descriptor on the way out.
        return Socket();
    }
    return s;
}

int localPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
    return ntohs(a.sin_port);
}

Socket connectTo(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return {};
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Only the first address found is tried; found must stay allocated until connect() has read
    // it.
    if (s && ::connect(s.get(), found->ai_addr, found->ai_addrlen) != 0) s.reset();
    ::freeaddrinfo(found);
    if (!s) return s;
    // Request heads and small answers go out as they are written, not after a delayed ack.
    int one = 1;
    ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

Socket acceptClient(int listening) {
    Socket client(::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) return client;
    // Answers go out as they are written, not after the client's delayed ack.
    int one = 1;
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return client;
}

bool waitReadable(int fd, const std::atomic<bool>& stop) {
    pollfd p{fd, POLLIN, 0};
    while (!stop.load()) {
        // The 20 ms slice bounds how long a raised stop goes unnoticed.
        const int n = ::poll(&p, 1, 20);
        // A hang-up or socket error also counts as readable, and the recv() that follows reports
        // it.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
    return false;
}

ssize_t recvSome(int fd, char* buffer, size_t size, const std::atomic<bool>& stop) {
    while (waitReadable(fd, stop)) {
        const ssize_t n = ::recv(fd, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? 0 : n;
    }
    return 0;
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // send() may take only part: if 4 of 10 bytes go out, the next round sends the other 6.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace kestrel
