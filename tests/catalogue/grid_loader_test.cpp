// The poster grid loader end to end: what the grid holds, how it counts its progress, where the
// posters come from, and how it copes with posters answered out of order, bad posters, slow
// posters, a portal that takes one connection and a program that stops.
#include "catalogue/grid_loader.h"

#include <QApplication>
#include <QTimer>
#include <map>
#include <set>

#include "app/workers.h"
#include "catalogue_fixture.h"
#include "net/fetch.h"
#include "sample-portal/poster.h"

namespace kestrel::test {
namespace {

std::string progress(int total, int loaded) {
    return gbk("当前资源共 " + std::to_string(total) + " 个\r\n已经载入 " + std::to_string(loaded) +
               " 个");
}

bool sameElement(const LayoutElement& a, const LayoutElement& b) {
    return a.kind == b.kind && a.left == b.left && a.top == b.top && a.width == b.width &&
           a.height == b.height && a.wrap == b.wrap && a.alignment == b.alignment &&
           a.textColour == b.textColour;
}

TEST_F(CatalogueTest, GridFillsFromThePageCountingItsProgressAndTakesTheFocus) {
    // Slow answers, so the progress label can be watched item by item.
    portal->setLatencyMs(15);
    Program& p = startProgram();
    MainWindow& w = p.mainWindow();
    struct Sample {
        std::string caption;
        bool gridShown;
    };
    std::vector<Sample> samples;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        samples.push_back({w.标签EX1->caption(), w.图片列表->shown()});
    });
    timer.start(1);
    ASSERT_TRUE(waitForLoad());
    timer.stop();

    const auto page = titlesOnPage("dianshi", 1);
    const int total = static_cast<int>(page.size());
    expectGridShows(page);
    expectIdleWithGrid();
    EXPECT_TRUE(
        waitUntil("the poster grid to take the focus", [&] { return w.图片列表->hasFocus(); }));

    // Two elements: the title under the poster.
    const std::vector<LayoutElement> layout = w.图片列表->layout();
    ASSERT_EQ(layout.size(), 2u);
    EXPECT_TRUE(sameElement(layout[0], {kElementText, 0, 185, 130, 20, false, 3, 0}));
    EXPECT_TRUE(sameElement(layout[1], {kElementImage, 0, 0, 130, 182, false, 1, 0}));

    // The state lists match the page, item by item.
    std::vector<std::string> titles, posters;
    for (const PortalTitle* t : page) {
        titles.push_back(gbk(t->title));
        posters.push_back(portal->baseUrl() + posterTarget(*t));
    }
    EXPECT_EQ(state().gridTitles, titles);
    EXPECT_EQ(state().gridPosterUrls, posters);
    EXPECT_EQ(state().posterImages.count(), total);

    // Each poster asked for once, side by side over at most six kept-alive connections, or all
    // over one where the server offers HTTP/2 (the front's log tells the program's connections
    // apart; the portal then sees the front's).
    const auto requests = posterRequests();
    EXPECT_EQ(sorted(targetsOf(requests)), sorted(posterTargets(page)));
    std::set<int> connections;
    if (front) {
        for (const FrontRequest& r : front->requests()) {
            if (r.path.rfind("/poster/", 0) != 0) continue;
            connections.insert(r.clientPort);
            EXPECT_EQ(r.protocol, "h2") << r.path;
        }
        EXPECT_EQ(connections.size(), 1u);
    } else {
        for (auto& r : requests) connections.insert(r.connectionId);
        EXPECT_GT(connections.size(), 1u);
        EXPECT_LE(connections.size(), 6u);
    }

    // The label counts up to the total while the grid stays hidden; the grid appears at the end.
    std::map<std::string, int> loadedBy;
    for (int i = 1; i <= total; ++i) loadedBy[progress(total, i)] = i;
    int last = 0;
    std::set<int> seen;
    for (const Sample& s : samples) {
        if (s.caption.empty()) continue;
        auto it = loadedBy.find(s.caption);
        ASSERT_NE(it, loadedBy.end()) << "unexpected label: " << s.caption;
        EXPECT_GE(it->second, last);
        last = it->second;
        seen.insert(last);
        if (last < total) {
            EXPECT_FALSE(s.gridShown);
        }
    }
    EXPECT_GT(seen.size(), 1u) << "the label did not count item by item";
    EXPECT_EQ(w.标签EX1->caption(), progress(total, total));
}

TEST_F(CatalogueTest, NextPageReplacesTheItemsAndDisposesTheOldPosters) {
    startProgram();
    ASSERT_TRUE(waitForLoad());
    std::vector<ImageHandle> oldHandles;
    for (int i = 1; i <= window().图片列表->itemCount(); ++i) {
        oldHandles.push_back(window().图片列表->cellImage(i, 2));
    }
    window().下一页->click();
    ASSERT_TRUE(waitForLoad());
    expectGridShows(titlesOnPage("dianshi", 2));
    EXPECT_EQ(state().posterImages.count(), kTitlesPerPage);
    for (ImageHandle h : oldHandles) EXPECT_TRUE(imageForHandle(h).isNull()) << "handle " << h;
    // The layout outlives clearItems: a reload does not add its two elements again.
    EXPECT_EQ(window().图片列表->layout().size(), 2u);
}

TEST_F(CatalogueTest, APosterThatFailsLeavesItsItemWithoutAPicture) {
    const auto page = titlesOnPage("dianshi", 1);
    // Item (1-based) and how its poster fails.
    const std::map<int, FailureMode> failing = {
        {1, FailureMode::NotFound}, {4, FailureMode::Garbage},      {7, FailureMode::Reset},
        {9, FailureMode::Empty},    {30, FailureMode::ServerError},
    };
    for (auto& [item, mode] : failing) portal->setFailure(posterTarget(*page[item - 1]), mode);
    startProgram();
    ASSERT_TRUE(waitForLoad());

    IconListBox& grid = *window().图片列表;
    ASSERT_EQ(grid.itemCount(), kTitlesPerPage);
    for (int i = 1; i <= grid.itemCount(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(getCellText(grid, i, 1), gbk(page[i - 1]->title));
        const bool fails = failing.count(i) != 0;
        EXPECT_EQ(grid.cellImage(i, 2) == kNoImage, fails);
        EXPECT_EQ(imageForHandle(grid.cellImage(i, 2)).isNull(), fails);
    }
    EXPECT_EQ(sorted(targetsOf(posterRequests())), sorted(posterTargets(page)));
    EXPECT_EQ(window().标签EX1->caption(), progress(kTitlesPerPage, kTitlesPerPage));
    expectIdleWithGrid();
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_F(CatalogueTest, GiantPostersDecodeToTheirCellAndOversizedOnesShowNoPicture) {
    const auto page = titlesOnPage("dianshi", 1);
    // Neighbours, so that both a PNG and a JPEG address serve each hostile poster.
    const std::map<int, FailureMode> hostile = {
        {2, FailureMode::GiantPoster},
        {3, FailureMode::GiantPoster},
        {5, FailureMode::OversizedPoster},
        {6, FailureMode::OversizedPoster},
    };
    for (auto& [item, mode] : hostile) portal->setFailure(posterTarget(*page[item - 1]), mode);
    startProgram();
    ASSERT_TRUE(waitForLoad());

    // The poster cell in the screen's pixels.
    const QSize cell = QSize(kPosterWidth, kPosterHeight) * qApp->devicePixelRatio();
    IconListBox& grid = *window().图片列表;
    ASSERT_EQ(grid.itemCount(), kTitlesPerPage);
    for (int i = 1; i <= grid.itemCount(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const QImage image = imageForHandle(grid.cellImage(i, 2));
        const auto it = hostile.find(i);
        if (it == hostile.end()) {
            EXPECT_EQ(image.size(), QSize(kPosterWidth, kPosterHeight));
        } else if (it->second == FailureMode::OversizedPoster) {
            EXPECT_TRUE(image.isNull());
            EXPECT_EQ(grid.cellImage(i, 2), kNoImage);
        } else {
            // Fitted into the cell, its height filling it, its proportions kept.
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.height(), cell.height());
            EXPECT_LE(image.width(), cell.width());
            EXPECT_NEAR(double(image.width()) / image.height(),
                        double(kGiantPosterWidth) / kGiantPosterHeight, 1.0 / image.height());
        }
    }
    // Each hostile poster costs its one download, as every other does.
    EXPECT_EQ(sorted(targetsOf(posterRequests())), sorted(posterTargets(page)));
    expectIdleWithGrid();
    EXPECT_TRUE(dialogs->messages().empty());
}

// A poster that trickles in: bigger steps than the portal's default so it arrives in about a
// second, stretched as the waits are in an instrumented build, where the other posters take
// longer too and would otherwise still be coming when it is in.
class SlowPosterTest : public CatalogueTest {
  protected:
    SlowPosterTest() {
        portalOptions.dripBytes = 512;
        // Over HTTP/2 the portal draws every other poster at once, which takes it longer.
        const auto step = std::chrono::milliseconds(e2eScheme() == E2eScheme::Https ? 200 : 20);
        portalOptions.dripIntervalMs = static_cast<int>(scaledTimeout(step).count());
    }
};

TEST_F(SlowPosterTest, ASlowPosterArrivesInItsPlaceWhileTheWindowAnswers) {
    const auto page = titlesOnPage("dianshi", 1);
    portal->setFailure(posterTarget(*page[2]), FailureMode::SlowDrip);
    startProgram();
    // Every other poster is in; the grid loader still waits for item 3.
    ASSERT_TRUE(waitUntil("all but one poster", [&] {
        return window().标签EX1->caption() == progress(kTitlesPerPage, kTitlesPerPage - 1);
    }));
    // The UI thread serves commands meanwhile.
    window().下一页->click();
    EXPECT_EQ(dialogs->messages(), std::vector<std::string>{gbk("请等待上一页面载入完成")});
    flushUiUpdates();
    EXPECT_EQ(window().图片列表->cellImage(3, 2), kNoImage);

    ASSERT_TRUE(waitForLoad());
    expectGridShows(page);
    EXPECT_EQ(sorted(targetsOf(posterRequests())), sorted(posterTargets(page)));
    expectIdleWithGrid();
}

TEST_F(CatalogueTest, StopFlagEndsTheLoaderAndItsTransfersWhichThenTouchNothing) {
    const auto page = titlesOnPage("dianshi", 1);
    portal->setFailure(posterTarget(*page[2]), FailureMode::NoAnswer);
    startProgram();
    ASSERT_TRUE(waitUntil("all but one poster", [&] {
        return window().标签EX1->caption() == progress(kTitlesPerPage, kTitlesPerPage - 1);
    }));
    flushUiUpdates();
    MainWindow& w = window();
    const std::string caption = w.标签EX1->caption();
    EXPECT_EQ(w.图片列表->itemCount(), kTitlesPerPage);
    EXPECT_EQ(w.图片列表->cellImage(3, 2), kNoImage);
    int waiting = 0;  // the connection of the poster that never comes
    for (const LoggedRequest& r : posterRequests()) {
        if (r.target == posterTarget(*page[2])) waiting = r.connectionId;
    }
    ASSERT_NE(waiting, 0);
    ASSERT_TRUE(portal->connectionOpen(waiting));

    requestStop(state());
    // The poster never comes: only the stop flag can end the worker and its transfer.
    ASSERT_TRUE(waitUntil(
        "the workers to end", [&] { return runningWorkers(state()) == 0; },
        std::chrono::seconds(5)));
    // Behind a front the portal sees the front's connection, which the front keeps.
    if (!front) {
        EXPECT_TRUE(waitUntil("the held connection to close",
                              [&] { return !portal->connectionOpen(waiting); }));
    }
    ASSERT_TRUE(waitForIdleWorkers());
    EXPECT_EQ(w.标签EX1->caption(), caption);
    EXPECT_EQ(w.图片列表->itemCount(), kTitlesPerPage);
    EXPECT_EQ(w.图片列表->cellImage(3, 2), kNoImage);
    EXPECT_EQ(state().posterImages.count(), kTitlesPerPage - 1);
    EXPECT_FALSE(state().listReady);
    EXPECT_FALSE(state().detailsReady);
    EXPECT_FALSE(w.图片列表->shown());
    EXPECT_TRUE(w.标签EX1->shown());
    EXPECT_EQ(posterRequests().size(), static_cast<std::size_t>(kTitlesPerPage));
    EXPECT_TRUE(program().shutdown());
}

TEST_F(CatalogueTest, PostersAnsweredOutOfOrderEachLandInTheirOwnCell) {
    const auto page = titlesOnPage("dianshi", 1);
    // Uneven delays, the first posters the slowest, so answers come in another order.
    for (std::size_t i = 0; i < page.size(); ++i) {
        portal->setDelayMs(posterTarget(*page[i]), static_cast<int>((page.size() - i) % 7) * 40);
    }
    startProgram();
    ASSERT_TRUE(waitForLoad());
    expectGridShows(page);
    expectIdleWithGrid();

    // Each cell shows the very picture its own address serves, decoded as the grid decodes it.
    const QSize cell = QSize(kPosterWidth, kPosterHeight) * qApp->devicePixelRatio();
    IconListBox& grid = *window().图片列表;
    for (int i = 1; i <= grid.itemCount(); ++i) {
        const std::string bytes = fetchImage(portal->baseUrl() + posterTarget(*page[i - 1]));
        EXPECT_EQ(imageForHandle(grid.cellImage(i, 2)), decodeImage(bytes, cell)) << "item " << i;
    }
}

// A portal that serves one connection at a time and turns any further one away unanswered.
class OneConnectionTest : public CatalogueTest {
  protected:
    OneConnectionTest() { portalOptions.maxConnections = 1; }
};

TEST_F(OneConnectionTest, APortalThatTakesOneConnectionStillFillsTheGrid) {
    // The limit is on the portal's connections, which behind a front are the front's.
    if (front) GTEST_SKIP() << "the program's connections end at the TLS front";
    const auto page = titlesOnPage("dianshi", 1);
    startProgram();
    ASSERT_TRUE(waitForLoad());
    expectGridShows(page);
    expectIdleWithGrid();
    EXPECT_EQ(window().标签EX1->caption(), progress(kTitlesPerPage, kTitlesPerPage));
    EXPECT_EQ(sorted(targetsOf(posterRequests())), sorted(posterTargets(page)));
}

// List blocks written by hand: titles and poster lines that do not pair up.
TEST_F(CatalogueTest, ItemsWithoutAPosterAddressHaveNoPicture) {
    startProgram();
    ASSERT_TRUE(waitForLoad());
    const auto page = titlesOnPage("dongman", 1);
    auto block = [&](int titles, int posters) {
        std::string html;
        for (int i = 0; i < std::max(titles, posters); ++i) {
            html += "<li class=\"item\">\r\n";
            if (i < posters) {
                html += "<img src=\"" + portal->baseUrl() + posterTarget(*page[i]) + "\">\r\n";
            }
            if (i < titles) html += "<span class=\"s1\">" + gbk(page[i]->title) + "</span>\r\n";
            html += "</li>\r\n";
        }
        return html;
    };
    const struct {
        int titles;
        int posters;
    } cases[] = {{3, 2}, {2, 3}, {0, 2}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.titles) + " titles, " + std::to_string(c.posters) +
                     " posters");
        portal->clearRequestLog();
        state().listBlockHtml = block(c.titles, c.posters);
        state().listReady = false;
        ASSERT_TRUE(startWorker(state(), [this] { gridLoaderEntry(state(), window()); }));
        ASSERT_TRUE(waitForLoad());

        IconListBox& grid = *window().图片列表;
        ASSERT_EQ(grid.itemCount(), c.titles);
        const int withPoster = std::min(c.titles, c.posters);
        for (int i = 1; i <= c.titles; ++i) {
            EXPECT_EQ(getCellText(grid, i, 1), gbk(page[i - 1]->title)) << "item " << i;
            EXPECT_EQ(imageForHandle(grid.cellImage(i, 2)).isNull(), i > withPoster)
                << "item " << i;
        }
        std::vector<const PortalTitle*> fetched(page.begin(), page.begin() + withPoster);
        EXPECT_EQ(sorted(targetsOf(posterRequests())), sorted(posterTargets(fetched)));
        expectIdleWithGrid();
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

}  // namespace
}  // namespace kestrel::test

namespace kestrel::test {
namespace {

// A portal behind a TLS front of its own that offers HTTP/1.1 only, as a server without HTTP/2
// does; on the https scheme the fixture's front would take its place, so the test runs on the
// plain one.
class TlsWithoutHttp2Test : public CatalogueTest {
  protected:
    TlsWithoutHttp2Test() {
        if (e2eScheme() == E2eScheme::Http) {
            portalOptions.publicBase = "https://127.0.0.1:" + std::to_string(frontPort);
        }
    }
    const int frontPort = freeLoopbackPort();
};

TEST_F(TlsWithoutHttp2Test, PostersTakeAtMostSixConnectionsThatShareTheirTlsSessions) {
    if (e2eScheme() != E2eScheme::Http) GTEST_SKIP() << "the fixture's front serves this scheme";
    TestAuthority ca;
    ASSERT_TRUE(ca.ok()) << ca.problem();
    TlsFront h1(ca,
                TlsFrontOptions{.backendPort = portal->port(), .port = frontPort, .http2 = false});
    ASSERT_GT(h1.port(), 0) << h1.errorLog();
    Settings s = programSettings();
    s.caBundle = ca.bundleFile();
    Program p(s);
    installCatalogue(p);
    p.showMainWindow();
    ASSERT_TRUE(waitUntil("the grid", [&] {
        return p.state().listReady && p.state().detailsReady && runningWorkers(p.state()) == 0;
    }));
    flushUiUpdates();
    EXPECT_EQ(p.mainWindow().图片列表->itemCount(), kTitlesPerPage);

    const auto logged = h1.requests();
    std::map<int, bool> resumed;  // client connection -> its TLS session was resumed
    int posters = 0;
    for (const FrontRequest& r : logged) {
        EXPECT_EQ(r.protocol, "http/1.1") << r.path;
        resumed[r.clientPort] = r.sessionResumed;
        if (r.path.rfind("/poster/", 0) == 0) ++posters;
    }
    EXPECT_EQ(posters, kTitlesPerPage);
    EXPECT_GT(resumed.size(), 1u);
    EXPECT_LE(resumed.size(), 6u);
    // The list page's connection makes the one full handshake it must; the posters' resume
    // sessions that the transfers share, each a fresh handle (a session ticket serves one
    // connection: those opened at the same moment may still pay a handshake of their own).
    const int first = logged.front().clientPort;
    EXPECT_FALSE(resumed[first]);
    int resumedConnections = 0;
    for (const auto& [connection, wasResumed] : resumed) resumedConnections += wasResumed ? 1 : 0;
    EXPECT_GE(resumedConnections, 1);
    p.shutdown();
}

}  // namespace
}  // namespace kestrel::test
