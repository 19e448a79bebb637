// PlayWindow: the player. The play-line combo sits in the skin's bar; the browser below shows
// the parsing page, which plays the episode, flush with the window's edges. When the page asks for
// full screen (the video's own button), the window fills the screen with the browser alone until
// the page leaves it, Esc is pressed, another line is picked or the window closes. The window
// destroys itself when closed (with its browser, which stops playback); Program keeps it to at
// most one.
#pragma once

#include <QLabel>
#include <QRect>
#include <QWidget>
#include <functional>

#include "app/created_event.h"
#include "app/settings.h"
#include "ui/browser.h"
#include "ui/combo_box.h"
#include "ui/window_skin.h"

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

    // Shows a local page in 播放链接框: a heading (with the element id given) and a line of
    // detail.
    void showNotice(const QString& id, const QString& heading, const QString& detail);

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

    CreatedEvent created_;
    QString ownCaption_;
    bool playerFullScreen_ = false;
    Qt::WindowStates savedState_;
    QRect savedGeometry_;
};

}  // namespace kestrel
