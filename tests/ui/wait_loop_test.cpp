// The UI thread's wait: typing into a text box shows while the wait runs; clicks and Return are
// held and come, in order, once the wait has ended, before anything the handler queues after it.
#include "ui/wait_loop.h"

#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

#include "tests/support/typing_probe.h"
#include "tests/support/wait_until.h"

namespace kestrel::test {
namespace {

// A window with a text box and a button, shown.
class WaitLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(button);
        window.show();
        ASSERT_TRUE(waitUntil("the window", [&] { return window.isVisible(); }));
    }
    QWidget window;
    QLineEdit* box = new QLineEdit(&window);
    QPushButton* button = new QPushButton(QStringLiteral("go"), &window);
};

TEST_F(WaitLoopTest, TypingShowsDuringTheWaitAndCommandsComeAfterIt) {
    std::vector<std::string> order;
    bool waiting = false;
    QObject::connect(button, &QPushButton::clicked,
                     [&] { order.push_back(waiting ? "click inside" : "click"); });
    QObject::connect(box, &QLineEdit::returnPressed,
                     [&] { order.push_back(waiting ? "return inside" : "return"); });

    QEventLoop loop;
    // The input arrives once the wait runs; the wait ends when the typing has shown, or after
    // a time that fails the test.
    QTimer::singleShot(0, [&] {
        clickFromWindowSystem(*button);
        typeFromWindowSystem(*box, QStringLiteral("abc"));
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window.windowHandle(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    });
    QObject::connect(box, &QLineEdit::textChanged, &loop, [&](const QString& text) {
        if (text == QStringLiteral("abc")) loop.quit();
    });
    QTimer::singleShot(scaledTimeout(std::chrono::seconds(10)), &loop, &QEventLoop::quit);
    waiting = true;
    runWaitLoop(loop);
    waiting = false;

    EXPECT_EQ(box->text(), QStringLiteral("abc"));
    EXPECT_TRUE(order.empty());
    // What the handler opens after its wait comes after the held input.
    QMetaObject::invokeMethod(
        &window, [&] { order.push_back("box"); }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil("the held input", [&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"click", "return", "box"}));
}

// A wait inside a wait holds its input until the outer one ends too.
TEST_F(WaitLoopTest, AnInnerWaitLeavesTheHeldInputToTheOuterOne) {
    int clicks = 0;
    int clicksAtInnerEnd = -1;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    QEventLoop outer;
    QTimer::singleShot(0, [&] {
        QEventLoop inner;
        // The letter comes through the window system's queue after the click: once it shows,
        // the click has been dealt with.
        clickFromWindowSystem(*button);
        typeFromWindowSystem(*box, QStringLiteral("x"));
        QObject::connect(box, &QLineEdit::textChanged, &inner, &QEventLoop::quit);
        QTimer::singleShot(scaledTimeout(std::chrono::seconds(10)), &inner, &QEventLoop::quit);
        runWaitLoop(inner);
        clicksAtInnerEnd = clicks;
        QTimer::singleShot(0, &outer, &QEventLoop::quit);
    });
    runWaitLoop(outer);
    EXPECT_EQ(box->text(), QStringLiteral("x"));
    EXPECT_EQ(clicksAtInnerEnd, 0);
    EXPECT_TRUE(waitUntil("the held click", [&] { return clicks == 1; }));
}

}  // namespace
}  // namespace kestrel::test
