// PlayWindow: the player. The play-line combo sits in the skin's bar; the browser below shows
// the parsing page, which plays the episode, flush with the window's edges. When the page asks for
// full screen (the video's own button), the window fills the screen with the browser alone until
// the page leaves it, Esc is pressed, another line is picked or the window closes. The window
// destroys itself when closed (with its browser, which stops playback); Program keeps it to at
// most one.
#pragma once

#include <QKeyCombination>
#include <QLabel>
#include <QRect>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <set>

#include "app/created_event.h"
#include "app/settings.h"
#include "ui/browser.h"
#include "ui/combo_box.h"
#include "ui/window_skin.h"

class QLabel;
class QTimer;

namespace kestrel {

class PlayWindow : public QWidget {
  public:
    // contentFilter, when given, filters what the player's pages ask for and hides what its
    // rules name.
    explicit PlayWindow(const Settings& settings, QWidget* parent = nullptr,
                        ContentFilter* contentFilter = nullptr);
    ~PlayWindow() override;

    // Raised once, after the window has first been shown.
    std::function<void()> onCreated;
    // Raised when the user picks another play line, with its 1-based item index.
    std::function<void(int)> onPlayLineChanged;
    // Raised when the user presses B: blocking goes off, or on again, for the current line's
    // site.
    std::function<void()> onAdBlockToggled;

    // Raised when the window is about to close, before anything of it goes.
    std::function<void()> onClosing;

    // Shows a local page in 播放链接框: a heading (with the element id given) and a line of
    // detail.
    void showNotice(const QString& id, const QString& heading, const QString& detail);

    // The window's keys, in one table: a bound key runs its action first, whichever part of the
    // window has the focus, the page included. An action that takes the key (returns true)
    // keeps it from that part: the page sees neither its press nor its release. One that
    // declines lets it through, as if it were not bound. repeats: whether a key held down runs
    // the action again. Binding a key again replaces its action. Esc leaves full screen also
    // when it is bound.
    using KeyHandler = std::function<bool()>;
    void bindKey(QKeyCombination key, KeyHandler action, bool repeats = false);
    // Full screen with the browser alone, or back.
    void toggleFullScreen();
    bool isPlayerFullScreen() const { return playerFullScreen_; }
    // A line over the player, in its top left corner, for `shown`; the next line replaces it.
    void showOverlay(const QString& text,
                     std::chrono::milliseconds shown = std::chrono::milliseconds(3000));
    // The line shown now; empty when none is.
    QString overlayText() const;
    // Raised with each line put over the player.
    std::function<void(const QString&)> onOverlayShown;

    ComboBox* 播放接口组合框 = nullptr;
    Browser* 播放链接框 = nullptr;
    // Skin with a close button; its caption shows what is playing.
    WindowSkin* 播放窗口ex = nullptr;
    // "已拦截 N": what the content filter refused of the page shown; hidden while it is none.
    QLabel* blockedLabel = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void enterFullScreen();
    // Gives the screen back and restores the window as it was; asks the page to leave too.
    void leaveFullScreen();
    void fitBrowser();
    void showBlocked(int count);

    struct KeyAction {
        KeyHandler action;
        bool repeats = false;
    };
    // By key and modifiers, the keypad's flag left out.
    std::map<int, KeyAction> keys_;
    // Bound keys whose press an action let through: their release goes through too.
    std::set<int> passed_;
    QLabel* overlay_ = nullptr;
    QTimer* overlayTimer_ = nullptr;

    CreatedEvent created_;
    QString ownCaption_;
    bool playerFullScreen_ = false;
    Qt::WindowStates savedState_;
    QRect savedGeometry_;
};

}  // namespace kestrel
