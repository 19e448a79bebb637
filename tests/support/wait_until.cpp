#include "tests/support/wait_until.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

namespace kestrel::test {

namespace {

std::function<void()>& waitPump() {
    static std::function<void()> pump;
    return pump;
}

// Pumps until done() holds or the deadline passes; done()'s last value.
bool pumpUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        if (waitPump()) waitPump()();
        // A pump returns as soon as no event is pending; the sleep keeps the wait from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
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

::testing::AssertionResult waitUntil(std::string_view what, const std::function<bool()>& done,
                                     std::chrono::milliseconds timeout) {
    const auto limit = scaledTimeout(timeout);
    if (pumpUntil(done, std::chrono::steady_clock::now() + limit)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "waited " << limit.count() << " ms for " << what << ", in vain";
}

void pumpFor(std::chrono::milliseconds time) {
    pumpUntil([] { return false; }, std::chrono::steady_clock::now() + time);
}

}  // namespace kestrel::test
