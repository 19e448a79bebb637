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
// Then category clicks at 50 ms over three schemes, taken in turn within each run: plain HTTP,
// HTTPS with HTTP/2 and HTTPS with HTTP/1.1 only, through nghttpx before a portal of their own
// with a test authority the program is given. Each against its bound from its portal's log: at
// the portal's latency a new connection costs one latency and every answer one more; the TLS
// handshake on loopback adds no latency, only its work. The posters' connections as the front
// saw them come from the front's log.
//
//   catalogue_bench [--runs N]
#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// One scheme's portal (and front), and what its loads cost.
struct Scheme {
    const char* name;
    std::unique_ptr<kestrel::SamplePortal> portal;
    std::unique_ptr<kestrel::test::TlsFront> front;
    std::set<int> seen;
    Series series;
    std::set<int> clientConnections;  // of the last load's posters, from the front's log
    std::string base() const { return front ? front->baseUrl() : portal->baseUrl(); }
};

int compareSchemes(int runs, int latency) {
    kestrel::test::TestAuthority authority;
    if (!authority.ok() || kestrel::test::nghttpxPath().empty()) {
        std::fprintf(stderr, "no test authority or no nghttpx: %s\n", authority.problem().c_str());
        return 1;
    }
    Scheme schemes[3];
    const char* names[] = {"http", "https h2", "https h1.1"};
    for (int i = 0; i < 3; ++i) {
        Scheme& sc = schemes[i];
        sc.name = names[i];
        kestrel::PortalOptions options;
        const int frontPort = i == 0 ? 0 : kestrel::test::freeLoopbackPort();
        if (frontPort > 0) options.publicBase = "https://127.0.0.1:" + std::to_string(frontPort);
        options.latencyMs = latency;
        sc.portal = std::make_unique<kestrel::SamplePortal>(options);
        if (sc.portal->start(0) <= 0) return 1;
        if (frontPort > 0) {
            sc.front = std::make_unique<kestrel::test::TlsFront>(
                authority,
                kestrel::test::TlsFrontOptions{
                    .backendPort = sc.portal->port(), .port = frontPort, .http2 = i == 1});
            if (sc.front->port() <= 0) return 1;
        }
    }
    kestrel::Settings settings = kestrel::defaultSettings(kestrel::Edition::V14);
    settings.catalogueServerBase = schemes[0].base();
    settings.searchServerBase = schemes[0].base();
    settings.caBundle = authority.bundleFile();
    int status = 0;
    {
        kestrel::Program program(settings);
        kestrel::installCatalogue(program);
        program.showMainWindow();
        if (!waitForGrid(program, std::chrono::seconds(60))) return 1;
        kestrel::MainWindow& w = program.mainWindow();
        // A first load on each scheme opens its connections; the runs then measure the clicks
        // of a user who has browsed a while, as the plain figures above do.
        for (int i = -1; i < runs; ++i) {
            for (Scheme& sc : schemes) {
                program.state().settings.catalogueServerBase = sc.base();
                sc.portal->clearRequestLog();
                const auto start = Clock::now();
                ((i + 2) % 2 == 0 ? w.电影按钮 : w.电视剧按钮)->click();
                if (!waitForGrid(program, std::chrono::seconds(120)) ||
                    w.图片列表->itemCount() != kestrel::kTitlesPerPage) {
                    std::fprintf(stderr, "%s: a load did not finish\n", sc.name);
                    return 1;
                }
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                const Bound b = boundOf(sc.portal->requestLog(), latency, sc.seen);
                if (i < 0) continue;
                sc.series.last = b;
                sc.series.times.push_back(ms);
                if (b.side > 0) sc.series.ratios.push_back(ms / b.side);
                if (sc.front) {
                    sc.clientConnections.clear();
                    for (const auto& r : sc.front->requests()) {
                        if (r.path.rfind("/poster/", 0) == 0)
                            sc.clientConnections.insert(r.clientPort);
                    }
                }
            }
        }
        program.shutdown();
    }
    std::printf(
        "category click to filled grid over each scheme, latency %d ms, %d runs each, "
        "taken in turn\n",
        latency, runs);
    for (const Scheme& sc : schemes) {
        print(sc.name, latency, sc.series, true);
        if (sc.front) {
            std::printf(
                "%-12s   posters of the program over %zu client connections (the front's log)\n",
                sc.name, sc.clientConnections.size());
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = kestrel::bench::Arguments(argc, argv).number("runs", 5, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kestrel::prepareProcess();
    QApplication app(argc, argv);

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
