// Connections opened ahead: the next transfer to the same address takes one instead of
// connecting, one the server closed meanwhile is passed over, and nothing is opened around a
// proxy or for an address that is not http(s).
#include "net/preconnect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/fetch.h"
#include "net/http_request.h"
#include "tests/support/proxy_environment.h"
#include "tests/support/socket_util.h"
#include "tests/support/wait_until.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackAcceptor;

// Numbers its connections and notes on which one each request came; every answer is "ok". With
// closeIdle, a connection on which nothing arrives within the time is closed by the server.
class ConnectionServer {
  public:
    explicit ConnectionServer(std::chrono::milliseconds closeIdle = 0ms)
        : closeIdle_(closeIdle), acceptor_([this](int fd) { serve(fd); }) {}

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.port()) + path;
    }
    int connections() const { return connections_.load(); }
    // (connection number from 1, request line) in arrival order.
    std::vector<std::pair<int, std::string>> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int closedIdle() const { return closedIdle_.load(); }

  private:
    void serve(int fd) {
        struct Closer {
            int fd;
            ~Closer() {
                if (fd >= 0) ::close(fd);
            }
        } closer{fd};
        const int number = ++connections_;
        if (closeIdle_ > 0ms) {
            const auto deadline = std::chrono::steady_clock::now() + closeIdle_;
            std::atomic<bool> expired{false};
            std::thread timer([&] {
                while (!expired && std::chrono::steady_clock::now() < deadline &&
                       !acceptor_.stopping()) {
                    std::this_thread::sleep_for(1ms);
                }
                expired = true;
            });
            const bool readable = testing::waitReadable(fd, expired);
            expired = true;  // ends the timer
            timer.join();
            if (!readable && !acceptor_.stopping()) {
                ::close(closer.fd);
                closer.fd = -1;
                ++closedIdle_;
                return;
            }
        }
        std::string head, body;
        while (testing::readRequest(fd, acceptor_.stopping(), head, body)) {
            {
                std::lock_guard lock(mutex_);
                requests_.emplace_back(number, head.substr(0, head.find("\r\n")));
            }
            testing::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
    }

    std::chrono::milliseconds closeIdle_;
    std::atomic<int> connections_{0};
    std::atomic<int> closedIdle_{0};
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> requests_;
    LoopbackAcceptor acceptor_;  // last: its threads go before the members serve uses
};

using test::waitUntil;

class PreconnectTest : public ::testing::Test {
  protected:
    // No proxy of the machine's own, and no connection left over from an earlier test.
    testing::ProxyEnvironment noProxy;
    void SetUp() override {
        ASSERT_TRUE(waitUntil([] { return preconnectedCount() == 0; }, 15s));
    }
};

TEST_F(PreconnectTest, EachTransferKindTakesAnOpenedConnectionInsteadOfConnecting) {
    ConnectionServer server;
    ASSERT_TRUE(preconnect(server.url("/"), PreconnectOptions{.connections = 3}));
    ASSERT_TRUE(waitUntil([&] { return preconnectedCount() == 3 && server.connections() == 3; }));
    EXPECT_TRUE(server.requests().empty());

    // Each transfer on a thread of its own, as the program's workers run them: a thread keeps
    // its handle's connection for its next transfer, which would hide the ones opened ahead.
    std::string page, image, title;
    std::thread([&] { page = fetchPage(server.url("/page")); }).join();
    std::thread([&] { image = fetchImage(server.url("/image")); }).join();
    std::thread([&] {
        title = sendHttpRequest(HttpRequestOptions{.url = server.url("/title")}).text;
    }).join();
    EXPECT_EQ(page, "ok");
    EXPECT_EQ(image, "ok");
    EXPECT_EQ(title, "ok");

    // Three requests over the connections opened ahead, and no new connection for them.
    EXPECT_EQ(server.connections(), 3);
    EXPECT_EQ(preconnectedCount(), 0);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].second, "GET /page HTTP/1.1");
    EXPECT_EQ(requests[1].second, "GET /image HTTP/1.1");
    EXPECT_EQ(requests[2].second, "GET /title HTTP/1.1");
}

TEST_F(PreconnectTest, LookupsInQuickSuccessionDoNotPileConnectionsUp) {
    ConnectionServer server;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(preconnect(server.url("/"), PreconnectOptions{.connections = 2}));
        ASSERT_TRUE(waitUntil([] { return preconnectedCount() == 2; }));
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(preconnectedCount(), 2);
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(PreconnectTest, AConnectionTheServerClosedIsPassedOverAndTheTransferConnectsAnew) {
    ConnectionServer server(100ms);
    ASSERT_TRUE(preconnect(server.url("/"), PreconnectOptions{}));
    ASSERT_TRUE(waitUntil([&] { return server.closedIdle() == 1; }));
    EXPECT_EQ(fetchPage(server.url("/page")), "ok");
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(preconnectedCount(), 0);
}

TEST_F(PreconnectTest, AnUnusedConnectionIsClosedAfterItsTime) {
    ConnectionServer server;
    ASSERT_TRUE(preconnect(server.url("/"), PreconnectOptions{.keepFor = 200ms}));
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 1; }));
    EXPECT_TRUE(waitUntil([] { return preconnectedCount() == 0; }));
    EXPECT_EQ(fetchPage(server.url("/page")), "ok");
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(PreconnectTest, NothingIsOpenedAroundAProxyOrForOtherAddresses) {
    ConnectionServer server;
    {
        testing::ProxyEnvironment proxy(
            std::vector<testing::ProxyEnvironment::Variable>{{"http_proxy", "http://127.0.0.1:9"}});
        EXPECT_FALSE(preconnect(server.url("/")));
    }
    for (const std::string url :
         {"ftp://127.0.0.1/", "file:///etc/passwd", "http://", "", "not a url"}) {
        EXPECT_FALSE(preconnect(url)) << url;
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(preconnectedCount(), 0);
}

}  // namespace
}  // namespace kestrel
