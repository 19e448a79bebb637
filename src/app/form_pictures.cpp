#include "app/form_pictures.h"

#include <QBuffer>
#include <QPainter>

#include "app/app_icon.h"
#include "ui/controls.h"

namespace kestrel {
namespace {

const QColor kIconBlue(0x0b, 0x3d, 0x91);

}  // namespace

std::string encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes.toStdString();
}

std::string searchButtonPicture() {
    QImage image(56, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(kIconBlue, 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(25, 14), 7.5, 7.5);
    pen.setWidthF(4);
    p.setPen(pen);
    p.drawLine(QPointF(30.5, 19.5), QPointF(36, 25));
    p.end();
    return encodePng(image);
}

std::string busyAnimation() {
    // The pack draws the ring of dots; the form's picture box is 128 × 128.
    return busyAnimationGif(128);
}

std::string aboutPicture() {
    QImage image(129, 129, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.drawImage(QPoint(0, 0), drawAppIcon(129));
    p.end();
    return encodePng(image);
}

}  // namespace kestrel
