// A synchronous call from an event handler that does not freeze the window: the work runs on a
// thread of its own while the UI thread waits in a local loop that paints but takes no input.
// The handler returns only when the work is done, as a plain blocking call would.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>
#include <utility>

#include "ui/ui_thread.h"

namespace kestrel {

template <class Work>
auto runBlocking(Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if (!onUiThread()) return work();  // a worker may block as it likes
    std::atomic<bool> done{false};
    Result result{};
    std::thread thread([&] {
        result = work();
        done.store(true, std::memory_order_release);
    });
    // Transfers watch the program's stop flag, so this ends soon after the window closes.
    while (!done.load(std::memory_order_acquire)) {
        QCoreApplication::processEvents(
            QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    thread.join();
    return result;
}

}  // namespace kestrel
