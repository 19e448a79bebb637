// The connections every transfer shares: transfers on different threads reuse one connection, a
// connection the server has closed meanwhile is replaced without a failure, many transfers at
// once keep to the per-host limit, and a set-up that fails leaves nothing behind.
#include "net/transfer_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/fetch.h"
#include "net/http_request.h"
#include "tests/support/connection_server.h"
#include "tests/support/proxy_environment.h"
#include "tests/support/wait_until.h"

namespace kestrel::test {
namespace {

using namespace std::chrono_literals;

class SharedConnectionsTest : public ::testing::Test {
  protected:
    ProxyEnvironment noProxy;  // no proxy of the machine's own
};

TEST_F(SharedConnectionsTest, EachTransferKindOnItsOwnThreadReusesOneConnection) {
    ConnectionServer server;
    // Each transfer on a thread of its own, as the program's workers run them.
    std::string page, image, title;
    std::thread([&] { page = fetchPage(server.url("/page")); }).join();
    std::thread([&] { image = fetchImage(server.url("/image")); }).join();
    std::thread([&] {
        title = sendHttpRequest(HttpRequestOptions{.url = server.url("/title")}).text;
    }).join();
    EXPECT_EQ(page, "/page");
    EXPECT_EQ(image, "/image");
    EXPECT_EQ(title, "/title");
    EXPECT_EQ(server.connections(), 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& [connection, line] : requests) EXPECT_EQ(connection, 1) << line;
}

TEST_F(SharedConnectionsTest, AConnectionTheServerClosedIsReplacedWithoutAFailure) {
    ConnectionServer server(100ms);
    ASSERT_EQ(fetchPage(server.url("/first")), "/first");
    ASSERT_TRUE(waitUntil("the server to close the idle connection",
                          [&] { return server.closedIdle() == 1; }));
    EXPECT_EQ(fetchPage(server.url("/second")), "/second");
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(SharedConnectionsTest, ManyTransfersAtOnceKeepToTheLimitPerHost) {
    ConnectionServer server;
    constexpr int kThreads = 10;
    std::vector<std::string> bodies(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back(
            [&, i] { bodies[i] = fetchPage(server.url("/delay/100/" + std::to_string(i))); });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(bodies[i], "/delay/100/" + std::to_string(i));
    EXPECT_LE(server.peakOpen(), net_detail::kMaxHostConnections);
    EXPECT_LE(server.connections(), net_detail::kMaxHostConnections);
}

// A refused part of the set-up gives no loop, and frees what it had made (the sanitizer build
// reports the handles otherwise).
TEST(LoopSetUpTest, ARefusedShareGivesNoLoopAndTheUsualOneGivesALoop) {
    EXPECT_TRUE(net_detail::setUpLoop(
        {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}));
    // No lock data of that number exists: libcurl refuses to share it.
    EXPECT_FALSE(net_detail::setUpLoop({CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_LAST}));
}

TEST(HostKeyTest, NamesHostAndPortWithTheDefaultPortFilledIn) {
    const struct {
        const char* url;
        const char* key;
    } cases[] = {
        {"http://Example.com/a", "example.com:80"},
        {"https://example.com/a?b", "example.com:443"},
        {"http://127.0.0.1:8080/", "127.0.0.1:8080"},
        {"http://[::1]:81/x", "[::1]:81"},
        {"not a url", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(net_detail::hostKey(c.url), c.key) << c.url;
}

}  // namespace
}  // namespace kestrel::test
