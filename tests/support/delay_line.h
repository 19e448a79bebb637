// A TCP relay on 127.0.0.1 that carries a connection as a network with a given round trip would:
// the client's first bytes reach the server one round trip late, as the TCP handshake holds
// them, and every byte arrives half a round trip late in each direction. What runs over it (TLS,
// HTTP/1.1, HTTP/2) then pays its own round trips, however many it makes. Links no Qt.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "loopback/socket.h"

namespace kestrel::test {

class DelayLine {
  public:
    // Relays each connection it takes to 127.0.0.1:targetPort; on `port`, 0 for a free one.
    DelayLine(int targetPort, int roundTripMs, int port = 0);
    ~DelayLine();
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // The port it listens on, or -1 when it could not.
    int port() const { return port_; }
    // Ends every connection it carries, as a server that lets idle connections go; later
    // connections are taken as before.
    void dropConnections();

  private:
    struct Link;
    void acceptLoop();
    void reap(bool all);

    const int targetPort_;
    const int roundTripMs_;
    Socket listen_;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::mutex linksMutex_;
    std::list<std::unique_ptr<Link>> links_;
    std::thread acceptThread_;
};

}  // namespace kestrel::test
