// The browser engine starts with the first lookup or the first play window, never with the
// program or the catalogue; a lookup asked for while it starts runs once it is ready, and closing
// the program meanwhile ends it as cleanly as any other shut-down.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QTest>
#include <fstream>
#include <optional>

#include "lookup/title_lookup.h"
#include "sample-portal/pages.h"
#include "tests/reliability/reliability_fixture.h"
#include "ui/controls.h"
#include "ui/drawing.h"
#include "ui/icon_list_box.h"
#include "ui/ui_thread.h"

namespace kestrel::test {
namespace {

// Child processes of this one that are the browser engine's helpers.
int engineProcesses() {
    int count = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: comm may hold spaces, so read after its closing bracket.
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        char state = 0;
        int ppid = 0;
        if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        if (ppid == getpid() && comm.rfind("QtWebEngine", 0) == 0) ++count;
    }
    closedir(proc);
    return count;
}

// Whether the browser engine's library is mapped into this process: the program does not link
// it, so only loading the engine module brings it in.
bool engineLibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libQt6WebEngineCore") != std::string::npos) return true;
    }
    return false;
}

// Whether an OpenGL driver is mapped into this process (Mesa's, with the LLVM it compiles
// with); Qt's own OpenGL dispatch libraries, linked by Qt GUI, load none by themselves.
bool openGlDriverMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        for (const char* driver : {"_dri.so", "libGLX_mesa", "libEGL_mesa", "libLLVM"}) {
            if (line.find(driver) != std::string::npos) return true;
        }
    }
    return false;
}

TEST_F(ReliabilityTest, BrowsingTheCatalogueNeverStartsTheEngineTheFirstLookupOrPlayWindowDoes) {
    enum class Starter { Lookup, PlayWindow };
    for (Starter starter : {Starter::Lookup, Starter::PlayWindow}) {
        SCOPED_TRACE(starter == Starter::Lookup ? "lookup" : "play window");
        TearDown();
        SetUp();
        // The helper processes outlive the views of an earlier test in this process; run
        // alone (as ctest runs each test) the process count tells too.
        const bool engineRanBefore = engineProcesses() > 0;
        const bool engineLoadedBefore = engineLibraryMapped();
        startProgram();
        ASSERT_TRUE(waitForGrid());
        pressCategory("dianying");
        ASSERT_TRUE(waitForGrid());
        window().下一页->click();
        ASSERT_TRUE(waitForGrid());
        ASSERT_TRUE(waitForIdleWorkers());  // the catalogue's work is done
        EXPECT_FALSE(window().超文本浏览框1->hasView());
        if (!engineRanBefore) {
            EXPECT_EQ(engineProcesses(), 0);
        }
        if (!engineLoadedBefore) {
            EXPECT_FALSE(engineLibraryMapped());
            // Nor does it make an OpenGL context: the posters are drawn without one.
            EXPECT_FALSE(openGlDriverMapped());
            // Nor read the filter lists, which only the browsers ask.
            EXPECT_FALSE(program().adBlock().started());
        }

        if (starter == Starter::Lookup) {
            pressPoster(1);
            ASSERT_TRUE(waitForDetails());
            EXPECT_TRUE(window().超文本浏览框1->hasView());
        } else {
            program().openPlayWindow();
            PlayWindow* play = waitForPlayWindow();
            ASSERT_NE(play, nullptr);
            EXPECT_TRUE(waitUntil("the play window's browser view",
                                  [&] { return play->播放链接框->hasView(); }));
            EXPECT_FALSE(window().超文本浏览框1->hasView());
        }
        EXPECT_TRUE(waitUntil("the engine's processes", [] { return engineProcesses() > 0; }));
        EXPECT_TRUE(engineLibraryMapped());
        EXPECT_TRUE(program().adBlock().started());
        // The drawing path was chosen as the engine loaded: with OpenGL the views share one
        // context, made before the first view as the engine makes it when it starts with the
        // application; in software the shared context was never made.
        ASSERT_TRUE(drawingPath().has_value());
        ASSERT_NE(QOpenGLContext::globalShareContext(), nullptr);
        EXPECT_EQ(QOpenGLContext::globalShareContext()->isValid(),
                  *drawingPath() == DrawingPath::OpenGl);
        EXPECT_TRUE(dialogs->messages().empty());
    }
}

// The search site's root, asked for with method: the warm requests of intent.
std::optional<LoggedRequest> rootRequest(const std::vector<LoggedRequest>& log,
                                         const std::string& method) {
    for (const auto& r : log) {
        if (r.target == "/" && r.method == method) return r;
    }
    return std::nullopt;
}

// The user's intent starts the engine ahead of the first lookup, each kind of it after a browse
// that has not: nothing is looked up, only the engine made ready, and the first lookup's
// connections opened (the hidden browser's root and the exchange's HEAD). The manual entry's
// intent is to play: it starts the engine alone, and a lookup's intent after it still opens them.
TEST_F(ReliabilityTest, IntentStartsTheEngineBeforeTheFirstLookup) {
    enum class Intent { RestOnPoster, FocusInSearchBox, KeysInGrid, ManualEntry };
    const struct {
        const char* name;
        Intent intent;
    } cases[] = {
        {"the pointer rests on a poster", Intent::RestOnPoster},
        {"the focus enters the search box", Intent::FocusInSearchBox},
        {"a key moves in the grid", Intent::KeysInGrid},
        {"the manual entry opens", Intent::ManualEntry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        startProgram();
        ASSERT_TRUE(waitForGrid());
        MainWindow& w = window();
        ASSERT_FALSE(w.超文本浏览框1->hasView());
        switch (c.intent) {
            case Intent::RestOnPoster:
                QTest::mouseMove(w.图片列表->viewport(), w.图片列表->itemRect(1).center());
                break;
            case Intent::FocusInSearchBox:
                w.activateWindow();
                w.搜索框->setFocus(Qt::MouseFocusReason);
                break;
            case Intent::KeysInGrid:
                QTest::keyClick(w.图片列表, Qt::Key_Right);
                break;
            case Intent::ManualEntry:
                dialogs->queueAnswer({.accepted = false, .input = {}});
                w.手动输入按钮->click();
                break;
        }
        EXPECT_TRUE(waitUntil("the engine's view", [&] { return w.超文本浏览框1->hasView(); }));
        EXPECT_TRUE(engineLibraryMapped());
        if (c.intent == Intent::ManualEntry) {
            ASSERT_TRUE(waitForIdleWorkers());
            EXPECT_FALSE(rootRequest(portal->requestLog(), "HEAD").has_value());
            EXPECT_FALSE(rootRequest(portal->requestLog(), "GET").has_value());
            // From outside the poster: the pointer may rest on it from an earlier round.
            QTest::mouseMove(w.图片列表->viewport(),
                             w.图片列表->itemRect(1).topLeft() - QPoint(2, 2));
            QTest::mouseMove(w.图片列表->viewport(), w.图片列表->itemRect(1).center());
        }
        EXPECT_TRUE(waitUntil("the warm requests", [&] {
            const auto log = portal->requestLog();
            return rootRequest(log, "GET").has_value() && rootRequest(log, "HEAD").has_value();
        }));
        EXPECT_TRUE(requestsTo("/index.php").empty());
    }
}

// Intent asks the search server for its root twice and for nothing else: the hidden browser's
// readied page (GET) and the program's own exchange (HEAD), each opening the connection its
// side of the first lookup then rides. The first lookup loads its own search page whether it
// comes while that page is being readied or once it is ready: its result is the title pressed,
// never a report of the readied page.
TEST_F(ReliabilityTest, TheFirstLookupAfterIntentEndsOnItsOwnTitle) {
    const struct {
        const char* name;
        bool settled;  // the warm requests have been answered before the press
    } moments[] = {{"pressed as the engine starts", false}, {"pressed once it has settled", true}};
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        TearDown();
        SetUp();
        startProgram();
        ASSERT_TRUE(waitForGrid());
        portal->clearRequestLog();
        MainWindow& w = window();
        // From outside the poster, so that the pointer moves onto it in every round.
        QTest::mouseMove(w.图片列表->viewport(), w.图片列表->itemRect(1).topLeft() - QPoint(2, 2));
        QTest::mouseMove(w.图片列表->viewport(), w.图片列表->itemRect(1).center());
        ASSERT_TRUE(waitUntil("the engine's view", [&] { return w.超文本浏览框1->hasView(); }));
        if (m.settled) {
            ASSERT_TRUE(waitUntil("the warm requests", [&] {
                const auto log = portal->requestLog();
                return rootRequest(log, "GET").has_value() && rootRequest(log, "HEAD").has_value();
            }));
            ASSERT_TRUE(waitForIdleWorkers());
            QTest::qWait(300);  // the readied page's document is in
            EXPECT_EQ(portal->requestLog().size(), 2u);
        }

        const auto page = titlesOnPage("dianshi", 1);
        ASSERT_FALSE(page.empty());
        pressPoster(1);
        ASSERT_TRUE(waitForDetails());
        ASSERT_TRUE(waitForIdleWorkers());
        EXPECT_EQ(state().selectedTitle, gbk(page[0]->title));
        ASSERT_FALSE(state().resultLinks.empty());
        EXPECT_EQ(state().resultLinks.back(), titleUrl(portal->baseUrl(), *page[0]));
        EXPECT_EQ(w.剧集列表->itemCount(), page[0]->expectedEpisodes());
        const auto searches = requestsTo("/index.php");
        EXPECT_EQ(searches.size(), 2u);  // the browser's, and the synopsis
        EXPECT_TRUE(dialogs->messages().empty());
        // Once per run, and the lookup asks for no root of its own; a press before the readied
        // page's request has gone out drops that page, and with it the request.
        int roots = 0;
        for (const auto& r : portal->requestLog()) roots += r.target == "/" ? 1 : 0;
        const auto warmGet = rootRequest(portal->requestLog(), "GET");
        const auto warmHead = rootRequest(portal->requestLog(), "HEAD");
        ASSERT_TRUE(warmHead.has_value());
        EXPECT_EQ(roots, warmGet.has_value() ? 2 : 1);
        if (m.settled) {
            ASSERT_TRUE(warmGet.has_value());
            // The browser's search page on the browser's warm connection, the title page on the
            // exchange's.
            const auto titles = requestsTo("/title/");
            ASSERT_FALSE(searches.empty());
            ASSERT_FALSE(titles.empty());
            EXPECT_EQ(searches.front().connectionId, warmGet->connectionId);
            EXPECT_EQ(titles.front().connectionId, warmHead->connectionId);
        }
    }
}

// A poster click and then a search, both before the engine has answered anything: the engine
// starts once, the lookups queue behind it, and the last one is the one that ends on screen.
TEST_F(ReliabilityTest, LookupsAskedForWhileTheEngineStartsRunOnceItIsReady) {
    startProgram();
    ASSERT_TRUE(waitForGrid());
    const auto page = titlesOnPage("dianshi", 1);
    ASSERT_GE(page.size(), 3u);
    ASSERT_FALSE(window().超文本浏览框1->hasView());
    portal->clearRequestLog();

    pressPoster(1);
    window().搜索框->setContent(gbk(page[2]->title));
    window().搜索按钮->click();
    ASSERT_TRUE(waitForDetails());
    ASSERT_TRUE(waitForIdleWorkers());  // a late chain of the first lookup has landed by now

    const std::string base = portal->baseUrl();
    const std::string wanted = titleUrl(base, *page[2]);
    EXPECT_EQ(state().selectedTitle, gbk(page[2]->title));
    ASSERT_FALSE(state().resultLinks.empty());
    EXPECT_EQ(state().resultLinks.back(), wanted);
    const auto titles = requestsTo("/title/");
    ASSERT_FALSE(titles.empty());
    for (const auto& r : titles) EXPECT_EQ(base + r.target, wanted);
    EXPECT_EQ(window().剧集列表->itemCount(), page[2]->expectedEpisodes());
    EXPECT_TRUE(dialogs->messages().empty());
}

// Closing the program right after the first lookup has started the engine.
TEST_F(ReliabilityTest, ClosingWhileTheEngineStartsEndsCleanly) {
    const struct {
        const char* name;
        int pumpMs;  // how far the engine has come when the window closes
    } moments[] = {{"at once", 0}, {"while it starts", 150}};
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        TearDown();
        SetUp();
        startProgram();
        ASSERT_TRUE(waitForGrid());
        ASSERT_FALSE(window().超文本浏览框1->hasView());
        pressPoster(1);
        pumpFor(std::chrono::milliseconds(m.pumpMs));
        EXPECT_TRUE(closeAndEndCleanly());
        EXPECT_TRUE(program().cleanShutdown());
        EXPECT_TRUE(dialogs->messages().empty());
    }
}

}  // namespace
}  // namespace kestrel::test
