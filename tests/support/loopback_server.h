// A cpp-httplib server on a free loopback port, run on its own thread for one test: handlers
// registered by the test answer well-formed HTTP. Every request's target (path and query, as
// sent) is noted on arrival, before its handler runs.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/request_log.h"

namespace kestrel::test {

class LoopbackServer {
  public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Register handlers here before start().
    httplib::Server& http() { return server_; }
    void start();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path = "/") const;
    // The request targets in arrival order; awaitTargets waits until at least `count` arrived
    // (or a generous wait has passed).
    std::vector<std::string> targets() const { return log_.entries(); }
    std::vector<std::string> awaitTargets(std::size_t count) const { return log_.waitFor(count); }

  private:
    RequestLog log_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace kestrel::test
