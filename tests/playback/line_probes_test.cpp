// The checks of the play lines through the whole program, both editions: the sample portal's
// parsing sites fail each way, the chooser marks each line, and a dead first line gets a notice in
// the play browser that names the fastest line that answered.
#include "playback/line_probes.h"

#include <optional>

#include "playback/install.h"
#include "tests/playback/play_window_driver.h"
#include "tests/support/e2e_fixture.h"
#include "tools/sample-portal/failing_lines.h"

namespace kestrel::test {
namespace {

// "2.0 秒" -> 2.0; nothing for a mark that is no time.
std::optional<double> secondsOf(const std::string& mark) {
    const std::string unit = " 秒";
    if (mark.size() <= unit.size() || mark.compare(mark.size() - unit.size(), unit.size(), unit)) {
        return std::nullopt;
    }
    try {
        return std::stod(mark.substr(0, mark.size() - unit.size()));
    } catch (...) {
        return std::nullopt;
    }
}

struct Row {
    std::string kind;       // the portal's failure, as its pages name it
    std::string mark;       // the chooser's mark; empty: the line is alive, its mark a time
    double minSeconds = 0;  // alive: the site holds its first byte back this long
    std::string deadText;   // a dead first line: how the notice names its outcome; empty: alive
};

const Row kRows[] = {
    {"refused", "无法连接", 0, "无法连接"},
    {"no-host", "找不到服务器", 0, "找不到服务器"},
    {"slow-2s", "", 2.0, ""},
    {"slow-8s", "超时", 0, "超时"},
    {"not-found", "404", 0, "返回 404"},
    {"server-error", "500", 0, "返回 500"},
    {"redirect-chain", "", 0, ""},
    {"to-scheme", "已拒绝", 0, "已拒绝"},
};

class LineProbesTest : public E2eTest, public ::testing::WithParamInterface<Edition> {
  protected:
    std::string base() const { return portal->baseUrl(); }
    std::string episode(int n) const {
        return episodeUrl(base(), portalTitles().front(), std::to_string(n));
    }
    // Whether every connection that asked for a slow line's page, for the episode when one is
    // named, has been closed: what those checks and loads sent has all reached the portal.
    bool slowLinesLetGo(const std::string& episode = {}) const {
        // Behind a front the portal sees the front's connections, which outlive the program's.
        EXPECT_FALSE(front) << "the portal cannot tell when the program's connections close";
        for (const LoggedRequest& r : requestsTo("/lines/slow/8000/")) {
            if (r.target.find(episode) != std::string::npos &&
                portal->connectionOpen(r.connectionId)) {
                return false;
            }
        }
        return true;
    }
    // The program with two episodes listed.
    Program& start() {
        Program& p = makeProgram(GetParam());
        installPlayback(p);
        p.showMainWindow();
        fillEpisodes(p, {{"1", episode(1)}, {"2", episode(2)}});
        return p;
    }
    // The next play window's lines: the first line plays `first`, the lines after it are the
    // kinds given.
    void offerLines(Program& p, const std::string& first, const std::string& others) {
        Settings& s = p.state().settings;
        if (GetParam() == Edition::V13) {
            s.builtInInterface = failingLinePrefix(base(), first);
            s.listingUrl = base() + "/lines/listing/?lines=" + others;
        } else {
            s.publisherSiteUrl = base() + "/lines/publisher/?lines=" + first + "," + others;
        }
    }
    Program& start(const std::string& first, const std::string& others) {
        Program& p = start();
        offerLines(p, first, others);
        return p;
    }
};

TEST_P(LineProbesTest, EachFailureMarksItsLineAndADeadFirstLineNamesTheFastestLiveOne) {
    Program& p = start();
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.kind);
        offerLines(p, row.kind, "live");
        pressEpisode(p, 1);
        PlayWindow* w = waitForPlayWindow(p);
        ASSERT_NE(w, nullptr);
        ComboBox& combo = *w->播放接口组合框;
        const std::string played = failingLinePrefix(base(), row.kind) + episode(1);
        EXPECT_EQ(p.state().playUrl, played);
        ASSERT_TRUE(waitForEveryLineMarked(combo));

        // Labels, values and order stay as the lines gave them.
        const std::string first = GetParam() == Edition::V13 ? "播放线路" : "播放线路1";
        EXPECT_EQ(comboItems(combo), (std::vector<std::pair<std::string, int>>{
                                         {gbk(first), 1}, {gbk("播放线路2"), 2}}));
        const std::string mark = markOf(combo, 1);
        if (row.mark.empty()) {
            ASSERT_TRUE(secondsOf(mark)) << mark;
            EXPECT_GE(*secondsOf(mark), row.minSeconds);
        } else {
            EXPECT_EQ(mark, row.mark);
        }
        const std::string live = markOf(combo, 2);
        EXPECT_TRUE(secondsOf(live)) << live;
        // A screen reader hears what the chooser shows.
        EXPECT_EQ(combo.accessibleDescription().toStdString(),
                  first + " · " + mark + "；播放线路2 · " + live);

        if (row.deadText.empty()) {
            EXPECT_EQ(w->播放链接框->address(), played);
            EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode(1)), episode(1));
        } else {
            const std::string notice =
                "线路1 " + row.deadText + "；最快的可用线路: 线路2 (" + live + ")";
            EXPECT_EQ(waitForElementText(*w->播放链接框, "dead-line", notice), notice);
            // Nothing is switched for the user.
            EXPECT_EQ(combo.currentSelection(), 1);
            EXPECT_EQ(p.state().playUrl, played);
        }
        ASSERT_TRUE(closePlayWindow(p));
    }
}

TEST_P(LineProbesTest, ALineTheBrowserRefusesIsMarkedAndNeverAskedFor) {
    Program& p = start("no-scheme", "live,no-scheme");
    pressEpisode(p, 1);
    PlayWindow* w = waitForPlayWindow(p);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitForEveryLineMarked(*w->播放接口组合框));
    EXPECT_EQ(markOf(*w->播放接口组合框, 1), "已拒绝");
    EXPECT_TRUE(secondsOf(markOf(*w->播放接口组合框, 2)));
    EXPECT_EQ(markOf(*w->播放接口组合框, 3), "已拒绝");
    // The browser's own notice stays: the line was never loaded.
    EXPECT_EQ(waitForElementText(*w->播放链接框, "refused-line", "无法播放该线路"),
              "无法播放该线路");
    ASSERT_TRUE(waitForIdleWorkers());
    EXPECT_TRUE(requestsTo("/lines/never/").empty());
}

TEST_P(LineProbesTest, ClosingTheWindowMidCheckEndsTheChecksAndAsksForNothingMore) {
    // Only closed connections prove that nothing more was sent, and the program's end at the
    // TLS front, which keeps its own to the portal.
    if (front) GTEST_SKIP() << "the program's connections end at the TLS front";
    Program& p = start("slow-8s", "slow-8s,slow-8s,slow-8s,slow-8s,slow-8s,slow-8s,slow-8s");
    pressEpisode(p, 1);
    ASSERT_NE(waitForPlayWindow(p), nullptr);
    // The checks hold six answers at once and the browser a seventh; the other lines wait
    // their turn.
    ASSERT_TRUE(waitUntil("six line checks and the browser's load under way",
                          [&] { return requestsTo("/lines/slow/8000/").size() >= 7; }));
    const size_t asked = requestsTo("/lines/slow/8000/").size();
    ASSERT_TRUE(closePlayWindow(p));
    EXPECT_TRUE(waitUntil(
        "the line checks to end", [&] { return runningWorkers(p.state()) == 0; },
        std::chrono::seconds(3)));
    EXPECT_TRUE(
        waitUntil("the slow lines' connections to close", [&] { return slowLinesLetGo(); }));
    EXPECT_EQ(requestsTo("/lines/slow/8000/").size(), asked);
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_P(LineProbesTest, AnotherEpisodeStopsTheChecksOfTheLastAndChecksItsOwnLines) {
    // Only closed connections prove that nothing more was sent, and the program's end at the
    // TLS front, which keeps its own to the portal.
    if (front) GTEST_SKIP() << "the program's connections end at the TLS front";
    Program& p = start("slow-8s", "slow-8s,slow-8s,slow-8s,slow-8s,slow-8s,slow-8s,slow-8s");
    pressEpisode(p, 1);
    PlayWindow* w = waitForPlayWindow(p);
    ASSERT_NE(w, nullptr);
    const auto forEpisode = [&](int n) {
        size_t count = 0;
        for (const auto& r : requestsTo("/lines/slow/8000/")) {
            if (r.target.find(episode(n)) != std::string::npos) ++count;
        }
        return count;
    };
    ASSERT_TRUE(waitUntil("six checks of the first episode and the browser's load",
                          [&] { return forEpisode(1) >= 7; }));
    const size_t askedForFirst = forEpisode(1);
    // Episode 2, played once the user picks a line.
    pressEpisode(p, 2);
    w->播放接口组合框->userSelect(2);
    ASSERT_TRUE(waitUntil("every check of the second episode", [&] { return forEpisode(2) >= 6; }));
    // Only the new episode's checks run.
    EXPECT_TRUE(waitUntil(
        "the first episode's checks to end", [&] { return runningWorkers(p.state()) == 1; },
        std::chrono::seconds(3)));
    EXPECT_TRUE(waitUntil("the first episode's connections to close",
                          [&] { return slowLinesLetGo(episode(1)); }));
    // The first episode's lines not yet asked for never are.
    EXPECT_EQ(forEpisode(1), askedForFirst);
}

INSTANTIATE_TEST_SUITE_P(Editions, LineProbesTest, ::testing::Values(Edition::V14, Edition::V13),
                         [](const auto& info) {
                             return info.param == Edition::V13 ? "Edition13" : "Edition14";
                         });

}  // namespace
}  // namespace kestrel::test
