// Program: the running application. It owns AppState and the main window, opens the play and
// about windows, and routes every event of the three windows to a slot of Handlers.
//
// How a feature library plugs in
// ------------------------------
// The shell knows no catalogue, lookup or playback logic. Each feature library offers one
// function, declared in "<library>/install.h":
//
//     void installCatalogue(Program& program);   // src/catalogue/install.h
//     Lookup& installLookup(Program& program);   // src/lookup/install.h
//     void installPlayback(Program& program);    // src/playback/install.h
//
// which fills the slots it serves, for example
//
//     program.handlers().selectCategory = [](Program& p, const std::string& code) {
//         selectCategory(p, code);
//     };
//
// and may keep objects of its own for the program's life with keepFeature (the lookup keeps its
// document access on mainWindow().超文本浏览框1 and what its handlers and builders share). An
// install function leaves the windows alone: the main window is built when first asked for,
// which run() does after programStarting, so that work needing no window starts before it.
// src/kestrel/main.cpp calls all three install functions, after constructing Program and before
// run(); tests call the ones they need, or fill slots themselves. An empty slot means the event
// does nothing.
//
// Every slot runs on the UI thread. An exception that leaves a slot is caught and dropped at
// this seam: it never reaches Qt's event loop.
#pragma once

#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/about_window.h"
#include "app/ad_block.h"
#include "app/app_state.h"
#include "app/main_window.h"
#include "app/play_window.h"
#include "app/settings.h"
#include "app/workers.h"

namespace kestrel {

class Program;
class EngineIntent;

// Base of an object that a feature keeps alive through Program::keepFeature.
class Feature {
  public:
    virtual ~Feature() = default;
};

struct Handlers {
    // run() is about to build and show the main window: work that needs no window may start
    // (the catalogue asks for its first list page while the window is being built).
    std::function<void(Program&)> programStarting;
    // MainWindow
    std::function<void(Program&)> mainWindowCreated;  // onMainWindowCreated
    // A category button, with its code: "dianshi", "dianying", "zongyi" or "dongman".
    std::function<void(Program&, const std::string& code)> selectCategory;
    std::function<void(Program&)> previousPage;  // 上一页
    std::function<void(Program&)> nextPage;      // 下一页
    std::function<void(Program&)> jumpToPage;    // 跳页
    std::function<void(Program&)> search;        // 搜索按钮
    // Left button down over an item of 图片列表 / 剧集列表, with its 1-based index.
    std::function<void(Program&, int index)> posterPressed;
    std::function<void(Program&, int index)> episodePressed;
    std::function<void(Program&)> showHistory;     // 历史按钮
    std::function<void(Program&)> showFavourites;  // 收藏按钮
    // 图片列表: Enter on item index while MainWindow::enterPlaysItem holds; Delete on it; the
    // context menu over it (0 beside the items) at a point of the screen.
    std::function<void(Program&, int index)> gridItemEnter;
    std::function<void(Program&, int index)> gridItemDelete;
    std::function<void(Program&, int index, QPoint at)> gridMenu;
    std::function<void(Program&)> resumeWatch;      // 继续播放按钮
    std::function<void(Program&)> toggleFavourite;  // 收藏切换按钮
    // Plays an episode of the library straight away, on the line it names when the list of
    // lines still has it (UI thread): 继续播放, and Enter on a history item.
    std::function<void(Program&, const TitleInfo& title, const EpisodeWatch& watch)> playWatch;
    std::function<void(Program&)> manualEntry;  // 手动输入按钮
    std::function<void(Program&)> about;        // 关于 (usually calls Program::openAbout)
    // 超文本浏览框1 finished loading a document, with its address.
    std::function<void(Program&, const std::string& address)> hiddenPageLoaded;
    // 超文本浏览框1's document was refused for its server's certificate ("host[:port]").
    std::function<void(Program&, const std::string& server)> hiddenPageCertificateRefused;

    // PlayWindow: created once per opening; the user picked play line `index` (1-based).
    std::function<void(Program&, PlayWindow&)> playWindowCreated;
    std::function<void(Program&, PlayWindow&, int index)> playLineChanged;
    // The user pressed B in the PlayWindow: blocking off, or on again, for the line's site.
    std::function<void(Program&, PlayWindow&)> adBlockToggled;

    // AboutWindow: built (fill 标签EX1 here), and its label pressed.
    std::function<void(Program&, AboutWindow&)> aboutWindowCreated;
    std::function<void(Program&, AboutWindow&)> aboutLabelPressed;
};

// What the browser engine needs before QApplication exists: the sandbox turned off when the
// program runs as root (the engine refuses to start otherwise).
void prepareProcess();

// The desktop entry's id (without ".desktop") of each edition's executable; the windows carry it
// so the desktop matches them to their entry and icon.
const char* desktopFileId(Edition edition);

class Program {
  public:
    // Installs the text hooks (message pump on the UI thread, message box) and runs
    // initAppState. A QApplication must exist.
    explicit Program(Settings settings);
    // Shuts down if run() or shutdown() has not. After an unclean shut-down the process should
    // end with std::_Exit rather than run the remaining destructors (see main.cpp).
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    AppState& state() { return *state_; }
    const Settings& settings() const { return state_->settings; }
    Handlers& handlers() { return handlers_; }
    // Keeps a feature's object until shut-down, which destroys it once the workers have stopped,
    // before the windows and AppState. Returns the object.
    template <class T>
    T& keepFeature(std::unique_ptr<T> feature) {
        static_assert(std::is_base_of_v<Feature, T>);
        T& kept = *feature;
        features_.push_back(std::move(feature));
        return kept;
    }
    // The filter of advertisements and trackers that both browsers ask; its lists are read from
    // construction on, on a thread of its own.
    AdBlock& adBlock() { return *adBlock_; }
    // The main window, built hidden on the first call (UI thread).
    MainWindow& mainWindow();

    // Shows the main window; its created handler runs once it is shown.
    void showMainWindow();
    // Opens the PlayWindow as an ordinary window. When it is open already it is only restored
    // if minimised, raised and activated; otherwise it is built anew and raises its created
    // handler once shown.
    PlayWindow& openPlayWindow();
    // The open PlayWindow, or nullptr.
    PlayWindow* playWindow() const { return playWindow_.data(); }
    // Shows the AboutWindow as a modal dialog without a parent; returns when it is closed.
    void openAbout();
    // The AboutWindow while openAbout runs, else nullptr.
    AboutWindow* aboutWindow() const { return aboutWindow_.data(); }

    // The whole life of the program: raises programStarting, shows the main window, runs the
    // message loop until the main window closes, then shuts down. Returns the loop's exit code.
    int run();

    // Raises the stop flag, waits up to grace for the workers, deletes every window (and with
    // them every browser) and releases AppState. When a worker is still running after grace,
    // AppState and the main window's controls are left allocated (only the browsers go) and
    // false is returned: the caller should end the process without running destructors.
    // Later calls return the first result.
    bool shutdown(std::chrono::milliseconds grace = kWorkerGrace);
    bool isShutDown() const { return shutDown_; }
    // False once a shut-down had to leave a stuck worker running.
    bool cleanShutdown() const { return cleanShutdown_; }

  private:
    void wireMainWindow();
    template <class Slot, class... Args>
    void dispatch(const Slot& slot, Args&&... args);

    std::unique_ptr<AppState> state_;
    std::unique_ptr<AdBlock> adBlock_;
    Handlers handlers_;
    std::vector<std::unique_ptr<Feature>> features_;
    std::unique_ptr<MainWindow> mainWindow_;
    // The main window's watch for the user's intent; a child of the window.
    QPointer<EngineIntent> intent_;
    QPointer<PlayWindow> playWindow_;
    QPointer<AboutWindow> aboutWindow_;
    bool shutDown_ = false;
    bool cleanShutdown_ = true;
};

}  // namespace kestrel
