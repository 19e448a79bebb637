#include "net/http_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "loopback/socket.h"
#include "net/fetch.h"
#include "net/stop_flag.h"
#include "tests/support/forward_proxy.h"
#include "tests/support/loopback_server.h"
#include "tests/support/proxy_environment.h"
#include "tests/support/raw_server.h"

namespace kestrel::test {
namespace {

// The default headers as one string, in sending order. Cases cut it with substr, which works
// because "Accept:" with its colon first occurs at the Accept line, not at Accept-Encoding.
const std::string kDefaults =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Cache-Control: no-cache\r\n";
// Content-Length must match the two bytes of "ok".
const std::string kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// What the server receives, byte for byte, after the request line and the Host line.
TEST(HttpRequestWire, RequestLineAndHeaderOrder) {
    std::string cookies = "a=1";
    struct Case {
        const char* what;
        std::string path;
        int method;
        std::string body;
        std::string extra;
        std::string* cookies;
        std::string requestLine;
        std::string rest;  // headers after Host, then the blank line and the body
    } cases[] = {
        {"url alone", "/p?q=1", 0, "", "", nullptr, "GET /p?q=1 HTTP/1.1", kDefaults + "\r\n"},
        {"post with body", "/form", 1, "x=1&y=2", "", nullptr, "POST /form HTTP/1.1",
         kDefaults + "Content-Length: 7\r\n\r\nx=1&y=2"},
        {"head", "/h", 2, "", "", nullptr, "HEAD /h HTTP/1.1", kDefaults + "\r\n"},
        {"put", "/u", 3, "data", "", nullptr, "PUT /u HTTP/1.1",
         kDefaults + "Content-Length: 4\r\n\r\ndata"},
        {"unknown method is GET", "/m", 9, "", "", nullptr, "GET /m HTTP/1.1", kDefaults + "\r\n"},
        {"no path loses the query", "?x=1", 0, "", "", nullptr, "GET / HTTP/1.1",
         kDefaults + "\r\n"},
        {"caller's agent kept", "/", 0, "", "user-agent: mine\r\nX-Extra: 1", nullptr,
         "GET / HTTP/1.1",
         "user-agent: mine\r\nX-Extra: 1\r\n" + kDefaults.substr(kDefaults.find("Accept:")) +
             "\r\n"},
        {"default Content-Type replaces the caller's in its place", "/", 0, "",
         "content-type: text/plain", nullptr, "GET / HTTP/1.1",
         "Content-Type: application/x-www-form-urlencoded\r\n" +
             kDefaults.substr(0, kDefaults.find("Content-Type")) +
             "Cache-Control: no-cache\r\n\r\n"},
        {"supplied cookies sent last", "/", 0, "", "", &cookies, "GET / HTTP/1.1",
         kDefaults + "Cookie: a=1\r\n\r\n"},
        {"caller's cookie line instead", "/", 0, "", "cookie: b=2", &cookies, "GET / HTTP/1.1",
         "cookie: b=2\r\n" + kDefaults + "\r\n"},
    };
    for (Case& c : cases) {
        RawServer raw(kOkReply);
        HttpRequestOptions request;
        request.url = "http://127.0.0.1:" + std::to_string(raw.port()) + c.path;
        request.method = httpMethodOf(c.method);
        request.body = c.body;
        if (c.cookies != nullptr) request.cookies = *c.cookies;
        request.extraHeaders = c.extra;
        request.transfer.connectTimeoutMs = 5000;
        const HttpResponse response = sendHttpRequest(request);
        EXPECT_EQ(response.status, "200 OK") << c.what;
        EXPECT_EQ(response.text, c.method == 2 ? "" : "ok") << c.what;
        const auto requests = raw.requests();
        ASSERT_EQ(requests.size(), 1u) << c.what;
        EXPECT_EQ(requests[0], c.requestLine + "\r\nHost: 127.0.0.1:" + std::to_string(raw.port()) +
                                   "\r\n" + c.rest)
            << c.what;
    }
}

// GoogleTest creates a new fixture object for each test, so each one has its own server and its
// own record of targets.
class HttpRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& http = server_.http();
        http.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hi", "text/plain");
        });
        // Every Cookie line, in the order received, one per line of the page.
        http.Get("/echo-cookie", [](const httplib::Request& req, httplib::Response& res) {
            std::string lines;
            // The header container allows repeated names, and equal_range visits them all; asking
            // for a single value would hide a second Cookie line.
            const auto [from, to] = req.headers.equal_range("Cookie");
            for (auto it = from; it != to; ++it) lines += it->second + "\n";
            res.set_content(lines, "text/plain");
        });
        // The cookie arrives on the redirect itself, so the next page shows it only if the client
        // stores cookies between the hops.
        http.Get("/set-then-move", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "s=9; Path=/");
            res.set_redirect("/echo-cookie");
        });
        // Two cookies under differently spelled names: b collides with a cookie the caller may
        // already hold, c is new.
        http.Get("/set-final", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "b=3; Path=/");
            res.set_header("set-cookie", "c=4");
            res.set_content("set", "text/plain");
        });
        http.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello");
        });
        http.Get("/auth", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Authorization") == "Basic dTpw") {  // u:p
                res.set_content("in", "text/plain");
            } else {
                // The challenge goes with the 401 so that a client that waits to be asked before
                // sending credentials is served as well.
                res.status = 401;
                res.set_header("WWW-Authenticate", "Basic realm=\"r\"");
            }
        });
        http.Get("/error", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("<html><body>oops</body></html>", "text/html");
        });
        http.Get("/zero", [](const httplib::Request&, httplib::Response& res) {
            // The explicit length is needed: without it the string would end at the zero byte.
            res.set_content(std::string("ab\0cd", 5), "application/octet-stream");
        });
        // One byte more than the cap set in the test of oversized bodies.
        http.Get("/twenty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(20, 'x'), "text/plain");
        });
        // Echoes the number from the query, so that an answer handed to the wrong thread shows up.
        http.Get("/n", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("n=" + req.get_param_value("i"), "text/plain");
        });
        // Started last, once all routes are registered.
        server_.start();
    }

    LoopbackServer server_;
};

TEST_F(HttpRequestTest, CookiesSetDuringRedirectsAreSentOnThem) {
    std::string cookies = "a=1";
    std::string returned = "untouched";
    const std::string result =
        httpRequest(server_.url("/set-then-move"), 0, {}, &cookies, &returned);
    // Only the presence of each pair is checked, so it does not matter whether they arrive in one
    // Cookie line or in two.
    EXPECT_NE(result.find("a=1"), std::string::npos) << result;
    EXPECT_NE(result.find("s=9"), std::string::npos) << result;
    // The final response sets nothing, so the jar only loses its spaces.
    EXPECT_EQ(returned, "");
    EXPECT_EQ(cookies, "a=1");
}

TEST_F(HttpRequestTest, WithoutSuppliedCookiesNoneAreKept) {
    // With a null jar the cookie set on the redirect is not sent on to the echo page, which
    // therefore comes back empty.
    EXPECT_EQ(httpRequest(server_.url("/set-then-move")), "");
    // A cookie-keeping call leaves nothing behind for the next one either.
    std::string cookies = "";
    // An empty jar is still a jar: passing its address is enough to turn cookie handling on, so
    // s=9 reaches the echo page.
    EXPECT_NE(httpRequest(server_.url("/set-then-move"), 0, {}, &cookies), "");
    std::string fresh = "";
    EXPECT_EQ(httpRequest(server_.url("/echo-cookie"), 0, {}, &fresh), "");
}

TEST_F(HttpRequestTest, ReturnedCookiesAreMergedIntoTheJar) {
    std::string cookies = "a=1; b=2";
    std::string returned, headers;
    EXPECT_EQ(httpRequest(server_.url("/set-final"), 0, {}, &cookies, &returned, {}, &headers),
              "set");
    // Merging replaces b=2 with b=3 in its place, appends c=4, drops the blanks and ends each pair
    // with a semicolon. The returned cookies below hold just the new pairs, with no semicolon at
    // the end.
    EXPECT_EQ(cookies, "a=1;b=3;c=4;");
    EXPECT_EQ(returned, "b=3;c=4");
    EXPECT_NE(headers.find("Set-Cookie: b=3; Path=/\r\n"), std::string::npos) << headers;
    // The server spelled this name in small letters; the headers handed back carry the normalised
    // spelling.
    EXPECT_NE(headers.find("Set-Cookie: c=4\r\n"), std::string::npos) << headers;

    // Without a jar the pairs come back as read, joined by "; ".
    returned.clear();
    httpRequest(server_.url("/set-final"), 0, {}, nullptr, &returned);
    EXPECT_EQ(returned, "b=3; c=4");
}

TEST_F(HttpRequestTest, RedirectsFollowedOrNot) {
    HttpRequestOptions request{.url = server_.url("/moved")};
    const HttpResponse followed = sendHttpRequest(request);
    EXPECT_EQ(followed.text, "hi");
    EXPECT_EQ(followed.status, "200 OK");
    EXPECT_EQ(followed.redirectLocation, std::nullopt);
    // The positional form leaves the caller's variable as it was.
    std::string location = "untouched";
    httpRequest(request.url, 0, {}, nullptr, nullptr, {}, nullptr, false, {}, {}, {}, {}, {}, 0,
                &location);
    EXPECT_EQ(location, "untouched");

    request.transfer.followRedirects = false;
    const HttpResponse stayed = sendHttpRequest(request);
    EXPECT_EQ(stayed.status, "302 Found");
    EXPECT_EQ(stayed.redirectLocation, "/hello");
}

TEST_F(HttpRequestTest, ServerBasicCredentialsOnlyAsAPair) {
    struct Case {
        std::string user, password, status, body;
    } cases[] = {
        {"u", "p", "200 OK", "in"},
        {"u", "", "401 Unauthorized", ""},
        {"", "", "401 Unauthorized", ""},
        {"u", "wrong", "401 Unauthorized", ""},
    };
    for (const Case& c : cases) {
        const HttpResponse response = sendHttpRequest(
            {.url = server_.url("/auth"), .userName = c.user, .password = c.password});
        // A refused login is still a completed exchange: the server's own status line comes back,
        // not one of the client's failure texts.
        EXPECT_EQ(response.status, c.status) << c.user << ":" << c.password;
        EXPECT_EQ(response.text, c.body) << c.user << ":" << c.password;
    }
}

TEST_F(HttpRequestTest, PlainHttpThroughProxyUsesAbsoluteUri) {
    ForwardProxy open;
    const HttpResponse response =
        sendHttpRequest({.url = server_.url("/hello"), .proxy = open.address()});
    EXPECT_EQ(response.text, "hi");
    EXPECT_EQ(response.status, "200 OK");
    const auto heads = open.requestHeads();
    ASSERT_EQ(heads.size(), 1u);
    // rfind with position 0 tests for a prefix. A proxy needs the full URL in the request line,
    // where a direct request carries only the path.
    EXPECT_EQ(heads[0].rfind("GET " + server_.url("/hello") + " HTTP/1.1\r\n", 0), 0u) << heads[0];
    EXPECT_EQ(heads[0].find("Proxy-Authorization"), std::string::npos);
}

TEST_F(HttpRequestTest, ProxyCredentials) {
    ForwardProxy guarded("pu:pp");
    struct Case {
        std::string user, password, status, body;
    } cases[] = {
        {"pu", "pp", "200 OK", "hi"},
        {"pu", "bad", "407 Proxy Authentication Required", ""},
        {"", "", "407 Proxy Authentication Required", ""},
    };
    for (const Case& c : cases) {
        const HttpResponse response = sendHttpRequest({.url = server_.url("/hello"),
                                                       .proxy = guarded.address(),
                                                       .proxyUserName = c.user,
                                                       .proxyPassword = c.password});
        // The proxy's 407 is reported like any other HTTP status, with an empty text.
        EXPECT_EQ(response.status, c.status) << c.user;
        EXPECT_EQ(response.text, c.body) << c.user;
    }
    // The first head belongs to the first case, the one with the right pair. The value is the
    // Base64 form of "pu:pp", and it is there on the first request, without waiting for a 407.
    EXPECT_NE(guarded.requestHeads()[0].find("\r\nProxy-Authorization: Basic cHU6cHA=\r\n"),
              std::string::npos);
}

TEST_F(HttpRequestTest, HttpsThroughProxyOpensATunnel) {
    ForwardProxy guarded("pu:pp");
    const std::string target = "127.0.0.1:" + std::to_string(server_.port());
    // The far end speaks plain HTTP, so the TLS handshake inside the tunnel fails.
    const HttpResponse response = sendHttpRequest({.url = "https://" + target + "/hello",
                                                   .proxy = guarded.address(),
                                                   .proxyUserName = "pu",
                                                   .proxyPassword = "pp",
                                                   .transfer = {.connectTimeoutMs = 2000}});
    EXPECT_EQ(response.text, "");
    EXPECT_EQ(response.status, kHttpStatus711);
    const auto heads = guarded.requestHeads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].rfind("CONNECT " + target + " HTTP/1.1\r\n", 0), 0u) << heads[0];
    EXPECT_NE(heads[0].find("\r\nProxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);
}

// An HTTP error does not discard the body; the page and the status line both reach the caller.
TEST_F(HttpRequestTest, ErrorStatusIsASuccessWithThePage) {
    const HttpResponse response = sendHttpRequest({.url = server_.url("/error")});
    EXPECT_EQ(response.text, "<html><body>oops</body></html>");
    EXPECT_EQ(response.status, "500 Internal Server Error");
}

TEST_F(HttpRequestTest, ZeroByteEndsTheTextNotTheBytes) {
    const HttpResponse response = sendHttpRequest({.url = server_.url("/zero")});
    // The text stops at the first zero byte, so "ab" is left of the five bytes, while the byte
    // field keeps all five.
    EXPECT_EQ(response.text, "ab");
    EXPECT_EQ(response.bytes, std::string("ab\0cd", 5));
}

TEST_F(HttpRequestTest, BodyOverTheCapGivesEmptyAnd713) {
    TransferOptions limits;
    limits.maxBodyBytes = 19;
    std::string status, bytes = "untouched";
    EXPECT_EQ(httpRequest(server_.url("/twenty"), 0, {}, nullptr, nullptr, {}, nullptr, false, {},
                          {}, {}, {}, {}, 0, nullptr, &status, &bytes, limits),
              "");
    EXPECT_EQ(status, kHttpStatus713);
    EXPECT_EQ(bytes, "untouched");
}

TEST(HttpRequestFailure, FailureTextsAndUntouchedOutputs) {
    // A port that nothing listens on any more: a connection there is refused.
    int port = 0;
    {
        const Socket listening = listenOnLoopback();
        ASSERT_TRUE(listening);
        port = localPort(listening.get());
    }
    RawServer silent("");
    RawServer headless("HTTP/1.1 200 OK\r\nContent-");
    struct Case {
        const char* what;
        std::string url;
        std::string status;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(port) + "/", kHttpStatus711},
        {"no such host", "http://no-such-host.invalid/", kHttpStatus711},
        {"no answer", silent.url("/"), kHttpStatus712},
        {"cut in the headers", headless.url("/"), kHttpStatus712},
        {"other scheme", "ftp://127.0.0.1/", kHttpStatus701},
        {"no host", "http:///path", kHttpStatus701},
        {"no scheme", "127.0.0.1/", kHttpStatus701},
    };
    for (const Case& c : cases) {
        std::string status, headers = "untouched", bytes = "untouched", returned = "untouched";
        EXPECT_EQ(httpRequest(c.url, 0, {}, nullptr, &returned, {}, &headers, false, {}, {}, {}, {},
                              {}, 1, nullptr, &status, &bytes),
                  "")
            << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(headers, "untouched") << c.what;
        EXPECT_EQ(bytes, "untouched") << c.what;
        EXPECT_EQ(returned, "untouched") << c.what;
    }
}

TEST(HttpRequestFailure, BodyCutOffKeepsWhatWasRead) {
    RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    const HttpResponse response =
        sendHttpRequest({.url = cut.url("/"), .transfer = {.connectTimeoutMs = 5000}});
    EXPECT_EQ(response.text, "partial");
    // The status line replaces the read failure once the headers are in.
    EXPECT_EQ(response.status, "200 OK");
    EXPECT_EQ(response.bytes, "partial");
}

// A server that drips its answer a byte at a time never trips the low-speed limit; the bound on
// the whole exchange ends the call where it stands.
TEST(HttpRequestFailure, DrippingServerEndsAtTheTotalBound) {
    const std::string body(400, 'b');
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n" + body;
    const std::size_t headEnd = reply.find("\r\n\r\n") + 4;
    const auto every = std::chrono::milliseconds(50);
    RawServer inTheHeaders(reply, Drip{0, every});
    RawServer inTheBody(reply, Drip{headEnd, every});
    HttpRequestOptions request;
    request.transfer.timeoutMs = 1000;

    request.url = inTheHeaders.url("/");
    const HttpResponse beforeHeaders = sendHttpRequest(request);
    EXPECT_EQ(beforeHeaders.text, "");
    EXPECT_EQ(beforeHeaders.status, kHttpStatus712);
    EXPECT_EQ(beforeHeaders.bytes, std::nullopt);
    EXPECT_EQ(beforeHeaders.responseHeaders, std::nullopt);

    // In the body it is a read failure: what arrived stays and the header steps run. The bound
    // leaves the headers, sent at once, time to arrive on a loaded machine.
    request.url = inTheBody.url("/");
    request.transfer.timeoutMs = 2000;
    const HttpResponse inBody = sendHttpRequest(request);
    ASSERT_TRUE(inBody.bytes.has_value());
    EXPECT_LT(inBody.bytes->size(), body.size());
    EXPECT_EQ(body.rfind(*inBody.bytes, 0), 0u);
    EXPECT_EQ(inBody.text, *inBody.bytes);
    EXPECT_EQ(inBody.status, "200 OK");
    EXPECT_EQ(inBody.responseHeaders, reply.substr(0, headEnd));
}

TEST(HttpRequestCharset, OnlySmallGbkNamesDecode) {
    // 81 7F is no GBK character, so a real decode changes it; raw bytes keep it.
    const std::string broken = "\xC4\xE3\x81\x7F";
    struct Case {
        const char* what;
        std::string head;
        bool decoded;
    } cases[] = {
        {"gbk", "<meta charset=\"gbk\">", true},
        {"gb2312", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">",
         true},
        {"GB2312 in capitals", "<meta charset=GB2312>", false},
        {"utf-8", "<meta charset=\"utf-8\">", false},
        {"no meta", "<html>", false},
        {"beyond the first 1024 bytes", std::string(1024, ' ') + "<meta charset=gbk>", false},
    };
    for (const Case& c : cases) {
        const std::string body = c.head + broken;
        RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\n\r\n" + body);
        const HttpResponse response =
            sendHttpRequest({.url = raw.url("/"), .transfer = {.connectTimeoutMs = 5000}});
        EXPECT_EQ(response.bytes, body) << c.what;
        if (c.decoded) {
            EXPECT_NE(response.text, body) << c.what;
            EXPECT_EQ(response.text.rfind(c.head + "\xC4\xE3", 0), 0u) << c.what;
        } else {
            EXPECT_EQ(response.text, body) << c.what;
        }
    }
}

TEST_F(HttpRequestTest, EightThreadsAtOnce) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while earlier threads are still
        // running.
        threads.emplace_back([&, t] {
            for (int k = 0; k < 20; ++k) {
                // Unique for each request: thread 3 at k = 7 asks for 307, and with k below 20 the
                // ranges of two threads cannot meet.
                const std::string i = std::to_string(t * 100 + k);
                const std::string expected = "n=" + i;
                const std::string url = server_.url("/n?i=" + i);
                // Alternates between the two entry points, so that both run side by side.
                const std::string got = k % 2 == 0 ? httpRequest(url) : fetchPage(url);
                if (got != expected) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Read after the joins, when no thread can still add to it.
    EXPECT_EQ(wrong.load(), 0);
}

TEST(HttpRequestStop, RaisedFlagEndsTransferWithEmptyResult) {
    RawServer silent("");
    std::atomic<bool> stop{false};
    setStopFlag(&stop);
    // Raised once the server holds the request, while the call waits for the answer.
    std::thread raiser([&] {
        silent.awaitRequests(1);
        stop = true;
    });
    const HttpResponse response =
        sendHttpRequest({.url = silent.url("/"), .transfer = {.connectTimeoutMs = 30000}});
    raiser.join();
    setStopFlag(nullptr);
    EXPECT_EQ(response.text, "");
    EXPECT_EQ(response.status, kHttpStatus712);
    EXPECT_EQ(silent.requests().size(), 1u);
}

// With no proxy named, the environment's proxy and bypass list, as the plain downloads read
// them; a named proxy is used whatever the environment says, no_proxy included.
TEST_F(HttpRequestTest, ProxyFromTheCallerOrElseTheEnvironment) {
    // Both proxies live through the whole table, so their records add up from case to case.
    ForwardProxy fromEnvironment;
    ForwardProxy fromCaller;
    const std::string via = "http://" + fromEnvironment.address();
    using Variables = std::vector<ProxyEnvironment::Variable>;
    const struct {
        const char* what;
        Variables variables;
        std::string proxy;
        // Running totals, so the order of the rows matters. "all_proxy" expects 2 because
        // "http_proxy" before it already left one head, and the "no_proxy" row stays at 2 because
        // its request goes direct.
        std::size_t throughEnvironment;  // request heads each proxy has seen afterwards
        std::size_t throughCaller;
    } cases[] = {
        {"nothing set", {}, "", 0, 0},
        {"http_proxy", {{"http_proxy", via}}, "", 1, 0},
        {"all_proxy", {{"all_proxy", via}}, "", 2, 0},
        {"no_proxy names the host", {{"http_proxy", via}, {"no_proxy", "127.0.0.1"}}, "", 2, 0},
        {"named proxy beside the environment's", {{"http_proxy", via}}, fromCaller.address(), 2, 1},
        {"named proxy whatever no_proxy says",
         {{"http_proxy", via}, {"no_proxy", "127.0.0.1"}},
         fromCaller.address(),
         2,
         2},
    };
    for (const auto& c : cases) {
        // Made anew in each round, before the request, so that the client meets this row's
        // variables.
        ProxyEnvironment environment(c.variables);
        EXPECT_EQ(sendHttpRequest({.url = server_.url("/hello"), .proxy = c.proxy}).text, "hi")
            << c.what;
        EXPECT_EQ(fromEnvironment.requestHeads().size(), c.throughEnvironment) << c.what;
        EXPECT_EQ(fromCaller.requestHeads().size(), c.throughCaller) << c.what;
    }
    // Whichever way a request went, the server saw it once and as a plain path: the proxies turn
    // the absolute URL back into "/hello".
    EXPECT_EQ(server_.targets(), std::vector<std::string>(std::size(cases), "/hello"));
}

}  // namespace
}  // namespace kestrel::test
