#include "net/fetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "loopback/socket.h"
#include "net/http_request.h"
#include "net/stop_flag.h"
#include "tests/support/forward_proxy.h"
#include "tests/support/loopback_server.h"
#include "tests/support/proxy_environment.h"
#include "tests/support/raw_server.h"
#include "text/codepage.h"

namespace kestrel::test {
namespace {

const std::string kZeroBody("ab\0cd", 5);

class FetchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& http = server_.http();
        http.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            res.set_content("hello", "text/html");
        });
        http.Get("/zero", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kZeroBody, "application/octet-stream");
        });
        http.Get("/error", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("<html>broken</html>", "text/html");
        });
        http.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/page");
        });
        http.Get("/twenty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(20, 'x'), "text/plain");
        });
        http.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                for (int i = 0; i < 4; ++i) sink.write("0123456789", 10);
                sink.done();
                return true;
            });
        });
        server_.start();
    }

    std::string hostPort() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    // The page's address over TLS, which the plain server cannot answer.
    std::string tlsUrl() const { return "https://" + hostPort() + "/page"; }

    LoopbackServer server_;
    std::atomic<int> hits_{0};
};

TEST_F(FetchTest, SchemeRuleOfFetchPage) {
    EXPECT_EQ(fetchPage(hostPort() + "/page"), "hello");
    EXPECT_EQ(fetchPage("HTTP://" + hostPort() + "/page"), "hello");
    EXPECT_EQ(fetchPage("http://" + hostPort() + "/page"), "hello");
    EXPECT_EQ(hits_.load(), 3);
}

TEST(FetchHttps, HttpsAddressIsFetchedOverTlsNotPrefixed) {
    RawServer raw("");
    TransferOptions quick;
    quick.connectTimeoutMs = 500;
    const std::string address = "https://127.0.0.1:" + std::to_string(raw.port()) + "/page";
    EXPECT_EQ(fetchPage(address, quick), "");
    const auto requests = raw.awaitRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    // A TLS handshake record, not a plain "GET".
    EXPECT_EQ(requests[0].front(), '\x16');
}

TEST_F(FetchTest, PageEndsAtZeroByteImageKeepsAll) {
    EXPECT_EQ(fetchPage(server_.url("/zero")), "ab");
    EXPECT_EQ(fetchImage(server_.url("/zero")), kZeroBody);
}

TEST_F(FetchTest, ErrorStatusBodyIsReturned) {
    EXPECT_EQ(fetchPage(server_.url("/error")), "<html>broken</html>");
    EXPECT_EQ(fetchImage(server_.url("/error")), "<html>broken</html>");
}

TEST_F(FetchTest, ImageWithoutUsableAddressMakesNoRequest) {
    EXPECT_EQ(fetchImage(""), "");
    EXPECT_EQ(fetchImage(hostPort() + "/page"), "");
    EXPECT_EQ(hits_.load(), 0);
}

TEST_F(FetchTest, RedirectsFollowedUnlessTurnedOff) {
    EXPECT_EQ(fetchPage(server_.url("/moved")), "hello");
    TransferOptions stay;
    stay.followRedirects = false;
    EXPECT_EQ(fetchImage(server_.url("/moved"), stay), "");
    EXPECT_EQ(hits_.load(), 1);
}

TEST_F(FetchTest, BodyOverTheCapGivesEmpty) {
    TransferOptions capped;
    capped.maxBodyBytes = 20;
    EXPECT_EQ(fetchImage(server_.url("/twenty"), capped), std::string(20, 'x'));
    capped.maxBodyBytes = 19;
    EXPECT_EQ(fetchImage(server_.url("/twenty"), capped), "");
    // Without a length announced the cap still holds while the body streams.
    capped.maxBodyBytes = 30;
    EXPECT_EQ(fetchPage(server_.url("/chunked"), capped), "");
    capped.maxBodyBytes = 40;
    EXPECT_EQ(fetchPage(server_.url("/chunked"), capped).size(), 40u);
}

// A port that nothing listens on any more: a connection there is refused.
int closedPort() {
    const Socket listening = listenOnLoopback();
    return localPort(listening.get());
}

// Why a download failed, as both the plain download and httpRequest report it, and the words
// the user reads for it.
TEST_F(FetchTest, FailureKindAndWords) {
    const std::string dead = "127.0.0.1:" + std::to_string(closedPort());
    RawServer silent("");
    const std::string silentServer = "127.0.0.1:" + std::to_string(silent.port());
    const struct {
        const char* what;
        std::string address;
        FailureKind kind;
        std::string words;  // UTF-8
        std::string body;   // what fetchPage still gives
    } cases[] = {
        {"answered", server_.url("/page"), FailureKind::None, "", "hello"},
        {"redirect followed", server_.url("/moved"), FailureKind::None, "", "hello"},
        {"refused", "http://" + dead + "/x", FailureKind::Refused, "无法连接 " + dead, ""},
        {"no such host", "http://no-such-host.invalid/x", FailureKind::NoSuchHost,
         "找不到服务器 no-such-host.invalid", ""},
        {"time-out", silent.url("/"), FailureKind::TimedOut, "连接超时 " + silentServer, ""},
        {"server error", server_.url("/error"), FailureKind::HttpError, "服务器错误 500",
         "<html>broken</html>"},
        {"not found", server_.url("/none"), FailureKind::HttpError, "服务器错误 404", ""},
    };
    for (const auto& c : cases) {
        const PageResult page = fetchPageResult(c.address, TransferOptions{.timeoutMs = 500});
        EXPECT_EQ(page.failure.kind, c.kind) << c.what;
        EXPECT_EQ(failureWords(page.failure), utf8ToGbk(c.words)) << c.what;
        EXPECT_EQ(page.body, c.body) << c.what;
        EXPECT_EQ(page.body, fetchPage(c.address, TransferOptions{.timeoutMs = 500})) << c.what;

        const HttpResponse response =
            sendHttpRequest({.url = c.address, .transfer = {.connectTimeoutMs = 1000}});
        EXPECT_EQ(response.failure.kind, c.kind) << c.what;
        EXPECT_EQ(failureWords(response.failure), utf8ToGbk(c.words)) << c.what;
    }
}

TEST(FetchFailure, DeadAndSilentServersGiveEmpty) {
    const int port = closedPort();
    EXPECT_EQ(fetchPage("127.0.0.1:" + std::to_string(port) + "/"), "");
    EXPECT_EQ(fetchImage("http://127.0.0.1:" + std::to_string(port) + "/"), "");

    RawServer silent("");
    TransferOptions quick;
    quick.timeoutMs = 300;
    EXPECT_EQ(fetchPage(silent.url("/"), quick), "");
    EXPECT_EQ(fetchImage(silent.url("/"), quick), "");

    // A byte now and then keeps a transfer alive for ever unless the whole exchange is bounded.
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n" + std::string(400, 'x');
    RawServer dripping(reply, Drip{reply.find("\r\n\r\n") + 4, std::chrono::milliseconds(50)});
    quick.timeoutMs = 1000;
    EXPECT_EQ(fetchPage(dripping.url("/"), quick), "");
    EXPECT_EQ(dripping.requests().size(), 1u);
}

TEST(FetchStop, RaisedFlagEndsTransferToSilentServer) {
    RawServer silent("");
    std::atomic<bool> stop{false};
    setStopFlag(&stop);
    // Raised once the server holds the request, while the transfer waits for its answer.
    std::thread raiser([&] {
        silent.awaitRequests(1);
        stop = true;
    });
    const std::string page = fetchPage(silent.url("/"));
    raiser.join();
    EXPECT_EQ(page, "");
    EXPECT_EQ(silent.awaitRequests(1).size(), 1u);
    // While the flag stays raised nothing new starts.
    EXPECT_EQ(fetchImage(silent.url("/again")), "");
    EXPECT_EQ(silent.requests().size(), 1u);
    setStopFlag(nullptr);
}

struct ProxyCase {
    const char* what;
    std::vector<ProxyEnvironment::Variable> variables;
    std::string address;
    std::string proxyRequestLine = {};  // empty: the request went straight to the server
};

// The proxy of the environment, read as curl reads it. One thread runs the cases in turn on its
// kept handle, so each case also shows that the variables are read again for every transfer and
// that a connection made without a proxy is not reused through one, nor the other way round.
TEST_F(FetchTest, ProxyFromTheEnvironment) {
    ForwardProxy proxy;
    const std::string via = "http://" + proxy.address();
    const std::string page = server_.url("/page");
    const std::string tls = tlsUrl();
    const ProxyCase cases[] = {
        {"nothing set", {}, page, ""},
        {"http_proxy", {{"http_proxy", via}}, page, "GET " + page},
        {"nothing set again", {}, page, ""},
        {"HTTP_PROXY is not read for http", {{"HTTP_PROXY", via}}, page, ""},
        {"all_proxy", {{"all_proxy", via}}, page, "GET " + page},
        {"ALL_PROXY", {{"ALL_PROXY", via}}, page, "GET " + page},
        {"no_proxy names the host", {{"http_proxy", via}, {"no_proxy", "127.0.0.1"}}, page, ""},
        {"NO_PROXY names the host", {{"http_proxy", via}, {"NO_PROXY", "127.0.0.1"}}, page, ""},
        {"no_proxy star", {{"http_proxy", via}, {"no_proxy", "*"}}, page, ""},
        {"loopback is not bypassed unless named",
         {{"http_proxy", via}, {"no_proxy", "localhost,example.org"}},
         page,
         "GET " + page},
        {"https_proxy is not for http", {{"https_proxy", via}}, page, ""},
        {"https_proxy tunnels https", {{"https_proxy", via}}, tls, "CONNECT " + hostPort()},
        {"HTTPS_PROXY tunnels https", {{"HTTPS_PROXY", via}}, tls, "CONNECT " + hostPort()},
        {"http_proxy is not for https", {{"http_proxy", via}}, tls, ""},
    };
    std::size_t proxied = 0;
    for (const ProxyCase& c : cases) {
        ProxyEnvironment environment(c.variables);
        const std::string body = fetchPage(c.address);
        // Over https the far end speaks plain HTTP, so the handshake fails whichever way it went.
        EXPECT_EQ(body, c.address == page ? "hello" : "") << c.what;
        const auto heads = proxy.requestHeads();
        if (c.proxyRequestLine.empty()) {
            EXPECT_EQ(heads.size(), proxied) << c.what;
        } else {
            ASSERT_EQ(heads.size(), proxied + 1) << c.what;
            EXPECT_EQ(heads.back().rfind(c.proxyRequestLine + " HTTP/1.1\r\n", 0), 0u)
                << c.what << ": " << heads.back();
        }
        proxied = heads.size();
    }
    EXPECT_EQ(hits_.load(), 11);
}

// A proxy that cannot carry the request ends the download like a dead server: empty, within the
// time-outs, and nothing reaches the server by another road.
TEST_F(FetchTest, UnusableProxyGivesEmpty) {
    RawServer hanging("");
    RawServer refusingTunnels("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    const std::string page = server_.url("/page");
    const std::string tls = tlsUrl();
    const ProxyCase cases[] = {
        // curl refuses the transfer rather than going without the proxy.
        {"malformed", {{"http_proxy", "::bad"}}, page},
        {"malformed with a scheme", {{"http_proxy", "http://[::1"}}, page},
        {"unknown scheme", {{"all_proxy", "socks9://127.0.0.1:1"}}, page},
        {"refuses connections",
         {{"http_proxy", "127.0.0.1:" + std::to_string(closedPort())}},
         page},
        {"unreachable", {{"http_proxy", "http://no-such-proxy.invalid:3128"}}, page},
        {"never answers",
         {{"http_proxy", "http://127.0.0.1:" + std::to_string(hanging.port())}},
         page},
        {"refuses the tunnel",
         {{"https_proxy", "http://127.0.0.1:" + std::to_string(refusingTunnels.port())}},
         tls},
    };
    TransferOptions quick;
    quick.connectTimeoutMs = 1000;
    quick.timeoutMs = 1000;
    for (const ProxyCase& c : cases) {
        ProxyEnvironment environment(c.variables);
        EXPECT_EQ(fetchPage(c.address, quick), "") << c.what;
        EXPECT_EQ(fetchImage(c.address, quick), "") << c.what;
    }
    EXPECT_EQ(hits_.load(), 0);
    EXPECT_TRUE(server_.targets().empty());
    EXPECT_EQ(hanging.awaitRequests(2).size(), 2u);
    EXPECT_EQ(refusingTunnels.requests().size(), 2u);
}

}  // namespace
}  // namespace kestrel::test
