#include "tests/support/forward_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/socket_util.h"

namespace kestrel::test {

namespace {

// bits is the number of bits not yet written, less 6, so -6 means none are left over. "M" (77)
// writes 77 >> 2 = 19, "T", and leaves bits at -4; the last two bits, filled up with zeros, give
// 16, "Q", and padding makes it "TQ==".
std::string base64(const std::string& in) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = -6;
    for (unsigned char c : in) {
        value = (value << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out.push_back(table[(value >> bits) & 0x3F]);
            bits -= 6;
        }
    }
    if (bits > -6) out.push_back(table[((value << 8) >> (bits + 8)) & 0x3F]);
    while (out.size() % 4 != 0) out.push_back('=');
    return out;
}

// Copies bytes both ways until either side closes.
void relay(int a, int b, const std::atomic<bool>& stop) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char buffer[8192];
    while (!stop.load()) {
        if (poll(fds, 2, 20) < 0) return;
        for (int i = 0; i < 2; ++i) {
            // A hangup or error also goes to recv, whose result of 0 or less ends the relay.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0 || !sendAll(fds[1 - i].fd, std::string(buffer, n))) return;
        }
    }
}

// "host:port" into its parts; false when malformed.
bool splitHostPort(const std::string& text, std::string& host, int& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    port = std::atoi(text.c_str() + colon + 1);
    // atoi gives 0 for an empty or non-numeric port, which is refused here.
    return port > 0;
}

std::string withoutHeader(const std::string& head, const std::string& name) {
    std::string out;
    std::size_t from = 0;
    while (from < head.size()) {
        std::size_t end = head.find("\r\n", from);
        end = end == std::string::npos ? head.size() : end + 2;
        const std::string line = head.substr(from, end - from);
        // Compares at the start of the line, case included, so "Connection:" does not match a
        // "Proxy-Connection:" line. Kept lines retain their CRLF, and with it the blank line that
        // ends the head.
        if (line.compare(0, name.size(), name) != 0) out += line;
        from = end;
    }
    return out;
}

}  // namespace

ForwardProxy::ForwardProxy(std::string requiredCredentials)
    : requiredAuthorization_(requiredCredentials.empty()
                                 ? std::string()
                                 : "Proxy-Authorization: Basic " + base64(requiredCredentials)) {}

void ForwardProxy::mapHost(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    hosts_.emplace_back(name, address);
}

void ForwardProxy::serve(int client) {
    std::string head, body;
    if (!readRequest(client, acceptor_.stopping(), head, body)) {
        close(client);
        return;
    }
    heads_.add(head);
    // The line must match as a whole, between two CRLFs; credentials that merely begin with the
    // required ones fail.
    if (!requiredAuthorization_.empty() &&
        head.find("\r\n" + requiredAuthorization_ + "\r\n") == std::string::npos) {
        sendAll(client,
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                "realm=\"proxy\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        close(client);
        return;
    }
    const std::size_t firstSpace = head.find(' ');
    const std::size_t secondSpace = head.find(' ', firstSpace + 1);
    const std::string method = head.substr(0, firstSpace);
    const std::string target = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    std::string host;
    int port = 0;
    Socket upstream;
    auto resolve = [this](std::string& name) {
        std::lock_guard lock(mutex_);
        // The search goes on after a match, so mappings chain in the order added: a to b, then b
        // to c, turns a into c. For a name mapped twice the first entry wins.
        for (const auto& [from, to] : hosts_) {
            if (from == name) name = to;
        }
    };
    if (method == "CONNECT") {
        if (splitHostPort(target, host, port)) {
            resolve(host);
            upstream = connectTo(host, port);
        }
        // Sent only once the upstream is connected, so a failed connect can still be answered with
        // the 502 below.
        if (upstream) sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
    } else if (target.rfind("http://", 0) == 0) {
        const std::size_t pathStart = target.find('/', 7);
        const std::string authority = target.substr(7, pathStart - 7);
        const std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
        if (splitHostPort(authority, host, port)) {
            resolve(host);
            upstream = connectTo(host, port);
        }
        if (upstream) {
            std::string forwarded = method + " " + path + head.substr(secondSpace);
            forwarded = withoutHeader(forwarded, "Proxy-Authorization:");
            forwarded = withoutHeader(forwarded, "Proxy-Connection:");
            forwarded = withoutHeader(forwarded, "Connection:");
            // One request per connection: the head of each is what the proxy records, so a
            // client must not send a second one down a relayed connection.
            forwarded.insert(forwarded.size() - 2, "Connection: close\r\n");
            sendAll(upstream.get(), forwarded + body);
        }
    }
    if (!upstream) {
        sendAll(client,
                "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
        relay(client, upstream.get(), acceptor_.stopping());
    }
    close(client);
}

}  // namespace kestrel::test
