// Two costs of the embedded browsers, with the sample portal in this process:
//
// - a change of play line: the time from the pick in the chooser to the line's page reported
//   loaded, over N picks half a second apart that alternate between two lines of one site, and
//   the memory of the whole process tree once the first line has settled and after the N picks;
// - a search page that streams for ever (16 MiB/s, and 2 KB/s): the lookup ends as "nothing
//   found", and the box is held open for S seconds the way a user leaves it; the tree's memory
//   and the bytes the portal sent are read when the box appears and when it is answered, and
//   the user types into the search box until the box comes (the longest a letter took to show).
//
//   playback_bench [--switches N] [--hold S] [--latency-ms L] [--lines-only | --search-only]
//
// --latency-ms gives the portal a latency (per answer and per new connection), as a parsing
// site on the network has: the program's own work on a switch then overlaps the wait for it.
//   (QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1)
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "bench/measure.h"
#include "bench/portal_start.h"
#include "bench/process_memory.h"
#include "lookup/install.h"
#include "lookup/title_lookup.h"
#include "playback/install.h"
#include "playback/play_lines.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/portal.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/typing_probe.h"
#include "text/codepage.h"
#include "ui/icon_list_box.h"
#include "ui/ui_thread.h"

namespace {

using kestrel::bench::median;
using kestrel::bench::Memory;
using kestrel::bench::treeMemory;
using kestrel::test::waitUntil;

double mb(long kb) { return kb / 1024.0; }

// The play window opened on the portal's first episode, as from the episode list.
kestrel::PlayWindow* openPlayWindow(kestrel::Program& program, const std::string& base) {
    kestrel::IconListBox& list = *program.mainWindow().剧集列表;
    addLayoutElement(list, kestrel::kElementText, 0, 0, 60, 24, false, 4);
    addLayoutElement(list, kestrel::kElementText, 0, 24, 60, 1, false, 0);
    const int item = addItem(list);
    setCellText(list, item, 1, "1");
    setCellText(list, item, 2, base + "/video/" + kestrel::portalTitles().front().id + "/1.html");
    kestrel::flushUiUpdates();
    kestrel::openEpisode(program, item);
    waitUntil("the play window", [&] { return program.playWindow() != nullptr; });
    return program.playWindow();
}

// The program's own loop, asleep until something happens: a loop that polls and sleeps between
// polls would hold up every step the engine takes through this thread, and time itself with it.
void runLoopFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// Milliseconds from pick() to the browser's report of a page that loaded() accepts, read at
// the report itself; -1 when none came within 20 s.
template <class Pick, class Loaded>
double pickAndTime(kestrel::Browser& browser, Pick pick, Loaded loaded) {
    QEventLoop loop;
    double ms = -1;
    QElapsedTimer clock;
    QObject::connect(&browser, &kestrel::Browser::pageLoaded, &loop,
                     [&](const std::string& address) {
                         if (ms >= 0 || !loaded(address)) return;
                         ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                         loop.quit();
                     });
    QTimer::singleShot(std::chrono::seconds(20), &loop, &QEventLoop::quit);
    clock.start();
    pick();
    if (ms < 0) loop.exec();
    return ms;
}

int lineSwitches(kestrel::SamplePortal& portal, int switches) {
    kestrel::Program program(kestrel::test::portalSettings(portal.baseUrl()));
    kestrel::installPlayback(program);
    program.showMainWindow();
    kestrel::PlayWindow* w = openPlayWindow(program, portal.baseUrl());
    if (w == nullptr) {
        std::fprintf(stderr, "the play window did not open\n");
        return 1;
    }
    kestrel::Browser& browser = *w->播放链接框;
    QSignalSpy loaded(&browser, &kestrel::Browser::pageLoaded);
    if (!waitUntil("the page to load", [&] { return loaded.count() > 0; })) {
        std::fprintf(stderr, "the first line did not load\n");
        return 1;
    }
    runLoopFor(std::chrono::milliseconds(1500));
    const Memory settled = treeMemory(getpid());
    kestrel::bench::MemorySampler sampler(getpid());
    std::vector<double> times;
    for (int i = 0; i < switches; ++i) {
        const int line = 2 - i % 2;  // 2, 1, 2, ...
        // A user watches a line for a moment before picking the next.
        runLoopFor(std::chrono::milliseconds(500));
        const std::string prefix = portal.baseUrl() + "/parse/" + std::to_string(line) + "/";
        const double ms = pickAndTime(
            browser, [&] { w->播放接口组合框->userSelect(line); },
            [&](const std::string& address) { return address.rfind(prefix, 0) == 0; });
        if (ms < 0) {
            std::fprintf(stderr, "line %d did not load\n", line);
            return 1;
        }
        times.push_back(ms);
    }
    runLoopFor(std::chrono::milliseconds(1500));
    const Memory after = treeMemory(getpid());
    const Memory peak = sampler.peak();
    std::printf("line switch, %d picks between two lines of one site\n", switches);
    std::printf("  time to the page loaded: median %.1f ms, min %.1f ms, max %.1f ms\n",
                median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));
    std::printf(
        "  tree PSS: %.1f MB settled on the first line, %.1f MB after the picks, peak %.1f"
        " MB; processes %d, then %d\n",
        mb(settled.pssKb), mb(after.pssKb), mb(peak.pssKb), settled.processes, after.processes);
    program.shutdown();
    return 0;
}

// Holds the "nothing found" box open for hold seconds, as a user who leaves it there, and reads
// the tree's memory and the portal's bytes when it appears and when it is answered.
class HeldBox : public kestrel::DialogPresenter {
  public:
    HeldBox(kestrel::SamplePortal& portal, std::chrono::seconds hold)
        : portal_(portal), hold_(hold) {
        kestrel::setDialogPresenter(this);
    }
    ~HeldBox() override { kestrel::setDialogPresenter(nullptr); }
    kestrel::DialogAnswer present(const kestrel::DialogRequest&) override {
        shownAfterMs = clock.elapsed();
        if (typing != nullptr) typing->stop();
        bytesAtBox = portal_.streams().bytes;
        // The moment the portal's stream ends, watched off the UI thread.
        std::atomic<bool> answering{false};
        std::thread watch([&] {
            QElapsedTimer since;
            since.start();
            while (!answering && portal_.streams().open > 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (portal_.streams().open == 0) {
                streamEndedAfterMs = static_cast<double>(since.nsecsElapsed()) / 1e6;
                bytesAtStreamEnd = portal_.streams().bytes;
            }
        });
        atBox = treeMemory(getpid());
        // The box's own event loop: what runs there runs while a real box is open.
        QEventLoop loop;
        QTimer::singleShot(hold_, &loop, &QEventLoop::quit);
        kestrel::bench::MemorySampler sampler(getpid());
        loop.exec();
        answering = true;
        watch.join();
        atAnswer = treeMemory(getpid());
        peakOpen = sampler.peak();
        bytesAtAnswer = portal_.streams().bytes;
        openAtAnswer = portal_.streams().open;
        answered = true;
        return {};
    }
    QElapsedTimer clock;
    qint64 shownAfterMs = 0;
    // The user's typing into the search box until the box came.
    kestrel::test::TypingProbe* typing = nullptr;
    Memory atBox, atAnswer, peakOpen;
    long long bytesAtBox = 0, bytesAtAnswer = 0;
    double streamEndedAfterMs = -1;  // after the box; -1 while it was open
    long long bytesAtStreamEnd = 0;
    int openAtAnswer = 0;
    bool answered = false;

  private:
    kestrel::SamplePortal& portal_;
    std::chrono::seconds hold_;
};

int droppedSearchPage(kestrel::SamplePortal& portal, const std::string& page,
                      std::chrono::seconds hold) {
    kestrel::Settings settings = kestrel::test::portalSettings(portal.baseUrl());
    settings.searchServerBase = portal.baseUrl() + "/hostile/search/" + page;
    kestrel::Program program(settings);
    kestrel::installLookup(program);
    program.showMainWindow();
    kestrel::AppState& state = program.state();
    waitUntil("the catalogue and the lookup",
              [&] { return state.listReady && state.detailsReady; });
    state.listReady = true;
    state.detailsReady = true;
    HeldBox box(portal, hold);
    const long long bytesBefore = portal.streams().bytes;
    program.mainWindow().搜索框->setContent(kestrel::utf8ToGbk("无尽"));
    box.clock.start();
    emit program.mainWindow().搜索按钮->clicked();
    kestrel::test::TypingProbe typing(*program.mainWindow().搜索框);
    box.typing = &typing;
    if (!waitUntil(
            "the message box", [&] { return box.answered; }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "the %s search page never ended as nothing found\n", page.c_str());
        return 1;
    }
    std::printf("%s search page: box after %.1f s, held open %lld s\n", page.c_str(),
                box.shownAfterMs / 1000.0, static_cast<long long>(hold.count()));
    std::printf("  typing into the search box until the box: worst delay %lld ms over %d letters\n",
                static_cast<long long>(typing.worstDelay().count()), typing.typed());
    std::printf(
        "  tree PSS %.1f MB at the box, %.1f MB when answered, peak %.1f MB while open;"
        " processes %d, then %d\n",
        mb(box.atBox.pssKb), mb(box.atAnswer.pssKb), mb(box.peakOpen.pssKb), box.atBox.processes,
        box.atAnswer.processes);
    std::printf(
        "  bytes sent: %.2f MiB until the box, %.2f MiB (%lld bytes) more while it was open;"
        " streams still open when answered: %d\n",
        (box.bytesAtBox - bytesBefore) / 1048576.0,
        (box.bytesAtAnswer - box.bytesAtBox) / 1048576.0, box.bytesAtAnswer - box.bytesAtBox,
        box.openAtAnswer);
    if (box.streamEndedAfterMs >= 0) {
        std::printf("  the stream ended %.1f ms after the box, %lld bytes after it\n",
                    box.streamEndedAfterMs, box.bytesAtStreamEnd - box.bytesAtBox);
    } else {
        std::printf("  the stream did not end while the box was open\n");
    }
    program.shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const kestrel::bench::Arguments args(argc, argv);
    const int switches = args.number("switches", 20, 2);
    const int hold = args.number("hold", 10, 1);
    const int latency = args.number("latency-ms", 0, 0);
    const bool linesOnly = args.flag("lines-only");
    const bool searchOnly = args.flag("search-only");
    kestrel::prepareProcess();
    QApplication app(argc, argv);
    kestrel::SamplePortal portal;
    if (kestrel::bench::startPortal(portal) == 0) return 1;
    portal.setLatencyMs(latency);
    int status = searchOnly ? 0 : lineSwitches(portal, switches);
    if (linesOnly) return status;
    for (const char* page : {"endless", "trickle"}) {
        status |= droppedSearchPage(portal, page, std::chrono::seconds(hold));
    }
    return status;
}
