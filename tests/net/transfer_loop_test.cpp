// The connections every transfer shares: transfers on different threads reuse one connection, a
// connection the server has closed meanwhile is replaced without a failure, many transfers at
// once keep to the per-host limit, exchanges held to HTTP/1.1 keep their own connections beside
// transfers that multiplex over https, and a set-up that fails leaves nothing behind.
#include "net/transfer_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/authorities.h"
#include "net/fetch.h"
#include "net/http_request.h"
#include "net/transfer_batch.h"
#include "tests/support/connection_server.h"
#include "tests/support/loopback_server.h"
#include "tests/support/proxy_environment.h"
#include "tests/support/tls_front.h"
#include "tests/support/wait_until.h"

namespace kestrel::test {
namespace {

using namespace std::chrono_literals;

class SharedConnectionsTest : public ::testing::Test {
  protected:
    ProxyEnvironment noProxy;  // no proxy of the machine's own
};

// The downloads share one connection; the exchanges held to HTTP/1.1 share another.
TEST_F(SharedConnectionsTest, EachTransferKindOnItsOwnThreadReusesOneConnection) {
    ConnectionServer server;
    // Each transfer on a thread of its own, as the program's workers run them.
    std::string page, image, title, again;
    std::thread([&] { page = fetchPage(server.url("/page")); }).join();
    std::thread([&] {
        title = sendHttpRequest(HttpRequestOptions{.url = server.url("/title")}).text;
    }).join();
    std::thread([&] { image = fetchImage(server.url("/image")); }).join();
    std::thread([&] {
        again = sendHttpRequest(HttpRequestOptions{.url = server.url("/again")}).text;
    }).join();
    EXPECT_EQ(page, "/page");
    EXPECT_EQ(image, "/image");
    EXPECT_EQ(title, "/title");
    EXPECT_EQ(again, "/again");
    EXPECT_EQ(server.connections(), 2);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].first, requests[2].first) << "the downloads";
    EXPECT_EQ(requests[1].first, requests[3].first) << "the exchanges";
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

// Over an https front that offers HTTP/2, whichever of the two comes first to a host, and while
// an exchange is still waiting for its answer (a title page asked for beside its poster): the
// exchanges held to HTTP/1.1 reuse their one connection, and the posters still all go over one
// HTTP/2 connection, never onto the exchanges' one, and each transfer gets its own answer.
TEST_F(SharedConnectionsTest, ExchangesHeldToHttp11KeepApartFromTransfersThatMultiplex) {
    TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.problem();
    ASSERT_FALSE(nghttpxPath().empty()) << "nghttpx (nghttp2-proxy) is not installed";
    LoopbackServer server;
    server.http().Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("page", "text/plain");
    });
    std::atomic<bool> slowTitleAsked{false};
    server.http().Get("/title", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("slow")) {
            slowTitleAsked = true;
            std::this_thread::sleep_for(500ms);
        }
        res.set_content("title", "text/plain");
    });
    // Slow enough that the posters run side by side.
    server.http().Get(R"(/poster/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        std::this_thread::sleep_for(50ms);
        res.set_content("poster " + req.matches[1].str(), "image/jpeg");
    });
    server.start();
    ASSERT_TRUE(trustAddedAuthorities(authority.bundleFile()));
    struct Untrust {
        ~Untrust() { trustAddedAuthorities({}); }
    } untrust;
    constexpr std::size_t kPosters = 12;
    const struct {
        const char* name;
        bool pageFirst;  // an HTTP/2 download opens the host's first connection
        // The host's first connection is an exchange's, still waiting for its answer when a
        // download makes the host one that multiplexes and the posters start.
        bool exchangeWaiting;
    } cases[] = {{"a download first", true, false},
                 {"an exchange first", false, false},
                 {"an exchange waiting", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A front of its own: no connection of an earlier case is left to it.
        TlsFront front(authority, TlsFrontOptions{.backendPort = server.port()});
        ASSERT_GT(front.port(), 0) << front.errorLog();
        const HttpRequestOptions title{.url = front.baseUrl() + "/title"};
        if (c.pageFirst) {
            EXPECT_EQ(fetchPage(front.baseUrl() + "/page"), "page");
        }
        HttpResponse first;
        std::thread waiting;
        if (c.exchangeWaiting) {
            slowTitleAsked = false;
            waiting = std::thread(
                [&] { first = sendHttpRequest({.url = front.baseUrl() + "/title?slow"}); });
            // Not an assertion: the thread is joined below whatever happens.
            EXPECT_TRUE(
                waitUntil("the slow title to be asked for", [&] { return slowTitleAsked.load(); }));
            EXPECT_EQ(fetchPage(front.baseUrl() + "/page"), "page");
        } else {
            first = sendHttpRequest(title);
        }
        std::vector<std::string> posters;
        for (std::size_t i = 0; i < kPosters; ++i) {
            posters.push_back(front.baseUrl() + "/poster/" + std::to_string(i));
        }
        std::vector<std::string> bodies(kPosters);
        EXPECT_TRUE(fetchAll(posters, {}, [&](std::size_t index, TransferResult result) {
            EXPECT_FALSE(result.failure) << index;
            bodies[index] = std::move(result.body);
        }));
        for (std::size_t i = 0; i < kPosters; ++i) {
            EXPECT_EQ(bodies[i], "poster " + std::to_string(i));
        }
        if (waiting.joinable()) waiting.join();
        EXPECT_EQ(first.status, "200 OK");
        EXPECT_EQ(first.text, "title");
        EXPECT_EQ(sendHttpRequest(title).text, "title");

        std::set<int> titleConnections, posterConnections;
        for (const FrontRequest& r : front.requests()) {
            if (r.path.rfind("/title", 0) == 0) {
                EXPECT_EQ(r.protocol, "http/1.1");
                titleConnections.insert(r.clientPort);
            } else if (r.path.rfind("/poster/", 0) == 0) {
                EXPECT_EQ(r.protocol, "h2") << r.path;
                posterConnections.insert(r.clientPort);
            }
        }
        EXPECT_EQ(titleConnections.size(), 1u);
        ASSERT_EQ(posterConnections.size(), 1u);
        EXPECT_EQ(titleConnections.count(*posterConnections.begin()), 0u);
    }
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
