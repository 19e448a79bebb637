/*
 * Draws a scrolling grid of items that share one layout, and turns clicks and keys into
 * itemPressed. The model, items_ and layout_, is guarded by modelMutex_ and is changed by the free
 * functions at the end on the caller's thread; laidOut_, hovered_, selected_ and current_ belong
 * to the UI thread. relayout joins the two: it copies the item count into laidOut_, on which
 * geometry, hit testing and keys rely, so a new item does not appear until it has run. Layout
 * element n describes what is drawn for cell n of each item.
 */
#include "ui/icon_list_box.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "ui/convert.h"
#include "ui/icon_list_accessible.h"
#include "ui/ui_thread.h"

namespace kestrel {

namespace {

// Columns beyond this are ignored: a stray huge column number must not allocate without bound.
constexpr int kMaxColumns = 1024;

// Other codes count as 0, top left, which also keeps the table lookups in alignmentFlags within
// bounds.
int validCode(int code) { return code >= 0 && code <= 8 ? code : 0; }

// The lowest byte is red: 0x0000FF gives red and 0xFF0000 gives blue.
QColor colourOf(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The extent from the item's origin to the farthest right and bottom edges: elements at left 0,
// width 40 and at left 10, width 50 give a width of 60. Starting at 1 keeps the size positive for
// an empty layout, and a negative width or height counts as 0.
QSize unionSize(const std::vector<LayoutElement>& layout) {
    int w = 1;
    int h = 1;
    for (const LayoutElement& e : layout) {
        w = std::max(w, e.left + std::max(e.width, 0));
        h = std::max(h, e.top + std::max(e.height, 0));
    }
    return {w, h};
}

}  // namespace

// The code divided by 3 picks the horizontal place and the remainder the vertical one: 5 gives 1
// and 2, centred at the bottom.
Qt::Alignment alignmentFlags(int code) {
    code = validCode(code);
    static constexpr Qt::AlignmentFlag horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter,
                                                       Qt::AlignRight};
    static constexpr Qt::AlignmentFlag vertical[] = {Qt::AlignTop, Qt::AlignVCenter,
                                                     Qt::AlignBottom};
    return horizontal[code / 3] | vertical[code % 3];
}

// Places content by the same codes as alignmentFlags. In a 100x40 box at the origin, 60x20 content
// with code 4 lands at (20, 10). Content larger than the box gets a negative offset and sticks
// out, so the caller has to clip.
QRect alignedRect(const QRect& box, const QSize& content, int code) {
    code = validCode(code);
    int x = box.left();
    int y = box.top();
    switch (code / 3) {
        case 1:
            x += (box.width() - content.width()) / 2;
            break;
        case 2:
            x += box.width() - content.width();
            break;
        default:
            break;
    }
    switch (code % 3) {
        case 1:
            y += (box.height() - content.height()) / 2;
            break;
        case 2:
            y += box.height() - content.height();
            break;
        default:
            break;
    }
    return {QPoint(x, y), content};
}

IconListBox::IconListBox(QWidget* parent) : QAbstractScrollArea(parent), PackControl(this) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, move events come only while a button is held, and hovering would go
    // unnoticed.
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(20);
    installIconListAccessibility();
}

IconListBox::~IconListBox() = default;

int IconListBox::itemCount() const {
    std::lock_guard lock(modelMutex_);
    return static_cast<int>(items_.size());
}

std::vector<LayoutElement> IconListBox::layout() const {
    std::lock_guard lock(modelMutex_);
    return layout_;
}

ImageHandle IconListBox::cellImage(int index, int column) const {
    std::lock_guard lock(modelMutex_);
    if (index < 1 || index > static_cast<int>(items_.size()) || column < 1) return kNoImage;
    const auto& cells = items_[static_cast<size_t>(index - 1)];
    // A row holds just the columns written so far, so one past its end is an empty cell.
    if (column > static_cast<int>(cells.size())) return kNoImage;
    return cells[static_cast<size_t>(column - 1)].image;
}

int IconListBox::laidOutCount() const { return laidOut_; }

int IconListBox::selectedItem() const { return selected_; }

int IconListBox::currentItem() const { return current_; }

std::string IconListBox::itemText(int index) const {
    if (index < 1 || index > laidOut_) return {};
    std::lock_guard lock(modelMutex_);
    const auto text = std::find_if(layout_.begin(), layout_.end(),
                                   [](const LayoutElement& e) { return e.kind == kElementText; });
    // Another thread may have cleared items_ while laidOut_ still has the old count, so the index
    // is checked against both.
    if (text == layout_.end() || index > static_cast<int>(items_.size())) return {};
    const auto& cells = items_[static_cast<size_t>(index - 1)];
    // The first text element's place in the layout is also its cell's: with an image followed by a
    // text, the name is read from cells[1].
    const auto column = static_cast<size_t>(text - layout_.begin());
    return column < cells.size() ? cells[column].text : std::string();
}

// The common path for a mouse press, Enter and a screen reader's action. The signal goes out last,
// so a slot already sees the new selection.
void IconListBox::pressItem(int index) {
    if (index < 1 || index > laidOut_) return;
    selected_ = index;
    viewport()->update();
    emit itemPressed(index);
}

void IconListBox::setCurrentItem(int index) {
    if (index < 1 || index > laidOut_) return;
    current_ = index;
    const QRect box = itemRect(index);
    QScrollBar* bar = verticalScrollBar();
    // Scrolls just far enough to show the item with its margin. The box is in viewport
    // coordinates, so a top of -30 lowers the scroll value by 30 and kSpacing; the scroll bar
    // limits the result to its range.
    if (box.top() < kSpacing) {
        bar->setValue(bar->value() + box.top() - kSpacing);
    } else if (box.bottom() > viewport()->height() - kSpacing) {
        bar->setValue(bar->value() + box.bottom() - viewport()->height() + kSpacing);
    }
    viewport()->update();
    if (QAccessible::isActive() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        // Accessible children are counted from 0.
        event.setChild(index - 1);
        QAccessible::updateAccessibility(&event);
    }
}

QSize IconListBox::itemSize() const {
    std::lock_guard lock(modelMutex_);
    return unionSize(layout_);
}

int IconListBox::columnsPerRow() const {
    const QSize item = itemSize();
    // One margin comes off first, then each column takes its width and one more margin. If
    // kSpacing were 10, a viewport 330 wide would hold 320 / 100 = 3 items of width 90. The
    // minimum of 1 matters because other methods divide by this result.
    return std::max(1, (viewport()->width() - kSpacing) / (item.width() + kSpacing));
}

int IconListBox::columnGap() const {
    // Spare width is shared out between the columns so that rows sit centred.
    const int columns = columnsPerRow();
    const int spare = viewport()->width() - columns * itemSize().width();
    // Three columns of 90 in a width of 330 leave 60, shared by the 4 gaps around them: 15 each.
    // An item wider than the viewport makes the spare width negative, and kSpacing then applies.
    return std::max(kSpacing, spare / (columns + 1));
}

// Gives the place in viewport coordinates, so it changes with scrolling. With 3 columns, item 5
// has row 1 and column 1; with a gap of 15 and a width of 90 its left edge is 15 + 105 = 120. An
// index that is not laid out gives an empty rectangle.
QRect IconListBox::itemRect(int index) const {
    if (index < 1 || index > laidOut_) return {};
    const QSize item = itemSize();
    const int columns = columnsPerRow();
    const int gap = columnGap();
    const int row = (index - 1) / columns;
    const int column = (index - 1) % columns;
    return {gap + column * (item.width() + gap),
            kSpacing + row * (item.height() + kSpacing) - verticalScrollBar()->value(),
            item.width(), item.height()};
}

// The inverse of itemRect, so the two must use the same gap, spacing and scroll offset. With a gap
// of 15 and a width of 90, x = 130 becomes 115: 115 / 105 is column 1, and the remainder 10 lies
// inside the item.
int IconListBox::itemAt(const QPoint& pos) const {
    const int gap = columnGap();
    if (laidOut_ == 0 || pos.x() < gap) return 0;
    const QSize item = itemSize();
    const int columns = columnsPerRow();
    const int x = pos.x() - gap;
    const int y = pos.y() + verticalScrollBar()->value() - kSpacing;
    // Integer division rounds towards zero, so a point in the top margin would otherwise count as
    // row 0.
    if (y < 0) return 0;
    const int column = x / (item.width() + gap);
    const int row = y / (item.height() + kSpacing);
    // The gaps between items belong to no item.
    if (column >= columns || x % (item.width() + gap) >= item.width() ||
        y % (item.height() + kSpacing) >= item.height()) {
        return 0;
    }
    const int index = row * columns + column + 1;
    // The last row may be only partly filled; its empty places belong to no item.
    return index <= laidOut_ ? index : 0;
}

// Brings the UI state in line with the model and must run on the UI thread after the item count or
// the layout changes. Marks that point past the new end are dropped before anything can use them.
void IconListBox::relayout() {
    const int before = laidOut_;
    laidOut_ = itemCount();
    if (hovered_ > laidOut_) hovered_ = 0;
    if (selected_ > laidOut_) selected_ = 0;
    if (current_ > laidOut_) current_ = 0;
    // Readers are told only when the number of children differs, not at each resize.
    if (laidOut_ != before && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
    const QSize item = itemSize();
    const int columns = columnsPerRow();
    // Rounded up: 7 items in 3 columns need (7 + 2) / 3 = 3 rows.
    const int rows = (laidOut_ + columns - 1) / columns;
    const int total = kSpacing + rows * (item.height() + kSpacing);
    QScrollBar* bar = verticalScrollBar();
    // Setting the range also pulls the scroll value into it, so a list that got shorter is not
    // left scrolled past its end.
    bar->setRange(0, std::max(0, total - viewport()->height()));
    bar->setPageStep(std::max(1, viewport()->height()));
    viewport()->update();
}

// The caller holds modelMutex_ and must be done with the pointer before releasing it, since a
// later change may move the cells. A row grows on demand: asking for column 4 of a row with one
// cell makes it four cells long.
IconListBox::Cell* IconListBox::cellLocked(int index, int column) {
    if (index < 1 || index > static_cast<int>(items_.size()) || column < 1 ||
        column > kMaxColumns) {
        return nullptr;
    }
    auto& cells = items_[static_cast<size_t>(index - 1)];
    if (static_cast<int>(cells.size()) < column) cells.resize(static_cast<size_t>(column));
    return &cells[static_cast<size_t>(column - 1)];
}

void IconListBox::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // Copy what is on screen under the lock, then draw without holding it.
    std::vector<LayoutElement> layout;
    std::vector<std::pair<int, std::vector<Cell>>> visible;
    const QRect area = viewport()->rect();
    {
        std::lock_guard lock(modelMutex_);
        layout = layout_;
    }
    // The counts can differ either way: items added with deferRepaint are not laid out yet, and
    // items cleared by another thread are already gone.
    const int count = std::min(laidOut_, itemCount());
    for (int i = 1; i <= count; ++i) {
        // Taken before the lock below, because itemRect reaches itemSize, which locks modelMutex_
        // itself.
        const QRect r = itemRect(i);
        if (r.bottom() < area.top()) continue;
        // Places only move downwards as the index rises, so the first item below the viewport ends
        // the search.
        if (r.top() > area.bottom()) break;
        std::lock_guard lock(modelMutex_);
        // The list may have been cleared since count was taken, as the lock is released between
        // items.
        if (i > static_cast<int>(items_.size())) break;
        visible.emplace_back(i, items_[static_cast<size_t>(i - 1)]);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFontMetrics metrics(font());
    for (const auto& [index, cells] : visible) {
        const QRect itemBox = itemRect(index);
        // The selection colour wins over the hover colour when both fall on one item.
        if (index == selected_) {
            painter.fillRect(itemBox.adjusted(-3, -3, 3, 3),
                             palette().color(QPalette::Highlight).lighter(hasFocus() ? 160 : 190));
        } else if (index == hovered_) {
            painter.fillRect(itemBox.adjusted(-3, -3, 3, 3), QColor(0xE8, 0xEE, 0xF6));
        }
        // Stops at the shorter of the two: a column that was not written has no cell, and a cell
        // without a layout element has no place to be drawn.
        for (size_t n = 0; n < layout.size() && n < cells.size(); ++n) {
            const LayoutElement& e = layout[n];
            const QRect box(itemBox.left() + e.left, itemBox.top() + e.top, e.width, e.height);
            if (box.isEmpty()) continue;
            const Cell& cell = cells[n];
            // Saved for each cell so that its clip and pen do not carry over to the next cell or
            // to the next item's background.
            painter.save();
            painter.setClipRect(box);
            if (e.kind == kElementText && !cell.text.empty()) {
                painter.setPen(colourOf(e.textColour));
                const QString text = toQString(cell.text);
                if (e.wrap) {
                    painter.drawText(box, alignmentFlags(e.alignment) | Qt::TextWordWrap, text);
                } else {
                    // The line is measured and placed by alignedRect; where it is wider than its
                    // box, the clip cuts it off.
                    const QSize size(metrics.horizontalAdvance(text), metrics.height());
                    painter.drawText(alignedRect(box, size, e.alignment),
                                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
                }
            } else if (e.kind == kElementImage && cell.image != kNoImage) {
                const QImage image = imageForHandle(cell.image);
                if (!image.isNull()) {
                    // Scales up as well as down, keeping the proportions: a 200x100 image in a
                    // 50x50 box is drawn at 50x25.
                    const QSize size = image.size().scaled(box.size(), Qt::KeepAspectRatio);
                    painter.drawImage(alignedRect(box, size, e.alignment), image);
                }
            }
            painter.restore();
        }
        // The keyboard's mark; a list used with the mouse alone never shows it.
        if (index == current_ && hasFocus()) {
            QStyleOptionFocusRect mark;
            mark.initFrom(this);
            // The mark is moved by keys only: styles that draw focus only for the keyboard
            // draw it.
            mark.state |= QStyle::State_KeyboardFocusChange;
            mark.rect = itemBox.adjusted(-2, -2, 2, 2);
            mark.backgroundColor = palette().color(QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, &painter, this);
        }
    }
}

void IconListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int index = itemAt(event->position().toPoint());
    // A press in a gap leaves the selection as it is.
    if (index == 0) return;
    pressItem(index);
}

void IconListBox::mouseMoveEvent(QMouseEvent* event) {
    const int index = itemAt(event->position().toPoint());
    // Moves come in quick succession, so a repaint is asked for only when the item under the
    // pointer changes.
    if (index != hovered_) {
        hovered_ = index;
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void IconListBox::enterEvent(QEnterEvent* event) {
    QAbstractScrollArea::enterEvent(event);
    emit pointerEntered();
}

void IconListBox::leaveEvent(QEvent* event) {
    hovered_ = 0;
    viewport()->update();
    QAbstractScrollArea::leaveEvent(event);
}

void IconListBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width can change the number of columns, and with it the rows and the scroll range.
    relayout();
}

void IconListBox::keyPressEvent(QKeyEvent* event) {
    if (laidOut_ == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // The mark starts on the item last pressed, or on the first.
    const int from = current_ > 0 ? current_ : std::max(selected_, 1);
    const int columns = columnsPerRow();
    int to = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            to = from - 1;
            break;
        case Qt::Key_Right:
            to = from + 1;
            break;
        // With 3 columns, item 5 goes to 2, while 2 stays where it is.
        case Qt::Key_Up:
            // The first row has nothing above it.
            to = from > columns ? from - columns : from;
            break;
        // With 7 items in 3 columns, item 5 goes to the smaller of 8 and 7, which is 7, and 7
        // itself stays.
        case Qt::Key_Down:
            // Below an item of a row that the last row does not reach lies the last item.
            to = (from - 1) / columns < (laidOut_ - 1) / columns
                     ? std::min(from + columns, laidOut_)
                     : from;
            break;
        case Qt::Key_Home:
            to = 1;
            break;
        case Qt::Key_End:
            to = laidOut_;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter acts on the keyboard's mark only; without a mark the key is taken and nothing
            // is pressed.
            if (current_ > 0) pressItem(current_);
            return;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    // The first arrow only shows the mark where it starts.
    if (current_ == 0) to = from;
    // Left from the first item gives 0 and Right from the last gives one too many; both are held
    // at the ends.
    setCurrentItem(std::clamp(to, 1, laidOut_));
}

void IconListBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The selection's shade and the keyboard's mark both depend on focus, so gaining or losing it
    // needs a repaint.
    viewport()->update();
}

void IconListBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Empties the items at once but keeps the layout, so that new items are drawn by the same
// elements.
void clearItems(IconListBox& list) {
    {
        std::lock_guard lock(list.modelMutex_);
        list.items_.clear();
    }
    IconListBox* l = &list;
    postToUi(l, [l] {
        // Reset here and not left to relayout, which drops only marks past the end: if new items
        // arrived before this ran, an old selection could fall on one of them.
        l->hovered_ = l->selected_ = l->current_ = 0;
        l->verticalScrollBar()->setValue(0);
        l->relayout();
    });
}

// Appends one element; the order of calls decides which column each one shows, the first call
// serving column 1. The element can enlarge the common item size, hence the relayout.
void addLayoutElement(IconListBox& list, int kind, int left, int top, int width, int height,
                      bool wrap, int alignment, int textColour) {
    {
        std::lock_guard lock(list.modelMutex_);
        list.layout_.push_back({kind, left, top, width, height, wrap, alignment, textColour});
    }
    IconListBox* l = &list;
    postToUi(l, [l] { l->relayout(); });
}

// For a list whose layout is still empty or already equal: elements are appended and do not
// replace those present. Calling it again with the same elements changes nothing.
void ensureLayout(IconListBox& list, const std::vector<LayoutElement>& elements) {
    if (list.layout() == elements) return;
    for (const LayoutElement& e : elements) {
        addLayoutElement(list, e.kind, e.left, e.top, e.width, e.height, e.wrap, e.alignment,
                         e.textColour);
    }
}

// Returns the new item's 1-based index, read under the same lock as the insertion so that two
// threads adding at once get different numbers. With deferRepaint the item stays out of laidOut_,
// and so out of sight, until the next relayout.
int addItem(IconListBox& list, bool deferRepaint) {
    int index = 0;
    {
        std::lock_guard lock(list.modelMutex_);
        list.items_.emplace_back();
        index = static_cast<int>(list.items_.size());
    }
    if (!deferRepaint) {
        IconListBox* l = &list;
        postToUi(l, [l] { l->relayout(); });
    }
    return index;
}

// An index or column out of range is ignored without notice. A column that does not exist yet is
// created by cellLocked.
void setCellText(IconListBox& list, int index, int column, const std::string& text,
                 bool deferRepaint) {
    {
        std::lock_guard lock(list.modelMutex_);
        IconListBox::Cell* cell = list.cellLocked(index, column);
        if (cell == nullptr) return;
        cell->text = text;
    }
    if (!deferRepaint) {
        IconListBox* l = &list;
        // A repaint is enough, because item sizes come from the layout and not from the cells'
        // contents.
        postToUi(l, [l] { l->viewport()->update(); });
    }
}

void setCellImage(IconListBox& list, int index, int column, ImageHandle handle, bool deferRepaint) {
    {
        std::lock_guard lock(list.modelMutex_);
        IconListBox::Cell* cell = list.cellLocked(index, column);
        if (cell == nullptr) return;
        // Negative handles are folded into kNoImage, the one value that paintEvent tests for.
        cell->image = handle < 0 ? kNoImage : handle;
    }
    if (!deferRepaint) {
        IconListBox* l = &list;
        postToUi(l, [l] { l->viewport()->update(); });
    }
}

// Unlike the setters it does not grow the row: a column not yet written reads as empty text, the
// same as a wrong index.
std::string getCellText(const IconListBox& list, int index, int column) {
    std::lock_guard lock(list.modelMutex_);
    if (index < 1 || index > static_cast<int>(list.items_.size()) || column < 1) return {};
    const auto& cells = list.items_[static_cast<size_t>(index - 1)];
    if (column > static_cast<int>(cells.size())) return {};
    return cells[static_cast<size_t>(column - 1)].text;
}

// Ends a batch made with deferRepaint: 500 items added that way need this one relayout instead of
// 500.
void refreshList(IconListBox& list) {
    IconListBox* l = &list;
    postToUi(l, [l] { l->relayout(); });
}

}  // namespace kestrel
