// Closing the windows while a load hangs on a server that never answers: the grid loader, the
// episode chain, the browsers, and every synchronous fetch the UI thread waits for. The program
// must end cleanly (every worker gone, AppState released) and paint while it waited.
#include <gtest/gtest.h>

#include <QPointer>
#include <functional>

#include "sample-portal/pages.h"
#include "tests/reliability/reliability_fixture.h"
#include "ui/controls.h"
#include "ui/icon_list_box.h"
#include "ui/ui_thread.h"

namespace kestrel::test {
namespace {

using Clock = std::chrono::steady_clock;

class ShutdownUnderLoad : public ReliabilityTest {
  protected:
    std::string posterOf(int item) {
        const PortalTitle& t = *titlesOnPage("dianshi", 1)[item - 1];
        return posterUrl(portal->baseUrl(), t).substr(portal->baseUrl().size());
    }
    // True once the portal has held a request to prefix for a moment: the load is in flight.
    std::function<bool()> heldFor(const std::string& prefix, std::chrono::milliseconds time) {
        auto since = std::make_shared<Clock::time_point>();
        return [this, prefix, time, since] {
            if (requestsTo(prefix).empty()) return false;
            if (*since == Clock::time_point{}) *since = Clock::now();
            return Clock::now() - *since >= time;
        };
    }
};

enum class Road { StartUp, Grid, Details };
enum class Closes { MainWindow, PlayWindowThenMain };

struct Moment {
    const char* name;
    Road road;           // how far the program gets before the fault is switched on
    const char* prefix;  // the request that never answers; "poster-1" and "poster-3"
                         // name the posters of those grid items
    FailureMode mode;    // of that request
    bool synchronous;    // the UI thread waits for it in a local loop
    Closes closes;
    std::function<void()> trigger;  // starts the load (none at start-up)
    Edition edition = Edition::V14;
};

TEST_F(ShutdownUnderLoad, ClosingAtAnyMomentOfALoadEndsTheProgramCleanly) {
    auto poster1 = [this] { pressPoster(1); };
    auto episode1 = [this] { pressEpisode(1); };
    const Moment moments[] = {
        {"list page of the start-up load", Road::StartUp, "/dianshi/list.php",
         FailureMode::NoAnswer, true, Closes::MainWindow, nullptr},
        {"list page of the next page", Road::Grid, "/dianshi/list.php", FailureMode::NoAnswer, true,
         Closes::MainWindow, [this] { window().下一页->click(); }},
        {"a poster of the grid loader", Road::StartUp, "poster-3", FailureMode::NoAnswer, false,
         Closes::MainWindow, nullptr},
        {"the grid loader on 10,000 titles", Road::StartUp, "/dianshi/list.php",
         FailureMode::ManyTitles, false, Closes::MainWindow, nullptr},
        {"the search page in the hidden browser", Road::Grid, "/index.php", FailureMode::NoAnswer,
         false, Closes::MainWindow, poster1},
        {"the search result's poster", Road::Grid, "poster-1", FailureMode::NoAnswer, false,
         Closes::MainWindow, poster1},
        {"the title page of the episode chain", Road::Grid, "/title/", FailureMode::NoAnswer, false,
         Closes::MainWindow, poster1},
        {"the play lines, play window closed first", Road::Details, "/publisher/",
         FailureMode::NoAnswer, true, Closes::PlayWindowThenMain, episode1},
        {"the parsing page in the play window", Road::Details, "/parse/", FailureMode::NoAnswer,
         false, Closes::MainWindow, episode1},
        {"the listing page of edition 1.3", Road::Details, "/listing/", FailureMode::NoAnswer, true,
         Closes::PlayWindowThenMain, episode1, Edition::V13},
    };

    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        TearDown();
        SetUp();
        const std::string prefix = std::string(m.prefix) == "poster-1"   ? posterOf(1)
                                   : std::string(m.prefix) == "poster-3" ? posterOf(3)
                                                                         : m.prefix;
        // What shows the load is in flight: the request for a hang, many posters for a flood.
        const std::string heldPrefix = m.mode == FailureMode::ManyTitles ? "/poster/" : prefix;

        if (m.road == Road::StartUp) portal->setFailure(prefix, m.mode);
        startProgram(m.edition);
        if (m.road != Road::StartUp) {
            ASSERT_TRUE(waitForGrid());
            if (m.road == Road::Details) {
                pressPoster(1);
                ASSERT_TRUE(waitForDetails());
            }
            portal->setFailure(prefix, m.mode);
            portal->clearRequestLog();
        }

        UiProbe probe(&window());
        bool closedMain = false;
        if (m.closes == Closes::PlayWindowThenMain) {
            probe.then(heldFor(heldPrefix, std::chrono::milliseconds(300)), [this] {
                ASSERT_NE(program().playWindow(), nullptr);
                program().playWindow()->close();
            });
            // The hidden window no longer takes input, but its created handler still waits: only
            // the program's stop flag ends that fetch.
            probe.then(heldFor(heldPrefix, std::chrono::milliseconds(600)), [this, &closedMain] {
                window().close();
                closedMain = true;
            });
        } else {
            probe.then(heldFor(heldPrefix, std::chrono::milliseconds(300)), [this, &closedMain] {
                window().close();
                closedMain = true;
            });
        }
        // A synchronous load holds the trigger (or, at start-up, this wait) until it ends.
        if (m.trigger) m.trigger();
        ASSERT_TRUE(waitUntil(
            "the main window to close", [&] { return closedMain; }, std::chrono::seconds(30)));
        ASSERT_TRUE(probe.allRan());
        if (m.synchronous) {
            EXPECT_GT(probe.ticksWhileWaiting(), 0) << "the window froze while it waited";
        }
        EXPECT_TRUE(state().stopRequested);
        EXPECT_TRUE(closeAndEndCleanly());
        EXPECT_TRUE(program().cleanShutdown());
        EXPECT_EQ(program().playWindow(), nullptr);
        EXPECT_TRUE(dialogs->messages().empty());
    }
}

// The play window closed while its play lines still trickle in: the fetch ends, its handler
// finds the window gone and stops, and the next episode opens a window that works.
class SlowPlayLines : public ShutdownUnderLoad {
  protected:
    SlowPlayLines() {
        portalOptions.dripBytes = 64;
        portalOptions.dripIntervalMs = 20;
    }
};

TEST_F(SlowPlayLines, ClosingThePlayWindowWhileItsLinesLoadLeavesTheProgramWorking) {
    startProgram();
    ASSERT_TRUE(waitForGrid());
    pressPoster(1);
    ASSERT_TRUE(waitForDetails());
    portal->setFailure("/publisher/", FailureMode::SlowDrip);

    UiProbe probe(&window());
    QPointer<PlayWindow> first;
    probe.then(heldFor("/publisher/", std::chrono::milliseconds(100)), [&] {
        first = program().playWindow();
        ASSERT_FALSE(first.isNull());
        first->close();
    });
    pressEpisode(1);
    ASSERT_TRUE(waitUntil("every typing probe to run", [&] { return probe.allRan(); }));
    ASSERT_TRUE(waitUntil("the first play window to go",
                          [&] { return first.isNull() && program().playWindow() == nullptr; }));
    EXPECT_GT(probe.ticksWhileWaiting(), 0);

    portal->clearFailures();
    pressEpisode(1);
    PlayWindow* second = waitForPlayWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(state().interfaceLines.empty());
    EXPECT_EQ(second->播放链接框->address(), state().interfaceLines[0] + state().videoLink);
    EXPECT_TRUE(dialogs->messages().empty());
    EXPECT_TRUE(closeAndEndCleanly());
}

}  // namespace
}  // namespace kestrel::test
