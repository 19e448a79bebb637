// The play window drives the page's own video, on each kind of player the sample portal plays.
// What the video does is read from the page itself (its window.videoState(), in the page's
// world, which for a framed player is the frame's own report) and from the portal's log, never
// from the program's copy of it.
#include "playback/player_control.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEngineView>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/user_library.h"
#include "playback/install.h"
#include "sample-portal/players.h"
#include "tests/library/library_fixture.h"
#include "tests/playback/play_window_driver.h"
#include "tests/support/e2e_fixture.h"

namespace kestrel::test {
namespace {

using namespace std::chrono_literals;

// The video's own state as the page sees it.
struct Seen {
    bool found = false;
    double t = 0, d = 0, rate = 1, volume = 1;
    bool paused = true, ended = false;
    int keysSeen = 0;
};

Seen seen(Browser& browser) {
    const QJsonObject o =
        QJsonDocument::fromJson(QByteArray::fromStdString(pageValue(
                                    browser, "window.videoState ? window.videoState() : '{}'",
                                    std::chrono::seconds(1))))
            .object();
    Seen s;
    s.found = o.value(QStringLiteral("found")).toBool();
    s.t = o.value(QStringLiteral("currentTime")).toDouble();
    s.d = o.value(QStringLiteral("duration")).toDouble();
    s.rate = o.value(QStringLiteral("playbackRate")).toDouble(1);
    s.volume = o.value(QStringLiteral("volume")).toDouble(1);
    s.paused = o.value(QStringLiteral("paused")).toBool(true);
    s.ended = o.value(QStringLiteral("ended")).toBool();
    s.keysSeen = o.value(QStringLiteral("keysSeen")).toInt();
    return s;
}

class PlayerControlTest : public E2eTest {
  protected:
    Program& start(PlayerOptions options = {}) {
        // The advertisement-first page waits for its advertisement's end, which EasyList
        // refuses (/advert.): blocking is off for the portal's site, as key B would turn it.
        Settings s = portalSettings(portal->baseUrl());
        s.adBlockOffSites = {"127.0.0.1"};
        s.libraryPath = libraryPath;
        Program& p = makeProgram(std::move(s));
        installPlayback(p, options);
        notices.clear();
        // Every play window's notices are logged from its start, before its first page.
        auto created = p.handlers().playWindowCreated;
        p.handlers().playWindowCreated = [this, created](Program& program, PlayWindow& w) {
            w.onOverlayShown = [this](const QString& text) { notices.push_back(text); };
            if (created) created(program, w);
        };
        p.showMainWindow();
        p.state().selectedTitle = gbk(title.title);
        p.state().categoryCode = "dianshi";
        // The portal's log then holds only what the player's pages ask for.
        p.state().settings.probePlayLines = false;
        fillEpisodes(p, {{"1", episode(1)}, {"2", episode(2)}, {"3", episode(3)}});
        return p;
    }
    // Opens episode n on the real-video lines named (the first plays) and waits until the
    // page's main video plays; with wait false, only until the window shows the line.
    PlayWindow* open(Program& p, const std::string& lines, int n, bool wait = true) {
        p.state().settings.publisherSiteUrl = base() + "/play/publisher/?lines=" + lines;
        pressEpisode(p, n);
        PlayWindow* w = waitForPlayWindow(p);
        if (w == nullptr) return nullptr;
        w->activateWindow();
        EXPECT_TRUE(waitUntil(
            "the play window to be active", [&] { return QApplication::activeWindow() == w; }, 5s));
        if (!wait) return w;
        // Over a second of playing: the program has heard of the video by then.
        if (!waitFor(
                *w, [](const Seen& s) { return s.found && !s.paused && s.t > 1.5; }, 40s)) {
            ADD_FAILURE() << "the video of " << lines << " did not play";
            return nullptr;
        }
        return w;
    }
    // Waits until the page's own video is as done() wants it.
    ::testing::AssertionResult waitFor(PlayWindow& w, const std::function<bool(const Seen&)>& done,
                                       std::chrono::milliseconds timeout = 10s) {
        return waitUntil(
            "the page's video to be so", [&] { return done(seen(*w.播放链接框)); }, timeout);
    }
    ::testing::AssertionResult waitForOverlay(PlayWindow& w, const QString& text) {
        return waitUntil("the notice \"" + text.toStdString() + "\"",
                         [&] { return w.overlayText() == text; });
    }
    // Whether a notice that begins with start (and ends with end) has been shown since the
    // notices were last cleared.
    bool noticeShown(const QString& start, const QString& end = {}) const {
        return std::any_of(notices.begin(), notices.end(), [&](const QString& n) {
            return n.startsWith(start) && n.endsWith(end);
        });
    }
    // Waits for such a notice, as long as a video may take to start. A notice shows for a few
    // seconds only: one shown while the test waited on the page still counts.
    ::testing::AssertionResult waitForNotice(const QString& start, const QString& end = {}) {
        return waitUntil(
            "a notice \"" + start.toStdString() + "…" + end.toStdString() + "\"",
            [&] { return noticeShown(start, end); }, 30s);
    }
    // A key as the user presses it, to whatever part of the window has the focus: the page's
    // render widget once the page has taken it.
    void press(PlayWindow& w, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr || target->window() != &w) {
            auto* view = w.播放链接框->findChild<QWebEngineView*>();
            target = view && view->focusProxy() ? view->focusProxy() : w.播放链接框;
        }
        QTest::keyClick(target, key, modifiers);
    }

    // Every notice the play windows have shown since start() or the last clear, in order.
    std::vector<QString> notices;
    const PortalTitle& title = portalTitles().front();
    std::string base() const { return portal->baseUrl(); }
    std::string episode(int n) const { return episodeUrl(base(), title, std::to_string(n)); }
};

TEST_F(PlayerControlTest, EachKeyActsOnTheVideoOnceAndThePageNeverSeesIt) {
    Program& p = start();
    PlayWindow* w = open(p, "plain", 1);
    ASSERT_NE(w, nullptr);
    Browser& b = *w->播放链接框;

    // The page's own player answers Space and the arrows too: had the page seen the key, the
    // video would have been paused and played again, or moved twice as far.
    press(*w, Qt::Key_Space);
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return s.paused; }));
    press(*w, Qt::Key_Space);
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return !s.paused; }));

    press(*w, Qt::Key_Space);
    ASSERT_TRUE(waitFor(*w, [](const Seen& s) { return s.paused; }));
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double by;  // seconds the position moves
    };
    const Case seeks[] = {
        {"right", Qt::Key_Right, {}, 5},
        {"shift right", Qt::Key_Right, Qt::ShiftModifier, 30},
        {"left", Qt::Key_Left, {}, -5},
        {"shift left", Qt::Key_Left, Qt::ShiftModifier, -30},
    };
    press(*w, Qt::Key_Right, Qt::ShiftModifier);
    press(*w, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(waitFor(*w, [](const Seen& s) { return s.t > 55; }));
    for (const Case& c : seeks) {
        SCOPED_TRACE(c.name);
        const double before = seen(b).t;
        press(*w, c.key, c.modifiers);
        EXPECT_TRUE(
            waitFor(*w, [&](const Seen& s) { return std::abs(s.t - (before + c.by)) < 0.3; }))
            << "from " << before << " to " << seen(b).t;
    }

    const double volume = seen(b).volume;
    press(*w, Qt::Key_Down);
    EXPECT_TRUE(
        waitFor(*w, [&](const Seen& s) { return std::abs(s.volume - (volume - 0.1)) < 1e-6; }));
    press(*w, Qt::Key_Up);
    EXPECT_TRUE(waitFor(*w, [&](const Seen& s) { return std::abs(s.volume - volume) < 1e-6; }));

    press(*w, Qt::Key_Home);
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return s.t < 0.5; }));
    EXPECT_EQ(w->overlayText(), QStringLiteral("从头播放"));

    press(*w, Qt::Key_F);
    EXPECT_TRUE(waitUntil("full screen", [&] { return w->isPlayerFullScreen(); }));
    press(*w, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil("the window again", [&] { return !w->isPlayerFullScreen(); }));

    EXPECT_EQ(seen(b).keysSeen, 0);
    // A key the window does not bind still reaches the page: the count above would have seen
    // any bound key that got through.
    press(*w, Qt::Key_X);
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return s.keysSeen == 1; }));
}

TEST_F(PlayerControlTest, SpeedStepsBetweenItsEndsAndTheNoticeSaysIt) {
    Program& p = start();
    PlayWindow* w = open(p, "plain", 1);
    ASSERT_NE(w, nullptr);
    const struct {
        Qt::Key key;
        double rate;
        const char* notice;
    } steps[] = {
        {Qt::Key_BracketRight, 1.25, "播放速度 1.25x"},
        {Qt::Key_BracketRight, 1.5, "播放速度 1.5x"},
        {Qt::Key_BracketLeft, 1.25, "播放速度 1.25x"},
        {Qt::Key_BracketLeft, 1.0, "播放速度 1x"},
        {Qt::Key_BracketLeft, 0.75, "播放速度 0.75x"},
        {Qt::Key_BracketLeft, 0.5, "播放速度 0.5x"},
        {Qt::Key_BracketLeft, 0.5, "播放速度 0.5x"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.notice);
        press(*w, step.key);
        EXPECT_TRUE(
            waitFor(*w, [&](const Seen& s) { return std::abs(s.rate - step.rate) < 1e-6; }));
        EXPECT_EQ(w->overlayText(), QString::fromUtf8(step.notice));
    }
    for (int i = 0; i < 10; ++i) press(*w, Qt::Key_BracketRight);
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return std::abs(s.rate - 3.0) < 1e-6; }));
}

// Each kind of player: the keys reach its main video, wherever the page keeps it, also in a
// frame that comes after more frames than the script keeps track of at once have gone. The speed
// is the title's: each line starts at the speed the line before left.
TEST_F(PlayerControlTest, EveryKindOfPlayerIsReachedWhereverItsVideoIs) {
    Program& p = start();
    double speed = 1;
    for (const char* line : {"framed", "mse", "frames", "shadow", "several"}) {
        SCOPED_TRACE(line);
        PlayWindow* w = open(p, line, 1);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(waitFor(*w, [&](const Seen& s) { return std::abs(s.rate - speed) < 1e-6; }));
        speed = nextSpeed(speed, 1);
        press(*w, Qt::Key_BracketRight);
        EXPECT_TRUE(waitFor(*w, [&](const Seen& s) { return std::abs(s.rate - speed) < 1e-6; }));
        press(*w, Qt::Key_Space);
        EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return s.paused; }));
        EXPECT_EQ(seen(*w->播放链接框).keysSeen, 0);
        ASSERT_TRUE(closePlayWindow(p));
    }
}

// Seeks the page's video as its own seek bar would.
void seekInPage(Browser& browser, double seconds) {
    pageValue(browser, "(function () { var v = mainVideo(); v.currentTime = " +
                           std::to_string(seconds) + "; return 'ok'; })()");
}

TEST_F(PlayerControlTest, AtTheEndTheNextEpisodePlaysOnTheSameLineAndAfterTheLastNothing) {
    PlayerOptions options;
    options.countdownSeconds = 2;
    Program& p = start(options);
    PlayWindow* w = open(p, "mse,plain", 2);
    ASSERT_NE(w, nullptr);
    seekInPage(*w->播放链接框, kEpisodeSeconds - 1);
    EXPECT_TRUE(waitForOverlay(*w, QStringLiteral("2 秒后播放第3集 · Esc 取消")));
    EXPECT_TRUE(waitForOverlay(*w, QStringLiteral("1 秒后播放第3集 · Esc 取消")));
    EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode(3)), episode(3));
    EXPECT_EQ(requestsTo("/play/mse/").back().target, "/play/mse/?url=" + episode(3));
    EXPECT_EQ(w->播放窗口ex->caption(), gbk("正在播放: " + title.title + " 第3集"));
    EXPECT_TRUE(requestsTo("/play/plain/").empty());

    // The last episode ends: nothing follows.
    ASSERT_TRUE(waitFor(
        *w, [](const Seen& s) { return s.found && !s.paused && s.d > 0; }, 30s));
    const size_t pages = requestsTo("/play/").size();
    seekInPage(*w->播放链接框, kEpisodeSeconds - 1);
    EXPECT_TRUE(waitForOverlay(*w, QStringLiteral("已是最后一集")));
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return s.ended; }));
    EXPECT_EQ(requestsTo("/play/").size(), pages);

    // Esc stops a countdown, and N and P step by hand.
    seekInPage(*w->播放链接框, 0);
    press(*w, Qt::Key_P);
    EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode(2)), episode(2));
    ASSERT_TRUE(waitFor(
        *w, [](const Seen& s) { return s.found && s.d > 0 && !s.paused; }, 30s));
    seekInPage(*w->播放链接框, kEpisodeSeconds - 1);
    EXPECT_TRUE(waitUntil("the countdown",
                          [&] { return w->overlayText().endsWith(QStringLiteral("Esc 取消")); }));
    press(*w, Qt::Key_Escape);
    EXPECT_EQ(w->overlayText(), QStringLiteral("已取消自动播放下一集"));
    press(*w, Qt::Key_N);
    EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode(3)), episode(3));
    EXPECT_EQ(w->播放窗口ex->caption(), gbk("正在播放: " + title.title + " 第3集"));
}

TEST_F(PlayerControlTest, TheAdvertisementIsNoEpisodeAndAPageWithoutVideoKeepsItsKeys) {
    PlayerOptions options;
    options.unreachableAfter = 3s;
    Program& p = start(options);
    // The 15 s advertisement plays and ends first; the episode follows it and is the one the
    // keys reach. Its end was no episode's end: nothing else was asked for.
    PlayWindow* w = open(p, "advert", 1);
    ASSERT_NE(w, nullptr);
    press(*w, Qt::Key_BracketRight);
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return std::abs(s.rate - 1.25) < 1e-6; }));
    EXPECT_NE(w->overlayText(), QStringLiteral("此线路的播放器不支持继续播放与快捷键"));
    EXPECT_EQ(requestsTo("/play/advert/").size(), 1u);
    EXPECT_EQ(seen(*w->播放链接框).keysSeen, 0);
    ASSERT_TRUE(closePlayWindow(p));

    w = open(p, "none", 1, false);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(waitForOverlay(*w, QStringLiteral("此线路的播放器不支持继续播放与快捷键")));
    // The page's own keys are still its own.
    press(*w, Qt::Key_Space);
    press(*w, Qt::Key_Right);
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return s.keysSeen == 2; }));
}

// What the library keeps, as the user meets it: the position of an episode resumed on
// another line, the intro and outro marks and the speed of the title in its later episodes.
TEST_F(PlayerControlTest, PositionMarksAndSpeedAreKeptForTheTitleAcrossLinesAndEpisodes) {
    PlayerOptions options;
    options.countdownSeconds = 1;
    // What is kept, not how soon it is read: a loaded disk can hold the library's answer past
    // the usual wait, and the answer that comes too late has a test of its own.
    options.recallWait = 60s;
    Program& p = start(options);
    PlayWindow* w = open(p, "plain,mse", 1);
    ASSERT_NE(w, nullptr);
    seekInPage(*w->播放链接框, 40);
    ASSERT_TRUE(waitFor(*w, [](const Seen& s) { return s.t > 41; }));
    ASSERT_TRUE(closePlayWindow(p));

    // Opened again, the episode resumes on the first line; then on the other line too.
    p.state().settings.publisherSiteUrl = base() + "/play/publisher/?lines=plain,mse";
    pressEpisode(p, 1);
    w = waitForPlayWindow(p);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(
        waitForNotice(QStringLiteral("从 00:4"), QStringLiteral(" 继续播放 · Home 从头播放")));
    auto resumed = [](const Seen& s) { return s.found && s.t > 40.5 && s.t < 50; };
    EXPECT_TRUE(waitFor(*w, resumed, 30s));
    w->activateWindow();
    ASSERT_TRUE(waitFor(*w, [](const Seen& s) { return s.t > 43; }));
    w->播放接口组合框->userSelect(2);
    EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode(1)), episode(1));
    EXPECT_TRUE(waitFor(
        *w, [](const Seen& s) { return s.found && s.t > 42.5 && s.t < 55; }, 30s));
    // Home: from the start.
    ASSERT_TRUE(waitFor(*w, [](const Seen& s) { return !s.paused && s.t > 45; }));
    press(*w, Qt::Key_Home);
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return s.t < 1; }));

    // The intro ends at 20 s and the outro starts at 140 s: marked there, the outro is reached
    // at once and the next episode follows, past the intro, at the title's speed.
    seekInPage(*w->播放链接框, 20);
    ASSERT_TRUE(waitFor(*w, [](const Seen& s) { return s.t >= 20 && s.t < 21; }));
    press(*w, Qt::Key_I);
    EXPECT_TRUE(waitUntil("the intro's notice", [&] {
        return w->overlayText().startsWith(QStringLiteral("片头到此 00:2"));
    }));
    press(*w, Qt::Key_BracketRight);
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return std::abs(s.rate - 1.25) < 1e-6; }));
    seekInPage(*w->播放链接框, 140);
    ASSERT_TRUE(waitFor(*w, [](const Seen& s) { return s.t >= 140 && s.t < 141; }));
    notices.clear();
    press(*w, Qt::Key_O);
    EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode(2)), episode(2));
    EXPECT_EQ(requestsTo("/play/mse/").back().target, "/play/mse/?url=" + episode(2));
    EXPECT_TRUE(waitForNotice(QStringLiteral("跳过片头")));
    EXPECT_TRUE(waitFor(
        *w,
        [](const Seen& s) {
            return s.found && s.t > 20 && s.t < 30 && std::abs(s.rate - 1.25) < 1e-6;
        },
        30s));

    // Cleared, the marks are gone for the next episode; the speed stays.
    press(*w, Qt::Key_Backspace);
    EXPECT_EQ(w->overlayText(), QStringLiteral("已清除片头片尾标记"));
    press(*w, Qt::Key_N);
    EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode(3)), episode(3));
    EXPECT_TRUE(waitFor(
        *w,
        [](const Seen& s) {
            return s.found && !s.paused && s.t > 0.5 && s.t < 10 && std::abs(s.rate - 1.25) < 1e-6;
        },
        30s));
}

// Another kestrel holds the library file as an episode starts: the video plays at once, from
// the start. The saved position is resumed when the library answers soon enough after the
// video's length is known; later than that, the video plays on where it is and nothing is said.
TEST_F(PlayerControlTest, AFileAnotherProcessHoldsResumesOnlyWhenItsAnswerComesSoon) {
    struct Case {
        const char* name;
        std::chrono::milliseconds recallWait;
        bool resumes;
    };
    const Case cases[] = {{"answered in time", 60s, true}, {"answered late", 300ms, false}};
    std::filesystem::create_directories(std::filesystem::path(libraryPath).parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(libraryPath);
        {
            Library library = Library::open(libraryPath);
            TitleInfo info;
            info.key = {"dianshi", gbk(title.title)};
            info.searchTitle = info.key.name;
            EpisodeWatch watch;
            watch.episodeLabel = "1";
            watch.episodeAddress = episode(1);
            watch.watchedAt = 1;
            ASSERT_TRUE(library.recordWatch(info, watch));
            ASSERT_TRUE(library.savePosition(info.key, episode(1), 40000, std::nullopt));
        }
        PlayerOptions options;
        options.recallWait = c.recallWait;
        Program& p = start(options);
        HeldFile held(libraryPath);
        ASSERT_TRUE(held.waitHeld());
        PlayWindow* w = open(p, "plain", 1, false);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(waitFor(
            *w, [](const Seen& s) { return s.found && !s.paused && s.t > 1 && s.t < 10; }, 30s));

        held.release();
        if (c.resumes) {
            EXPECT_TRUE(waitForNotice(QStringLiteral("从 00:4")));
            EXPECT_TRUE(waitFor(
                *w, [](const Seen& s) { return s.t > 40 && s.t < 50; }, 30s));
        } else {
            // The answer has come, and the video has been asked about a few times since.
            p.state().library->drain();
            pumpFor(1500ms);
            const Seen now = seen(*w->播放链接框);
            EXPECT_TRUE(now.t > 1 && now.t < 15) << now.t;
            EXPECT_FALSE(noticeShown(QStringLiteral("从")));
        }
        ASSERT_TRUE(closePlayWindow(p));
        closeProgram();
    }
}

// The hostile player pages: one forges reports from itself and from a frame of its own,
// thousands a second, with wrong tokens and absurd numbers, and probes for any trace of the
// program's script; one replaces its video element every 300 ms.
TEST_F(PlayerControlTest, HostilePlayerPagesFindNothingAndChangeNothing) {
    Program& p = start();
    PlayWindow* w = open(p, "forging", 1);
    ASSERT_NE(w, nullptr);
    Browser& b = *w->播放链接框;
    press(*w, Qt::Key_BracketRight);
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return std::abs(s.rate - 1.25) < 1e-6; }));
    ASSERT_TRUE(waitUntil("the page's probes",
                          [&] { return pageValue(b, "String(window.probeRuns >= 4)") == "true"; }));
    EXPECT_EQ(pageValue(b, "JSON.stringify(window.probeFindings)"), "[]");
    // The forged ends started no countdown and asked for no other episode; the real video
    // plays on where it was.
    EXPECT_EQ(requestsTo("/play/forging/").size(), 1u);
    EXPECT_FALSE(w->overlayText().endsWith(QStringLiteral("Esc 取消")));
    const Seen real = seen(b);
    EXPECT_FALSE(real.ended);
    EXPECT_GT(real.t, 3);
    ASSERT_TRUE(closePlayWindow(p));
    // What the library keeps of the episode is the real video's place, no forged number.
    p.state().library->drain();
    const auto record = Library::open(libraryPath).title({"dianshi", gbk(title.title)});
    ASSERT_TRUE(record && !record->watches.empty());
    const EpisodeWatch& watch = record->watches.front();
    EXPECT_EQ(watch.episodeAddress, episode(1));
    ASSERT_TRUE(watch.positionMs && watch.durationMs);
    EXPECT_NEAR(static_cast<double>(*watch.positionMs) / 1000, real.t, 2);
    EXPECT_NEAR(static_cast<double>(*watch.durationMs) / 1000, kEpisodeSeconds, 0.1);

    w = open(p, "replacing", 1);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitUntil("the page's replacements", [&] {
        return pageValue(*w->播放链接框, "String(window.replaced >= 20)") == "true";
    }));
    // Still reached: each new element takes the title's speed (1.25 from the page before), and
    // the next step of it.
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return std::abs(s.rate - 1.25) < 1e-6; }));
    press(*w, Qt::Key_BracketRight);
    EXPECT_TRUE(waitFor(*w, [](const Seen& s) { return std::abs(s.rate - 1.5) < 1e-6; }));
    EXPECT_EQ(seen(*w->播放链接框).keysSeen, 0);
}

// A page whose renderer stops answering (stopped by a signal: hung as a page can hang) is still
// asked, one poll at a time, each given up after four intervals; it is not asked every interval,
// with a poll and a timer more each time.
TEST_F(PlayerControlTest, APageThatStopsAnsweringIsAskedAgainOnePollAtATime) {
    PlayerOptions options;
    options.pollInterval = 100ms;
    Program& p = start(options);
    PlayWindow* w = open(p, "plain", 1);
    ASSERT_NE(w, nullptr);
    auto* answerWait = w->findChild<QTimer*>(QStringLiteral("playerAnswerWait"));
    ASSERT_NE(answerWait, nullptr);
    auto* control = static_cast<PlayerControl*>(answerWait->parent());
    ASSERT_TRUE(waitUntil("the program to read the video",
                          [&] { return control->lastState().has_value(); }));

    const pid_t renderer = static_cast<pid_t>(w->播放链接框->page()->renderProcessPid());
    ASSERT_GT(renderer, 0);
    const double before = control->lastState()->position;
    ASSERT_EQ(::kill(renderer, SIGSTOP), 0);
    struct Continue {
        pid_t pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } resume{renderer};
    const std::uint64_t askedBefore = control->pollsAsked();
    pumpFor(2000ms);
    // Given up and asked again every 400 ms: about five polls in two seconds (fewer on a loaded
    // machine), where a poll every interval would make twenty.
    const std::uint64_t asked = control->pollsAsked() - askedBefore;
    EXPECT_GE(asked, 2u);
    EXPECT_LE(asked, 7u);
    ::kill(renderer, SIGCONT);
    EXPECT_TRUE(waitUntil("the video's news after the page answers again",
                          [&] { return control->lastState()->position > before + 1; }));
}

}  // namespace
}  // namespace kestrel::test
