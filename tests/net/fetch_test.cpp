#include "net/fetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net/loopback_server.h"
#include "net/raw_server.h"
#include "net/socket_util.h"
#include "net/stop_flag.h"

namespace kestrel {
namespace {

using testing::LoopbackServer;
using testing::RawServer;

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
    FetchOptions quick;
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
    FetchOptions stay;
    stay.followRedirects = false;
    EXPECT_EQ(fetchImage(server_.url("/moved"), stay), "");
    EXPECT_EQ(hits_.load(), 1);
}

TEST_F(FetchTest, BodyOverTheCapGivesEmpty) {
    FetchOptions capped;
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

TEST(FetchFailure, DeadAndSilentServersGiveEmpty) {
    int port = 0;
    const int fd = testing::listenOnLoopback(port);
    ASSERT_GE(fd, 0);
    close(fd);  // nothing listens there any more: the connection is refused
    EXPECT_EQ(fetchPage("127.0.0.1:" + std::to_string(port) + "/"), "");
    EXPECT_EQ(fetchImage("http://127.0.0.1:" + std::to_string(port) + "/"), "");

    RawServer silent("");
    FetchOptions quick;
    quick.timeoutMs = 300;
    EXPECT_EQ(fetchPage(silent.url("/"), quick), "");
    EXPECT_EQ(fetchImage(silent.url("/"), quick), "");
}

TEST(FetchStop, RaisedFlagEndsTransferToSilentServer) {
    RawServer silent("");
    std::atomic<bool> stop{false};
    setStopFlag(&stop);
    std::thread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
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

}  // namespace
}  // namespace kestrel
