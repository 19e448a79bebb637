// The filter engine with EasyList and EasyPrivacy loaded: matching time per request over a
// recorded set of request addresses (first and third party, every type), as median and p99,
// beside a plain loop over every filter on a sample of the same requests; the lists' parse
// time and the heap they take. The published comparison of engines on EasyList puts uBlock
// Origin at 0.017 ms per request at the median and the fastest engine at 0.007 ms (p99
// 0.05 ms).
//
// filters_bench [--requests N] [--runs N] [--lists DIR]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/address.h"
#include "filters/filter_engine.h"
#include "filters/list_file.h"

namespace {

using namespace kestrel::filters;
using Clock = std::chrono::steady_clock;

// Pages the requests are made for, and the hosts they go to: the sites' own, their CDNs, and
// the advertising and tracking hosts such pages pull in.
const char* const kPages[] = {
    "https://www.iqiyi.com/v_19rrok4nt0.html",
    "https://v.qq.com/x/cover/mzc00200.html",
    "https://www.youku.com/show_page/id_z.html",
    "https://www.bilibili.com/video/BV1xx411c7mD",
    "https://news.example.co.uk/world/2024/a.html",
    "https://www.nytimes.com/section/world",
    "https://jx.parse-line.example/?url=https://v.qq.com/x/1.html",
    "https://www.cnn.com/",
    "https://forum.example.org/thread/12345",
    "https://shop.example.com/item/998",
};
const char* const kThirdPartyHosts[] = {
    "securepubads.g.doubleclick.net",
    "pagead2.googlesyndication.com",
    "www.google-analytics.com",
    "connect.facebook.net",
    "sb.scorecardresearch.com",
    "ib.adnxs.com",
    "static.criteo.net",
    "cdn.taboola.com",
    "widgets.outbrain.com",
    "c.amazon-adsystem.com",
    "hm.baidu.com",
    "cdn.jsdelivr.net",
    "ajax.googleapis.com",
    "fonts.gstatic.com",
    "i.ytimg.com",
    "img.alicdn.com",
    "unpkg.com",
    "s.yimg.com",
    "tags.tiqcdn.com",
    "bat.bing.com",
    "cdn.cookielaw.org",
    "js-agent.newrelic.com",
    "d2wy8f7a9ursnm.cloudfront.net",
    "cdnjs.cloudflare.com",
    "ads.pubmatic.com",
    "api.mixpanel.com",
    "stats.g.doubleclick.net",
    "www.googletagmanager.com",
    "player.vimeo.com",
    "vjs.zencdn.net",
};
const char* const kFirstPartyPrefixes[] = {"www.", "static.", "img.", "api.", "cdn.", "log."};

// One request type with its address patterns. Each pattern is a printf format that takes at most
// one int; those without a conversion ignore the number they are given. The count is stored
// because the pointer no longer knows the array's length.
struct Kind {
    ResourceType type;
    const char* const* paths;
    size_t count;
};
const char* const kScripts[] = {"/js/app.min.js?v=%d",
                                "/gtag/js?id=G-%d",
                                "/pagead/js/adsbygoogle.js",
                                "/analytics.js",
                                "/static/player/%d/player.js",
                                "/tag/js/gpt.js",
                                "/hm.js?%d",
                                "/libs/jquery/3.6.0/jquery.min.js"};
const char* const kImages[] = {"/ads/banner_300x250_%d.gif", "/pixel.gif?id=%d&e=view",
                               "/vi/%d/hqdefault.jpg",       "/images/logo.png",
                               "/tr?id=%d&ev=PageView",      "/poster/%d.webp",
                               "/b/ss/rsid/1/JS-2.0/s%d",    "/img/sprite@2x.png"};
const char* const kStyles[] = {"/css/main.%d.css", "/static/css/theme.css",
                               "/ajax/libs/font-awesome/6.0.0/css/all.min.css"};
const char* const kXhr[] = {"/api/v1/items?page=%d", "/collect?v=2&tid=G-%d&t=pageview",
                            "/track/events?id=%d",   "/v1/logs?batch=%d",
                            "/bid?ad_unit=top_%d",   "/graphql?op=Feed&n=%d"};
const char* const kMedia[] = {"/video/seg-%05d.ts", "/hls/%d/index.m3u8", "/ads/preroll_%d.mp4",
                              "/audio/%d.m4a"};
const char* const kFonts[] = {"/s/roboto/v30/font%d.woff2", "/fonts/iconfont.%d.ttf"};
const char* const kFrames[] = {"/embed/%d?autoplay=1", "/safeframe/1-0-40/html/container.html",
                               "/ads/frame_%d.html"};
const char* const kSockets[] = {"/socket.io/?EIO=4&transport=websocket&t=%d", "/live/%d"};
const char* const kOthers[] = {"/favicon.ico", "/manifest.json", "/beacon?%d", "/ping?t=%d"};

// recordedRequests picks an entry here first and a pattern within it second, so the types come
// about equally often however many patterns each has.
const Kind kKinds[] = {
    {ResourceType::Script, kScripts, std::size(kScripts)},
    {ResourceType::Image, kImages, std::size(kImages)},
    {ResourceType::Stylesheet, kStyles, std::size(kStyles)},
    {ResourceType::XmlHttpRequest, kXhr, std::size(kXhr)},
    {ResourceType::Media, kMedia, std::size(kMedia)},
    {ResourceType::Font, kFonts, std::size(kFonts)},
    {ResourceType::Subdocument, kFrames, std::size(kFrames)},
    {ResourceType::WebSocket, kSockets, std::size(kSockets)},
    {ResourceType::Other, kOthers, std::size(kOthers)},
};

struct Recorded {
    std::string url;
    std::string page;
    ResourceType type;
};

// The same addresses on every run: a fixed seed.
std::vector<Recorded> recordedRequests(size_t n) {
    // Every draw comes from this one generator, so adding or removing a draw changes all the
    // addresses after it, and with them the blocked count and the timings compared between runs.
    std::mt19937 random(20240101);
    std::vector<Recorded> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Recorded r;
        r.page = kPages[random() % std::size(kPages)];
        const Kind& kind = kKinds[random() % std::size(kKinds)];
        r.type = kind.type;
        std::string host;
        // Remainders 0 and 1 out of 0 to 4: about two requests in five stay on the page's own
        // site.
        if (random() % 5 < 2) {
            // The page's own site.
            const std::string pageHost = std::string(hostOf(r.page));
            const size_t dot = pageHost.find('.');
            host = kFirstPartyPrefixes[random() % std::size(kFirstPartyPrefixes)] +
                   pageHost.substr(dot + 1);
        } else {
            host = kThirdPartyHosts[random() % std::size(kThirdPartyHosts)];
        }
        char path[256];
        // The number runs from 0 to 99999, so it fits the five digits of %05d: 42 gives
        // /video/seg-00042.ts.
        std::snprintf(path, sizeof path, kind.paths[random() % kind.count],
                      static_cast<int>(random() % 100000));
        const char* scheme = r.type == ResourceType::WebSocket ? "wss://" : "https://";
        r.url = scheme + host + path;
        out.push_back(std::move(r));
    }
    return out;
}

// The value at index p * n of the sorted figures, without interpolation: of 5 values the median is
// index 2, of 10 it is index 5, the upper of the middle two. The min keeps p = 1 inside the
// vector. v is taken by value because it is sorted here, and it must not be empty.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// mallinfo2 counts in size_t, where the ints of the older mallinfo wrap on large heaps.
size_t heapInUse() { return mallinfo2().uordblks; }

struct Loaded {
    FilterEngine engine;
    std::vector<ListReport> reports;
};

// Builds one engine from both lists. The names are matched to texts by position, so texts must
// come in this order and hold no more than two. finish is called once, after the last list, and
// counts towards the parse time.
Loaded load(const std::vector<std::string>& texts) {
    Loaded l;
    const char* names[] = {"easylist.txt", "easyprivacy.txt"};
    for (size_t i = 0; i < texts.size(); ++i)
        l.reports.push_back(l.engine.addList(names[i], texts[i]));
    l.engine.finish();
    return l;
}

}  // namespace

// Reads the lists, then times parsing, the engine's checks, the plain loop and the hiding sheets,
// in that order, all on the engine of the first parse. The goals are only printed; the exit status
// is 1 when a list cannot be read or when the loop and the engine disagree.
int main(int argc, char** argv) {
    size_t requests = 20000;
    int runs = 5;
    std::string dir = KESTREL_SYSTEM_FILTER_DIR;
    // Options are read in pairs, so a last option without its value is ignored, as is a pair with
    // an unknown name.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--requests")) requests = std::strtoul(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--lists")) dir = argv[i + 1];
    }
    std::vector<std::string> texts;
    for (const char* name : {"/easylist.txt", "/easyprivacy.txt"}) {
        ListFile f = readListFile(dir + name);
        if (!f.read) {
            std::fprintf(stderr, "filters_bench: %s%s: %s\n", dir.c_str(), name, f.problem.c_str());
            return 1;
        }
        texts.push_back(std::move(f.text));
    }
    std::printf("lists: %zu + %zu bytes\n", texts[0].size(), texts[1].size());

    // Parse: time of each run, and the heap the engine keeps (measured on the first).
    std::vector<double> parseMs;
    size_t heapBytes = 0;
    Loaded kept;
    // At least one run, whatever --runs says: the matching below needs a kept engine, and
    // percentile needs a figure.
    for (int r = 0; r < std::max(runs, 1); ++r) {
        // Hands free memory back to the system, so that a run does not start on what the run
        // before left behind.
        malloc_trim(0);
        const size_t before = heapInUse();
        const auto t0 = Clock::now();
        Loaded l = load(texts);
        parseMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        // Taken while l is still alive and before it is moved. The list texts were loaded before
        // the first reading, so they cancel out. Engines of later runs are destroyed at the end of
        // their turn, outside the timed span.
        if (r == 0) heapBytes = heapInUse() - before;
        if (r == 0) kept = std::move(l);
    }
    for (const ListReport& rep : kept.reports) {
        std::printf("%s: %zu network filters, %zu hiding rules, %zu skipped, %zu repeated\n",
                    rep.name.c_str(), rep.networkFilters, rep.hidingRules, rep.skipped,
                    rep.repeated);
        for (const auto& [reason, n] : rep.skippedBy)
            std::printf("    skipped (%s): %zu\n", reason.c_str(), n);
    }
    std::printf(
        "parse both lists: median %.1f ms over %zu runs (goal 300 ms); engine heap %.1f MB (goal "
        "30 MB)\n",
        percentile(parseMs, 0.5), parseMs.size(), static_cast<double>(heapBytes) / 1e6);

    const std::vector<Recorded> set = recordedRequests(requests);
    const FilterEngine& engine = kept.engine;
    std::vector<double> us;
    // Room for every figure up front, 20000 x 5 = 100000 by default, so the vector does not grow
    // between timed checks.
    us.reserve(set.size() * static_cast<size_t>(std::max(runs, 1)));
    size_t blocked = 0;
    for (int r = 0; r < std::max(runs, 1); ++r) {
        for (const Recorded& q : set) {
            // Each check is timed alone, since a p99 over single requests cannot be had from the
            // time of a whole pass.
            const auto t0 = Clock::now();
            const bool b = engine.check({q.url, q.page, q.type}).blocked;
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            // Later runs repeat the same requests, so only the first is counted and the total
            // stays within the size of the set.
            if (r == 0 && b) ++blocked;
        }
    }
    std::printf(
        "match, token index: %zu requests x %d runs, %zu blocked; median %.4f ms, p99 %.4f ms "
        "(goal < 0.007 / < 0.05; uBlock Origin 0.017 ms median in the published comparison)\n",
        set.size(), std::max(runs, 1), blocked, percentile(us, 0.5) / 1000,
        percentile(us, 0.99) / 1000);

    // The same requests through a plain loop over every filter: what the index saves.
    std::vector<NetworkFilter> all;
    {
        for (size_t i = 0; i < texts.size(); ++i) {
            size_t at = 0;
            const std::string& t = texts[i];
            while (at < t.size()) {
                size_t end = t.find('\n', at);
                // A last line without a newline ends at the end of the text; at then lies one past
                // the size, which ends the loop.
                if (end == std::string::npos) end = t.size();
                std::string_view line(t.data() + at, end - at);
                at = end + 1;
                // Comments, the header in brackets and hiding rules are not request filters. The
                // empty test has to come first, as the others read line[0].
                if (line.empty() || line[0] == '!' || line[0] == '[' ||
                    findHidingMarker(line).at != std::string_view::npos)
                    continue;
                ParsedNetworkFilter p = parseNetworkFilter(line);
                if (p.filter) all.push_back(std::move(*p.filter));
            }
        }
    }
    std::vector<double> loopUs;
    size_t disagree = 0;
    // Trying every filter is slow, so the first 500 requests stand for the set; they were drawn at
    // random and mix the types already.
    const size_t sample = std::min<size_t>(set.size(), 500);
    for (size_t i = 0; i < sample; ++i) {
        const Recorded& q = set[i];
        const auto t0 = Clock::now();
        // The facts are worked out once per request and shared by all filters, inside the timed
        // span because check also starts from the plain request.
        const RequestFacts facts(Request{q.url, q.page, q.type});
        bool block = false, allow = false, important = false;
        // There is no early end: an exception further on can still undo a block already found.
        for (const NetworkFilter& f : all) {
            if (f.types != 0 && f.matches(facts)) {
                (f.exception ? allow : block) = true;
                important = important || f.important;
            }
        }
        loopUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        // The index must give what trying every filter gives.
        if ((important || (block && !allow)) != engine.check({q.url, q.page, q.type}).blocked)
            ++disagree;
    }
    std::printf(
        "match, loop over all %zu filters (baseline, %zu requests): median %.4f ms, p99 %.4f ms; "
        "verdicts differing from the index: %zu\n",
        all.size(), sample, percentile(loopUs, 0.5) / 1000, percentile(loopUs, 0.99) / 1000,
        disagree);

    // The element hiding sheet a page gets.
    std::vector<double> sheetMs;
    // Overwritten for each page, so the size printed is that of the last page in kPages, while the
    // median covers them all.
    size_t sheetBytes = 0;
    for (const char* page : kPages) {
        const auto t0 = Clock::now();
        sheetBytes = engine.hidingStyleSheet(page).size();
        sheetMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf("hiding sheet per page: median %.2f ms, %zu bytes\n", percentile(sheetMs, 0.5),
                sheetBytes);
    return disagree == 0 ? 0 : 1;
}
