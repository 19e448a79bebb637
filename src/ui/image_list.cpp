#include "ui/image_list.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>
#include <unordered_map>

namespace kestrel {

namespace {

// What one decoding may allocate for its pixels. JPEG and PNG decode straight into the reduced
// size; other readers (GIF, BMP ...), and a decoding without a box, allocate the full picture
// first: 32 MB lets an 8-megapixel picture through and keeps a hostile one from costing hundreds
// of megabytes.
constexpr int kAllocationLimitMb = 32;
// No poster has more pixels than this; the header alone decides, so such a picture costs no
// decoding time either.
constexpr qint64 kMaxSourcePixels = 100'000'000;

// The screen's pixel ratio: images are decoded for the screen's pixels, not for layout pixels.
// Read on the UI thread only, when a list is made, since Qt keeps it unguarded.
qreal screenPixelRatio() {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->devicePixelRatio() : 1.0;
}

// Qt's allocation limit is one unguarded value for the process: written once, first when the
// UI thread makes the program's lists, before any worker decodes.
void setAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(kAllocationLimitMb); });
}

// Process-wide images behind handles; lists own their handles, cells only borrow them.
struct Registry {
    std::mutex mutex;
    std::unordered_map<ImageHandle, QImage> images;
    ImageHandle next = 1;
};

Registry& registry() {
    static Registry* r = new Registry;  // outlives every static list at exit
    return *r;
}

ImageHandle registerImage(QImage image) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ImageHandle h = r.next++;
    r.images.emplace(h, std::move(image));
    return h;
}

void releaseImages(const std::vector<ImageHandle>& handles) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (ImageHandle h : handles) r.images.erase(h);
}

}  // namespace

std::string encodeJpeg(const QImage& image, int quality) {
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", quality)) return {};
    return bytes.toStdString();
}

QImage decodeImage(std::string_view bytes, QSize box) {
    setAllocationLimit();
    if (bytes.empty()) return {};
    // The bytes outlive the reader: no copy.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    const auto larger = [&box](QSize s) {
        return !box.isEmpty() && (s.width() > box.width() || s.height() > box.height());
    };
    if (size.isValid()) {
        if (static_cast<qint64>(size.width()) * size.height() > kMaxSourcePixels) return {};
        if (larger(size)) {
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo({1, 1}));
        }
    }
    QImage image;
    if (!reader.read(&image)) return {};
    // A reader that could not tell the size beforehand.
    if (larger(image.size())) {
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

QImage imageForHandle(ImageHandle handle) {
    if (handle == kNoImage) return {};
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.images.find(handle);
    return it == r.images.end() ? QImage() : it->second;
}

ImageList::~ImageList() {
    std::lock_guard lock(mutex_);
    disposeLocked();
}

int ImageList::count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(handles_.size());
}

bool ImageList::usable() const {
    std::lock_guard lock(mutex_);
    return usable_;
}

void ImageList::disposeLocked() {
    releaseImages(handles_);
    handles_.clear();
}

void createImageGroup(ImageList& list) {
    setAllocationLimit();
    const qreal ratio = screenPixelRatio();
    std::lock_guard lock(list.mutex_);
    list.pixelRatio_ = ratio;
    list.disposeLocked();
    list.usable_ = false;
    list.width_ = list.height_ = 0;
}

void destroyImageGroup(ImageList& list) { createImageGroup(list); }

void resetImages(ImageList& list, int width, int height) {
    std::lock_guard lock(list.mutex_);
    list.disposeLocked();
    list.usable_ = true;
    list.width_ = width > 0 && height > 0 ? width : 0;
    list.height_ = width > 0 && height > 0 ? height : 0;
}

int addImage(ImageList& list, std::string_view bytes) {
    int width = 0;
    int height = 0;
    qreal ratio = 1.0;
    {
        std::lock_guard lock(list.mutex_);
        if (!list.usable_) return -1;
        width = list.width_;
        height = list.height_;
        ratio = list.pixelRatio_;
    }
    if (bytes.empty()) return -1;
    // Decoding runs outside the lock so that a slow image does not hold up readers.
    const QSize box = width > 0 ? QSize(width, height) * ratio : QSize();
    QImage image = decodeImage(bytes, box);
    if (image.isNull()) return -1;
    ImageHandle h = registerImage(std::move(image));
    std::lock_guard lock(list.mutex_);
    if (!list.usable_) {  // destroyed while decoding
        releaseImages({h});
        return -1;
    }
    list.handles_.push_back(h);
    return static_cast<int>(list.handles_.size());
}

ImageHandle imageHandle(const ImageList& list, int index) {
    std::lock_guard lock(list.mutex_);
    if (index < 1 || index > static_cast<int>(list.handles_.size())) return kNoImage;
    return list.handles_[static_cast<size_t>(index - 1)];
}

}  // namespace kestrel
