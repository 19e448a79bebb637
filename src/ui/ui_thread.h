// Delivery of widget changes to the UI thread. Every write operation of the pack goes through
// postToUi, so workers never touch a widget and all changes are applied in the order they were
// made, whichever thread made them.
#pragma once

#include <QObject>
#include <functional>

namespace kestrel {

// True on the thread that owns QApplication (false when there is none).
bool onUiThread();

// Runs fn on the UI thread for target. On the UI thread with no earlier change still queued it
// runs at once; otherwise it is queued behind the earlier changes. fn never runs once target has
// been destroyed. Without a QApplication fn is dropped.
void postToUi(QObject* target, std::function<void()> fn);

// Runs every change queued so far (UI thread only; used by tests and before reading a widget).
void flushUiUpdates();

}  // namespace kestrel
