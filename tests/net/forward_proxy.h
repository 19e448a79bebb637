// A small forward proxy on loopback: absolute-URI requests for plain HTTP and CONNECT tunnels,
// optionally demanding Basic proxy credentials. It records the head of every request it gets.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrel::testing {

class ForwardProxy {
  public:
    // requiredCredentials: "user:password" that Proxy-Authorization must carry; empty = none.
    explicit ForwardProxy(std::string requiredCredentials = {});
    ~ForwardProxy();
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;

    // host:port, as httpRequest takes it.
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requestHeads() const;

  private:
    void serve(int client);

    std::string requiredAuthorization_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace kestrel::testing
