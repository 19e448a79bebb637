#include "tests/support/e2e_fixture.h"

#include <QCoreApplication>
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
    return s;
}

// Waits of the end-to-end tests and the benchmarks let the application's events run.
const bool waitsPumpEvents = [] {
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
    flushUiUpdates();
    const QRect box = list.itemRect(index);
    ASSERT_FALSE(box.isEmpty()) << "item " << index << " is not laid out";
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, box.center());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, box.center());
}

void E2eTest::SetUp() {
    portal = std::make_unique<SamplePortal>(portalOptions);
    ASSERT_GT(portal->start(0), 0) << "the sample portal did not start";
    dialogs = std::make_unique<DialogRecorder>();
}

void E2eTest::TearDown() {
    closeProgram();
    dialogs.reset();
    if (portal) portal->stop();
    portal.reset();
}

Program& E2eTest::makeProgram(Edition edition) {
    program_ = std::make_unique<Program>(portalSettings(portal->baseUrl(), edition));
    return *program_;
}

Program& E2eTest::makeProgram(Settings settings) {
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

std::vector<LoggedRequest> E2eTest::requestsTo(const std::string& prefix) const {
    std::vector<LoggedRequest> out;
    for (auto& r : portal->requestLog()) {
        if (r.target.rfind(prefix, 0) == 0) out.push_back(r);
    }
    return out;
}

}  // namespace kestrel::test
