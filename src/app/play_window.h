// PlayWindow: the player. The play-line combo sits in the skin's bar; the browser below shows
// the parsing page, which plays the episode. The window destroys itself when closed (with its
// browser, which stops playback); Program keeps it to at most one.
#pragma once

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
    explicit PlayWindow(const Settings& settings, QWidget* parent = nullptr);
    ~PlayWindow() override;

    // Raised once, after the window has first been shown.
    std::function<void()> onCreated;
    // Raised when the user picks another play line, with its 1-based item index.
    std::function<void(int)> onPlayLineChanged;

    ComboBox* 播放接口组合框 = nullptr;
    Browser* 播放链接框 = nullptr;
    // Skin with a close button; its caption shows what is playing.
    WindowSkin* 播放窗口ex = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    CreatedEvent created_;
    QString ownCaption_;
};

}  // namespace kestrel
