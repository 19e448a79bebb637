// The library through the whole program against the sample portal: a watch recorded and shown
// after a restart, "继续播放" on the same episode and line, a favourite that gains episodes, and
// removal and clearing; and a library file that cannot serve.
#include "catalogue/library_views.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/user_library.h"
#include "catalogue/install.h"
#include "lookup/install.h"
#include "lookup/title_library.h"
#include "net/fetch.h"
#include "playback/install.h"
#include "tests/library/library_fixture.h"
#include "tests/playback/play_window_driver.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/loopback_server.h"
#include "ui/convert.h"
#include "ui/icon_list_box.h"
#include "ui/ui_thread.h"

namespace kestrel::test {
namespace {

class LibraryRoad : public E2eTest {
  protected:
    // A program with every feature, its window showing the first page of TV series.
    LibraryViews& start() {
        Program& p = makeProgram();
        installCatalogue(p);
        installLookup(p);
        installPlayback(p);
        LibraryViews& views = installLibraryViews(p);
        p.showMainWindow();
        EXPECT_TRUE(waitUntil("the first page of TV series", [&] {
            return p.state().listReady && p.mainWindow().图片列表->itemCount() == kTitlesPerPage;
        }));
        return views;
    }

    // Presses grid item index and waits for the title's whole episode list.
    void openItem(int index, int episodes) {
        Program& p = program();
        pressItem(*p.mainWindow().图片列表, index);
        ASSERT_TRUE(waitUntil("the title's whole episode list", [&] {
            return p.state().detailsReady && p.mainWindow().剧集列表->itemCount() == episodes &&
                   p.mainWindow().收藏切换按钮->isVisible();
        }));
    }

    // Plays episode n on line `line` and waits until the library has recorded it.
    void play(int n, int line) {
        Program& p = program();
        pressEpisode(p, n);
        PlayWindow* w = waitForPlayWindow(p);
        ASSERT_NE(w, nullptr);
        if (line != 1) w->播放接口组合框->userSelect(line);
        ASSERT_TRUE(closePlayWindow(p));
        p.state().library->drain();
        flushUiUpdates();
    }

    void press(Button* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        flushUiUpdates();
    }

    // Presses 历史 or 收藏 and waits for the view's rows (and, for the favourites, the start of
    // their check).
    void showView(Button* button) {
        press(button);
        ASSERT_TRUE(
            waitUntil("the view's rows", [&] { return program().state().listReady.load(); }));
    }

    // Changes made by the writer have landed, what they tell the UI thread has run, and so have
    // the reads of the view they refreshed.
    void settle() {
        for (int round = 0; round < 2; ++round) {
            program().state().library->drain();
            flushUiUpdates();
            QCoreApplication::processEvents();
        }
    }

    // Makes grid item index the keyboard's, as the arrow keys do.
    void selectByKeys(int index) {
        IconListBox& grid = *program().mainWindow().图片列表;
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Home);
        for (int i = 0; i < index && grid.currentItem() != index; ++i) {
            QTest::keyClick(&grid, Qt::Key_Right);
        }
        ASSERT_EQ(grid.currentItem(), index);
    }

    // Right-clicks `on` at `at`; inspect runs inside the menu that shows, which it closes unless
    // it chose an entry.
    void rightClickOn(QWidget& on, QPoint at, const std::function<void(QMenu&)>& inspect) {
        bool ran = false;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                ran = true;
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_NE(menu, nullptr) << "no menu showed";
                inspect(*menu);
                if (menu->isVisible()) menu->close();
            },
            Qt::QueuedConnection);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, on.mapToGlobal(at));
        QCoreApplication::sendEvent(&on, &event);
        // Without a menu nothing ran the queued look: it runs now, and says so.
        if (!ran) QCoreApplication::processEvents();
        EXPECT_TRUE(ran);
    }

    // What an item shows beside its cells (the model's roles), in program text.
    static std::string shown(IconListBox& list, int index, IconListModel::Role role) {
        return fromQString(list.items().data(list.items().index(index - 1), role).toString());
    }

    std::string gridTitle(int index) {
        return getCellText(*program().mainWindow().图片列表, index, 1);
    }
};

TEST_F(LibraryRoad, AWatchShowsInTheHistoryAfterARestart) {
    const PortalTitle& title = *titlesOnPage("dianshi", 1)[1];
    start();
    openItem(2, title.expectedEpisodes());
    play(1, 1);
    play(3, 1);
    closeProgram();

    LibraryViews& views = start();
    MainWindow& w = program().mainWindow();
    showView(w.历史按钮);
    ASSERT_EQ(w.图片列表->itemCount(), 1);
    EXPECT_EQ(gridTitle(1), gbk(title.title));
    EXPECT_EQ(shown(*w.图片列表, 1, IconListModel::SecondLineRole), gbk("看到第3集"));
    ASSERT_EQ(views.history.size(), 1u);
    EXPECT_FALSE(views.history[0].title.poster.empty()) << "the poster is kept small";
    EXPECT_NE(w.图片列表->cellImage(1, 2), kNoImage);

    // Opened from the history, the title's episodes show what was watched.
    openItem(1, title.expectedEpisodes());
    EXPECT_TRUE(w.继续播放按钮->isVisible());
    EXPECT_EQ(w.收藏切换按钮->caption(), kFavouriteOff);
    for (int i = 1; i <= title.expectedEpisodes(); ++i) {
        const std::string mark = i == 3 ? kLastMark : i == 1 ? kWatchedMark : "";
        EXPECT_EQ(shown(*w.剧集列表, i, IconListModel::MarkRole), mark) << i;
    }
}

TEST_F(LibraryRoad, ContinuePlaysTheSameEpisodeOnTheSameLine) {
    start();
    MainWindow& w = program().mainWindow();
    const PortalTitle& title = *titlesOnPage("dianshi", 1)[0];
    openItem(1, title.expectedEpisodes());
    EXPECT_FALSE(w.继续播放按钮->isVisible()) << "nothing watched yet";
    const std::string episode = getCellText(*w.剧集列表, 2, 2);
    play(2, 2);
    closeProgram();

    start();
    MainWindow& again = program().mainWindow();
    openItem(1, title.expectedEpisodes());
    ASSERT_TRUE(again.继续播放按钮->isVisible());
    portal->clearRequestLog();
    press(again.继续播放按钮);
    PlayWindow* play = waitForPlayWindow(program());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->播放链接框->address(), parseLine(portal->baseUrl(), 2) + episode);
    EXPECT_EQ(play->播放接口组合框->currentSelection(), 2);
    // The portal was asked for the episode on line 2.
    ASSERT_TRUE(waitUntil("the episode asked of line 2",
                          [&] { return !requestsTo("/parse/2/?url=" + episode).empty(); }));
    ASSERT_TRUE(closePlayWindow(program()));

    // Enter on the history item does the same, straight from the grid.
    press(again.返回按钮);
    showView(again.历史按钮);
    ASSERT_EQ(again.图片列表->itemCount(), 1);
    selectByKeys(1);
    QTest::keyClick(again.图片列表, Qt::Key_Return);
    play = waitForPlayWindow(program());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->播放链接框->address(), parseLine(portal->baseUrl(), 2) + episode);
}

TEST_F(LibraryRoad, AFavouriteThatGainsEpisodesIsMarkedUntilOpened) {
    LibraryViews& views = start();
    MainWindow& w = program().mainWindow();
    const PortalTitle& title = *titlesOnPage("dianshi", 1)[3];
    const int own = title.expectedEpisodes();
    openItem(4, own);
    press(w.收藏切换按钮);
    EXPECT_EQ(w.收藏切换按钮->caption(), kFavouriteOn);
    settle();

    showView(w.收藏按钮);
    ASSERT_EQ(w.图片列表->itemCount(), 1);
    EXPECT_EQ(gridTitle(1), gbk(title.title));
    ASSERT_TRUE(waitForIdleWorkers());
    EXPECT_EQ(views.checkMarks[views.favourites[0].titleId], "") << "no new episode yet";

    // Two episodes more on the portal: the next check marks the favourite.
    fetchPage(portal->baseUrl() + "/control/episodes?title=" + title.id +
              "&count=" + std::to_string(own + 2));
    press(w.电视剧按钮);
    ASSERT_TRUE(
        waitUntil("the category's grid", [&] { return program().state().listReady.load(); }));
    showView(w.收藏按钮);
    ASSERT_TRUE(waitForIdleWorkers());
    const std::int64_t id = views.favourites.at(0).titleId;
    EXPECT_EQ(views.checkMarks[id], gbk("更新至第" + std::to_string(own + 2) + "集 · 新2"));
    EXPECT_EQ(shown(*w.图片列表, 1, IconListModel::MarkRole), views.checkMarks[id]);

    // Opening it clears the mark, also after a restart.
    openItem(1, own + 2);
    settle();
    press(w.返回按钮);
    settle();
    EXPECT_EQ(views.favourites.at(0).newEpisodes(), 0);
    closeProgram();
    LibraryViews& later = start();
    showView(program().mainWindow().收藏按钮);
    ASSERT_TRUE(waitForIdleWorkers());
    ASSERT_EQ(later.favourites.size(), 1u);
    EXPECT_EQ(later.favourites[0].newEpisodes(), 0);
    EXPECT_EQ(later.checkMarks[later.favourites[0].titleId], "");

    // A title page that fails says why on that item alone.
    portal->setFailure("/title/" + title.id, FailureMode::ServerError);
    press(program().mainWindow().电视剧按钮);
    ASSERT_TRUE(
        waitUntil("the category's grid", [&] { return program().state().listReady.load(); }));
    showView(program().mainWindow().收藏按钮);
    ASSERT_TRUE(waitForIdleWorkers());
    EXPECT_EQ(later.checkMarks[later.favourites[0].titleId], gbk("服务器错误 500"));
    EXPECT_EQ(shown(*program().mainWindow().图片列表, 1, IconListModel::MarkRole),
              gbk("服务器错误 500"));
}

// One favourite's title page comes late, after the user paged the favourites: its answer marks
// its poster when the page shown holds it, and no other poster when it does not. What it found
// is kept in the library either way.
TEST_F(LibraryRoad, ACheckAnswerThatComesAfterPagingMarksItsOwnPosterOnly) {
    const PortalTitle& late = *titlesOnPage("dianshi", 1)[0];
    const PortalTitle& other = *titlesOnPage("dianshi", 1)[1];
    const int seen = late.expectedEpisodes();
    fetchPage(portal->baseUrl() + "/control/episodes?title=" + late.id +
              "&count=" + std::to_string(seen + 2));
    const std::string latePage = fetchPage(portal->baseUrl() + "/title/" + late.id + ".html");
    ASSERT_FALSE(latePage.empty());
    const std::string mark = gbk("更新至第" + std::to_string(seen + 2) + "集 · 新2");

    // The late title page, held until the test lets it go.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    LoopbackServer gate;
    gate.http().Get("/late.html", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
        res.set_content(latePage, "text/html");
    });
    gate.start();
    const auto letGo = [&] {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    };
    // However the test ends, a failed wait's included, the held page is let go before the
    // server stops: the server waits for its handlers.
    struct LetGoAtEnd {
        std::function<void()> letGo;
        ~LetGoAtEnd() { letGo(); }
    } letGoAtEnd{letGo};

    struct Case {
        const char* name;
        bool backToFirstPage;
    };
    const Case cases[] = {
        {"the page shown holds its poster", false},
        {"the page shown does not", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(std::filesystem::path(libraryPath).parent_path());
        std::filesystem::create_directories(std::filesystem::path(libraryPath).parent_path());
        TitleInfo info;
        {
            Library library = Library::open(libraryPath);
            // The oldest favourite, alone on the second page behind a full first one.
            info.key = {late.category, gbk(late.title)};
            info.searchTitle = info.key.name;
            info.pageAddress = gate.url("/late.html");
            ASSERT_TRUE(library.addFavourite(info, seen, 1));
            for (int n = 1; n <= kLibraryPageSize; ++n) {
                TitleInfo title;
                title.key = {other.category, gbk(other.title) + std::to_string(n)};
                title.searchTitle = gbk(other.title);
                title.pageAddress = portal->baseUrl() + "/title/" + other.id + ".html";
                ASSERT_TRUE(library.addFavourite(title, other.expectedEpisodes(), 1 + n));
            }
        }
        const std::size_t asked = gate.targets().size();
        LibraryViews& views = start();
        MainWindow& w = program().mainWindow();
        showView(w.收藏按钮);
        ASSERT_TRUE(waitUntil("the late title page asked for",
                              [&] { return gate.targets().size() > asked; }));
        press(w.下一页);
        ASSERT_TRUE(waitUntil("the second page", [&] {
            return program().state().listReady.load() && w.图片列表->itemCount() == 1;
        }));
        ASSERT_EQ(gridTitle(1), info.key.name);
        if (c.backToFirstPage) {
            press(w.上一页);
            ASSERT_TRUE(waitUntil("the first page", [&] {
                return program().state().listReady.load() &&
                       w.图片列表->itemCount() == kLibraryPageSize;
            }));
        }
        letGo();
        ASSERT_TRUE(waitForIdleWorkers());
        settle();
        if (c.backToFirstPage) {
            for (int i = 1; i <= kLibraryPageSize; ++i) {
                EXPECT_EQ(shown(*w.图片列表, i, IconListModel::MarkRole), "") << i;
            }
            press(w.下一页);
            ASSERT_TRUE(waitUntil("the second page again", [&] {
                return program().state().listReady.load() && w.图片列表->itemCount() == 1;
            }));
        }
        EXPECT_EQ(shown(*w.图片列表, 1, IconListModel::MarkRole), mark);
        EXPECT_EQ(views.favourites.at(0).title.key, info.key);
        closeProgram();
        std::optional<int> kept;
        for (const FavouriteItem& item : Library::open(libraryPath).allFavourites()) {
            if (item.title.key == info.key) kept = item.episodesFound;
        }
        EXPECT_EQ(kept, seen + 2) << "the count the check found is kept";
        std::lock_guard lock(mutex);
        open = false;
    }
}

TEST_F(LibraryRoad, OneEntryRemovedThenTheWholeHistoryClearedAfterAConfirmation) {
    start();
    MainWindow& w = program().mainWindow();
    for (int item : {1, 2, 3}) {
        openItem(item, titlesOnPage("dianshi", 1)[item - 1]->expectedEpisodes());
        play(1, 1);
        press(w.返回按钮);
    }
    showView(w.历史按钮);
    ASSERT_EQ(w.图片列表->itemCount(), 3);
    EXPECT_EQ(gridTitle(1), gbk(titlesOnPage("dianshi", 1)[2]->title)) << "most recent first";

    selectByKeys(2);
    QTest::keyClick(w.图片列表, Qt::Key_Delete);
    settle();
    ASSERT_EQ(w.图片列表->itemCount(), 2);
    EXPECT_EQ(gridTitle(1), gbk(titlesOnPage("dianshi", 1)[2]->title));
    EXPECT_EQ(gridTitle(2), gbk(titlesOnPage("dianshi", 1)[0]->title));

    // Cancel keeps everything; OK clears.
    dialogs->queueAnswer({.accepted = false, .input = {}});
    clearHistory(program());
    settle();
    EXPECT_EQ(w.图片列表->itemCount(), 2);
    clearHistory(program());
    settle();
    EXPECT_EQ(w.图片列表->itemCount(), 0);
    ASSERT_FALSE(dialogs->requests().empty());
    EXPECT_EQ(dialogs->requests().back().text, kClearHistoryQuestion);
}

TEST_F(LibraryRoad, AFileThatIsNoDatabaseIsNamedKeptAndMovedAsideOnlyWhenAsked) {
    std::filesystem::create_directories(std::filesystem::path(libraryPath).parent_path());
    std::ofstream(libraryPath) << "not a database";
    start();
    MainWindow& w = program().mainWindow();
    openItem(1, titlesOnPage("dianshi", 1)[0]->expectedEpisodes());
    play(1, 1);  // nothing can be recorded; nothing fails
    press(w.返回按钮);
    showView(w.历史按钮);
    EXPECT_FALSE(w.图片列表->isVisible());
    EXPECT_EQ(w.标签EX1->caption(), kProblemPrefix + "\r\n" + gbk("文件不是数据库"));
    EXPECT_EQ(readWholeFile(libraryPath), "not a database");

    ASSERT_TRUE(program().state().library->canStartAfresh());
    const std::string moved = program().state().library->startAfresh(1798761600);
    EXPECT_EQ(moved, libraryPath + ".corrupt-20270101-000000");
    EXPECT_TRUE(program().state().library->problemWords().empty());
}

// Where the file cannot be read the grid gives way to the words that say why; a right-click
// there offers what the grid's menu offers, starting afresh among it, which moves the file aside
// and shows the new, empty history.
TEST_F(LibraryRoad, StartingAfreshIsInReachWhereTheWordsStandInsteadOfTheGrid) {
    const std::filesystem::path folder = std::filesystem::path(libraryPath).parent_path();
    std::filesystem::create_directories(folder);
    std::ofstream(libraryPath) << "not a database";
    start();
    MainWindow& w = program().mainWindow();
    showView(w.历史按钮);
    ASSERT_TRUE(w.标签EX1->isVisible());
    ASSERT_FALSE(w.图片列表->isVisible());

    rightClickOn(*w.标签EX1, w.标签EX1->rect().center(), [](QMenu& menu) {
        QAction* afresh = nullptr;
        for (QAction* action : menu.actions()) {
            if (action->text() == QStringLiteral("重新开始历史记录")) afresh = action;
        }
        ASSERT_NE(afresh, nullptr);
        ASSERT_TRUE(afresh->isEnabled());
        menu.setActiveAction(afresh);
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    ASSERT_TRUE(waitUntil("the new, empty history",
                          [&] { return w.图片列表->isVisible() && !w.标签EX1->isVisible(); }));
    EXPECT_EQ(w.图片列表->itemCount(), 0);
    EXPECT_TRUE(program().state().library->problemWords().empty());
    std::vector<std::string> movedAside;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("library.sqlite3.corrupt-")) movedAside.push_back(entry.path());
    }
    ASSERT_EQ(movedAside.size(), 1u);
    EXPECT_EQ(readWholeFile(movedAside[0]), "not a database");
}

// Another kestrel (here a child process) holds the library file, readers shut out too, when a
// view is first pressed: the UI thread waits for nothing. The view shows the busy display and
// holds the other commands back until its rows come, once the file is free. The favourites'
// read takes every favourite, posters and all, for their check.
TEST_F(LibraryRoad, AViewOfAFileAnotherProcessHoldsLeavesTheUiThreadFree) {
    const std::vector<PortalTitle>& titles = portalTitles();
    std::filesystem::create_directories(std::filesystem::path(libraryPath).parent_path());
    {
        Library library = Library::open(libraryPath);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            TitleInfo title;
            title.key = {titles[i].category, gbk(titles[i].title)};
            title.searchTitle = title.key.name;
            title.pageAddress = portal->baseUrl() + "/title/" + titles[i].id + ".html";
            title.poster = std::string(Library::kMaxPosterBytes / 2, 'p');
            const auto at = static_cast<std::int64_t>(i + 1);
            ASSERT_TRUE(library.addFavourite(title, titles[i].expectedEpisodes(), at));
            EpisodeWatch watch;
            watch.episodeLabel = "1";
            watch.episodeAddress = portal->baseUrl() + "/video/" + titles[i].id + "-1.html";
            watch.watchedAt = at;
            ASSERT_TRUE(library.recordWatch(title, watch));
        }
    }
    const std::size_t pageRows = std::min<std::size_t>(titles.size(), kLibraryPageSize);

    struct Case {
        const char* name;
        Button* MainWindow::*button;
        GridView view;
    };
    const Case cases[] = {
        {"history", &MainWindow::历史按钮, GridView::History},
        {"favourites", &MainWindow::收藏按钮, GridView::Favourites},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program opens the file on its first use: the view's.
        LibraryViews& views = start();
        MainWindow& w = program().mainWindow();
        // Held for less than the busy timeout, so that the view's read gets the file after it.
        HeldFile held(libraryPath, std::chrono::seconds(3));
        ASSERT_TRUE(held.waitHeld());

        press(w.*c.button);
        bool answered = false;
        bool answeredWhileHeld = false;
        bool viewWaited = false;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                answered = true;
                answeredWhileHeld = !held.releasing();
                viewWaited = !program().state().listReady && w.图片框EX1->isVisible();
            },
            Qt::QueuedConnection);
        EXPECT_TRUE(waitUntil("the UI thread to answer", [&] { return answered; }));
        EXPECT_TRUE(answeredWhileHeld) << "the UI thread waited for the file";
        EXPECT_TRUE(viewWaited) << "the view showed before its rows came";

        EXPECT_TRUE(waitUntil("the view's rows", [&] {
            return program().state().listReady.load() && w.图片列表->itemCount() > 0;
        }));
        EXPECT_EQ(views.view, c.view);
        EXPECT_EQ(static_cast<std::size_t>(w.图片列表->itemCount()), pageRows);
        EXPECT_EQ(gridTitle(1), gbk(titles.back().title)) << "most recent first";
        if (c.view == GridView::Favourites) {
            // Every favourite was checked, not only the page shown.
            ASSERT_TRUE(waitForIdleWorkers());
            EXPECT_EQ(views.checkMarks.size(), titles.size());
        }
        held.release();
        closeProgram();
    }
}

// A right-click on the grid while another kestrel holds the file, before the view's rows came:
// the menu shows at once, with starting afresh disabled until the file's opening says whether it
// applies (here it does not, and the entry goes).
TEST_F(LibraryRoad, TheGridMenuShowsAtOnceAndLearnsWhetherToOfferStartingAfresh) {
    struct Menu {
        bool whileHeld = false;
        std::vector<std::pair<QString, bool>> entries;  // the visible ones, and enabled
    };
    // Right-clicks the grid's first poster.
    auto rightClick = [&](const std::function<void(QMenu&)>& inspect) {
        IconListBox& grid = *program().mainWindow().图片列表;
        rightClickOn(*grid.viewport(), grid.itemRect(1).center(), inspect);
    };
    auto entries = [](QMenu& menu) {
        std::vector<std::pair<QString, bool>> out;
        for (QAction* action : menu.actions()) {
            if (action->isVisible()) out.emplace_back(action->text(), action->isEnabled());
        }
        return out;
    };
    const QString afresh = QStringLiteral("重新开始历史记录");
    const QString clear = QStringLiteral("清空历史记录…");

    std::filesystem::create_directories(std::filesystem::path(libraryPath).parent_path());
    Library::open(libraryPath)
        .recordWatch({{"dianshi", gbk(titlesOnPage("dianshi", 1)[0]->title)}, "", "", ""}, {});
    start();
    MainWindow& w = program().mainWindow();
    {
        // Held for less than the busy timeout: the writer opens the file once it is free.
        HeldFile held(libraryPath, std::chrono::seconds(3));
        ASSERT_TRUE(held.waitHeld());
        press(w.历史按钮);
        Menu before, after;
        rightClick([&](QMenu& menu) {
            before.whileHeld = !held.releasing();
            before.entries = entries(menu);
            // Once the file is open, the entry is either enabled or gone.
            EXPECT_TRUE(waitUntil("the menu to learn of the file", [&] {
                const auto now = entries(menu);
                return std::find(now.begin(), now.end(), std::pair{afresh, false}) == now.end();
            }));
            after.entries = entries(menu);
        });
        EXPECT_TRUE(before.whileHeld) << "the menu waited for the file";
        EXPECT_NE(std::find(before.entries.begin(), before.entries.end(), std::pair{afresh, false}),
                  before.entries.end());
        EXPECT_EQ(std::count_if(after.entries.begin(), after.entries.end(),
                                [&](const auto& e) { return e.first == afresh; }),
                  0)
            << "a sound file is not started afresh";
        EXPECT_NE(std::find(after.entries.begin(), after.entries.end(), std::pair{clear, true}),
                  after.entries.end());
        ASSERT_TRUE(waitUntil("the view's rows", [&] {
            return program().state().listReady.load() && w.图片列表->itemCount() == 1;
        }));
    }
}

// The details page is often the library's first use. While another kestrel holds the file the
// page answers and shows its episodes, but neither button, since it cannot tell yet whether
// there is a watch to resume or which way the toggle points; once the file is free the row comes
// with the marks, "继续播放" and the favourite's caption.
TEST_F(LibraryRoad, TheDetailsPageOfAFileAnotherProcessHoldsShowsItsRowOnceTheFileIsFree) {
    const PortalTitle& title = *titlesOnPage("dianshi", 1)[1];
    std::filesystem::create_directories(std::filesystem::path(libraryPath).parent_path());
    {
        Library library = Library::open(libraryPath);
        TitleInfo info;
        info.key = {"dianshi", gbk(title.title)};
        info.searchTitle = info.key.name;
        ASSERT_TRUE(library.addFavourite(info, title.expectedEpisodes(), 1));
        EpisodeWatch watch;
        watch.episodeLabel = "2";
        watch.episodeAddress = episodeUrl(portal->baseUrl(), title, "2");
        watch.watchedAt = 2;
        ASSERT_TRUE(library.recordWatch(info, watch));
    }
    start();
    MainWindow& w = program().mainWindow();
    HeldFile held(libraryPath);
    ASSERT_TRUE(held.waitHeld());

    pressItem(*w.图片列表, 2);
    ASSERT_TRUE(waitUntil("the title's whole episode list", [&] {
        return program().state().detailsReady &&
               w.剧集列表->itemCount() == title.expectedEpisodes();
    }));
    flushUiUpdates();
    EXPECT_FALSE(w.继续播放按钮->isVisible());
    EXPECT_FALSE(w.收藏切换按钮->isVisible());
    EXPECT_EQ(shown(*w.剧集列表, 2, IconListModel::MarkRole), "");

    held.release();
    ASSERT_TRUE(waitUntil("the title's row", [&] { return w.收藏切换按钮->isVisible(); }));
    EXPECT_TRUE(w.继续播放按钮->isVisible());
    EXPECT_EQ(w.收藏切换按钮->caption(), kFavouriteOn);
    EXPECT_EQ(shown(*w.剧集列表, 2, IconListModel::MarkRole), kLastMark);
}

// A history item says how far the user got: the episode, and the place in it once one is known.
TEST(LibraryViewTexts, AHistoryItemSaysHowFarTheUserGot) {
    EpisodeWatch watch;
    watch.episodeLabel = "3";
    EXPECT_EQ(watchedUpTo(watch), gbk("看到第3集"));
    watch.positionMs = 754'900;
    EXPECT_EQ(watchedUpTo(watch), gbk("看到第3集 12:34"));
}

}  // namespace
}  // namespace kestrel::test
