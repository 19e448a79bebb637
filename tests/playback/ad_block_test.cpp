// Blocking in the play browser, end to end: the sample portal's parsing page thick with
// advertisements, filtered by a small list of the test's own, and the B key that turns blocking
// off for the line's site and keeps that choice across a restart.
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "playback/install.h"
#include "tests/playback/play_window_driver.h"
#include "tests/support/e2e_fixture.h"
#include "tools/sample-portal/ad_pages.h"

namespace kestrel::test {
namespace {

// Everything from the advertisement host is third-party to the page; one partner banner is let
// through; the sponsor box is hidden by a rule for the page's site.
constexpr const char* kList =
    "! the test's own list\n"
    "||127.0.0.2^$third-party\n"
    "@@||127.0.0.2^*/allowed-partner.gif$image\n"
    "127.0.0.1##.portal-sponsor\n";

class AdBlockTest : public E2eTest {
  protected:
    void SetUp() override {
        E2eTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        QFile list(dir.filePath("ads.txt"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(kList);
    }

    Settings settings() const {
        Settings s = portalSettings(portal->baseUrl());
        s.publisherSiteUrl = portal->baseUrl() + "/heavy/publisher/";
        s.probePlayLines = false;
        // The test's list alone, whatever the machine has installed.
        s.systemFilterLists.clear();
        s.filterLists = {dir.filePath("ads.txt").toStdString()};
        s.userFilterList.clear();
        s.settingsFile = dir.filePath("kestrel.conf").toStdString();
        return s;
    }

    // The settings as the program reads them at start: the file over those above.
    Settings settingsFromFile() const {
        const SettingsChoice choice =
            chooseSettings({QStringLiteral("kestrel")}, dir.filePath("kestrel.conf"), settings());
        Settings s = choice.settings;
        s.userFilterList.clear();
        return s;
    }

    // Opens the heavy page for an episode and waits until it has loaded its partner banner,
    // which is there whether blocking is on or off.
    PlayWindow* play(Settings s) {
        Program& p = makeProgram(std::move(s));
        installPlayback(p);
        p.showMainWindow();
        fillEpisodes(p, {{"1", portal->baseUrl() + "/video/1/1.html"}});
        pressEpisode(p, 1);
        PlayWindow* w = waitForPlayWindow(p);
        if (w == nullptr) return nullptr;
        waitForElementText(*w->播放链接框, "after", "正片");
        waitUntil("the partner banner", [&] {
            return pageValue(*w->播放链接框,
                             "String(document.getElementById('partner').complete && "
                             "document.getElementById('partner').naturalWidth > 0)") == "true";
        });
        return w;
    }

    std::vector<std::string> adTargets() const {
        std::vector<std::string> out;
        for (const LoggedRequest& r : portal->adHost().requestLog()) out.push_back(r.target);
        return out;
    }

    bool adHostAsked(const std::string& target) const {
        for (const std::string& t : adTargets()) {
            if (t == target) return true;
        }
        return false;
    }

    // The sponsor box's height on screen, as text.
    std::string sponsorHeight(Browser& b) const {
        return pageValue(
            b, "String(document.getElementById('sponsor').getBoundingClientRect().height)");
    }

    void pressB(PlayWindow& w) {
        // Where the user's keys go: the page's own view holds the focus.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && focus->window() == &w ? focus : &w, Qt::Key_B);
    }

    QTemporaryDir dir;
};

TEST_F(AdBlockTest, OnlyTheExceptedAdvertisementIsAskedForAndTheSponsorBoxTakesNoRoom) {
    PlayWindow* w = play(settings());
    ASSERT_NE(w, nullptr);
    Browser& b = *w->播放链接框;
    EXPECT_EQ(adTargets(), std::vector<std::string>{AdPaths::allowed});
    EXPECT_EQ(sponsorHeight(b), "0");
    // Tracker, banner, advertisement video and overlay frame.
    EXPECT_TRUE(waitUntil("four requests blocked", [&] {
        return w->blockedLabel->text() == QStringLiteral("已拦截 4");
    })) << w->blockedLabel->text().toStdString();
    EXPECT_TRUE(w->blockedLabel->isVisible());
    EXPECT_EQ(pageValue(b, "String(window.kTracked === true)"), "false");

    // The page's scripts take every style sheet out of the document and empty what they find:
    // the hiding stays.
    pageValue(b,
              "document.querySelectorAll('style').forEach(function (s) { s.textContent = ''; "
              "s.media = 'print'; s.remove(); }); 'done'");
    EXPECT_TRUE(waitUntil("the hiding sheet back in the document", [&] {
        return pageValue(b, "String(document.querySelectorAll('style').length)") == "1";
    }));
    EXPECT_EQ(sponsorHeight(b), "0");
    EXPECT_EQ(adTargets(), std::vector<std::string>{AdPaths::allowed});
}

TEST_F(AdBlockTest, TheBKeyTurnsBlockingOffForTheLinesSiteAndTheChoiceOutlivesARestart) {
    PlayWindow* w = play(settings());
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(adHostAsked(AdPaths::banner));

    pressB(*w);
    // The line reloads with nothing refused.
    EXPECT_TRUE(waitUntil("the banner asked for", [&] { return adHostAsked(AdPaths::banner); }));
    EXPECT_TRUE(waitUntil("the tracker asked for", [&] { return adHostAsked(AdPaths::tracker); }));
    EXPECT_NE(sponsorHeight(*w->播放链接框), "0");
    EXPECT_EQ(QSettings(dir.filePath("kestrel.conf"), QSettings::IniFormat)
                  .value(QStringLiteral("adBlockOffSites"))
                  .toString(),
              QStringLiteral("127.0.0.1"));
    closeProgram();

    portal->adHost().clearRequestLog();
    w = play(settingsFromFile());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(waitUntil("the banner asked for", [&] { return adHostAsked(AdPaths::banner); }));
    EXPECT_NE(sponsorHeight(*w->播放链接框), "0");
    EXPECT_FALSE(w->blockedLabel->isVisible());

    // B again: blocking is back for the site, and the file no longer names it.
    pressB(*w);
    portal->adHost().clearRequestLog();
    EXPECT_TRUE(waitUntil("four requests blocked again",
                          [&] { return w->blockedLabel->text() == QStringLiteral("已拦截 4"); }));
    EXPECT_FALSE(QSettings(dir.filePath("kestrel.conf"), QSettings::IniFormat)
                     .contains(QStringLiteral("adBlockOffSites")));
    closeProgram();
    portal->adHost().clearRequestLog();
    w = play(settingsFromFile());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(adTargets(), std::vector<std::string>{AdPaths::allowed});
}

TEST_F(AdBlockTest, AnUnreadableListIsNamedOnceAndVerboseCountsWhatTheOthersGave) {
    Settings s = settings();
    s.filterLists.insert(s.filterLists.begin(), dir.filePath("missing.txt").toStdString());
    s.verbose = true;
    testing::internal::CaptureStderr();
    PlayWindow* w = play(s);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(w, nullptr);
    const std::string named = dir.filePath("missing.txt").toStdString();
    EXPECT_NE(err.find(named), std::string::npos) << err;
    EXPECT_EQ(err.find(named), err.rfind(named)) << err;
    // --verbose: what the list that was read gave.
    EXPECT_NE(err.find("ads.txt: 2 network filters, 1 hiding rules, 0 skipped"), std::string::npos)
        << err;
    EXPECT_EQ(adTargets(), std::vector<std::string>{AdPaths::allowed});
}

}  // namespace
}  // namespace kestrel::test
