#include "app/program.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>
#include <utility>

#include "app/engine_intent.h"
#include "engine/engine_view.h"
#include "net/authorities.h"
#include "net/http_request.h"
#include "platform/platform.h"
#include "text/hooks.h"
#include "ui/drawing.h"
#include "ui/ui_thread.h"

namespace kestrel {

void prepareProcess() {
    // No Qt::AA_ShareOpenGLContexts: with it the application would make its OpenGL context, and
    // load the machine's OpenGL driver, at start, for a grid of posters. The engine's views get
    // their shared context when the engine loads, if they draw with OpenGL at all.
    if (runsAsAdministrator()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

const char* desktopFileId(Edition edition) {
    return edition == Edition::V13 ? "io.kestrel.Kestrel13" : "io.kestrel.Kestrel";
}

template <class Slot, class... Args>
void Program::dispatch(const Slot& slot, Args&&... args) {
    if (!slot || shutDown_) return;
    // A copy: the handler may replace its own slot while it runs.
    Slot run = slot;
    try {
        run(*this, std::forward<Args>(args)...);
    } catch (...) {
        // Nothing a handler throws may unwind through Qt's event loop.
    }
}

Program::Program(Settings settings) : state_(std::make_unique<AppState>()) {
    setPumpHook([] {
        if (onUiThread()) QCoreApplication::processEvents();
    });
    setDrawingChoice(drawingChoiceFromText(settings.drawing).value_or(DrawingChoice::Auto),
                     settings.verbose);
    initAppState(*state_, std::move(settings));
    // What the settings checked may have gone since; the program then trusts the system's
    // store alone and says so.
    const std::string& bundle = state_->settings.caBundle;
    const bool added = trustAddedAuthorities(bundle);
    if (!added) {
        qWarning("kestrel: no certificates can be read from %s", bundle.c_str());
        trustAddedAuthorities({});
    }
    trustAddedAuthoritiesInBrowsers(added ? QString::fromStdString(bundle) : QString());
    // The lists are read while the engine starts, so they are ready before the first page of
    // either browser and a program that never opens one never holds them.
    adBlock_ = std::make_unique<AdBlock>(state_->settings);
    beforeEngineLoads([filter = adBlock_.get()] { filter->start(); });
    QGuiApplication::setDesktopFileName(
        QString::fromLatin1(desktopFileId(state_->settings.edition)));
}

MainWindow& Program::mainWindow() {
    if (!mainWindow_) {
        mainWindow_ = std::make_unique<MainWindow>(state_->settings, nullptr, adBlock_.get());
        wireMainWindow();
    }
    return *mainWindow_;
}

Program::~Program() {
    // The engine outlives the program in a process that makes another: it must not start the
    // reading of a filter that is gone.
    beforeEngineLoads({});
    if (!shutDown_) shutdown();
}

void Program::wireMainWindow() {
    MainWindow& w = *mainWindow_;
    w.onCreated = [this] { dispatch(handlers_.mainWindowCreated); };
    w.onClosed = [this] {
        // Transfers in flight end now, so the loop can stop without waiting on a server.
        requestStop(*state_);
        QCoreApplication::quit();
    };
    auto onClick = [this](Button* button, auto fn) {
        QObject::connect(button, &QPushButton::clicked, mainWindow_.get(), fn);
    };
    struct Category {
        Button* button;
        const char* code;
    };
    for (Category c : {Category{w.电视剧按钮, "dianshi"}, Category{w.电影按钮, "dianying"},
                       Category{w.综艺按钮, "zongyi"}, Category{w.动漫按钮, "dongman"}}) {
        onClick(c.button,
                [this, code = std::string(c.code)] { dispatch(handlers_.selectCategory, code); });
    }
    onClick(w.上一页, [this] { dispatch(handlers_.previousPage); });
    onClick(w.下一页, [this] { dispatch(handlers_.nextPage); });
    onClick(w.跳页, [this] { dispatch(handlers_.jumpToPage); });
    onClick(w.搜索按钮, [this] { dispatch(handlers_.search); });
    // Enter in a box does what the button beside it does, through the same slot.
    auto onEnter = [this](EditBox* box, auto fn) {
        QObject::connect(box, &QLineEdit::returnPressed, mainWindow_.get(), fn);
    };
    onEnter(w.搜索框, [this] { dispatch(handlers_.search); });
    onEnter(w.跳页编辑框, [this] { dispatch(handlers_.jumpToPage); });
    // The engine starts on the user's intent, ahead of the first lookup's click.
    // The title pages come from the search server through the program's own exchange, whose
    // first connection there is opened by a HEAD on the same intent; its answer is of no use,
    // and a failure leaves the lookup to connect by itself.
    intent_ =
        new EngineIntent(w.超文本浏览框1, w.图片列表, w.搜索框, state_->settings.searchServerBase,
                         mainWindow_.get(), [this, site = state_->settings.searchServerBase] {
                             startWorker(*state_, [site] {
                                 sendHttpRequest({.url = site + "/", .method = HttpMethod::kHead});
                             });
                         });
    onClick(w.手动输入按钮, [this] {
        // The link typed next plays in a browser: the engine starts while the user types.
        if (intent_ != nullptr) intent_->shown();
        dispatch(handlers_.manualEntry);
    });
    onClick(w.历史按钮, [this] { dispatch(handlers_.showHistory); });
    onClick(w.收藏按钮, [this] { dispatch(handlers_.showFavourites); });
    onClick(w.继续播放按钮, [this] { dispatch(handlers_.resumeWatch); });
    onClick(w.收藏切换按钮, [this] { dispatch(handlers_.toggleFavourite); });
    w.onGridEnter = [this](int index) { dispatch(handlers_.gridItemEnter, index); };
    w.onGridDelete = [this](int index) { dispatch(handlers_.gridItemDelete, index); };
    w.onGridMenu = [this](int index, QPoint at) { dispatch(handlers_.gridMenu, index, at); };
    onClick(w.关于, [this] { dispatch(handlers_.about); });
    QObject::connect(w.图片列表, &IconListBox::itemPressed, mainWindow_.get(),
                     [this](int index) { dispatch(handlers_.posterPressed, index); });
    QObject::connect(w.剧集列表, &IconListBox::itemPressed, mainWindow_.get(),
                     [this](int index) { dispatch(handlers_.episodePressed, index); });
    QObject::connect(
        w.超文本浏览框1, &Browser::pageLoaded, mainWindow_.get(),
        [this](const std::string& address) { dispatch(handlers_.hiddenPageLoaded, address); });
    QObject::connect(w.超文本浏览框1, &Browser::certificateRefused, mainWindow_.get(),
                     [this](const std::string& server) {
                         dispatch(handlers_.hiddenPageCertificateRefused, server);
                     });
}

void Program::showMainWindow() {
    MainWindow& w = mainWindow();
    w.show();
    w.raise();
    w.activateWindow();
}

PlayWindow& Program::openPlayWindow() {
    if (PlayWindow* open = playWindow_.data()) {
        if (open->isMinimized()) open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
        open->show();
        open->raise();
        open->activateWindow();
        return *open;
    }
    // No parent: an ordinary window beside the main one, which stays usable.
    auto* window = new PlayWindow(state_->settings, nullptr, adBlock_.get());
    playWindow_ = window;
    window->onCreated = [this, window] { dispatch(handlers_.playWindowCreated, *window); };
    window->onPlayLineChanged = [this, window](int index) {
        dispatch(handlers_.playLineChanged, *window, index);
    };
    window->onAdBlockToggled = [this, window] { dispatch(handlers_.adBlockToggled, *window); };
    window->show();
    window->raise();
    window->activateWindow();
    return *window;
}

void Program::openAbout() {
    if (aboutWindow_) return;
    AboutWindow dialog(state_->settings);
    dialog.setWindowModality(Qt::ApplicationModal);
    aboutWindow_ = &dialog;
    dialog.onLabelPressed = [this, &dialog] { dispatch(handlers_.aboutLabelPressed, dialog); };
    dispatch(handlers_.aboutWindowCreated, dialog);
    dialog.exec();
}

int Program::run() {
    dispatch(handlers_.programStarting);
    showMainWindow();
    int code = QApplication::exec();
    shutdown();
    return code;
}

bool Program::shutdown(std::chrono::milliseconds grace) {
    if (shutDown_) return cleanShutdown_;
    shutDown_ = true;
    cleanShutdown_ = stopWorkers(*state_, grace);
    // Every browser goes now, whatever the workers do: the engine must be gone before
    // QApplication ends, and workers never touch a browser.
    delete playWindow_.data();
    if (aboutWindow_) aboutWindow_->reject();
    if (cleanShutdown_) {
        features_.clear();
        mainWindow_.reset();
        releaseAppState(*state_);
        state_.reset();
    } else {
        // A stuck worker may still write to the grid, the state or a feature's objects: leave
        // them allocated. The library's writer is no worker: the changes queued on it are made
        // before the program ends, as a clean shut-down makes them.
        if (state_->library) state_->library->drain();
        if (mainWindow_) {
            mainWindow_->hide();
            delete mainWindow_->超文本浏览框1;
            mainWindow_->超文本浏览框1 = nullptr;
            (void)mainWindow_.release();
        }
        (void)state_.release();
        for (auto& feature : features_) (void)feature.release();
    }
    setPumpHook(nullptr);
    return cleanShutdown_;
}

}  // namespace kestrel
