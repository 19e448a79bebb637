/*
 * Turns a layout and one item's stored cells into pixels. Both sizing and painting start from a
 * copy of the layout taken from the model, so drawing works on its own data once the lock is
 * released. The alignment helpers map one code to Qt flags for wrapped text and to a computed
 * rectangle for single lines and pictures. Painting goes from back to front: highlight, cells,
 * second line, progress bar, mark, focus frame. Boxes in the layout are relative to the content,
 * which starts kFrame pixels inside the item's rectangle.
 */
#include "ui/icon_list_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>
#include <algorithm>

#include "ui/convert.h"

namespace kestrel {

namespace {

constexpr int kProgressHeight = 3;

// Falls back to 0 (left, top), which also keeps the table lookups in alignmentFlags within their
// three entries.
int validCode(int code) { return code >= 0 && code <= 8 ? code : 0; }

// The low byte is red, so 0x0000FF gives pure red; bits above the low 24 are ignored.
QColor colourOf(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The result points into the given vector, so callers keep their layout copy alive and unchanged
// while using it.
const LayoutElement* firstOfKind(const std::vector<LayoutElement>& layout, int kind) {
    const auto it = std::find_if(layout.begin(), layout.end(),
                                 [kind](const LayoutElement& e) { return e.kind == kind; });
    return it != layout.end() ? &*it : nullptr;
}

QRect boxOf(const LayoutElement& e, const QPoint& origin) {
    return {origin.x() + e.left, origin.y() + e.top, e.width, e.height};
}

void drawText(QPainter& painter, const QRect& box, const QString& text, const LayoutElement& e) {
    painter.setPen(colourOf(e.textColour));
    if (e.wrap) {
        painter.drawText(box, alignmentFlags(e.alignment) | Qt::TextWordWrap, text);
        return;
    }
    // A single line is placed by its measured size. Text wider than the box sticks out of it, and
    // the clip set in paint cuts it there.
    const QFontMetrics metrics(painter.font());
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    painter.drawText(alignedRect(box, size, e.alignment),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void drawImage(QPainter& painter, const QRect& box, ImageHandle handle, int alignment) {
    const QImage image = imageForHandle(handle);
    if (image.isNull()) return;
    // Scales up as well as down: a 200 × 100 picture in a 100 × 100 box becomes 100 × 50, and the
    // alignment then places it in the spare height.
    const QSize size = image.size().scaled(box.size(), Qt::KeepAspectRatio);
    painter.drawImage(alignedRect(box, size, alignment), image);
}

void drawProgress(QPainter& painter, const QRect& box, double fraction, const QPalette& palette) {
    // QRect::bottom() is the last row inside the box, hence the + 1: for a box with top 0 and
    // height 100 it is 99, and the bar covers rows 97 to 99.
    const QRect bar(box.left(), box.bottom() - kProgressHeight + 1, box.width(), kProgressHeight);
    painter.fillRect(bar, QColor(0, 0, 0, 90));
    // Rounds to the nearest pixel. setProgress keeps the fraction within 0..1, so the filled part
    // does not outgrow the bar.
    const int filled = static_cast<int>(bar.width() * fraction + 0.5);
    painter.fillRect(QRect(bar.topLeft(), QSize(filled, bar.height())),
                     palette.color(QPalette::Highlight));
}

void drawMark(QPainter& painter, const QRect& box, const QString& mark) {
    QFont small = painter.font();
    // The mark is drawn at 85% of the item's font but not below 6 points; a font sized in pixels
    // reports -1 here and so also gets 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    painter.setFont(small);
    const QFontMetrics metrics(small);
    const QSize size(metrics.horizontalAdvance(mark) + 6, metrics.height() + 2);
    // The right edges coincide, so a long mark grows to the left.
    const QRect badge(box.right() - size.width() + 1, box.top(), size.width(), size.height());
    painter.fillRect(badge, QColor(0xD9, 0x3A, 0x30));
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, mark);
}

}  // namespace

Qt::Alignment alignmentFlags(int code) {
    code = validCode(code);
    static constexpr Qt::AlignmentFlag horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter,
                                                       Qt::AlignRight};
    static constexpr Qt::AlignmentFlag vertical[] = {Qt::AlignTop, Qt::AlignVCenter,
                                                     Qt::AlignBottom};
    // Code 5 gives 5 / 3 = 1 and 5 % 3 = 2: centred horizontally, at the bottom.
    return horizontal[code / 3] | vertical[code % 3];
}

QRect alignedRect(const QRect& box, const QSize& content, int code) {
    // The room is negative when the content is larger: content 20 pixels too wide gets offset -10
    // when centred and -20 when right-aligned, so its right edge still meets the box.
    code = validCode(code);
    // Each way: 0 at the start, 1 in the middle, 2 at the end of the room left over.
    auto offset = [](int place, int room) { return place == 1 ? room / 2 : place == 2 ? room : 0; };
    return {QPoint(box.left() + offset(code / 3, box.width() - content.width()),
                   box.top() + offset(code % 3, box.height() - content.height())),
            content};
}

QSize contentSize(const std::vector<LayoutElement>& layout) {
    int w = 1;
    int h = 1;
    for (const LayoutElement& e : layout) {
        // Measured from the item's origin, so a left or top above 0 counts towards the size;
        // negative widths and heights count as 0.
        w = std::max(w, e.left + std::max(e.width, 0));
        h = std::max(h, e.top + std::max(e.height, 0));
    }
    return {w, h};
}

QSize IconListDelegate::itemSize(const IconListModel& model) {
    const std::vector<LayoutElement> layout = model.layout();
    QSize size = contentSize(layout);
    const LayoutElement* text = firstOfKind(layout, kElementText);
    if (text != nullptr && model.anySecondLine()) {
        // The second line repeats the text box directly below itself: a text element with top 100
        // and height 20 needs a content height of at least 140.
        size.setHeight(std::max(size.height(), text->top + 2 * std::max(text->height, 0)));
    }
    return size + QSize(2 * kFrame, 2 * kFrame);
}

QSize IconListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = qobject_cast<const IconListModel*>(index.model());
    // A view on another kind of model gets an invalid size, just as paint draws nothing for it.
    return model != nullptr ? itemSize(*model) : QSize();
}

void IconListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const auto* model = qobject_cast<const IconListModel*>(index.model());
    if (model == nullptr) return;
    // Copies taken under the model's lock: a worker may write while this draws.
    const std::optional<IconListModel::Item> item = model->item(index.row() + 1);
    // The row may still be known to the view after the store was cleared, until the next publish.
    if (!item) return;
    const std::vector<LayoutElement> layout = model->layout();
    const QWidget* view = option.widget;

    painter->save();
    if (option.state & QStyle::State_Selected) {
        const bool focused = view != nullptr && view->hasFocus();
        painter->fillRect(option.rect,
                          option.palette.color(QPalette::Highlight).lighter(focused ? 160 : 190));
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(option.rect, QColor(0xE8, 0xEE, 0xF6));
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setFont(option.font);
    const QPoint origin = option.rect.topLeft() + QPoint(kFrame, kFrame);
    // Element n is paired with cell n, and the loop stops at the shorter list: cells are created
    // only when written, so an item may have fewer cells than the layout has elements.
    for (size_t n = 0; n < layout.size() && n < item->cells.size(); ++n) {
        const LayoutElement& e = layout[n];
        const QRect box = boxOf(e, origin);
        if (box.isEmpty()) continue;
        const IconListModel::Cell& cell = item->cells[n];
        // Each cell gets its own save and restore, so its clip and pen do not carry over to the
        // next one.
        painter->save();
        painter->setClipRect(box);
        if (e.kind == kElementText && !cell.text.empty()) {
            drawText(*painter, box, toQString(cell.text), e);
        } else if (e.kind == kElementImage && cell.image != kNoImage) {
            drawImage(*painter, box, cell.image, e.alignment);
        }
        painter->restore();
    }

    const LayoutElement* text = firstOfKind(layout, kElementText);
    if (text != nullptr && !item->secondLine.empty()) {
        const QRect box = boxOf(*text, origin).translated(0, text->height);
        painter->save();
        painter->setClipRect(box);
        drawText(*painter, box, toQString(item->secondLine), *text);
        painter->restore();
    }
    const LayoutElement* image = firstOfKind(layout, kElementImage);
    // Without an image element the bar and the mark use the whole item inside its frame.
    const QRect pictureBox = image != nullptr
                                 ? boxOf(*image, origin)
                                 : option.rect.adjusted(kFrame, kFrame, -kFrame, -kFrame);
    if (item->progress && !pictureBox.isEmpty()) {
        drawProgress(*painter, pictureBox, *item->progress, option.palette);
    }
    if (!item->mark.empty() && !pictureBox.isEmpty()) {
        drawMark(*painter, pictureBox, toQString(item->mark));
    }

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect mark;
        // Copies the fields common to all style options, such as state and palette; the rectangle
        // is then replaced by one a pixel further in.
        mark.QStyleOption::operator=(option);
        mark.rect = option.rect.adjusted(1, 1, -1, -1);
        mark.backgroundColor = option.palette.color(QPalette::Base);
        const QStyle* style = view != nullptr ? view->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, painter, view);
    }
    painter->restore();
}

}  // namespace kestrel
