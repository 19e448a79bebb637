/*
 * Queues key and mouse events through Qt's window-system interface and times how long typed
 * letters take to show in a line edit. The probe's timer types a letter per tick and logs the time
 * in typedAt_; the box's textChanged signal leads to noteShown(), which logs in shownAt_. Both
 * lists use the same clock and order, so worstDelay() pairs them by index. stop() fixes the end
 * time that letters not yet shown are measured against.
 */
#include "tests/support/typing_probe.h"

#include <qpa/qwindowsysteminterface.h>

#include <QLineEdit>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace kestrel::test {

namespace {

using Async = QWindowSystemInterface::AsynchronousDelivery;

QWindow* windowOf(QWidget& target) {
    QWidget* top = target.window();
    // A widget not yet shown may have no QWindow; winId() forces its creation, so that the events
    // have a window to aim at.
    if (top->windowHandle() == nullptr) top->winId();
    return top->windowHandle();
}

int keyOf(QChar c) {
    // Key codes run on from Key_0 and Key_A, so '7' gives Key_0 + 7, and both 'c' and 'C' give
    // Key_A + 2.
    if (c.isDigit()) return Qt::Key_0 + (c.unicode() - '0');
    return Qt::Key_A + (c.toLower().unicode() - 'a');
}

}  // namespace

void typeFromWindowSystem(QWidget& target, const QString& text) {
    QWindow* window = windowOf(target);
    // The window's focus widget takes the keys, whether or not the window is active.
    target.setFocus(Qt::OtherFocusReason);
    for (const QChar c : text) {
        const int key = keyOf(c);
        QWindowSystemInterface::handleKeyEvent<Async>(window, QEvent::KeyPress, key, Qt::NoModifier,
                                                      QString(c));
        QWindowSystemInterface::handleKeyEvent<Async>(window, QEvent::KeyRelease, key,
                                                      Qt::NoModifier, QString(c));
    }
}

void clickFromWindowSystem(QWidget& target, QPoint at) {
    if (at.x() < 0) at = target.rect().center();
    QWindow* window = windowOf(target);
    const QPointF local = target.mapTo(target.window(), at);
    const QPointF global = target.mapToGlobal(at);
    QWindowSystemInterface::handleMouseEvent<Async>(window, local, global, Qt::LeftButton,
                                                    Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Async>(window, local, global, Qt::NoButton,
                                                    Qt::LeftButton, QEvent::MouseButtonRelease);
}

TypingProbe::TypingProbe(QLineEdit& box, std::chrono::milliseconds every) : box_(&box) {
    // Must precede the first tick: noteShown() counts the letters beyond this text.
    before_ = box.text();
    clock_.start();
    // timer_ is the receiver here so that stop() can cut this link by naming it.
    QObject::connect(&box, &QLineEdit::textChanged, &timer_, [this] { noteShown(); });
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start(every);
    tick();  // the first letter at once, however short what follows is
}

TypingProbe::~TypingProbe() { stop(); }

void TypingProbe::stop() {
    // A second call, such as the destructor's after showedWithin(), finds the timer idle and keeps
    // the first stop time.
    if (timer_.isActive()) stoppedAt_ = clock_.elapsed();
    timer_.stop();
    QObject::disconnect(box_.data(), nullptr, &timer_, nullptr);
}

void TypingProbe::tick() {
    if (box_.isNull()) return;
    typedAt_.push_back(clock_.elapsed());
    // The letters cycle so that each one typed can be told apart from the one before.
    typeFromWindowSystem(*box_,
                         QString(QChar(static_cast<char16_t>(u'a' + (typedAt_.size() - 1) % 26))));
}

void TypingProbe::noteShown() {
    // The box holds what it held before, then the letters typed.
    const QString text = box_->text();
    if (!text.startsWith(before_)) return;
    const auto shown = static_cast<size_t>(text.size() - before_.size());
    // Letters that show together share one time: with 2 logged and 5 shown, three entries get this
    // value.
    const qint64 now = clock_.elapsed();
    while (shownAt_.size() < std::min(shown, typedAt_.size())) shownAt_.push_back(now);
}

std::chrono::milliseconds TypingProbe::worstDelay() const {
    const qint64 now = timer_.isActive() ? clock_.elapsed() : stoppedAt_;
    qint64 worst = 0;
    for (size_t i = 0; i < typedAt_.size(); ++i) {
        const qint64 shown = i < shownAt_.size() ? shownAt_[i] : now;
        worst = std::max(worst, shown - typedAt_[i]);
    }
    return std::chrono::milliseconds(worst);
}

bool TypingProbe::showedWithin(std::chrono::milliseconds bound) {
    stop();
    return typed() > 0 && worstDelay() < bound;
}

}  // namespace kestrel::test
