// A synchronous call from an event handler that does not freeze the window: the work runs on a
// thread of its own while the UI thread waits in a local loop that paints and takes the user's
// typing, holding every other input until the handler is done (ui/wait_loop.h). The handler
// returns only when the work is done, as a plain blocking call would.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <thread>
#include <type_traits>
#include <utility>

#include "ui/ui_thread.h"
#include "ui/wait_loop.h"

namespace kestrel {

template <class Work>
auto runBlocking(Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if (!onUiThread()) return work();  // a worker may block as it likes
    Result result{};
    QEventLoop loop;
    std::thread thread([&] {
        result = work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    runWaitLoop(loop);
    // The loop also ends when the program quits; transfers watch the program's stop flag, so
    // the work then ends within about a second.
    thread.join();
    return result;
}

}  // namespace kestrel
