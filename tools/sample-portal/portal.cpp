#include "sample-portal/portal.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "loopback/socket.h"
#include "sample-portal/ad_pages.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/failing_lines.h"
#include "sample-portal/front.h"
#include "sample-portal/hostile.h"
#include "sample-portal/pages.h"
#include "sample-portal/players.h"
#include "sample-portal/poster.h"

namespace kestrel {

namespace {

struct ModeName {
    FailureMode mode;
    const char* name;
};

// Read in both directions, by failureModeName and parseFailureMode. A mode left out of this table
// would print as "none" and could not be chosen by name.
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

// The search goes on behind both the marker and the inserted text, so an insertion that contains
// the marker is not matched again. The marker must not be empty: an empty one matches at the end
// of the text too, and the loop would not finish.
void insertAfterEach(std::string& text, const std::string& marker, const std::string& what) {
    for (size_t pos = text.find(marker); pos != std::string::npos;
         pos = text.find(marker, pos + marker.size() + what.size())) {
        text.insert(pos + marker.size(), what);
    }
}

std::string garbageBytes(size_t size) {
    std::string s(size, '\0');
    // A xorshift generator with a fixed seed, so a given size yields the same bytes on each run.
    // The seed must not be zero, because shifts and xors of zero stay zero.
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
    // Accepts "url=" only where a parameter starts: in "?curl=a&url=b" the first hit follows a 'c'
    // and is skipped, and the result is "b". The search begins at the '?', so pos is at least 1
    // and pos - 1 stays inside the string.
    while (pos != std::string::npos && target[pos - 1] != '?' && target[pos - 1] != '&') {
        pos = target.find("url=", pos + 4);
    }
    // Takes everything to the end of the target, since an unencoded address may hold '&' itself:
    // "?url=x?a=1&b=2" gives "x?a=1&b=2". A parameter after url therefore ends up in the address.
    return pos == std::string::npos ? std::string() : target.substr(pos + 4);
}

// The page number as the catalogue reads it: leading digits with an optional sign, else 0.
int pageNumber(const std::string& text) {
    if (text.empty()) return 1;
    // stoll stops at the first non-digit, so "12abc" gives 12. It throws when there is no number
    // or the number overflows long long, and both cases end as 0.
    try {
        size_t used = 0;
        long long n = std::stoll(text, &used, 10);
        // The bounds keep the cast within int. A number outside them becomes 0 and is not clamped:
        // 2000000 gives 0, while -5 is passed on as -5.
        return n < -1000000 || n > 1000000 ? 0 : static_cast<int>(n);
    } catch (...) {
        return 0;
    }
}

}  // namespace

// The view points at a string literal, so it stays valid for the life of the program.
std::string_view failureModeName(FailureMode mode) {
    for (const auto& m : kModeNames) {
        if (m.mode == mode) return m.name;
    }
    return "none";
}

// The match is exact and case-sensitive, and mode is left untouched when nothing matches.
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
    std::string plainBase;  // the front's own http address, whatever base says

    mutable std::mutex failuresMutex;
    std::map<std::string, FailureMode> failures;
    std::map<std::string, int> delays;  // under failuresMutex too

    mutable std::mutex logMutex;
    std::mutex episodeCountsMutex;
    std::map<std::string, int> episodeCounts;  // by title id, set by /control/episodes
    std::vector<LoggedRequest> log;

    std::mutex postersMutex;
    // Encoded pictures by the key that poster() builds. Entries are not removed, so a picture
    // drawn once is reused after a restart of the same object too.
    std::map<std::string, std::string> posters;

    // The endless pages being streamed, and every byte they have sent.
    std::atomic<int> openStreams{0};
    std::atomic<long long> streamedBytes{0};

    std::unique_ptr<httplib::Server> server;
    // The advertisements of the /heavy/ parsing page, on a loopback address of their own.
    AdHost ads;
    // Raised by stop(), so that an answer held back does not hold the server's stop up.
    std::mutex stoppingMutex;
    std::condition_variable stoppingChanged;
    // Guarded by stoppingMutex. start() lowers it again, or pauses after a restart would end at
    // once.
    bool stopping = false;

    // False when the portal stops meanwhile.
    bool pauseUnlessStopping(int ms) {
        std::unique_lock lock(stoppingMutex);
        // wait_for returns the predicate's value, so the negation is true when the full time
        // passed without a stop. Because the predicate is checked before waiting, a stop raised
        // earlier is noticed as well.
        return !stoppingChanged.wait_for(lock, std::chrono::milliseconds(ms),
                                         [this] { return stopping; });
    }
    std::thread serverThread;
    std::unique_ptr<Front> front;

    // The clips by name, read once at the start; shared with the answers that send them.
    std::map<std::string, std::shared_ptr<const std::string>> media;

    void loadMedia() {
        const std::string dir =
            options.mediaDir.empty() ? KESTREL_PORTAL_MEDIA_DIR : options.mediaDir;
        for (const char* name : {kEpisodeClip, kFragmentedClip, kAdvertClip}) {
            if (media.count(name) != 0) continue;
            std::ifstream in(dir + "/" + name, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "sample-portal: no clip %s/%s: /media/%s answers 404\n",
                             dir.c_str(), name, name);
                continue;
            }
            media[name] = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                              std::istreambuf_iterator<char>());
        }
    }

    // /media/NAME: a clip, in whole or one range of it, as a file server sends it. A header of
    // several ranges gets the whole file, which a client must take as well.
    void serveMedia(const httplib::Request& req, const std::string& name, httplib::Response& res) {
        auto it = media.find(name);
        if (it == media.end()) return notFound(res);
        std::shared_ptr<const std::string> bytes = it->second;
        const size_t size = bytes->size();
        size_t from = 0, to = size == 0 ? 0 : size - 1;
        res.status = 200;
        const std::string range = req.get_header_value("Range");
        static const std::regex kOneRange(R"(bytes=(\d*)-(\d*))");
        std::smatch m;
        if (std::regex_match(range, m, kOneRange) && (m[1].length() > 0 || m[2].length() > 0)) {
            // Digits past any file's size are as good as its end.
            auto number = [](const std::string& digits) {
                return digits.size() > 15 ? size_t{1} << 50
                                          : static_cast<size_t>(std::stoull(digits));
            };
            if (m[1].length() == 0) {
                from = size - std::min(size, number(m[2]));
            } else {
                from = number(m[1]);
                if (m[2].length() > 0) to = std::min(to, number(m[2]));
            }
            if (from >= size || from > to) {
                const_cast<httplib::Request&>(req).ranges.clear();
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
            res.status = 206;
        }
        // The server cuts the range out of the body and writes its Content-Range after this
        // handler, from the ranges it parsed, which it does not hold to the body's size: it
        // gets the one range, held to the file, or none for the whole file.
        auto& ranges = const_cast<httplib::Request&>(req).ranges;
        ranges.clear();
        if (res.status == 206) {
            ranges.emplace_back(static_cast<ssize_t>(from), static_cast<ssize_t>(to));
        }
        res.set_header("Accept-Ranges", "bytes");
        res.set_header("Cache-Control", "no-cache");
        res.set_content_provider(size, "video/mp4",
                                 [bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                                     return sink.write(bytes->data() + offset, length);
                                 });
    }

    // /play/NAME/ and its publisher's page, /play/publisher/?lines=NAME,NAME...
    void servePlayer(const httplib::Request& req, const std::string& target,
                     httplib::Response& res) {
        std::string name = req.path.substr(6);
        if (!name.empty() && name.back() == '/') name.pop_back();
        if (name == "publisher") {
            std::vector<std::string> names;
            const std::string lines = req.get_param_value("lines");
            for (size_t at = 0; at < lines.size();) {
                size_t comma = std::min(lines.find(',', at), lines.size());
                if (comma > at) names.push_back(lines.substr(at, comma - at));
                at = comma + 1;
            }
            std::string page;
            if (!playerPublisherPage(base, names, page)) return notFound(res);
            return html(res, std::move(page));
        }
        const PlayerPage* page = findPlayerPage(name);
        if (page == nullptr) return notFound(res);
        html(res, playerPage(*page, otherOriginOf(base), rawUrlArgument(target),
                             req.has_param("framed")));
    }

    // The value of the longest prefix of target in a map by prefix, or none.
    template <class Value>
    static Value byLongestPrefix(const std::map<std::string, Value>& byPrefix,
                                 const std::string& target, Value none) {
        Value value = none;
        size_t best = 0;
        for (const auto& [prefix, v] : byPrefix) {
            // With "/" and "/poster/" in the map, "/poster/3.png" takes the value of "/poster/"
            // and "/index.php" that of "/". The >= lets an empty prefix match while best is still
            // 0, which makes it the default for all targets. Two different keys of equal length
            // cannot both match one target, so map order does not decide.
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

    // The mode is copied out under the lock, so a request keeps the mode it began with even if
    // setFailure changes the map meanwhile.
    FailureMode failureFor(const std::string& target) const {
        std::lock_guard lock(failuresMutex);
        return byLongestPrefix(failures, target, FailureMode::None);
    }

    // The poster's bytes, drawn once per title, format and failure mode.
    std::string poster(const PortalTitle* t, PosterFormat format, FailureMode mode) {
        const bool giant = mode == FailureMode::GiantPoster;
        const bool oversized = mode == FailureMode::OversizedPoster;
        // For example "promo.png+giant". Modes other than the two poster modes share the plain
        // key, because they do not alter the picture.
        const std::string key = (t ? t->id : std::string("promo")) +
                                (format == PosterFormat::Png ? ".png" : ".jpg") +
                                (giant       ? "+giant"
                                 : oversized ? "+oversized"
                                             : "");
        {
            // The lock covers only the lookup, so drawing a giant poster does not hold up requests
            // for other posters.
            std::lock_guard lock(postersMutex);
            auto it = posters.find(key);
            if (it != posters.end()) return it->second;
        }
        // The serial is the title's place in the catalogue, counted from 1, and 0 is the promo's.
        // The subtraction requires t to point into the array behind portalTitles(), not at a copy
        // of a title.
        int serial = t ? static_cast<int>(t - portalTitles().data()) + 1 : 0;
        const std::string caption = t ? t->title : "推广";
        std::string bytes =
            giant ? drawPoster(serial, caption, format, kGiantPosterWidth, kGiantPosterHeight)
                  : drawPoster(serial, caption, format);
        // Decoders stop at the picture's end marker: the padding after it changes nothing but
        // the size.
        if (oversized) bytes.resize(kOversizedPosterBytes, '\0');
        // Two threads may have drawn the same poster at once. emplace keeps the entry that came
        // first, and both callers return that one.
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

    // What a page's handler is given: the request, its target as the client sent it, the
    // failure mode that covers it, and the parts its route's pattern captured.
    struct Asked {
        const httplib::Request& req;
        const std::string& target;
        FailureMode mode;
        std::string part(size_t i) const { return req.matches[i].str(); }
        std::string param(const std::string& key) const { return req.get_param_value(key); }
    };
    using Page = std::function<void(const Asked&, httplib::Response&)>;

    // A redirect carries no body; an endless page streams after its head.
    void answer(const PortalAnswer& a, httplib::Response& res) {
        res.status = a.status;
        for (const auto& [name, value] : a.headers) res.set_header(name, value);
        if (a.streamBytesPerSecond > 0) {
            stream(res, a.body, a.contentType, a.streamBytesPerSecond);
        } else if (a.status != 302) {
            res.set_content(a.body, a.contentType);
        }
    }

    // Every family of pages under its own pattern of the path, GET and POST alike. The server
    // takes the first pattern that matches the whole path; the last one takes every path left.
    void addRoutes(httplib::Server& server) {
        auto route = [this, &server](const std::string& pattern, Page page) {
            auto handler = [this, page = std::move(page)](const httplib::Request& req,
                                                          httplib::Response& res) {
                try {
                    handle(req, res, page);
                } catch (...) {
                    res.status = 500;
                    res.set_content(errorPage(500, "Internal Server Error"), kUtf8Html);
                }
            };
            server.Get(pattern, handler);
            server.Post(pattern, handler);
        };
        std::string categories;
        for (const char* cat : kCategories)
            categories += (categories.empty() ? "" : "|") + std::string(cat);
        route("/(" + categories + ")/list.php", [this](const Asked& a, httplib::Response& res) {
            const int page = a.req.has_param("pageno") ? pageNumber(a.param("pageno")) : 1;
            html(res, listPage(base, a.part(1), page));
        });
        route("/control/episodes",
              [this](const Asked& a, httplib::Response& res) { controlEpisodes(a.req, res); });
        route("/index.php", [this](const Asked& a, httplib::Response& res) {
            const std::string kw = a.param("kw");
            html(res, searchPage(base, kw, findTitleByName(kw)));
        });
        route(R"(/title/(.+)\.html)", [this](const Asked& a, httplib::Response& res) {
            const std::string id = a.part(1);
            if (id == "promo") return html(res, promoPage(base));
            const PortalTitle* t = findTitleById(id);
            if (!t) return notFound(res);
            res.status = 200;
            // The episodes' own pages on the plain address: the program cuts http addresses
            // out of a title page, as real portals write them.
            res.set_content(titlePage(plainBase, withEpisodeCount(*t)),
                            titleContentType(*t).c_str());
        });
        route(R"(/poster/(.+)\.(png|jpg))", [this](const Asked& a, httplib::Response& res) {
            const std::string id = a.part(1);
            const bool png = a.part(2) == "png";
            const PosterFormat format = png ? PosterFormat::Png : PosterFormat::Jpeg;
            const PortalTitle* t = findTitleById(id);
            if ((!t && id != "promo") || (t && t->poster != format)) return notFound(res);
            res.status = 200;
            res.set_content(poster(t, format, a.mode), png ? "image/png" : "image/jpeg");
        });
        // /video/ID/EPISODE.html; the episode is all after the first slash.
        route(R"(/video/(.+)\.html)", [this](const Asked& a, httplib::Response& res) {
            const std::string rest = a.part(1);
            const size_t slash = rest.find('/');
            const PortalTitle* t =
                slash == std::string::npos ? nullptr : findTitleById(rest.substr(0, slash));
            if (!t) return notFound(res);
            html(res, videoPage(base, *t, rest.substr(slash + 1)));
        });
        route("/media/(.*)", [this](const Asked& a, httplib::Response& res) {
            serveMedia(a.req, a.part(1), res);
        });
        route("/play/.*", [this](const Asked& a, httplib::Response& res) {
            servePlayer(a.req, a.target, res);
        });
        route("/parse/(.*)", [this](const Asked& a, httplib::Response& res) {
            std::string number = a.part(1);
            if (!number.empty() && number.back() == '/') number.pop_back();
            for (const auto& line : playLines()) {
                if (std::to_string(line.number) == number) {
                    return html(res, parsingPage(line.name, rawUrlArgument(a.target)));
                }
            }
            notFound(res);
        });
        route("/tong.php", [](const Asked& a, httplib::Response& res) {
            html(res, parsingPage("内置线路", rawUrlArgument(a.target)));
        });
        route("/publisher/",
              [this](const Asked&, httplib::Response& res) { html(res, publisherPage(base)); });
        route("/publisher-empty/", [this](const Asked&, httplib::Response& res) {
            html(res, publisherEmptyPage(base));
        });
        route("/listing/", [this](const Asked& a, httplib::Response& res) {
            // The server hands header values over percent-decoded.
            const std::string cookie = a.req.get_header_value("Cookie");
            const bool allowed = cookie.find(options.listingCookie) != std::string::npos ||
                                 cookie.find(httplib::detail::decode_url(
                                     options.listingCookie, false)) != std::string::npos;
            res.status = 200;
            res.set_content(listingPage(base, allowed), "text/html; charset=gb2312");
        });
        route("/fallback/",
              [this](const Asked&, httplib::Response& res) { html(res, fallbackPage(base)); });
        route("/forum/",
              [this](const Asked&, httplib::Response& res) { html(res, forumPage(base)); });
        route("/lines/.*", [this](const Asked& a, httplib::Response& res) {
            PortalAnswer line;
            int firstByteDelayMs = 0;
            auto param = [&a](const std::string& key) { return a.param(key); };
            if (!failingLineAnswer(base, a.req.path, a.target, param, line, firstByteDelayMs)) {
                return notFound(res);
            }
            if (!pauseUnlessStopping(firstByteDelayMs)) return;
            answer(line, res);
        });
        route("/hostile/.*", [this](const Asked& a, httplib::Response& res) {
            PortalAnswer hostile;
            auto param = [&a](const std::string& key) { return a.param(key); };
            if (!hostileAnswer(base, a.req.path, param, hostile)) return notFound(res);
            answer(hostile, res);
        });
        route("/heavy/.*", [this](const Asked& a, httplib::Response& res) {
            PortalAnswer heavy;
            if (!heavyPageAnswer(base, ads.baseUrl(), a.req.path, heavy)) return notFound(res);
            answer(heavy, res);
        });
        route("/", [this](const Asked&, httplib::Response& res) { html(res, indexPage(base)); });
        // A path may hold any byte once decoded, a line break too.
        route(R"([\s\S]*)", [](const Asked&, httplib::Response& res) { notFound(res); });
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

    // The failure mode of the target, where it replaces the page, else the page.
    void handle(const httplib::Request& req, httplib::Response& res, const Page& page) {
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
        page(Asked{req, target, mode}, res);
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
    // Copied into an atomic so that setLatencyMs can change it while requests are being served.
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
    d.loadMedia();
    d.server = std::make_unique<httplib::Server>();
    const int threads = std::max(d.options.serverThreads, 8);
    d.server->new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<size_t>(threads));
    };
    // The front holds the client connections; the server's own connections last as long.
    d.server->set_keep_alive_timeout(3600);
    d.server->set_keep_alive_max_count(1000000);
    d.server->set_read_timeout(3600);
    d.addRoutes(*d.server);
    // The front opens a connection to the server per request, and the requests of an HTTP/2
    // client come all at once through a TLS front: the library's short queue of connections
    // waiting to be taken (5) would overflow, and each connection dropped from it would wait a
    // second for the kernel to try again. The queue is made longer once the socket listens.
    // The server keeps the function as long as it lives, so the function owns what it writes.
    const auto listening = std::make_shared<socket_t>(-1);
    d.server->set_socket_options([listening](socket_t socket) {
        httplib::default_socket_options(socket);
        *listening = socket;
    });
    const int backendPort = d.server->bind_to_any_port("127.0.0.1");
    if (backendPort <= 0) {
        d.server.reset();
        return -1;
    }
    if (*listening >= 0 && localPort(*listening) == backendPort) ::listen(*listening, 128);
    d.serverThread = std::thread([&d] { d.server->listen_after_bind(); });
    d.ads.start();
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
    d.plainBase = "http://" + d.options.publicHost + ":" + std::to_string(publicPort);
    d.base = d.options.publicBase.empty() ? d.plainBase : d.options.publicBase;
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
    d.ads.stop();
    d.port = -1;
}

bool SamplePortal::isRunning() const { return impl_->port > 0; }

int SamplePortal::port() const { return impl_->port; }

// Empty before the first successful start. stop() does not clear it, so the last address remains
// readable.
std::string SamplePortal::baseUrl() const { return impl_->base; }

std::string SamplePortal::plainBaseUrl() const { return impl_->plainBase; }

AdHost& SamplePortal::adHost() { return impl_->ads; }

void SamplePortal::setFailure(const std::string& targetPrefix, FailureMode mode) {
    std::lock_guard lock(impl_->failuresMutex);
    impl_->failures[targetPrefix] = mode;
}

void SamplePortal::clearFailure(const std::string& targetPrefix) {
    std::lock_guard lock(impl_->failuresMutex);
    // A shorter prefix that also matches takes effect again. Erasing an unknown prefix does
    // nothing.
    impl_->failures.erase(targetPrefix);
}

void SamplePortal::clearFailures() {
    std::lock_guard lock(impl_->failuresMutex);
    // Delays set by setDelayMs stay in force.
    impl_->failures.clear();
}

void SamplePortal::setLatencyMs(int ms) { impl_->latencyMs = std::max(ms, 0); }

bool SamplePortal::connectionOpen(int connectionId) const {
    return impl_->front && impl_->front->connectionOpen(connectionId);
}

void SamplePortal::setDelayMs(const std::string& targetPrefix, int ms) {
    std::lock_guard lock(impl_->failuresMutex);
    // A delay of 0 is kept as an entry, so it exempts a longer prefix from the delay of a shorter
    // one.
    impl_->delays[targetPrefix] = std::max(ms, 0);
}

std::vector<LoggedRequest> SamplePortal::requestLog() const {
    std::lock_guard lock(impl_->logMutex);
    // Returns a copy made under the lock, so the caller can walk it while requests keep arriving.
    return impl_->log;
}

StreamStats SamplePortal::streams() const {
    // The two counters are read one after the other and need not belong to the same instant.
    return StreamStats{impl_->openStreams.load(), impl_->streamedBytes.load()};
}

void SamplePortal::clearRequestLog() {
    std::lock_guard lock(impl_->logMutex);
    impl_->log.clear();
}

}  // namespace kestrel
