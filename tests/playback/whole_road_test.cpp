// The whole road of one title in both editions, with every feature library installed: the
// catalogue's first page, a poster, the episode list the lookup builds, and the parsing page that
// plays the episode.
#include <QTest>

#include "catalogue/install.h"
#include "lookup/install.h"
#include "playback/install.h"
#include "tests/playback/play_window_driver.h"
#include "tests/support/e2e_fixture.h"
#include "ui/icon_list_box.h"
#include "ui/ui_thread.h"

namespace kestrel::test {
namespace {

class WholeRoadTest : public E2eTest {};

TEST_F(WholeRoadTest, FromThePosterGridToAPlayingParsingPageInBothEditions) {
    const PortalTitle& title = *titlesOnPage("dianshi", 1).front();
    ASSERT_GE(title.expectedEpisodes(), 1);
    for (Edition edition : {Edition::V14, Edition::V13}) {
        SCOPED_TRACE(edition == Edition::V13 ? "1.3" : "1.4");
        Program& p = makeProgram(edition);
        installCatalogue(p);
        installLookup(p);
        installPlayback(p);
        p.showMainWindow();
        MainWindow& w = p.mainWindow();

        // The window opens on the first page of TV series.
        ASSERT_TRUE(waitUntil("the poster grid to fill", [&] {
            return p.state().listReady && w.图片列表->itemCount() == kTitlesPerPage;
        }));
        pressItem(*w.图片列表, 1);

        ASSERT_TRUE(waitUntil("the whole episode list", [&] {
            return p.state().detailsReady && w.剧集列表->itemCount() == title.expectedEpisodes();
        }));
        EXPECT_EQ(p.state().selectedTitle, gbk(title.title));
        const std::string address = getCellText(*w.剧集列表, 1, 2);
        ASSERT_FALSE(address.empty());

        pressEpisode(p, 1);
        PlayWindow* play = waitForPlayWindow(p);
        ASSERT_NE(play, nullptr);
        const std::string line = edition == Edition::V13 ? p.settings().builtInInterface
                                                         : parseLine(portal->baseUrl(), 1);
        EXPECT_EQ(play->播放链接框->address(), line + address);
        EXPECT_EQ(play->播放窗口ex->caption(), gbk("正在播放: " + title.title + " 第") +
                                                   getCellText(*w.剧集列表, 1, 1) + gbk("集"));
        EXPECT_EQ(waitForElementText(*play->播放链接框, "playing", address), address);
        closeProgram();
    }
}

}  // namespace
}  // namespace kestrel::test
