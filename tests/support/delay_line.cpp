#include "tests/support/delay_line.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <string>
#include <utility>

namespace kestrel::test {

namespace {

using Clock = std::chrono::steady_clock;

// Carries one direction: what is read from `from` is written to `to` once its time has come,
// in order. At the end of `from` the rest is delivered and `to` is told no more comes; false
// when `to` has gone first, or on a stop.
bool carry(int from, int to, Clock::time_point heldUntil, Clock::duration delay,
           const std::atomic<bool>& stopping) {
    std::deque<std::pair<Clock::time_point, std::string>> due;
    bool open = true;
    char buffer[64 * 1024];
    while (!stopping) {
        if (!open && due.empty()) {
            ::shutdown(to, SHUT_WR);
            return true;
        }
        const auto now = Clock::now();
        while (!due.empty() && due.front().first <= now) {
            if (!sendAll(to, due.front().second)) return false;
            due.pop_front();
        }
        // Short slices, so that a stop is seen soon.
        auto wait = std::chrono::milliseconds(20);
        if (!due.empty()) {
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(due.front().first -
                                                                               Clock::now()));
        }
        pollfd p{from, static_cast<short>(open ? POLLIN : 0), 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long>(wait.count(), 0)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0 || !open) continue;
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            open = false;
            continue;
        }
        due.emplace_back(std::max(Clock::now(), heldUntil) + delay,
                         std::string(buffer, static_cast<size_t>(n)));
    }
    return false;
}

}  // namespace

struct DelayLine::Link {
    Socket client;
    Socket server;
    std::thread up;
    std::thread down;
    std::atomic<int> running{2};

    void end() {
        ::shutdown(client.get(), SHUT_RDWR);
        ::shutdown(server.get(), SHUT_RDWR);
    }
};

DelayLine::DelayLine(int targetPort, int roundTripMs, int port)
    : targetPort_(targetPort), roundTripMs_(std::max(roundTripMs, 0)) {
    listen_ = listenOnLoopback(port);
    if (!listen_) return;
    port_ = localPort(listen_.get());
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

DelayLine::~DelayLine() {
    stopping_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    dropConnections();
    reap(true);
}

void DelayLine::dropConnections() {
    std::lock_guard lock(linksMutex_);
    for (auto& link : links_) link->end();
}

void DelayLine::reap(bool all) {
    const auto ended = takeEnded(linksMutex_, links_, all, [](const std::unique_ptr<Link>& link) {
        return link->running == 0;
    });
    for (const auto& link : ended) {
        if (link->up.joinable()) link->up.join();
        if (link->down.joinable()) link->down.join();
    }
}

void DelayLine::acceptLoop() {
    const auto roundTrip = std::chrono::milliseconds(roundTripMs_);
    while (waitReadable(listen_.get(), stopping_)) {
        // What the line delivers goes at once: no write waits for an acknowledgement that a
        // client delays.
        Socket client = acceptClient(listen_.get());
        if (!client) continue;
        reap(false);
        const auto opened = Clock::now();
        Socket server = connectTo("127.0.0.1", targetPort_);
        if (!server) continue;
        auto link = std::make_unique<Link>();
        link->client = std::move(client);
        link->server = std::move(server);
        Link* l = link.get();
        // Each end of a direction is passed on as it comes (a half-close stays one); a peer
        // gone, or both directions over, ends the whole connection.
        const auto run = [this, l](int from, int to, Clock::time_point heldUntil) {
            const bool orderly =
                carry(from, to, heldUntil, std::chrono::milliseconds(roundTripMs_) / 2, stopping_);
            if (--l->running == 0 || !orderly) l->end();
        };
        l->up = std::thread(run, l->client.get(), l->server.get(), opened + roundTrip);
        l->down = std::thread(run, l->server.get(), l->client.get(), opened);
        std::lock_guard lock(linksMutex_);
        links_.push_back(std::move(link));
    }
}

}  // namespace kestrel::test
