// 图标列表框EX: items with numbered cells, drawn through an item layout. Items flow left to
// right and wrap into rows; a vertical scroll bar appears when they do not fit. The arrow keys
// move a focus mark along the items and Enter presses the marked item; screen readers see a list
// whose items are read by their text (ui/icon_list_accessible.h).
#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <QSize>
#include <string>
#include <vector>

#include "ui/image_list.h"
#include "ui/pack_control.h"

namespace kestrel {

inline constexpr int kElementText = 0;
inline constexpr int kElementImage = 1;

// A colour as the program writes it: red in the low byte, then green, then blue.
constexpr int rgb(int red, int green, int blue) { return red | (green << 8) | (blue << 16); }

// One display element of the item layout: element n draws cell (column) n of every item.
struct LayoutElement {
    int kind = kElementText;  // kElementText or kElementImage; other kinds draw nothing
    int left = 0;             // box inside the item, pixels
    int top = 0;
    int width = 0;
    int height = 0;
    bool wrap = false;   // false: one line, cut at the box
    int alignment = 0;   // 0-8: horizontal = code / 3 (left, centre, right), vertical = code % 3
                         // (top, middle, bottom); values outside 0-8 count as 0
    int textColour = 0;  // rgb()

    bool operator==(const LayoutElement&) const = default;
};

// Qt alignment flags for an alignment code.
Qt::Alignment alignmentFlags(int code);
// Where content of the given size sits inside box for an alignment code. Content larger than
// the box overflows on the side the code points away from (centred content on both sides).
QRect alignedRect(const QRect& box, const QSize& content, int code);

class IconListBox : public QAbstractScrollArea, public PackControl {
    Q_OBJECT
  public:
    explicit IconListBox(QWidget* parent = nullptr);
    ~IconListBox() override;

    // Model reads, safe on any thread.
    int itemCount() const;
    std::vector<LayoutElement> layout() const;
    ImageHandle cellImage(int index, int column) const;

    // UI thread: the laid-out state the user sees (deferred additions show after refreshList).
    int laidOutCount() const;
    // The box of item index (1-based) in viewport coordinates, empty when not laid out.
    QRect itemRect(int index) const;
    // The 1-based item under a viewport point, or 0 beside the items.
    int itemAt(const QPoint& viewportPos) const;
    // The size of one item: the union of the layout's element boxes (at least 1 × 1).
    QSize itemSize() const;
    // Index of the item last pressed (0 = none); drawn as selected.
    int selectedItem() const;
    // Index of the item the keyboard marks (0 = none): moved by the arrow keys, pressed by Enter.
    int currentItem() const;
    // What a screen reader reads of an item: the text of the first text element of the layout
    // (a poster's title, an episode's label); empty for an index that is not laid out.
    std::string itemText(int index) const;
    // Presses item index as the left mouse button does (UI thread); indexes not laid out do
    // nothing.
    void pressItem(int index);
    // Least space between items and around them, pixels; spare width widens the columns' gaps.
    static constexpr int kSpacing = 10;

  signals:
    // The left mouse button went down over item index (1-based). Not raised beside the items.
    void itemPressed(int index);
    // The mouse pointer moved into the list.
    void pointerEntered();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    struct Cell {
        std::string text;
        ImageHandle image = kNoImage;
    };
    friend void clearItems(IconListBox&);
    friend void addLayoutElement(IconListBox&, int, int, int, int, int, bool, int, int);
    friend int addItem(IconListBox&, bool);
    friend void setCellText(IconListBox&, int, int, const std::string&, bool);
    friend void setCellImage(IconListBox&, int, int, ImageHandle, bool);
    friend std::string getCellText(const IconListBox&, int, int);
    friend void refreshList(IconListBox&);

    Cell* cellLocked(int index, int column);
    // UI thread: recompute columns and scroll range from the model.
    void relayout();
    int columnsPerRow() const;
    int columnGap() const;
    // Marks item index for the keyboard, scrolls it into view and tells screen readers.
    void setCurrentItem(int index);

    // Model, guarded by modelMutex_.
    std::vector<LayoutElement> layout_;
    std::vector<std::vector<Cell>> items_;

    // UI-thread state.
    int laidOut_ = 0;
    int hovered_ = 0;
    int selected_ = 0;
    int current_ = 0;
};

// Deletes all items, resets the scroll position and repaints. The layout stays.
void clearItems(IconListBox& list);
// Appends one element to the item layout.
void addLayoutElement(IconListBox& list, int kind, int left, int top, int width, int height,
                      bool wrap = false, int alignment = 0, int textColour = 0);
// Gives the list this item layout by appending the elements, unless it already has exactly
// them: the layout outlives clearItems, so a list that is refilled needs it only once.
void ensureLayout(IconListBox& list, const std::vector<LayoutElement>& elements);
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
// Recomputes layout and scroll range after deferred changes and repaints.
void refreshList(IconListBox& list);

}  // namespace kestrel
