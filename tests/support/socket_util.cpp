/*
 * One thread accepts connections and hands each to a worker, where readRequest gathers a request
 * from as many reads as it takes. The accept loop and the reads watch a stop flag, raised before
 * the threads are joined.
 */
#include "tests/support/socket_util.h"

#include <sys/socket.h>

#include <cstdlib>
#include <stdexcept>

namespace kestrel::test {

bool readRequest(int fd, const std::atomic<bool>& stop, std::string& head, std::string& body) {
    std::string data;
    char buffer[4096];
    std::size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recvSome(fd, buffer, sizeof buffer, stop);
        if (n <= 0) {
            head = data;
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    head = data.substr(0, end + 4);
    // What came after the blank line already counts towards the body: with 100 bytes announced and
    // 30 here, 70 are left to read.
    body = data.substr(end + 4);
    std::size_t length = 0;
    for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
        const std::size_t at = head.find(name);
        // 17 is the length of either name with its line break and colon.
        if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    }
    while (body.size() < length) {
        const ssize_t n = recvSome(fd, buffer, sizeof buffer, stop);
        if (n <= 0) return false;
        body.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

LoopbackAcceptor::LoopbackAcceptor(std::function<void(int fd)> serve)
    : serve_(std::move(serve)), listen_(listenOnLoopback()) {
    if (!listen_) throw std::runtime_error("no loopback port");
    port_ = localPort(listen_.get());
    acceptor_ = std::thread([this] {
        while (waitReadable(listen_.get(), stop_)) {
            const int fd = ::accept(listen_.get(), nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, fd] { serve_(fd); });
        }
    });
}

LoopbackAcceptor::~LoopbackAcceptor() {
    stop_ = true;
    // Joined first: after that workers_ cannot grow, and the loop below reaches every worker.
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (std::thread& worker : workers_) worker.join();
}

}  // namespace kestrel::test
