// The front of the portal: owns the client connections on the public port, logs each request
// head as it arrives (header order intact), adds latency, plays the connection-level failures
// and relays everything else to the web server on an internal loopback port.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "loopback/socket.h"
#include "sample-portal/portal.h"

namespace kestrel {

struct FrontHooks {
    std::function<FailureMode(const std::string& target)> failureFor;
    std::function<int()> latencyMs;
    std::function<int(const std::string& target)> delayMs;  // after the latency
    std::function<void(LoggedRequest)> log;
    int dripBytes = 16;
    int dripIntervalMs = 100;
    int maxConnections = 0;  // 0: no limit
};

// The header that carries a target the server could not take as it was sent.
inline constexpr const char* kTargetHeader = "X-Portal-Target";

class Front {
  public:
    explicit Front(FrontHooks hooks);
    ~Front();
    // Listens on 127.0.0.1:port (0: a free port) and relays to backendPort. Returns the port or -1.
    int start(int port, int backendPort);
    void stop();
    // Whether the connection with that id (LoggedRequest::connectionId) is still open.
    bool connectionOpen(int id);

  private:
    struct Connection;
    void acceptLoop();
    void serve(Connection& c);
    bool sleepFor(int ms);  // false when stopping
    void reap(bool all);

    FrontHooks hooks_;
    Socket listen_;
    int backendPort_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
    int nextId_ = 1;
};

}  // namespace kestrel
