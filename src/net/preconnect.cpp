#include "net/preconnect.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/curl_handle.h"

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

struct Open {
    sockaddr_storage address{};
    socklen_t length = 0;
    int fd = -1;
    Clock::time_point closeAt;
};

// Shared by the opening threads and every transfer. Never destroyed: an opening thread may
// still finish while the process exits.
struct Pool {
    std::mutex mutex;
    std::vector<Open> open;
    std::vector<int> handedOut;  // taken, and not yet told to curl as connected
};

Pool& pool() {
    static Pool* const p = new Pool;
    return *p;
}

void closeExpired(Pool& p, Clock::time_point now) {
    auto expired = [now](const Open& o) { return o.closeAt <= now; };
    for (const Open& o : p.open) {
        if (expired(o)) ::close(o.fd);
    }
    p.open.erase(std::remove_if(p.open.begin(), p.open.end(), expired), p.open.end());
}

// A connection the server has not closed and has sent nothing on: usable for a request.
bool stillIdle(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    const int ready = ::poll(&p, 1, 0);
    return ready == 0;
}

bool sameAddress(const sockaddr_storage& a, socklen_t aLength, const sockaddr* b,
                 socklen_t bLength) {
    return aLength == bLength && std::memcmp(&a, b, aLength) == 0;
}

// Connects within the time limit; the socket is left blocking, as curl expects a new one.
int connectWithin(const addrinfo& ai, std::chrono::milliseconds limit) {
    const int fd =
        ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
    if (fd < 0) return -1;
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (errno != EINPROGRESS || ::poll(&p, 1, static_cast<int>(limit.count())) != 1 ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            ::close(fd);
            return -1;
        }
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void openConnections(const std::string& host, const std::string& port, PreconnectOptions options) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) return;
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    // curl tries the resolver's first address first; that is the one to open. Lookups in quick
    // succession do not pile connections up: at most `connections` wait for one address.
    Pool& p = pool();
    auto waiting = [&] {
        std::lock_guard lock(p.mutex);
        closeExpired(p, Clock::now());
        return std::count_if(p.open.begin(), p.open.end(), [&](const Open& o) {
            return sameAddress(o.address, o.length, found->ai_addr, found->ai_addrlen);
        });
    };
    while (waiting() < options.connections) {
        const int fd = connectWithin(*found, options.connectTimeout);
        if (fd < 0) return;
        Open o;
        std::memcpy(&o.address, found->ai_addr, found->ai_addrlen);
        o.length = found->ai_addrlen;
        o.fd = fd;
        o.closeAt = Clock::now() + options.keepFor;
        std::lock_guard lock(p.mutex);
        p.open.push_back(o);
    }
}

// Whether the environment sends transfers of this scheme through a proxy, as libcurl reads it.
bool proxyNamed(const std::string& scheme) {
    for (const char* name : {scheme == "https" ? "https_proxy" : "http_proxy",
                             scheme == "https" ? "HTTPS_PROXY" : "", "all_proxy", "ALL_PROXY"}) {
        const char* value = *name != '\0' ? std::getenv(name) : nullptr;
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

bool preconnect(const std::string& url, PreconnectOptions options) {
    if (options.connections <= 0) return false;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), &curl_url_cleanup);
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    auto part = [&](CURLUPart which, unsigned flags) {
        char* text = nullptr;
        std::string out;
        if (curl_url_get(parts.get(), which, &text, flags) == CURLUE_OK && text != nullptr) {
            out = text;
        }
        curl_free(text);
        return out;
    };
    const std::string scheme = part(CURLUPART_SCHEME, 0);  // curl gives it in small letters
    const std::string host = part(CURLUPART_HOST, 0);
    const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if ((scheme != "http" && scheme != "https") || host.empty() || port.empty()) return false;
    if (proxyNamed(scheme)) return false;
    // An IPv6 literal comes in brackets.
    const std::string bare =
        host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    std::thread([bare, port, options] { openConnections(bare, port, options); }).detach();
    return true;
}

int preconnectedCount() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    closeExpired(p, Clock::now());
    return static_cast<int>(p.open.size());
}

namespace net_detail {

curl_socket_t openSocket(void*, curlsocktype purpose, curl_sockaddr* address) {
    if (purpose == CURLSOCKTYPE_IPCXN) {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        closeExpired(p, Clock::now());
        for (auto it = p.open.begin(); it != p.open.end(); ++it) {
            if (!sameAddress(it->address, it->length, &address->addr, address->addrlen)) continue;
            const int fd = it->fd;
            p.open.erase(it);
            if (!stillIdle(fd)) {
                ::close(fd);
                break;
            }
            p.handedOut.push_back(fd);
            return fd;
        }
    }
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    // A number handed out before and closed without reaching socketOptions may come back for a
    // new socket, which must still be connected.
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    p.handedOut.erase(std::remove(p.handedOut.begin(), p.handedOut.end(), fd), p.handedOut.end());
    return fd;
}

int socketOptions(void*, curl_socket_t fd, curlsocktype) {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    auto it = std::find(p.handedOut.begin(), p.handedOut.end(), fd);
    if (it == p.handedOut.end()) return CURL_SOCKOPT_OK;
    p.handedOut.erase(it);
    return CURL_SOCKOPT_ALREADY_CONNECTED;
}

}  // namespace net_detail

}  // namespace kestrel
