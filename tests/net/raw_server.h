// A bare TCP listener on loopback that records every request byte for byte (head and body) and
// answers each with a canned reply, then closes. With an empty reply it never answers. Bytes of
// a request that never completes (a TLS hello, say) are recorded as they came.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kestrel::testing {

class RawServer {
  public:
    explicit RawServer(std::string reply);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path = "/") const;
    std::vector<std::string> requests() const;
    // The requests once at least `count` are recorded, or as they stand after two seconds:
    // a request is recorded on the server's own thread, after the client may have returned.
    std::vector<std::string> awaitRequests(std::size_t count) const;

  private:
    void serve(int fd);

    std::string reply_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace kestrel::testing
