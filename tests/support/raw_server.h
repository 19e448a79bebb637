// A bare TCP listener on loopback for exchanges that a real HTTP server would not produce: it
// records every request byte for byte (head and body) and answers each with a canned reply,
// possibly broken, then closes. With an empty reply it never answers. Bytes of a request that
// never completes (a TLS hello, say) are recorded as they came.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/request_log.h"
#include "tests/support/socket_util.h"

namespace kestrel::test {

// The reply's bytes from `from` on go out one at a time, `every` apart, until the reply ends or
// the client goes.
struct Drip {
    std::size_t from = std::string::npos;
    std::chrono::milliseconds every{0};
};

class RawServer {
  public:
    explicit RawServer(std::string reply, Drip drip = {});
    ~RawServer() = default;
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return acceptor_.port(); }
    std::string url(std::string_view path = "/") const;
    std::vector<std::string> requests() const { return log_.entries(); }
    // The requests once at least `count` have arrived (or after a generous wait).
    std::vector<std::string> awaitRequests(std::size_t count) const { return log_.waitFor(count); }

  private:
    void serve(int fd);
    void drip(int fd);

    std::string reply_;
    Drip drip_;
    RequestLog log_;
    // Last: its threads end before the members they use go.
    LoopbackAcceptor acceptor_{[this](int fd) { serve(fd); }};
};

}  // namespace kestrel::test
