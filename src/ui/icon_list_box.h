// 图标列表框EX: items with numbered cells, drawn through an item layout, shown by Qt's list
// view over an IconListModel and painted by an IconListDelegate. Items flow left to right and
// wrap into rows; a vertical scroll bar appears when they do not fit. Keyboard navigation
// (where the keys take the current item), the selection and what screen readers see (a list
// of items read by their first text) are the view's own. The selection is the item last
// pressed: the keys move the current item only, and the reader's action on an item presses it
// as a click does.
#pragma once

#include <QListView>
#include <QSize>
#include <optional>
#include <string>
#include <vector>

#include "ui/icon_list_delegate.h"
#include "ui/icon_list_model.h"
#include "ui/image_list.h"
#include "ui/pack_control.h"

namespace kestrel {

class IconListBox : public QListView, public PackControl {
    Q_OBJECT
  public:
    // IconMode centres the items in even columns (the poster grid); ListMode sets them from the
    // left at even steps (the episode list, and lists of rows).
    explicit IconListBox(QWidget* parent = nullptr, ViewMode mode = IconMode);
    ~IconListBox() override;

    IconListModel& items() { return *model_; }
    const IconListModel& items() const { return *model_; }

    // The store, safe on any thread.
    int itemCount() const;
    std::vector<LayoutElement> layout() const;
    ImageHandle cellImage(int index, int column) const;

    // UI thread: the published state the user sees (deferred additions show after refreshList).
    int laidOutCount() const;
    // The box of item index's cells (1-based) in viewport coordinates, empty when not laid out.
    QRect itemRect(int index) const;
    // The 1-based item under a viewport point, or 0 beside the items.
    int itemAt(const QPoint& viewportPos) const;
    // The size of one item's cells: the union of the layout's element boxes (at least 1 × 1).
    QSize itemSize() const;
    // The selected item: the one last pressed, 0 for none.
    int selectedItem() const;
    // The keyboard's current item, 0 for none.
    int currentItem() const;
    // What a screen reader reads of an item (Qt::DisplayRole), in program text.
    std::string itemText(int index) const;
    // Presses item index as the left mouse button does (UI thread); indexes not laid out do
    // nothing.
    void pressItem(int index);
    // Least space between items and around them, pixels; spare width widens the gaps.
    static constexpr int kSpacing = 10;

  signals:
    // The left mouse button went down over item index (1-based), Enter was pressed on the
    // current item, or a screen reader pressed it. Not raised beside the items.
    void itemPressed(int index);
    // The mouse pointer moved into the list.
    void pointerEntered();
    // The pointer came onto item index, or the keyboard made it the current item: the user's
    // attention is on it before any press.
    void itemHovered(int index);

  protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;

  private:
    friend void clearItems(IconListBox&);
    friend void addLayoutElement(IconListBox&, int, int, int, int, int, bool, int, int);
    friend void refreshList(IconListBox&);

    // UI thread: publishes the store and fits the grid to the item size and the width.
    void relayout();
    void fitGrid();

    IconListModel* model_;
    IconListDelegate* delegate_;
    // Selection changes made while the view handles the user's own input; any other selection
    // change (a screen reader's action) is a press.
    bool handlingInput_ = false;
    // The current item last moved by a key: its focus frame shows even in styles that draw
    // focus only after keyboard use.
    bool movedByKeys_ = false;
};

// Deletes all items, resets the scroll position and repaints. The layout stays.
void clearItems(IconListBox& list);
// Appends one element to the item layout.
void addLayoutElement(IconListBox& list, int kind, int left, int top, int width, int height,
                      bool wrap = false, int alignment = 0, int textColour = 0);
// Gives the list this item layout by appending the elements, unless it already has exactly
// them: the layout outlives clearItems, so a list that is refilled needs it only once.
void ensureLayout(IconListBox& list, const std::vector<LayoutElement>& elements);
// The cells of this column hold the items' addresses (IconListModel::AddressRole): no element
// draws them, and getCellText reads them like any cell.
void setAddressColumn(IconListBox& list, int column);
// Appends one empty item and returns its 1-based index; without deferRepaint it is laid out and
// painted at once.
int addItem(IconListBox& list, bool deferRepaint = false);
// Sets the text of one cell (column 1-based). Out-of-range indexes change nothing.
void setCellText(IconListBox& list, int index, int column, const std::string& text,
                 bool deferRepaint = false);
// Sets the image of one cell; kNoImage leaves the cell without a picture.
void setCellImage(IconListBox& list, int index, int column, ImageHandle handle,
                  bool deferRepaint = false);
// The text of one cell; empty for an index or column that does not exist. Safe on any thread.
std::string getCellText(const IconListBox& list, int index, int column);
// What an item shows beside its cells (IconListModel's roles); the same rules as setCellText.
void setSecondLine(IconListBox& list, int index, const std::string& text,
                   bool deferRepaint = false);
void setProgress(IconListBox& list, int index, std::optional<double> fraction,
                 bool deferRepaint = false);
void setMark(IconListBox& list, int index, const std::string& mark, bool deferRepaint = false);
// Recomputes layout and scroll range after deferred changes and repaints.
void refreshList(IconListBox& list);

}  // namespace kestrel
