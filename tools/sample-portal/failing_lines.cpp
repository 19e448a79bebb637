/*
 * Makes play lines that fail or stall in a known way, and the portal's answers for them.
 * failingLinePrefix turns a kind such as slow-2s into an address prefix ending in ?url=, and the
 * list pages offer these prefixes as options. When a request arrives under /lines/,
 * failingLineAnswer supplies status, body, headers and delay. The paths are spelled out in both
 * functions and have to stay in step. The kinds refused and no-host lead to a port that resets
 * connections and to a name that does not resolve, so they have no answer here.
 */
#include "sample-portal/failing_lines.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "sample-portal/pages.h"

namespace kestrel {

namespace {

// Has to match playLines() in catalogue.cpp, whose numbers run from 1 to 10; healthyLineNumber
// refuses anything above it.
constexpr int kHealthyLines = 10;
constexpr const char* kUtf8Html = "text/html; charset=utf-8";

// A name under .invalid, which no resolver ever answers.
constexpr const char* kUnresolvableHost = "kestrel-parse.invalid";

// Keeps the question mark, so the result can be put straight after a path; empty when the target
// has no query.
std::string queryOf(const std::string& target) {
    const size_t q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q);
}

// Empty parts are dropped: "live,,refused" gives two kinds and an empty text gives none.
std::vector<std::string> splitKinds(const std::string& text) {
    std::vector<std::string> kinds;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) kinds.push_back(text.substr(start, comma - start));
        // After the last part comma equals text.size(), so start becomes one more than that and
        // the loop ends.
        start = comma + 1;
    }
    return kinds;
}

std::string optionsOf(const std::string& base, const std::vector<std::string>& kinds) {
    std::string options;
    for (const std::string& kind : kinds) {
        const std::string prefix = failingLinePrefix(base, kind);
        // A name that is no known kind has no prefix and is left out of the page.
        if (prefix.empty()) continue;
        options += "<option value=\"" + prefix + "\">" + htmlEscape(kind) + "</option>\r\n";
    }
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
           "<title>线路状态</title>\r\n</head>\r\n<body>\r\n<form>\r\n<select id=\"jiekou\">\r\n" +
           options + "</select>\r\n</form>\r\n</body>\r\n</html>\r\n";
}

// Gives N for "parse-N" with N from 1 to 10, otherwise 0. A length of 7 or 8 allows one or two
// digits, so stoi cannot overflow: parse-7 gives 7 and parse-11 gives 0.
int healthyLineNumber(const std::string& kind) {
    if (kind.rfind("parse-", 0) != 0 || kind.size() < 7 || kind.size() > 8) return 0;
    const std::string digits = kind.substr(6);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    const int n = std::stoi(digits);
    return n >= 1 && n <= kHealthyLines ? n : 0;
}

}  // namespace

const std::vector<std::string>& failingLineKinds() {
    static const std::vector<std::string> kinds = {
        "refused",      "no-host",        "slow-2s",   "slow-8s",   "not-found",
        "server-error", "redirect-chain", "to-scheme", "no-scheme", "live"};
    return kinds;
}

int refusingPort() {
    // Bound, never listening: the kernel answers every connection with a reset, and no other
    // program can take the port while this one holds it.
    static const int port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A failure gives port 0, and since the static is set only once, later calls return 0 as
        // well.
        if (fd < 0) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port, which getsockname then reads back into
        // address.
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            return 0;
        }
        // fd stays open until the process ends, because closing it would give up the port.
        return static_cast<int>(ntohs(address.sin_port));
    }();
    return port;
}

std::string failingLinePrefix(const std::string& base, const std::string& kind) {
    if (kind == "refused") {
        return "http://127.0.0.1:" + std::to_string(refusingPort()) + "/parse/1/?url=";
    }
    if (kind == "no-host") return std::string("http://") + kUnresolvableHost + "/parse/1/?url=";
    if (kind == "slow-2s") return base + "/lines/slow/2000/?url=";
    if (kind == "slow-8s") return base + "/lines/slow/8000/?url=";
    if (kind == "not-found") return base + "/lines/status/404/?url=";
    if (kind == "server-error") return base + "/lines/status/500/?url=";
    if (kind == "redirect-chain") return base + "/lines/redirect/3/?url=";
    if (kind == "to-scheme") return base + "/lines/to-scheme/?url=";
    // What a careless list page holds: the browser takes it for no address, an HTTP client
    // for one on this portal.
    if (kind == "no-scheme") {
        // Drops everything up to and including "://", so base must contain a scheme; std::min
        // keeps the start within the string.
        const std::string host = base.substr(std::min(base.find("://") + 3, base.size()));
        return host + "/lines/never/?url=";
    }
    if (kind == "live") return base + "/parse/1/?url=";
    // Kinds like parse-3 work here although failingLineKinds() does not list them. What is still
    // unmatched gets an empty string, the sign for an unknown kind.
    if (const int n = healthyLineNumber(kind))
        return base + "/parse/" + std::to_string(n) + "/?url=";
    return {};
}

// Returns false and leaves out and firstByteDelayMs alone for a path outside /lines/. Under
// /lines/ it fills both and returns true, with a 404 for an unknown path. It does not wait itself
// but only reports the delay.
bool failingLineAnswer(const std::string& base, const std::string& path, const std::string& target,
                       const std::function<std::string(const std::string&)>& param,
                       PortalAnswer& out, int& firstByteDelayMs) {
    if (path.rfind("/lines/", 0) != 0) return false;
    firstByteDelayMs = 0;
    const std::string query = queryOf(target);
    const std::string rest = path.substr(7);
    if (rest == "publisher/" || rest == "listing/") {
        std::vector<std::string> kinds = splitKinds(param("lines"));
        if (kinds.empty()) kinds = failingLineKinds();
        // Both pages offer the same lines, one in the given order and the other in reverse.
        if (rest == "listing/") std::reverse(kinds.begin(), kinds.end());
        out = {200, kUtf8Html, optionsOf(base, kinds), {}};
        return true;
    }
    if (rest == "slow/2000/" || rest == "slow/8000/") {
        firstByteDelayMs = rest == "slow/2000/" ? 2000 : 8000;
        // All text after the first "url=" is taken as the episode, so an address with & parameters
        // of its own stays whole.
        const size_t at = query.find("url=");
        const std::string episode = at == std::string::npos ? std::string() : query.substr(at + 4);
        out = {200, kUtf8Html, parsingPage("慢速线路", episode), {}};
        return true;
    }
    if (rest == "status/404/" || rest == "status/500/") {
        const int status = rest == "status/404/" ? 404 : 500;
        out = {status,
               kUtf8Html,
               errorPage(status, status == 404 ? "Not Found" : "Internal Server Error"),
               {}};
        return true;
    }
    // "redirect/" has 9 characters, so the digit is rest[9] and the closing slash rest[10]. The
    // size is compared before either is read.
    if (rest.rfind("redirect/", 0) == 0 && rest.size() == 11 && rest[10] == '/' && rest[9] >= '1' &&
        rest[9] <= '3') {
        const int step = rest[9] - '0';
        // Counts down 3, 2, 1 and then goes to /parse/1/, so the redirect-chain line takes three
        // 302 answers to reach a page that plays. The query goes along at each step, or the
        // episode would be lost.
        const std::string next =
            step > 1 ? base + "/lines/redirect/" + std::to_string(step - 1) + "/" + query
                     : base + "/parse/1/" + query;
        out = {302, kUtf8Html, {}, {{"Location", next}}};
        return true;
    }
    if (rest == "to-scheme/") {
        out = {
            302, kUtf8Html, {}, {{"Location", std::string(kHostileScheme) + "://line/" + query}}};
        return true;
    }
    // /lines/never/ is what the no-scheme line would reach; it plays nothing either way.
    out = {404, kUtf8Html, errorPage(404, "Not Found"), {}};
    return true;
}

}  // namespace kestrel
