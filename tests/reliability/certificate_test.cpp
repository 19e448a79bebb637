// Certificates through the whole program: an https front before the sample portal serves the
// catalogue, the search page and the first play line, with a certificate that is expired, for
// another host, self-signed, from an authority nobody added, or from the authority the user
// added (caBundle). Each fault is named in the words of every place that would have shown the
// page and is never waved through; the added authority is trusted by the downloads and both
// browsers alike.
#include <QTest>

#include "catalogue/install.h"
#include "lookup/install.h"
#include "lookup/title_lookup.h"
#include "playback/install.h"
#include "sample-portal/catalogue.h"
#include "tests/playback/play_window_driver.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/tls_front.h"
#include "text/codepage.h"
#include "ui/ui_thread.h"

namespace kestrel::test {
namespace {

struct Row {
    const char* name;
    ServerCertificate certificate;
    bool addAuthority;  // caBundle names the test authority
    bool trusted;
};

const Row kRows[] = {
    {"expired", ServerCertificate::Expired, true, false},
    {"wrong host", ServerCertificate::WrongHost, true, false},
    {"self-signed", ServerCertificate::SelfSigned, true, false},
    {"unknown authority", ServerCertificate::Good, false, false},
    {"added authority", ServerCertificate::Good, true, true},
};

class CertificateTest : public E2eTest {
  protected:
    TestAuthority testAuthority;
};

TEST_F(CertificateTest, FaultsAreNamedAndRefusedEverywhereAndAnAddedAuthorityIsTrusted) {
    ASSERT_TRUE(testAuthority.ok()) << testAuthority.problem();
    const PortalTitle& title = portalTitles().front();
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        TlsFront tls(testAuthority, TlsFrontOptions{.backendPort = portal->port(),
                                                    .certificate = row.certificate});
        ASSERT_GT(tls.port(), 0) << tls.errorLog();
        const std::string server = "127.0.0.1:" + std::to_string(tls.port());
        const std::string words = gbk("证书无效 " + server);

        // Edition 1.3 plays its built-in line first: that line is on the front, the listing on
        // the plain portal.
        Settings s = portalSettings(portal->baseUrl(), Edition::V13);
        s.catalogueServerBase = tls.baseUrl();
        s.searchServerBase = tls.baseUrl();
        s.builtInInterface = tls.baseUrl() + "/parse/1/?url=";
        if (row.addAuthority) s.caBundle = testAuthority.bundleFile();
        auto program = std::make_unique<Program>(s);
        installCatalogue(*program);
        installLookup(*program);
        installPlayback(*program);
        program->showMainWindow();
        MainWindow& w = program->mainWindow();
        AppState& state = program->state();

        // The catalogue (libcurl): the grid, or the words in its progress label.
        ASSERT_TRUE(waitUntil("the catalogue load to end", [&] {
            return state.listReady && state.detailsReady && runningWorkers(state) == 0;
        }));
        flushUiUpdates();
        if (row.trusted) {
            EXPECT_EQ(w.图片列表->itemCount(), kTitlesPerPage);
        } else {
            std::string label = words;
            label.replace(label.find(' '), 1, "\r\n");
            EXPECT_EQ(w.标签EX1->caption(), label);
            EXPECT_EQ(w.图片列表->itemCount(), 0);
        }

        // The search page (the hidden browser): episodes, or nothing found with the words in
        // the synopsis label.
        w.搜索框->setContent(gbk(title.title));
        flushUiUpdates();
        QTest::mouseClick(w.搜索按钮, Qt::LeftButton);
        if (row.trusted) {
            EXPECT_TRUE(waitUntil("the episodes", [&] {
                flushUiUpdates();
                return w.剧集列表->itemCount() == title.expectedEpisodes() &&
                       state.detailsReady.load();
            }));
        } else {
            ASSERT_TRUE(
                waitUntil("the nothing-found box", [&] { return !dialogs->messages().empty(); }));
            EXPECT_EQ(dialogs->messages(), std::vector<std::string>{kNoResultMessage});
            flushUiUpdates();
            EXPECT_EQ(w.剧情标签->caption(), words);
            EXPECT_EQ(w.剧集列表->itemCount(), 0);
        }
        dialogs->clear();

        // The play browser: the parsing page plays, or the local notice names the server; the
        // line's check marks it likewise.
        state.listReady = true;
        state.detailsReady = true;
        const std::string episode = episodeUrl(portal->baseUrl(), title, "1");
        fillEpisodes(*program, {{"1", episode}});
        pressEpisode(*program, 1);
        PlayWindow* play = waitForPlayWindow(*program);
        ASSERT_NE(play, nullptr);
        if (row.trusted) {
            EXPECT_EQ(waitForElementText(*play->播放链接框, "playing", episode), episode);
        } else {
            EXPECT_EQ(waitForElementText(*play->播放链接框, "bad-certificate", gbkToUtf8(words)),
                      gbkToUtf8(words));
        }
        ASSERT_TRUE(waitForEveryLineMarked(*play->播放接口组合框));
        const std::string mark = markOf(*play->播放接口组合框, 1);
        if (row.trusted) {
            EXPECT_NE(mark.find("秒"), std::string::npos) << mark;
        } else {
            EXPECT_EQ(mark, "证书无效");
        }
        ASSERT_TRUE(closePlayWindow(*program));
        program->shutdown();
        program.reset();
        dialogs->clear();
        pumpFor(std::chrono::milliseconds(50));
    }
}

}  // namespace
}  // namespace kestrel::test
