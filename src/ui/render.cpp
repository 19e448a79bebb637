/*
 * Paints a widget into a pixmap and writes it as PNG, whatever extension the path has.
 */
#include "ui/render.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace kestrel {

bool renderToPng(QWidget* widget, const std::string& path) {
    if (widget == nullptr || path.empty()) return false;
    return widget->grab().save(QString::fromStdString(path), "PNG");
}

}  // namespace kestrel
