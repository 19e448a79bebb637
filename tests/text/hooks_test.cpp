#include "text/hooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "text/extract.h"

namespace kestrel::test {
namespace {

class HooksTest : public testing::Test {
  protected:
    // The hooks installed here capture locals of a test by reference, so one left behind would
    // reach into a finished test.
    void TearDown() override { setPumpHook(nullptr); }
};

TEST_F(HooksTest, DoNothingUntilInstalled) {
    // Without a hook the call must simply return.
    pumpMessages();
    int calls = 0;
    setPumpHook([&] { ++calls; });
    pumpMessages();
    EXPECT_EQ(calls, 1);
    setPumpHook(nullptr);
    pumpMessages();
    EXPECT_EQ(calls, 1);
}

TEST_F(HooksTest, ThrowingHookDoesNotEscape) {
    setPumpHook([] { throw std::runtime_error("boom"); });
    EXPECT_NO_THROW(pumpMessages());
}

TEST_F(HooksTest, ExtractAllBetweenPumpsWhileItWorks) {
    int pumps = 0;
    size_t seenDuringPump = 0;
    TextList list;
    setPumpHook([&] {
        ++pumps;
        // The third call already sees three entries, so a piece is stored before the hook runs for
        // it.
        seenDuringPump = list.size();
    });
    extractAllBetween("[a][b][c]", "[", "]", list);
    EXPECT_EQ(pumps, 3);  // once for each pair found
    EXPECT_EQ(seenDuringPump, 3u);
}

TEST_F(HooksTest, InstallAndCallFromManyThreads) {
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // One thread swaps the hook 20 times while all four call it.
                if (t == 0 && i % 100 == 0) setPumpHook([&] { ++calls; });
                pumpMessages();
            }
        });
    }
    for (auto& th : threads) th.join();
    // The exact number depends on scheduling, but the first thread installs a hook before its own
    // first call.
    EXPECT_GT(calls.load(), 0);
}

}  // namespace
}  // namespace kestrel::test
