// A bare TCP listener on loopback that records every request byte for byte (head and body) and
// answers each with a canned reply, then closes. With an empty reply it never answers. Bytes of
// a request that never completes (a TLS hello, say) are recorded as they came.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/socket_util.h"

namespace kestrel::testing {

class RawServer {
  public:
    explicit RawServer(std::string reply);
    ~RawServer() = default;
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return acceptor_.port(); }
    std::string url(std::string_view path = "/") const;
    std::vector<std::string> requests() const;
    // The requests once at least `count` are recorded, or as they stand after two seconds:
    // a request is recorded on the server's own thread, after the client may have returned.
    std::vector<std::string> awaitRequests(std::size_t count) const;

  private:
    void serve(int fd);

    std::string reply_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    // Last: its threads end before the members they use go.
    LoopbackAcceptor acceptor_{[this](int fd) { serve(fd); }};
};

}  // namespace kestrel::testing
