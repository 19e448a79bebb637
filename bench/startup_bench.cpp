// Start-up of the real kestrel executable, each run a new process against the sample portal,
// without a library file and with one of 10,000 entries, beside a bare Qt Widgets window
// (bare_window) started the same way. The portal runs in this
// process on a free port that the program is given with --portal; every time below is counted from
// just before the process is spawned to the moment the portal's request log first shows a request:
//
//   first list request  kestrel: the first catalogue list page; bare: its window shown
//   grid shown          kestrel: the request of the page's last poster (a proxy: the loader then
//                       decodes that poster and shows the grid); bare: its first paint done
//
// Memory is PSS and RSS summed over the process and every process below it (the browser
// engine's helpers), from /proc/PID/smaps_rollup, one second after the grid. The program cannot
// be driven from outside, so the points after a search and with the play window open come from
// a harness: this bench run again as a child process that builds the program from its libraries
// as main() does and presses the search button, then the first episode.
//
// Each series runs twice: offscreen, and on a real X server (an Xvfb of its own, with Mesa's
// OpenGL), where a program that makes an OpenGL context at start loads the driver.
// --compare EXE adds another build of the program to the same alternation (before and after a
// change, in one run).
//
//   startup_bench [--runs N] [--compare EXE]
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "bench/child_process.h"
#include "bench/library_file.h"
#include "bench/measure.h"
#include "bench/portal_start.h"
#include "bench/process_memory.h"
#include "bench/virtual_display.h"
#include "bench/whole_program.h"
#include "lookup/title_lookup.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/portal.h"
#include "tests/support/e2e_fixture.h"
#include "ui/ui_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrel::bench::median;
using kestrel::bench::Memory;

// When each request of the portal's log was first seen, polled every half millisecond.
class LogWatcher {
  public:
    explicit LogWatcher(kestrel::SamplePortal& portal)
        : portal_(portal), thread_([this] { loop(); }) {}
    ~LogWatcher() {
        stop_ = true;
        thread_.join();
    }
    // Forgets every request so far.
    void reset() {
        std::lock_guard lock(mutex_);
        portal_.clearRequestLog();
        seen_.clear();
    }
    // The first request at or after `from` (an index) whose target passes; its index and time.
    std::optional<std::pair<size_t, Clock::time_point>> find(
        const std::function<bool(const std::string&)>& wanted, size_t from = 0) const {
        std::lock_guard lock(mutex_);
        for (size_t i = from; i < seen_.size(); ++i) {
            if (wanted(seen_[i].first)) return std::pair{i, seen_[i].second};
        }
        return std::nullopt;
    }

  private:
    void loop() {
        while (!stop_) {
            {
                std::lock_guard lock(mutex_);
                const auto log = portal_.requestLog();
                const auto now = Clock::now();
                for (size_t i = seen_.size(); i < log.size(); ++i) {
                    seen_.emplace_back(log[i].target, now);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    kestrel::SamplePortal& portal_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Clock::time_point>> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Sample {
    double firstMs = 0;
    double gridMs = 0;
    Memory memory;
};

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

using Moment = std::optional<std::pair<size_t, Clock::time_point>>;

// One start: spawns args, waits until `reached` finds both moments in the log, reads the tree's
// memory a second later and ends the tree.
std::optional<Sample> runOnce(LogWatcher& log, const std::vector<std::string>& args,
                              const std::function<bool(Moment& first, Moment& grid)>& reached) {
    log.reset();
    const auto start = Clock::now();
    const pid_t pid = kestrel::bench::spawnProcess(args);
    if (pid < 0) return std::nullopt;
    Moment first, grid;
    const bool ok = waitFor([&] { return reached(first, grid); }, std::chrono::seconds(60));
    Sample s;
    if (ok) {
        s.firstMs = msBetween(start, first->second);
        s.gridMs = msBetween(start, grid->second);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        s.memory = kestrel::bench::treeMemory(pid);
    }
    kestrel::bench::endProcessTree(pid);
    return ok ? std::optional(s) : std::nullopt;
}

// adBlock: the --ad-block value, or nullptr for none.
std::optional<Sample> runProgram(LogWatcher& log, const std::string& exe, const std::string& base,
                                 const char* adBlock = "on", const std::string& libraryPath = {}) {
    std::vector<std::string> args{exe, "--portal", base};
    if (adBlock != nullptr) args.push_back(std::string("--ad-block=") + adBlock);
    if (!libraryPath.empty()) args.insert(args.end(), {"--library-path", libraryPath});
    return runOnce(log, args, [&log](Moment& list, Moment& last) {
        list = log.find([](auto& t) { return contains(t, "/list.php"); });
        if (!list) return false;
        // The page's last poster: as many poster requests after the list page as
        // titles.
        size_t from = list->first;
        for (int i = 0; i < kestrel::kTitlesPerPage; ++i) {
            last = log.find([](auto& t) { return contains(t, "/poster/"); }, from);
            if (!last) return false;
            from = last->first + 1;
        }
        return true;
    });
}

std::optional<Sample> runBare(LogWatcher& log, const std::string& exe, int port) {
    return runOnce(log, {exe, std::to_string(port)}, [&log](Moment& shown, Moment& painted) {
        shown = log.find([](auto& t) { return t == "/bare/shown"; });
        painted = log.find([](auto& t) { return t == "/bare/painted"; });
        return shown && painted;
    });
}

// The harness: the program built from its libraries in this process, driven through its
// windows. Prints one line per point: "NAME PSS-kB RSS-kB PROCESSES".
int harness(int argc, char** argv, const std::string& base) {
    using namespace kestrel;
    prepareProcess();
    QApplication app(argc, argv);
    int status = 0;
    {
        Program program(test::portalSettings(base));
        bench::showWholeProgram(program);
        AppState& state = program.state();
        MainWindow& w = program.mainWindow();
        auto report = [](const char* name) {
            test::pumpFor(std::chrono::seconds(1));
            const Memory m = kestrel::bench::treeMemory(getpid());
            std::printf("%s %ld %ld %d\n", name, m.pssKb, m.rssKb, m.processes);
            std::fflush(stdout);
        };
        const bool grid = test::waitUntil(
            "the poster grid and its workers",
            [&] { return state.listReady && state.detailsReady && runningWorkers(state) == 0; },
            std::chrono::seconds(60));
        if (grid) report("grid");

        w.搜索框->setContent(test::gbk(titlesOnPage("dianshi", 1).front()->title));
        flushUiUpdates();
        QTest::mouseClick(w.搜索按钮, Qt::LeftButton);
        const bool found =
            grid && test::waitUntil(
                        "the whole episode list",
                        [&] {
                            return w.剧集分组框->titleText() == kAllEpisodesCaption &&
                                   state.detailsReady.load();
                        },
                        std::chrono::seconds(60));
        if (found) report("search");

        if (found && w.剧集列表->itemCount() > 0) {
            test::pressItem(*w.剧集列表, 1);
            const bool playing = test::waitUntil(
                "the play window's first line",
                [&] {
                    PlayWindow* p = program.playWindow();
                    return p != nullptr && !p->播放链接框->address().empty();
                },
                std::chrono::seconds(30));
            // The play page and its player load meanwhile.
            if (playing) {
                test::pumpFor(std::chrono::seconds(2));
                report("play");
            }
            status = playing ? 0 : 1;
        } else {
            status = 1;
        }
        program.shutdown();
    }
    return status;
}

struct HarnessPoint {
    std::string name;
    Memory memory;
};

std::vector<HarnessPoint> runHarness(const std::string& base) {
    std::vector<HarnessPoint> points;
    std::vector<std::string> lines;
    kestrel::bench::runSelf("--harness " + base, lines);
    for (const auto& line : lines) {
        char name[32] = {};
        HarnessPoint p;
        if (std::sscanf(line.c_str(), "%31s %ld %ld %d", name, &p.memory.pssKb, &p.memory.rssKb,
                        &p.memory.processes) == 4) {
            p.name = name;
            points.push_back(p);
        }
    }
    return points;
}

struct Series {
    std::vector<double> first, grid, pss, rss;
    int processes = 0;
    void add(const Sample& s) {
        first.push_back(s.firstMs);
        grid.push_back(s.gridMs);
        pss.push_back(s.memory.pssKb / 1024.0);
        rss.push_back(s.memory.rssKb / 1024.0);
        processes = s.memory.processes;
    }
};

void printRow(const char* what, const std::vector<double>& v, const std::vector<double>& base,
              const char* unit, const char* baseName = "bare") {
    if (v.empty()) return;
    std::printf("  %-34s median %8.1f %s  min %8.1f  max %8.1f", what, median(v), unit,
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    if (!base.empty() && median(base) > 0) {
        std::printf("  x%.2f of %s", median(v) / median(base), baseName);
    }
    std::printf("\n");
}

struct Platform {
    const char* label;
    std::string display;  // empty: offscreen
};

void printProgram(const char* name, const Series& s, const Series& bare) {
    std::printf("%s:\n", name);
    printRow("exec -> first list request", s.first, bare.first, "ms");
    printRow("exec -> last poster request", s.grid, bare.grid, "ms");
    printRow("PSS at the grid, whole tree", s.pss, bare.pss, "MB");
    printRow("RSS at the grid, whole tree", s.rss, bare.rss, "MB");
    std::printf("  processes in the tree: %d\n", s.processes);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const kestrel::bench::Arguments args(argc, argv);
    if (const char* base = args.text("harness")) return harness(argc, argv, base);
    const int runs = args.number("runs", 10, 1);
    const char* compareWith = args.text("compare");
    const std::string compare = compareWith != nullptr ? compareWith : "";
    // Any free port: the program is pointed at it with --portal.
    kestrel::SamplePortal portal;
    const int port = kestrel::bench::startPortal(portal);
    if (port == 0) return 1;
    LogWatcher log(portal);

    // The program without a library file, and with one of 10,000 entries.
    const std::string libraries =
        (std::filesystem::temp_directory_path() / ("kestrel-startup-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(libraries);
    const std::string noLibrary = libraries + "/none.sqlite3";
    const std::string bigLibrary = libraries + "/library.sqlite3";
    kestrel::bench::makeLibraryFile(bigLibrary, 10000);

    const kestrel::bench::VirtualDisplay xvfb;
    std::vector<Platform> platforms{{"offscreen", {}}};
    if (xvfb.name().empty()) {
        std::printf("no Xvfb (/usr/bin/Xvfb): the run on a real X server is left out\n");
    } else {
        platforms.push_back({"Xvfb (Mesa's OpenGL)", xvfb.name()});
    }

    int failures = 0;
    for (const Platform& platform : platforms) {
        kestrel::bench::usePlatform(platform.display);
        Series program, withLibrary, unblocked, other, bare;
        const auto take = [&failures](Series& series, const std::optional<Sample>& sample) {
            if (sample) {
                series.add(*sample);
            } else {
                ++failures;
            }
        };
        for (int r = 0; r < runs; ++r) {
            // Alternated, so that a slower spell of the machine falls on all of them.
            take(bare, runBare(log, KESTREL_BARE_WINDOW_EXE, port));
            take(program, runProgram(log, KESTREL_EXE, portal.baseUrl(), "on", noLibrary));
            take(withLibrary, runProgram(log, KESTREL_EXE, portal.baseUrl(), "on", bigLibrary));
            take(unblocked, runProgram(log, KESTREL_EXE, portal.baseUrl(), "off", noLibrary));
            if (compare.empty()) continue;
            // Another build may know no --ad-block: it is started with its defaults.
            take(other, runProgram(log, compare, portal.baseUrl(), nullptr));
        }
        std::printf("start-up %s, %d runs (exec = just before the process is spawned)\n",
                    platform.label, runs);
        printProgram(KESTREL_EXE, program, bare);
        std::printf("kestrel with a library of 10,000 entries (beside none):\n");
        printRow("exec -> first list request", withLibrary.first, program.first, "ms", "none");
        printRow("exec -> last poster request", withLibrary.grid, program.grid, "ms", "none");
        printRow("PSS at the grid, whole tree", withLibrary.pss, program.pss, "MB", "none");
        printRow("RSS at the grid, whole tree", withLibrary.rss, program.rss, "MB", "none");
        printProgram("kestrel --ad-block=off (the filter lists not read)", unblocked, bare);
        if (!compare.empty()) printProgram(compare.c_str(), other, bare);
        std::printf("bare Qt window (600 x 500):\n");
        printRow("exec -> window shown", bare.first, {}, "ms");
        printRow("exec -> first paint done", bare.grid, {}, "ms");
        printRow("PSS, whole tree", bare.pss, {}, "MB");
        printRow("RSS, whole tree", bare.rss, {}, "MB");
    }

    std::filesystem::remove_all(libraries);
    kestrel::bench::usePlatform(platforms.front().display);
    std::printf("harness (the program's libraries in one process, driven through its windows):\n");
    const auto points = runHarness(portal.baseUrl());
    for (const auto& p : points) {
        std::printf("  %-8s PSS %7.1f MB  RSS %7.1f MB  (%d processes)\n", p.name.c_str(),
                    p.memory.pssKb / 1024.0, p.memory.rssKb / 1024.0, p.memory.processes);
    }
    if (points.size() != 3) {
        std::fprintf(stderr, "the harness did not reach every point\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
