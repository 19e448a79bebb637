#include "ui/wait_loop.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>
#include <memory>
#include <utility>
#include <vector>

namespace kestrel {

namespace {

// What the user may do while the program waits: edit text. Everything that could start a
// command waits for the handler to end.
bool editsText(const QObject* receiver, const QEvent* event) {
    if (qobject_cast<const QLineEdit*>(receiver) == nullptr) return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return true;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key != Qt::Key_Return && key != Qt::Key_Enter;
}

bool inModalDialog(const QObject* receiver) {
    const QWidget* modal = QApplication::activeModalWidget();
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    return modal != nullptr && widget != nullptr && modal->isAncestorOf(widget);
}

class InputHold : public QObject {
  public:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        // Only what comes from the window system; the held events come back posted.
        if (!event->spontaneous() || !holds(receiver, event)) return false;
        held_.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }

    // Posts every held event to its receiver, in order; those whose receiver has gone are
    // dropped.
    void release() {
        for (auto& [receiver, event] : held_) {
            if (!receiver.isNull()) QCoreApplication::postEvent(receiver.data(), event.release());
        }
        held_.clear();
    }

  private:
    static bool holds(QObject* receiver, QEvent* event) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel: {
                // Held at the QWindow, which would otherwise move the focus to the widget under
                // the pointer before handing it the event.
                auto* window = qobject_cast<QWindow*>(receiver);
                if (window == nullptr) return false;
                const QWidget* target =
                    widgetAt(window, static_cast<QSinglePointEvent*>(event)->position());
                return target != nullptr && !editsText(target, event) && !inModalDialog(target);
            }
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                // The QWindow hands keys to its focus widget: held there, where it is known what
                // they would do.
                return receiver->isWidgetType() && !editsText(receiver, event) &&
                       !inModalDialog(receiver);
            default:
                return false;
        }
    }

    // The widget of a window's widget tree at a point of the window.
    static const QWidget* widgetAt(const QWindow* window, QPointF at) {
        const QWidgetList tops = QApplication::topLevelWidgets();
        for (const QWidget* top : tops) {
            if (top->windowHandle() != window) continue;
            const QWidget* child = top->childAt(at.toPoint());
            return child != nullptr ? child : top;
        }
        return nullptr;
    }

    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

int depth = 0;
InputHold* hold = nullptr;

}  // namespace

void runWaitLoop(QEventLoop& loop) {
    if (depth++ == 0) {
        hold = new InputHold;
        QCoreApplication::instance()->installEventFilter(hold);
    }
    loop.exec(QEventLoop::AllEvents);
    if (--depth == 0) {
        QCoreApplication::instance()->removeEventFilter(hold);
        hold->release();
        delete hold;
        hold = nullptr;
    }
}

}  // namespace kestrel
