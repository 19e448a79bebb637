/*
 * Serves one request per connection: serve() reads it, records it under the mutex, then replies or
 * stays silent, and closes the descriptor. Tests read copies of the record through requests() or
 * awaitRequests().
 */
#include "net/raw_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "net/socket_util.h"

namespace kestrel::testing {

RawServer::RawServer(std::string reply) : reply_(std::move(reply)) {}

void RawServer::serve(int fd) {
    std::string head, body;
    if (readRequest(fd, acceptor_.stopping(), head, body)) {
        {
            // Held only while recording, so requests() is not blocked during a silent connection.
            std::lock_guard lock(mutex_);
            requests_.push_back(head + body);
        }
        if (reply_.empty()) {
            // Holds the connection open without a word until the server goes away.
            char sink[256];
            // Discards what arrives; recv returns 0 once the peer closes, which ends the wait too.
            while (waitReadable(fd, acceptor_.stopping()) && recv(fd, sink, sizeof sink, 0) > 0) {
            }
        } else {
            sendAll(fd, reply_);
        }
    } else if (!head.empty()) {
        // A peer that closes without sending a byte leaves no entry.
        std::lock_guard lock(mutex_);
        requests_.push_back(head);
    }
    close(fd);
}

std::string RawServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.port()) + std::string(path);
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
