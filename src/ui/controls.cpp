/*
 * Qt widgets that the program fills with its own texts and pictures. Label, Button and GroupBox
 * keep the text as written under modelMutex_ and post the visible change to the UI thread, so
 * their getters can give a new text before the widget shows it; EditBox and PageControl read the
 * widget itself. PictureBox holds either a movie or a still, and each new source first stops the
 * old movie.
 */
#include "ui/controls.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QMovie>
#include <QPixmap>
#include <QPointer>

#include "ui/convert.h"
#include "ui/image_list.h"
#include "ui/ui_thread.h"

namespace kestrel {

namespace {

// Program texts end lines with CR LF; a lone CR would show as a box.
QString displayText(const std::string& gbk) {
    QString text = toQString(gbk);
    // CR LF must go first: the other way round, "a\r\nb" would end up with two line breaks.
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
    // The text is converted here, on the calling thread, and carried by value; the lock is already
    // released.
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
    // QImage, unlike QPixmap, can be decoded off the UI thread, so the pixmap is made in the
    // posted call. Empty or unreadable bytes give a null picture, which removes the icon.
    QImage image = bytes.empty() ? QImage() : QImage::fromData(toBytes(bytes));
    postToUi(this, [this, image] { setPicture(QPixmap::fromImage(image)); });
}

void Button::setPicture(const QPixmap& picture) {
    if (picture.isNull()) {
        setIcon(QIcon());
        return;
    }
    setIcon(QIcon(picture));
    // Leaves 6 pixels in each direction: a 100x100 picture on an 86x46 button has 80x40 to fit in
    // and becomes 40x40.
    setIconSize(picture.size().scaled(size() - QSize(6, 6), Qt::KeepAspectRatio));
}

// ---- EditBox

EditBox::EditBox(const std::string& content, QWidget* parent)
    : QLineEdit(parent), PackControl(this) {
    setText(toQString(content));
}

void EditBox::setContent(const std::string& content) {
    postToUi(this, [this, t = toQString(content)] { setText(t); });
}

// Reads the widget, so it includes what the user typed but not a setContent still waiting to run.
std::string EditBox::content() const { return fromQString(text()); }

// ---- PictureBox

PictureBox::PictureBox(QWidget* parent) : QLabel(parent), PackControl(this) {
    setAlignment(Qt::AlignCenter);
}

PictureBox::~PictureBox() { stopMovie(); }

void PictureBox::setPicture(std::string_view bytes) {
    postToUi(this, [this, data = toBytes(bytes)] { applyPicture(data); });
}

void PictureBox::setPicture(const QPixmap& picture) {
    stopMovie();
    still_ = picture;
    showStill();
}

void PictureBox::setAnimation(const QString& fileName) {
    stopMovie();
    // A leftover still would be drawn over the movie on the next resize.
    still_ = QPixmap();
    clear();
    movie_ = std::make_unique<QMovie>(fileName);
    startMovie();
}

bool PictureBox::hasPicture() const { return movie_ != nullptr || !still_.isNull(); }

bool PictureBox::isAnimating() const {
    return movie_ != nullptr && movie_->state() == QMovie::Running;
}

void PictureBox::stopMovie() {
    if (movie_ == nullptr) return;
    // Order matters: the label lets go of the movie before it is deleted, and the buffer goes last
    // because the movie reads from it.
    setMovie(nullptr);
    movie_->stop();
    movie_.reset();
    movieData_.reset();
}

bool PictureBox::startMovie() {
    if (!movie_->isValid()) {
        stopMovie();
        return false;
    }
    // The first frame has to be decoded to learn its size; a 100x50 frame in a 60x60 box is then
    // scaled to 60x30.
    movie_->jumpToFrame(0);
    const QSize frame = movie_->currentImage().size();
    if (!frame.isEmpty()) movie_->setScaledSize(frame.scaled(size(), Qt::KeepAspectRatio));
    setMovie(movie_.get());
    movie_->start();
    // A movie decodes and scales every frame on its timer whether or not anyone sees it: the
    // main window's busy ring stays hidden on the grid for the rest of the program's life, and
    // would cost the UI thread that work throughout a video's playback.
    if (!isVisible()) movie_->setPaused(true);
    return true;
}

void PictureBox::showStill() {
    if (still_.isNull()) {
        clear();
        return;
    }
    // Scaled from still_, not from the pixmap on show, so repeated resizes do not add up their
    // losses.
    setPixmap(still_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PictureBox::applyPicture(const QByteArray& bytes) {
    stopMovie();
    still_ = QPixmap();
    clear();
    if (bytes.isEmpty()) return;
    {
        QBuffer probe;
        probe.setData(bytes);
        probe.open(QIODevice::ReadOnly);
        QImageReader reader(&probe);
        // A one-frame file of an animated format is shown as a still; any other count, even a
        // failed one, is tried as a movie.
        if (reader.supportsAnimation() && reader.imageCount() != 1) {
            // The movie reads on while it plays, so it needs a buffer that outlives probe.
            movieData_ = std::make_unique<QBuffer>();
            movieData_->setData(bytes);
            movieData_->open(QIODevice::ReadOnly);
            movie_ = std::make_unique<QMovie>(movieData_.get());
            // On failure startMovie has already dropped movie and buffer, and the still path below
            // takes over.
            if (startMovie()) return;
        }
    }
    // Decoded for the box's screen pixels: a giant picture never costs its full size.
    still_ = QPixmap::fromImage(
        decodeImage(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                    size() * devicePixelRatioF()));
    showStill();
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (!still_.isNull()) showStill();
}

void PictureBox::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    if (movie_ != nullptr) movie_->setPaused(false);
}

void PictureBox::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    if (movie_ != nullptr) movie_->setPaused(true);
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
        // Checked when the call runs, so pages added meanwhile count; page 2 is index 1, and a
        // number out of range changes nothing.
        if (page >= 1 && page <= count()) setCurrentIndex(page - 1);
    });
}

int PageControl::currentPage() const { return count() == 0 ? 0 : currentIndex() + 1; }

// ---- focus

void setElementFocus(QWidget* control, bool focus) {
    // False does not take the focus away; it does nothing.
    if (control == nullptr || !focus) return;
    postToUi(control, [control] {
        QWidget* top = control->window();
        // Focus set in an inactive window takes effect only once that window is active.
        if (!top->isActiveWindow()) top->activateWindow();
        control->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace kestrel
