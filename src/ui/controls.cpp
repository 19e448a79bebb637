#include "ui/controls.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <cmath>

#include "ui/convert.h"
#include "ui/image_list.h"
#include "ui/ui_thread.h"

namespace kestrel {

namespace {

// Program texts end lines with CR LF; a lone CR would show as a box.
QString displayText(const std::string& gbk) {
    QString text = toQString(gbk);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QByteArray toBytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// ---- Label

Label::Label(const std::string& caption, QWidget* parent)
    : QLabel(parent), PackControl(this), caption_(caption) {
    // Captions carry page text; it must never be read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(displayText(caption));
}

void Label::setCaption(const std::string& caption) {
    {
        std::lock_guard lock(modelMutex_);
        caption_ = caption;
    }
    postToUi(this, [this, text = displayText(caption)] { setText(text); });
}

std::string Label::caption() const {
    std::lock_guard lock(modelMutex_);
    return caption_;
}

void Label::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) emit leftButtonPressed();
}

// ---- Button

Button::Button(const std::string& text, QWidget* parent)
    : QPushButton(parent), PackControl(this), caption_(text) {
    setText(toQString(text));
}

void Button::setCaption(const std::string& text) {
    {
        std::lock_guard lock(modelMutex_);
        caption_ = text;
    }
    postToUi(this, [this, t = toQString(text)] { setText(t); });
}

std::string Button::caption() const {
    std::lock_guard lock(modelMutex_);
    return caption_;
}

void Button::setPicture(std::string_view bytes) {
    QImage image = bytes.empty() ? QImage() : QImage::fromData(toBytes(bytes));
    postToUi(this, [this, image] {
        if (image.isNull()) {
            setIcon(QIcon());
            return;
        }
        setIcon(QIcon(QPixmap::fromImage(image)));
        setIconSize(image.size().scaled(size() - QSize(6, 6), Qt::KeepAspectRatio));
    });
}

// ---- EditBox

EditBox::EditBox(const std::string& content, QWidget* parent)
    : QLineEdit(parent), PackControl(this) {
    setText(toQString(content));
}

void EditBox::setContent(const std::string& content) {
    postToUi(this, [this, t = toQString(content)] { setText(t); });
}

std::string EditBox::content() const { return fromQString(text()); }

// ---- PictureBox

PictureBox::PictureBox(QWidget* parent) : QLabel(parent), PackControl(this) {
    setAlignment(Qt::AlignCenter);
}

PictureBox::~PictureBox() { stopMovie(); }

void PictureBox::setPicture(std::string_view bytes) {
    postToUi(this, [this, data = toBytes(bytes)] { applyPicture(data); });
}

bool PictureBox::hasPicture() const { return movie_ != nullptr || !still_.isNull(); }

bool PictureBox::isAnimating() const {
    return movie_ != nullptr && movie_->state() == QMovie::Running;
}

void PictureBox::stopMovie() {
    if (movie_ == nullptr) return;
    setMovie(nullptr);
    movie_->stop();
    delete movie_;
    delete movieData_;
    movie_ = nullptr;
    movieData_ = nullptr;
}

void PictureBox::applyPicture(const QByteArray& bytes) {
    stopMovie();
    still_ = QImage();
    clear();
    if (bytes.isEmpty()) return;
    {
        QBuffer probe;
        probe.setData(bytes);
        probe.open(QIODevice::ReadOnly);
        QImageReader reader(&probe);
        if (reader.supportsAnimation() && reader.imageCount() != 1) {
            movieData_ = new QBuffer;
            movieData_->setData(bytes);
            movieData_->open(QIODevice::ReadOnly);
            movie_ = new QMovie(movieData_, QByteArray(), this);
            if (movie_->isValid()) {
                movie_->jumpToFrame(0);
                const QSize frame = movie_->currentImage().size();
                if (!frame.isEmpty()) {
                    movie_->setScaledSize(frame.scaled(size(), Qt::KeepAspectRatio));
                }
                setMovie(movie_);
                movie_->start();
                return;
            }
            stopMovie();
        }
    }
    // Decoded for the box's screen pixels: a giant picture never costs its full size.
    still_ = decodeImage(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                         size() * devicePixelRatioF());
    if (!still_.isNull()) {
        setPixmap(QPixmap::fromImage(
            still_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (!still_.isNull()) {
        setPixmap(QPixmap::fromImage(
            still_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

// ---- busy animation

namespace {

// GIF's LZW written without compression: every pixel is a literal code of fixed width, with a
// clear code often enough that the code width never grows.
void appendImageData(std::string& out, const std::vector<uint8_t>& pixels) {
    constexpr int kMinCodeSize = 8;
    constexpr int kClear = 1 << kMinCodeSize;
    constexpr int kEnd = kClear + 1;
    constexpr int kWidth = kMinCodeSize + 1;
    constexpr int kRun = 100;  // literals between clear codes, well under the width limit
    std::string data;
    uint32_t buffer = 0;
    int bits = 0;
    auto put = [&](int code) {
        buffer |= static_cast<uint32_t>(code) << bits;
        bits += kWidth;
        while (bits >= 8) {
            data.push_back(static_cast<char>(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    };
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % kRun == 0) put(kClear);
        put(pixels[i]);
    }
    put(kEnd);
    if (bits > 0) data.push_back(static_cast<char>(buffer & 0xFF));
    out.push_back(static_cast<char>(kMinCodeSize));
    for (size_t pos = 0; pos < data.size(); pos += 255) {
        const size_t n = std::min<size_t>(255, data.size() - pos);
        out.push_back(static_cast<char>(n));
        out.append(data, pos, n);
    }
    out.push_back('\0');
}

void appendLe16(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace

std::string busyAnimationGif(int size) {
    size = std::clamp(size, 16, 512);
    constexpr int kDots = 8;
    std::string out = "GIF89a";
    appendLe16(out, size);
    appendLe16(out, size);
    out += "\xF1";  // global table of 4 colours
    out.push_back('\0');
    out.push_back('\0');
    const unsigned char palette[] = {0xFF, 0xFF, 0xFF, 0xD8, 0xDD, 0xE6,
                                     0x8A, 0xA6, 0xCF, 0x2B, 0x63, 0xB8};
    out.append(reinterpret_cast<const char*>(palette), sizeof palette);
    out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop forever
    const double ring = size * 0.34;
    const double dot = size * 0.09;
    const double centre = (size - 1) / 2.0;
    for (int frame = 0; frame < kDots; ++frame) {
        out += std::string("\x21\xF9\x04\x04", 4);
        appendLe16(out, 10);  // 1/100 s units
        out.push_back('\0');
        out.push_back('\0');
        out.push_back('\x2C');
        appendLe16(out, 0);
        appendLe16(out, 0);
        appendLe16(out, size);
        appendLe16(out, size);
        out.push_back('\0');
        std::vector<uint8_t> pixels(static_cast<size_t>(size * size), 0);
        for (int d = 0; d < kDots; ++d) {
            const double angle = 2 * M_PI * d / kDots;
            const double cx = centre + ring * std::cos(angle);
            const double cy = centre + ring * std::sin(angle);
            const int age = (frame - d + kDots) % kDots;
            const uint8_t colour = age == 0 ? 3 : age == 1 ? 2 : 1;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= dot * dot) {
                        pixels[static_cast<size_t>(y * size + x)] = colour;
                    }
                }
            }
        }
        appendImageData(out, pixels);
    }
    out.push_back('\x3B');
    return out;
}

// ---- GroupBox

GroupBox::GroupBox(const std::string& title, QWidget* parent)
    : QGroupBox(parent), PackControl(this), title_(title) {
    setTitle(toQString(title));
}

void GroupBox::setTitleText(const std::string& title) {
    {
        std::lock_guard lock(modelMutex_);
        title_ = title;
    }
    postToUi(this, [this, t = toQString(title)] { setTitle(t); });
}

std::string GroupBox::titleText() const {
    std::lock_guard lock(modelMutex_);
    return title_;
}

// ---- PageControl

PageControl::PageControl(QWidget* parent) : QTabWidget(parent), PackControl(this) {}

QWidget* PageControl::addPage(const std::string& caption) {
    auto* page = new QWidget;
    addTab(page, toQString(caption));
    return page;
}

void PageControl::setCurrentPage(int page) {
    postToUi(this, [this, page] {
        if (page >= 1 && page <= count()) setCurrentIndex(page - 1);
    });
}

int PageControl::currentPage() const { return count() == 0 ? 0 : currentIndex() + 1; }

// ---- focus

void setElementFocus(QWidget* control, bool focus) {
    if (control == nullptr || !focus) return;
    postToUi(control, [control] {
        QWidget* top = control->window();
        if (!top->isActiveWindow()) top->activateWindow();
        control->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace kestrel
