// A window's created event: raised once, from the event loop, after the window was first shown,
// so that its handler finds the window on screen and may open dialogs of its own.
#pragma once

#include <QMetaObject>
#include <QWidget>
#include <functional>

namespace kestrel {

class CreatedEvent {
  public:
    // Call from the window's showEvent.
    void onShown(QWidget* window, const std::function<void()>& handler) {
        if (raised_) return;
        raised_ = true;
        QMetaObject::invokeMethod(
            window,
            [&handler] {
                if (handler) handler();
            },
            Qt::QueuedConnection);
    }

  private:
    bool raised_ = false;
};

}  // namespace kestrel
