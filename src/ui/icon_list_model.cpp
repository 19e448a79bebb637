/*
 * Keeps two views of the same list: the store, which any thread may change under the mutex, and
 * the row count last announced to Qt, which belongs to the UI thread. Writers go through
 * changeItem or changeCell, which check the index and run the change while the lock is held. New
 * rows and clears reach the views through publish, and a change to a row already shown is
 * announced with publishItem. data reads the live store, so a repaint can show a changed cell
 * before any announcement.
 */
#include "ui/icon_list_model.h"

#include <algorithm>
#include <cmath>

#include "ui/convert.h"

namespace kestrel {

namespace {

// Columns beyond this are ignored: a stray huge column number must not allocate without bound.
constexpr int kMaxColumns = 1024;

}  // namespace

IconListModel::IconListModel(QObject* parent) : QAbstractListModel(parent) {}

int IconListModel::itemCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(items_.size());
}

std::vector<LayoutElement> IconListModel::layout() const {
    std::lock_guard lock(mutex_);
    return layout_;
}

void IconListModel::appendElement(const LayoutElement& element) {
    std::lock_guard lock(mutex_);
    layout_.push_back(element);
}

void IconListModel::clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
    anySecondLine_ = false;
    // Lets publish notice a clear even when the list has been refilled to the same length or
    // longer.
    ++clears_;
}

int IconListModel::append() {
    std::lock_guard lock(mutex_);
    items_.emplace_back();
    // The size is read under the same lock as the insertion, so two threads appending at once get
    // different indexes.
    return static_cast<int>(items_.size());
}

// The change runs with the mutex held, and the mutex is not recursive: a change that called a
// locking method such as text() or itemCount() would deadlock.
template <typename Change>
bool IconListModel::changeItem(int index, Change change) {
    std::lock_guard lock(mutex_);
    if (index < 1 || index > static_cast<int>(items_.size())) return false;
    change(items_[static_cast<size_t>(index - 1)]);
    return true;
}

template <typename Change>
bool IconListModel::changeCell(int index, int column, Change change) {
    if (column < 1 || column > kMaxColumns) return false;
    return changeItem(index, [&](Item& item) {
        // Cells grow on demand: writing column 5 of an item with two cells adds empty cells 3 to
        // 5. They do not shrink again.
        if (static_cast<int>(item.cells.size()) < column) {
            item.cells.resize(static_cast<size_t>(column));
        }
        change(item.cells[static_cast<size_t>(column - 1)]);
    });
}

// The caller must hold the lock, and the pointer may be used only until it is released, since a
// write can move the cells.
const IconListModel::Cell* IconListModel::cellLocked(int index, int column) const {
    if (index < 1 || index > static_cast<int>(items_.size()) || column < 1) return nullptr;
    const auto& cells = items_[static_cast<size_t>(index - 1)].cells;
    if (column > static_cast<int>(cells.size())) return nullptr;
    return &cells[static_cast<size_t>(column - 1)];
}

bool IconListModel::setText(int index, int column, const std::string& text) {
    return changeCell(index, column, [&](Cell& cell) { cell.text = text; });
}

bool IconListModel::setImage(int index, int column, ImageHandle handle) {
    // Any negative handle is stored as kNoImage.
    return changeCell(index, column,
                      [&](Cell& cell) { cell.image = handle < 0 ? kNoImage : handle; });
}

std::string IconListModel::text(int index, int column) const {
    std::lock_guard lock(mutex_);
    const Cell* cell = cellLocked(index, column);
    return cell != nullptr ? cell->text : std::string();
}

ImageHandle IconListModel::image(int index, int column) const {
    std::lock_guard lock(mutex_);
    const Cell* cell = cellLocked(index, column);
    return cell != nullptr ? cell->image : kNoImage;
}

void IconListModel::setAddressColumn(int column) {
    std::lock_guard lock(mutex_);
    addressColumn_ = column;
}

bool IconListModel::setSecondLine(int index, const std::string& text) {
    return changeItem(index, [&](Item& item) {
        item.secondLine = text;
        // The flag only turns on here: emptying the last second line leaves the items at their
        // taller size until clear resets it. Writing it is covered by the lock changeItem holds.
        anySecondLine_ = anySecondLine_ || !text.empty();
    });
}

bool IconListModel::setProgress(int index, std::optional<double> fraction) {
    // NaN would pass a clamp unchanged: it counts as no progress.
    if (fraction && std::isnan(*fraction)) fraction.reset();
    if (fraction) fraction = std::clamp(*fraction, 0.0, 1.0);
    return changeItem(index, [&](Item& item) { item.progress = fraction; });
}

bool IconListModel::setMark(int index, const std::string& mark) {
    return changeItem(index, [&](Item& item) { item.mark = mark; });
}

std::optional<IconListModel::Item> IconListModel::item(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 1 || index > static_cast<int>(items_.size())) return std::nullopt;
    return items_[static_cast<size_t>(index - 1)];
}

bool IconListModel::anySecondLine() const {
    std::lock_guard lock(mutex_);
    return anySecondLine_;
}

// Takes a snapshot under the lock and releases it before telling the views, because they may call
// data in response, which locks the same mutex.
void IconListModel::publish() {
    int count = 0;
    unsigned clears = 0;
    {
        std::lock_guard lock(mutex_);
        count = static_cast<int>(items_.size());
        clears = clears_;
    }
    // A list of 5 items cleared and refilled with 5 has an equal count but a new clear number, so
    // it is reset and the views drop their old rows.
    if (clears != publishedClears_ || count < published_) {
        beginResetModel();
        published_ = count;
        publishedClears_ = clears;
        endResetModel();
    } else if (count > published_) {
        // Both row numbers are inclusive: growing from 3 to 5 items announces rows 3 and 4. The
        // count must change between the begin and end calls, as Qt requires of a model.
        beginInsertRows({}, published_, count - 1);
        published_ = count;
        endInsertRows();
    }
}

void IconListModel::publishItem(int index) {
    // An item not yet published is skipped; the publish that adds its row makes it visible with
    // its current contents.
    if (index < 1 || index > published_) return;
    const QModelIndex changed = this->index(index - 1);
    emit dataChanged(changed, changed);
}

int IconListModel::rowCount(const QModelIndex& parent) const {
    // Reports the published count rather than the store's size, so deferred items stay hidden. A
    // valid parent has no children because the list is flat.
    return parent.isValid() ? 0 : published_;
}

QVariant IconListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= published_) return {};
    const int item = index.row() + 1;
    std::lock_guard lock(mutex_);
    // A clear not yet published leaves rows behind that the store no longer holds.
    if (item > static_cast<int>(items_.size())) return {};
    const Item& it = items_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole: {
            const auto text = std::find_if(layout_.begin(), layout_.end(),
                                           [](const auto& e) { return e.kind == kElementText; });
            if (text == layout_.end()) return QString();
            // The element's position gives the column: a first text element at position 1 in the
            // layout reads column 2.
            const Cell* cell = cellLocked(item, static_cast<int>(text - layout_.begin()) + 1);
            return cell != nullptr ? toQString(cell->text) : QString();
        }
        case AddressRole: {
            // With the column left at 0, cellLocked finds no cell and the answer is an empty
            // string.
            const Cell* cell = cellLocked(item, addressColumn_);
            return cell != nullptr ? toQString(cell->text) : QString();
        }
        case SecondLineRole:
            return toQString(it.secondLine);
        case ProgressRole:
            return it.progress ? QVariant(*it.progress) : QVariant();
        case MarkRole:
            return toQString(it.mark);
        default:
            return {};
    }
}

}  // namespace kestrel
