/*
 * Paints the icon from vector shapes at the requested pixel size, working from back to front, so
 * each later shape covers what lies under it.
 */
#include "app/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kestrel {
namespace {

const QColor kSkyTop(0x2f, 0x80, 0xed);
const QColor kSkyBottom(0x0b, 0x3d, 0x91);
const QColor kWing(0xf2, 0x99, 0x4a);

}  // namespace

QImage drawAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the corners outside the rounded square need this
    // clear.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on the SVG's 256-unit grid.
    p.scale(size / 256.0, size / 256.0);
    QLinearGradient sky(0, 16, 0, 240);
    sky.setColorAt(0, kSkyTop);
    sky.setColorAt(1, kSkyBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 48, 48);
    p.setBrush(QColor(255, 255, 255, 242));
    p.drawRoundedRect(QRectF(52, 70, 152, 108), 12, 12);
    p.drawRoundedRect(QRectF(100, 186, 56, 12), 6, 6);
    QPainterPath play;
    play.moveTo(112, 96);
    play.lineTo(112, 152);
    play.lineTo(158, 124);
    play.closeSubpath();
    p.setBrush(kSkyBottom);
    p.drawPath(play);
    QPainterPath wing;
    wing.moveTo(40, 60);
    // At mid-span the upper edge reaches y = 40, halfway between the ends' 60 and the control
    // point's 20; the lower edge reaches 52, so the wing is 12 units thick there.
    wing.quadTo(128, 20, 216, 60);
    wing.quadTo(128, 44, 40, 60);
    wing.closeSubpath();
    p.setBrush(kWing);
    p.drawPath(wing);
    return image;
}

}  // namespace kestrel
