// What driving the page's video costs, with the sample portal in this process:
//
// - the next episode: from the video's own `ended` (the countdown at 0) to the next episode's
//   page reported loaded, beside one change of line in the same run;
// - the player script: the renderer's CPU time over S seconds of the plain line's playback in
//   the play window (the script in every frame, the program polling it) beside the same page in
//   a bare engine view of the same process without either, the two interleaved; and the tree's
//   PSS while each plays.
//
//   player_bench [--runs N] [--seconds S]
//   (QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1)
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "bench/measure.h"
#include "bench/process_memory.h"
#include "playback/install.h"
#include "playback/play_lines.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/players.h"
#include "sample-portal/portal.h"
#include "tests/support/e2e_fixture.h"
#include "ui/icon_list_box.h"
#include "ui/ui_thread.h"

namespace {

using kestrel::bench::median;
using kestrel::test::waitUntil;

void runLoopFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// The page's answer as text, waited for in the program's own loop; empty when none came.
QString pageText(QWebEnginePage* page, const QString& script) {
    QEventLoop loop;
    QString out;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        out = v.toString();
        done = true;
        loop.quit();
    });
    QTimer::singleShot(std::chrono::seconds(5), &loop, &QEventLoop::quit);
    if (!done) loop.exec();
    return out;
}

// Waits in the program's own loop until the page's main video has played `seconds`.
bool playedFor(QWebEnginePage* page, double seconds) {
    for (int i = 0; i < 300; ++i) {
        const QJsonObject s =
            QJsonDocument::fromJson(pageText(page, QStringLiteral("window.videoState ? "
                                                                  "window.videoState() : '{}'"))
                                        .toUtf8())
                .object();
        if (s.value(QStringLiteral("currentTime")).toDouble() >= seconds &&
            !s.value(QStringLiteral("paused")).toBool(true)) {
            return true;
        }
        runLoopFor(std::chrono::milliseconds(100));
    }
    return false;
}

// utime + stime of a process, in seconds.
double cpuSeconds(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos) return 0;
    std::istringstream fields(text.substr(paren + 2));
    std::string skip;
    // Fields 3 to 13, then utime and stime.
    for (int i = 3; i <= 13; ++i) fields >> skip;
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double mb(long kb) { return kb / 1024.0; }

struct PlayCost {
    double cpu = -1;  // the renderer's, over the seconds measured
    long pssKb = 0;   // the tree's, at the end
};

// Renderer CPU over `seconds` of playback, once the video plays, of a page of the engine.
PlayCost measurePlayback(QWebEnginePage* page, int seconds) {
    PlayCost cost;
    if (!playedFor(page, 1)) return cost;
    const qint64 pid = page->renderProcessPid();
    const double before = cpuSeconds(pid);
    runLoopFor(std::chrono::seconds(seconds));
    cost.cpu = cpuSeconds(pid) - before;
    cost.pssKb = kestrel::bench::treeMemory(getpid()).pssKb;
    return cost;
}

struct Window {
    std::unique_ptr<kestrel::Program> program;
    kestrel::PlayWindow* window = nullptr;
};

// The play window on the real-video lines named, on episode `first` of three.
Window openWindow(kestrel::SamplePortal& portal, const std::string& lines, int first,
                  int countdown) {
    Window w;
    kestrel::Settings settings = kestrel::test::portalSettings(portal.baseUrl());
    settings.publisherSiteUrl = portal.baseUrl() + "/play/publisher/?lines=" + lines;
    settings.probePlayLines = false;
    w.program = std::make_unique<kestrel::Program>(settings);
    kestrel::PlayerOptions options;
    options.countdownSeconds = countdown;
    kestrel::installPlayback(*w.program, options);
    w.program->showMainWindow();
    w.program->state().selectedTitle = "bench";
    kestrel::IconListBox& list = *w.program->mainWindow().剧集列表;
    addLayoutElement(list, kestrel::kElementText, 0, 0, 60, 24, false, 4);
    addLayoutElement(list, kestrel::kElementText, 0, 24, 60, 1, false, 0);
    for (int n = 1; n <= 3; ++n) {
        const int item = addItem(list);
        setCellText(list, item, 1, std::to_string(n));
        setCellText(list, item, 2,
                    portal.baseUrl() + "/video/" + kestrel::portalTitles().front().id + "/" +
                        std::to_string(n) + ".html");
    }
    kestrel::flushUiUpdates();
    kestrel::openEpisode(*w.program, first);
    waitUntil("the play window", [&] {
        return w.program->playWindow() != nullptr &&
               !w.program->playWindow()->播放链接框->address().empty();
    });
    w.window = w.program->playWindow();
    return w;
}

// Milliseconds from the page's `ended` to the next episode's page loaded, and from a pick of
// line 2 to its page loaded.
struct Switches {
    double nextEpisode = -1;
    double lineSwitch = -1;
};

Switches timeSwitches(kestrel::SamplePortal& portal) {
    Switches out;
    Window w = openWindow(portal, "plain,several", 1, 0);
    if (w.window == nullptr) return out;
    kestrel::Browser& browser = *w.window->播放链接框;
    if (!playedFor(browser.page(), 1.5)) return out;

    // A change of line, timed as playback_bench does.
    {
        QEventLoop loop;
        qint64 loadedAt = -1;
        auto c = QObject::connect(&browser, &kestrel::Browser::pageLoaded, &loop,
                                  [&](const std::string& address) {
                                      if (address.find("/play/several/") == std::string::npos) return;
                                      loadedAt = QDateTime::currentMSecsSinceEpoch();
                                      loop.quit();
                                  });
        QTimer::singleShot(std::chrono::seconds(20), &loop, &QEventLoop::quit);
        const qint64 pickedAt = QDateTime::currentMSecsSinceEpoch();
        w.window->播放接口组合框->userSelect(2);
        if (loadedAt < 0) loop.exec();
        QObject::disconnect(c);
        if (loadedAt >= 0) out.lineSwitch = static_cast<double>(loadedAt - pickedAt);
    }
    if (!playedFor(browser.page(), 1.5)) return out;

    // The end of episode 1 on line 2: the page says when its video ended.
    QEventLoop loop;
    qint64 loadedAt = -1;
    auto c = QObject::connect(&browser, &kestrel::Browser::pageLoaded, &loop,
                              [&](const std::string& address) {
                                  if (address.find("/2.html") == std::string::npos) return;
                                  loadedAt = QDateTime::currentMSecsSinceEpoch();
                                  loop.quit();
                              });
    QWebEnginePage* ending = browser.page();
    double endedAt = -1;
    ending->runJavaScript(
        QStringLiteral("(function () { var v = mainVideo(); v.currentTime = %1; })()")
            .arg(kestrel::kEpisodeSeconds - 0.3));
    // The ended page is replaced at once: its time is read while it is still there.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        ending->runJavaScript(
            QStringLiteral("(function () { var e = window.videoTimeline.filter(function (x) "
                           "{ return x.type === 'ended'; }); return e.length ? e[0].at : -1; })()"),
            [&](const QVariant& v) {
                if (endedAt < 0 && v.toDouble() > 0) endedAt = v.toDouble();
            });
    });
    poll.start();
    QTimer::singleShot(std::chrono::seconds(20), &loop, &QEventLoop::quit);
    if (loadedAt < 0) loop.exec();
    poll.stop();
    QObject::disconnect(c);
    if (loadedAt >= 0 && endedAt > 0) out.nextEpisode = static_cast<double>(loadedAt) - endedAt;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const kestrel::bench::Arguments args(argc, argv);
    if (args.flag("help")) {
        std::printf("usage: player_bench [--runs N] [--seconds S]\n");
        return 0;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = args.number("runs", 5, 1);
    const int seconds = args.number("seconds", 60, 1);
    kestrel::prepareProcess();
    QApplication app(argc, argv);
    kestrel::SamplePortal portal;
    if (portal.start(0) <= 0) {
        std::fprintf(stderr, "the sample portal did not start\n");
        return 1;
    }

    std::vector<double> next, line;
    for (int i = 0; i < runs; ++i) {
        const Switches s = timeSwitches(portal);
        if (s.nextEpisode < 0 || s.lineSwitch < 0) {
            std::fprintf(stderr, "run %d: the next episode (%.0f) or the line (%.0f) did not load\n",
                         i + 1, s.nextEpisode, s.lineSwitch);
            return 1;
        }
        next.push_back(s.nextEpisode);
        line.push_back(s.lineSwitch);
    }
    std::printf("next episode (countdown 0) beside a change of line, %d runs\n", runs);
    std::printf("  ended to the next episode's page loaded: median %.1f ms\n", median(next));
    std::printf("  line picked to its page loaded:          median %.1f ms (ratio %.2f)\n",
                median(line), median(line) > 0 ? median(next) / median(line) : 0.0);

    // The script's cost: the play window beside a bare view, interleaved.
    std::vector<double> withScript, bare;
    std::vector<long> withPss, barePss;
    const std::string page = portal.baseUrl() + "/play/plain/?url=" + portal.baseUrl() +
                             "/video/" + kestrel::portalTitles().front().id + "/1.html";
    for (int i = 0; i < runs; ++i) {
        {
            Window w = openWindow(portal, "plain", 1, 5);
            const PlayCost c = measurePlayback(w.window->播放链接框->page(), seconds);
            if (c.cpu < 0) {
                std::fprintf(stderr, "the play window's video did not play\n");
                return 1;
            }
            withScript.push_back(c.cpu);
            withPss.push_back(c.pssKb);
            w.program->shutdown();
        }
        runLoopFor(std::chrono::milliseconds(500));
        {
            auto* profile = new QWebEngineProfile;
            auto* view = new QWebEngineView;
            auto* bareView = new QWebEnginePage(profile, view);
            bareView->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture,
                                               false);
            view->setPage(bareView);
            view->resize(1090, 623);
            view->show();
            bareView->load(QUrl(QString::fromStdString(page)));
            const PlayCost c = measurePlayback(bareView, seconds);
            delete view;
            delete profile;
            if (c.cpu < 0) {
                std::fprintf(stderr, "the bare view's video did not play\n");
                return 1;
            }
            bare.push_back(c.cpu);
            barePss.push_back(c.pssKb);
        }
        runLoopFor(std::chrono::milliseconds(500));
    }
    std::printf("renderer CPU over %d s of the plain line's playback, %d runs interleaved\n",
                seconds, runs);
    std::printf("  play window (player script, polls): median %.2f s; tree PSS %.1f MB\n",
                median(withScript), mb(median(withPss)));
    std::printf("  bare engine view, no script:        median %.2f s; tree PSS %.1f MB\n",
                median(bare), mb(median(barePss)));
    return 0;
}
