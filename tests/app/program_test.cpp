// Program: event routing to the handler slots, the shell's own handlers (back, list focus),
// the play and about windows' lifecycle, shut-down with workers, and worker updates.
#include "app/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "net/stop_flag.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/environment_variable.h"
#include "tests/support/wait_until.h"
#include "text/codepage.h"
#include "text/hooks.h"
#include "ui/dialogs.h"
#include "ui/ui_thread.h"

namespace kestrel::test {
namespace {

using namespace std::chrono_literals;

Settings testSettings(Edition edition = Edition::V14) {
    Settings s;
    // A port nobody listens on: nothing here may reach a server.
    s.catalogueServerBase = "http://127.0.0.1:9";
    s.searchServerBase = "http://127.0.0.1:9";
    s.publisherSiteUrl = "http://127.0.0.1:9/";
    s.displayName = "Kestrel";
    s.edition = edition;
    return s;
}

// Carries out pending deleteLater calls. Calling processEvents without a running event loop does
// not handle DeferredDelete events, so they are sent explicitly first; the null receiver means
// those of every object.
void deliverDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Sends the enter event straight to the widget, so the result does not depend on where the real
// pointer is. The global position is mapped from the same local point to keep the two consistent.
void enter(QWidget* w) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(w, &event);
}

// Builds a fresh Program for each test and destroys it afterwards. w points to that program's
// window and is only valid until the reset in TearDown. The window is not shown by SetUp, so a
// test can fill slots and lists first and then call showMain.
class ProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        program = std::make_unique<Program>(testSettings());
        w = &program->mainWindow();
    }
    void TearDown() override { program.reset(); }
    // ASSERT_TRUE returns from this helper only: when the window is never exposed the failure is
    // recorded, but the calling test goes on.
    void showMain() {
        program->showMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    // Fills the command slots so that each call lands in calls, by name.
    void recordCommands() {
        // The lambdas append to the fixture's calls, which is never emptied on its own; a test
        // that checks one action at a time clears it before each.
        Handlers& h = program->handlers();
        h.selectCategory = [this](Program&, const std::string& code) {
            calls.push_back("cat:" + code);
        };
        h.previousPage = [this](Program&) { calls.push_back("previous"); };
        h.nextPage = [this](Program&) { calls.push_back("next"); };
        h.jumpToPage = [this](Program&) { calls.push_back("jump"); };
        h.search = [this](Program&) { calls.push_back("search"); };
        h.manualEntry = [this](Program&) { calls.push_back("manual"); };
        h.about = [this](Program&) { calls.push_back("about"); };
    }
    std::unique_ptr<Program> program;
    MainWindow* w = nullptr;
    std::vector<std::string> calls;
};

TEST_F(ProgramTest, CreatedHandlerRunsOnceAfterTheWindowIsShown) {
    int created = 0;
    bool visibleThen = false;
    program->handlers().mainWindowCreated = [&](Program& p) {
        ++created;
        visibleThen = p.mainWindow().isVisible();
    };
    showMain();
    EXPECT_TRUE(waitUntil("the browser to be created", [&] { return created > 0; }));
    // Showing the window a second time gives the slot a chance to run again. The events are
    // processed before the count is checked, so that a queued second call would be noticed.
    w->hide();
    program->showMainWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(visibleThen);
}

TEST_F(ProgramTest, ClicksReachTheirSlots) {
    recordCommands();
    showMain();

    struct Click {
        QAbstractButton* button;
        std::string expected;
    };
    // The four category buttons share the selectCategory slot and differ only in the code they
    // pass, so 动漫按钮 is expected to record "cat:dongman". The other buttons each have a slot of
    // their own.
    for (const Click& c : std::vector<Click>{{w->电视剧按钮, "cat:dianshi"},
                                             {w->电影按钮, "cat:dianying"},
                                             {w->综艺按钮, "cat:zongyi"},
                                             {w->动漫按钮, "cat:dongman"},
                                             {w->上一页, "previous"},
                                             {w->下一页, "next"},
                                             {w->跳页, "jump"},
                                             {w->搜索按钮, "search"},
                                             {w->手动输入按钮, "manual"},
                                             {w->关于, "about"}}) {
        calls.clear();
        QTest::mouseClick(c.button, Qt::LeftButton);
        // Compares the whole list, so a click that reaches no slot, two slots or the same slot
        // twice fails as well as one that reaches the wrong slot.
        EXPECT_EQ(calls, std::vector<std::string>{c.expected}) << c.expected;
    }
}

TEST_F(ProgramTest, EnterInABoxRunsTheSlotOfTheButtonBesideIt) {
    recordCommands();
    showMain();

    const struct {
        EditBox* box;
        Qt::Key key;
        std::vector<std::string> expected;
    } cases[] = {
        {w->搜索框, Qt::Key_Return, {"search"}},
        {w->搜索框, Qt::Key_Enter, {"search"}},  // the keypad's Enter
        {w->跳页编辑框, Qt::Key_Return, {"jump"}},
        {w->跳页编辑框, Qt::Key_Enter, {"jump"}},
        {w->搜索框, Qt::Key_Tab, {}},
    };
    // The last row expects an empty list: leaving the box with Tab must not start a search.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box->accessibleName().toStdString() + ", key " + std::to_string(c.key));
        calls.clear();
        QTest::keyClick(c.box, c.key);
        EXPECT_EQ(calls, c.expected);
    }
}

// For each page state the expected ring is the top bar followed by the controls shown on that
// page. The test starts at one end, presses Tab or Shift+Tab and records the focused widget at
// each step, so a control that is skipped, visited twice or out of order shows up as a difference.
TEST_F(ProgramTest, TabGoesRoundTheShownControlsInReadingOrder) {
    showMain();
    // Keyboard focus needs an active window; without one focusWidget() may be null, and the key
    // presses below would have no target.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const std::vector<QWidget*> topBar = {w->电视剧按钮,   w->电影按钮, w->综艺按钮,
                                          w->动漫按钮,     w->历史按钮, w->收藏按钮,
                                          w->手动输入按钮, w->搜索框,   w->搜索按钮};
    // Compares by accessible name, so that a failure prints readable names instead of pointers. A
    // widget without an accessible interface appears as "none".
    auto names = [](const std::vector<QWidget*>& widgets) {
        std::vector<std::string> out;
        for (QWidget* widget : widgets) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
            out.push_back(a ? a->text(QAccessible::Name).toStdString() : "none");
        }
        return out;
    };
    const struct {
        const char* name;
        int page;
        bool backShown;
        std::vector<QWidget*> after;  // the page's controls, after the top bar
        bool libraryShown = false;    // 继续播放按钮 and 收藏切换按钮
    } cases[] = {
        {"grid and paging row",
         MainWindow::kGridPage,
         true,
         {w->图片列表, w->关于, w->上一页, w->下一页, w->跳页编辑框, w->跳页}},
        {"details", MainWindow::kDetailsPage, true, {w->返回按钮, w->剧集列表}},
        {"details, back hidden", MainWindow::kDetailsPage, false, {w->剧集列表}},
        {"details with the library's buttons",
         MainWindow::kDetailsPage,
         true,
         {w->返回按钮, w->继续播放按钮, w->收藏切换按钮, w->剧集列表},
         true},
    };
    for (const auto& c : cases) {
        w->选择夹EX1->setCurrentPage(c.page);
        w->返回按钮->setShown(c.backShown);
        w->继续播放按钮->setShown(c.libraryShown);
        w->收藏切换按钮->setShown(c.libraryShown);
        // Tab stops only at visible controls, so visibility changes that are still queued have to
        // be applied before the walk starts.
        flushUiUpdates();
        std::vector<QWidget*> ring = topBar;
        ring.insert(ring.end(), c.after.begin(), c.after.end());
        // Round the whole ring forward and back: after the last control the first comes again.
        for (bool forward : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (forward ? ", Tab" : ", Shift+Tab"));
            std::vector<QWidget*> expected = ring;
            if (!forward) std::reverse(expected.begin(), expected.end());
            // Repeating the first control at the end tests the wrap-around. On the details page
            // with back hidden, nine top bar controls and 剧集列表 make ten, so expected has eleven
            // entries and the eleventh must be the starting control again.
            expected.push_back(expected.front());
            expected.front()->setFocus(Qt::OtherFocusReason);
            std::vector<QWidget*> seen;
            for (size_t i = 0; i < expected.size(); ++i) {
                // The focus is read before the key is sent: entry 0 is the starting control, and
                // the effect of the last key press is not recorded. The next walk sets its own
                // starting focus, so that leftover does not matter.
                seen.push_back(QApplication::focusWidget());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                                forward ? Qt::NoModifier : Qt::ShiftModifier);
            }
            EXPECT_EQ(names(seen), names(expected));
        }
    }
}

TEST_F(ProgramTest, EmptyOrThrowingSlotsLeaveTheProgramRunning) {
    showMain();
    QTest::mouseClick(w->下一页, Qt::LeftButton);  // no slot: nothing happens
    int after = 0;
    program->handlers().nextPage = [&](Program&) {
        ++after;
        // Throws on every call. A count of two after two clicks shows that the exception was
        // stopped before it could leave Qt's event handling and that the slot was still in place
        // after the first failure.
        throw std::runtime_error("handler failed");
    };
    QTest::mouseClick(w->下一页, Qt::LeftButton);
    QTest::mouseClick(w->下一页, Qt::LeftButton);
    EXPECT_EQ(after, 2);
}

TEST_F(ProgramTest, ItemPressesCarryTheItemIndex) {
    std::vector<int> posters, episodes;
    program->handlers().posterPressed = [&](Program&, int i) { posters.push_back(i); };
    program->handlers().episodePressed = [&](Program&, int i) { episodes.push_back(i); };
    for (IconListBox* list : {w->图片列表, w->剧集列表}) {
        // Gives each list one text element and three items. addItem returns the new item's index,
        // which setCellText needs, and the 1 after it addresses the element added here.
        addLayoutElement(*list, kElementText, 0, 0, 60, 20);
        for (int i = 1; i <= 3; ++i) setCellText(*list, addItem(*list), 1, std::to_string(i));
    }
    showMain();
    // The press goes to the viewport, which is the widget that receives mouse events in a scroll
    // area. Items count from 1, so the centre of itemRect(2) must report 2 and not 1.
    QTest::mousePress(w->图片列表->viewport(), Qt::LeftButton, {},
                      w->图片列表->itemRect(2).center());
    // The episode list lies on the details page, so that page has to be current, and the pending
    // events handled, before one of its items can be pressed.
    w->选择夹EX1->setCurrentPage(MainWindow::kDetailsPage);
    QCoreApplication::processEvents();
    QTest::mousePress(w->剧集列表->viewport(), Qt::LeftButton, {},
                      w->剧集列表->itemRect(3).center());
    EXPECT_EQ(posters, std::vector<int>{2});
    EXPECT_EQ(episodes, std::vector<int>{3});
}

TEST_F(ProgramTest, BackShowsTheGridWithTheKeyboardFocus) {
    showMain();
    w->选择夹EX1->setCurrentPage(MainWindow::kDetailsPage);
    // Puts the focus on a control outside the pages first, so that finding it on the grid later
    // proves that going back moved it there.
    setElementFocus(w->搜索框, true);
    EXPECT_TRUE(
        waitUntil("the search box to take the focus", [&] { return w->搜索框->hasFocus(); }));
    program->state().listReady = false;  // back tests no flag

    // click() leaves the focus where it was (a mouse click would move it to the button, and
    // hiding the details page would then hand it on by itself).
    w->返回按钮->click();
    EXPECT_TRUE(
        waitUntil("the poster grid to take the focus", [&] { return w->图片列表->hasFocus(); }));

    EXPECT_EQ(w->选择夹EX1->currentPage(), MainWindow::kGridPage);
    EXPECT_TRUE(w->图片列表->isVisible());
    EXPECT_TRUE(w->图片列表->hasFocus());
}

TEST_F(ProgramTest, PointerEnteringAListGivesItTheFocus) {
    showMain();
    setElementFocus(w->搜索框, true);
    EXPECT_TRUE(
        waitUntil("the search box to take the focus", [&] { return w->搜索框->hasFocus(); }));

    enter(w->图片列表);
    EXPECT_TRUE(
        waitUntil("the poster grid to take the focus", [&] { return w->图片列表->hasFocus(); }));
    EXPECT_TRUE(w->图片列表->hasFocus());

    // Onto a button and back: the grid takes the focus again.
    setElementFocus(w->搜索框, true);
    EXPECT_TRUE(
        waitUntil("the search box to take the focus", [&] { return w->搜索框->hasFocus(); }));
    // Entering a button in between makes the second entry of the grid a new one, which matters if
    // the program compares it with the control entered last.
    enter(w->下一页);
    enter(w->图片列表);
    EXPECT_TRUE(
        waitUntil("the poster grid to take the focus", [&] { return w->图片列表->hasFocus(); }));
    EXPECT_TRUE(w->图片列表->hasFocus());

    // A hidden widget cannot take the focus, so the episode list's page is shown before the
    // pointer enters it.
    w->选择夹EX1->setCurrentPage(MainWindow::kDetailsPage);
    QCoreApplication::processEvents();
    enter(w->剧集列表);
    EXPECT_TRUE(
        waitUntil("the episode list to take the focus", [&] { return w->剧集列表->hasFocus(); }));
    EXPECT_TRUE(w->剧集列表->hasFocus());
}

TEST_F(ProgramTest, PlayWindowExistsOnceAndIsBuiltAnewAfterClosing) {
    int created = 0;
    program->handlers().playWindowCreated = [&](Program&, PlayWindow& pw) {
        ++created;
        // The caption serves as a marker: reading it back after the second openPlayWindow shows
        // that the content was neither cleared nor built again.
        pw.播放窗口ex->setCaption("playing");
    };
    showMain();

    PlayWindow* first = &program->openPlayWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    // The slot is not assumed to have run when openPlayWindow returns, so the event loop gets time
    // to deliver the call.
    EXPECT_TRUE(waitUntil("the first browser to be created", [&] { return created == 1; }));
    EXPECT_EQ(program->playWindow(), first);

    // Opening again: the same window, restored from the minimised state, not created again.
    first->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(&program->openPlayWindow(), first);
    QCoreApplication::processEvents();
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->播放窗口ex->caption(), "playing") << "it keeps showing what it showed";
    EXPECT_EQ(created, 1);

    // A QPointer turns null when its object is destroyed, so it can be tested after the close,
    // when first must no longer be dereferenced.
    QPointer<PlayWindow> closed = first;
    first->close();
    deliverDeletes();
    EXPECT_TRUE(closed.isNull()) << "closing destroys the window";
    EXPECT_EQ(program->playWindow(), nullptr);

    PlayWindow* second = &program->openPlayWindow();
    EXPECT_TRUE(waitUntil("the second browser to be created", [&] { return created == 2; }));
    // The count proves that a new window was built. Comparing second with first would not, since a
    // new object may be given the address of the destroyed one.
    EXPECT_EQ(created, 2);
    EXPECT_EQ(program->playWindow(), second);
    EXPECT_EQ(second->parentWidget(), nullptr);
    EXPECT_TRUE(w->isEnabled()) << "the main window stays usable";
}

TEST_F(ProgramTest, PlayLineChangesReachTheirSlot) {
    std::vector<int> picked;
    program->handlers().playLineChanged = [&](Program&, PlayWindow&, int i) {
        picked.push_back(i);
    };
    PlayWindow& pw = program->openPlayWindow();
    for (int i = 1; i <= 3; ++i) addComboItem(*pw.播放接口组合框, "line" + std::to_string(i), i);
    // Picks in descending order, so the expected {3, 2} cannot come from the order in which the
    // lines were added. The slot was set before the box was filled, so the exact match also shows
    // that adding lines reports no change.
    pw.播放接口组合框->userSelect(3);
    pw.播放接口组合框->userSelect(2);
    EXPECT_EQ(picked, (std::vector<int>{3, 2}));
}

TEST_F(ProgramTest, AboutIsModalWithoutParentAndRoutesItsLabel) {
    int labelPresses = 0;
    bool filled = false;
    program->handlers().aboutWindowCreated = [&](Program&, AboutWindow& about) {
        about.标签EX1->setCaption("about text");
        filled = true;
    };
    program->handlers().aboutLabelPressed = [&](Program&, AboutWindow&) { ++labelPresses; };
    showMain();

    bool sawModal = false;
    // Starts as a non-null pointer, so the null check at the end can only pass if the timer's
    // function ran and read the real parent.
    QWidget* parent = w;
    // openAbout does not return while the dialog is open, so the checks are scheduled beforehand.
    // The zero timer fires inside the dialog's own event loop, where aboutWindow() is set.
    QTimer::singleShot(0, [&] {
        AboutWindow* about = program->aboutWindow();
        if (!about) return;
        sawModal = QApplication::activeModalWidget() == about && about->isModal();
        parent = about->parentWidget();
        QTest::mousePress(about->标签EX1, Qt::LeftButton);
        // Has to be the last step: it ends the dialog, which lets openAbout return, and about must
        // not be used afterwards.
        about->窗口EX1->closeButton()->click();
    });
    program->openAbout();  // returns once the close button ended the dialog

    EXPECT_TRUE(filled);
    EXPECT_TRUE(sawModal);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(labelPresses, 1);
    EXPECT_EQ(program->aboutWindow(), nullptr);
}

TEST_F(ProgramTest, EscapeClosesTheAboutWindow) {
    showMain();
    bool escaped = false;
    QTimer::singleShot(0, [&] {
        if (AboutWindow* about = program->aboutWindow()) {
            QTest::keyClick(about, Qt::Key_Escape);
            // Records only that the key was sent. Whether Escape or the fallback ended the dialog
            // is told by closedByFallback.
            escaped = true;
        }
    });
    // Should Escape do nothing, the window is closed here so that the test ends.
    bool closedByFallback = false;
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [&] {
        if (AboutWindow* about = program->aboutWindow()) {
            closedByFallback = true;
            about->reject();
        }
    });
    // When Escape works, the test returns before the 3000 ms are over and the local timer is
    // destroyed with it, so its function cannot run after the variables it refers to have gone.
    fallback.start(3000);
    program->openAbout();

    EXPECT_TRUE(escaped);
    EXPECT_FALSE(closedByFallback) << "Escape left the about window open";
    EXPECT_EQ(program->aboutWindow(), nullptr);
}

TEST_F(ProgramTest, HiddenBrowserLoadsReachTheirSlot) {
    std::vector<std::string> loaded;
    program->handlers().hiddenPageLoaded = [&](Program&, const std::string& a) {
        loaded.push_back(a);
    };
    showMain();
    // A page of the program's own: setAddress takes only web addresses.
    w->超文本浏览框1->showLocalPage(QStringLiteral("<p>result</p>"));
    EXPECT_TRUE(waitUntil(
        "the page to load", [&] { return !loaded.empty(); }, 20s));
    // One page must be reported exactly once. The check is fatal because the next line reads
    // loaded[0].
    ASSERT_EQ(loaded.size(), 1u);
    // rfind with position 0 can only match at the start of the text, so this is a prefix test:
    // HTML set by the program itself is loaded as a data: address.
    EXPECT_EQ(loaded[0].rfind("data:", 0), 0u) << loaded[0];
}

TEST_F(ProgramTest, UpdatesFromAWorkerArriveInOrder) {
    showMain();
    AppState& state = program->state();
    MainWindow* window = w;
    addLayoutElement(*window->图片列表, kElementText, 0, 0, 60, 20);
    constexpr int kItems = 40;
    // The worker calls the widget operations directly and relies on them to queue their changes
    // for the UI thread. It captures the window as a plain pointer, which stays valid because the
    // test waits for the worker to end.
    startWorker(state, [&state, window] {
        for (int i = 1; i <= kItems; ++i) {
            window->标签EX1->setCaption(std::to_string(i));
            // The index is needed straight away for setCellText, so addItem has to return it
            // without waiting for the UI thread to update the widget.
            int item = addItem(*window->图片列表, true);
            setCellText(*window->图片列表, item, 1, "title " + std::to_string(i), true);
        }
        refreshList(*window->图片列表);
        // Hiding and showing directly after each other makes the order visible: if the two changes
        // were swapped, the list would end up hidden and the isVisible check below would fail.
        window->图片列表->setShown(false);
        window->图片列表->setShown(true);
        state.listReady = true;
    });
    EXPECT_TRUE(waitUntil("the workers to end", [&] { return runningWorkers(state) == 0; }));
    // The worker has ended, but its last changes may still be queued. They are applied here
    // because the checks below read the widgets themselves.
    flushUiUpdates();

    ASSERT_EQ(window->图片列表->itemCount(), kItems);
    for (int i = 1; i <= kItems; ++i) {
        EXPECT_EQ(getCellText(*window->图片列表, i, 1), "title " + std::to_string(i));
    }
    EXPECT_EQ(window->图片列表->laidOutCount(), kItems);
    EXPECT_EQ(window->标签EX1->text(), QString::number(kItems)) << "the last caption wins";
    EXPECT_TRUE(window->图片列表->isVisible()) << "hide then show, applied in that order";
    EXPECT_TRUE(state.listReady);
}

TEST_F(ProgramTest, ClosingTheMainWindowRaisesTheStopFlag) {
    showMain();
    w->close();
    // The program is still alive after the window has closed, so its state can be read. Workers
    // learn of the close through this flag.
    EXPECT_TRUE(program->state().stopRequested);
}

TEST(ProgramStartTest, EachEditionNamesItsOwnDesktopEntry) {
    // The ids must match the installed entries io.kestrel.Kestrel.desktop and
    // io.kestrel.Kestrel13.desktop, or the desktop shows neither name nor icon for the window.
    for (auto [edition, id] : {std::pair{Edition::V14, "io.kestrel.Kestrel"},
                               std::pair{Edition::V13, "io.kestrel.Kestrel13"}}) {
        // The desktop file name belongs to the whole application, so each turn builds a new
        // Program, which must overwrite the name set by the one before.
        Program program(testSettings(edition));
        EXPECT_EQ(QGuiApplication::desktopFileName(), QString::fromLatin1(id));
    }
}

TEST(ProgramStartTest, TheBrowserSandboxIsOffOnlyForRoot) {
    // Starts with the variable unset; a value inherited from the environment of the test run would
    // otherwise decide the result.
    const EnvironmentVariable sandbox("QTWEBENGINE_DISABLE_SANDBOX", std::nullopt);
    prepareProcess();
    // Compares two truth values, so the same line covers both kinds of run: as user 0 the variable
    // must be set, as user 1000 it must not be.
    EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"), geteuid() == 0);
}

// Shut-down while a worker runs.

// A feature's object that reports its destruction.
struct WatchedFeature : Feature {
    explicit WatchedFeature(std::function<void()> onDestroyed)
        : onDestroyed(std::move(onDestroyed)) {}
    // The callback runs during destruction, so whatever it captured by reference has to outlive
    // the feature.
    ~WatchedFeature() override { onDestroyed(); }
    std::function<void()> onDestroyed;
};

TEST(ProgramShutdownTest, WaitsForAWorkerThatWatchesTheStopFlag) {
    auto program = std::make_unique<Program>(testSettings());
    program->showMainWindow();
    std::atomic<bool> ended{false};
    AppState& state = program->state();
    ASSERT_TRUE(startWorker(state, [&state, &ended] {
        while (!state.stopRequested) std::this_thread::sleep_for(1ms);
        // Keeps the worker busy for a while after it has seen the flag. A shut-down that raised
        // the flag without waiting for the worker's end would return with ended still false.
        std::this_thread::sleep_for(50ms);
        state.listReady = true;  // a last write into the state, after the flag was seen
        ended = true;
    }));
    QPointer<Browser> hidden = program->mainWindow().超文本浏览框1;
    QPointer<PlayWindow> play = &program->openPlayWindow();
    // A feature's objects go once the workers have ended, while AppState still exists.
    std::optional<bool> workerEndedFirst;
    bool stateAliveThen = false;
    program->keepFeature(std::make_unique<WatchedFeature>([&] {
        // Samples ended at the moment of destruction. The optional keeps two failures apart: empty
        // means the feature was never destroyed, false means it was destroyed while the worker was
        // still running.
        workerEndedFirst = ended.load();
        // By now shut-down has raised the flag, so a true answer means the state is still
        // registered with the net library. Once it is released, stopRequested() gives false, as
        // checked further down.
        stateAliveThen = stopRequested();
    }));

    EXPECT_TRUE(program->shutdown());
    EXPECT_TRUE(ended) << "shut-down returned before the worker ended";
    ASSERT_TRUE(workerEndedFirst.has_value()) << "the feature outlived shut-down";
    EXPECT_TRUE(*workerEndedFirst);
    EXPECT_TRUE(stateAliveThen) << "the feature went after AppState was released";
    EXPECT_TRUE(program->cleanShutdown());
    EXPECT_TRUE(hidden.isNull());
    EXPECT_TRUE(play.isNull());
    EXPECT_FALSE(stopRequested()) << "the released state no longer stops transfers";
    EXPECT_TRUE(program->shutdown()) << "a second call gives the first result";
}

TEST(ProgramShutdownTest, ClosingTheMainWindowDuringALoadEndsTheRun) {
    auto program = std::make_unique<Program>(testSettings());
    std::atomic<bool> loading{false};
    std::atomic<bool> ended{false};
    // A created handler that starts a load which only the stop flag ends, then the user closes
    // the main window while it runs.
    program->handlers().mainWindowCreated = [&](Program& p) {
        AppState& state = p.state();
        startWorker(state, [&state, &loading, &ended] {
            loading = true;
            while (!state.stopRequested) std::this_thread::sleep_for(1ms);
            ended = true;
        });
        // The delay leaves time for the worker to start, and the close then happens inside run()'s
        // event loop. With the main window as context object, the call is dropped if the window
        // goes first.
        QTimer::singleShot(50, &p.mainWindow(), [&p] { p.mainWindow().close(); });
    };

    EXPECT_EQ(program->run(), 0);
    EXPECT_TRUE(loading);
    // The worker's loop has no way out but the stop flag, so this shows that closing the window
    // reached the worker.
    EXPECT_TRUE(ended);
    EXPECT_TRUE(program->isShutDown());
    EXPECT_TRUE(program->cleanShutdown());
}

TEST(ProgramShutdownTest, LeavesTheStateToAStuckWorker) {
    auto program = std::make_unique<Program>(testSettings());
    program->showMainWindow();
    // Kept as a plain pointer because the state is still used after shut-down has given up on it
    // and even the program no longer vouches for it.
    AppState* state = &program->state();
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    // This worker ignores stopRequested and waits for release, which only the test sets, so no
    // shut-down can end it by raising the flag.
    ASSERT_TRUE(startWorker(*state, [state, &release, &ended] {
        while (!release) std::this_thread::sleep_for(1ms);
        state->listBlockHtml = "written after shut-down gave up";
        ended = true;
    }));
    QPointer<Browser> hidden = program->mainWindow().超文本浏览框1;
    bool featureDestroyed = false;
    // The program takes ownership, but the returned reference is kept, because the test has to
    // delete the feature itself at the end.
    WatchedFeature& feature = program->keepFeature(
        std::make_unique<WatchedFeature>([&featureDestroyed] { featureDestroyed = true; }));

    // Waits at most 100 ms. The worker cannot end in that time, since release is still false, so
    // the result has to be false.
    EXPECT_FALSE(program->shutdown(100ms));
    EXPECT_FALSE(program->cleanShutdown());
    EXPECT_TRUE(hidden.isNull()) << "browsers go even when the state stays";
    EXPECT_FALSE(ended);
    EXPECT_FALSE(featureDestroyed) << "a stuck worker may still use a feature's objects";

    // The worker finishes later and still finds its state in place.
    release = true;
    // Both conditions are needed: ended is set inside the worker's function, while runningWorkers
    // shows that the worker is also finished as far as the state's own count goes.
    ASSERT_TRUE(
        waitUntil("the stuck worker to end", [&] { return ended && runningWorkers(*state) == 0; }));
    EXPECT_EQ(state->listBlockHtml, "written after shut-down gave up");
    EXPECT_TRUE(stopRequested()) << "transfers stay stopped while the state is left behind";
    // Destroying the program must not destroy the feature either, even though the worker has ended
    // by now; the check that follows covers this.
    program.reset();
    EXPECT_FALSE(featureDestroyed);
    delete &feature;  // left to whoever outlives the program, here the test
    // The state left behind is still registered and its flag is still raised. Without this call
    // stopRequested() would stay true for every later test in the process.
    setStopFlag(nullptr);
}

}  // namespace
}  // namespace kestrel::test
