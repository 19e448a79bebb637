/*
 * Checks how postToUi orders, delays and drops changes. The test body plays the UI thread: a
 * change posted there runs at once if nothing waits, while a worker's change waits for settle().
 * Each worker is joined before its results are read, so the plain vectors need no lock.
 */
#include "ui/ui_thread.h"

#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <thread>
#include <vector>

#include "ui_test_support.h"

namespace kestrel::test {
namespace {

TEST(PostToUi, OnUiThreadWithNothingQueuedRunsAtOnce) {
    QObject target;
    bool ran = false;
    postToUi(&target, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(PostToUi, WorkerChangesRunOnUiThreadInCallOrderAcrossTargets) {
    QObject first;
    QObject second;
    std::vector<int> order;
    std::vector<bool> onUi;
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            QObject* target = i % 2 == 0 ? &first : &second;
            // i is copied because the loop has moved on by the time the change runs; the vectors
            // outlive settle(), so references do for them.
            postToUi(target, [&, i] {
                order.push_back(i);
                onUi.push_back(onUiThread());
            });
        }
    });
    worker.join();
    EXPECT_TRUE(order.empty()) << "nothing may run on the worker";
    settle();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    for (bool b : onUi) EXPECT_TRUE(b);
}

TEST(PostToUi, UiChangeQueuesBehindEarlierWorkerChanges) {
    QObject target;
    std::vector<std::string> order;
    std::thread worker([&] {
        postToUi(&target, [&] { order.push_back("worker 1"); });
        postToUi(&target, [&] { order.push_back("worker 2"); });
    });
    worker.join();
    // Two changes still wait here, so running this one at once would put "ui" first.
    postToUi(&target, [&] { order.push_back("ui"); });
    settle();
    EXPECT_EQ(order, (std::vector<std::string>{"worker 1", "worker 2", "ui"}));
}

TEST(PostToUi, DestroyedTargetDropsItsChangesAndLeavesNothingPending) {
    auto target = std::make_unique<QObject>();
    QObject survivor;
    std::vector<std::string> ran;
    std::thread worker([&] {
        postToUi(target.get(), [&] { ran.push_back("dead"); });
        postToUi(&survivor, [&] { ran.push_back("alive"); });
    });
    worker.join();
    // The target dies after its change was queued and before the queue runs, which is the case
    // under test.
    target.reset();
    settle();
    EXPECT_EQ(ran, std::vector<std::string>{"alive"});
    // With the queue drained, a UI-thread change is immediate again.
    bool immediate = false;
    postToUi(&survivor, [&] { immediate = true; });
    EXPECT_TRUE(immediate);
}

}  // namespace
}  // namespace kestrel::test
