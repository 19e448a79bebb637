#include "ui/browser.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QSignalSpy>
#include <mutex>
#include <thread>

#include "ui_test_support.h"

namespace kestrel {
namespace {

using testing::waitUntil;

// A loopback server that records the raw request target of every page request.
class RecordingServer {
  public:
    RecordingServer() {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/favicon.ico") {
                res.status = 404;
                return;
            }
            if (req.path == "/slow") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            {
                std::lock_guard lock(mutex_);
                targets_.push_back(req.target);
            }
            res.set_content("<html><body>page</body></html>", "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RecordingServer() {
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
};

class BrowserTest : public ::testing::Test {
  protected:
    // Navigates and waits for the next pageLoaded; returns the reported address.
    std::string load(const std::string& address) {
        QSignalSpy spy(&browser, &Browser::pageLoaded);
        browser.setAddress(address);
        if (!waitUntil([&] { return spy.count() > 0; }, 20000)) return "<timeout>";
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
    ASSERT_TRUE(waitUntil([&] { return server.targets().size() == 2; }, 20000));
    EXPECT_EQ(server.targets().back(), "/index.php?kw=%61%62");
    ASSERT_TRUE(waitUntil(
        [&] { return spy.count() > 0 && spy.last().at(0).value<std::string>() == search; }, 20000));
    // The blank page was superseded at once: reporting it would look like an empty result.
    for (const auto& args : spy) EXPECT_NE(args.at(0).value<std::string>(), "about:blank");
}

TEST_F(BrowserTest, AddressWrittenFromAWorkerNavigatesOnTheUiThread) {
    QSignalSpy spy(&browser, &Browser::pageLoaded);
    const std::string address = server.base() + "/from-worker";
    std::thread worker([&] { browser.setAddress(address); });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return spy.count() > 0; }, 20000));
    EXPECT_EQ(spy.at(0).at(0).value<std::string>(), address);
}

TEST_F(BrowserTest, ReplacedNavigationReportsOnlyTheDocumentThatFinished) {
    QSignalSpy spy(&browser, &Browser::pageLoaded);
    browser.setAddress(server.base() + "/slow");
    waitUntil([] { return false; }, 200);  // the slow request is under way
    browser.setAddress(server.base() + "/fast");
    ASSERT_TRUE(waitUntil([&] { return spy.count() > 0; }, 20000));
    waitUntil([] { return false; }, 2000);  // the slow answer arrives meanwhile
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
        ASSERT_TRUE(waitUntil([&] { return spy.count() > 0; }, 5000));
        EXPECT_EQ(spy.at(0).at(0).value<std::string>(), address);
        EXPECT_EQ(browser.address(), page);
    }
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(loads.count(), 0);
    EXPECT_EQ(browser.url().toString().toStdString(), page);
    // The scheme in capitals is still a web address.
    const std::string upper = "HTTP://127.0.0.1:" + server.base().substr(17) + "/upper";
    QSignalSpy spy(&browser, &Browser::addressRefused);
    EXPECT_EQ(load(upper), upper);
    EXPECT_EQ(spy.count(), 0);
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
    ASSERT_TRUE(waitUntil([&] { return spy.count() > 0; }, 20000));
    EXPECT_EQ(spy.at(0).at(0).value<std::string>(), dead);
}

TEST(AddressToUrl, BlankForEmptyAndToleratesRawBytes) {
    EXPECT_EQ(addressToUrl("").toString(), QStringLiteral("about:blank"));
    // A space is not allowed in a strict address; it is still navigable.
    EXPECT_TRUE(addressToUrl("http://h/a b").isValid());
}

}  // namespace
}  // namespace kestrel
