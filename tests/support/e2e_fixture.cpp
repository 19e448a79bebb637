#include "tests/support/e2e_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QThread>
#include <cstdlib>

#include "app/workers.h"
#include "text/codepage.h"
#include "ui/ui_thread.h"

namespace kestrel::test {

Settings portalSettings(const std::string& base, Edition edition) {
    Settings s = defaultSettings(edition);
    s.catalogueServerBase = base;
    s.searchServerBase = base;
    s.publisherSiteUrl = base + "/publisher/";
    s.builtInInterface = base + "/tong.php?url=";
    s.listingUrl = base + "/listing/";
    s.fallbackListUrl = base + "/fallback/";
    s.forumUrl = base + "/forum/";
    // Nothing of a test's watching reaches the user's own library.
    s.libraryPath.clear();
    return s;
}

// Waits of the end-to-end tests and the benchmarks let the application's events run.
const bool waitsPumpEvents = [] {
    // Runs during static initialisation, so linking this file in is enough to make waits process
    // events.
    setWaitPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    return true;
}();

std::string gbk(const std::string& utf8) { return utf8ToGbk(utf8); }

bool E2eTest::waitForIdleWorkers() {
    const bool idle =
        waitUntil("the workers to end", [this] { return runningWorkers(program().state()) == 0; });
    flushUiUpdates();
    QCoreApplication::processEvents();
    return idle;
}

void pressItem(IconListBox& list, int index) {
    // Pending updates could still add or move items, so they are applied before the rectangle is
    // read.
    flushUiUpdates();
    const QRect box = list.itemRect(index);
    ASSERT_FALSE(box.isEmpty()) << "item " << index << " is not laid out";
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, box.center());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, box.center());
}

E2eScheme e2eScheme() {
    const char* scheme = std::getenv("KESTREL_E2E_SCHEME");
    return scheme != nullptr && std::string(scheme) == "https" ? E2eScheme::Https : E2eScheme::Http;
}

void E2eTest::SetUp() {
    ASSERT_TRUE(libraryDir_.isValid());
    libraryPath =
        QFile::encodeName(libraryDir_.filePath(QStringLiteral("library.sqlite3"))).toStdString();
    if (e2eScheme() == E2eScheme::Https) {
        authority = std::make_unique<TestAuthority>();
        ASSERT_TRUE(authority->ok()) << authority->problem();
        ASSERT_FALSE(nghttpxPath().empty()) << "nghttpx (nghttp2-proxy) is not installed";
    }
    // The portal writes the front's address into its pages, so the front's port is chosen
    // before the front listens; when another program takes it meanwhile, both start again on
    // another port.
    for (int attempt = 1;; ++attempt) {
        const int frontPort = authority ? freeLoopbackPort() : 0;
        if (authority) portalOptions.publicBase = "https://127.0.0.1:" + std::to_string(frontPort);
        portal = std::make_unique<SamplePortal>(portalOptions);
        ASSERT_GT(portal->start(0), 0) << "the sample portal did not start";
        if (!authority) break;
        front = std::make_unique<TlsFront>(
            *authority, TlsFrontOptions{.backendPort = portal->port(), .port = frontPort});
        if (front->port() > 0) break;
        ASSERT_LT(attempt, 5) << "the TLS front did not start: " << front->errorLog();
        front.reset();
        portal->stop();
    }
    dialogs = std::make_unique<DialogRecorder>();
}

Settings E2eTest::programSettings(Edition edition) const {
    Settings s = portalSettings(portal->baseUrl(), edition);
    if (authority) s.caBundle = authority->bundleFile();
    s.libraryPath = libraryPath;
    return s;
}

void E2eTest::TearDown() {
    closeProgram();
    dialogs.reset();
    // The front first: it holds connections to the portal.
    front.reset();
    if (portal) portal->stop();
    portal.reset();
    authority.reset();
}

Program& E2eTest::makeProgram(Edition edition) {
    program_ = std::make_unique<Program>(programSettings(edition));
    return *program_;
}

Program& E2eTest::makeProgram(Settings settings) {
    // The fixture's front is trusted whatever else the test's settings say.
    if (authority && settings.caBundle.empty()) settings.caBundle = authority->bundleFile();
    program_ = std::make_unique<Program>(std::move(settings));
    return *program_;
}

void E2eTest::closeProgram() {
    if (!program_) return;
    program_->shutdown();
    program_.reset();
    // Let the browser engine finish deleting its pages before the next test.
    pumpFor(std::chrono::milliseconds(50));
}

std::string E2eTest::server() const {
    const std::string base = portal->baseUrl();
    return base.substr(base.find("://") + 3);
}

std::vector<LoggedRequest> E2eTest::requestsTo(const std::string& prefix) const {
    std::vector<LoggedRequest> out;
    for (auto& r : portal->requestLog()) {
        if (r.target.rfind(prefix, 0) == 0) out.push_back(r);
    }
    return out;
}

}  // namespace kestrel::test
