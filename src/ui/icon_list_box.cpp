#include "ui/icon_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <iterator>
#include <utility>

#include "ui/convert.h"
#include "ui/ui_thread.h"

namespace kestrel {

IconListBox::IconListBox(QWidget* parent, ViewMode mode)
    : QListView(parent),
      PackControl(this),
      model_(new IconListModel(this)),
      delegate_(new IconListDelegate(this)) {
    setViewMode(mode);
    setFlow(LeftToRight);
    setWrapping(true);
    setMovement(Static);
    setResizeMode(Adjust);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setDragEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(ScrollPerPixel);
    verticalScrollBar()->setSingleStep(20);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The margin around the viewport shows the list's own background, as the viewport does.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setItemDelegate(delegate_);
    setModel(model_);
    QObject::connect(this, &QAbstractItemView::entered, this,
                     [this](const QModelIndex& index) { emit itemHovered(index.row() + 1); });
    fitGrid();
}

IconListBox::~IconListBox() = default;

int IconListBox::itemCount() const { return model_->itemCount(); }

std::vector<LayoutElement> IconListBox::layout() const { return model_->layout(); }

ImageHandle IconListBox::cellImage(int index, int column) const {
    return model_->image(index, column);
}

int IconListBox::laidOutCount() const { return model_->rowCount(); }

QRect IconListBox::itemRect(int index) const {
    if (index < 1 || index > laidOutCount()) return {};
    constexpr int f = IconListDelegate::kFrame;
    return visualRect(model_->index(index - 1)).adjusted(f, f, -f, -f);
}

int IconListBox::itemAt(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    return index.isValid() ? index.row() + 1 : 0;
}

QSize IconListBox::itemSize() const { return contentSize(model_->layout()); }

int IconListBox::selectedItem() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? 0 : selected.first().row() + 1;
}

int IconListBox::currentItem() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

std::string IconListBox::itemText(int index) const {
    if (index < 1 || index > laidOutCount()) return {};
    return fromQString(model_->index(index - 1).data(Qt::DisplayRole).toString());
}

void IconListBox::pressItem(int index) {
    if (index < 1 || index > laidOutCount()) return;
    const bool was = handlingInput_;
    handlingInput_ = true;
    selectionModel()->setCurrentIndex(model_->index(index - 1),
                                      QItemSelectionModel::ClearAndSelect);
    handlingInput_ = was;
    emit itemPressed(index);
}

bool IconListBox::viewportEvent(QEvent* event) {
    const bool was = handlingInput_;
    handlingInput_ = true;
    const bool handled = QListView::viewportEvent(event);
    handlingInput_ = was;
    return handled;
}

void IconListBox::mousePressEvent(QMouseEvent* event) {
    movedByKeys_ = false;
    QListView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const int index = itemAt(event->position().toPoint());
    if (index > 0) emit itemPressed(index);
}

void IconListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click is the button going down again: a press like the first.
    mousePressEvent(event);
}

void IconListBox::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        pressItem(currentIndex().row() + 1);
        return;
    }
    // The keys move the current item where the view says, and leave the selection on the item
    // last pressed, as a mark of where the user is that presses nothing.
    static constexpr std::pair<int, CursorAction> moves[] = {
        {Qt::Key_Left, MoveLeft},     {Qt::Key_Right, MoveRight},       {Qt::Key_Up, MoveUp},
        {Qt::Key_Down, MoveDown},     {Qt::Key_Home, MoveHome},         {Qt::Key_End, MoveEnd},
        {Qt::Key_PageUp, MovePageUp}, {Qt::Key_PageDown, MovePageDown},
    };
    const auto move = std::find_if(std::begin(moves), std::end(moves),
                                   [event](const auto& m) { return m.first == event->key(); });
    if (move == std::end(moves) || (event->modifiers() & ~Qt::KeypadModifier) != 0) {
        const bool was = handlingInput_;
        handlingInput_ = true;
        QListView::keyPressEvent(event);
        handlingInput_ = was;
        return;
    }
    event->accept();
    const QModelIndex next = moveCursor(move->second, event->modifiers());
    if (!next.isValid() || next == currentIndex()) return;
    movedByKeys_ = true;
    selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
    emit itemHovered(next.row() + 1);
}

void IconListBox::enterEvent(QEnterEvent* event) {
    QListView::enterEvent(event);
    emit pointerEntered();
}

void IconListBox::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    fitGrid();
}

void IconListBox::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
    QListView::selectionChanged(selected, deselected);
    if (handlingInput_) return;
    // A screen reader's action selects the item it means (after clearing the selection).
    if (!selected.isEmpty()) pressItem(selected.indexes().first().row() + 1);
}

void IconListBox::initViewItemOption(QStyleOptionViewItem* option) const {
    QListView::initViewItemOption(option);
    if (movedByKeys_) option->state |= QStyle::State_KeyboardFocusChange;
}

void IconListBox::fitGrid() {
    constexpr int frame = IconListDelegate::kFrame;
    const QSize item = IconListDelegate::itemSize(*model_);
    const QSize cells = item - QSize(2 * frame, 2 * frame);
    // The view keeps room for the scroll bar whether it shows or not, so the columns never
    // change when it comes and goes.
    const int bar =
        verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
            ? 0
            : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    // A grid leaves no space before the first row or column: margins inside the view's frame
    // keep the cells kSpacing from its edges. Centred columns take half the scroll bar's room
    // at the left, so they sit in the middle while no scroll bar shows.
    const int margin = kSpacing - frame;
    const QMargins margins(viewMode() == ListMode ? margin : bar / 2, margin, 0, 0);
    if (viewportMargins() != margins) setViewportMargins(margins);
    const int width = std::max(1, maximumViewportSize().width() - bar);
    const int columns = std::max(1, (width - kSpacing) / (cells.width() + kSpacing));
    // Columns share the width out evenly: icon mode centres each item in its column, list mode
    // sets it at the column's left. Rows keep kSpacing between their cells.
    const QSize grid(std::max(item.width(), (width - 1) / columns), cells.height() + kSpacing);
    if (gridSize() != grid) setGridSize(grid);
}

void IconListBox::relayout() {
    model_->publish();
    fitGrid();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void clearItems(IconListBox& list) {
    list.items().clear();
    IconListBox* l = &list;
    postToUi(l, [l] {
        l->relayout();
        l->verticalScrollBar()->setValue(0);
    });
}

void addLayoutElement(IconListBox& list, int kind, int left, int top, int width, int height,
                      bool wrap, int alignment, int textColour) {
    list.items().appendElement({kind, left, top, width, height, wrap, alignment, textColour});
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

void setAddressColumn(IconListBox& list, int column) { list.items().setAddressColumn(column); }

int addItem(IconListBox& list, bool deferRepaint) {
    const int index = list.items().append();
    if (!deferRepaint) refreshList(list);
    return index;
}

namespace {

// After a change to item index: repainted at once unless deferred.
void changed(IconListBox& list, int index, bool changedIt, bool deferRepaint) {
    if (!changedIt || deferRepaint) return;
    IconListModel* model = &list.items();
    postToUi(model, [model, index] { model->publishItem(index); });
}

}  // namespace

void setCellText(IconListBox& list, int index, int column, const std::string& text,
                 bool deferRepaint) {
    changed(list, index, list.items().setText(index, column, text), deferRepaint);
}

void setCellImage(IconListBox& list, int index, int column, ImageHandle handle, bool deferRepaint) {
    changed(list, index, list.items().setImage(index, column, handle), deferRepaint);
}

std::string getCellText(const IconListBox& list, int index, int column) {
    return list.items().text(index, column);
}

void setSecondLine(IconListBox& list, int index, const std::string& text, bool deferRepaint) {
    const bool grows = !text.empty() && !list.items().anySecondLine();
    const bool changedIt = list.items().setSecondLine(index, text);
    // The first second line makes every item taller.
    if (changedIt && grows && !deferRepaint) refreshList(list);
    changed(list, index, changedIt, deferRepaint);
}

void setProgress(IconListBox& list, int index, std::optional<double> fraction, bool deferRepaint) {
    changed(list, index, list.items().setProgress(index, fraction), deferRepaint);
}

void setMark(IconListBox& list, int index, const std::string& mark, bool deferRepaint) {
    changed(list, index, list.items().setMark(index, mark), deferRepaint);
}

// Ends a batch made with deferRepaint: 500 items added that way need this one relayout instead of
// 500.
void refreshList(IconListBox& list) {
    IconListBox* l = &list;
    postToUi(l, [l] { l->relayout(); });
}

}  // namespace kestrel
