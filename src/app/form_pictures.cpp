/*
 * Paints its pixmaps afresh on each call, which needs a running QApplication; the animation is
 * only a resource path for the caller to open.
 */
#include "app/form_pictures.h"

#include <QPainter>

#include "app/app_icon.h"

namespace kestrel {
namespace {

const QColor kIconBlue(0x0b, 0x3d, 0x91);

}  // namespace

QPixmap searchButtonPicture() {
    QPixmap picture(56, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(kIconBlue, 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(25, 14), 7.5, 7.5);
    pen.setWidthF(4);
    p.setPen(pen);
    // The handle starts (5.5, 5.5) from the centre, about 7.8 away, so it overlaps the ring's
    // stroke around radius 7.5.
    p.drawLine(QPointF(30.5, 19.5), QPointF(36, 25));
    return picture;
}

QString busyAnimationFile() { return QStringLiteral(":/kestrel/busy.gif"); }

QPixmap aboutPicture() { return QPixmap::fromImage(drawAppIcon(129)); }

}  // namespace kestrel
