// Small helpers shared by the widget tests.
#pragma once

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <functional>
#include <string>

#include "tests/support/wait_until.h"
#include "ui/ui_thread.h"

namespace kestrel::test {

// Runs every change that is queued for the UI thread.
inline void settle() {
    flushUiUpdates();
    QCoreApplication::processEvents();
}

// Encoded bytes of a solid image in a format Qt writes ("PNG", "JPG", "BMP", "WEBP").
inline std::string encodedImage(QColor colour, int width = 8, int height = 8,
                                const char* format = "PNG") {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// A 1 × 1 red GIF with one frame (Qt writes no GIF, so it is spelled out).
inline std::string tinyGif() {
    return std::string(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
        "\x21\xf9\x04\x01\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
        "\x02\x02\x44\x01\x00\x3b",
        43);
}

// A 1 × 1 GIF of two frames, red then black, that loops (an animation in the fewest bytes).
inline std::string twoFrameGif() {
    return std::string(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
        "\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
        "\x21\xf9\x04\x00\x0a\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
        "\x02\x02\x44\x01\x00"
        "\x21\xf9\x04\x00\x0a\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
        "\x02\x02\x4c\x01\x00\x3b",
        85);
}

}  // namespace kestrel::test
