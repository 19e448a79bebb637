// The title lookup end to end: poster clicks and the search box against the sample portal, the
// hidden browser isolating the result block, synopsis and poster, and the episode builders.
#include "lookup/title_lookup.h"

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>

#include "app/busy.h"
#include "lookup/install.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/pages.h"
#include "tests/support/e2e_fixture.h"
#include "text/codepage.h"
#include "ui/ui_thread.h"

namespace kestrel::test {
namespace {

struct Episode {
    std::string label;
    std::string address;
};

// Every byte of the UTF-8 text as %XX, the way the portal must receive a search.
std::string everyBytePercent(const std::string& utf8) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : utf8) out += {'%', hex[b >> 4], hex[b & 15]};
    return out;
}

const PortalTitle& title(const char* id) {
    const PortalTitle* t = findTitleById(id);
    if (t == nullptr) throw std::runtime_error(std::string("no title ") + id);
    return *t;
}

class TitleLookup : public E2eTest {
  protected:
    MainWindow& w() { return program().mainWindow(); }
    AppState& state() { return program().state(); }

    void startProgram(const SearchPageBounds& bounds = {}) {
        Program& p = makeProgram();
        installLookup(p, bounds);
        p.showMainWindow();
        ASSERT_TRUE(waitUntil("the main window to show", [&] { return w().isVisible(); }));
        // No catalogue is installed: the grid is idle as after a load.
        state().listReady = true;
        state().detailsReady = true;
    }

    // The grid as the catalogue leaves it: one item per title, the title in column 1.
    void showGrid(const std::vector<std::string>& utf8Titles) {
        IconListBox& grid = *w().图片列表;
        clearItems(grid);
        if (grid.layout().empty()) addLayoutElement(grid, kElementText, 0, 0, 100, 30);
        for (const auto& t : utf8Titles) setCellText(grid, addItem(grid, true), 1, gbk(t), true);
        refreshList(grid);
        flushUiUpdates();
    }

    void pressPoster(int index) {
        w().选择夹EX1->setCurrentPage(MainWindow::kGridPage);
        pressItem(*w().图片列表, index);
    }

    void search(const std::string& utf8) {
        w().搜索框->setContent(gbk(utf8));
        flushUiUpdates();
        QTest::mouseClick(w().搜索按钮, Qt::LeftButton);
    }

    // Until the builders have finished the list.
    bool waitForEpisodes() {
        const bool done = waitUntil("the whole episode list", [&] {
            return w().剧集分组框->titleText() == kAllEpisodesCaption &&
                   state().detailsReady.load();
        });
        flushUiUpdates();
        return done;
    }

    std::vector<Episode> episodes() {
        flushUiUpdates();
        std::vector<Episode> out;
        IconListBox& list = *w().剧集列表;
        for (int i = 1; i <= list.itemCount(); ++i)
            out.push_back({getCellText(list, i, 1), getCellText(list, i, 2)});
        return out;
    }

    // Checks the list against the portal's model of the title.
    void expectEpisodesOf(const PortalTitle& t) {
        const std::vector<Episode> list = episodes();
        ASSERT_EQ(static_cast<int>(list.size()), t.expectedEpisodes());
        const std::string videos = portal->plainBaseUrl() + "/video/" + t.id + "/";
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].label, std::to_string(i + 1));
            if (t.category == "dianying" && !t.filmLink) {
                EXPECT_EQ(list[i].address, "");
            } else {
                EXPECT_EQ(list[i].address.rfind(videos, 0), 0u) << list[i].address;
            }
        }
    }
};

TEST_F(TitleLookup, PosterClicksListEveryScheme) {
    startProgram();
    // Each scheme and its cross-cases; the number of title page fetches shows how far the chain
    // of builders went (film 1; tabs 1, year list 2, site list or nothing 3).
    const struct {
        const char* id;
        int fetches;
    } cases[] = {
        {"ds001", 1},  // 40 numbered tabs
        {"ds004", 2},  // year list
        {"ds005", 3},  // site list of three
        {"ds006", 3},  // no scheme: empty list
        {"ds007", 2},  // tabs indented by 19 spaces: the year list wins
        {"ds008", 1},  // tabs numbered from 0 with gaps: labels are positions
        {"ds003", 1},  // GBK declared in capitals: not converted, still found
        {"ds009", 1},  // a UTF-8 page
        {"df001", 1},  // film
        {"df003", 1},  // film without its block: one item without an address
        {"zy001", 2}, {"dm002", 3},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) names.push_back(title(c.id).title);
    showGrid(names);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const PortalTitle& t = title(cases[i].id);
        SCOPED_TRACE(t.id);
        state().categoryCode = t.category;
        pressPoster(static_cast<int>(i) + 1);
        EXPECT_EQ(w().选择夹EX1->currentPage(), MainWindow::kDetailsPage);
        EXPECT_FALSE(w().返回按钮->shown());  // hidden until the list is complete
        ASSERT_TRUE(waitForEpisodes());
        expectEpisodesOf(t);
        EXPECT_TRUE(w().返回按钮->shown());
        EXPECT_EQ(requestsTo("/title/" + t.id + ".html").size(),
                  static_cast<size_t>(cases[i].fetches));
        EXPECT_EQ(state().selectedTitle, gbk(t.title));
        if (t.id == "ds001") {
            const std::vector<Episode> list = episodes();
            EXPECT_EQ(list.back().address, portal->plainBaseUrl() + "/video/ds001/40.html");
            EXPECT_TRUE(waitUntil("the episode list to take the focus",
                                  [&] { return w().剧集列表->hasFocus(); }));
        }
    }
    EXPECT_TRUE(dialogs->messages().empty());

    // The layout is given once however many builders ran: the number alone is drawn; the
    // address is the item's address role, read back as column 2.
    const std::vector<LayoutElement> layout = w().剧集列表->layout();
    ASSERT_EQ(layout.size(), 1u);
    EXPECT_EQ(std::make_tuple(layout[0].left, layout[0].top, layout[0].width, layout[0].height,
                              layout[0].alignment, layout[0].textColour),
              std::make_tuple(0, 0, 60, 35, 4, 0));
    flushUiUpdates();
    const IconListModel& model = w().剧集列表->items();
    ASSERT_GT(model.rowCount(), 0);
    const int last = model.rowCount();
    EXPECT_EQ(model.index(last - 1).data(IconListModel::AddressRole).toString().toStdString(),
              getCellText(*w().剧集列表, last, 2));
    EXPECT_FALSE(getCellText(*w().剧集列表, last, 2).empty());

    // The title page goes out with the request's default headers in their order.
    const auto requests = requestsTo("/title/ds001.html");
    ASSERT_FALSE(requests.empty());
    const std::vector<std::string> defaults = {"User-Agent",      "Accept",       "Accept-Encoding",
                                               "Accept-Language", "Content-Type", "Cache-Control"};
    std::vector<std::string> sent;
    for (const auto& [name, value] : requests.front().headers) {
        if (std::find(defaults.begin(), defaults.end(), name) != defaults.end())
            sent.push_back(name);
    }
    EXPECT_EQ(sent, defaults);
}

TEST_F(TitleLookup, SearchBoxRoad) {
    startProgram();
    state().categoryCode = "dianshi";

    search("");
    ASSERT_EQ(dialogs->requests().size(), 1u);
    EXPECT_EQ(dialogs->requests()[0].text, kNoSearchTextMessage);
    EXPECT_EQ(dialogs->requests()[0].icon, MessageIcon::None);
    EXPECT_EQ(dialogs->requests()[0].caption, kDefaultMessageCaption);
    dialogs->clear();

    // An unknown Chinese title: its UTF-8 bytes reach the portal, and nothing is found.
    const std::string unknown = "没有这部剧";
    search(unknown);
    EXPECT_TRUE(w().返回按钮->shown());
    ASSERT_TRUE(waitUntil("the message box", [&] { return !dialogs->requests().empty(); }));
    EXPECT_EQ(dialogs->requests()[0].text, kNoResultMessage);
    EXPECT_EQ(dialogs->requests()[0].caption, kNoResultCaption);
    EXPECT_EQ(dialogs->requests()[0].icon, MessageIcon::Information);
    auto searches = requestsTo("/index.php");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].target, "/index.php?kw=" + everyBytePercent(unknown));
    EXPECT_TRUE(requestsTo("/title/").empty());
    EXPECT_TRUE(state().resultImages.empty());  // the decoy of the page is not a result
    EXPECT_TRUE(state().detailsReady.load());
    EXPECT_EQ(w().剧集分组框->titleText(), kWaitingCaption);
    dialogs->clear();
    portal->clearRequestLog();

    // A title of ASCII letters: every byte still goes out as %XX.
    const PortalTitle& t = title("ds002");
    search(t.title);
    ASSERT_TRUE(waitForEpisodes());
    searches = requestsTo("/index.php");
    ASSERT_GE(searches.size(), 1u);
    EXPECT_EQ(searches[0].target, "/index.php?kw=" + everyBytePercent(t.title));
    EXPECT_EQ(state().searchUrl, portal->baseUrl() + searches[0].target);
    expectEpisodesOf(t);
    // Only the first exact b-mainpic block: its two links to the title and its poster.
    EXPECT_EQ(state().resultLinks, TextList(2, titleUrl(portal->baseUrl(), t)));
    EXPECT_EQ(state().resultImages, TextList{posterUrl(portal->baseUrl(), t)});
    // The attribute value as text: no quotes, no separating space, references decoded.
    EXPECT_EQ(w().剧情标签->caption(), gbk(t.synopsis));
    EXPECT_TRUE(w().剧情海报->hasPicture());

    // Reports that follow the isolation (the engine may report the document our write made),
    // and the blank page, start nothing: no second chain, no no-result message.
    emit w().超文本浏览框1->pageLoaded(state().searchUrl);
    emit w().超文本浏览框1->pageLoaded("about:blank");
    ASSERT_TRUE(waitForIdleWorkers());  // a chain they started has ended
    EXPECT_TRUE(dialogs->messages().empty());
    EXPECT_EQ(requestsTo("/title/").size(), 1u);
    EXPECT_EQ(state().resultImages, TextList{posterUrl(portal->baseUrl(), t)});
    EXPECT_TRUE(state().detailsReady.load());

    // A search while the details are loading is refused.
    state().detailsReady = false;
    search("ds001");
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_EQ(dialogs->messages()[0], kBusyMessage);
    EXPECT_EQ(state().selectedTitle, gbk(t.title));
    state().detailsReady = true;
}

TEST_F(TitleLookup, AGiantPosterFitsItsBoxAndAnOversizedOneLeavesItEmpty) {
    startProgram();
    state().categoryCode = "dianshi";
    const PortalTitle& t = title("ds002");
    const std::string poster = posterUrl(portal->baseUrl(), t).substr(portal->baseUrl().size());
    const struct {
        FailureMode mode;
        bool shown;
    } cases[] = {{FailureMode::GiantPoster, true}, {FailureMode::OversizedPoster, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(failureModeName(c.mode)));
        portal->setFailure(poster, c.mode);
        search(t.title);
        ASSERT_TRUE(waitForEpisodes());
        flushUiUpdates();
        PictureBox& box = *w().剧情海报;
        EXPECT_EQ(box.hasPicture(), c.shown);
        if (c.shown) {
            // The whole picture, its proportions kept, as tall as the box.
            const QSize shown = box.pixmap().size();
            EXPECT_EQ(shown.height(), box.height());
            EXPECT_NEAR(double(shown.width()) / shown.height(), 4000.0 / 6000.0,
                        1.0 / shown.height());
        }
        EXPECT_EQ(w().剧情标签->caption(), gbk(t.synopsis));
    }
}

TEST_F(TitleLookup, RapidPosterClicksEndOnTheLastTitle) {
    startProgram();
    portal->setLatencyMs(30);
    state().categoryCode = "dianshi";
    // ds005 walks the whole chain; the unknown title finds nothing.
    showGrid({title("ds005").title, title("ds001").title, title("ds004").title,
              title("ds002").title, "没有这部剧"});
    const int order[] = {1, 2, 3, 1, 4};
    const int pauses[] = {0, 250, 40, 600, 0};
    for (size_t i = 0; i < std::size(order); ++i) {
        pumpFor(std::chrono::milliseconds(pauses[i]));
        pressPoster(order[i]);
    }
    ASSERT_TRUE(waitForEpisodes());
    ASSERT_TRUE(waitForIdleWorkers());  // older chains have landed, if they ever do
    expectEpisodesOf(title("ds002"));
    EXPECT_EQ(w().剧集分组框->titleText(), kAllEpisodesCaption);

    // A chain left behind by a lookup that finds nothing still frees the search button.
    pressPoster(1);
    ASSERT_TRUE(waitUntil("the lookup to start",
                          [&] { return !state().detailsReady.load(); }));  // its chain runs
    pressPoster(5);
    ASSERT_TRUE(waitUntil("the message box", [&] { return !dialogs->messages().empty(); }));
    EXPECT_EQ(dialogs->messages().back(), kNoResultMessage);
    ASSERT_TRUE(waitUntil("the lookup to end", [&] { return state().detailsReady.load(); }));
    ASSERT_TRUE(waitForIdleWorkers());
    EXPECT_EQ(w().剧集列表->itemCount(), 0);
    EXPECT_EQ(w().剧集分组框->titleText(), kWaitingCaption);
}

// A search page that runs past its time or size bound: the load is abandoned and the lookup
// ends as nothing found, with no builder; the next lookup works as usual.
TEST_F(TitleLookup, SearchPagePastItsBoundsEndsAsNothingFound) {
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        FailureMode mode;
        SearchPageBounds bounds;
        // One of the portal's hostile search pages instead of its own.
        std::string hostile;
    } cases[] = {
        // Far more markup than the size bound, long before the time bound could end it.
        {"size",
         FailureMode::HugeBody,
         {.time = milliseconds(600000), .documentChars = 256 * 1024},
         {}},
        // A page that is never answered, and one that trickles in for minutes.
        {"time, no answer", FailureMode::NoAnswer, {.time = milliseconds(1500)}, {}},
        {"time, slow drip", FailureMode::SlowDrip, {.time = milliseconds(1500)}, {}},
        // A renderer that stops answering while its page loads is given up long before the
        // time bound.
        {"renderer stopped", FailureMode::None, {.time = milliseconds(600000)}, "hang"},
    };
    const PortalTitle& t = title("ds002");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        startProgram(c.bounds);
        state().categoryCode = "dianshi";
        portal->setFailure("/index.php", c.mode);
        const std::string base = state().settings.searchServerBase;
        if (!c.hostile.empty()) state().settings.searchServerBase += "/hostile/search/" + c.hostile;
        search(t.title);
        ASSERT_TRUE(waitUntil("the message box", [&] { return !dialogs->requests().empty(); }));
        // The page went with its load before the box showed: nothing is left to report it.
        EXPECT_FALSE(w().超文本浏览框1->hasView());
        ASSERT_TRUE(waitForIdleWorkers());
        ASSERT_EQ(dialogs->requests().size(), 1u);
        EXPECT_EQ(dialogs->requests()[0].text, kNoResultMessage);
        EXPECT_EQ(dialogs->requests()[0].caption, kNoResultCaption);
        EXPECT_EQ(dialogs->requests()[0].icon, MessageIcon::Information);
        EXPECT_TRUE(requestsTo("/title/").empty());
        EXPECT_TRUE(state().detailsReady.load());
        EXPECT_EQ(w().剧集列表->itemCount(), 0);

        portal->clearFailures();
        state().settings.searchServerBase = base;
        dialogs->clear();
        search(t.title);
        ASSERT_TRUE(waitForEpisodes());
        expectEpisodesOf(t);
        EXPECT_TRUE(dialogs->requests().empty());
    }
}

}  // namespace
}  // namespace kestrel::test
