/*
 * Draws a picture whose colours, shapes and positions follow from the serial by modulo arithmetic,
 * so a title looks alike on each call, and returns it encoded in memory. The drawing is laid out
 * in units of the normal poster size and scaled to the size asked for.
 */
#include "sample-portal/poster.h"

#include <QBuffer>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace kestrel {

std::string drawPoster(int serial, std::string_view caption, PosterFormat format, int width,
                       int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // Serial 3 gives hue 141, saturation 129 and value 153. The serial must not be negative, or
    // the remainders could leave the valid colour range.
    image.fill(QColor::fromHsv((serial * 47) % 360, 90 + (serial * 13) % 120, 150 + serial % 90));
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        p.scale(double(width) / kPosterWidth, double(height) / kPosterHeight);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const int shapes = 1 + serial % 4;
        for (int i = 0; i < shapes; ++i) {
            p.setBrush(QColor::fromHsv((serial * 47 + 120 + i * 60) % 360, 200, 230));
            const int x = 10 + (serial * 31 + i * 40) % 90;
            const int y = 20 + (serial * 17 + i * 50) % 110;
            if ((serial + i) % 2) {
                p.drawEllipse(QPoint(x, y), 18 + i * 4, 18 + i * 4);
            } else {
                p.drawRect(x - 15, y - 15, 30 + i * 6, 30);
            }
        }
        // The serial as a bar of 12 cells, black for a one: no two posters look the same.
        for (int bit = 0; bit < 12; ++bit) {
            // Bit 0 is the leftmost cell: serial 5 blackens the first and third. Twelve bits tell
            // 4096 serials apart.
            p.setBrush((serial >> bit) & 1 ? Qt::black : Qt::white);
            p.drawRect(5 + bit * 10, kPosterHeight - 14, 10, 10);
        }
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            p.setPen(Qt::white);
            QFont font = p.font();
            font.setPixelSize(14);
            p.setFont(font);
            p.drawText(QRect(4, kPosterHeight - 50, kPosterWidth - 8, 30),
                       Qt::AlignCenter | Qt::TextWordWrap,
                       QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG at its default compression: "90" would mean barely compressed, 72 MB for a giant one.
    if (format == PosterFormat::Png) {
        image.save(&buffer, "PNG");
    } else {
        image.save(&buffer, "JPEG", 90);
    }
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace kestrel
