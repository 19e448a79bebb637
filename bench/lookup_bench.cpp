// Title lookup timings, run with QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1.
//
// Each benchmark reports, beside its time, bound_ms: the portal's latency once per response and
// once more per new connection, counted from the portal's request log over the measured span.
// With latency 0 the bound is 0 and the time is the program's own work (browser included).
//
// BM_FirstLookupOfAFreshProcess runs this program again as a child for each iteration: the
// browser engine starts once per process, so only a fresh process shows what the first lookup
// pays for it. The child measures its first poster click and then a later one, and prints both.
// BM_FirstLookupAfterIntent runs two children per iteration, in turn: one whose pointer rests on
// the poster for 300 ms before the click, as a user's pointer does, which starts the engine
// ahead of the click, and one whose pointer stays away; each also reports the memory of its
// process tree (PSS) at the grid just before the click, so the pair tells what a resting pointer
// costs at rest. Those children browse to their grid through the program (the first category
// page and its posters), as every real first lookup comes after that browse.
//
// KESTREL_BENCH_SCHEME=https runs everything over HTTPS with HTTP/2: a test authority and
// nghttpx before the portal, the authority given to the program (caBundle), and before them a
// delay line that plays the network, so that the client's TCP and TLS handshakes pay their round
// trips as every request does; the portal then adds no latency of its own. Its bound is one
// round trip per response on the critical path, and two more for each of those that went over a
// new connection (TCP and the TLS 1.3 handshake, which a resumed session does not shorten), as
// the front's log tells them. Over plain http the portal's own latency model is the network, and
// the bound counts the portal's connections.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/workers.h"
#include "bench/process_memory.h"
#include "catalogue/install.h"
#include "lookup/install.h"
#include "lookup/title_lookup.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/pages.h"
#include "sample-portal/portal.h"
#include "tests/support/delay_line.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/tls_front.h"
#include "text/ascii.h"
#include "text/codepage.h"
#include "ui/ui_thread.h"

namespace kestrel {
namespace {

// One response on the critical path.
struct Step {
    std::string prefix;
    bool browser;  // requested by the hidden browser (else by the program's own transfers)
    // Asked for at the same time as the step before: the two cost the longer of them.
    bool alongside = false;
};

bool fromBrowser(const LoggedRequest& r) {
    // A front sends the names in small letters.
    for (const auto& [name, value] : r.headers) {
        if (equalsIgnoringCase(name, "User-Agent")) {
            return value.find("QtWebEngine") != std::string::npos;
        }
    }
    return false;
}

constexpr const char* kBlockingVariable = "KESTREL_BENCH_AD_BLOCK";

bool overHttps() {
    const char* scheme = std::getenv("KESTREL_BENCH_SCHEME");
    return scheme != nullptr && std::string(scheme) == "https";
}

PortalOptions portalOptions(int frontPort) {
    PortalOptions options;
    if (frontPort > 0) options.publicBase = "https://127.0.0.1:" + std::to_string(frontPort);
    return options;
}

struct Harness {
    // Any message box is answered at once instead of waiting for a user.
    test::DialogRecorder dialogs;
    // Over https: the delay line's port, chosen before the portal, whose pages write it.
    std::unique_ptr<test::TestAuthority> authority =
        overHttps() ? std::make_unique<test::TestAuthority>() : nullptr;
    const int linePort = authority ? test::freeLoopbackPort() : 0;
    SamplePortal portal{portalOptions(linePort)};
    std::unique_ptr<test::TlsFront> front;
    std::unique_ptr<test::DelayLine> line;
    std::unique_ptr<Program> program;
    int latencyMs = 0;
    // The connections of earlier rounds: the portal's, or over https the front's client ports.
    std::set<int> seenConnections;
    size_t frontLogged = 0;  // the front's requests before this round's

    // browse: the program loads its first category page and posters itself, as a user's program
    // has before any poster can be clicked, so the first lookup finds the connections and the
    // TLS set-up that browsing leaves; otherwise the grid holds one title, made by hand. The
    // network has the latency given from the start.
    explicit Harness(bool browse = false, int latency = 0) : latencyMs(latency) {
        portal.start(0);
        if (!authority) portal.setLatencyMs(latency);
        if (authority) {
            front = std::make_unique<test::TlsFront>(
                *authority, test::TlsFrontOptions{.backendPort = portal.port()});
            if (front->port() <= 0) std::fprintf(stderr, "the TLS front did not start\n");
            line = std::make_unique<test::DelayLine>(front->port(), latency, linePort);
        }
        Settings s = defaultSettings(Edition::V14);
        const std::string base = portal.baseUrl();
        if (authority) s.caBundle = authority->bundleFile();
        s.catalogueServerBase = base;
        s.searchServerBase = base;
        s.publisherSiteUrl = base + "/publisher/";
        // The child of BM_FirstLookupOfAFreshProcess runs with blocking off when told so.
        if (const char* block = std::getenv(kBlockingVariable)) s.adBlock = block[0] != '0';
        program = std::make_unique<Program>(s);
        if (browse) installCatalogue(*program);
        installLookup(*program);
        program->showMainWindow();
        AppState& st = program->state();
        IconListBox& grid = *program->mainWindow().图片列表;
        if (browse) {
            waitFor(
                [&] {
                    return st.listReady && st.detailsReady && runningWorkers(st) == 0 &&
                           grid.itemCount() > 0;
                },
                std::chrono::seconds(30));
        } else {
            st.listReady = true;
            st.detailsReady = true;
            st.categoryCode = "dianshi";
            addLayoutElement(grid, kElementText, 0, 0, 100, 30);
            setCellText(grid, addItem(grid), 1, utf8ToGbk(findTitleById("ds001")->title));
        }
        if (getCellText(grid, 1, 1) != utf8ToGbk(findTitleById("ds001")->title)) {
            std::fprintf(stderr, "the grid does not start with the title the lookups expect\n");
        }
        flushUiUpdates();
        waitFor([] { return false; }, std::chrono::milliseconds(300));
    }
    ~Harness() {
        program->shutdown();
        program.reset();
        line.reset();
        portal.stop();
    }

    // The network's latency from now on. Over https the delay line is made again with it, which
    // ends the connections it carried: true then.
    bool setLatency(int ms) {
        const bool remade = line && ms != latencyMs;
        if (!line) {
            portal.setLatencyMs(ms);
        } else if (remade) {
            line.reset();
            line = std::make_unique<test::DelayLine>(front->port(), ms, linePort);
        }
        latencyMs = ms;
        return remade;
    }

    // Forgets the requests so far; the bound then counts those that come after.
    void startRound() {
        boundMs({});
        portal.clearRequestLog();
        if (front) frontLogged = front->requests().size();
    }

    // Over https, the client connection that the front saw carry the portal's request log[i]:
    // the same target's occurrence among the front's requests of this round; -1 when none.
    int clientConnection(const std::vector<LoggedRequest>& log, size_t i,
                         const std::vector<test::FrontRequest>& requests) const {
        size_t earlier = 0;
        for (size_t j = 0; j < i; ++j) earlier += log[j].target == log[i].target ? 1 : 0;
        for (size_t j = frontLogged; j < requests.size(); ++j) {
            if (requests[j].path != log[i].target) continue;
            if (earlier-- == 0) return requests[j].clientPort;
        }
        return -1;
    }

    // Runs the event loop until done() holds, checking every millisecond; doneAt gets the
    // moment it was first seen to hold. The check also runs inside the program's own waiting
    // loops (a handler that waits for a download keeps the window painting), which may return
    // to this loop only later: the moment is the one the user sees.
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit,
                        std::chrono::steady_clock::time_point* doneAt = nullptr) {
        QEventLoop loop;
        QTimer poll;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool seen = false;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!seen && done()) {
                seen = true;
                if (doneAt != nullptr) *doneAt = std::chrono::steady_clock::now();
            }
            if (seen || std::chrono::steady_clock::now() > deadline) loop.quit();
        });
        poll.start(1);
        if (done()) {
            if (doneAt != nullptr) *doneAt = std::chrono::steady_clock::now();
            return true;
        }
        loop.exec();
        return seen || done();
    }

    // The latency bound of the measured span: latency once per response on the critical path,
    // and for each of those that opened a new connection, once more for TCP and over https once
    // more again for the TLS handshake. The critical path is given
    // as steps in order; each takes the next logged request after the step before (after the
    // one before that, for a step alongside its predecessor) that has its target prefix and
    // comes from the browser engine or from the program as the step says. Steps alongside one
    // another cost the longest of them.
    double boundMs(const std::vector<Step>& path) {
        const auto log = portal.requestLog();
        // The front's log, read once: it holds every request of the run so far.
        const auto requests = front ? front->requests() : std::vector<test::FrontRequest>{};
        // A new connection costs TCP, and over https the TLS handshake as well.
        const double newConnection = front ? 3.0 : 2.0;
        std::vector<int> connections;
        for (size_t i = 0; i < log.size(); ++i) {
            connections.push_back(front ? clientConnection(log, i, requests) : log[i].connectionId);
        }
        double bound = 0;
        double group = 0;
        size_t groupFrom = 0;  // where the current group's requests are looked for
        size_t from = 0;       // after the last request taken
        for (const auto& step : path) {
            if (!step.alongside) {
                bound += group;
                group = 0;
                groupFrom = from;
            }
            for (size_t i = groupFrom; i < log.size(); ++i) {
                if (log[i].target.rfind(step.prefix, 0) != 0) continue;
                if (fromBrowser(log[i]) != step.browser) continue;
                bool fresh = true;
                for (size_t j = 0; j < i; ++j) fresh = fresh && connections[j] != connections[i];
                fresh = fresh && !seenConnections.count(connections[i]);
                group = std::max(group, latencyMs * (fresh ? newConnection : 1.0));
                from = std::max(from, i + 1);
                break;
            }
        }
        bound += group;
        seenConnections.insert(connections.begin(), connections.end());
        for (size_t j = frontLogged; j < requests.size(); ++j) {
            seenConnections.insert(requests[j].clientPort);
        }
        return bound;
    }
};

Harness* harness = nullptr;

bool episodesComplete() {
    MainWindow& w = harness->program->mainWindow();
    return w.剧集分组框->titleText() == kAllEpisodesCaption &&
           harness->program->state().detailsReady.load();
}

void warmUp();

template <class Start, class Done>
void measure(benchmark::State& st, const std::vector<Step>& path, Start start, Done done) {
    const int latency = static_cast<int>(st.range(0));
    // Lookups after the first go over the connections the last one left, on either scheme.
    if (harness->setLatency(latency)) warmUp();
    double bound = 0;
    double requests = 0;
    for (auto _ : st) {
        // Let the previous round settle, then count only this round's requests.
        Harness::waitFor(episodesComplete, std::chrono::seconds(20));
        Harness::waitFor([] { return false; }, std::chrono::milliseconds(50));
        harness->startRound();
        const auto t0 = std::chrono::steady_clock::now();
        auto t1 = t0;
        start();
        if (!Harness::waitFor(done, std::chrono::seconds(30), &t1)) {
            std::string why = "the lookup did not complete; requests:";
            for (const auto& r : harness->portal.requestLog()) why += " " + r.target;
            why += "; messages " + std::to_string(harness->dialogs.messages().size());
            st.SkipWithError(why.c_str());
            break;
        }
        st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        requests += static_cast<double>(harness->portal.requestLog().size());
        bound += harness->boundMs(path);
    }
    st.counters["bound_ms"] = benchmark::Counter(bound, benchmark::Counter::kAvgIterations);
    st.counters["requests"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
}

void pressPoster() {
    MainWindow& w = harness->program->mainWindow();
    w.选择夹EX1->setCurrentPage(MainWindow::kGridPage);
    emit w.图片列表->itemPressed(1);
}

// Read as the user sees it, with no flush of the program's queued updates: a poll that ran
// queued work itself would hurry what it measures (inside the program's own waiting loops too).
bool episodeListComplete() {
    return episodesComplete() && harness->program->mainWindow().剧集列表->itemCount() ==
                                     findTitleById("ds001")->expectedEpisodes();
}

void BM_PosterClickToEpisodeList(benchmark::State& st) {
    // The search page in the hidden browser, then the title page. A browser that loads the
    // page's images reports the page only once they are in; the path then holds them too.
    measure(st, {{"/index.php", true}, {"/poster/", true}, {"/title/ds001", false}}, pressPoster,
            episodeListComplete);
}

// One untimed lookup, so that the engine has started and the connections of a lookup are open.
void warmUp() {
    Harness::waitFor(episodesComplete, std::chrono::seconds(20));
    pressPoster();
    Harness::waitFor(episodeListComplete, std::chrono::seconds(30));
}

constexpr const char* kChildVariable = "KESTREL_BENCH_FIRST_LOOKUP";
constexpr const char* kIntentVariable = "KESTREL_BENCH_INTENT";
// How long the pointer rests on the poster before the click, when it does.
constexpr std::chrono::milliseconds kRestBeforeClick{300};

// In the child: the first poster click of the process and a later one, in milliseconds, or -1,
// and the PSS of the process tree at the grid just before the first click, in kB. With intent
// the pointer rests on the poster before that click; without, the same time passes.
void runFirstLookupChild(int latency, bool intent) {
    harness->setLatency(latency);
    MainWindow& w = harness->program->mainWindow();
    double times[2] = {-1, -1};
    long pssKb = -1;
    for (double& ms : times) {
        // Before the first lookup there is no episode list to wait for.
        if (pssKb >= 0) Harness::waitFor(episodesComplete, std::chrono::seconds(20));
        Harness::waitFor([] { return false; }, std::chrono::milliseconds(50));
        if (pssKb < 0) {
            w.选择夹EX1->setCurrentPage(MainWindow::kGridPage);
            flushUiUpdates();
            if (intent) {
                QTest::mouseMove(w.图片列表->viewport(), w.图片列表->itemRect(1).center());
            }
            Harness::waitFor([] { return false; }, kRestBeforeClick);
            pssKb = bench::treeMemory(getpid()).pssKb;
        }
        const auto t0 = std::chrono::steady_clock::now();
        auto t1 = t0;
        pressPoster();
        if (!Harness::waitFor(episodeListComplete, std::chrono::seconds(30), &t1)) break;
        ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    std::printf("first-lookup %.3f %.3f %ld\n", times[0], times[1], pssKb);
}

// What one child of the first-lookup benchmarks reported: its first and a later lookup in
// milliseconds (-1: none) and the PSS at its grid in kB; variable set to value in its
// environment.
struct ChildLookups {
    double first = -1;
    double later = -1;
    long gridPssKb = -1;
    bool complete() const { return first >= 0 && later >= 0; }
};

ChildLookups runChild(int latency, const char* variable, int value) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QString::number(latency));
    env.insert(QString::fromLatin1(variable), QString::number(value));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ChildLookups r;
    if (!child.waitForFinished(120000)) return {};
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first-lookup ")) {
            std::sscanf(line.constData(), "first-lookup %lf %lf %ld", &r.first, &r.later,
                        &r.gridPssKb);
        }
    }
    return r;
}

// Each iteration runs two children in turn, with `variable` at 1 and then at 0. The figures at 1
// are the benchmark's counters; those at 0 carry offSuffix in their names.
void childPairs(benchmark::State& st, const char* variable, const std::string& offSuffix,
                bool gridPss) {
    const int latency = static_cast<int>(st.range(0));
    double first[2] = {0, 0};
    double later[2] = {0, 0};
    double pssMb[2] = {0, 0};
    for (auto _ : st) {
        ChildLookups runs[2];
        for (int value : {1, 0}) runs[value] = runChild(latency, variable, value);
        if (!runs[0].complete() || !runs[1].complete()) {
            st.SkipWithError("a child did not complete both lookups");
            break;
        }
        st.SetIterationTime(runs[1].first / 1000.0);
        for (int i : {0, 1}) {
            first[i] += runs[i].first;
            later[i] += runs[i].later;
            pssMb[i] += static_cast<double>(runs[i].gridPssKb) / 1024.0;
        }
    }
    for (int i : {1, 0}) {
        const std::string suffix = i == 1 ? "" : offSuffix;
        const auto average = [](double v) {
            return benchmark::Counter(v, benchmark::Counter::kAvgIterations);
        };
        st.counters["first" + suffix + "_ms"] = average(first[i]);
        st.counters["later" + suffix + "_ms"] = average(later[i]);
        if (gridPss) st.counters["grid_pss" + suffix + "_mb"] = average(pssMb[i]);
    }
}

// The pointer resting on the poster and away.
void BM_FirstLookupAfterIntent(benchmark::State& st) {
    childPairs(st, kIntentVariable, "_no_intent", true);
}

// Blocking on and then off: the filter's lists are read while the engine starts, and the first
// lookup should not pay for them.
void BM_FirstLookupOfAFreshProcess(benchmark::State& st) {
    childPairs(st, kBlockingVariable, "_noblock", false);
}

void BM_SearchToSynopsis(benchmark::State& st) {
    MainWindow& w = harness->program->mainWindow();
    const PortalTitle& t = *findTitleById("ds001");
    const std::string synopsis = utf8ToGbk(t.synopsis);
    w.搜索框->setContent(utf8ToGbk(t.title));
    // The search page in the hidden browser (and its images, for a browser that loads them),
    // then the poster and, beside it, the search page once more.
    measure(
        st,
        {{"/index.php", true},
         {"/poster/", true},
         {"/poster/ds001", false},
         {"/index.php", false, true}},
        [&] { emit w.搜索按钮->clicked(); }, [&] { return w.剧情标签->caption() == synopsis; });
}

BENCHMARK(BM_PosterClickToEpisodeList)
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_FirstLookupOfAFreshProcess)
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_FirstLookupAfterIntent)
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_SearchToSynopsis)
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace
}  // namespace kestrel

int main(int argc, char** argv) {
    kestrel::prepareProcess();
    QApplication app(argc, argv);
    if (const char* child = std::getenv(kestrel::kChildVariable)) {
        kestrel::Harness h(true, std::atoi(child));
        kestrel::harness = &h;
        const char* intent = std::getenv(kestrel::kIntentVariable);
        kestrel::runFirstLookupChild(std::atoi(child), intent != nullptr && intent[0] == '1');
        kestrel::harness = nullptr;
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    {
        kestrel::Harness h;
        kestrel::harness = &h;
        // The browser engine starts with the first lookup of the process, which
        // BM_FirstLookupOfAFreshProcess measures on its own; the others measure later ones.
        kestrel::warmUp();
        benchmark::RunSpecifiedBenchmarks();
        kestrel::harness = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
