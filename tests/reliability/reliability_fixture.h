// The whole program against a portal that misbehaves: every feature installed on one Program,
// a probe that runs on the UI thread even inside the local loops of synchronous fetches, and a
// relay that hands out portal pages with a zero byte put into them.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "lookup/title_lookup.h"
#include "sample-portal/catalogue.h"
#include "tests/support/e2e_fixture.h"

namespace httplib {
class Server;
}

namespace kestrel::test {

// Runs on the UI thread every few milliseconds, also while a handler waits for a synchronous
// fetch, where the test body cannot run. Counts its ticks and the paint events of one window
// that arrive inside such a wait, and runs queued steps in order, each once its condition holds.
class UiProbe : public QObject {
  public:
    explicit UiProbe(QWidget* watched);
    ~UiProbe() override;

    // Queues a step: action runs once when(), checked at each tick after the step before it ran.
    void then(std::function<bool()> when, std::function<void()> action);
    bool allRan() const { return next_ >= steps_.size(); }
    // Ticks and paint events of the watched window seen inside a local event loop.
    int ticksWhileWaiting() const { return ticksWaiting_; }
    int paintsWhileWaiting() const { return paintsWaiting_; }
    int ticks() const { return ticks_; }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    void tick();
    struct Step {
        std::function<bool()> when;
        std::function<void()> action;
    };
    QWidget* watched_;
    QTimer timer_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    int ticks_ = 0;
    int ticksWaiting_ = 0;
    int paintsWaiting_ = 0;
};

// A loopback server that answers every GET with the portal's answer to the same target, with
// one zero byte put in after the n-th occurrence of a marker (the body as it was when the marker
// occurs fewer times).
class ZeroByteRelay {
  public:
    ZeroByteRelay(std::string portalBase, std::string marker, int occurrence);
    ~ZeroByteRelay();
    // "http://127.0.0.1:PORT"; empty when it could not start.
    std::string start();

  private:
    std::string portalBase_;
    std::string marker_;
    int occurrence_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

class ReliabilityTest : public E2eTest {
  protected:
    ReliabilityTest();

    // The program with catalogue, lookup and playback installed, main window shown; the start-up
    // load begins by itself.
    Program& startProgram(Edition edition = Edition::V14, const SearchPageBounds& bounds = {});
    MainWindow& window() { return program().mainWindow(); }
    AppState& state() { return program().state(); }

    // Until a grid load has ended (both flags up, no worker); then widget changes are applied.
    bool waitForGrid(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Until an episode chain has ended and its list is in place.
    bool waitForDetails();
    void pressPoster(int index);
    void pressEpisode(int index);
    // Presses the category button of the code.
    void pressCategory(const std::string& code);
    // The play window once its created handler has given the browser an address, else nullptr.
    PlayWindow* waitForPlayWindow();
    bool closePlayWindow();

    // The grid's titles (GBK) and whether each shows a picture.
    std::vector<std::string> gridTitles();
    std::vector<bool> gridPictures();
    // 剧集列表's addresses (column 2).
    std::vector<std::string> episodeAddresses();
    // The combo items' own labels (without the marks of the line checks).
    std::vector<std::string> comboTexts(const ComboBox& combo);

    // Closes the main window as the user does, waits (bounded) for the workers and shuts down:
    // true when the program ended cleanly with no worker left.
    bool closeAndEndCleanly();
};

}  // namespace kestrel::test
