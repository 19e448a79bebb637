/*
 * Checks the title bar that WindowSkin puts on a window: its geometry, caption, accessibility,
 * dragging, closing and stacking. The fixture shows a fresh skinned window for each of its tests,
 * which act on it directly or through simulated mouse input, then call settle() where queued work
 * must finish first. The window may delete itself during a test, so each fixture test hands it to
 * guard, through which TearDown deletes it.
 */
#include "ui/window_skin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <thread>

#include "ui_test_support.h"

namespace kestrel::test {
namespace {

class WindowSkinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setGeometry(50, 50, 599, 500);
        skin = new WindowSkin(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // guard turns null when the window deletes itself, and deleting null does nothing, so a closed
    // window is not deleted twice.
    void TearDown() override { delete guard.data(); }

    QWidget* window = nullptr;
    WindowSkin* skin = nullptr;
    QPointer<QWidget> guard{nullptr};
};

TEST_F(WindowSkinTest, WindowIsFramelessAndTheBarSpansItsWidth) {
    guard = window;
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // The bar takes the full 599 pixels of the window and is 30 high.
    EXPECT_EQ(skin->geometry(), QRect(0, 0, 599, 30));
    window->resize(1090, 653);
    settle();
    EXPECT_EQ(skin->width(), 1090);
    // QRect::right() is left plus width minus one, so a button flush with the edge of a 1090 pixel
    // window ends at 1089.
    EXPECT_EQ(skin->closeButton()->geometry().right(), 1089);
}

TEST_F(WindowSkinTest, CaptionFromAWorkerReachesTheBarAndTheWindowTitle) {
    guard = window;
    // The caption goes in as GBK bytes, while the window title is compared with the same text
    // decoded from UTF-8.
    const std::string caption = "\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5: x";  // 正在播放: x
    std::thread worker([&] { skin->setCaption(caption); });
    worker.join();
    // caption() must give the new bytes back before settle() runs; the window title is checked
    // only after it.
    EXPECT_EQ(skin->caption(), caption);
    settle();
    EXPECT_EQ(window->windowTitle(),
              QString::fromUtf8("\xE6\xAD\xA3\xE5\x9C\xA8\xE6\x92\xAD\xE6\x94\xBE: x"));
}

TEST_F(WindowSkinTest, ScreenReadersReadAWindowNamedByItsCaptionWithNamedButtons) {
    guard = window;
    skin->setCaption("\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5: x");  // 正在播放: x
    settle();
    const QString caption =
        QString::fromUtf8("\xE6\xAD\xA3\xE5\x9C\xA8\xE6\x92\xAD\xE6\x94\xBE: x");
    const struct {
        const char* what;
        QWidget* widget;
        QString name;
        QAccessible::Role role;
    } cases[] = {
        {"window", window, caption, QAccessible::Window},
        {"bar", skin, caption, QAccessible::Client},
        {"minimise", skin->minimiseButton(), QString::fromUtf8("最小化"), QAccessible::Button},
        {"close", skin->closeButton(), QString::fromUtf8("关闭"), QAccessible::Button},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
        EXPECT_EQ(a->role(), c.role);
    }
    // A window without a skin stays what Qt makes of it.
    QWidget plain;
    // The skinned window above reports the Window role, so this shows that the change does not
    // spread to other widgets.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::Client);
}

TEST_F(WindowSkinTest, DraggingTheBarMovesTheWindow) {
    guard = window;
    const QPoint before = window->pos();
    QTest::mousePress(skin, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(skin, QPoint(140, 30));
    QTest::mouseRelease(skin, Qt::LeftButton, {}, QPoint(140, 30));
    settle();
    // The pointer goes from (100, 10) to (140, 30), so the window must move by (40, 20).
    EXPECT_EQ(window->pos(), before + QPoint(40, 20));
}

TEST_F(WindowSkinTest, CloseButtonClosesTheWindow) {
    guard = window;
    QTest::mouseClick(skin->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(guard.isNull()) << "the window closed and deleted itself";
}

TEST(WindowSkin, ControlsPlacedOverTheBarStayOnTop) {
    // The play window's combo sits inside the bar's strip and is made before the skin.
    QWidget window;
    window.resize(1090, 653);
    auto* combo = new QWidget(&window);
    // The combo covers x 912 to 1052 and y 5 to 28, so the point (920, 10) lies on both it and the
    // bar, and (500, 10) on the bar alone.
    combo->setGeometry(912, 5, 141, 24);
    // The skin is declared after its parent and so destroyed first, which takes it off the
    // parent's child list; the window would otherwise delete an object on the stack.
    WindowSkin skin(&window);
    window.show();
    EXPECT_EQ(window.childAt(920, 10), combo);
    EXPECT_EQ(window.childAt(500, 10), &skin);
}

}  // namespace
}  // namespace kestrel::test
