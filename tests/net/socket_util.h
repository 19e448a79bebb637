// Small POSIX socket helpers for the raw test servers.
#pragma once

#include <atomic>
#include <string>

namespace kestrel::testing {

// A listening socket on 127.0.0.1 with a free port; returns the descriptor and sets port.
int listenOnLoopback(int& port);
// Connects to 127.0.0.1 or a host name; -1 on failure.
int connectTo(const std::string& host, int port);
// Waits for a descriptor to become readable, giving up when stop is raised; false then.
bool waitReadable(int fd, const std::atomic<bool>& stop);
// Reads one request head (up to the blank line) and the body its Content-Length announces.
// False when the peer closed first or stop was raised; head then holds what did arrive.
bool readRequest(int fd, const std::atomic<bool>& stop, std::string& head, std::string& body);
bool sendAll(int fd, const std::string& bytes);

}  // namespace kestrel::testing
