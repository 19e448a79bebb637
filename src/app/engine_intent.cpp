#include "app/engine_intent.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <utility>

#include "ui/browser.h"
#include "ui/icon_list_box.h"

namespace kestrel {

namespace {

// The keys that move the grid's current item.
bool movesInGrid(int key) {
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true;
        default:
            return false;
    }
}

}  // namespace

EngineIntent::EngineIntent(Browser* browser, IconListBox* grid, QWidget* searchBox,
                           std::string site, QObject* parent, std::function<void()> warmExchange)
    : QObject(parent),
      browser_(browser),
      grid_(grid),
      searchBox_(searchBox),
      site_(std::move(site)),
      warmExchange_(std::move(warmExchange)) {
    rest_.setSingleShot(true);
    rest_.setInterval(kRestMs);
    connect(&rest_, &QTimer::timeout, this, [this] { pointerRested(); });
    if (grid_ != nullptr) {
        // Moves without a button pressed reach the viewport only when it tracks the mouse.
        viewport_ = grid_->viewport();
        viewport_->setMouseTracking(true);
        viewport_->installEventFilter(this);
        grid_->installEventFilter(this);
    }
    if (searchBox_ != nullptr) searchBox_->installEventFilter(this);
}

void EngineIntent::shown() {
    if (browser_ != nullptr && !browser_->hasView()) browser_->prepare();
}

void EngineIntent::lookupShown() {
    rest_.stop();
    if (lookupReady()) return;
    readied_ = true;
    browser_->prepare(site_);
    if (auto warm = std::exchange(warmExchange_, {})) warm();
}

bool EngineIntent::lookupReady() const {
    // A lookup that went first has opened its own connections.
    return browser_ == nullptr || readied_ || !browser_->address().empty();
}

bool EngineIntent::eventFilter(QObject* watched, QEvent* event) {
    // Once the search site is readied there is nothing left to start, nor to watch.
    if (lookupReady()) {
        watched->removeEventFilter(this);
        return QObject::eventFilter(watched, event);
    }
    const bool onViewport = viewport_ != nullptr && watched == viewport_;
    switch (event->type()) {
        case QEvent::MouseMove:
            if (onViewport) {
                pointer_ = static_cast<QMouseEvent*>(event)->position().toPoint();
                // Each move starts the rest over: a pointer passing over the grid shows nothing.
                rest_.start();
            }
            break;
        case QEvent::Leave:
            if (onViewport) rest_.stop();
            break;
        case QEvent::KeyPress:
            if (watched == grid_ && movesInGrid(static_cast<QKeyEvent*>(event)->key())) {
                lookupShown();
            }
            break;
        case QEvent::FocusIn:
            if (watched == searchBox_) lookupShown();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void EngineIntent::pointerRested() {
    // Resting beside the items (between posters, on the empty grid) is no intent.
    if (grid_ == nullptr || !grid_->isVisible() || grid_->itemAt(pointer_) <= 0) return;
    lookupShown();
}

}  // namespace kestrel
