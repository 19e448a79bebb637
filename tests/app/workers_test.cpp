/*
 * Exercises the worker threads that are counted in AppState: starting, counting, failing and
 * stopping them. Each test gets a fresh state from the fixture, starts lambdas through
 * startWorker, holds them in a loop on a flag where it needs them alive, and waits for
 * runningWorkers to fall to zero. The lambdas capture the test's locals by reference, so they must
 * end before the test returns.
 */
#include "app/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/app_state.h"
#include "tests/support/wait_until.h"

namespace kestrel::test {
namespace {

using namespace std::chrono_literals;

class WorkersTest : public testing::Test {
  protected:
    void SetUp() override { initAppState(state, {}); }
    void TearDown() override {
        // Never free the state under a worker, even when a test failed.
        state.stopRequested = true;
        // The stop flag ends only loops that watch it; a worker held by a test's own flag must be
        // released by that test.
        EXPECT_TRUE(waitUntil("the workers to end", [this] { return runningWorkers(state) == 0; }));
        releaseAppState(state);
    }
    void waitForWorkers() {
        ASSERT_TRUE(waitUntil("the workers to end", [this] { return runningWorkers(state) == 0; }));
    }
    AppState state;
};

TEST_F(WorkersTest, RunsTheRoutineOnceOnAnotherThread) {
    std::atomic<int> runs{0};
    std::thread::id worker;
    ASSERT_TRUE(startWorker(state, [&] {
        worker = std::this_thread::get_id();
        ++runs;
    }));
    waitForWorkers();
    EXPECT_EQ(runs, 1);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST_F(WorkersTest, CountsWorkersWhileTheyRun) {
    std::atomic<bool> release{false};
    for (int i = 0; i < 3; ++i) {
        startWorker(state, [&] {
            while (!release) std::this_thread::sleep_for(1ms);
        });
    }
    // Read without waiting, so a worker must already be counted when startWorker returns.
    EXPECT_EQ(runningWorkers(state), 3);
    release = true;
    waitForWorkers();
    EXPECT_EQ(runningWorkers(state), 0);
}

TEST_F(WorkersTest, AThrowingRoutineEndsOnlyItsWorker) {
    startWorker(state, [] { throw std::runtime_error("broken page"); });
    waitForWorkers();
    std::atomic<bool> ran{false};
    // A second worker shows that the exception left the state able to start more.
    startWorker(state, [&] { ran = true; });
    waitForWorkers();
    EXPECT_TRUE(ran);
}

TEST_F(WorkersTest, NothingStartsOnceStopIsRequested) {
    requestStop(state);
    std::atomic<bool> ran{false};
    EXPECT_FALSE(startWorker(state, [&] { ran = true; }));
    // No thread was started that could still run the function.
    EXPECT_EQ(runningWorkers(state), 0);
    EXPECT_FALSE(ran);
}

TEST_F(WorkersTest, StopWorkersWaitsForAWorkerThatWatchesTheFlag) {
    std::atomic<bool> ended{false};
    startWorker(state, [&] {
        while (!state.stopRequested) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(30ms);  // the last step comes after the flag is seen
        ended = true;
    });
    // The limit of 5 s is far above the last step's 30 ms, so the call must return true, and only
    // after that step.
    EXPECT_TRUE(stopWorkers(state, 5s));
    EXPECT_TRUE(ended);
    EXPECT_EQ(runningWorkers(state), 0);
}

TEST_F(WorkersTest, StopWorkersGivesUpOnAStuckWorker) {
    std::atomic<bool> release{false};
    startWorker(state, [&] {
        while (!release) std::this_thread::sleep_for(1ms);
    });
    // Giving up leaves the worker running and still counted.
    EXPECT_FALSE(stopWorkers(state, 50ms));
    EXPECT_EQ(runningWorkers(state), 1);
    release = true;
    waitForWorkers();  // the worker still reads `release`, which ends with this test
}

}  // namespace
}  // namespace kestrel::test
