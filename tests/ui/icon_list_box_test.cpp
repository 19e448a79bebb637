/*
 * Drives a real list widget in a shown window with synthetic mouse and key events, then checks the
 * signals, item rectangles, selection, accessible objects and grabbed pixels that result. The
 * fixture gives each test its own window and list, laid out with a title cell and a picture cell.
 * Tests fill the list through free functions such as addItem and setCellText, one of them from a
 * worker thread, and call settle() before they look at layout or drawing. Item and column numbers
 * start at one and item 0 means none, while item rectangles are in viewport coordinates and so
 * move when the list scrolls.
 */
#include "ui/icon_list_box.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <optional>
#include <thread>

#include "ui_test_support.h"

namespace kestrel::test {
namespace {

// The table follows code = 3 * horizontal + vertical, each part running from 0 to 2. Code 5 is 3 *
// 1 + 2, centre and bottom: x = 10 + (100 - 40) / 2 = 40 and y = 20 + 50 - 10 = 60.
TEST(AlignedRect, CodeSplitsIntoHorizontalAndVerticalPlacement) {
    const QRect box(10, 20, 100, 50);
    const QSize content(40, 10);
    const struct {
        int code;
        QPoint topLeft;
    } cases[] = {
        {0, {10, 20}}, {1, {10, 40}},  {2, {10, 60}},  // left: top, middle, bottom
        {3, {40, 20}}, {4, {40, 40}},  {5, {40, 60}},  // centre
        {6, {70, 20}}, {7, {70, 40}},  {8, {70, 60}},  // right
        {9, {10, 20}}, {-1, {10, 20}},                 // unknown codes place like 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(alignedRect(box, content, c.code), QRect(c.topLeft, content));
    }
}

// The centring sum may go negative and the result is not clipped to the box: x = (60 - 80) / 2 =
// -10, while y = (35 - 15) / 2 = 10.
TEST(AlignedRect, WideTextCentredOverflowsOnBothSides) {
    EXPECT_EQ(alignedRect(QRect(0, 0, 60, 35), QSize(80, 15), 4), QRect(-10, 10, 80, 15));
}

// The Qt flags have to split a code the same way as alignedRect, or text and rectangles with one
// code would part ways. Code 3 is 3 * 1 + 0, centre and top; code 8 is 3 * 2 + 2, right and
// bottom.
TEST(AlignmentFlags, MatchTheCodes) {
    EXPECT_EQ(alignmentFlags(4), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(alignmentFlags(3), Qt::AlignHCenter | Qt::AlignTop);
    EXPECT_EQ(alignmentFlags(1), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(alignmentFlags(8), Qt::AlignRight | Qt::AlignBottom);
}

// A window with the poster grid's geometry below a strip the pointer can come from.
class IconListBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The height is the strip of 50 pixels plus the list's 402.
        window.resize(600, 452);
        list = new IconListBox(&window);
        list->setGeometry(0, 50, 600, 402);
        // The poster grid's item layout: title under a 130 × 182 poster.
        addLayoutElement(*list, kElementText, 0, 185, 130, 20, false, 3, 0);
        // The order of these two calls fixes the cell columns: the text element comes first, so
        // titles are written to column 1 and pictures to column 2.
        addLayoutElement(*list, kElementImage, 0, 0, 130, 182, false, 1);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The keyboard's mark shows only in the focused list of the active window.
    void focusList() {
        // The window has to be active before the focus is set, because a widget in an inactive
        // window only becomes the focus widget once its window is activated.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        list->setFocus();
        ASSERT_TRUE(list->hasFocus());
    }

    // Appends items at the end and writes each title to the index addItem returned. The numbers in
    // the titles restart at 1 on each call, so they equal the item indexes only when the list was
    // empty before.
    void fill(int count) {
        for (int i = 1; i <= count; ++i) {
            const int index = addItem(*list);
            setCellText(*list, index, 1, "title " + std::to_string(i));
        }
        settle();
    }

    QWidget window;
    // Owned by the window, its Qt parent, which deletes it; tests must not delete it themselves.
    IconListBox* list = nullptr;
};

TEST_F(IconListBoxTest, ItemsFlowLeftToRightAndWrapIntoRows) {
    fill(6);
    // The size spans both layout elements: 130 wide, and high enough for the title that starts at
    // 185 and is 20 high, so 205. The three rows between picture and title count as part of the
    // item.
    EXPECT_EQ(list->itemSize(), QSize(130, 205));
    const QRect first = list->itemRect(1);
    const QRect second = list->itemRect(2);
    const QRect fifth = list->itemRect(5);
    EXPECT_EQ(second.top(), first.top());
    EXPECT_GT(second.left(), first.right());
    // 600 pixels hold four 130-pixel items; the fifth starts the second row.
    EXPECT_GT(list->itemRect(4).left(), list->itemRect(3).right());
    EXPECT_EQ(fifth.left(), first.left());
    EXPECT_GT(fifth.top(), first.bottom());
    // An index past the last item gives a null rectangle, not the place where a seventh item would
    // go.
    EXPECT_TRUE(list->itemRect(7).isNull());
}

TEST_F(IconListBoxTest, PressRaisesItemPressedOnButtonDownWithOneBasedIndex) {
    fill(6);
    QSignalSpy spy(list, &IconListBox::itemPressed);
    // Covers both ends of the first row, the start of the second and the last item, where a wrong
    // row or column sum would show.
    for (int index : {1, 2, 4, 5, 6}) {
        SCOPED_TRACE(index);
        spy.clear();
        // Only the press: no release follows, the event must already have fired.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->itemRect(index).center());
        // An assertion that stops the test, since the next line reads the first recorded signal.
        // The spy was cleared for this index, so that entry belongs to this press.
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), index);
        EXPECT_EQ(list->selectedItem(), index);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->itemRect(index).center());
        EXPECT_EQ(spy.count(), 1) << "release must not raise it again";
    }
}

// Walks the current item through a grid whose last row is short. Up and Down move by the row
// length of four, Left and Right by one, and a move with no target leaves the item where it is:
// Down from 6 reaches 10, and Down from 10 stays because there is no item 14. Left and Up at item
// 1 stay as well.
TEST_F(IconListBoxTest, ArrowKeysMoveAlongRowsAndColumnsAndEnterPressesTheCurrentItem) {
    fill(10);  // rows of four: 1-4, 5-8, 9-10
    focusList();
    QSignalSpy pressed(list, &IconListBox::itemPressed);
    QSignalSpy hovered(list, &IconListBox::itemHovered);
    // No item is current until the first key, although the list already has the focus. That is why
    // the first Right leads to 1 and not to 2.
    EXPECT_EQ(list->currentItem(), 0);
    const struct {
        Qt::Key key;
        int current;
    } steps[] = {
        {Qt::Key_Right, 1},  // the first key only shows where the keyboard starts
        {Qt::Key_Right, 2},  {Qt::Key_Down, 6}, {Qt::Key_Down, 10}, {Qt::Key_Down, 10},
        {Qt::Key_Right, 10}, {Qt::Key_Up, 6},   {Qt::Key_Left, 5},  {Qt::Key_Home, 1},
        {Qt::Key_Left, 1},   {Qt::Key_Up, 1},   {Qt::Key_End, 10},  {Qt::Key_Up, 6},
    };
    int moves = 0;
    for (const auto& step : steps) {
        // Kept to tell a real move from a key that changes nothing, since only a move is expected
        // to raise itemHovered.
        const int before = list->currentItem();
        QTest::keyClick(list, step.key);
        const std::string key = QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(list->currentItem(), step.current) << key;
        // The selection stays on the item last pressed; each move says where the user's
        // attention went.
        EXPECT_EQ(list->selectedItem(), 0) << key;
        if (step.current != before) {
            ++moves;
            // The count is compared with the moves made so far, so a signal wrongly raised by a
            // key that moved nothing is caught at the next move. The table ends on a move, which
            // leaves no step unchecked.
            ASSERT_EQ(hovered.count(), moves) << key;
            EXPECT_EQ(hovered.last().at(0).toInt(), step.current) << key;
        }
    }
    EXPECT_EQ(pressed.count(), 0) << "moving presses nothing";
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 6);
    EXPECT_EQ(list->selectedItem(), 6);

    // After a click the keyboard goes on from the item pressed; clearing the list drops it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->itemRect(3).center());
    // Unlike the first key on an untouched list, this one moves at once, from the clicked item 3
    // to 4.
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(list->currentItem(), 4);
    QTest::keyClick(list, Qt::Key_Enter);
    // The three presses are Return on item 6, the click on item 3 and Enter on item 4. Return and
    // the keypad's Enter are different Qt keys, and both have to press.
    EXPECT_EQ(pressed.count(), 3);
    EXPECT_EQ(pressed.last().at(0).toInt(), 4);
    clearItems(*list);
    settle();
    EXPECT_EQ(list->currentItem(), 0);
    EXPECT_EQ(list->selectedItem(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(pressed.count(), 3) << "Enter on an empty list presses nothing";
}

TEST_F(IconListBoxTest, KeyboardMarkScrollsIntoViewAndOnlyItShowsAFocusFrame) {
    fill(20);  // five rows of 205 pixels in a 402-pixel view
    focusList();
    // Three pictures are compared in turn: focused but untouched, after a click, and after a key.
    // The click must change the first, and the key must change the second again, so the keyboard's
    // mark is more than the look of a pressed item.
    const QImage before = list->viewport()->grab().toImage();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->itemRect(2).center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->itemRect(2).center());
    const QImage clicked = list->viewport()->grab().toImage();
    QTest::keyClick(list, Qt::Key_Right);  // marks item 2
    EXPECT_NE(list->viewport()->grab().toImage(), clicked) << "the mark is drawn";
    EXPECT_NE(before, clicked);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentItem(), 20);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    // The item's whole rectangle has to be inside, not just a part of it. That is possible because
    // a row of 205 pixels fits into the 402-pixel view, and the rectangle is read after the key
    // has scrolled the list.
    EXPECT_TRUE(list->viewport()->rect().contains(list->itemRect(20)));
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_TRUE(list->viewport()->rect().contains(list->itemRect(1)));
}

TEST_F(IconListBoxTest, ScreenReadersSeeAListOfItemsReadByTheirText) {
    list->setAccessibleName(QStringLiteral("图片列表"));
    fill(3);
    // Cells take GBK bytes while the reader is given Unicode text. The other titles are plain
    // ASCII, which is the same in both, so only this one shows that a conversion takes place.
    setCellText(*list, 2, 1, "\xB3\xA4\xBA\xD3");  // 长河 in GBK
    settle();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("图片列表"));
    ASSERT_EQ(iface->childCount(), 3);
    // Indexed from zero like the accessible children, so names[1] belongs to item 2.
    const QString names[] = {QStringLiteral("title 1"), QStringLiteral("长河"),
                             QStringLiteral("title 3")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* item = iface->child(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), names[i]);
        // The links have to agree in both directions: a child names the list as its parent, and
        // the list finds that child at the index it was fetched from.
        EXPECT_EQ(item->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(item), i);
        // The reader's box is the item's: its cells and the frame the highlight fills.
        EXPECT_TRUE(item->rect().contains(QRect(
            list->viewport()->mapToGlobal(list->itemRect(i + 1).topLeft()), list->itemSize())));
        // The point is in screen coordinates, as in the accessible rectangle. Comparing pointers
        // also requires child() and childAt() to hand out the same object for an item each time.
        EXPECT_EQ(iface->childAt(item->rect().center().x(), item->rect().center().y()), item);
    }
    // Valid children are 0 to 2; the index just past them gives null.
    EXPECT_EQ(iface->child(3), nullptr);

    // The reader's action on an item is a click; the keyboard's current item is the focused
    // one, and moving it presses nothing.
    QSignalSpy spy(list, &IconListBox::itemPressed);
    // Child 1 is item 2, because children count from zero and the signal reports item numbers from
    // one.
    QAccessibleActionInterface* action = iface->child(1)->actionInterface();
    ASSERT_NE(action, nullptr);
    ASSERT_FALSE(action->actionNames().isEmpty());
    action->doAction(action->actionNames().first());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(iface->child(1)->state().selected);
    focusList();
    QTest::keyClick(list, Qt::Key_Right);
    // The action left the keyboard at item 2, so one Right leads to item 3, which is child 2. The
    // press count below stays at one because moving is not pressing.
    EXPECT_EQ(iface->focusChild(), iface->child(2));
    EXPECT_TRUE(iface->child(2)->state().focused);
    EXPECT_EQ(spy.count(), 1);
    // The reader presses the item the keyboard went to.
    iface->child(2)->actionInterface()->doAction(action->actionNames().first());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.last().at(0).toInt(), 3);

    // Items past a shorter refill are gone for the reader too.
    QAccessibleInterface* third = iface->child(2);
    clearItems(*list);
    fill(2);
    EXPECT_EQ(iface->childCount(), 2);
    // The pointer fetched before the refill is still used here, so the object must outlive its
    // item and report itself invalid. The list in turn no longer finds it and answers -1.
    EXPECT_FALSE(third->isValid());
    EXPECT_EQ(iface->indexOfChild(third), -1);
}

// Presses at places that belong to no item, and one on an item with the wrong button. The spy is
// not cleared between the cases, so the count has to stay at zero throughout.
TEST_F(IconListBoxTest, PressBesideTheItemsRaisesNothing) {
    fill(6);
    QSignalSpy spy(list, &IconListBox::itemPressed);
    const QRect first = list->itemRect(1);
    const QRect second = list->itemRect(2);
    const QRect sixth = list->itemRect(6);
    // The points are derived from the item rectangles. The frame lies outside an item's rectangle,
    // so the first case goes two pixels beyond it. Item 6 is second in a row of four, so half an
    // item width plus 20 pixels to its right lands in the empty third place.
    const struct {
        const char* where;
        QPoint pos;
        Qt::MouseButton button;
    } cases[] = {
        {"margin above the first item",
         {first.center().x(), first.top() - IconListDelegate::kFrame - 2},
         Qt::LeftButton},
        {"gap between two items",
         {(first.right() + second.left()) / 2, first.center().y()},
         Qt::LeftButton},
        {"free slot after the last item",
         {sixth.right() + 20 + sixth.width() / 2, sixth.center().y()},
         Qt::LeftButton},
        {"below the last row", {first.center().x(), sixth.bottom() + 30}, Qt::LeftButton},
        {"right button on an item", first.center(), Qt::RightButton},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        QTest::mousePress(list->viewport(), c.button, {}, c.pos);
        QTest::mouseRelease(list->viewport(), c.button, {}, c.pos);
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST_F(IconListBoxTest, PointerEnteringTheListIsReported) {
    fill(2);
    QSignalSpy spy(list, &IconListBox::pointerEntered);
    // Starts the pointer in the 50-pixel strip above the list, so that the next move crosses its
    // edge and is a real entry.
    QTest::mouseMove(&window, QPoint(300, 10));
    settle();
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseMove(&window, QPoint(300, 200));
    settle();
    EXPECT_EQ(spy.count(), 1);
    // Moving within the list is not a new entry; leaving and coming back is.
    QTest::mouseMove(&window, QPoint(100, 300));
    QTest::mouseMove(&window, QPoint(300, 10));
    // Of the last three moves, one stays inside, one goes back to the strip and one enters again,
    // which adds exactly one to the count.
    QTest::mouseMove(&window, QPoint(310, 120));
    settle();
    EXPECT_EQ(spy.count(), 2);
}

// With the last argument true, addItem and setCellText store the data but leave the layout alone.
// The item count is therefore 3 while nothing is laid out, and a click where item 1 will be hits
// nothing until refreshList.
TEST_F(IconListBoxTest, DeferredItemsAppearOnlyAfterRefresh) {
    for (int i = 1; i <= 3; ++i) {
        addItem(*list, true);
        setCellText(*list, i, 1, "deferred", true);
    }
    settle();
    EXPECT_EQ(list->itemCount(), 3);
    EXPECT_EQ(list->laidOutCount(), 0);
    QSignalSpy spy(list, &IconListBox::itemPressed);
    // Worked out by hand because the items have no place yet to ask for: the outer spacing plus
    // 65, half of the 130-pixel width, and a height well inside the picture.
    const QPoint firstSlot(IconListBox::kSpacing + 65, IconListBox::kSpacing + 100);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, firstSlot);
    EXPECT_EQ(spy.count(), 0);

    refreshList(*list);
    settle();
    EXPECT_EQ(list->laidOutCount(), 3);
    // The same point as before the refresh, so only the layout can account for the different
    // result.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, firstSlot);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
}

TEST_F(IconListBoxTest, ScrollingReachesLaterRowsAndClearResetsIt) {
    // Thirty items in rows of four need eight rows, and 8 * 205 = 1640 pixels is far more than the
    // view shows.
    fill(30);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "eight rows do not fit in 402 pixels";
    bar->setValue(bar->maximum());
    // Read after scrolling, because the rectangle is relative to the viewport; one taken earlier
    // would lie below the visible area.
    const QRect last = list->itemRect(30);
    EXPECT_TRUE(list->viewport()->rect().contains(last.center()));
    QSignalSpy spy(list, &IconListBox::itemPressed);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, last.center());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 30);

    clearItems(*list);
    settle();
    EXPECT_EQ(list->itemCount(), 0);
    EXPECT_EQ(list->laidOutCount(), 0);
    // Clearing returns the scroll position and the selection to their starting values along with
    // removing the items, so a refill begins at the top with nothing selected.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(list->selectedItem(), 0);
    EXPECT_EQ(list->layout().size(), 2u) << "clearing keeps the item layout";
}

TEST_F(IconListBoxTest, CellsOutsideTheItemsReadEmptyAndIgnoreWrites) {
    fill(2);
    // The layout has only two elements, yet a third column can be stored: a cell needs an existing
    // item and a column of at least 1, not an element that draws it.
    setCellText(*list, 2, 3, "third column");
    setCellText(*list, 3, 1, "no such item");
    setCellText(*list, 0, 1, "no such item");
    setCellText(*list, 1, 0, "no column 0");
    // Writing to item 3 did not create it; only addItem makes the list longer.
    EXPECT_EQ(list->itemCount(), 2);
    const struct {
        int index;
        int column;
        std::string text;
    } cases[] = {
        {1, 1, "title 1"}, {2, 1, "title 2"}, {2, 3, "third column"},
        {2, 2, ""},        {1, 3, ""},        {0, 1, ""},
        {3, 1, ""},        {1, 0, ""},        {-5, -5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + "," + std::to_string(c.column));
        EXPECT_EQ(getCellText(*list, c.index, c.column), c.text);
    }
}

TEST_F(IconListBoxTest, WorkerFillsTheGridAndTheWidgetShowsWhatTheModelHolds) {
    // The list is hidden while the worker fills it. The worker shows it again itself as its last
    // call, after the refresh.
    list->setShown(false);
    settle();
    ImageList posters;
    createImageGroup(posters);
    const std::string red = encodedImage(Qt::red, 13, 18);
    std::thread worker([&] {
        // An image list takes no pictures before its first reset, so this has to come before
        // addImage.
        resetImages(posters);
        clearItems(*list);
        for (int i = 1; i <= 5; ++i) {
            addItem(*list, true);
            setCellText(*list, i, 1, "AAAA" + std::to_string(i), true);
            // Item 2's poster is an error page, not an image.
            const int k = addImage(posters, i == 2 ? std::string("<html>") : red);
            setCellImage(*list, i, 2, imageHandle(posters, k), true);
        }
        refreshList(*list);
        list->setShown(true);
    });
    // The thread that runs the widgets blocks here without handling events, so none of the calls
    // in the worker may wait for it, or both would hang. After the join the lambda's references
    // are no longer in use, and settle() runs before the list is checked.
    worker.join();
    settle();

    ASSERT_EQ(list->laidOutCount(), 5);
    EXPECT_TRUE(list->isVisible());
    // The error page gives index -1, whose handle is kNoImage, and takes no place in the list.
    // Items 1, 3, 4 and 5 therefore hold images 1, 2, 3 and 4, which is why item 3 is compared
    // with image 2 below.
    EXPECT_EQ(posters.count(), 4);
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(getCellText(*list, i, 1), "AAAA" + std::to_string(i));
        EXPECT_EQ(list->cellImage(i, 2) == kNoImage, i == 2);
    }
    EXPECT_EQ(list->cellImage(3, 2), imageHandle(posters, 2));

    const QImage shot = list->viewport()->grab().toImage();
    // The middle of the 130 by 182 picture box, counted from the item's top left corner.
    const QPoint posterCentre(65, 91);
    EXPECT_EQ(shot.pixelColor(list->itemRect(1).topLeft() + posterCentre), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(list->itemRect(2).topLeft() + posterCentre), QColor(Qt::red));

    // The title (code 3) is drawn centred in its 130-pixel box, in the strip below the poster.
    const QRect titleBox = QRect(0, 185, 130, 20).translated(list->itemRect(1).topLeft());
    // The two edges start crossed over, leftmost at the right end and rightmost at the left. If no
    // dark pixel is found they stay that way, and the comparison after the loop fails.
    int leftmost = titleBox.right();
    int rightmost = titleBox.left();
    for (int y = titleBox.top(); y <= titleBox.bottom(); ++y) {
        for (int x = titleBox.left(); x <= titleBox.right(); ++x) {
            if (qGray(shot.pixel(x, y)) < 100) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        }
    }
    ASSERT_LT(leftmost, rightmost) << "no title drawn";
    const int leftGap = leftmost - titleBox.left();
    const int rightGap = titleBox.right() - rightmost;
    EXPECT_GT(leftGap, 10);
    // The two gaps need only be close, since the ink of the first and last letter does not fill
    // its character cell evenly.
    EXPECT_NEAR(leftGap, rightGap, 6);
}

// The cell keeps its handle throughout and only the image list is reset. The red disappears
// because the handle is looked up when the item is drawn and no longer leads to a picture.
TEST_F(IconListBoxTest, ImageOfAResetListIsNoLongerDrawn) {
    ImageList posters;
    resetImages(posters);
    fill(1);
    setCellImage(*list, 1, 2, imageHandle(posters, addImage(posters, encodedImage(Qt::red))));
    settle();
    const QPoint posterCentre = list->itemRect(1).topLeft() + QPoint(65, 91);
    EXPECT_EQ(list->viewport()->grab().toImage().pixelColor(posterCentre), QColor(Qt::red));
    resetImages(posters);
    list->viewport()->repaint();
    EXPECT_NE(list->viewport()->grab().toImage().pixelColor(posterCentre), QColor(Qt::red));
}

TEST_F(IconListBoxTest, ModelRolesCarryTheAddressAndWhatTheNextLineAndMarksSay) {
    fill(3);
    // Makes column 3 serve as the address as well. It remains an ordinary cell, so the same text
    // can be read through both the role and the cell.
    setAddressColumn(*list, 3);
    setCellText(*list, 2, 3, "http://127.0.0.1:9/v/2");
    setSecondLine(*list, 1, "\xB5\xDA 3 \xBC\xAF");  // 第 3 集
    // The string is split because a hexadecimal escape takes every hex digit that follows it: in
    // one piece, the 2 would be read as part of the second byte.
    setMark(*list, 3,
            "\xD0\xC2"
            "2");  // 新2
    // Neither item 9 nor item 0 exists, so these two writes are dropped; the row count at the end
    // is still 3.
    setSecondLine(*list, 9, "no such item");
    setProgress(*list, 0, 0.5);
    const struct {
        const char* what;
        int index;
        std::optional<double> progress;
        QVariant expected;
    } progress[] = {
        {"a fraction", 1, 0.25, 0.25},
        {"above one is full", 2, 7.0, 1.0},
        {"below zero is empty", 3, -2.0, 0.0},
    };
    // Values are clamped to the range 0 to 1, so 7.0 is stored as 1.0 and -2.0 as 0.0.
    for (const auto& c : progress) setProgress(*list, c.index, c.progress);
    settle();

    const IconListModel& model = list->items();
    // Model rows count from zero and items from one, hence the subtraction.
    auto role = [&](int index, int r) { return model.index(index - 1).data(r); };
    EXPECT_EQ(role(2, IconListModel::AddressRole).toString(), "http://127.0.0.1:9/v/2");
    EXPECT_EQ(getCellText(*list, 2, 3), "http://127.0.0.1:9/v/2") << "the address is still a cell";
    EXPECT_EQ(role(1, IconListModel::AddressRole).toString(), QString());
    EXPECT_EQ(role(2, Qt::DisplayRole).toString(), "title 2");
    EXPECT_EQ(role(1, IconListModel::SecondLineRole).toString(), QStringLiteral("第 3 集"));
    EXPECT_EQ(role(3, IconListModel::MarkRole).toString(), QStringLiteral("新2"));
    for (const auto& c : progress) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(role(c.index, IconListModel::ProgressRole), c.expected);
    }
    // Unset, cleared or not a number: no bar at all.
    setProgress(*list, 2, std::nullopt);
    setProgress(*list, 3, std::nan(""));
    settle();
    // An invalid value means that there is no bar. It has to differ from 0.0, which is a valid
    // value and stands for an empty bar.
    EXPECT_FALSE(role(2, IconListModel::ProgressRole).isValid());
    EXPECT_FALSE(role(3, IconListModel::ProgressRole).isValid());
    EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(IconListBoxTest, ProgressBarMarkAndSecondLineAreDrawnOnlyWhereSet) {
    ImageList posters;
    resetImages(posters);
    fill(2);
    // As large as the picture's box and plain white, so a darker pixel inside the box must come
    // from something drawn over the picture.
    const std::string white = encodedImage(Qt::white, 130, 182);
    for (int i = 1; i <= 2; ++i) {
        setCellImage(*list, i, 2, imageHandle(posters, addImage(posters, white)));
    }
    settle();
    const QSize before = list->itemRect(1).size();
    auto shot = [&] { return list->viewport()->grab().toImage(); };
    // Darker than white inside the picture's box of item index, within rows [top, bottom).
    auto inked = [&](const QImage& image, int index, int top, int bottom, int left, int right) {
        const QPoint at = list->itemRect(index).topLeft();
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                if (qGray(image.pixel(at + QPoint(x, y))) < 200) return true;
            }
        }
        return false;
    };
    // The baseline uses the same areas as the later checks, which rules out that the picture or
    // the frame already leaves dark pixels there.
    const QImage plain = shot();
    EXPECT_FALSE(inked(plain, 1, 176, 182, 0, 130)) << "no bar before any progress";
    EXPECT_FALSE(inked(plain, 1, 0, 20, 90, 130)) << "no mark before any is set";

    // Progress goes to one item, the mark and second line to the other, so each serves as the
    // blank counterpart of the other.
    setProgress(*list, 1, 0.5);
    setMark(*list, 2,
            "\xD0\xC2"
            "2");
    setSecondLine(*list, 2, "second");
    settle();
    const QImage marked = shot();
    // Half of 130 is 65 pixels, so the columns up to 60 lie within the filled part. The rows 176
    // to 181 are the bottom of the 182-pixel picture.
    EXPECT_TRUE(inked(marked, 1, 176, 182, 0, 60)) << "the bar's filled half";
    EXPECT_FALSE(inked(marked, 2, 176, 182, 0, 130)) << "only item 1 has progress";
    EXPECT_TRUE(inked(marked, 2, 0, 20, 90, 130)) << "item 2's mark";
    EXPECT_FALSE(inked(marked, 1, 0, 20, 90, 130));
    // The second line has a box of the title's size under the title: every item grows by it.
    EXPECT_EQ(list->itemRect(1).size(), before + QSize(0, 20));
    // The title ends at row 205, where the second line's 20 rows begin. Item 1 gets the same extra
    // room, but it stays blank.
    EXPECT_TRUE(inked(marked, 2, 205, 225, 0, 130));
    EXPECT_FALSE(inked(marked, 1, 205, 225, 0, 130));
}

TEST_F(IconListBoxTest, PointerOnAnItemIsReportedAsHover) {
    fill(3);
    QSignalSpy spy(list, &IconListBox::itemHovered);
    // Moves are sent to the window, while item rectangles are relative to the viewport, so this
    // offset has to be added to each target.
    const QPoint offset = list->viewport()->mapTo(&window, QPoint());
    QTest::mouseMove(&window, QPoint(300, 10));  // from the strip above the list
    settle();
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseMove(&window, offset + list->itemRect(2).center());
    settle();
    // Asks for at least one signal and looks at the last, since the exact number on the way to the
    // item is not fixed. The count is then saved, so that the move within the item can be compared
    // with it.
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).toInt(), 2);
    const int onTwo = spy.count();
    QTest::mouseMove(&window, offset + list->itemRect(2).center() + QPoint(5, 5));
    settle();
    EXPECT_EQ(spy.count(), onTwo) << "moving within the item is no new hover";
    QTest::mouseMove(&window, offset + list->itemRect(3).center());
    settle();
    EXPECT_EQ(spy.last().at(0).toInt(), 3);
}

// Builds its own window because the mode is given to the constructor and the item layout is
// different: one centred text of 60 by 35 pixels, with no picture.
TEST(IconListBoxModes, EpisodeListInListModeFlowsLeftToRightAndWraps) {
    QWidget window;
    window.resize(600, 120);
    auto* list = new IconListBox(&window, QListView::ListMode);
    list->setGeometry(3, 21, 568, 88);
    addLayoutElement(*list, kElementText, 0, 0, 60, 35, false, 4, 0);
    // The call to addItem is an argument, so the item exists before setCellText writes to it.
    for (int i = 1; i <= 9; ++i) setCellText(*list, addItem(*list), 1, std::to_string(i));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    // The cells alone would let eight fit, as 8 * 60 = 480 is below 568. The space around the
    // items is what moves the eighth to the next row.
    ASSERT_EQ(list->laidOutCount(), 9);
    // Seven 60-pixel items to a row of 568: the eighth starts the second row.
    for (int i = 2; i <= 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->itemRect(i).top(), list->itemRect(1).top());
        EXPECT_GT(list->itemRect(i).left(), list->itemRect(i - 1).right());
    }
    EXPECT_EQ(list->itemRect(8).left(), list->itemRect(1).left());
    EXPECT_GT(list->itemRect(8).top(), list->itemRect(1).bottom());
    // The first cells keep their distance from the list's edges.
    const QPoint first = list->viewport()->mapTo(list, list->itemRect(1).topLeft());
    // Measured in the list's own coordinates and not the viewport's, so whatever lies between the
    // list's edge and its viewport counts towards the distance.
    EXPECT_GE(first.x(), IconListBox::kSpacing);
    EXPECT_GE(first.y(), IconListBox::kSpacing);
    // The lookup by point has to undo the lookup by index, here for an item in the second row.
    EXPECT_EQ(list->itemAt(list->itemRect(9).center()), 9);
}

}  // namespace
}  // namespace kestrel::test
