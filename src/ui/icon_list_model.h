// The items of an icon list box: their numbered cells, the item layout that draws them, and what
// an item may show beside its cells. The pack's writes come from any thread and land here under
// the lock; the views see the items only once the UI thread has published them (publish()), so
// a worker can fill a list with deferred items that appear together.
#pragma once

#include <QAbstractListModel>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/image_list.h"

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

class IconListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    // What the model answers besides the cells. Texts are QStrings (from the program's GBK).
    enum Role {
        // Qt::DisplayRole: the text of the first text element's cell (a poster's title, an
        // episode's number): what a screen reader reads and keyboard search matches.
        // The item's address: the cell of the address column (setAddressColumn), which no
        // element draws; empty while the list has no address column.
        AddressRole = Qt::UserRole + 1,
        // A second line of text, drawn under the first text element in a box of that element's
        // size; the items grow by that box once any item of the list has one.
        SecondLineRole,
        // A fraction 0..1 (double) drawn as a thin bar along the foot of the first image
        // element (of the item when it has none); an invalid QVariant, and no bar, when unset.
        ProgressRole,
        // A short text ("新2") drawn in the top right corner of the first image element (of the
        // item when it has none); empty for none.
        MarkRole,
    };

    struct Cell {
        std::string text;
        ImageHandle image = kNoImage;
    };
    struct Item {
        std::vector<Cell> cells;
        std::string secondLine;
        std::optional<double> progress;
        std::string mark;
    };

    explicit IconListModel(QObject* parent = nullptr);

    // The store, on any thread. Indexes and columns are 1-based; writes outside the items or
    // the columns change nothing and return false.
    int itemCount() const;
    std::vector<LayoutElement> layout() const;
    void appendElement(const LayoutElement& element);
    void clear();
    int append();
    bool setText(int index, int column, const std::string& text);
    bool setImage(int index, int column, ImageHandle handle);
    std::string text(int index, int column) const;
    ImageHandle image(int index, int column) const;
    void setAddressColumn(int column);
    bool setSecondLine(int index, const std::string& text);
    // A fraction outside 0..1 is clamped to it; std::nullopt removes the bar.
    bool setProgress(int index, std::optional<double> fraction);
    bool setMark(int index, const std::string& mark);
    // A copy of item index, for drawing; std::nullopt when there is no such item.
    std::optional<Item> item(int index) const;
    bool anySecondLine() const;

    // UI thread: brings the views to the store's items (a clear since the last publication
    // resets them), and repaints item index once it is published.
    void publish();
    void publishItem(int index);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    // Runs change on item index (on its cell of column) under the lock; false when there is
    // no such item or column.
    template <typename Change>
    bool changeItem(int index, Change change);
    template <typename Change>
    bool changeCell(int index, int column, Change change);
    const Cell* cellLocked(int index, int column) const;

    mutable std::mutex mutex_;
    std::vector<LayoutElement> layout_;
    std::vector<Item> items_;
    int addressColumn_ = 0;
    bool anySecondLine_ = false;
    unsigned clears_ = 0;

    // UI thread: what the views have been told.
    int published_ = 0;
    unsigned publishedClears_ = 0;
};

}  // namespace kestrel
