// Many GETs side by side: each reported once, with its own body, as it ends; within the limit of
// connections per host; a server that turns connections away still answers every request; and
// an ended batch leaves no transfer running.
#include "net/transfer_batch.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/transfer_loop.h"
#include "tests/support/connection_server.h"
#include "tests/support/proxy_environment.h"
#include "tests/support/wait_until.h"

namespace kestrel::test {
namespace {

using namespace std::chrono_literals;

struct Report {
    std::size_t index;
    TransferResult result;
};

std::vector<Report> runBatch(const std::vector<std::string>& addresses,
                             const std::atomic<bool>* cancel = nullptr, bool* complete = nullptr,
                             const TransferBatchOptions& options = {}) {
    std::vector<Report> reports;
    const bool done = fetchAll(
        addresses, options,
        [&](std::size_t index, TransferResult r) {
            reports.push_back({index, std::move(r)});
        },
        cancel);
    if (complete != nullptr) *complete = done;
    return reports;
}

class TransferBatchTest : public ::testing::Test {
  protected:
    ProxyEnvironment noProxy;  // no proxy of the machine's own
};

TEST_F(TransferBatchTest, EachRequestIsReportedOnceWithItsOwnBodyAsItEnds) {
    ConnectionServer server;
    // Uneven delays: the slowest request is asked for first and must be reported last.
    std::vector<std::string> targets;
    for (int i = 0; i < 12; ++i) {
        targets.push_back("/delay/" + std::to_string(i == 0 ? 800 : (i % 3) * 60) + "/" +
                          std::to_string(i));
    }
    std::vector<std::string> addresses;
    for (const auto& t : targets) addresses.push_back(server.url(t));
    bool complete = false;
    const auto reports = runBatch(addresses, nullptr, &complete);
    EXPECT_TRUE(complete);

    ASSERT_EQ(reports.size(), targets.size());
    std::map<std::size_t, int> seen;
    for (const Report& r : reports) {
        ++seen[r.index];
        ASSERT_LT(r.index, targets.size());
        EXPECT_EQ(r.result.failure.kind, FailureKind::None) << targets[r.index];
        EXPECT_EQ(r.result.failure.httpStatus, 200);
        EXPECT_EQ(r.result.body, targets[r.index]);
    }
    EXPECT_EQ(seen.size(), targets.size());
    EXPECT_EQ(reports.back().index, 0u);
    // Side by side, within the browsers' limit per host.
    EXPECT_GT(server.peakOpen(), 1);
    EXPECT_LE(server.peakOpen(), 6);
}

TEST_F(TransferBatchTest, AFailingRequestIsReportedOnItsOwnAndTheOthersArrive) {
    ConnectionServer server;
    int closedPort = 0;
    {
        ConnectionServer gone;
        closedPort = std::stoi(gone.url("").substr(std::string("http://127.0.0.1:").size()));
    }
    const std::vector<std::string> addresses = {
        server.url("/a"),
        "ftp://127.0.0.1/file",
        "127.0.0.1/no-scheme",
        "",
        "http://127.0.0.1:" + std::to_string(closedPort) + "/refused",
        server.url("/b"),
    };
    const FailureKind kinds[] = {FailureKind::None,   FailureKind::NotWeb,  FailureKind::NotWeb,
                                 FailureKind::NotWeb, FailureKind::Refused, FailureKind::None};
    const auto reports = runBatch(addresses);
    ASSERT_EQ(reports.size(), addresses.size());
    for (const Report& r : reports) {
        const bool served = r.index == 0 || r.index == 5;
        EXPECT_EQ(r.result.failure.kind, kinds[r.index]) << addresses[r.index];
        EXPECT_EQ(r.result.body,
                  served ? addresses[r.index].substr(addresses[r.index].rfind('/')) : std::string())
            << addresses[r.index];
    }
    // Nothing was asked of a server for the addresses that are not http(s).
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(TransferBatchTest, TheBoundOnAllTransfersHoldsBelowThePerHostOneAndKeepsAddressOrder) {
    // Room for six on the host but two at once in all: the two slow first requests hold both
    // places, and the others are asked for only as places come free.
    ConnectionServer server;
    std::vector<std::string> addresses;
    for (int i = 0; i < 6; ++i) {
        addresses.push_back(
            server.url("/delay/" + std::to_string(i < 2 ? 300 : 10) + "/" + std::to_string(i)));
    }
    TransferBatchOptions options;
    options.maxRunning = 2;
    const auto reports = runBatch(addresses, nullptr, nullptr, options);
    ASSERT_EQ(reports.size(), addresses.size());
    for (const Report& r : reports) EXPECT_FALSE(r.result.failure) << addresses[r.index];
    EXPECT_EQ(server.peakOpen(), 2);
    const auto asked = server.requests();
    ASSERT_EQ(asked.size(), addresses.size());
    const std::set<std::string> firstTwo = {asked[0].second, asked[1].second};
    EXPECT_EQ(firstTwo,
              (std::set<std::string>{"GET /delay/300/0 HTTP/1.1", "GET /delay/300/1 HTTP/1.1"}));
}

TEST_F(TransferBatchTest, BodiesBeyondTheBytesHeldAtOnceWaitTheirTurnAndArriveWhole) {
    ConnectionServer server;
    constexpr std::size_t kSize = 256 * 1024;
    std::vector<std::string> addresses;
    for (int i = 0; i < 8; ++i) {
        addresses.push_back(
            server.url("/bytes/" + std::to_string(kSize) + "/" + std::to_string(i)));
    }
    // Less than one body: only the first transfer running may fill its body at any time.
    TransferBatchOptions options;
    options.maxBytesHeld = kSize / 4;
    const auto reports = runBatch(addresses, nullptr, nullptr, options);
    ASSERT_EQ(reports.size(), addresses.size());
    for (const Report& r : reports) {
        const std::string target = addresses[r.index].substr(addresses[r.index].find("/bytes/"));
        EXPECT_FALSE(r.result.failure) << target;
        ASSERT_EQ(r.result.body.size(), kSize) << target;
        EXPECT_EQ(r.result.body.substr(0, target.size()), target);
        EXPECT_EQ(r.result.body.find_first_not_of('.', target.size()), std::string::npos);
    }
}

TEST_F(TransferBatchTest, AServerThatTurnsConnectionsAwayStillAnswersEveryRequest) {
    ConnectionServer server(0ms, 1);
    std::vector<std::string> addresses;
    for (int i = 0; i < 10; ++i) addresses.push_back(server.url("/delay/20/" + std::to_string(i)));
    const auto reports = runBatch(addresses);
    ASSERT_EQ(reports.size(), addresses.size());
    for (const Report& r : reports) {
        EXPECT_FALSE(r.result.failure) << addresses[r.index];
        EXPECT_EQ(r.result.body, "/delay/20/" + std::to_string(r.index));
    }
    EXPECT_GT(server.turnedAway(), 0);
    EXPECT_EQ(server.requests().size(), addresses.size());
}

TEST_F(TransferBatchTest, AnEndedBatchLeavesNoTransferRunning) {
    ConnectionServer server;
    std::vector<std::string> addresses;
    for (int i = 0; i < 4; ++i) addresses.push_back(server.url("/silent/" + std::to_string(i)));
    std::atomic<bool> cancel{false};
    std::thread ender([&] {
        // Once every request is waiting for its answer.
        EXPECT_TRUE(waitUntil("every address to be asked for",
                              [&] { return server.requests().size() == addresses.size(); }));
        cancel = true;
    });
    bool complete = true;
    const auto reports = runBatch(addresses, &cancel, &complete);
    ender.join();
    EXPECT_FALSE(complete);
    EXPECT_TRUE(reports.empty());
    // Every connection was closed by the client, none left waiting for its answer.
    EXPECT_TRUE(waitUntil("every connection to close", [&] { return server.open() == 0; }));
}

}  // namespace
}  // namespace kestrel::test
