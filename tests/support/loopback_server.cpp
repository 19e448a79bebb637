/*
 * Runs the HTTP server on a thread of its own: a hook logs each request ahead of routing, start()
 * returns once the server reports itself running, and the destructor stops it before joining.
 */
#include "tests/support/loopback_server.h"

#include <chrono>
#include <stdexcept>

#include "tests/support/wait_until.h"

namespace kestrel::test {

LoopbackServer::LoopbackServer() {
    // A short keep-alive wait: stopping waits for idle kept connections to time out.
    server_.set_keep_alive_timeout(1);
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        log_.add(req.target);
        // Unhandled passes the request on to the test's own handlers.
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

LoopbackServer::~LoopbackServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
    // Bound before the thread starts, so port_ is settled before listening begins.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    if (!waitUntil("the loopback server to listen", [this] { return server_.is_running(); })) {
        throw std::runtime_error("the loopback server did not start");
    }
}

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace kestrel::test
