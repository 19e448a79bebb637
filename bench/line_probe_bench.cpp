// The checks of the play lines, against the sample portal in this process with 50 ms of latency
// before every answer and every new connection, on ten live lines:
//
//   open -> all marked    from asking the program to open the play window to every item of its
//                         chooser marked (the publisher's page is fetched on the way)
//   lines -> all marked   from the window having its lines (the checks start) to every item marked
//   one probe             the slowest of ten lines, each checked alone on a host of its own
//   engine, one host      ten lines on one host checked by the engine alone: six connections a
//                         host, so two rounds
//   engine, ten hosts     ten lines each on a host of its own (a portal of its own in this process,
//                         on its own port), as play lines mostly are, checked by the engine alone
//
// The engine's cases and the one probe start on portals started for them, so that none finds a
// connection kept from before: the first check of a line, as when the play window opens.
//
// Memory: PSS and RSS of the process tree (the browser engine's helpers included) with the play
// window open and every line marked, the same binary with the checks on and off, each a child
// process of its own, alternated.
//
//   line_probe_bench [--runs N]   (--runs 1: one run, one memory measure each way)
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "bench/child_process.h"
#include "bench/measure.h"
#include "bench/portal_start.h"
#include "bench/process_memory.h"
#include "net/line_probe.h"
#include "playback/install.h"
#include "playback/line_probes.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/failing_lines.h"
#include "sample-portal/portal.h"
#include "tests/support/e2e_fixture.h"
#include "ui/convert.h"
#include "ui/ui_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrel::bench::median;
constexpr int kLines = 10;

double msSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The portal's page of the first title's first episode.
std::string episodeAddress(const std::string& base) {
    return base + "/video/" + kestrel::portalTitles().front().id + "/1.html";
}

std::string linesQuery() {
    std::string kinds;
    for (int n = 1; n <= kLines; ++n) kinds += (n > 1 ? "," : "") + ("parse-" + std::to_string(n));
    return kinds;
}

std::string lineAddress(const std::string& base, int n, const std::string& episode) {
    return kestrel::failingLinePrefix(base, "parse-" + std::to_string(n)) + episode;
}

// Portals started for one measure, with the play lines on them: all ten on the first when there
// is one, else line n on portal n.
struct LineHosts {
    std::vector<std::unique_ptr<kestrel::SamplePortal>> portals;
    std::vector<std::string> lines;
};

LineHosts startLineHosts(int count, int latencyMs, const std::string& episode) {
    LineHosts hosts;
    kestrel::PortalOptions options;
    options.latencyMs = latencyMs;
    options.serverThreads = 8;
    for (int i = 0; i < count; ++i) {
        auto portal = std::make_unique<kestrel::SamplePortal>(options);
        if (portal->start(0) <= 0) return {};
        hosts.portals.push_back(std::move(portal));
    }
    for (int n = 1; n <= kLines; ++n) {
        const auto& portal = hosts.portals[count == 1 ? 0 : static_cast<std::size_t>(n - 1)];
        hosts.lines.push_back(lineAddress(portal->baseUrl(), n, episode));
    }
    return hosts;
}

kestrel::Settings benchSettings(const std::string& base, bool probes) {
    kestrel::Settings s = kestrel::test::portalSettings(base);
    s.publisherSiteUrl = base + "/lines/publisher/?lines=" + linesQuery();
    s.probePlayLines = probes;
    return s;
}

bool allMarked(kestrel::ComboBox& combo) {
    kestrel::flushUiUpdates();
    if (combo.count() != kLines) return false;
    for (int i = 0; i < combo.count(); ++i) {
        const std::string text = kestrel::fromQString(combo.itemText(i));
        if (kestrel::lineLabel(text) == text) return false;
    }
    return true;
}

// Processes events in short steps until done() holds; false after the limit.
template <class Done>
bool spinUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Milliseconds to every address checked with the default bounds; -1 when one was not alive.
double engineRun(const std::vector<std::string>& addresses) {
    const kestrel::ProbeOptions options;
    std::atomic<bool> stop{false};
    int alive = 0;
    const auto t0 = Clock::now();
    kestrel::probeLines(addresses, options, stop, [&](const kestrel::ProbeResult& r) {
        if (!r.failure) ++alive;
    });
    const double ms = msSince(t0, Clock::now());
    return alive == static_cast<int>(addresses.size()) ? ms : -1;
}

// The memory child: opens the play window on the ten lines and prints "PSS-kB RSS-kB PROCESSES"
// once every line is marked (checks on) or the lines are shown (checks off), a second later.
int memoryChild(int argc, char** argv, bool probes, const std::string& base) {
    using namespace kestrel;
    prepareProcess();
    QApplication app(argc, argv);
    int status = 1;
    {
        Program program(benchSettings(base, probes));
        installPlayback(program);
        program.showMainWindow();
        program.state().videoLink = episodeAddress(base);
        PlayWindow& w = program.openPlayWindow();
        ComboBox& combo = *w.播放接口组合框;
        const bool ready = probes ? spinUntil([&] { return allMarked(combo); })
                                  : spinUntil([&] { return combo.count() == kLines; });
        if (ready) {
            test::pumpFor(std::chrono::seconds(1));
            const bench::Memory m = bench::treeMemory(getpid());
            std::printf("%ld %ld %d\n", m.pssKb, m.rssKb, m.processes);
            std::fflush(stdout);
            status = 0;
        }
        program.shutdown();
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrel;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bench::Arguments args(argc, argv);
    if (const char* child = args.text("child")) {
        const char* portalBase = args.text("portal");
        if (portalBase == nullptr) return 2;
        return memoryChild(argc, argv, std::string_view(child) == "on", portalBase);
    }
    const int runs = args.number("runs", 10, 1);
    PortalOptions portalOptions;
    portalOptions.latencyMs = 50;
    SamplePortal portal(portalOptions);
    if (kestrel::bench::startPortal(portal) == 0) return 1;
    const std::string base = portal.baseUrl();
    const std::string episode = episodeAddress(base);

    std::vector<double> openToMarked, linesToMarked, single, oneHost, tenHosts;
    int failures = 0;
    {
        prepareProcess();
        QApplication app(argc, argv);
        Program program(benchSettings(base, true));
        installPlayback(program);
        program.showMainWindow();
        program.state().videoLink = episode;
        for (int r = 0; r < runs; ++r) {
            const auto t0 = Clock::now();
            PlayWindow& w = program.openPlayWindow();
            ComboBox& combo = *w.播放接口组合框;
            // The created handler returns once the lines are in and their checks started.
            const bool lines = spinUntil([&] { return combo.itemCount() == kLines; });
            const auto t1 = Clock::now();
            const bool marked = lines && spinUntil([&] { return allMarked(combo); });
            const auto t2 = Clock::now();
            w.close();
            spinUntil([&] { return program.playWindow() == nullptr; });
            if (!marked) {
                ++failures;
                continue;
            }
            openToMarked.push_back(msSince(t0, t2));
            linesToMarked.push_back(msSince(t1, t2));
            const LineHosts alone = startLineHosts(kLines, portalOptions.latencyMs, episode);
            const LineHosts crowded = startLineHosts(1, portalOptions.latencyMs, episode);
            const LineHosts spread = startLineHosts(kLines, portalOptions.latencyMs, episode);
            if (alone.lines.empty() || crowded.lines.empty() || spread.lines.empty()) {
                ++failures;
                continue;
            }
            double slowest = 0;
            for (const std::string& address : alone.lines) {
                const double ms = engineRun({address});
                if (ms < 0) {
                    slowest = -1;
                    break;
                }
                slowest = std::max(slowest, ms);
            }
            const double one = engineRun(crowded.lines);
            const double ten = engineRun(spread.lines);
            if (slowest < 0 || one < 0 || ten < 0) {
                ++failures;
                continue;
            }
            single.push_back(slowest);
            oneHost.push_back(one);
            tenHosts.push_back(ten);
        }
        program.shutdown();
    }

    std::printf("play-line checks: %d lines, %d ms latency, %d runs (medians)\n", kLines,
                portalOptions.latencyMs, runs);
    const double one = median(single);
    auto row = [one](const char* what, const std::vector<double>& v) {
        if (v.empty()) return;
        std::printf("  %-30s %8.1f ms  x%.2f of one probe\n", what, median(v),
                    one > 0 ? median(v) / one : 0.0);
    };
    row("open -> all marked", openToMarked);
    row("lines -> all marked", linesToMarked);
    row("one probe (slowest line alone)", single);
    row("engine, 10 lines on one host", oneHost);
    row("engine, 10 lines on 10 hosts", tenHosts);

    std::vector<double> pssOn, pssOff, rssOn, rssOff;
    int processesOn = 0, processesOff = 0;
    const int memoryRuns = std::min(runs, 3);
    for (int r = 0; r < memoryRuns; ++r) {
        for (bool probes : {false, true}) {
            std::vector<std::string> lines;
            long pss = 0, rss = 0;
            int processes = 0;
            if (!bench::runSelf(
                    std::string("--child ") + (probes ? "on" : "off") + " --portal " + base,
                    lines) ||
                lines.empty() ||
                std::sscanf(lines.back().c_str(), "%ld %ld %d", &pss, &rss, &processes) != 3) {
                ++failures;
                continue;
            }
            (probes ? pssOn : pssOff).push_back(pss / 1024.0);
            (probes ? rssOn : rssOff).push_back(rss / 1024.0);
            (probes ? processesOn : processesOff) = processes;
        }
    }
    std::printf("memory with the play window open, whole tree (medians of %d):\n", memoryRuns);
    std::printf("  checks off  PSS %7.1f MB  RSS %7.1f MB  (%d processes)\n", median(pssOff),
                median(rssOff), processesOff);
    std::printf("  checks on   PSS %7.1f MB  RSS %7.1f MB  (%d processes)\n", median(pssOn),
                median(rssOn), processesOn);
    if (failures > 0) std::fprintf(stderr, "%d runs failed\n", failures);
    return failures > 0 ? 1 : 0;
}
