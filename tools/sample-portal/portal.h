// The sample portal: every outside site the program reads, played on one loopback port.
// Deterministic content, optional latency, switchable failures and a log of every request.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

class AdHost;

// How a page chosen by path prefix fails. The first three are played by the front that owns the
// client connections; the others are answers of the web server.
enum class FailureMode {
    None,         // served normally
    NoAnswer,     // the request is read and never answered; the connection stays open
    SlowDrip,     // the real answer, sent a few bytes at a time
    Reset,        // the head and part of the body, then a connection reset
    ServerError,  // status 500 with an HTML body
    NotFound,     // status 404 with an HTML body
    HugeBody,     // status 200, PortalOptions::hugeBodyBytes of HTML streamed
    Garbage,      // status 200, text/html, bytes that are no text at all
    InvalidUtf8,  // the real page with malformed UTF-8 sequences put into it
    Empty,        // status 200 with a body of zero bytes
    NoMarkers,    // status 200, a well-formed HTML page without any marker the program looks for
    ManyTitles,   // list pages: 10,000 titles in the list block (other pages: as NoMarkers)
    GiantPoster,  // posters: the title's picture at 4000 x 6000 pixels (other pages: served)
    OversizedPoster,  // posters: the title's picture padded to 9 MiB (other pages: served)
};

// Names as the command line takes them: "no-answer", "slow-drip", "reset", "server-error",
// "not-found", "huge-body", "garbage", "invalid-utf8", "empty", "no-markers", "many-titles",
// "giant-poster", "oversized-poster".
std::string_view failureModeName(FailureMode mode);
// False when the name is unknown.
bool parseFailureMode(std::string_view name, FailureMode& mode);

inline constexpr const char* kDefaultListingCookie =
    "__cfduid=d0a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3e4; "
    "UM_distinctid=15b0a1b2c3d4e5-0f1e2d3c4b5a69-7a8b9c0d-1fa400-15b0a1b2c3d4e5; "
    "CNZZDATA1261234567=1234567890-1490000000-%7C1490000000; PHPSESSID=k3str3lsampl3s3ss10n1d0abc";

struct PortalOptions {
    int latencyMs = 0;  // before every answer, and once more when a connection opens
    // /listing/ shows its options only to a request whose Cookie header contains this text.
    std::string listingCookie = kDefaultListingCookie;
    long long hugeBodyBytes = 100LL * 1024 * 1024;
    int dripBytes = 16;        // SlowDrip: bytes per step
    int dripIntervalMs = 100;  // SlowDrip: pause between steps
    int serverThreads = 64;    // browsers keep several keep-alive connections open
    // Connections served at once; 0 for no limit. A connection beyond it is closed as soon as it
    // is accepted, before any answer, as a server at its limit turns clients away.
    int maxConnections = 0;
    // The host name in the portal's own addresses (base and every link it writes); a name
    // other than 127.0.0.1 is reached through a proxy that knows it.
    std::string publicHost = "127.0.0.1";
    // Scheme, host and port of every address the portal writes, when another server fronts it
    // (for instance "https://127.0.0.1:8443" behind a TLS front); empty: its own plain address.
    std::string publicBase;
    // The folder of the video clips served under /media/; empty: the ones this build made.
    std::string mediaDir;
};

struct LoggedRequest {
    int connectionId = 0;  // from 1, in the order the connections were accepted
    std::string method;
    std::string target;                                        // path with query, exactly as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
};

// The pages that stream for ever (the hostile endless search pages).
struct StreamStats {
    int open = 0;         // being sent now
    long long bytes = 0;  // sent in all, since the portal started
};

class SamplePortal {
  public:
    explicit SamplePortal(PortalOptions options = {});
    ~SamplePortal();  // stops
    SamplePortal(const SamplePortal&) = delete;
    SamplePortal& operator=(const SamplePortal&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port). Returns the port, or -1 on failure.
    int start(int port = 0);
    // Never hangs, also with clients stuck on a page that does not answer.
    void stop();
    bool isRunning() const;
    int port() const;
    // "http://127.0.0.1:PORT" (or PortalOptions::publicBase), no trailing slash.
    std::string baseUrl() const;
    // "http://127.0.0.1:PORT" whatever the public base: title pages write the episodes' own
    // pages there, as the program cuts only http addresses out of them.
    std::string plainBaseUrl() const;
    // The host of the advertisements on the /heavy/ parsing page, started and stopped with the
    // portal.
    AdHost& adHost();

    // Thread-safe, at any time. A request fails the way of the longest prefix that its target
    // (path with query) starts with; FailureMode::None exempts a longer prefix.
    void setFailure(const std::string& targetPrefix, FailureMode mode);
    void clearFailure(const std::string& targetPrefix);
    void clearFailures();
    void setLatencyMs(int ms);
    // Thread-safe, at any time: answers to targets starting with the prefix wait that much longer
    // (after the latency); the longest prefix counts.
    void setDelayMs(const std::string& targetPrefix, int ms);

    std::vector<LoggedRequest> requestLog() const;
    // Whether the client connection with that id (LoggedRequest::connectionId) is still open.
    bool connectionOpen(int connectionId) const;
    void clearRequestLog();
    // Thread-safe, at any time.
    StreamStats streams() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrel
