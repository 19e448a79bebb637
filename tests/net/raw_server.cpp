#include "net/raw_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "net/socket_util.h"

namespace kestrel::testing {

RawServer::RawServer(std::string reply) : reply_(std::move(reply)) {
    listenFd_ = listenOnLoopback(port_);
    if (listenFd_ < 0) throw std::runtime_error("no loopback port");
    acceptor_ = std::thread([this] {
        while (waitReadable(listenFd_, stop_)) {
            const int fd = accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    });
}

RawServer::~RawServer() {
    stop_ = true;
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (std::thread& worker : workers_) worker.join();
    close(listenFd_);
}

void RawServer::serve(int fd) {
    std::string head, body;
    if (readRequest(fd, stop_, head, body)) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(head + body);
        }
        if (reply_.empty()) {
            // Holds the connection open without a word until the server goes away.
            char sink[256];
            while (waitReadable(fd, stop_) && recv(fd, sink, sizeof sink, 0) > 0) {
            }
        } else {
            sendAll(fd, reply_);
        }
    } else if (!head.empty()) {
        std::lock_guard lock(mutex_);
        requests_.push_back(head);
    }
    close(fd);
}

std::string RawServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace kestrel::testing

namespace kestrel::testing {

std::vector<std::string> RawServer::awaitRequests(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (requests().size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return requests();
}

}  // namespace kestrel::testing
