/*
 * Answers HTTP requests on loopback connections while counting how the clients use them. The
 * acceptor passes each descriptor to serve, which claims a place among the open connections, takes
 * a number and loops over requests until the client, the idle limit or a stop ends it. The
 * counters are atomics and the request log sits behind a mutex, so a test can read them while
 * connections are being served.
 */
#include "tests/support/connection_server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace kestrel::test {

using namespace std::chrono_literals;

ConnectionServer::ConnectionServer(std::chrono::milliseconds closeIdle, int maxOpen)
    : closeIdle_(closeIdle), maxOpen_(maxOpen), acceptor_([this](int fd) { serve(fd); }) {}

std::string ConnectionServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.port()) + target;
}

std::vector<std::pair<int, std::string>> ConnectionServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

namespace {

// Whether something (a request, or the client's close) arrives within the limit.
bool readableWithin(int fd, std::chrono::milliseconds limit, const std::atomic<bool>& stop) {
    // Polls in slices of 5 ms, so a stop is noticed long before a long limit runs out. A poll
    // error counts as nothing arrived.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd p{fd, POLLIN, 0};
    while (!stop && std::chrono::steady_clock::now() < deadline) {
        const int n = ::poll(&p, 1, 5);
        if (n != 0) return n > 0;
    }
    return false;
}

}  // namespace

void ConnectionServer::serve(int fd) {
    // Testing the limit and taking a place must be one atomic step. A failed exchange reloads now,
    // and the limit is tested again: with maxOpen_ 2 and one open, two racing clients cannot both
    // get in.
    int now = open_.load();
    do {
        if (maxOpen_ > 0 && now >= maxOpen_) {
            ++turnedAway_;
            ::close(fd);
            return;
        }
    } while (!open_.compare_exchange_weak(now, now + 1));
    ++now;
    const int number = ++connections_;
    // Only ever raises the peak; a failed exchange reloads peak, and the loop ends once another
    // thread has stored as much.
    for (int peak = peakOpen_.load(); now > peak && !peakOpen_.compare_exchange_weak(peak, now);) {
    }
    const std::atomic<bool>& stopping = acceptor_.stopping();
    std::string head, body;
    for (;;) {
        if (closeIdle_ > 0ms && !readableWithin(fd, closeIdle_, stopping)) {
            if (!stopping) ++closedIdle_;
            break;
        }
        if (!readRequest(fd, stopping, head, body)) break;
        const std::string line = head.substr(0, head.find("\r\n"));
        {
            std::lock_guard lock(mutex_);
            requests_.emplace_back(number, line);
        }
        // For "GET /delay/50/x HTTP/1.1" the target runs from 4 up to the last space at 15; atoi
        // below then reads 50 and stops at the slash.
        const std::size_t from = line.find(' ') + 1;
        const std::string target = line.substr(from, line.rfind(' ') - from);
        if (target.rfind("/silent", 0) == 0) {
            // Read whatever comes until the client gives up.
            char drop[512];
            while (waitReadable(fd, stopping) && ::read(fd, drop, sizeof drop) > 0) {
            }
            break;
        }
        if (target.rfind("/delay/", 0) == 0) {
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(std::atoi(target.c_str() + 7));
            while (!stopping && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(1ms);
            }
        }
        std::string body = target;
        if (target.rfind("/bytes/", 0) == 0) {
            // Never cuts the target: "/bytes/20/" gains ten dots, "/bytes/4/" stays nine
            // characters long.
            body.resize(std::max<std::size_t>(body.size(), std::atoi(target.c_str() + 7)), '.');
        }
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n" + body)) {
            break;
        }
    }
    ::close(fd);
    --open_;
}

}  // namespace kestrel::test
