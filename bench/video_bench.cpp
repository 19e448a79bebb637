// A video played for a fixed time, and what it costs: the CPU seconds and the PSS of the whole
// process tree, kestrel's play window beside Debian's Chromium showing the same parsing page in
// a window of the browser's size, and that time by process (the main one, the renderers, a GPU
// process): kestrel composites in its main process, Chromium in its GPU process. Each runs under
// an X server of its own (Xvfb, so OpenGL is Mesa's llvmpipe, in software), or on the X server
// given; the sample portal runs in this process.
//
// kestrel is this benchmark run again as a child that builds the program from its libraries as
// main() does, presses the first poster (so the hidden browser has a page too), then the first
// episode, and gives the play window's browser the parsing page. Its drawing setting is taken
// once as the machine decides and once forced to OpenGL, the way the program drew before it
// chose. Chromium is started with the switches a closed network needs.
//
//   video_bench [--seconds S] [--runs N] [--page PATH-OR-URL] [--env NAME=VALUE]...
//               [--arg OPTION]... [--drawing MODE]... [--display :N]
//
// --runs: rounds, each of every drawing and Chromium in turn; --page: a parsing page of the
// portal (a path) or any address; --env and --arg go to the program's process (its environment
// and its command line, as main() would read it); --drawing (auto, software, opengl;
// repeatable) picks the runs of the program; --display: an X server to draw on instead of an
// Xvfb of each browser's own, such as a desktop's with OpenGL in hardware.
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "bench/child_process.h"
#include "bench/measure.h"
#include "bench/portal_start.h"
#include "bench/process_memory.h"
#include "bench/virtual_display.h"
#include "bench/whole_program.h"
#include "sample-portal/portal.h"
#include "tests/support/e2e_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrel::bench::Memory;

constexpr const char* kChromium = "/usr/bin/chromium";
// The play window's browser: the window less its bar of 30 pixels.
constexpr int kBrowserWidth = 1090;
constexpr int kBrowserHeight = 623;

// The child: the program, driven to play `page`, then left playing until it is ended.
int player(int argc, char** argv, const std::string& base, const std::string& page,
           const std::string& drawing) {
    using namespace kestrel;
    prepareProcess();
    QApplication app(argc, argv);
    Settings settings = test::portalSettings(base);
    settings.drawing = drawing;
    // The command line the benchmark was given for the program, as main() would read it.
    QStringList arguments{QStringLiteral("kestrel")};
    for (const QString& a : QCoreApplication::arguments()) {
        if (a.startsWith(QLatin1String("--program-arg="))) arguments << a.mid(14);
    }
    SettingsChoice choice = chooseSettings(arguments, QStringLiteral("/nonexistent"), settings);
    if (choice.exitCode) return 2;
    // The drawing it chose is said, and read by the benchmark.
    choice.settings.verbose = true;
    Program program(choice.settings);
    bench::showWholeProgram(program);
    AppState& state = program.state();
    MainWindow& w = program.mainWindow();
    bool ok = test::waitUntil(
        "the grid", [&] { return state.listReady && state.detailsReady; },
        std::chrono::seconds(60));
    if (ok) {
        test::pressItem(*w.图片列表, 1);
        ok = test::waitUntil(
            "the episodes", [&] { return state.detailsReady && w.剧集列表->itemCount() > 0; },
            std::chrono::seconds(60));
    }
    if (ok) {
        test::pressItem(*w.剧集列表, 1);
        // Once the window has loaded its first line, the page takes that line's place.
        ok = test::waitUntil(
            "the play window's first line",
            [&] {
                PlayWindow* p = program.playWindow();
                return p != nullptr && !p->播放链接框->address().empty();
            },
            std::chrono::seconds(30));
    }
    if (!ok) {
        std::printf("failed\n");
        return 1;
    }
    program.playWindow()->播放链接框->setAddress(page);
    std::printf("playing\n");
    std::fflush(stdout);
    // From here on the program runs as main() runs it, in the application's own event loop,
    // until the benchmark ends it.
    return QApplication::exec();
}

struct Cost {
    double cpuSeconds = 0;
    double rootCpuSeconds = 0;
    // The tree's CPU seconds by the part each process plays: "main" for the process started,
    // else the engine's own name for it (gpu-process, renderer, utility, zygote). The two
    // browsers draw in different places: kestrel composites in its main process, Chromium in
    // its gpu-process, so the figures compare stage by stage only this way.
    std::map<std::string, double> byRole;
    Memory memory;
    std::string note;  // what the program said of its drawing
};

// The value of a process's --type switch; empty when it has none. Chromium rewrites its
// command line into one text with spaces between the arguments, Qt's engine leaves it as it was.
std::string typeOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string line((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::string key = "--type=";
    const auto at = line.find(key);
    if (at == std::string::npos) return {};
    const auto from = at + key.size();
    return line.substr(from, line.find_first_of(std::string(" \0", 2), from) - from);
}

// What a process of the tree is to the engine: "main" for the tree's root, "browser" for a
// browser process below it (Chromium's, under its starting script), else its --type. Chromium's
// renderers name themselves; the ones Qt's engine forks from its zygote keep the zygote's command
// line, so a zygote's child is taken for the renderer it is.
std::string roleOf(pid_t pid, pid_t root) {
    if (pid == root) return "main";
    const std::string type = typeOf(pid);
    if (type == "zygote" && typeOf(kestrel::bench::parentOf(pid)) == "zygote") return "renderer";
    return type.empty() ? "browser" : type;
}

bool pageAsked(kestrel::SamplePortal& portal, const std::string& target) {
    for (const auto& r : portal.requestLog()) {
        if (r.target == target) return true;
    }
    return false;
}

// Waits until the portal has served the page, lets it start playing, then measures the tree of
// pid over `seconds` and ends it.
std::optional<Cost> measure(kestrel::SamplePortal& portal, pid_t pid, const std::string& target,
                            std::chrono::seconds seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    while (!pageAsked(portal, target)) {
        if (Clock::now() > deadline) {
            kestrel::bench::endProcessTree(pid);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The player loads its media and starts.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto before = kestrel::bench::treeCpuSeconds(pid);
    std::this_thread::sleep_for(seconds);
    const auto after = kestrel::bench::treeCpuSeconds(pid);
    Cost cost;
    cost.memory = kestrel::bench::treeMemory(pid);
    cost.cpuSeconds = kestrel::bench::cpuSecondsBetween(before, after);
    for (const auto& [process, seconds] : kestrel::bench::cpuSecondsEach(before, after)) {
        cost.byRole[roleOf(process, pid)] += seconds;
    }
    const auto rootBefore = before.find(pid);
    const auto rootAfter = after.find(pid);
    if (rootBefore != before.end() && rootAfter != after.end()) {
        cost.rootCpuSeconds = rootAfter->second - rootBefore->second;
    }
    kestrel::bench::endProcessTree(pid);
    return cost;
}

// A line of the child's output; nothing once it has ended.
std::optional<std::string> readLine(int fd) {
    std::string line;
    char c = 0;
    while (true) {
        if (read(fd, &c, 1) != 1) return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n') return line;
        line += c;
    }
}

// Points the programs spawned next at the X server given, or at an Xvfb of their own that lives
// as long as `own`; false when there is none.
bool useDisplay(const std::string& given, std::optional<kestrel::bench::VirtualDisplay>& own) {
    std::string name = given;
    if (name.empty()) name = own.emplace().name();
    if (name.empty()) return false;
    kestrel::bench::usePlatform(name);
    return true;
}

std::optional<Cost> runProgram(kestrel::SamplePortal& portal, const std::string& page,
                               const std::string& target, const std::string& drawing,
                               const std::string& display, const std::vector<std::string>& env,
                               const std::vector<std::string>& programArgs,
                               std::chrono::seconds seconds) {
    std::optional<kestrel::bench::VirtualDisplay> own;
    if (!useDisplay(display, own)) return std::nullopt;
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<std::string> args{"/proc/self/exe", "--play", portal.baseUrl(), page, drawing};
    for (const auto& a : programArgs) args.push_back("--program-arg=" + a);
    args[0] = std::filesystem::read_symlink("/proc/self/exe").string();
    int out = -1;
    const pid_t pid = kestrel::bench::spawnProcess(args, &out);
    for (const auto& e : env) unsetenv(e.substr(0, e.find('=')).c_str());
    if (pid < 0) return std::nullopt;
    // Its diagnostic output up to "playing": the drawing it chose is said there.
    std::string note;
    for (auto line = readLine(out); line != "playing"; line = readLine(out)) {
        if (!line || *line == "failed") {
            kestrel::bench::endProcessTree(pid);
            close(out);
            return std::nullopt;
        }
        if (line->rfind("kestrel: the browsers draw", 0) == 0) note = line->substr(9);
    }
    // The rest of its output is not read: a thread drains it, so the child never blocks.
    std::thread drain([out] {
        char buffer[4096];
        while (read(out, buffer, sizeof buffer) > 0) {
        }
        close(out);
    });
    auto cost = measure(portal, pid, target, seconds);
    drain.join();
    if (cost) cost->note = note;
    return cost;
}

std::optional<Cost> runChromium(kestrel::SamplePortal& portal, const std::string& page,
                                const std::string& target, const std::string& display,
                                std::chrono::seconds seconds) {
    std::optional<kestrel::bench::VirtualDisplay> own;
    if (!useDisplay(display, own)) return std::nullopt;
    char dir[] = "/tmp/video-bench-chromium-XXXXXX";
    if (mkdtemp(dir) == nullptr) return std::nullopt;
    const pid_t pid = kestrel::bench::spawnProcess(
        {kChromium, "--no-sandbox", "--autoplay-policy=no-user-gesture-required",
         "--disable-background-networking", "--disable-component-update", "--no-first-run",
         std::string("--user-data-dir=") + dir,
         "--window-size=" + std::to_string(kBrowserWidth) + "," + std::to_string(kBrowserHeight),
         "--window-position=0,0", page},
        nullptr);
    std::optional<Cost> cost;
    if (pid > 0) cost = measure(portal, pid, target, seconds);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return cost;
}

void print(const char* who, const std::optional<Cost>& c) {
    if (!c) {
        std::printf("  %-40s did not play\n", who);
        return;
    }
    std::printf("  %-40s CPU %6.2f s (main process %6.2f s)  PSS %7.1f MB  %d processes\n", who,
                c->cpuSeconds, c->rootCpuSeconds, c->memory.pssKb / 1024.0, c->memory.processes);
    std::string roles;
    for (const auto& [role, seconds] : c->byRole) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.2f s", roles.empty() ? "" : ", ", role.c_str(),
                      seconds);
        roles += part;
    }
    std::printf("  %-40s by process: %s\n", "", roles.c_str());
    if (!c->note.empty()) std::printf("  %-40s %s\n", "", c->note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--play") == 0) {
        return player(argc, argv, argv[2], argv[3], argv[4]);
    }
    const kestrel::bench::Arguments args(argc, argv);
    const int seconds = args.number("seconds", 30, 1);
    const int runs = args.number("runs", 1, 1);
    const char* const displayGiven = args.text("display");
    const std::string display = displayGiven != nullptr ? displayGiven : "";
    const char* const pageGiven = args.text("page");
    const std::string page = pageGiven != nullptr ? pageGiven : "/play/plain/?url=bench";
    std::vector<std::string> env, programArgs, drawings;
    for (const char* e : args.texts("env")) env.emplace_back(e);
    for (const char* a : args.texts("arg")) programArgs.emplace_back(a);
    for (const char* d : args.texts("drawing")) drawings.emplace_back(d);
    if (drawings.empty()) drawings = {"auto", "opengl"};
    kestrel::SamplePortal portal;
    if (kestrel::bench::startPortal(portal) == 0) return 1;
    const bool onPortal = page.rfind("http", 0) != 0;
    const std::string address = onPortal ? portal.baseUrl() + page : page;
    // What the portal's log shows when the page is asked for; an outside page is not seen.
    const std::string target = onPortal ? page : std::string();
    if (!onPortal) {
        std::fprintf(stderr, "only pages of the sample portal can be timed: %s\n", page.c_str());
        return 2;
    }
    if (display.empty() && access("/usr/bin/Xvfb", X_OK) != 0) {
        std::printf("no Xvfb (/usr/bin/Xvfb) and no --display: nothing to measure on\n");
        return 0;
    }
    if (display.empty()) {
        std::printf(
            "%s played for %d s, each browser under an Xvfb of its own (OpenGL there is Mesa's "
            "llvmpipe, in software; hardware OpenGL is measured only on an X server given with "
            "--display)\n",
            address.c_str(), seconds);
    } else {
        std::printf("%s played for %d s on the X server %s\n", address.c_str(), seconds,
                    display.c_str());
    }
    const bool withChromium = access(kChromium, X_OK) == 0;
    if (!withChromium) {
        std::printf("  Debian's Chromium is not installed (%s): no baseline\n", kChromium);
    }
    int failures = 0;
    // Each run takes every drawing of the program, then Chromium: on a machine whose load
    // changes, the figures of one run are taken close together.
    for (int run = 1; run <= runs; ++run) {
        if (runs > 1) std::printf(" run %d of %d\n", run, runs);
        for (const std::string& drawing : drawings) {
            portal.clearRequestLog();
            const auto cost = runProgram(portal, address, target, drawing, display, env,
                                         programArgs, std::chrono::seconds(seconds));
            const std::string who = "kestrel's play window, drawing " + drawing;
            print(who.c_str(), cost);
            failures += cost ? 0 : 1;
        }
        if (withChromium) {
            portal.clearRequestLog();
            const auto cost =
                runChromium(portal, address, target, display, std::chrono::seconds(seconds));
            print("Debian's Chromium, same page and size", cost);
            failures += cost ? 0 : 1;
        }
    }
    return failures == 0 ? 0 : 1;
}
