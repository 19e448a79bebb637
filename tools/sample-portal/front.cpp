#include "sample-portal/front.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace kestrel {

struct Front::Connection {
    int id = 0;
    std::mutex mutex;  // guards the sockets against stop()
    Socket client;
    Socket backend;
    std::thread thread;
    std::atomic<bool> done{false};
};

namespace {

constexpr size_t kMaxHead = 64 * 1024;
// The portal's forms are small: a declared length past this is refused before it is read.
constexpr size_t kMaxBody = 1024 * 1024;
constexpr const char* kTargetHeaderLower = "x-portal-target";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The request line and the header lines of a head that ends in an empty line.
bool parseHead(const std::string& head, LoggedRequest& r) {
    size_t eol = head.find("\r\n");
    std::string line = head.substr(0, eol);
    // The target is what lies between the first and the last space, so "GET /a b HTTP/1.1" gives
    // "/a b". A line with fewer than two spaces is refused.
    size_t s1 = line.find(' ');
    size_t s2 = line.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return false;
    r.method = line.substr(0, s1);
    r.target = line.substr(s1 + 1, s2 - s1 - 1);
    size_t pos = eol + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string h = head.substr(pos, end - pos);
        pos = end + 2;
        if (h.empty()) break;
        size_t colon = h.find(':');
        if (colon == std::string::npos) continue;
        r.headers.emplace_back(h.substr(0, colon), trim(h.substr(colon + 1)));
    }
    return true;
}

// name must be in lower case, since only the header's own name is lowered. The first match wins;
// an empty result means missing or empty.
std::string headerValue(const LoggedRequest& r, const std::string& name) {
    for (const auto& [n, v] : r.headers) {
        if (lower(n) == name) return v;
    }
    return {};
}

// The encodings a client accepts, less brotli: the server's library compresses with it at its
// slowest quality, 12 ms for a list page, where gzip takes half a millisecond; no real site
// spends that on each answer, and a client that offers brotli offers gzip as well.
std::string withoutBrotli(const std::string& accepted) {
    std::string kept;
    size_t start = 0;
    while (start <= accepted.size()) {
        size_t end = accepted.find(',', start);
        if (end == std::string::npos) end = accepted.size();
        const std::string token = trim(accepted.substr(start, end - start));
        if (!token.empty() && lower(trim(token.substr(0, token.find(';')))) != "br") {
            kept += (kept.empty() ? "" : ", ") + token;
        }
        start = end + 1;
    }
    return kept;
}

// The head as the server gets it: asking to close after the answer, brotli not offered, and
// with every "?" after the first escaped, since the server refuses a second one (parsing pages
// get whole addresses appended). The target as sent then travels in a header of its own; the
// server decodes header values, hence "%" is escaped there.
std::string backendHead(const std::string& head, const LoggedRequest& r) {
    std::string target = r.target;
    const size_t q = target.find('?');
    bool escaped = false;
    for (size_t pos = q == std::string::npos ? q : target.find('?', q + 1);
         pos != std::string::npos; pos = target.find('?', pos + 3)) {
        target.replace(pos, 1, "%3F");
        escaped = true;
    }
    const size_t eol = head.find("\r\n");
    const std::string line = head.substr(0, eol);
    std::string out = r.method + " " + target + line.substr(line.rfind(' ')) + "\r\n";
    for (const auto& [n, v] : r.headers) {
        const std::string name = lower(n);
        if (name == "connection" || name == kTargetHeaderLower) continue;
        if (name == "accept-encoding") {
            const std::string accepted = withoutBrotli(v);
            if (!accepted.empty()) out += n + ": " + accepted + "\r\n";
            continue;
        }
        out += n + ": " + v + "\r\n";
    }
    if (escaped) {
        std::string original;
        for (char ch : r.target) original += ch == '%' ? std::string("%25") : std::string(1, ch);
        out += std::string(kTargetHeader) + ": " + original + "\r\n";
    }
    return out + "Connection: close\r\n\r\n";
}

// The server's next bytes for the client (0 when the server has closed), or -1 once the client
// has gone: a client's close is seen when it comes, not at the next write, which a server that
// sends little or nothing may never make; the server is then let go at once, as a web server
// lets its upstream go when its client leaves.
ssize_t recvForClient(int backend, int client, char* buf, size_t size) {
    bool watchClient = true;
    for (;;) {
        pollfd p[2] = {{backend, POLLIN, 0},
                       {client, static_cast<short>(watchClient ? POLLIN : 0), 0}};
        const int r = ::poll(p, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if ((p[1].revents & (POLLERR | POLLHUP)) != 0) return -1;
        if ((p[1].revents & POLLIN) != 0) {
            char c;
            const ssize_t n = ::recv(client, &c, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0) return -1;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
            // A request sent ahead waits for this answer to end.
            if (n > 0) watchClient = false;
        }
        if (p[0].revents == 0) continue;
        const ssize_t n = ::recv(backend, buf, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// Relays the server's answer to the client until the server closes. The answer's head says
// whether the client's connection stays open. Returns true when it does.
bool relayAnswer(int backend, int client, bool clientCloses) {
    std::string buf;
    char chunk[64 * 1024];
    size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recvForClient(backend, client, chunk, sizeof chunk);
        if (n <= 0) return false;
        buf.append(chunk, static_cast<size_t>(n));
    }
    LoggedRequest answer;  // the same shape: status line, then headers
    parseHead(buf.substr(0, end + 4), answer);
    const bool framed = !headerValue(answer, "content-length").empty() ||
                        !headerValue(answer, "transfer-encoding").empty();
    const bool keep = framed && !clientCloses;
    const size_t eol = buf.find("\r\n");
    std::string head = buf.substr(0, eol + 2);
    for (const auto& [n, v] : answer.headers) {
        if (lower(n) != "connection") head += n + ": " + v + "\r\n";
    }
    head += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!sendAll(client, head) || !sendAll(client, std::string_view(buf).substr(end + 4))) {
        return false;
    }
    for (;;) {
        ssize_t n = recvForClient(backend, client, chunk, sizeof chunk);
        if (n < 0) return false;
        if (n == 0) return keep;
        if (!sendAll(client, std::string_view(chunk, static_cast<size_t>(n)))) return false;
    }
}

}  // namespace

Front::Front(FrontHooks hooks) : hooks_(std::move(hooks)) {}

Front::~Front() { stop(); }

int Front::start(int port, int backendPort) {
    backendPort_ = backendPort;
    stopping_ = false;
    listen_ = listenOnLoopback(port);
    if (!listen_) return -1;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return localPort(listen_.get());
}

void Front::stop() {
    if (!listen_ && !acceptThread_.joinable()) return;
    stopping_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    listen_.reset();
    {
        // Wakes every connection's thread out of its wait; each closes its own sockets.
        std::lock_guard lock(connectionsMutex_);
        for (auto& c : connections_) {
            std::lock_guard cl(c->mutex);
            if (c->client) ::shutdown(c->client.get(), SHUT_RDWR);
            if (c->backend) ::shutdown(c->backend.get(), SHUT_RDWR);
        }
    }
    reap(true);
}

bool Front::connectionOpen(int id) {
    std::lock_guard lock(connectionsMutex_);
    for (const auto& c : connections_) {
        if (c->id == id) return !c->done;
    }
    return false;
}

void Front::reap(bool all) {
    const auto finished =
        takeEnded(connectionsMutex_, connections_, all,
                  [](const std::unique_ptr<Connection>& c) { return c->done.load(); });
    for (const auto& c : finished) {
        if (c->thread.joinable()) c->thread.join();
    }
}

bool Front::sleepFor(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping_) {
        auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds(0)) return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
    }
    return false;
}

void Front::acceptLoop() {
    while (waitReadable(listen_.get(), stopping_)) {
        Socket client = acceptClient(listen_.get());
        if (!client) continue;
        reap(false);
        if (hooks_.maxConnections > 0) {
            std::lock_guard lock(connectionsMutex_);
            if (static_cast<int>(connections_.size()) >= hooks_.maxConnections) continue;
        }
        auto c = std::make_unique<Connection>();
        c->client = std::move(client);
        Connection* raw = c.get();
        {
            std::lock_guard lock(connectionsMutex_);
            c->id = nextId_++;
            connections_.push_back(std::move(c));
        }
        raw->thread = std::thread([this, raw] {
            serve(*raw);
            raw->done = true;
        });
    }
}

void Front::serve(Connection& c) {
    std::string buf;
    char chunk[16 * 1024];
    bool reset = false;
    bool open = hooks_.latencyMs ? sleepFor(hooks_.latencyMs()) : !stopping_;
    while (open && !stopping_) {
        size_t end;
        while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
            if (buf.size() > kMaxHead) {
                sendAll(c.client.get(),
                        "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                        "Content-Length: 0\r\nConnection: close\r\n\r\n");
                open = false;
                break;
            }
            ssize_t n = recvSome(c.client.get(), chunk, sizeof chunk, stopping_);
            if (n <= 0) {
                open = false;
                break;
            }
            buf.append(chunk, static_cast<size_t>(n));
        }
        if (!open) break;
        std::string head = buf.substr(0, end + 4);
        buf.erase(0, end + 4);
        LoggedRequest request;
        request.connectionId = c.id;
        if (!parseHead(head, request)) {
            sendAll(c.client.get(),
                    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                    "Connection: close\r\n\r\n");
            break;
        }
        const std::string target = request.target;
        const std::string lengthText = headerValue(request, "content-length");
        const bool chunked =
            lower(headerValue(request, "transfer-encoding")).find("chunked") != std::string::npos;
        if (hooks_.log) hooks_.log(request);
        if (chunked) {
            sendAll(c.client.get(),
                    "HTTP/1.1 411 Length Required\r\nContent-Length: 0\r\n"
                    "Connection: close\r\n\r\n");
            break;
        }
        // The body, when there is one, goes with its head.
        size_t length = lengthText.empty() ? 0 : std::strtoull(lengthText.c_str(), nullptr, 10);
        if (length > kMaxBody) {
            sendAll(c.client.get(),
                    "HTTP/1.1 413 Content Too Large\r\nContent-Length: 0\r\n"
                    "Connection: close\r\n\r\n");
            break;
        }
        while (buf.size() < length) {
            ssize_t n = recvSome(c.client.get(), chunk, sizeof chunk, stopping_);
            if (n <= 0) {
                open = false;
                break;
            }
            buf.append(chunk, static_cast<size_t>(n));
        }
        if (!open) break;
        std::string body = buf.substr(0, length);
        buf.erase(0, length);

        if (hooks_.latencyMs && !sleepFor(hooks_.latencyMs())) break;
        if (hooks_.delayMs && !sleepFor(hooks_.delayMs(target))) break;
        const FailureMode mode = hooks_.failureFor ? hooks_.failureFor(target) : FailureMode::None;

        if (mode == FailureMode::NoAnswer) {
            // Read and drop whatever comes until the client gives up or the portal stops.
            while (recvSome(c.client.get(), chunk, sizeof chunk, stopping_) > 0) {
            }
            break;
        }
        if (mode == FailureMode::Reset) {
            std::string partial =
                "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                "Content-Length: 1048576\r\n\r\n<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
                "<meta charset=\"utf-8\">\r\n<title>";
            sendAll(c.client.get(), partial);
            reset = true;
            break;  // the descriptor is reset below
        }
        if (mode == FailureMode::SlowDrip) {
            // The real answer, fetched on a connection of its own, then sent a little at a time.
            const Socket server = connectTo("127.0.0.1", backendPort_);
            std::string answer;
            if (server && sendAll(server.get(), backendHead(head, request)) &&
                sendAll(server.get(), body)) {
                ssize_t n;
                while ((n = recvSome(server.get(), chunk, sizeof chunk, stopping_)) > 0) {
                    answer.append(chunk, static_cast<size_t>(n));
                }
            }
            for (size_t pos = 0; pos < answer.size() && !stopping_;
                 pos += static_cast<size_t>(hooks_.dripBytes)) {
                const std::string_view drop =
                    std::string_view(answer).substr(pos, static_cast<size_t>(hooks_.dripBytes));
                if (!sendAll(c.client.get(), drop)) break;
                if (!sleepFor(hooks_.dripIntervalMs)) break;
            }
            break;
        }
        // Everything else is the web server's to answer, on a connection of its own that ends
        // with the answer: the end of the answer is then plain to see, and pipelined requests
        // reach the server one at a time.
        const std::string requestLine = head.substr(0, head.find("\r\n"));
        const std::string connection = lower(headerValue(request, "connection"));
        const bool clientCloses = connection == "close" ||
                                  (requestLine.substr(requestLine.rfind(' ') + 1) == "HTTP/1.0" &&
                                   connection != "keep-alive");
        Socket server = connectTo("127.0.0.1", backendPort_);
        if (!server) break;
        const int fd = server.get();
        {
            std::lock_guard lock(c.mutex);
            c.backend = std::move(server);
        }
        bool keep = false;
        if (sendAll(fd, backendHead(head, request)) && sendAll(fd, body)) {
            keep = relayAnswer(fd, c.client.get(), clientCloses);
        }
        {
            std::lock_guard lock(c.mutex);
            c.backend.reset();
        }
        if (!keep) break;
    }
    std::lock_guard lock(c.mutex);
    c.backend.reset();
    if (reset) c.client.resetConnection();
    c.client.reset();
}

}  // namespace kestrel
