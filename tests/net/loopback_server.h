// A cpp-httplib server on a free loopback port, run on its own thread for one test.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>
#include <thread>

namespace kestrel::testing {

class LoopbackServer {
  public:
    // A short keep-alive wait: stopping waits for idle kept connections to time out.
    LoopbackServer() { server_.set_keep_alive_timeout(1); }
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Register handlers here before start().
    httplib::Server& http() { return server_; }
    void start();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path = "/") const;

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace kestrel::testing
