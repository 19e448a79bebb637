// The portal as a server: the request log, the failure switches and stopping.
#include "sample-portal/portal.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "loopback/socket.h"
#include "portal_fixture.h"
#include "sample-portal/catalogue.h"
#include "tests/support/wait_until.h"
#include "text/codepage.h"
#include "text/extract.h"
#include "text/pattern.h"

namespace kestrel::test {
namespace {

// Drives a running SamplePortal over loopback and compares its answers and its request log with
// fixed expectations. The PortalServer tests share one portal for the suite, so SetUp empties the
// log and the inherited TearDown removes the failure switches between tests. The PortalLifetime
// tests each own a portal, because one stops it and the other needs its own options. RawConnection
// is used where the exact request bytes or the connection itself matter, the httplib client
// elsewhere. List pages are judged by cutting out their list block and counting the titles inside
// it.
const std::string kFirstPage = "/dianshi/list.php?cat=all&year=all&act=all&area=all";

// A plain socket, so that the test decides the exact bytes and order of the request head.
class RawConnection {
  public:
    explicit RawConnection(int port) : socket_(connectTo("127.0.0.1", port)) {
        // The limit makes readToEnd return false on a portal that stays silent, instead of hanging
        // the test. It applies to each recv, so a slow answer that keeps moving may take longer in
        // total.
        timeval tv{10, 0};
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    bool connected() const { return static_cast<bool>(socket_); }
    bool send(const std::string& s) { return sendAll(socket_.get(), s); }
    // Everything until the portal closes the connection; false on a reset or a time-out.
    bool readToEnd(std::string& out) {
        char buf[16384];
        for (;;) {
            ssize_t n = ::recv(socket_.get(), buf, sizeof buf, 0);
            // Zero means the peer closed in an orderly way. A request read with this loop should
            // therefore send Connection: close; on a kept-alive connection the loop would go on
            // waiting after the whole answer had arrived.
            if (n == 0) return true;
            if (n < 0) return false;
            out.append(buf, static_cast<size_t>(n));
        }
    }

  private:
    Socket socket_;
};

::testing::AssertionResult waitForLog(const SamplePortal& portal, size_t count) {
    // At least count, not exactly: a request that arrives between two looks must not make the wait
    // miss its goal.
    return waitUntil("the portal to log " + std::to_string(count) + " requests",
                     [&] { return portal.requestLog().size() >= count; });
}

using Headers = std::vector<std::pair<std::string, std::string>>;

class PortalServer : public PortalTest {
  protected:
    // The portal outlives each test, so without this the exact log sizes checked below would
    // include the requests of earlier tests.
    void SetUp() override { portal_->clearRequestLog(); }
};

TEST_F(PortalServer, LogKeepsEachRequestWithItsHeadersInTheOrderSent) {
    RawConnection first(portal_->port());
    ASSERT_TRUE(first.connected());
    // Two requests on one connection; names out of alphabetical order, one name twice.
    ASSERT_TRUE(first.send("GET " + kFirstPage +
                           " HTTP/1.1\r\nUser-Agent: kestrel-test\r\nHost: 127.0.0.1\r\n"
                           "Zeta: last-in-alphabet\r\naccept: text/html\r\nX-Twice: 1\r\n"
                           "X-Twice: 2\r\n\r\n"
                           "GET /publisher/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Cookie: a=1; b=2\r\nConnection: close\r\n\r\n"));
    // Both requests went out before anything was read. The Connection: close in the second ends
    // the stream, so this string holds the two answers one after the other.
    std::string answers;
    ASSERT_TRUE(first.readToEnd(answers));
    EXPECT_EQ(answers.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_NE(answers.find("<option value="), std::string::npos);

    // Opened after the first connection has ended, so its id must be the greater one. %61 is an
    // encoded "a" and has to appear in the log undecoded; the body kw=ab is the 5 bytes that
    // Content-Length announces.
    RawConnection second(portal_->port());
    ASSERT_TRUE(
        second.send("POST /index.php?kw=%61 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                    "Content-Length: 5\r\nConnection: close\r\n\r\nkw=ab"));
    std::string answer;
    ASSERT_TRUE(second.readToEnd(answer));

    const auto log = portal_->requestLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, kFirstPage);
    EXPECT_EQ(log[0].headers, (Headers{{"User-Agent", "kestrel-test"},
                                       {"Host", "127.0.0.1"},
                                       {"Zeta", "last-in-alphabet"},
                                       {"accept", "text/html"},
                                       {"X-Twice", "1"},
                                       {"X-Twice", "2"}}));
    EXPECT_EQ(log[1].target, "/publisher/");
    // Index 1, because Host was sent first and the log keeps the order.
    EXPECT_EQ(log[1].headers[1], (std::pair<std::string, std::string>{"Cookie", "a=1; b=2"}));
    EXPECT_EQ(log[1].connectionId, log[0].connectionId);
    EXPECT_EQ(log[2].method, "POST");
    EXPECT_EQ(log[2].target, "/index.php?kw=%61");
    EXPECT_GT(log[2].connectionId, log[0].connectionId);

    portal_->clearRequestLog();
    EXPECT_TRUE(portal_->requestLog().empty());
}

// The server's brotli is far slower than any real site's: a page comes gzipped where the client
// offers gzip beside it, and the log keeps the header as the client sent it.
TEST_F(PortalServer, AnswersAreNeverBrotliAndTheLogKeepsWhatTheClientOffered) {
    // With br alone the answer must come uncompressed, not fail. The upper-case BR checks that the
    // coding's name is recognised in either case.
    const struct {
        const char* offered;
        const char* encoding;  // of the answer; empty for none
    } cases[] = {
        {"br, gzip;q=0.9", "gzip"},
        {"gzip, BR", "gzip"},
        {"br", ""},
        {"gzip", "gzip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        // Emptied in each round, so that log[0] below is this round's request.
        portal_->clearRequestLog();
        RawConnection connection(portal_->port());
        ASSERT_TRUE(connection.send(
            "GET " + kFirstPage + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: " + c.offered +
            "\r\nConnection: close\r\n\r\n"));
        std::string answer;
        ASSERT_TRUE(connection.readToEnd(answer));
        // The + 2 keeps the line end of the last header, so the search for its end below succeeds
        // even if Content-Encoding comes last. Cutting the body off keeps compressed bytes out of
        // the search.
        const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
        EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u);
        const size_t at = head.find("Content-Encoding: ");
        // 18 is the length of "Content-Encoding: ". With the header at 100 and the value gzip, the
        // value starts at 118 and the line ends at 122, which leaves 122 - 100 - 18 = 4
        // characters.
        const std::string encoding =
            at == std::string::npos ? "" : head.substr(at + 18, head.find("\r\n", at) - at - 18);
        EXPECT_EQ(encoding, c.encoding);
        const auto log = portal_->requestLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].headers[1],
                  (std::pair<std::string, std::string>{"Accept-Encoding", c.offered}));
    }
}

// The opening marker contains Chinese characters, whose bytes differ between UTF-8 and GBK, so
// page and marker are both converted before the search. The closing marker is ASCII and the same
// in both. A page without the block gives an empty string.
std::string listBlockOf(const std::string& page) {
    return extractBetween(utf8ToGbk(page),
                          utf8ToGbk("<div data-block=\"tj-list\" monitor-desc=\"列表\">"),
                          "<div class=\"eb-foot \">", 0, true);
}

// Counts only inside the list block, so a page that lost its markers counts 0 even if title spans
// remain elsewhere. The carriage return in the closing pattern limits the matches to spans that
// end their line.
int titleCount(const std::string& page) {
    TextList titles;
    return regexAllBetween(listBlockOf(page), "<span class=\"s1\">", "</span>\r", titles);
}

TEST_F(PortalServer, AnswersThatFailStillComeAsHttp) {
    // Kept for the last check, which shows that clearing the switch brings back the very same
    // page.
    const std::string normal = get(kFirstPage);
    ASSERT_EQ(titleCount(normal), kTitlesPerPage);
    const struct {
        FailureMode mode;
        int status;
        int titles;  // -1: the body is not HTML
        bool validUtf8;
    } cases[] = {
        {FailureMode::NotFound, 404, 0, true},       {FailureMode::ServerError, 500, 0, true},
        {FailureMode::Empty, 200, 0, true},          {FailureMode::NoMarkers, 200, 0, true},
        {FailureMode::Garbage, 200, -1, false},      {FailureMode::InvalidUtf8, 200, 30, false},
        {FailureMode::ManyTitles, 200, 10000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(failureModeName(c.mode)));
        // The prefix is the same in each round, so the new mode takes the place of the previous
        // one.
        portal_->setFailure("/dianshi/", c.mode);
        auto res = client()->Get(kFirstPage);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(isValidUtf8(res->body), c.validUtf8);
        // Garbage has no title count to compare and is judged by its status and invalid UTF-8
        // alone.
        if (c.titles >= 0) {
            EXPECT_EQ(titleCount(res->body), c.titles);
        }
        if (c.mode == FailureMode::Empty) {
            EXPECT_TRUE(res->body.empty());
        }
        if (c.status != 200) {
            EXPECT_NE(res->body.find("<html>"), std::string::npos);
        }
    }
    portal_->clearFailure("/dianshi/");
    EXPECT_EQ(get(kFirstPage), normal);
}

// Width and height from a PNG's header: big-endian at bytes 16 and 20.
std::pair<uint32_t, uint32_t> pngSize(const std::string& png) {
    auto word = [&png](size_t at) {
        uint32_t v = 0;
        // The second condition keeps a cut-off file from being read past its end; a file too short
        // for the field gives a wrong size or 0, and the comparison then fails.
        for (size_t i = at; i < at + 4 && i < png.size(); ++i) {
            // The bytes 00 00 0F A0 give 15 * 256 + 160 = 4000. Without the cast, a byte from 0x80
            // up would be negative where char is signed and would spoil the bits above it.
            v = v << 8 | static_cast<unsigned char>(png[i]);
        }
        return v;
    };
    return {word(16), word(20)};
}

TEST_F(PortalServer, HostilePostersAreTheTitlesPictureTooLargeOnlyOnPosterAddresses) {
    const std::string png = "/poster/ds001.png";
    const std::string jpeg = "/poster/ds002.jpg";
    const std::string normalPng = get(png);
    const std::string normalJpeg = get(jpeg);
    const std::string list = get(kFirstPage);
    ASSERT_EQ(pngSize(normalPng), std::make_pair(130u, 182u));

    // The prefix covers the whole portal, so the unchanged list page below shows that the mode
    // itself acts on posters only.
    portal_->setFailure("/", FailureMode::GiantPoster);
    EXPECT_EQ(pngSize(get(png)), std::make_pair(4000u, 6000u));
    const std::string giantJpeg = get(jpeg);
    // The first two bytes are the JPEG start marker: the larger picture must still be of the same
    // format.
    EXPECT_EQ(giantJpeg.substr(0, 2), normalJpeg.substr(0, 2));
    EXPECT_GT(giantJpeg.size(), normalJpeg.size());
    EXPECT_EQ(get(kFirstPage), list);

    portal_->setFailure("/", FailureMode::OversizedPoster);
    for (const auto& [target, normal] : {std::pair{png, normalPng}, std::pair{jpeg, normalJpeg}}) {
        SCOPED_TRACE(target);
        const std::string oversized = get(target);
        EXPECT_EQ(oversized.size(), 9u * 1024 * 1024);
        // The ordinary picture comes first and complete, and the surplus follows it.
        EXPECT_EQ(oversized.substr(0, normal.size()), normal);
    }
    EXPECT_EQ(get(kFirstPage), list);
}

TEST_F(PortalServer, TheLongestPrefixDecides) {
    portal_->setFailure("/poster/", FailureMode::NotFound);
    // None is a rule of its own, not the absence of one: being longer than /poster/, it exempts
    // this one poster from the 404.
    portal_->setFailure("/poster/ds001", FailureMode::None);
    // The query counts as part of the address. /title/ds002.html is shorter than this prefix and
    // stays normal, while /title/ds002.html?x=1 begins with it and fails.
    portal_->setFailure("/title/ds002.html?x", FailureMode::ServerError);
    const struct {
        const char* target;
        int status;
    } cases[] = {
        {"/poster/ds001.png", 200},
        {"/poster/ds002.jpg", 404},
        {"/title/ds002.html", 200},
        {"/title/ds002.html?x=1", 500},
    };
    for (const auto& c : cases) {
        auto res = client()->Get(c.target);
        ASSERT_TRUE(res) << c.target;
        EXPECT_EQ(res->status, c.status) << c.target;
    }
    portal_->clearFailures();
    auto res = client()->Get("/poster/ds002.jpg");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(PortalServer, NoAnswerAndResetLeaveTheClientWithoutAPage) {
    for (FailureMode mode : {FailureMode::NoAnswer, FailureMode::Reset}) {
        SCOPED_TRACE(std::string(failureModeName(mode)));
        portal_->setFailure("/publisher/", mode);
        // One second instead of the default ten, since the NoAnswer round lasts until the client
        // gives up.
        auto res = client(1)->Get("/publisher/");
        EXPECT_FALSE(res);
        // A time-out and a reset both reach the client as a read error, so one expectation serves
        // both modes.
        EXPECT_EQ(res.error(), httplib::Error::Read);
        // Other pages keep working meanwhile.
        EXPECT_FALSE(get("/fallback/").empty());
    }
}

TEST(PortalLifetime, StopReturnsWithAClientStuckOnAPageThatNeverAnswers) {
    SamplePortal portal;
    ASSERT_GT(portal.start(0), 0);
    portal.setFailure("/", FailureMode::NoAnswer);
    RawConnection stuck(portal.port());
    ASSERT_TRUE(stuck.send("GET /publisher/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // Stopping before the portal has taken in the request would test only an idle connection; the
    // log entry proves that the request has arrived.
    ASSERT_TRUE(waitForLog(portal, 1));
    portal.stop();
    EXPECT_FALSE(portal.isRunning());
    std::string rest;
    // The result is ignored because the stop may end the connection by a close or by a reset; what
    // matters is that no byte of an answer came.
    stuck.readToEnd(rest);
    EXPECT_TRUE(rest.empty());
    // The port can be taken again at once.
    EXPECT_GT(portal.start(0), 0);
}

TEST(PortalLifetime, SlowDripAndHugeBodyDeliverWholeAnswers) {
    PortalOptions options;
    // 3,145,735 bytes. The extra 7 make the size no multiple of a round block, so a body sent only
    // in whole blocks would be noticed.
    options.hugeBodyBytes = 3 * 1024 * 1024 + 7;
    options.dripBytes = 1024;
    // Small pieces at a short interval: a page of 100 KB takes about 100 steps, so the test stays
    // quick.
    options.dripIntervalMs = 1;
    SamplePortal portal(options);
    ASSERT_GT(portal.start(0), 0);
    httplib::Client c("127.0.0.1", portal.port());
    auto normal = c.Get("/dongman/list.php?cat=all&year=all&act=all&area=all");
    ASSERT_TRUE(normal);

    portal.setFailure("/dongman/", FailureMode::SlowDrip);
    auto dripped = c.Get("/dongman/list.php?cat=all&year=all&act=all&area=all");
    ASSERT_TRUE(dripped);
    EXPECT_EQ(dripped->status, 200);
    EXPECT_EQ(dripped->body, normal->body);

    portal.setFailure("/dongman/", FailureMode::HugeBody);
    auto huge = c.Get("/dongman/list.php?cat=all&year=all&act=all&area=all");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->body.size(), static_cast<size_t>(options.hugeBodyBytes));
    // The size alone would not show what was sent: the huge body must also hold no list block for
    // a reader to find.
    EXPECT_TRUE(listBlockOf(huge->body).empty());
}

}  // namespace
}  // namespace kestrel::test
