// The about window of both editions: its text, modality, and the label that asks the desktop to
// open the publisher's site.
#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "playback/install.h"
#include "tests/playback/play_window_driver.h"
#include "tests/support/e2e_fixture.h"
#include "ui/ui_thread.h"

namespace kestrel::test {
namespace {

// Puts a catcher in place of the desktop's handling of web addresses, so a press on the label is
// recorded instead of starting a browser.
class AboutTest : public E2eTest {
  protected:
    void SetUp() override {
        E2eTest::SetUp();
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        QDesktopServices::setUrlHandler("https", &catcher, "open");
    }
    void TearDown() override {
        // Handlers belong to the whole application, so they are removed before the catcher goes
        // away with the fixture.
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
        E2eTest::TearDown();
    }
    UrlCatcher catcher;
};

// Filled in while the dialog is open and checked after it has closed; the defaults stand for a
// window that never appeared.
struct Seen {
    bool opened = false;
    bool modal = false;
    std::string text;
    bool openAfterPress = false;
};

// Clicks 关于 and, while the dialog runs, reads it, presses its label and closes it.
Seen runAbout(Program& p) {
    Seen seen;
    // The click at the end does not return while the dialog runs, so the work inside it has to be
    // done from a timer.
    auto* poll = new QTimer;
    int tries = 0;
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        AboutWindow* about = p.aboutWindow();
        if (!about) {
            // Gives up after about 200 ticks of 20 ms, some four seconds, and leaves opened false.
            if (++tries > 200) poll->stop();
            return;
        }
        // Stopped first, so that events handled during the steps below cannot start this callback
        // again.
        poll->stop();
        // Updates still waiting in the queue are applied before the caption is read.
        flushUiUpdates();
        seen.opened = true;
        seen.modal = QApplication::activeModalWidget() == about;
        seen.text = about->标签EX1->caption();
        QTest::mousePress(about->标签EX1, Qt::LeftButton);
        QTest::mouseRelease(about->标签EX1, Qt::LeftButton);
        // Read before the close button is clicked, to show that pressing the label does not itself
        // close the window.
        seen.openAfterPress = p.aboutWindow() == about && about->isVisible();
        // Closing the dialog is what lets the click on 关于 return.
        about->窗口EX1->closeButton()->click();
    });
    // Must be started before the click, which blocks.
    poll->start(20);
    QTest::mouseClick(p.mainWindow().关于, Qt::LeftButton);
    delete poll;
    return seen;
}

TEST_F(AboutTest, EachEditionShowsItsTextAndTheLabelOpensThePublishersSite) {
    const std::string host = server();
    struct Case {
        Edition edition;
        std::vector<std::string> paragraphs;  // UTF-8, after the display name
    };
    const Case cases[] = {
        {Edition::V14, {"  v1.4", "更新日期: 2017年4月3日", "官方网站: " + host, "作者: "}},
        {Edition::V13,
         {"  v1.3", "更新日期: 2017年3月28日", "官方网站: " + host,
          "作者: ", "于2017年3月26日 首发", portal->baseUrl() + "/forum/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edition == Edition::V13 ? "1.3" : "1.4");
        // The catcher serves both editions, so the address from the first would otherwise be
        // counted for the second.
        catcher.urls.clear();
        Program& p = makeProgram(c.edition);
        installPlayback(p);
        p.showMainWindow();
        const Settings& settings = p.settings();

        // The version follows the display name directly; each later paragraph comes after a blank
        // line, as in "name  v1.4", "\r\n\r\n", "更新日期…". The publisher's name is added only after
        // the author label.
        std::string expected = settings.displayName + gbk(c.paragraphs[0]);
        for (size_t i = 1; i < c.paragraphs.size(); ++i) {
            expected += "\r\n\r\n" + gbk(c.paragraphs[i]);
            if (c.paragraphs[i] == "作者: ") expected += settings.publisherName;
        }

        const Seen seen = runAbout(p);
        ASSERT_TRUE(seen.opened);
        EXPECT_TRUE(seen.modal);
        EXPECT_EQ(seen.text, expected);
        EXPECT_TRUE(seen.openAfterPress);
        ASSERT_EQ(catcher.urls.size(), 1u);
        EXPECT_EQ(catcher.urls[0].toString().toStdString(), settings.publisherSiteUrl);
        // Once closed, the window is no longer held by the program.
        EXPECT_EQ(p.aboutWindow(), nullptr);
        closeProgram();
    }
}

TEST_F(AboutTest, OnlyAWebAddressIsHandedToTheDesktop) {
    // Every scheme below would start some program of the desktop's; each is caught instead.
    const char* schemes[] = {"https", "file", "javascript", "ftp", "kestrel-test"};
    // Handlers are kept by scheme, so each one in the table needs its own; http is already caught
    // by the fixture.
    for (const char* scheme : schemes) QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    struct Case {
        std::string site;
        bool opened;
    };
    const Case cases[] = {
        {"https://127.0.0.1:1/", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false}, {"ftp://127.0.0.1/", false},
        {"kestrel-test://open", false}, {"127.0.0.1/no-scheme", false},
    };
    Program& p = makeProgram(Edition::V14);
    installPlayback(p);
    p.showMainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        catcher.urls.clear();
        // Changed while the program runs, so one program serves all the cases and the address has
        // to be read afresh each time.
        p.state().settings.publisherSiteUrl = c.site;
        ASSERT_TRUE(runAbout(p).opened);
        // An assertion, because the first caught address is read next.
        ASSERT_EQ(catcher.urls.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_EQ(catcher.urls[0].toString().toStdString(), c.site);
        }
    }
    for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace
}  // namespace kestrel::test
