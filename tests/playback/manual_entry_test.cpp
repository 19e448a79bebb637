// Manual link entry: the busy rule, the input box, which texts pass, and the play window it opens.
#include <QTest>

#include "playback/install.h"
#include "tests/playback/play_window_driver.h"
#include "tests/support/e2e_fixture.h"

namespace kestrel::test {
namespace {

class ManualEntryTest : public E2eTest {
  protected:
    Program& start() {
        Program& p = makeProgram(Edition::V14);
        installPlayback(p);
        p.showMainWindow();
        return p;
    }
    void clickManualEntry(Program& p) {
        QTest::mouseClick(p.mainWindow().手动输入按钮, Qt::LeftButton);
    }
    const PortalTitle& title = portalTitles().front();
    std::string base() const { return portal->baseUrl(); }
    std::string episode(int n) const { return episodeUrl(base(), title, std::to_string(n)); }
};

const char* const kWrongAddress = "请输入正确网站地址,支持 http 或者 https";

TEST_F(ManualEntryTest, OnlyTextsWithHttpOpenThePlayWindowAndABusyProgramAsksToWait) {
    Program& p = start();
    AppState& s = p.state();

    // Nothing has loaded yet: both flags are down, and the input box does not appear.
    clickManualEntry(p);
    ASSERT_EQ(dialogs->requests().size(), 1u);
    EXPECT_EQ(dialogs->requests()[0].kind, DialogRequest::Kind::Message);
    EXPECT_EQ(dialogs->requests()[0].text, gbk("请等待上一页面载入完成"));
    s.listReady = true;
    clickManualEntry(p);
    EXPECT_EQ(dialogs->messages().back(), gbk("请等待上一页面载入完成"));
    s.detailsReady = true;
    dialogs->clear();

    // The first entry cancelled: nothing was ever accepted.
    dialogs->queueAnswer({.accepted = false, .input = "http://ignored/"});
    clickManualEntry(p);
    auto requests = dialogs->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, DialogRequest::Kind::Input);
    EXPECT_EQ(requests[0].text,
              gbk("到喜欢的网站找到播放地址复制粘贴到本初确定即可,请输入正确的http或者https地址"));
    EXPECT_EQ(requests[0].caption, gbk("手动输入视频连接"));
    EXPECT_EQ(requests[0].input, "");
    EXPECT_EQ(requests[1].kind, DialogRequest::Kind::Message);
    EXPECT_EQ(requests[1].text, gbk(kWrongAddress));
    EXPECT_EQ(requests[1].caption, gbk("信息："));
    EXPECT_TRUE(s.manualLink.empty());
    EXPECT_EQ(p.playWindow(), nullptr);

    // Without the four letters: kept as the last entry, but nothing plays.
    dialogs->clear();
    dialogs->queueAnswer({.accepted = true, .input = "www.example.com/video.html"});
    clickManualEntry(p);
    EXPECT_EQ(dialogs->messages(), std::vector<std::string>{gbk(kWrongAddress)});
    EXPECT_EQ(s.manualLink, "www.example.com/video.html");
    EXPECT_TRUE(s.videoLink.empty());
    EXPECT_EQ(p.playWindow(), nullptr);

    // Accepted as typed: the scheme in capitals, leading spaces. The first opens the window;
    // the others bring it to the front and play on the next pick.
    const std::string accepted[] = {episode(1), "HTTP" + episode(2).substr(4), "   " + episode(3)};
    PlayWindow* w = nullptr;
    for (const std::string& text : accepted) {
        SCOPED_TRACE(text);
        dialogs->clear();
        dialogs->queueAnswer({.accepted = true, .input = text});
        s.selectedTitle = gbk(title.title);
        clickManualEntry(p);
        EXPECT_TRUE(dialogs->messages().empty());
        EXPECT_EQ(s.manualLink, text);
        EXPECT_EQ(s.videoLink, text);
        EXPECT_TRUE(s.selectedTitle.empty());
        if (!w) {
            w = waitForPlayWindow(p);
            ASSERT_NE(w, nullptr);
            // No episode was clicked since start-up.
            EXPECT_EQ(w->播放窗口ex->caption(), gbk("正在播放:  第集"));
            EXPECT_EQ(w->播放链接框->address(), parseLine(base(), 1) + text);
        } else {
            ASSERT_TRUE(waitForIdleWorkers());
            EXPECT_EQ(p.playWindow(), w);
            w->播放接口组合框->userSelect(w->播放接口组合框->currentSelection() == 2 ? 4 : 2);
            EXPECT_EQ(w->播放链接框->address(), s.currentInterface + text);
        }
    }
    EXPECT_EQ(requestsTo("/publisher/").size(), 1u);

    // Cancel after an accepted entry plays the earlier address again.
    ASSERT_TRUE(closePlayWindow(p));
    dialogs->clear();
    dialogs->queueAnswer({.accepted = false, .input = "ignored"});
    clickManualEntry(p);
    w = waitForPlayWindow(p);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(dialogs->messages().empty());
    EXPECT_EQ(s.videoLink, accepted[2]);
    EXPECT_EQ(w->播放链接框->address(), parseLine(base(), 1) + accepted[2]);
}

TEST_F(ManualEntryTest, CaptionAfterAnEpisodeKeepsItsLabelButNotTheTitle) {
    Program& p = start();
    AppState& s = p.state();
    s.listReady = true;
    s.detailsReady = true;
    s.selectedTitle = gbk(title.title);
    fillEpisodes(p, {{"1", episode(1)}, {"2", episode(2)}});
    pressEpisode(p, 2);
    PlayWindow* w = waitForPlayWindow(p);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->播放窗口ex->caption(), gbk("正在播放: " + title.title + " 第2集"));
    ASSERT_TRUE(closePlayWindow(p));

    dialogs->queueAnswer({.accepted = true, .input = episode(1)});
    clickManualEntry(p);
    w = waitForPlayWindow(p);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->播放窗口ex->caption(), gbk("正在播放:  第2集"));
    EXPECT_EQ(w->播放链接框->address(), parseLine(base(), 1) + episode(1));
    EXPECT_EQ(waitForElementText(*w->播放链接框, "playing", episode(1)), episode(1));
}

}  // namespace
}  // namespace kestrel::test
