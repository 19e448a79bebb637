#include "sample-portal/portal.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "sample-portal/catalogue.h"
#include "sample-portal/failing_lines.h"
#include "sample-portal/front.h"
#include "sample-portal/hostile.h"
#include "sample-portal/pages.h"
#include "sample-portal/poster.h"

namespace kestrel {

namespace {

struct ModeName {
    FailureMode mode;
    const char* name;
};

constexpr ModeName kModeNames[] = {
    {FailureMode::None, "none"},
    {FailureMode::NoAnswer, "no-answer"},
    {FailureMode::SlowDrip, "slow-drip"},
    {FailureMode::Reset, "reset"},
    {FailureMode::ServerError, "server-error"},
    {FailureMode::NotFound, "not-found"},
    {FailureMode::HugeBody, "huge-body"},
    {FailureMode::Garbage, "garbage"},
    {FailureMode::InvalidUtf8, "invalid-utf8"},
    {FailureMode::Empty, "empty"},
    {FailureMode::NoMarkers, "no-markers"},
    {FailureMode::ManyTitles, "many-titles"},
    {FailureMode::GiantPoster, "giant-poster"},
    {FailureMode::OversizedPoster, "oversized-poster"},
};

constexpr int kManyTitles = 10000;
constexpr const char* kUtf8Html = "text/html; charset=utf-8";

// Malformed sequences: a lead byte without its tail, a lone tail, bytes never used in UTF-8,
// and an encoded surrogate.
constexpr const char* kBadUtf8 = "\xC3\x28\xA0\xA1\xFF\xFE\xED\xA0\x80";

void insertAfterEach(std::string& text, const std::string& marker, const std::string& what) {
    for (size_t pos = text.find(marker); pos != std::string::npos;
         pos = text.find(marker, pos + marker.size() + what.size())) {
        text.insert(pos + marker.size(), what);
    }
}

std::string garbageBytes(size_t size) {
    std::string s(size, '\0');
    uint32_t x = 2463534242u;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return s;
}

// The text after "url=" in the query, exactly as sent: the program appends addresses unencoded.
std::string rawUrlArgument(const std::string& target) {
    size_t q = target.find('?');
    if (q == std::string::npos) return {};
    size_t pos = target.find("url=", q);
    while (pos != std::string::npos && target[pos - 1] != '?' && target[pos - 1] != '&') {
        pos = target.find("url=", pos + 4);
    }
    return pos == std::string::npos ? std::string() : target.substr(pos + 4);
}

// The page number as the catalogue reads it: leading digits with an optional sign, else 0.
int pageNumber(const std::string& text) {
    if (text.empty()) return 1;
    try {
        size_t used = 0;
        long long n = std::stoll(text, &used, 10);
        return n < -1000000 || n > 1000000 ? 0 : static_cast<int>(n);
    } catch (...) {
        return 0;
    }
}

}  // namespace

std::string_view failureModeName(FailureMode mode) {
    for (const auto& m : kModeNames) {
        if (m.mode == mode) return m.name;
    }
    return "none";
}

bool parseFailureMode(std::string_view name, FailureMode& mode) {
    for (const auto& m : kModeNames) {
        if (name == m.name) {
            mode = m.mode;
            return true;
        }
    }
    return false;
}

struct SamplePortal::Impl {
    PortalOptions options;
    std::atomic<int> latencyMs{0};
    std::atomic<int> port{-1};
    std::string base;

    mutable std::mutex failuresMutex;
    std::map<std::string, FailureMode> failures;
    std::map<std::string, int> delays;  // under failuresMutex too

    mutable std::mutex logMutex;
    std::mutex episodeCountsMutex;
    std::map<std::string, int> episodeCounts;  // by title id, set by /control/episodes
    std::vector<LoggedRequest> log;

    std::mutex postersMutex;
    std::map<std::string, std::string> posters;

    // The endless pages being streamed, and every byte they have sent.
    std::atomic<int> openStreams{0};
    std::atomic<long long> streamedBytes{0};

    std::unique_ptr<httplib::Server> server;
    // Raised by stop(), so that an answer held back does not hold the server's stop up.
    std::mutex stoppingMutex;
    std::condition_variable stoppingChanged;
    bool stopping = false;

    // False when the portal stops meanwhile.
    bool pauseUnlessStopping(int ms) {
        std::unique_lock lock(stoppingMutex);
        return !stoppingChanged.wait_for(lock, std::chrono::milliseconds(ms),
                                         [this] { return stopping; });
    }
    std::thread serverThread;
    std::unique_ptr<Front> front;

    // The value of the longest prefix of target in a map by prefix, or none.
    template <class Value>
    static Value byLongestPrefix(const std::map<std::string, Value>& byPrefix,
                                 const std::string& target, Value none) {
        Value value = none;
        size_t best = 0;
        for (const auto& [prefix, v] : byPrefix) {
            if (target.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best) {
                best = prefix.size();
                value = v;
            }
        }
        return value;
    }

    int delayFor(const std::string& target) const {
        std::lock_guard lock(failuresMutex);
        return byLongestPrefix(delays, target, 0);
    }

    FailureMode failureFor(const std::string& target) const {
        std::lock_guard lock(failuresMutex);
        return byLongestPrefix(failures, target, FailureMode::None);
    }

    // The poster's bytes, drawn once per title, format and failure mode.
    std::string poster(const PortalTitle* t, PosterFormat format, FailureMode mode) {
        const bool giant = mode == FailureMode::GiantPoster;
        const bool oversized = mode == FailureMode::OversizedPoster;
        const std::string key = (t ? t->id : std::string("promo")) +
                                (format == PosterFormat::Png ? ".png" : ".jpg") +
                                (giant       ? "+giant"
                                 : oversized ? "+oversized"
                                             : "");
        {
            std::lock_guard lock(postersMutex);
            auto it = posters.find(key);
            if (it != posters.end()) return it->second;
        }
        int serial = t ? static_cast<int>(t - portalTitles().data()) + 1 : 0;
        const std::string caption = t ? t->title : "推广";
        std::string bytes =
            giant ? drawPoster(serial, caption, format, kGiantPosterWidth, kGiantPosterHeight)
                  : drawPoster(serial, caption, format);
        // Decoders stop at the picture's end marker: the padding after it changes nothing but
        // the size.
        if (oversized) bytes.resize(kOversizedPosterBytes, '\0');
        std::lock_guard lock(postersMutex);
        return posters.emplace(key, std::move(bytes)).first->second;
    }

    static void html(httplib::Response& res, std::string body, const char* type = kUtf8Html) {
        res.status = 200;
        res.set_content(std::move(body), type);
    }

    static void notFound(httplib::Response& res) {
        res.status = 404;
        res.set_content(errorPage(404, "Not Found"), kUtf8Html);
    }

    // /control/episodes?title=ID&count=N: from now on the title's page lists N episodes (in
    // the scheme it has), as a series that gains episodes while the program runs. count=-1
    // gives the title its own count again.
    void controlEpisodes(const httplib::Request& req, httplib::Response& res) {
        const PortalTitle* t = findTitleById(req.get_param_value("title"));
        const std::string count = req.get_param_value("count");
        if (t == nullptr || count.empty() || count.size() > 4 ||
            count.find_first_not_of("-0123456789") != std::string::npos) {
            res.status = 400;
            res.set_content(errorPage(400, "Bad Request"), kUtf8Html);
            return;
        }
        const int n = std::stoi(count);
        {
            std::lock_guard lock(episodeCountsMutex);
            if (n < 0) {
                episodeCounts.erase(t->id);
            } else {
                episodeCounts[t->id] = n;
            }
        }
        html(res, "<p>" + t->id + " " + count + "</p>");
    }

    // The title as its page now shows it: with the episode count a control request set.
    PortalTitle withEpisodeCount(const PortalTitle& title) {
        std::lock_guard lock(episodeCountsMutex);
        const auto found = episodeCounts.find(title.id);
        if (found == episodeCounts.end()) return title;
        PortalTitle t = title;
        if (t.numberedTabs > 0) t.numberedTabs = found->second;
        if (t.yearItems > 0) t.yearItems = found->second;
        if (t.siteLinks > 0) t.siteLinks = found->second;
        return t;
    }

    void serve(const httplib::Request& req, const std::string& target, httplib::Response& res,
               FailureMode mode) {
        const std::string& path = req.path;
        if (path == "/control/episodes") return controlEpisodes(req, res);
        for (const char* cat : kCategories) {
            if (path == "/" + std::string(cat) + "/list.php") {
                int page = req.has_param("pageno") ? pageNumber(req.get_param_value("pageno")) : 1;
                return html(res, listPage(base, cat, page));
            }
        }
        if (path == "/index.php") {
            std::string kw = req.get_param_value("kw");
            return html(res, searchPage(base, kw, findTitleByName(kw)));
        }
        auto tail = [&](const std::string& prefix, const std::string& suffix, std::string& id) {
            if (path.size() <= prefix.size() + suffix.size() || path.rfind(prefix, 0) != 0 ||
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
                return false;
            }
            id = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
            return true;
        };
        std::string id;
        if (tail("/title/", ".html", id)) {
            if (id == "promo") return html(res, promoPage(base));
            const PortalTitle* t = findTitleById(id);
            if (!t) return notFound(res);
            std::string type = titleContentType(*t);
            res.status = 200;
            res.set_content(titlePage(base, withEpisodeCount(*t)), type.c_str());
            return;
        }
        for (auto format : {PosterFormat::Png, PosterFormat::Jpeg}) {
            const bool png = format == PosterFormat::Png;
            if (tail("/poster/", png ? ".png" : ".jpg", id)) {
                const PortalTitle* t = findTitleById(id);
                if ((!t && id != "promo") || (t && t->poster != format)) return notFound(res);
                res.status = 200;
                res.set_content(poster(t, format, mode), png ? "image/png" : "image/jpeg");
                return;
            }
        }
        if (path.rfind("/video/", 0) == 0 && path.size() > 12 &&
            path.compare(path.size() - 5, 5, ".html") == 0) {
            std::string rest = path.substr(7, path.size() - 12);
            size_t slash = rest.find('/');
            const PortalTitle* t =
                slash == std::string::npos ? nullptr : findTitleById(rest.substr(0, slash));
            if (!t) return notFound(res);
            return html(res, videoPage(base, *t, rest.substr(slash + 1)));
        }
        if (path.rfind("/parse/", 0) == 0) {
            std::string number = path.substr(7);
            if (!number.empty() && number.back() == '/') number.pop_back();
            for (const auto& line : playLines()) {
                if (std::to_string(line.number) == number) {
                    return html(res, parsingPage(line.name, rawUrlArgument(target)));
                }
            }
            return notFound(res);
        }
        if (path == "/tong.php") return html(res, parsingPage("内置线路", rawUrlArgument(target)));
        if (path == "/publisher/") return html(res, publisherPage(base));
        if (path == "/publisher-empty/") return html(res, publisherEmptyPage(base));
        if (path == "/listing/") {
            // The server hands header values over percent-decoded.
            const std::string cookie = req.get_header_value("Cookie");
            const bool allowed = cookie.find(options.listingCookie) != std::string::npos ||
                                 cookie.find(httplib::detail::decode_url(
                                     options.listingCookie, false)) != std::string::npos;
            res.status = 200;
            res.set_content(listingPage(base, allowed), "text/html; charset=gb2312");
            return;
        }
        if (path == "/fallback/") return html(res, fallbackPage(base));
        if (path == "/forum/") return html(res, forumPage(base));
        PortalAnswer hostile;
        auto param = [&req](const std::string& key) { return req.get_param_value(key); };
        int firstByteDelayMs = 0;
        if (failingLineAnswer(base, path, target, param, hostile, firstByteDelayMs)) {
            if (!pauseUnlessStopping(firstByteDelayMs)) return;
            res.status = hostile.status;
            for (const auto& [name, value] : hostile.headers) res.set_header(name, value);
            if (!hostile.body.empty()) res.set_content(hostile.body, hostile.contentType);
            return;
        }
        if (hostileAnswer(base, path, param, hostile)) {
            res.status = hostile.status;
            for (const auto& [name, value] : hostile.headers) res.set_header(name, value);
            if (hostile.streamBytesPerSecond > 0) {
                stream(res, std::move(hostile.body), hostile.contentType,
                       hostile.streamBytesPerSecond);
            } else if (hostile.status != 302) {
                res.set_content(hostile.body, hostile.contentType);
            }
            return;
        }
        if (path == "/") return html(res, indexPage(base));
        notFound(res);
    }

    // head, then text for ever at bytesPerSecond, until the client goes or the server stops.
    // The answer says a length that no stream reaches (a petabyte), as only such an answer goes
    // uncompressed: compressed for a browser that accepts it, the repeating text shrinks to a few
    // bytes now and then (to none at all for a slow stream), so the browser would not get what
    // the page sends, the bytes counted here would never be sent, and the client's leaving
    // would be seen only at the next of those rare writes.
    void stream(httplib::Response& res, std::string head, const std::string& type,
                long long bytesPerSecond) {
        struct Progress {
            std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
            long long sent = 0;
        };
        auto progress = std::make_shared<Progress>();
        auto text = std::make_shared<std::string>(std::move(head));
        const size_t headSize = text->size();
        while (text->size() < headSize + 64 * 1024) text->append("endless text 0123456789\r\n");
        ++openStreams;
        constexpr size_t kNeverReached = size_t{1} << 50;
        res.set_content_provider(
            kNeverReached, type,
            [this, progress, text, headSize, bytesPerSecond](size_t, size_t,
                                                             httplib::DataSink& sink) {
                using namespace std::chrono;
                const double elapsed =
                    duration<double>(steady_clock::now() - progress->start).count();
                const long long due = static_cast<long long>(headSize) +
                                      static_cast<long long>(bytesPerSecond * elapsed);
                if (progress->sent >= due) {
                    std::this_thread::sleep_for(milliseconds(5));
                    return sink.is_writable();
                }
                // The head once, then the text after it round and round.
                const size_t body = text->size() - headSize;
                size_t at = progress->sent < static_cast<long long>(headSize)
                                ? static_cast<size_t>(progress->sent)
                                : headSize + static_cast<size_t>(progress->sent - headSize) % body;
                const size_t n = static_cast<size_t>(std::min<long long>(
                    due - progress->sent, static_cast<long long>(text->size() - at)));
                if (!sink.write(text->data() + at, n)) return false;
                progress->sent += static_cast<long long>(n);
                streamedBytes += static_cast<long long>(n);
                return true;
            },
            [this](bool) { --openStreams; });
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        std::string target = req.target.empty() ? req.path : req.target;
        if (req.has_header(kTargetHeader)) target = req.get_header_value(kTargetHeader);
        const FailureMode mode = failureFor(target);
        switch (mode) {
            case FailureMode::ServerError:
                res.status = 500;
                res.set_content(errorPage(500, "Internal Server Error"), kUtf8Html);
                return;
            case FailureMode::NotFound:
                return notFound(res);
            case FailureMode::HugeBody: {
                auto block = std::make_shared<std::string>();
                while (block->size() < 64 * 1024) block->append("<p>填充内容 0123456789</p>\r\n");
                res.status = 200;
                res.set_content_provider(
                    static_cast<size_t>(options.hugeBodyBytes), kUtf8Html,
                    [block](size_t offset, size_t length, httplib::DataSink& sink) {
                        size_t at = offset % block->size();
                        size_t n = std::min(length, block->size() - at);
                        return sink.write(block->data() + at, n);
                    });
                return;
            }
            case FailureMode::Garbage:
                res.status = 200;
                res.set_content(garbageBytes(64 * 1024), "text/html");
                return;
            case FailureMode::Empty:
                res.status = 200;
                res.set_content("", "text/html");
                return;
            case FailureMode::NoMarkers:
                return html(res, noMarkersPage());
            case FailureMode::ManyTitles:
                for (const char* cat : kCategories) {
                    if (req.path == "/" + std::string(cat) + "/list.php") {
                        return html(res, manyTitlesListPage(base, cat, kManyTitles));
                    }
                }
                return html(res, noMarkersPage());
            default:
                break;
        }
        serve(req, target, res, mode);
        if (mode == FailureMode::InvalidUtf8) {
            std::string body = res.body;
            insertAfterEach(body, "<span class=\"s1\">", kBadUtf8);
            insertAfterEach(body, "<body>", kBadUtf8);
            insertAfterEach(body, "<title>", kBadUtf8);
            res.set_content(std::move(body), res.get_header_value("Content-Type").c_str());
        }
    }
};

SamplePortal::SamplePortal(PortalOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->latencyMs = impl_->options.latencyMs;
}

SamplePortal::~SamplePortal() { stop(); }

int SamplePortal::start(int port) {
    if (isRunning()) return impl_->port;
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.stoppingMutex);
        d.stopping = false;
    }
    d.server = std::make_unique<httplib::Server>();
    const int threads = std::max(d.options.serverThreads, 8);
    d.server->new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<size_t>(threads));
    };
    // The front holds the client connections; the server's own connections last as long.
    d.server->set_keep_alive_timeout(3600);
    d.server->set_keep_alive_max_count(1000000);
    d.server->set_read_timeout(3600);
    auto handler = [&d](const httplib::Request& req, httplib::Response& res) {
        try {
            d.handle(req, res);
        } catch (...) {
            res.status = 500;
            res.set_content(errorPage(500, "Internal Server Error"), kUtf8Html);
        }
    };
    d.server->Get(".*", handler);
    d.server->Post(".*", handler);
    const int backendPort = d.server->bind_to_any_port("127.0.0.1");
    if (backendPort <= 0) {
        d.server.reset();
        return -1;
    }
    d.serverThread = std::thread([&d] { d.server->listen_after_bind(); });
    for (int i = 0; i < 500 && !d.server->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    FrontHooks hooks;
    hooks.failureFor = [&d](const std::string& target) { return d.failureFor(target); };
    hooks.latencyMs = [&d] { return d.latencyMs.load(); };
    hooks.delayMs = [&d](const std::string& target) { return d.delayFor(target); };
    hooks.maxConnections = std::max(d.options.maxConnections, 0);
    hooks.log = [&d](LoggedRequest r) {
        std::lock_guard lock(d.logMutex);
        d.log.push_back(std::move(r));
    };
    hooks.dripBytes = std::max(d.options.dripBytes, 1);
    hooks.dripIntervalMs = std::max(d.options.dripIntervalMs, 0);
    d.front = std::make_unique<Front>(std::move(hooks));
    const int publicPort = d.front->start(port, backendPort);
    if (publicPort <= 0) {
        stop();
        return -1;
    }
    d.base = "http://" + d.options.publicHost + ":" + std::to_string(publicPort);
    d.port = publicPort;
    return publicPort;
}

void SamplePortal::stop() {
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.stoppingMutex);
        d.stopping = true;
    }
    d.stoppingChanged.notify_all();
    if (d.front) {
        d.front->stop();
        d.front.reset();
    }
    if (d.server) {
        d.server->stop();
        if (d.serverThread.joinable()) d.serverThread.join();
        d.server.reset();
    }
    d.port = -1;
}

bool SamplePortal::isRunning() const { return impl_->port > 0; }

int SamplePortal::port() const { return impl_->port; }

std::string SamplePortal::baseUrl() const { return impl_->base; }

void SamplePortal::setFailure(const std::string& targetPrefix, FailureMode mode) {
    std::lock_guard lock(impl_->failuresMutex);
    impl_->failures[targetPrefix] = mode;
}

void SamplePortal::clearFailure(const std::string& targetPrefix) {
    std::lock_guard lock(impl_->failuresMutex);
    impl_->failures.erase(targetPrefix);
}

void SamplePortal::clearFailures() {
    std::lock_guard lock(impl_->failuresMutex);
    impl_->failures.clear();
}

void SamplePortal::setLatencyMs(int ms) { impl_->latencyMs = std::max(ms, 0); }

bool SamplePortal::connectionOpen(int connectionId) const {
    return impl_->front && impl_->front->connectionOpen(connectionId);
}

void SamplePortal::setDelayMs(const std::string& targetPrefix, int ms) {
    std::lock_guard lock(impl_->failuresMutex);
    impl_->delays[targetPrefix] = std::max(ms, 0);
}

std::vector<LoggedRequest> SamplePortal::requestLog() const {
    std::lock_guard lock(impl_->logMutex);
    return impl_->log;
}

StreamStats SamplePortal::streams() const {
    return StreamStats{impl_->openStreams.load(), impl_->streamedBytes.load()};
}

void SamplePortal::clearRequestLog() {
    std::lock_guard lock(impl_->logMutex);
    impl_->log.clear();
}

}  // namespace kestrel
