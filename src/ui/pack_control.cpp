/*
 * Records the visible flag at once and lets the widget follow through postToUi.
 */
#include "ui/pack_control.h"

#include <QPointer>

#include "ui/ui_thread.h"

namespace kestrel {

void PackControl::setShown(bool shown) {
    {
        std::lock_guard lock(modelMutex_);
        shown_ = shown;
    }
    // The lock is released by now: postToUi may run setVisible immediately, and a handler taking
    // modelMutex_ would deadlock.
    QWidget* w = self_;
    postToUi(w, [w, shown] { w->setVisible(shown); });
}

bool PackControl::shown() const {
    std::lock_guard lock(modelMutex_);
    return shown_;
}

}  // namespace kestrel
