// A small forward proxy on loopback: absolute-URI requests for plain HTTP and CONNECT tunnels,
// optionally demanding Basic proxy credentials. It records the head of every request it gets and
// serves one plain HTTP request per connection.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/request_log.h"
#include "tests/support/socket_util.h"

namespace kestrel::test {

class ForwardProxy {
  public:
    // requiredCredentials: "user:password" that Proxy-Authorization must carry; empty = none.
    explicit ForwardProxy(std::string requiredCredentials = {});
    ~ForwardProxy() = default;
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;

    // host:port, as httpRequest takes it.
    std::string address() const { return "127.0.0.1:" + std::to_string(acceptor_.port()); }
    std::vector<std::string> requestHeads() const { return heads_.entries(); }
    // Connects requests for host name `name` to `address` ("127.0.0.1"): a name that only this
    // proxy resolves, so a client can only reach it through the proxy.
    void mapHost(const std::string& name, const std::string& address);

  private:
    void serve(int client);

    std::string requiredAuthorization_;
    RequestLog heads_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> hosts_;  // guarded by mutex_
    // Last: its threads end before the members they use go.
    LoopbackAcceptor acceptor_{[this](int fd) { serve(fd); }};
};

}  // namespace kestrel::test
