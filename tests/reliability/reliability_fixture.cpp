/*
 * Drives the whole program from a test and watches it while a synchronous fetch holds up the test
 * body. UiProbe's timer and event filter both run on the UI thread, so its counters need no lock.
 * ZeroByteRelay fetches from the portal on its server's threads and alters the body on the way
 * through. The ReliabilityTest helpers press controls, wait for flags and the worker count to
 * settle, then flush widget updates before anything is read. startProgram comes first, since
 * window() and state() go through the program it makes.
 */
#include "tests/reliability/reliability_fixture.h"

#include <httplib.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QThread>
#include <iostream>
#include <sstream>

#include "catalogue/install.h"
#include "lookup/install.h"
#include "lookup/title_lookup.h"
#include "playback/install.h"
#include "playback/line_probes.h"
#include "ui/convert.h"
#include "ui/icon_list_box.h"
#include "ui/image_list.h"
#include "ui/ui_thread.h"

namespace kestrel::test {

// The filter goes on the application because a filter on the watched window would miss the paint
// events sent to its child widgets. The timer fires in whichever event loop runs on this thread,
// so ticks go on inside a handler's local loop.
UiProbe::UiProbe(QWidget* watched) : watched_(watched) {
    qApp->installEventFilter(this);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start(10);
}

UiProbe::~UiProbe() {
    timer_.stop();
    qApp->removeEventFilter(this);
}

void UiProbe::then(std::function<bool()> when, std::function<void()> action) {
    steps_.push_back({std::move(when), std::move(action)});
}

void UiProbe::tick() {
    ++ticks_;
    // The test body waits with processEvents, which opens no loop of its own: any loop level
    // above zero is a handler waiting for a synchronous fetch.
    if (QThread::currentThread()->loopLevel() > 0) ++ticksWaiting_;
    // At most one step is taken per tick, and a later condition is not asked until the earlier
    // step has been taken.
    if (next_ < steps_.size() && steps_[next_].when()) {
        // Advance first: the action may itself wait in a local loop that ticks again.
        Step step = steps_[next_++];
        // Running a copy also keeps the action valid if it queues more steps and steps_ moves its
        // storage.
        step.action();
    }
}

bool UiProbe::eventFilter(QObject* object, QEvent* event) {
    // window() gives the top-level widget, so a child's paint counts too.
    if (event->type() == QEvent::Paint && watched_ && object->isWidgetType() &&
        static_cast<QWidget*>(object)->window() == watched_ &&
        QThread::currentThread()->loopLevel() > 0) {
        ++paintsWaiting_;
    }
    // False lets the event go on to its receiver.
    return false;
}

ZeroByteRelay::ZeroByteRelay(std::string portalBase, std::string marker, int occurrence)
    : portalBase_(std::move(portalBase)), marker_(std::move(marker)), occurrence_(occurrence) {}

// stop() makes listen_after_bind return, so the join can end. The thread uses server_ and must be
// gone before the members are destroyed.
ZeroByteRelay::~ZeroByteRelay() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string ZeroByteRelay::start() {
    server_ = std::make_unique<httplib::Server>();
    server_->set_keep_alive_timeout(1);
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        httplib::Client client(portalBase_);
        // The target keeps the query string, which the path lacks.
        auto answer = client.Get(req.target.empty() ? req.path : req.target);
        if (!answer) {
            res.status = 502;
            return;
        }
        std::string body = answer->body;
        size_t pos = 0;
        // Each search starts behind the previous hit. With marker "ab", occurrence 2 and body
        // "abxaby", the hits are at 0 and 3, and the zero byte goes in at 5, before the "y".
        for (int n = 0; n < occurrence_ && pos != std::string::npos; ++n) {
            pos = body.find(marker_, n == 0 ? 0 : pos + marker_.size());
        }
        if (pos != std::string::npos) body.insert(pos + marker_.size(), 1, '\0');
        res.status = answer->status;
        res.set_content(body, answer->get_header_value("Content-Type").c_str());
    });
    // Binding before the thread starts makes the port known here, where the address is built.
    const int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) return {};
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    if (!waitUntil(
            "the hostile server to listen", [this] { return server_->is_running(); },
            std::chrono::seconds(5)))
        return {};
    return "http://127.0.0.1:" + std::to_string(port);
}

ReliabilityTest::ReliabilityTest() {
    // A drip that is plainly slow yet ends within a second or two for the portal's pages.
    portalOptions.dripBytes = 1024;
    portalOptions.dripIntervalMs = 20;
}

// The features are installed before the window is shown, because showing it sets off the start-up
// load that needs them.
Program& ReliabilityTest::startProgram(Edition edition, const SearchPageBounds& bounds) {
    Program& p = makeProgram(edition);
    installCatalogue(p);
    installLookup(p, bounds);
    installPlayback(p);
    p.showMainWindow();
    return p;
}

bool ReliabilityTest::waitForGrid(std::chrono::milliseconds timeout) {
    const bool done = waitUntil(
        "the poster grid and its workers",
        [this] {
            return state().listReady && state().detailsReady && runningWorkers(state()) == 0;
        },
        timeout);
    flushUiUpdates();
    return done;
}

bool ReliabilityTest::waitForDetails() {
    const bool done = waitUntil("the lookup and its workers", [this] {
        // An ended chain is not enough: the group box must also have dropped its waiting caption.
        return state().detailsReady && runningWorkers(state()) == 0 &&
               window().剧集分组框->titleText() != kWaitingCaption;
    });
    flushUiUpdates();
    if (!done) {
        std::cerr << "details: ready " << state().detailsReady << " workers "
                  << runningWorkers(state()) << " page " << window().选择夹EX1->currentPage()
                  << " messages " << dialogs->requests().size() << " browser '"
                  << window().超文本浏览框1->address() << "'\n";
        for (auto& r : portal->requestLog()) std::cerr << "  " << r.target << "\n";
    }
    return done;
}

void ReliabilityTest::pressPoster(int index) {
    window().选择夹EX1->setCurrentPage(MainWindow::kGridPage);
    pressItem(*window().图片列表, index);
}

void ReliabilityTest::pressEpisode(int index) {
    window().选择夹EX1->setCurrentPage(MainWindow::kDetailsPage);
    pressItem(*window().剧集列表, index);
}

// Any code other than the three named ones, "dianshi" included, presses 电视剧按钮.
void ReliabilityTest::pressCategory(const std::string& code) {
    MainWindow& w = window();
    Button* button = code == "dianying"  ? w.电影按钮
                     : code == "zongyi"  ? w.综艺按钮
                     : code == "dongman" ? w.动漫按钮
                                         : w.电视剧按钮;
    button->click();
}

PlayWindow* ReliabilityTest::waitForPlayWindow() {
    const bool ready = waitUntil("the play window's first line", [this] {
        // The pointer is read afresh at each poll, and again after the flush, since the window can
        // come and go meanwhile.
        PlayWindow* w = program().playWindow();
        return w && !w->播放链接框->address().empty();
    });
    flushUiUpdates();
    return ready ? program().playWindow() : nullptr;
}

// With no play window open this returns true at once.
bool ReliabilityTest::closePlayWindow() {
    if (PlayWindow* w = program().playWindow()) w->close();
    return waitUntil("the play window to close",
                     [this] { return program().playWindow() == nullptr; });
}

std::vector<std::string> ReliabilityTest::gridTitles() {
    flushUiUpdates();
    IconListBox& grid = *window().图片列表;
    std::vector<std::string> out;
    // List rows count from 1; column 1 holds the title and column 2 the picture.
    for (int i = 1; i <= grid.itemCount(); ++i) out.push_back(getCellText(grid, i, 1));
    return out;
}

std::vector<bool> ReliabilityTest::gridPictures() {
    flushUiUpdates();
    IconListBox& grid = *window().图片列表;
    std::vector<bool> out;
    for (int i = 1; i <= grid.itemCount(); ++i) {
        out.push_back(!imageForHandle(grid.cellImage(i, 2)).isNull());
    }
    return out;
}

std::vector<std::string> ReliabilityTest::episodeAddresses() {
    flushUiUpdates();
    IconListBox& list = *window().剧集列表;
    std::vector<std::string> out;
    for (int i = 1; i <= list.itemCount(); ++i) out.push_back(getCellText(list, i, 2));
    return out;
}

std::vector<std::string> ReliabilityTest::comboTexts(const ComboBox& combo) {
    flushUiUpdates();
    std::vector<std::string> out;
    // Combo items count from 0, unlike the list rows.
    for (int i = 0; i < combo.itemCount(); ++i) {
        out.push_back(lineLabel(fromQString(combo.itemText(i))));
    }
    return out;
}

bool ReliabilityTest::closeAndEndCleanly() {
    window().close();
    const bool idle = waitUntil(
        "the workers to end", [this] { return runningWorkers(state()) == 0; },
        std::chrono::seconds(5));
    // Both results are taken before they are combined, so shutdown() runs even when the workers
    // did not end in time.
    const bool clean = program().shutdown();
    return idle && clean;
}

}  // namespace kestrel::test
