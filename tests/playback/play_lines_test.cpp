// Edition 1.4: the play window opened from an episode, its lines read from the publisher's page.
#include <QApplication>

#include "playback/install.h"
#include "tests/playback/play_window_driver.h"
#include "tests/support/e2e_fixture.h"
#include "ui/ui_thread.h"

namespace kestrel::test {
namespace {

class PlayLinesTest : public E2eTest {
  protected:
    Program& start() {
        Program& p = makeProgram(Edition::V14);
        installPlayback(p);
        p.showMainWindow();
        return p;
    }
    const PortalTitle& title = portalTitles().front();
    std::string base() const { return portal->baseUrl(); }
    std::string episode(int n) const { return episodeUrl(base(), title, std::to_string(n)); }
};

// What /publisher/ offers, in page order: line 1, line 2 between spaces, an empty value, line 4
// with OPTION in capitals, line 5 with VALUE in capitals, line 6 behind another attribute, line
// 3, and line 1 again. Only small-letter tags that start with the value attribute count.
std::vector<std::string> publisherLines(const std::string& base) {
    std::vector<std::string> lines;
    for (int n : {1, 2, 5, 3, 1}) lines.push_back(parseLine(base, n));
    return lines;
}

TEST_F(PlayLinesTest, EpisodeOpensTheWindowOnThePublishersLinesAndEachPickReloadsIt) {
    Program& p = start();
    AppState& s = p.state();
    s.selectedTitle = gbk(title.title);
    fillEpisodes(p, {{"1", episode(1)}, {"2", episode(2)}, {"3", episode(3)}});

    pressEpisode(p, 2);
    PlayWindow* w = waitForPlayWindow(p);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->播放窗口ex->caption(), gbk("正在播放: " + title.title + " 第2集"));
    EXPECT_EQ(s.episodeLabel, "2");
    EXPECT_EQ(s.videoLink, episode(2));

    const std::vector<std::string> lines = publisherLines(base());
    EXPECT_EQ(s.interfaceLines, lines);
    std::vector<std::pair<std::string, int>> items;
    for (int n = 1; n <= static_cast<int>(lines.size()); ++n) {
        items.emplace_back(gbk("播放线路" + std::to_string(n)), n);
    }
    EXPECT_EQ(comboItems(*w->播放接口组合框), items);
    EXPECT_EQ(w->播放接口组合框->currentSelection(), 1);

    // The first line plays at once: prefix and episode address run together.
    EXPECT_EQ(s.currentInterface, lines[0]);
    EXPECT_EQ(s.playUrl, lines[0] + episode(2));
    EXPECT_EQ(w->播放链接框->address(), lines[0] + episode(2));
    EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode(2)), episode(2));
    EXPECT_EQ(requestsTo("/publisher/").size(), 1u);

    // Line 2 came from a value between spaces: it is loaded trimmed, with nothing between.
    w->播放接口组合框->userSelect(2);
    EXPECT_EQ(s.currentInterface, lines[1]);
    EXPECT_EQ(w->播放链接框->address(), lines[1] + episode(2));
    EXPECT_TRUE(waitUntil("the chosen line's parsing page",
                          [&] { return !requestsTo("/parse/2/").empty(); }));
    EXPECT_EQ(requestsTo("/parse/2/").front().target, "/parse/2/?url=" + episode(2));
    EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode(2)), episode(2));

    // Another episode while the window is open: the same window comes to the front unchanged.
    p.mainWindow().activateWindow();
    ASSERT_TRUE(waitUntil("the main window to be active",
                          [&] { return QApplication::activeWindow() == &p.mainWindow(); }));
    pressEpisode(p, 3);
    ASSERT_TRUE(waitForIdleWorkers());
    EXPECT_EQ(p.playWindow(), w);
    EXPECT_TRUE(waitUntil("the play window to be active",
                          [&] { return QApplication::activeWindow() == w; }));
    EXPECT_EQ(w->播放窗口ex->caption(), gbk("正在播放: " + title.title + " 第2集"));
    EXPECT_EQ(w->播放链接框->address(), lines[1] + episode(2));
    EXPECT_EQ(requestsTo("/publisher/").size(), 1u);
    EXPECT_EQ(s.videoLink, episode(3));

    // The next pick plays the new episode; the repeated line 1 is an item of its own.
    w->播放接口组合框->userSelect(5);
    EXPECT_EQ(w->播放链接框->address(), lines[4] + episode(3));
    EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode(3)), episode(3));
}

TEST_F(PlayLinesTest, WithoutAnyLineTheWindowOpensOnALocalNoticeAndPicksDoNothing) {
    Program& p = start();
    AppState& s = p.state();
    fillEpisodes(p, {{"1", episode(1)}});

    // A first opening with lines, so the cases below start from a filled list. It ends only
    // once its first line has played and every line's check has answered: no request of its own
    // is still on its way to the portal when the cases count theirs.
    pressEpisode(p, 1);
    PlayWindow* first = waitForPlayWindow(p);
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(s.interfaceLines.empty());
    ASSERT_EQ(waitForElementText(*first->播放链接框, "playing", episode(1)), episode(1));
    ASSERT_TRUE(waitForEveryLineMarked(*first->播放接口组合框));
    ASSERT_TRUE(closePlayWindow(p));

    struct Case {
        const char* name;
        std::string publisherSiteUrl;
    };
    const Case cases[] = {
        {"page without options", base() + "/publisher-empty/"},
        {"nothing listens", "http://127.0.0.1:1/"},
        {"server error", base() + "/publisher/"},
    };
    portal->setFailure("/publisher/", FailureMode::ServerError);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.settings.publisherSiteUrl = c.publisherSiteUrl;
        const size_t parseRequests = requestsTo("/parse/").size();
        pressEpisode(p, 1);
        PlayWindow* w = waitForPlayWindow(p);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->播放窗口ex->caption(), gbk("正在播放:  第1集"));
        EXPECT_TRUE(s.interfaceLines.empty());
        EXPECT_TRUE(s.currentInterface.empty());
        EXPECT_EQ(w->播放接口组合框->itemCount(), 0);
        EXPECT_EQ(w->播放接口组合框->currentSelection(), 0);
        const std::string shown = w->播放链接框->address();
        EXPECT_EQ(shown.rfind("data:text/html", 0), 0u) << shown;
        EXPECT_EQ(waitForElementText(*w->播放链接框, "no-play-line", "未能载入播放线路"),
                  "未能载入播放线路");

        // Whatever index a pick names, there is no line to take.
        for (int index : {0, 1, 2, -1}) p.handlers().playLineChanged(p, *w, index);
        w->播放接口组合框->userSelect(1);
        ASSERT_TRUE(waitForIdleWorkers());
        EXPECT_EQ(w->播放链接框->address(), shown);
        EXPECT_EQ(requestsTo("/parse/").size(), parseRequests);
        ASSERT_TRUE(closePlayWindow(p));
    }
}

}  // namespace
}  // namespace kestrel::test
