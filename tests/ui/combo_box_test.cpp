/*
 * Exercises ComboBox through its own selection numbers, which start at 1, next to the Qt index,
 * which starts at 0. A fixture gives the tests a shown box with three items, and they read it back
 * or change it as the program or as the user would. They then compare selection, item values,
 * signal count and the texts for screen readers. Item texts go in as GBK bytes and are expected
 * back as Unicode. settle() stands between a write by the program and the checks on it.
 */
#include "ui/combo_box.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "ui_test_support.h"

namespace kestrel::test {
namespace {

// "播放线路" followed by the line number, as the play window fills it.
std::string lineName(int n) { return "\xB2\xA5\xB7\xC5\xCF\xDF\xC2\xB7" + std::to_string(n); }

class ComboBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        combo.resize(141, 24);
        // Values are ten times the item number, so a mix-up of value, item number and Qt index
        // shows up in a failed check.
        for (int n = 1; n <= 3; ++n) addComboItem(combo, lineName(n), n * 10);
        settle();
        combo.show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test sends keys to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    }
    ComboBox combo;
};

TEST_F(ComboBoxTest, ItemsCarryTextAndValue) {
    EXPECT_EQ(combo.itemCount(), 3);
    EXPECT_EQ(combo.count(), 3);
    // Qt counts from 0, so index 1 is the second item, the one whose text ends in 2.
    EXPECT_EQ(combo.itemText(1),
              QString::fromUtf8("\xE6\x92\xAD\xE6\x94\xBE\xE7\xBA\xBF\xE8\xB7\xAF"
                                "2"));
    const struct {
        int index;
        // Numbers outside 1 to 3 give 0 here, and 0 is also what currentSelection() returns for an
        // emptied box.
        int value;
    } cases[] = {{1, 10}, {2, 20}, {3, 30}, {0, 0}, {4, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(comboItemValue(combo, c.index), c.value);
    }
}

TEST_F(ComboBoxTest, FirstItemIsSelectedAndProgramWritesRaiseNoEvent) {
    EXPECT_EQ(combo.currentSelection(), 1);
    QSignalSpy spy(&combo, &ComboBox::selectionChanged);
    combo.setCurrentSelection(3);
    settle();
    EXPECT_EQ(combo.currentSelection(), 3);
    EXPECT_EQ(combo.currentIndex(), 2);
    combo.setCurrentSelection(9);  // no such item: ignored
    settle();
    EXPECT_EQ(combo.currentSelection(), 3);
    // Read after both settle() calls, so a signal sent late from queued work would be counted too.
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ComboBoxTest, UserPickRaisesSelectionChangedOnce) {
    QSignalSpy spy(&combo, &ComboBox::selectionChanged);
    combo.setFocus();
    // One step down from item 1 selects item 2, and the signal carries that number, not Qt's index
    // 1.
    QTest::keyClick(&combo, Qt::Key_Down);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(combo.currentSelection(), 2);
    EXPECT_EQ(comboItemValue(combo, combo.currentSelection()), 20);

    combo.userSelect(2);  // the same item again is no change
    combo.userSelect(3);
    settle();
    // One signal from the key press and one for item 3 make two; the repeated pick of item 2 adds
    // none.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 3);
    EXPECT_EQ(combo.currentIndex(), 2);
}

TEST_F(ComboBoxTest, ScreenReadersNameTheChooserByItsCurrentItem) {
    const QString line = QString::fromUtf8("\xE6\x92\xAD\xE6\x94\xBE\xE7\xBA\xBF\xE8\xB7\xAF");
    auto spoken = [&] {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&combo);
        return a ? a->text(QAccessible::Name) : QStringLiteral("no interface");
    };
    EXPECT_EQ(spoken(), line + "1");
    EXPECT_EQ(combo.accessibleName(), line + "1");  // the name readers outside Linux take
    // A user's pick, a write from the program, and clearing.
    combo.userSelect(2);
    settle();
    EXPECT_EQ(spoken(), line + "2");
    EXPECT_EQ(combo.accessibleName(), line + "2");
    combo.setCurrentSelection(3);
    settle();
    EXPECT_EQ(spoken(), line + "3");
    EXPECT_EQ(combo.accessibleName(), line + "3");
    combo.clearComboItems();
    settle();
    EXPECT_EQ(spoken(), QString());
    EXPECT_EQ(combo.accessibleName(), QString());
}

TEST_F(ComboBoxTest, ItemTextChangesKeepValueAndPlaceAndReachScreenReaders) {
    const QString line = QString::fromUtf8("\xE6\x92\xAD\xE6\x94\xBE\xE7\xBA\xBF\xE8\xB7\xAF");
    combo.userSelect(2);
    settle();
    setComboItemText(combo, 2, lineName(2) + " (dead)");
    setComboItemText(combo, 3, lineName(3) + " (fast)");
    // Item 4 does not exist, so this write must neither add an item nor alter the other three.
    setComboItemText(combo, 4, "no such item");
    settle();
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(1), line + "2 (dead)");
    EXPECT_EQ(combo.itemText(2), line + "3 (fast)");
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(comboItemValue(combo, n), n * 10);
    EXPECT_EQ(combo.currentSelection(), 2);
    EXPECT_EQ(combo.accessibleName(), line + "2 (dead)");
    // The description lists all item texts in order with U+FF1B between them and none at the end.
    // It has to follow text changes on unselected items such as item 3, which the accessible name
    // does not show.
    EXPECT_EQ(combo.accessibleDescription(),
              line + "1\uFF1B" + line + "2 (dead)\uFF1B" + line + "3 (fast)");
}

TEST_F(ComboBoxTest, ClearEmptiesItemsAndSelection) {
    combo.clearComboItems();
    settle();
    EXPECT_EQ(combo.itemCount(), 0);
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.currentSelection(), 0);
    EXPECT_EQ(comboItemValue(combo, 1), 0);
}

}  // namespace
}  // namespace kestrel::test
