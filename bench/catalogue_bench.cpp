// Time from a category click to the filled grid of a 30-title page, at a portal latency of 0, 50
// and 200 ms, beside the lower bound the network sets in the same run, both counted from the
// portal's request log: one latency per response and one more per new connection, for the list
// page and then for the longest chain of posters that one connection carried (posters on one
// connection come one after another; the connections run side by side).
//
// In the same run, the same page is loaded the way posters were fetched before they went side by
// side: the list page, then one poster after another, each decoded as the grid decodes it. Its
// bound is one latency per response and per new connection, all in a row.
//
// A sampler thread records the peak memory of this process and its QtWebEngineProcess children
// meanwhile; the peak of the side-by-side loads alone is taken before the one-by-one loads run.
//
// Then category clicks at a round trip of 50 ms over three schemes, taken in turn within each
// run: plain HTTP, HTTPS with HTTP/2 and HTTPS with HTTP/1.1 only (nghttpx before a portal of
// their own, with a test authority the program is given). Here a delay line before each server
// plays the network, so the client's TCP and TLS handshakes pay their round trips as every
// request does, and the bound counts them from the connections the server saw: a new connection
// costs TCP (and over https the TLS 1.3 handshake), the list page one round trip, then the
// posters on the connections in use, one after another over HTTP/1.1 and all at once over
// HTTP/2. Each run clicks once on connections dropped just before, as a server drops idle ones,
// and once more on the connections that click left.
//
//   catalogue_bench [--runs N] [--schemes-only]
#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/workers.h"
#include "bench/measure.h"
#include "bench/portal_start.h"
#include "bench/process_memory.h"
#include "catalogue/catalogue.h"
#include "catalogue/install.h"
#include "net/fetch.h"
#include "pages/list_page.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/portal.h"
#include "tests/support/delay_line.h"
#include "tests/support/tls_front.h"
#include "ui/image_list.h"
#include "ui/ui_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrel::bench::median;

bool waitForGrid(kestrel::Program& program, std::chrono::seconds timeout) {
    kestrel::AppState& state = program.state();
    const auto deadline = Clock::now() + timeout;
    while (!(state.listReady && state.detailsReady && kestrel::runningWorkers(state) == 0)) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(200);
    }
    kestrel::flushUiUpdates();
    return true;
}

struct Bound {
    double side = 0;    // the list page, then the longest chain of one connection
    double inARow = 0;  // every response and every new connection one after another
    size_t responses = 0;
    size_t newConnections = 0;
    size_t posterConnections = 0;
};

// Bounds of one load from its request log; seen holds the connections of earlier loads.
Bound boundOf(const std::vector<kestrel::LoggedRequest>& log, int latency, std::set<int>& seen) {
    Bound b;
    double list = 0;
    std::map<int, int> chain;  // connection -> responses on it, plus one when it is new
    std::set<int> fresh;
    for (const auto& r : log) {
        const bool isNew = seen.insert(r.connectionId).second;
        if (isNew) fresh.insert(r.connectionId);
        const int cost = isNew ? 2 : 1;
        if (r.target.find("/list.php") != std::string::npos) {
            list += cost;
        } else {
            chain[r.connectionId] += cost;
        }
    }
    int longest = 0;
    for (auto& [id, n] : chain) longest = std::max(longest, n);
    b.responses = log.size();
    b.newConnections = fresh.size();
    b.posterConnections = chain.size();
    b.side = latency * (list + longest);
    b.inARow = double(latency) * double(b.responses + b.newConnections);
    return b;
}

// The list page, then every poster one after another: what a load cost before posters went side
// by side. Widgets are left alone; the posters are decoded into the grid's image list.
bool loadOneByOne(kestrel::Program& program, const std::string& category) {
    kestrel::AppState& state = program.state();
    state.listReady = false;
    kestrel::fetchListBlock(program,
                            kestrel::listPageUrl(state.settings.catalogueServerBase, category));
    return kestrel::startWorker(state, [&state] {
        kestrel::TextList posters;
        kestrel::cutPosterAddresses(state.listBlockHtml, posters);
        kestrel::resetImages(state.posterImages, 130, 182);
        for (const std::string& address : posters) {
            kestrel::addImage(
                state.posterImages,
                kestrel::fetchImage(
                    address, kestrel::TransferOptions{.maxBodyBytes = kestrel::kMaxPosterBytes}));
        }
        state.listReady = true;
    });
}

struct Series {
    std::vector<double> times;
    std::vector<double> ratios;
    Bound last;
};

void print(const char* what, int latency, const Series& s, bool sideBySide) {
    const double bound = sideBySide ? s.last.side : s.last.inARow;
    std::printf(
        "%-12s latency %3d ms: median %8.1f ms, min %8.1f, max %8.1f | bound %6.0f ms "
        "(%zu responses, %zu new connections, posters on %zu)",
        what, latency, median(s.times), *std::min_element(s.times.begin(), s.times.end()),
        *std::max_element(s.times.begin(), s.times.end()), bound, s.last.responses,
        s.last.newConnections, s.last.posterConnections);
    if (!s.ratios.empty()) std::printf(" | median / bound %.3f", median(s.ratios));
    std::printf("\n");
}

// A connection as one load used it: the requests it carried, and whether they went at once.
struct LoadConnection {
    bool carriedList = false;
    bool multiplexed = false;  // HTTP/2: every request of the load at once
    int posters = 0;
};

// The round trips a load needs over connections as its server saw them: a new connection costs
// `setup` of them (TCP, plus the TLS 1.3 handshake, which a resumed session does not shorten),
// the list page one, then the posters on the connections in use side by side, one after
// another on each HTTP/1.x connection and all at once on an HTTP/2 one. `seen` holds the
// connections of earlier loads, and gains this load's.
struct RoundTrips {
    int total = 0;
    size_t newConnections = 0;
    size_t posterConnections = 0;
    size_t resumed = 0;  // new TLS connections whose session was resumed
};
RoundTrips roundTripsOf(const std::map<int, LoadConnection>& used, int setup, std::set<int>& seen) {
    RoundTrips r;
    int list = 0;
    int longest = 0;
    for (const auto& [id, c] : used) {
        const bool isNew = seen.insert(id).second;
        if (isNew) ++r.newConnections;
        if (c.carriedList) list = (isNew ? setup : 0) + 1;
        if (c.posters == 0) continue;
        ++r.posterConnections;
        const int chain = (isNew && !c.carriedList ? setup : 0) + (c.multiplexed ? 1 : c.posters);
        longest = std::max(longest, chain);
    }
    r.total = list + longest;
    return r;
}

struct SchemeSeries {
    std::vector<double> times;
    std::vector<double> ratios;
    RoundTrips last;
};

// One scheme: its portal, its TLS front for https, and a delay line before them that plays the
// network: every round trip of the client's, its TCP and TLS handshakes too, costs the latency,
// and nothing behind the line adds any.
struct Scheme {
    const char* name = "";
    bool tls = false;
    bool http2 = false;
    std::unique_ptr<kestrel::SamplePortal> portal;
    std::unique_ptr<kestrel::test::TlsFront> front;
    std::unique_ptr<kestrel::test::DelayLine> line;
    std::set<int> seen;
    SchemeSeries fresh;  // the connections dropped before the click
    SchemeSeries kept;   // the connections of the click before kept
    std::string base() const {
        return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(line->port());
    }
    size_t logged() const { return front ? front->requests().size() : portal->requestLog().size(); }
    // The connections that the requests after the first `from` logged went over.
    std::map<int, LoadConnection> connectionsSince(size_t from) const {
        std::map<int, LoadConnection> used;
        const auto note = [&](int id, const std::string& path, bool multiplexed) {
            LoadConnection& c = used[id];
            c.multiplexed = multiplexed;
            if (path.find("/list.php") != std::string::npos) c.carriedList = true;
            if (path.find("/poster/") != std::string::npos) ++c.posters;
        };
        if (front) {
            const auto requests = front->requests();
            for (size_t i = from; i < requests.size(); ++i) {
                note(requests[i].clientPort, requests[i].path, requests[i].protocol == "h2");
            }
        } else {
            const auto requests = portal->requestLog();
            for (size_t i = from; i < requests.size(); ++i) {
                note(requests[i].connectionId, requests[i].target, false);
            }
        }
        return used;
    }
    size_t resumedSince(size_t from, const std::set<int>& fresh) const {
        if (!front) return 0;
        std::set<int> resumed;
        const auto requests = front->requests();
        for (size_t i = from; i < requests.size(); ++i) {
            if (requests[i].sessionResumed && fresh.count(requests[i].clientPort) != 0) {
                resumed.insert(requests[i].clientPort);
            }
        }
        return resumed.size();
    }
};

void printScheme(const char* name, const char* how, int latency, const SchemeSeries& s) {
    if (s.times.empty()) return;
    std::printf(
        "%-10s %-17s median %7.1f ms, min %7.1f, max %7.1f | bound %4d ms (%d round trips; "
        "%zu new connections, %zu resumed; posters on %zu) | median / bound %.3f\n",
        name, how, median(s.times), *std::min_element(s.times.begin(), s.times.end()),
        *std::max_element(s.times.begin(), s.times.end()), s.last.total * latency, s.last.total,
        s.last.newConnections, s.last.resumed, s.last.posterConnections, median(s.ratios));
}

int compareSchemes(int runs, int latency) {
    kestrel::test::TestAuthority authority;
    if (!authority.ok() || kestrel::test::nghttpxPath().empty()) {
        std::fprintf(stderr, "no test authority or no nghttpx: %s\n", authority.problem().c_str());
        return 1;
    }
    Scheme schemes[3];
    const struct {
        const char* name;
        bool tls;
        bool http2;
    } kinds[] = {{"http", false, false}, {"https h2", true, true}, {"https h1.1", true, false}};
    for (int i = 0; i < 3; ++i) {
        schemes[i].name = kinds[i].name;
        schemes[i].tls = kinds[i].tls;
        schemes[i].http2 = kinds[i].http2;
    }
    for (Scheme& sc : schemes) {
        const int linePort = kestrel::test::freeLoopbackPort();
        kestrel::PortalOptions options;
        options.publicBase =
            std::string(sc.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(linePort);
        sc.portal = std::make_unique<kestrel::SamplePortal>(options);
        if (sc.portal->start(0) <= 0) return 1;
        int target = sc.portal->port();
        if (sc.tls) {
            sc.front = std::make_unique<kestrel::test::TlsFront>(
                authority, kestrel::test::TlsFrontOptions{.backendPort = sc.portal->port(),
                                                          .http2 = sc.http2});
            if (sc.front->port() <= 0) return 1;
            target = sc.front->port();
        }
        sc.line = std::make_unique<kestrel::test::DelayLine>(target, latency, linePort);
        if (sc.line->port() <= 0) return 1;
    }
    kestrel::Settings settings = kestrel::defaultSettings(kestrel::Edition::V14);
    settings.catalogueServerBase = schemes[0].base();
    settings.searchServerBase = schemes[0].base();
    settings.caBundle = authority.bundleFile();
    {
        kestrel::Program program(settings);
        kestrel::installCatalogue(program);
        program.showMainWindow();
        if (!waitForGrid(program, std::chrono::seconds(60))) return 1;
        kestrel::MainWindow& w = program.mainWindow();
        int clicks = 0;
        const auto click = [&](Scheme& sc, SchemeSeries* series) {
            program.state().settings.catalogueServerBase = sc.base();
            const size_t from = sc.logged();
            const auto start = Clock::now();
            (clicks++ % 2 == 0 ? w.电影按钮 : w.电视剧按钮)->click();
            if (!waitForGrid(program, std::chrono::seconds(120)) ||
                w.图片列表->itemCount() != kestrel::kTitlesPerPage) {
                std::fprintf(stderr, "%s: a load did not finish\n", sc.name);
                return false;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const std::set<int> before = sc.seen;
            RoundTrips r = roundTripsOf(sc.connectionsSince(from), sc.tls ? 2 : 1, sc.seen);
            std::set<int> fresh;
            std::set_difference(sc.seen.begin(), sc.seen.end(), before.begin(), before.end(),
                                std::inserter(fresh, fresh.begin()));
            r.resumed = sc.resumedSince(from, fresh);
            if (series == nullptr) return true;
            series->last = r;
            series->times.push_back(ms);
            if (r.total > 0) series->ratios.push_back(ms / (r.total * latency));
            return true;
        };
        // A first load on each scheme makes its TLS session and its hosts known; then each run
        // takes every scheme in turn, a click on dropped connections and a click on kept ones.
        for (Scheme& sc : schemes) {
            if (!click(sc, nullptr)) return 1;
        }
        for (int i = 0; i < runs; ++i) {
            for (Scheme& sc : schemes) {
                sc.line->dropConnections();
                if (!click(sc, &sc.fresh) || !click(sc, &sc.kept)) return 1;
            }
        }
        program.shutdown();
    }
    std::printf(
        "category click to filled grid over each scheme at a round trip of %d ms, through a "
        "delay line before the server; %d runs each, taken in turn\n",
        latency, runs);
    for (const Scheme& sc : schemes) {
        printScheme(sc.name, "new connections", latency, sc.fresh);
        printScheme(sc.name, "kept connections", latency, sc.kept);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const kestrel::bench::Arguments arguments(argc, argv);
    const int runs = arguments.number("runs", 5, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kestrel::prepareProcess();
    QApplication app(argc, argv);
    if (arguments.flag("schemes-only")) return compareSchemes(runs, 50);

    kestrel::bench::MemorySampler sampler(getpid());
    kestrel::SamplePortal portal;
    if (kestrel::bench::startPortal(portal) == 0) return 1;
    kestrel::Settings settings = kestrel::defaultSettings(kestrel::Edition::V14);
    settings.catalogueServerBase = portal.baseUrl();
    settings.searchServerBase = portal.baseUrl();
    settings.publisherSiteUrl = portal.baseUrl() + "/publisher/";

    int status = 0;
    kestrel::bench::Memory sidePeak;
    {
        kestrel::Program program(settings);
        kestrel::installCatalogue(program);
        program.showMainWindow();
        if (!waitForGrid(program, std::chrono::seconds(60))) {
            std::fprintf(stderr, "the start-up load did not finish\n");
            return 1;
        }
        kestrel::MainWindow& w = program.mainWindow();
        std::set<int> seen;
        for (auto& r : portal.requestLog()) seen.insert(r.connectionId);

        std::printf("category click to filled grid, %d titles per page, %d runs per latency\n",
                    kestrel::kTitlesPerPage, runs);
        const std::vector<int> latencies = {0, 50, 200};
        // Each load alternates between two categories, so no page is asked for twice in a row.
        auto measure = [&](int latency, const std::function<bool(int)>& load, bool sideBySide) {
            portal.setLatencyMs(latency);
            Series s;
            for (int i = 0; i < runs; ++i) {
                portal.clearRequestLog();
                const auto start = Clock::now();
                if (!load(i) || !waitForGrid(program, std::chrono::seconds(120))) {
                    std::fprintf(stderr, "a load did not finish\n");
                    status = 1;
                    return s;
                }
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                s.last = boundOf(portal.requestLog(), latency, seen);
                s.times.push_back(ms);
                const double bound = sideBySide ? s.last.side : s.last.inARow;
                if (bound > 0) s.ratios.push_back(ms / bound);
            }
            return s;
        };
        std::map<int, Series> sideBySide;
        for (int latency : latencies) {
            sideBySide[latency] = measure(
                latency,
                [&](int i) {
                    (i % 2 == 0 ? w.电影按钮 : w.电视剧按钮)->click();
                    return true;
                },
                true);
            if (w.图片列表->itemCount() != kestrel::kTitlesPerPage) {
                std::fprintf(stderr, "the grid holds %d items\n", w.图片列表->itemCount());
                status = 1;
            }
        }
        QCoreApplication::processEvents();
        sidePeak = sampler.peak();
        std::map<int, Series> oneByOne;
        for (int latency : latencies) {
            oneByOne[latency] = measure(
                latency,
                [&](int i) { return loadOneByOne(program, i % 2 == 0 ? "dianying" : "dianshi"); },
                false);
        }
        for (int latency : latencies) {
            if (sideBySide[latency].times.empty() || oneByOne[latency].times.empty()) continue;
            print("side by side", latency, sideBySide[latency], true);
            print("one by one", latency, oneByOne[latency], false);
        }
        program.shutdown();
    }
    QCoreApplication::processEvents();
    const kestrel::bench::Memory peak = sampler.peak();
    if (compareSchemes(runs, 50) != 0) status = 1;
    std::printf(
        "peak memory of the program and its browser processes: side-by-side loads PSS %.1f MB, "
        "RSS %.1f MB (%d processes); with the one-by-one loads PSS %.1f MB, RSS %.1f MB\n",
        sidePeak.pssKb / 1024.0, sidePeak.rssKb / 1024.0, sidePeak.processes, peak.pssKb / 1024.0,
        peak.rssKb / 1024.0);
    return status;
}
