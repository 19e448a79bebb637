#include "ui/window_skin.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

#include "ui/convert.h"
#include "ui/ui_thread.h"

namespace kestrel {

namespace {

QToolButton* makeButton(QWidget* parent, const QString& glyph, const QString& tip,
                        const char* name) {
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tip);
    // The glyph says nothing to a screen reader.
    b->setAccessibleName(QString::fromUtf8(name));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(
        QStringLiteral("QToolButton{color:white;border:none;font-size:14px;}"
                       "QToolButton:hover{background:rgba(255,255,255,60);}"));
    return b;
}

// A skinned window is a plain frameless QWidget, which Qt hands to screen readers as a pane:
// read it as the window it is, named by its title.
QAccessibleInterface* skinnedWindowAccessible(const QString& className, QObject* object) {
    // The class name first: every object a reader asks about passes through here, the browser
    // engine's own items among them, which are best not touched at all.
    if (className != QLatin1String("QWidget")) return nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow()) return nullptr;
    if (widget->findChild<WindowSkin*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
        return nullptr;
    }
    return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

WindowSkin::WindowSkin(QWidget* window, const WindowSkinOptions& options)
    : QWidget(window), PackControl(this), options_(options) {
    static const bool accessibleAsWindow =
        (QAccessible::installFactory(skinnedWindowAccessible), true);
    (void)accessibleAsWindow;
    if (window != nullptr) {
        window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
        window->installEventFilter(this);
    }
    if (options_.minimiseButton) {
        minimise_ =
            makeButton(this, QStringLiteral("\u2013"), QStringLiteral("Minimise"), "最小化");
        connect(minimise_, &QToolButton::clicked, this,
                [this] { this->window()->showMinimized(); });
    }
    if (options_.closeButton) {
        close_ = makeButton(this, QStringLiteral("\u00D7"), QStringLiteral("Close"), "关闭");
        connect(close_, &QToolButton::clicked, this, [this] { this->window()->close(); });
    }
    placeBar();
}

void WindowSkin::setCaption(const std::string& caption) {
    {
        std::lock_guard lock(modelMutex_);
        caption_ = caption;
    }
    postToUi(this, [this, text = toQString(caption)] {
        window()->setWindowTitle(text);
        setAccessibleName(text);
        update();
    });
}

std::string WindowSkin::caption() const {
    std::lock_guard lock(modelMutex_);
    return caption_;
}

void WindowSkin::placeBar() {
    QWidget* top = parentWidget();
    const int width = top != nullptr ? top->width() : 200;
    setGeometry(0, 0, width, options_.titleHeight);
    const int side = options_.titleHeight;
    int right = width;
    if (close_ != nullptr) {
        right -= side;
        close_->setGeometry(right, 0, side, side);
    }
    if (minimise_ != nullptr) {
        right -= side;
        minimise_->setGeometry(right, 0, side, side);
    }
    // Controls the window places over the bar stay above it.
    lower();
}

bool WindowSkin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) placeBar();
    return QWidget::eventFilter(watched, event);
}

void WindowSkin::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(0x3B, 0x7B, 0xD0));
    fill.setColorAt(1, QColor(0x2A, 0x5C, 0xA8));
    painter.fillRect(rect(), fill);
    painter.setPen(Qt::white);
    const QString text = toQString(caption());
    QRect area = rect().adjusted(10, 0, -(2 * options_.titleHeight + 6), 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
}

void WindowSkin::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Prefer the window system's own move; offscreen and some X setups refuse it.
    QWindow* handle = window()->windowHandle();
    if (handle != nullptr && handle->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void WindowSkin::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - dragOffset_);
    }
}

void WindowSkin::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

}  // namespace kestrel
