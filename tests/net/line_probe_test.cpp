/*
 * Runs probeLines against HTTP servers on the loopback interface and compares what it reports with
 * what those servers saw. The concurrency tests start the probe with std::async, so that the test
 * thread can watch the server's counters while requests are held, then release them or raise the
 * stop flag, and finally wait on the future with a deadline. The remaining tests call probeAll,
 * which blocks until the run ends and hands back the results keyed by address index. State shared
 * between the handlers, the probing thread and the test thread sits behind a mutex or in an
 * atomic.
 */
#include "net/line_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "tests/support/forward_proxy.h"
#include "tests/support/loopback_server.h"
#include "tests/support/proxy_environment.h"
#include "tests/support/wait_until.h"

namespace kestrel::test {
namespace {

// Results by address index, gathered from the probing thread.
std::map<std::size_t, ProbeResult> probeAll(const std::vector<std::string>& addresses,
                                            const ProbeOptions& options = {}) {
    std::atomic<bool> stop{false};
    std::map<std::size_t, ProbeResult> results;
    // The stop flag is never raised here, so the run ends by itself. A second report for an index
    // would overwrite the first, so this map cannot reveal duplicates; the first test collects
    // into a vector for that reason.
    probeLines(addresses, options, stop, [&](const ProbeResult& r) { results[r.index] = r; });
    return results;
}

// A server whose /hold answers only once the test lets go (or after a minute), counting the
// requests it holds at once and those it has answered.
class HoldingServer {
  public:
    HoldingServer() {
        server.http().Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            // Counting and updating the peak happen under one lock, so no moment with more
            // requests held can slip past unrecorded.
            peak_ = std::max(peak_, ++holding_);
            // Waiting gives up the mutex, which lets further handlers enter and be counted. The
            // flag stays set after release(), so a request that arrives later passes straight
            // through.
            released_.wait_for(lock, std::chrono::minutes(1), [this] { return released_all_; });
            --holding_;
            ++answered_;
            res.set_content("<html>ok</html>", "text/html");
        });
        server.http().Get("/fast", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>fast</html>", "text/html");
        });
        server.start();
    }
    // A test that leaves early through a failed ASSERT still lets the held handlers go, instead of
    // having them wait out their minute.
    ~HoldingServer() { release(); }
    void release() {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a handler that has just found the flag false cannot miss the
        // notification before it starts to wait.
        released_all_ = true;
        released_.notify_all();
    }
    // The requests held now, and the most held at once over the whole run.
    int held() const {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    int peak() const {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    int answered() const {
        std::lock_guard lock(mutex_);
        return answered_;
    }
    LoopbackServer server;

  private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool released_all_ = false;
    int holding_ = 0;
    int peak_ = 0;
    int answered_ = 0;
};

TEST(LineProbeTest, AtMostTheParallelBoundRunAtOnceAndEachOutcomeIsReportedWhenKnown) {
    HoldingServer holding;
    std::vector<std::string> addresses(10, holding.server.url("/hold"));
    addresses[1] = holding.server.url("/fast");
    ProbeOptions options;
    options.maxParallel = 3;
    options.transfer.timeoutMs = 60000;

    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<ProbeResult> order;
    // Copies under the lock, because the probing thread may be appending while the test looks.
    auto reported = [&] {
        std::lock_guard lock(mutex);
        return order;
    };
    auto done = std::async(std::launch::async, [&] {
        probeLines(addresses, options, stop, [&](const ProbeResult& r) {
            std::lock_guard lock(mutex);
            order.push_back(r);
        });
    });
    // The quick line answers and frees its place for the fourth; the three held ones keep
    // theirs. A line asked for beyond the bound would be held too and raise the peak.
    ASSERT_TRUE(waitUntil("three lines held", [&] { return holding.held() == 3; }));
    ASSERT_TRUE(waitUntil("the quick line's report", [&] { return !reported().empty(); }));
    EXPECT_EQ(holding.server.targets().size(), 4u);
    ASSERT_EQ(reported().size(), 1u);
    EXPECT_EQ(reported()[0].index, 1u);
    holding.release();
    // The limit is well below the 60 s transfer timeout, so a run that ends only because its
    // transfers time out fails here.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);

    EXPECT_EQ(holding.peak(), 3);
    // Each line once: a held line reported early would be reported twice.
    ASSERT_EQ(order.size(), addresses.size());
    std::set<std::size_t> indexes;
    for (const ProbeResult& r : order) {
        indexes.insert(r.index);
        EXPECT_EQ(r.failure.kind, FailureKind::None) << r.index;
        EXPECT_EQ(r.failure.httpStatus, 200);
        EXPECT_GE(r.firstByteMs, 0);
    }
    // Ten reports with ten distinct indexes mean that no line was reported twice and none left
    // out.
    EXPECT_EQ(indexes.size(), addresses.size());
}

TEST(LineProbeTest, LinesOnDifferentHostsRunAtOnceAndEachHostKeepsToItsConnections) {
    // Ten lines on one host, and one line on each of seven others: the crowded host gets six at
    // a time, the others' lines start at once beside them.
    HoldingServer crowded;
    std::vector<std::unique_ptr<HoldingServer>> others;
    std::vector<std::string> addresses(10, crowded.server.url("/hold"));
    for (int i = 0; i < 7; ++i) {
        others.push_back(std::make_unique<HoldingServer>());
        addresses.push_back(others.back()->server.url("/hold"));
    }
    ProbeOptions options;
    // maxParallel keeps its default, which must leave room for 13 lines at once: six on the
    // crowded host and one on each of the seven others.
    options.transfer.timeoutMs = 60000;
    std::atomic<bool> stop{false};
    std::atomic<int> alive{0};
    auto done = std::async(std::launch::async, [&] {
        probeLines(addresses, options, stop, [&](const ProbeResult& r) {
            if (!r.failure) ++alive;
        });
    });
    // Nothing has been released yet, and these addresses come after the ten crowded ones. They can
    // be reached only if the lines waiting for the crowded host do not block those behind them.
    for (auto& other : others) EXPECT_EQ(other->server.awaitTargets(1).size(), 1u);
    ASSERT_TRUE(
        waitUntil("six lines held on the crowded host", [&] { return crowded.held() == 6; }));
    EXPECT_EQ(crowded.server.targets().size(), 6u);
    crowded.release();
    for (auto& other : others) other->release();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(alive.load(), static_cast<int>(addresses.size()));
    // A seventh line on the crowded host while six were held would have been held too.
    EXPECT_EQ(crowded.peak(), 6);
}

TEST(LineProbeTest, StopEndsTheRunWhileAnswersAreStillOutstandingAndAsksForNothingMore) {
    HoldingServer holding;
    const std::vector<std::string> addresses(8, holding.server.url("/hold"));
    ProbeOptions options;
    options.maxParallel = 4;
    options.transfer.timeoutMs = 60000;  // only the stop can end it
    std::atomic<bool> stop{false};
    std::atomic<int> results{0};
    auto done = std::async(std::launch::async, [&] {
        probeLines(addresses, options, stop, [&](const ProbeResult&) { ++results; });
    });
    EXPECT_EQ(holding.server.awaitTargets(options.maxParallel).size(), options.maxParallel);
    stop = true;
    // Ten seconds is far less than both the 60 s transfer timeout and the minute a handler holds,
    // so only the stop flag can end the run in time.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Whatever the run sent before it ended has reached the server by now; once the server has
    // answered all it received, it has nothing more to count.
    holding.release();
    ASSERT_TRUE(waitUntil("the server to answer every request it got", [&] {
        return holding.answered() == static_cast<int>(holding.server.targets().size());
    }));
    EXPECT_EQ(holding.server.targets().size(), options.maxParallel);
    // The four transfers cut off by the stop are dropped without a report, not reported as
    // failures.
    EXPECT_EQ(results.load(), 0);
}

TEST(LineProbeTest, OutcomeOfEachKindOfAnswer) {
    LoopbackServer server;
    auto& http = server.http();
    // A player page that streams for ever: the first bytes suffice.
    http.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Once the client hangs up, the write fails and returns false, which ends the stream.
            // The 13 is the length of the chunk.
            return sink.write("<p>stream</p>", 13);
        });
    });
    http.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content("", "text/html");
    });
    http.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 410;
        res.set_content("<p>gone</p>", "text/html");
    });
    http.Get("/loop",
             [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    http.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/hostname");
    });
    server.start();

    // firstByte tells whether a first-byte time is expected; firstByteMs is negative when there is
    // none.
    struct Case {
        std::string path;
        FailureKind kind;
        long httpStatus;
        bool firstByte;
    };
    // A 200 without a body still counts as HttpError, while a 410 with a body has a first-byte
    // time and fails all the same. For both redirects the status is that of the last answer
    // received, 302.
    const std::vector<Case> cases = {
        {"/endless", FailureKind::None, 200, true},
        {"/empty", FailureKind::HttpError, 200, false},
        {"/gone", FailureKind::HttpError, 410, true},
        {"/loop", FailureKind::Other, 302, false},
        {"/to-file", FailureKind::NotWeb, 302, false},
    };
    std::vector<std::string> addresses;
    for (const Case& c : cases) addresses.push_back(server.url(c.path));
    const auto results = probeAll(addresses);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Looked up by index, since lines may finish in a different order from the table's rows.
        const ProbeResult& r = results.at(i);
        EXPECT_EQ(r.failure.kind, cases[i].kind) << cases[i].path;
        EXPECT_EQ(r.failure.httpStatus, cases[i].httpStatus) << cases[i].path;
        EXPECT_EQ(r.firstByteMs >= 0, cases[i].firstByte) << cases[i].path;
    }
}

TEST(LineProbeTest, SendsTheUserAgentAndNoCookieEvenOneSetOnTheWay) {
    LoopbackServer server;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> seen;  // user agent, cookie
    auto& http = server.http();
    http.Get("/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=abc; Path=/");
        res.set_redirect("/page");
    });
    http.Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        seen.emplace_back(req.get_header_value("User-Agent"), req.get_header_value("Cookie"));
        res.set_content("<p>page</p>", "text/html");
    });
    server.start();

    ProbeOptions options;
    options.transfer.userAgent = "Mozilla/5.0 (X11; Linux x86_64) TestEngine/1.0";
    // The handler for /page runs twice, once through the redirect from /login and once directly,
    // hence two entries in seen. A client that kept cookies would send session=abc on the
    // redirected request.
    const auto results = probeAll({server.url("/login"), server.url("/page")}, options);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.at(0).failure.kind, FailureKind::None);
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& [agent, cookie] : seen) {
        EXPECT_EQ(agent, options.transfer.userAgent);
        EXPECT_EQ(cookie, "");
    }
}

TEST(LineProbeTest, GoesThroughTheProxyTheEnvironmentNames) {
    LoopbackServer server;
    server.http().Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>page</p>", "text/html");
    });
    server.start();
    ForwardProxy proxy;
    // Names under .test do not exist in public DNS, so the page is reachable only through the
    // proxy, which maps the name to loopback.
    proxy.mapHost("line.proxied.test", "127.0.0.1");
    ProxyEnvironment environment({{"http_proxy", "http://" + proxy.address()}});

    const std::string address =
        "http://line.proxied.test:" + std::to_string(server.port()) + "/page";
    const auto results = probeAll({address});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.at(0).failure.kind, FailureKind::None);
    ASSERT_EQ(proxy.requestHeads().size(), 1u);
    EXPECT_NE(proxy.requestHeads()[0].find("line.proxied.test"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::test
