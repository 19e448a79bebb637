#include "ui/image_list.h"

#include <QByteArray>
#include <unordered_map>

namespace kestrel {

namespace {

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
    std::lock_guard lock(list.mutex_);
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
    {
        std::lock_guard lock(list.mutex_);
        if (!list.usable_) return -1;
        width = list.width_;
        height = list.height_;
    }
    if (bytes.empty()) return -1;
    // Decoding runs outside the lock so that a slow image does not hold up readers.
    QImage image = QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (image.isNull()) return -1;
    if (width > 0) {
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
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
