// Category pages and paging end to end: the addresses the program asks the portal for, the page
// number it keeps, the busy rule and what a failed page leaves behind.
#include "catalogue/catalogue.h"

#include <QTimer>
#include <cstdint>
#include <limits>
#include <set>

#include "catalogue_fixture.h"

namespace kestrel::test {
namespace {

using std::chrono::milliseconds;

TEST_F(CatalogueTest, StartUpLoadsTheFirstTvSeriesPageWithoutPageNumber) {
    startProgram();
    ASSERT_TRUE(waitForLoad());

    EXPECT_EQ(listTargets(), std::vector<std::string>{firstPageTarget("dianshi")});
    EXPECT_EQ(state().categoryCode, "dianshi");
    EXPECT_EQ(state().pageNumber, 1);
    expectGridShows(titlesOnPage("dianshi", 1));
    expectIdleWithGrid();
    EXPECT_TRUE(dialogs->messages().empty());
}

// run() asks for the start-up page as the program starts, before the main window is built, and
// the window's first load takes that answer: one request, the same grid. The portal answers
// slowly, so the request is seen waiting while the window comes up.
TEST_F(CatalogueTest, TheStartUpPageIsAskedForBeforeTheWindowIsBuiltAndOnlyOnce) {
    portal->setLatencyMs(300);
    Program& p = makeProgram();
    installCatalogue(p);
    bool askedBeforeWindow = false;
    bool createdRan = false;
    std::vector<std::string> targetsAtCreation;
    auto created = p.handlers().mainWindowCreated;
    p.handlers().mainWindowCreated = [&, created](Program& program) {
        askedBeforeWindow = waitUntil(
            "the list page to be asked for", [&] { return !listTargets().empty(); },
            std::chrono::seconds(5));
        targetsAtCreation = listTargets();
        portal->setLatencyMs(0);  // the posters need not wait
        created(program);
        createdRan = true;
    };
    int code = -1;
    QTimer::singleShot(0, [&] {
        const bool loaded =
            waitUntil("the window's creation handler", [&] { return createdRan; }) && waitForLoad();
        EXPECT_TRUE(loaded);
        if (loaded) expectGridShows(titlesOnPage("dianshi", 1));
        window().close();
    });
    code = p.run();

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(askedBeforeWindow);
    EXPECT_EQ(targetsAtCreation, std::vector<std::string>{firstPageTarget("dianshi")});
    EXPECT_EQ(listTargets(), std::vector<std::string>{firstPageTarget("dianshi")});
    EXPECT_TRUE(dialogs->messages().empty());
}

// Each step runs one command on the state the previous steps left.
struct PagingStep {
    const char* what;
    enum { Previous, Next, Jump, Films } command;
    const char* box;    // typed into 跳页编辑框 before a jump
    const char* query;  // what follows the first-page address
    int32_t pageNumber;
    const char* boxAfter;  // nullptr: as typed
    const char* category;
    int portalPage;  // the page the portal serves for that address (0: none)
};

TEST_F(CatalogueTest, PagingCommandsRequestTheExactAddresses) {
    startProgram();
    ASSERT_TRUE(waitForLoad());
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const PagingStep steps[] = {
        {"next from 1", PagingStep::Next, nullptr, "&pageno=2", 2, nullptr, "dianshi", 2},
        {"next from 2", PagingStep::Next, nullptr, "&pageno=3", 3, nullptr, "dianshi", 3},
        {"past the last page", PagingStep::Next, nullptr, "&pageno=4", 4, nullptr, "dianshi", 0},
        {"previous from 4", PagingStep::Previous, nullptr, "&pageno=3", 3, nullptr, "dianshi", 3},
        {"previous from 3", PagingStep::Previous, nullptr, "&pageno=2", 2, nullptr, "dianshi", 2},
        {"previous from 2", PagingStep::Previous, nullptr, "&pageno=1", 1, nullptr, "dianshi", 1},
        {"previous on 1 reloads 1", PagingStep::Previous, nullptr, "&pageno=1", 1, nullptr,
         "dianshi", 1},
        {"jump keeps zeros", PagingStep::Jump, "007", "&pageno=007", 7, nullptr, "dianshi", 0},
        {"jump to 02", PagingStep::Jump, "02", "&pageno=02", 2, nullptr, "dianshi", 2},
        {"jump to 01 writes 1", PagingStep::Jump, "01", "&pageno=1", 1, "1", "dianshi", 1},
        {"jump to 001 writes 1", PagingStep::Jump, "001", "&pageno=1", 1, "1", "dianshi", 1},
        {"jump to 0", PagingStep::Jump, "0", "&pageno=0", 0, nullptr, "dianshi", 0},
        {"previous from 0", PagingStep::Previous, nullptr, "&pageno=-1", -1, nullptr, "dianshi", 0},
        {"next from -1", PagingStep::Next, nullptr, "&pageno=0", 0, nullptr, "dianshi", 0},
        {"jump beyond 32 bits", PagingStep::Jump, "99999999999", "&pageno=99999999999", kMax,
         nullptr, "dianshi", 0},
        {"next at the largest page", PagingStep::Next, nullptr, "&pageno=2147483648", kMax, nullptr,
         "dianshi", 0},
        {"jump to 3", PagingStep::Jump, "3", "&pageno=3", 3, nullptr, "dianshi", 3},
        {"a category on page 3", PagingStep::Films, nullptr, "", 1, nullptr, "dianying", 1},
        {"next in the new category", PagingStep::Next, nullptr, "&pageno=2", 2, nullptr, "dianying",
         2},
    };
    MainWindow& w = window();
    for (const PagingStep& step : steps) {
        SCOPED_TRACE(step.what);
        portal->clearRequestLog();
        switch (step.command) {
            case PagingStep::Previous:
                w.上一页->click();
                break;
            case PagingStep::Next:
                w.下一页->click();
                break;
            case PagingStep::Jump:
                w.跳页编辑框->setContent(step.box);
                flushUiUpdates();
                w.跳页->click();
                break;
            case PagingStep::Films:
                // The category starts on the grid page also from the details page.
                w.选择夹EX1->setCurrentPage(MainWindow::kDetailsPage);
                w.电影按钮->click();
                break;
        }
        ASSERT_TRUE(waitForLoad());
        EXPECT_EQ(listTargets(),
                  std::vector<std::string>{firstPageTarget(step.category) + step.query});
        EXPECT_EQ(state().pageNumber, step.pageNumber);
        EXPECT_EQ(state().categoryCode, step.category);
        if (step.command == PagingStep::Jump) {
            EXPECT_EQ(w.跳页编辑框->content(), step.boxAfter ? step.boxAfter : step.box);
        }
        EXPECT_EQ(w.选择夹EX1->currentPage(), MainWindow::kGridPage);
        EXPECT_EQ(sorted(targetsOf(posterRequests())),
                  sorted(posterTargets(titlesOnPage(step.category, step.portalPage))));
        expectGridShows(titlesOnPage(step.category, step.portalPage));
        expectIdleWithGrid();
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_F(CatalogueTest, EachCategoryButtonLoadsItsFirstPage) {
    startProgram();
    ASSERT_TRUE(waitForLoad());
    MainWindow& w = window();
    const struct {
        Button* button;
        const char* code;
    } buttons[] = {{w.综艺按钮, "zongyi"},
                   {w.动漫按钮, "dongman"},
                   {w.电影按钮, "dianying"},
                   {w.电视剧按钮, "dianshi"}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.code);
        w.下一页->click();  // the category must bring the page number back to 1
        ASSERT_TRUE(waitForLoad());
        portal->clearRequestLog();
        b.button->click();
        ASSERT_TRUE(waitForLoad());
        EXPECT_EQ(listTargets(), std::vector<std::string>{firstPageTarget(b.code)});
        EXPECT_EQ(state().categoryCode, b.code);
        EXPECT_EQ(state().pageNumber, 1);
        expectGridShows(titlesOnPage(b.code, 1));
    }
}

TEST_F(CatalogueTest, JumpWithoutDigitsAsksForDigitsAndLoadsNothing) {
    startProgram();
    ASSERT_TRUE(waitForLoad());
    window().下一页->click();
    ASSERT_TRUE(waitForLoad());
    for (const char* typed : {"", "12a", " 3", "-1", "+2", "3 "}) {
        SCOPED_TRACE(std::string("box \"") + typed + "\"");
        portal->clearRequestLog();
        dialogs->clear();
        window().跳页编辑框->setContent(typed);
        flushUiUpdates();
        window().跳页->click();
        flushUiUpdates();
        EXPECT_EQ(dialogs->messages(), std::vector<std::string>{gbk("请输入数字")});
        EXPECT_EQ(dialogs->requests().at(0).caption, kDefaultMessageCaption);
        EXPECT_TRUE(portal->requestLog().empty());
        EXPECT_EQ(state().pageNumber, 2);
        EXPECT_EQ(window().跳页编辑框->content(), typed);
        expectIdleWithGrid();
    }
}

// Commands pressed while the grid loader runs: the portal answers slowly so the load lasts.
TEST_F(CatalogueTest, CommandsDuringALoadAnswerBusyAndChangeNothing) {
    portal->setLatencyMs(40);
    startProgram();
    ASSERT_TRUE(
        waitUntil("the first poster to be asked for", [&] { return !posterRequests().empty(); }));
    MainWindow& w = window();
    w.跳页编辑框->setContent("2");
    flushUiUpdates();
    Button* commands[] = {w.电视剧按钮, w.电影按钮, w.综艺按钮, w.动漫按钮,
                          w.上一页,     w.下一页,   w.跳页};
    for (Button* b : commands) b->click();
    // Busy comes before the digits test.
    w.跳页编辑框->setContent("x");
    flushUiUpdates();
    w.跳页->click();
    EXPECT_EQ(dialogs->messages(), std::vector<std::string>(8, gbk("请等待上一页面载入完成")));
    EXPECT_FALSE(state().listReady);
    EXPECT_EQ(state().categoryCode, "dianshi");
    EXPECT_EQ(state().pageNumber, 1);
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(listTargets(), std::vector<std::string>{firstPageTarget("dianshi")});
    expectGridShows(titlesOnPage("dianshi", 1));
    portal->setLatencyMs(0);

    // Two quick presses of 下一页 start one load.
    portal->clearRequestLog();
    dialogs->clear();
    w.下一页->click();
    w.下一页->click();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(dialogs->messages(), std::vector<std::string>{gbk("请等待上一页面载入完成")});
    EXPECT_EQ(listTargets(), std::vector<std::string>{firstPageTarget("dianshi") + "&pageno=2"});
    EXPECT_EQ(state().pageNumber, 2);
}

// While a title's details load (the lookup has cleared detailsReady), paging goes on and the
// category buttons are refused; the grid's end sets detailsReady again.
TEST_F(CatalogueTest, PagingWorksWhileDetailsLoadButCategoriesWait) {
    startProgram();
    ASSERT_TRUE(waitForLoad());
    state().detailsReady = false;
    portal->clearRequestLog();
    window().动漫按钮->click();
    EXPECT_EQ(dialogs->messages(), std::vector<std::string>{gbk("请等待上一页面载入完成")});
    EXPECT_EQ(state().categoryCode, "dianshi");
    EXPECT_TRUE(listTargets().empty());

    dialogs->clear();
    window().下一页->click();
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(dialogs->messages().empty());
    EXPECT_EQ(listTargets(), std::vector<std::string>{firstPageTarget("dianshi") + "&pageno=2"});
    EXPECT_TRUE(state().detailsReady);
}

// What the window shows while a command waits for its list page: the busy display comes before
// the fetch for next, and only after it for the jump. The window keeps serving timers meanwhile.
TEST_F(CatalogueTest, JumpShowsTheBusyDisplayOnlyAfterTheFetch) {
    startProgram();
    ASSERT_TRUE(waitForLoad());
    MainWindow& w = window();
    struct Sample {
        bool gridShown;
        bool busyPictureShown;
    };
    std::vector<Sample> samples;
    bool inCommand = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (inCommand) samples.push_back({w.图片列表->shown(), w.图片框EX1->shown()});
    });
    timer.start(5);

    for (bool jump : {false, true}) {
        SCOPED_TRACE(jump ? "jump" : "next");
        samples.clear();
        w.跳页编辑框->setContent("3");
        flushUiUpdates();
        portal->setLatencyMs(150);
        inCommand = true;
        (jump ? w.跳页 : w.下一页)->click();
        inCommand = false;
        // The grid loader runs on, so the busy display shows once the command has returned.
        EXPECT_FALSE(w.图片列表->shown());
        EXPECT_TRUE(w.图片框EX1->shown());
        portal->setLatencyMs(0);
        ASSERT_FALSE(samples.empty()) << "no timer ran while the page was fetched";
        for (const Sample& s : samples) {
            EXPECT_EQ(s.gridShown, jump);
            EXPECT_EQ(s.busyPictureShown, !jump);
        }
        ASSERT_TRUE(waitForLoad());
    }
}

TEST_F(CatalogueTest, UnreachablePortalIsNamedInTheProgressLabelAndNoMessage) {
    const std::string server = E2eTest::server();
    // Whatever serves the public address goes: on https the front as well, which would answer
    // for a portal it cannot reach.
    front.reset();
    portal->stop();
    startProgram();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(window().图片列表->itemCount(), 0);
    expectIdleWithFailure("无法连接 " + server);
    EXPECT_TRUE(state().listBlockHtml.empty());

    // The page number moves on as if the page had loaded.
    window().下一页->click();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(state().pageNumber, 2);
    EXPECT_EQ(window().图片列表->itemCount(), 0);
    expectIdleWithFailure("无法连接 " + server);
    EXPECT_TRUE(dialogs->messages().empty());
}

// A list page that arrives but holds no list block: the grid loader asks for no poster and ends
// with an empty grid, or, when the page failed, with the failure in the progress label. Between
// the failures a good page fills the grid, which each failure must then clear.
TEST_F(CatalogueTest, ListPageWithoutItsBlockGivesAnEmptyGrid) {
    const std::string listPrefix = "/dianshi/list.php";
    portal->setFailure(listPrefix, FailureMode::NoMarkers);
    startProgram();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(window().图片列表->itemCount(), 0);
    EXPECT_TRUE(posterRequests().empty());
    expectIdleWithGrid();

    const std::string server = E2eTest::server();
    const struct {
        FailureMode mode;
        std::string words;  // empty: an answer that holds nothing, shown as an empty grid
    } cases[] = {
        {FailureMode::NoMarkers, ""},
        {FailureMode::NotFound, "服务器错误 404"},
        {FailureMode::Reset, "载入失败 " + server},
        {FailureMode::Garbage, ""},
        {FailureMode::Empty, ""},
    };
    for (const auto& [mode, words] : cases) {
        SCOPED_TRACE(std::string(failureModeName(mode)));
        portal->clearFailures();
        window().电视剧按钮->click();
        ASSERT_TRUE(waitForLoad());
        ASSERT_EQ(window().图片列表->itemCount(), kTitlesPerPage);

        portal->setFailure(listPrefix, mode);
        portal->clearRequestLog();
        window().下一页->click();
        ASSERT_TRUE(waitForLoad());
        EXPECT_EQ(listTargets(),
                  std::vector<std::string>{firstPageTarget("dianshi") + "&pageno=2"});
        EXPECT_EQ(state().pageNumber, 2);
        EXPECT_EQ(window().图片列表->itemCount(), 0);
        EXPECT_EQ(state().posterImages.count(), 0);
        EXPECT_TRUE(posterRequests().empty());
        if (words.empty()) {
            expectIdleWithGrid();
        } else {
            expectIdleWithFailure(words);
        }
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

}  // namespace
}  // namespace kestrel::test
