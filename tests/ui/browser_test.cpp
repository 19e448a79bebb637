#include "ui/browser.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QSignalSpy>
#include <QWebEnginePage>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

#include "tests/support/loopback_server.h"
#include "tests/support/tls_front.h"
#include "ui_test_support.h"

namespace kestrel::test {
namespace {

// A page that asks for one of each kind of part: style sheet, font, image, video, script, and a
// script request that the script makes once each of the other four has loaded or failed, so
// that whatever the page asks for has been asked for when the script request comes.
constexpr const char* kPageWithParts = R"page(<html><head>
<script>var left = 4; function settled() { if (--left == 0) {
  var x = new XMLHttpRequest(); x.open("GET", "/part.xhr"); x.send(); } }</script>
<link rel="stylesheet" href="/part.css" onload="settled()" onerror="settled()">
<style>@font-face { font-family: f; src: url(/part.woff); } body { font-family: f; }</style>
<script src="/part.js"></script>
</head><body>text<img src="/part.png" onload="settled()" onerror="settled()">
<video src="/part.mp4" autoplay onloadeddata="settled()" onerror="settled()"></video>
<script>document.fonts.load("1em f").then(settled, settled);</script>
</body></html>)page";

// The shared loopback server with the pages these tests load; its log, less the icon the
// engine may ask for, holds the raw request target of every page request.
class RecordingServer {
  public:
    RecordingServer() {
        server_.http().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/favicon.ico") {
                res.status = 404;
                return;
            }
            // A page that is long in coming, so a later address can overtake it.
            if (req.path == "/slow") {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                ++slowAnswered_;
            }
            res.set_content(
                req.path == "/parts" ? kPageWithParts : "<html><body>page</body></html>",
                "text/html");
        });
        server_.start();
    }
    std::string base() const { return server_.url(""); }
    // Whether a request for target has arrived.
    bool asked(const std::string& target) const {
        const auto t = targets();
        return std::find(t.begin(), t.end(), target) != t.end();
    }
    // Whether the slow page has been answered (its handler done).
    bool slowAnswered() const { return slowAnswered_ > 0; }
    std::vector<std::string> targets() const {
        std::vector<std::string> pages;
        for (std::string& t : server_.targets()) {
            if (t != "/favicon.ico") pages.push_back(std::move(t));
        }
        return pages;
    }

  private:
    std::atomic<int> slowAnswered_{0};
    LoopbackServer server_;  // last: its threads go before the counter they write
};

class BrowserTest : public ::testing::Test {
  protected:
    // Navigates and waits for the next pageLoaded; returns the reported address.
    std::string load(const std::string& address) {
        QSignalSpy spy(&browser, &Browser::pageLoaded);
        browser.setAddress(address);
        if (!waitUntil(
                "the page to load", [&] { return spy.count() > 0; },
                std::chrono::milliseconds(20000)))
            return "<timeout>";
        return spy.at(0).at(0).value<std::string>();
    }
    RecordingServer server;
    Browser browser;
};

TEST_F(BrowserTest, WritingTheAddressLoadsThePageAndReportsIt) {
    const std::string address = server.base() + "/title/42.html";
    EXPECT_EQ(load(address), address);
    EXPECT_EQ(browser.address(), address);
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/title/42.html"});
}

TEST_F(BrowserTest, PercentEscapesReachTheServerByteForByte) {
    const char* targets[] = {
        "/index.php?kw=%61%62%63",            // unreserved letters stay escaped
        "/index.php?kw=%E4%B8%89%E5%9B%BD",   // UTF-8 bytes of a Chinese title
        "/index.php?kw=%7E%2D%2E%5F%30&x=1",  // ~ - . _ 0
        "/index.php?kw=%2F%3F%26%3D%25",      // reserved characters and the percent sign
    };
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        EXPECT_EQ(load(server.base() + target), server.base() + target);
        ASSERT_FALSE(server.targets().empty());
        EXPECT_EQ(server.targets().back(), target);
    }
}

TEST_F(BrowserTest, EmptyAddressShowsABlankPage) {
    ASSERT_EQ(load(server.base() + "/first"), server.base() + "/first");
    EXPECT_EQ(load(""), "about:blank");
    EXPECT_EQ(browser.address(), "");
}

TEST_F(BrowserTest, BlankThenEscapedAddressInOneGoEndsOnTheEscapedPage) {
    // The poster click clears the browser and sets the search address right after.
    ASSERT_EQ(load(server.base() + "/grid"), server.base() + "/grid");
    QSignalSpy spy(&browser, &Browser::pageLoaded);
    const std::string search = server.base() + "/index.php?kw=%61%62";
    browser.setAddress("");
    browser.setAddress(search);
    ASSERT_TRUE(waitUntil(
        "both requests to reach the server", [&] { return server.targets().size() == 2; },
        std::chrono::milliseconds(20000)));
    EXPECT_EQ(server.targets().back(), "/index.php?kw=%61%62");
    ASSERT_TRUE(waitUntil(
        "the search page to load",
        [&] { return spy.count() > 0 && spy.last().at(0).value<std::string>() == search; },
        std::chrono::milliseconds(20000)));
    // The blank page was superseded at once: reporting it would look like an empty result.
    for (const auto& args : spy) EXPECT_NE(args.at(0).value<std::string>(), "about:blank");
}

TEST_F(BrowserTest, AddressWrittenFromAWorkerNavigatesOnTheUiThread) {
    QSignalSpy spy(&browser, &Browser::pageLoaded);
    const std::string address = server.base() + "/from-worker";
    std::thread worker([&] { browser.setAddress(address); });
    worker.join();
    ASSERT_TRUE(waitUntil(
        "the page to load", [&] { return spy.count() > 0; }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(spy.at(0).at(0).value<std::string>(), address);
}

TEST_F(BrowserTest, ReplacedNavigationReportsOnlyTheDocumentThatFinished) {
    QSignalSpy spy(&browser, &Browser::pageLoaded);
    browser.setAddress(server.base() + "/slow");
    ASSERT_TRUE(waitUntil("the slow page to be asked for",
                          [&] { return server.asked("/slow"); }));  // under way
    browser.setAddress(server.base() + "/fast");
    ASSERT_TRUE(waitUntil(
        "the fast page to load", [&] { return spy.count() > 0; },
        std::chrono::milliseconds(20000)));
    ASSERT_TRUE(waitUntil("the slow page's answer", [&] { return server.slowAnswered(); }));
    QCoreApplication::processEvents();  // whatever the slow answer raises
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<std::string>(), server.base() + "/fast");
}

TEST_F(BrowserTest, AddressesThatAreNoWebAddressesAreRefusedAndThePageStays) {
    const std::string page = server.base() + "/kept";
    ASSERT_EQ(load(page), page);
    const char* refused[] = {
        "file:///etc/hostname",
        "javascript:document.title='owned'",
        "data:text/html,owned",
        "kestrel-test://open",
        "qrc:/qt-project.org/qmessagebox/images/qtlogo-64.png",
        "blob:http://127.0.0.1/x",
        "ftp://127.0.0.1/http",
        " http://127.0.0.1/leading-space",
    };
    QSignalSpy loads(&browser, &Browser::pageLoaded);
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        QSignalSpy spy(&browser, &Browser::addressRefused);
        browser.setAddress(address);
        ASSERT_TRUE(waitUntil(
            "the address to be refused", [&] { return spy.count() > 0; },
            std::chrono::milliseconds(5000)));
        EXPECT_EQ(spy.at(0).at(0).value<std::string>(), address);
        EXPECT_EQ(browser.address(), page);
    }
    EXPECT_EQ(browser.page()->url().toString().toStdString(), page);
    // The scheme in capitals is still a web address. Its page is the next one loaded: a load
    // that a refused address had started would have been reported first.
    const std::string upper = "HTTP://127.0.0.1:" + server.base().substr(17) + "/upper";
    QSignalSpy spy(&browser, &Browser::addressRefused);
    EXPECT_EQ(load(upper), upper);
    EXPECT_EQ(spy.count(), 0);
    ASSERT_EQ(loads.count(), 1);
    EXPECT_EQ(loads.at(0).at(0).value<std::string>(), upper);
    EXPECT_EQ(server.targets().back(), "/upper");
}

TEST(Browser, UnreachableServerStillReportsItsErrorDocument) {
    std::string dead;
    {
        RecordingServer gone;
        dead = gone.base() + "/nothing";
    }
    Browser browser;
    QSignalSpy spy(&browser, &Browser::pageLoaded);
    browser.setAddress(dead);
    ASSERT_TRUE(waitUntil(
        "the dead address to report its load", [&] { return spy.count() > 0; },
        std::chrono::milliseconds(20000)));
    EXPECT_EQ(spy.at(0).at(0).value<std::string>(), dead);
}

// The authorities the user added are trusted by the engine's own verifier: a page on a server
// of theirs meets no certificate error to vouch for, while what they signed for another host or
// past its dates still meets one and is refused.
TEST_F(BrowserTest, TheEngineItselfTrustsAnAddedAuthorityAndStillRefusesItsFaults) {
    TestAuthority authority;
    ASSERT_TRUE(authority.ok()) << authority.problem();
    trustAddedAuthoritiesInBrowsers(QString::fromStdString(authority.bundleFile()));
    struct Untrust {
        ~Untrust() { trustAddedAuthoritiesInBrowsers({}); }
    } untrust;
    const std::string base = server.base();
    const int backendPort = std::stoi(base.substr(base.rfind(':') + 1));
    const struct {
        const char* name;
        ServerCertificate certificate;
        bool trusted;
    } rows[] = {
        {"sound", ServerCertificate::Good, true},
        {"expired", ServerCertificate::Expired, false},
        {"for another host", ServerCertificate::WrongHost, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TlsFront front(authority,
                       TlsFrontOptions{.backendPort = backendPort, .certificate = row.certificate});
        ASSERT_GT(front.port(), 0) << front.errorLog();
        Browser secure;
        ASSERT_NE(secure.page(), nullptr);
        int certificateErrors = 0;
        QObject::connect(secure.page(), &QWebEnginePage::certificateError, &secure,
                         [&] { ++certificateErrors; });
        QSignalSpy loaded(&secure, &Browser::pageLoaded);
        QSignalSpy refused(&secure, &Browser::certificateRefused);
        secure.setAddress(front.baseUrl() + "/secure");
        ASSERT_TRUE(waitUntil(
            "the page's outcome",
            [&] { return row.trusted ? loaded.count() > 0 : refused.count() > 0; },
            std::chrono::milliseconds(20000)));
        if (row.trusted) {
            EXPECT_EQ(certificateErrors, 0);
            EXPECT_TRUE(refused.isEmpty());
            EXPECT_TRUE(server.asked("/secure"));
        } else {
            EXPECT_GT(certificateErrors, 0);
        }
    }
}

TEST_F(BrowserTest, TheEngineViewIsMadeOnFirstUse) {
    EXPECT_FALSE(browser.hasView());
    browser.setShown(false);
    browser.resize(40, 30);
    EXPECT_FALSE(browser.hasView());
    const std::string address = server.base() + "/first-use";
    EXPECT_EQ(load(address), address);
    EXPECT_TRUE(browser.hasView());

    // A script before any address makes the view too, and gets its answer.
    Browser fresh;
    ASSERT_FALSE(fresh.hasView());
    QVariant answer;
    fresh.runJavaScript(QStringLiteral("6 * 7"), ScriptWorld::Page,
                        [&](const QVariant& v) { answer = v; });
    EXPECT_TRUE(fresh.hasView());
    ASSERT_TRUE(waitUntil(
        "the script's answer", [&] { return answer.isValid(); }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(answer.toInt(), 42);
}

TEST_F(BrowserTest, SubresourceBlockingRefusesWhatOnlyDrawsThePage) {
    const std::vector<std::string> drawing = {"/part.css", "/part.woff", "/part.png", "/part.mp4"};
    const std::vector<std::string> building = {"/parts", "/part.js", "/part.xhr"};
    for (bool block : {false, true}) {
        SCOPED_TRACE(block ? "blocking" : "not blocking");
        RecordingServer parts;
        Browser b(nullptr, BrowserOptions{.blockSubresources = block});
        QSignalSpy spy(&b, &Browser::pageLoaded);
        b.setAddress(parts.base() + "/parts");
        ASSERT_TRUE(waitUntil(
            "the page to load", [&] { return spy.count() > 0; }, std::chrono::milliseconds(20000)));
        EXPECT_EQ(spy.at(0).at(0).value<std::string>(), parts.base() + "/parts");
        // The script request comes last.
        auto has = [&](const std::string& target) {
            const auto t = parts.targets();
            return std::find(t.begin(), t.end(), target) != t.end();
        };
        ASSERT_TRUE(waitUntil(
            "the page's script request", [&] { return has("/part.xhr"); },
            std::chrono::milliseconds(5000)));
        for (const auto& target : building) EXPECT_TRUE(has(target)) << target;
        for (const auto& target : drawing) EXPECT_EQ(has(target), !block) << target;
    }
}

TEST_F(BrowserTest, AnUndrawnPageStillLoadsAndAnswersScripts) {
    for (bool drawn : {true, false}) {
        SCOPED_TRACE(drawn ? "drawn" : "not drawn");
        QWidget window;
        window.resize(100, 100);
        auto* b = new Browser(&window, BrowserOptions{.drawn = drawn});
        b->setGeometry(0, 0, 80, 60);
        window.show();
        QSignalSpy spy(b, &Browser::pageLoaded);
        b->setAddress(server.base() + "/parts");
        ASSERT_TRUE(waitUntil(
            "the page to load", [&] { return spy.count() > 0; }, std::chrono::milliseconds(20000)));
        EXPECT_TRUE(b->isVisible());  // the control keeps its place either way
        EXPECT_EQ(b->page()->isVisible(), drawn);
        QVariant text;
        b->runJavaScript(QStringLiteral("document.body.firstChild.textContent"), ScriptWorld::Page,
                         [&](const QVariant& v) { text = v; });
        ASSERT_TRUE(waitUntil(
            "the page's text", [&] { return text.isValid(); }, std::chrono::milliseconds(5000)));
        EXPECT_EQ(text.toString(), QStringLiteral("text"));
#ifdef Q_OS_LINUX
        // A page off screen keeps its renderer at the program's own priority: the lookup waits
        // on it, and a renderer put behind the desktop's other work makes every lookup slow.
        const auto pid = static_cast<id_t>(b->page()->renderProcessPid());
        ASSERT_GT(pid, 0);
        errno = 0;
        const int renderer = getpriority(PRIO_PROCESS, pid);
        ASSERT_EQ(errno, 0);
        EXPECT_EQ(renderer, getpriority(PRIO_PROCESS, 0));
#endif
    }
}

TEST_F(BrowserTest, AnAbandonedLoadReportsNothingAndTheNextUseStartsAfresh) {
    QSignalSpy spy(&browser, &Browser::pageLoaded);
    const std::string slow = server.base() + "/slow";
    browser.setAddress(slow);
    ASSERT_TRUE(waitUntil(
        "the browser's view", [&] { return browser.hasView(); }, std::chrono::milliseconds(5000)));
    ASSERT_TRUE(waitUntil("the slow page to be asked for",
                          [&] { return server.asked("/slow"); }));  // under way
    browser.abandonLoad();
    EXPECT_FALSE(browser.hasView());
    ASSERT_TRUE(waitUntil("the slow page's answer", [&] { return server.slowAnswered(); }));
    QCoreApplication::processEvents();  // whatever the slow answer would raise
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(browser.address(), slow);
    // A script finds an empty page, and the next address loads and reports as usual.
    QVariant body;
    browser.runJavaScript(QStringLiteral("document.body ? document.body.innerHTML : ''"),
                          ScriptWorld::Page, [&](const QVariant& v) { body = v; });
    ASSERT_TRUE(waitUntil(
        "the page's body", [&] { return body.isValid(); }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(body.toString(), QString());
    const std::string next = server.base() + "/after";
    EXPECT_EQ(load(next), next);
}

TEST(AddressToUrl, BlankForEmptyAndToleratesRawBytes) {
    EXPECT_EQ(addressToUrl("").toString(), QStringLiteral("about:blank"));
    // A space is not allowed in a strict address; it is still navigable.
    EXPECT_TRUE(addressToUrl("http://h/a b").isValid());
}

}  // namespace
}  // namespace kestrel::test
