/*
 * Logs the one request it reads from a connection, then sends the reply whole, byte by byte or not
 * at all, and closes.
 */
#include "tests/support/raw_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace kestrel::test {

RawServer::RawServer(std::string reply, Drip drip) : reply_(std::move(reply)), drip_(drip) {}

void RawServer::serve(int fd) {
    std::string head, body;
    if (readRequest(fd, acceptor_.stopping(), head, body)) {
        log_.add(head + body);
        if (reply_.empty()) {
            // Holds the connection open without a word until the server goes away.
            char sink[256];
            // Ends when the client closes or stopping() is raised; the acceptor's destructor joins
            // this thread.
            while (waitReadable(fd, acceptor_.stopping()) && recv(fd, sink, sizeof sink, 0) > 0) {
            }
        } else if (drip_.from < reply_.size()) {
            drip(fd);
        } else {
            sendAll(fd, reply_);
        }
    } else if (!head.empty()) {
        log_.add(head);
    }
    close(fd);
}

void RawServer::drip(int fd) {
    if (!sendAll(fd, reply_.substr(0, drip_.from))) return;
    // With a 5-byte reply and a from of 3, bytes 0 to 2 have gone together; bytes 3 and 4 follow,
    // each after a pause.
    for (std::size_t at = drip_.from; at < reply_.size(); ++at) {
        std::this_thread::sleep_for(drip_.every);
        if (acceptor_.stopping().load() || !sendAll(fd, reply_.substr(at, 1))) return;
    }
}

std::string RawServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.port()) + std::string(path);
}

}  // namespace kestrel::test
