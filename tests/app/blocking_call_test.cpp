#include "app/blocking_call.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kestrel::test {
namespace {

using namespace std::chrono_literals;

TEST(BlockingCallTest, RunsTheWorkOffTheUiThreadAndReturnsItsResult) {
    const auto ui = std::this_thread::get_id();
    std::thread::id ranOn;
    std::string page = runBlocking([&] {
        ranOn = std::this_thread::get_id();
        return std::string("<html>");
    });
    EXPECT_EQ(page, "<html>");
    EXPECT_NE(ranOn, ui);
}

TEST(BlockingCallTest, TheUiThreadKeepsServingEventsWhileItWaits) {
    // A timer stands for the repaints the window needs during a slow download: it must fire
    // before the work ends, and the work must see it.
    std::atomic<bool> timerFired{false};
    QTimer::singleShot(0, [&] { timerFired = true; });
    bool sawTimer = runBlocking([&] {
        for (int i = 0; i < 2000 && !timerFired; ++i) std::this_thread::sleep_for(1ms);
        return timerFired.load();
    });
    EXPECT_TRUE(sawTimer);
}

TEST(BlockingCallTest, OnAWorkerItIsAPlainCall) {
    std::thread::id caller, ranOn;
    std::thread worker([&] {
        caller = std::this_thread::get_id();
        runBlocking([&] {
            ranOn = std::this_thread::get_id();
            return 0;
        });
    });
    worker.join();
    EXPECT_EQ(ranOn, caller);
}

}  // namespace
}  // namespace kestrel::test
