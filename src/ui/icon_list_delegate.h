// Draws one item of an icon list box: each layout element's cell in its box, then what the
// model's roles add (a second line, a progress bar, a mark), over the hover or selection
// highlight, with the keyboard's focus frame on top.
#pragma once

#include <QRect>
#include <QSize>
#include <QStyledItemDelegate>
#include <vector>

#include "ui/icon_list_model.h"

namespace kestrel {

// Qt alignment flags for an alignment code.
Qt::Alignment alignmentFlags(int code);
// Where content of the given size sits inside box for an alignment code. Content larger than
// the box overflows on the side the code points away from (centred content on both sides).
QRect alignedRect(const QRect& box, const QSize& content, int code);

// The union of the layout's element boxes (at least 1 × 1): the part of an item its cells use.
QSize contentSize(const std::vector<LayoutElement>& layout);

class IconListDelegate : public QStyledItemDelegate {
  public:
    // An item's box is its content with this frame around it, where the highlight shows.
    static constexpr int kFrame = 3;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The content, plus the second line's box once the list has one, plus the frame.
    static QSize itemSize(const IconListModel& model);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kestrel
