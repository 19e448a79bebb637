#include "ui/ui_thread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <memory>

namespace kestrel {

namespace {

// Changes queued and not yet run or dropped. While any is pending, a change made on the UI
// thread queues behind them instead of overtaking them.
std::atomic<int> pendingChanges{0};

struct PendingMark {
    PendingMark() { pendingChanges.fetch_add(1); }
    ~PendingMark() { pendingChanges.fetch_sub(1); }
    PendingMark(const PendingMark&) = delete;
    PendingMark& operator=(const PendingMark&) = delete;
};

}  // namespace

bool onUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void postToUi(QObject* target, std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !fn) return;
    if (onUiThread() && pendingChanges.load() == 0) {
        fn();
        return;
    }
    // The application object, not the target, carries the call: one queue keeps the order across
    // controls, and the guard drops the call if the target is gone by then.
    auto mark = std::make_shared<PendingMark>();
    QPointer<QObject> guard(target);
    QMetaObject::invokeMethod(
        app,
        [guard, fn = std::move(fn), mark]() {
            if (guard) fn();
        },
        Qt::QueuedConnection);
}

void flushUiUpdates() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !onUiThread()) return;
    QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
}

}  // namespace kestrel
