/*
 * Polls a condition on the calling thread, running one process-wide callback between polls so that
 * queued work can move on while a test waits. The limit is stretched by an environment factor
 * before the deadline is set.
 */
#include "tests/support/wait_until.h"

#include <cstdlib>
#include <thread>
#include <utility>

namespace kestrel::test {

namespace {

std::function<void()>& waitPump() {
    static std::function<void()> pump;
    return pump;
}

}  // namespace

std::chrono::milliseconds scaledTimeout(std::chrono::milliseconds timeout) {
    // Instrumented builds run many times slower; their script stretches every wait.
    const char* scale = std::getenv("KESTREL_TEST_TIMEOUT_SCALE");
    // atoi gives 0 for text that is no number, which counts as no scaling.
    const int factor = scale != nullptr ? std::atoi(scale) : 1;
    return factor > 1 ? timeout * factor : timeout;
}

void setWaitPump(std::function<void()> pump) { waitPump() = std::move(pump); }

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + scaledTimeout(timeout);
    while (!done()) {
        // Asks once more after the deadline, so a condition met during the last pump or sleep
        // still counts.
        if (std::chrono::steady_clock::now() >= deadline) return done();
        if (waitPump()) waitPump()();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace kestrel::test
