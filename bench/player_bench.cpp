// What driving the page's video costs in time, with the sample portal in this process: resume,
// from the video's own loadedmetadata to its playing at the saved position; the next episode,
// from the video's own `ended` (the countdown at 0) to the next episode's page reported loaded,
// beside one change of line in the same run. (What the player script costs in CPU and
// memory while a video plays: video_bench with --arg --player-control=off beside =on.)
//
//   player_bench [--runs N]
//   (QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1)
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/user_library.h"
#include "bench/measure.h"
#include "bench/portal_start.h"
#include "playback/install.h"
#include "playback/play_lines.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/players.h"
#include "sample-portal/portal.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/script_answer.h"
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

// The page's answer as text; empty when none came. An answer that comes after the wait lands in
// the callback's own share, never in the next call's.
QString pageText(QWebEnginePage* page, const QString& script) {
    const auto answer = kestrel::test::awaitScriptAnswer(
        [&](kestrel::test::ScriptCallback callback) { page->runJavaScript(script, callback); },
        std::chrono::seconds(5));
    return answer.value_or(QVariant()).toString();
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

struct Window {
    std::unique_ptr<kestrel::Program> program;
    kestrel::PlayWindow* window = nullptr;
};

// The play window on the real-video lines named, on episode `first` of three.
Window openWindow(kestrel::SamplePortal& portal, const std::string& lines, int first, int countdown,
                  const std::string& libraryPath = {}) {
    Window w;
    kestrel::Settings settings = kestrel::test::portalSettings(portal.baseUrl());
    settings.libraryPath = libraryPath;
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
                                      if (address.find("/play/several/") == std::string::npos)
                                          return;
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
    const QPointer<QWebEnginePage> ending = browser.page();
    // Shared with the polls' callbacks, which may answer after this function has returned.
    const auto endedAt = std::make_shared<double>(-1);
    ending->runJavaScript(
        QStringLiteral("(function () { var v = mainVideo(); v.currentTime = %1; })()")
            .arg(kestrel::kEpisodeSeconds - 0.3));
    // The ended page is replaced at once: its time is read while it is still there.
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!ending) return;
        ending->runJavaScript(
            QStringLiteral("(function () { var e = window.videoTimeline.filter(function (x) "
                           "{ return x.type === 'ended'; }); return e.length ? e[0].at : -1; })()"),
            [endedAt](const QVariant& v) {
                if (*endedAt < 0 && v.toDouble() > 0) *endedAt = v.toDouble();
            });
    });
    poll.start();
    QTimer::singleShot(std::chrono::seconds(20), &loop, &QEventLoop::quit);
    if (loadedAt < 0) loop.exec();
    poll.stop();
    QObject::disconnect(c);
    if (loadedAt >= 0 && *endedAt > 0) {
        out.nextEpisode = static_cast<double>(loadedAt) - *endedAt;
    }
    return out;
}

// Milliseconds from the video's own loadedmetadata to its playing at the saved position (the
// first timeupdate at it), from the page's timeline; -1 when it did not. A first
// opening plays to the position and closes, which saves it.
double timeResume(kestrel::SamplePortal& portal, const std::string& libraryPath) {
    constexpr double kAt = 60;
    {
        Window w = openWindow(portal, "plain", 1, 5, libraryPath);
        if (w.window == nullptr) return -1;
        QWebEnginePage* page = w.window->播放链接框->page();
        if (!playedFor(page, 1)) return -3;
        page->runJavaScript(QStringLiteral("mainVideo().currentTime = %1;").arg(kAt));
        if (!playedFor(page, kAt + 1)) return -4;
        w.window->close();
        w.program->state().library->drain();
        w.program->shutdown();
    }
    Window w = openWindow(portal, "plain", 1, 5, libraryPath);
    if (w.window == nullptr) return -1;
    QWebEnginePage* page = w.window->播放链接框->page();
    if (!playedFor(page, kAt + 0.5)) return -2;
    // The video's position moves before its events are dispatched: on a loaded machine the page
    // answers a script while the seek's own events still wait their turn. The timeline is read
    // until it holds them.
    for (int i = 0; i < 100; ++i) {
        const QJsonArray timeline =
            QJsonDocument::fromJson(
                pageText(page, QStringLiteral("JSON.stringify(window.videoTimeline)")).toUtf8())
                .array();
        // The seek's own timeupdate comes first, then seeked and playing, at once.
        double metadata = -1;
        for (const QJsonValue& v : timeline) {
            const QJsonObject e = v.toObject();
            const QString type = e.value(QStringLiteral("type")).toString();
            const double at = e.value(QStringLiteral("at")).toDouble();
            if (type == QLatin1String("loadedmetadata") && metadata < 0) metadata = at;
            if (type == QLatin1String("timeupdate") && metadata >= 0 &&
                e.value(QStringLiteral("t")).toDouble() >= kAt - 1) {
                return at - metadata;
            }
        }
        runLoopFor(std::chrono::milliseconds(100));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const kestrel::bench::Arguments args(argc, argv);
    if (args.flag("help")) {
        std::printf("usage: player_bench [--runs N]\n");
        return 0;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = args.number("runs", 5, 1);
    kestrel::prepareProcess();
    QApplication app(argc, argv);
    kestrel::SamplePortal portal;
    if (kestrel::bench::startPortal(portal) == 0) return 1;

    std::vector<double> next, line;
    for (int i = 0; i < runs; ++i) {
        // The ended page can go before its time of ending is read: such a run is made again.
        Switches s = timeSwitches(portal);
        for (int again = 0; again < 3 && s.nextEpisode < 0 && s.lineSwitch >= 0; ++again) {
            s = timeSwitches(portal);
        }
        if (s.nextEpisode < 0 || s.lineSwitch < 0) {
            std::fprintf(stderr,
                         "run %d: the next episode (%.0f) or the line (%.0f) did not load\n", i + 1,
                         s.nextEpisode, s.lineSwitch);
            return 1;
        }
        next.push_back(s.nextEpisode);
        line.push_back(s.lineSwitch);
    }
    QTemporaryDir dir;
    std::vector<double> resumes;
    for (int i = 0; i < runs; ++i) {
        const double ms = timeResume(
            portal, dir.filePath(QStringLiteral("library-%1.sqlite3").arg(i)).toStdString());
        if (ms < 0) {
            std::fprintf(stderr, "run %d: the episode did not resume (%.0f)\n", i + 1, ms);
            return 1;
        }
        resumes.push_back(ms);
    }
    std::printf(
        "resume, %d runs: loadedmetadata to playing at the saved position: median %.1f ms\n", runs,
        median(resumes));
    std::printf("next episode (countdown 0) beside a change of line, %d runs\n", runs);
    std::printf("  ended to the next episode's page loaded: median %.1f ms\n", median(next));
    std::printf("  line picked to its page loaded:          median %.1f ms (ratio %.2f)\n",
                median(line), median(line) > 0 ? median(next) / median(line) : 0.0);

    return 0;
}
