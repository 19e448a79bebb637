// A small forward proxy on loopback: absolute-URI requests for plain HTTP and CONNECT tunnels,
// optionally demanding Basic proxy credentials. It records the head of every request it gets.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "net/socket_util.h"

namespace kestrel::testing {

class ForwardProxy {
  public:
    // requiredCredentials: "user:password" that Proxy-Authorization must carry; empty = none.
    explicit ForwardProxy(std::string requiredCredentials = {});
    ~ForwardProxy() = default;
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;

    // host:port, as httpRequest takes it.
    std::string address() const { return "127.0.0.1:" + std::to_string(acceptor_.port()); }
    std::vector<std::string> requestHeads() const;
    // Connects requests for host name `name` to `address` ("127.0.0.1"): a name that only this
    // proxy resolves, so a client can only reach it through the proxy.
    void mapHost(const std::string& name, const std::string& address);
    // Each request is forwarded with "Connection: close", so every request of a client that
    // keeps its proxy connection open still arrives as a new connection and is recorded.

  private:
    void serve(int client);

    std::string requiredAuthorization_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> hosts_;  // guarded by mutex_
    std::vector<std::string> heads_;
    // Last: its threads end before the members they use go.
    LoopbackAcceptor acceptor_{[this](int fd) { serve(fd); }};
};

}  // namespace kestrel::testing
