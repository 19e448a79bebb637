/*
 * Socket helpers for the test servers, and the acceptor they are built on. LoopbackAcceptor
 * listens on a free port and gives each connection its own thread running the serve callback.
 * Waits poll in short slices against a shared stop flag, so the destructor can end them and join
 * every thread.
 */
#include "tests/support/socket_util.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kestrel::testing {

int listenOnLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname below reads back which.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

int connectTo(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

// False means stopped or failed, while a quiet socket just keeps waiting. A closed peer counts as
// readable, so the caller must still check what recv returns.
bool waitReadable(int fd, const std::atomic<bool>& stop) {
    pollfd p{fd, POLLIN, 0};
    while (!stop.load()) {
        const int n = poll(&p, 1, 20);
        if (n > 0) return true;
        if (n < 0) return false;
    }
    return false;
}

bool readRequest(int fd, const std::atomic<bool>& stop, std::string& head, std::string& body) {
    std::string data;
    char buffer[4096];
    std::size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = waitReadable(fd, stop) ? recv(fd, buffer, sizeof buffer, 0) : -1;
        if (n <= 0) {
            // Hands back the partial bytes, so a caller can record input that never became a full
            // request.
            head = data;
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    head = data.substr(0, end + 4);
    // What arrived together with the head already belongs to the body, and only the remainder up
    // to Content-Length is read below.
    body = data.substr(end + 4);
    std::size_t length = 0;
    for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
        const std::size_t at = head.find(name);
        // 17 is the length of the searched name with its leading CRLF and its colon; strtoul skips
        // the space after it. Without the header, length stays 0 and no more is read.
        if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    }
    while (body.size() < length) {
        if (!waitReadable(fd, stop)) return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        body.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process. send may take only part of the bytes, hence the loop.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

LoopbackAcceptor::LoopbackAcceptor(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
    listenFd_ = listenOnLoopback(port_);
    if (listenFd_ < 0) throw std::runtime_error("no loopback port");
    // Connections can arrive from here on, so whatever the callback uses must already be
    // constructed.
    acceptor_ = std::thread([this] {
        while (waitReadable(listenFd_, stop_)) {
            const int fd = accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard lock(mutex_);
            // The callback owns fd and must close it. Finished threads stay in the list until the
            // destructor joins them.
            workers_.emplace_back([this, fd] { serve_(fd); });
        }
    });
}

LoopbackAcceptor::~LoopbackAcceptor() {
    stop_ = true;
    // Joined before the workers, so that no new one can be added while they are joined. A callback
    // that ignores the stop flag would hold up the destructor.
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (std::thread& worker : workers_) worker.join();
    close(listenFd_);
}

bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // One last check covers a condition that came true during the final sleep.
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace kestrel::testing
