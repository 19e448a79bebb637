// 图片组EX: a list of decoded images addressed by 1-based index, and the process-wide registry
// of image handles that list cells show. Every function here is safe on any thread; decoding
// happens on the calling thread (QImage only, never QPixmap).
#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <vector>

namespace kestrel {

// The most a poster download may bring: far above any real poster, far below what a hostile
// server could send.
inline constexpr std::size_t kMaxPosterBytes = 8u * 1024u * 1024u;

// Decodes bytes to at most `box` pixels, keeping the aspect ratio: a larger picture comes out
// scaled down to fit the box, a smaller one at its own size (whoever draws it scales it up as
// before). An empty box keeps every picture's own size. JPEG and PNG decode straight at the
// reduced size; a picture whose full decoding would need more than the reader's allocation limit,
// or that claims absurd dimensions, gives a null image, as do bytes that are no picture.
QImage decodeImage(std::string_view bytes, QSize box = {});
// The picture as JPEG bytes (what the library keeps of a poster); empty for a null image.
std::string encodeJpeg(const QImage& image, int quality = 85);

// An opaque reference to a decoded image; kNoImage shows nothing.
using ImageHandle = int;
inline constexpr ImageHandle kNoImage = -1;

// The image behind a handle; a null QImage for kNoImage or a disposed image.
QImage imageForHandle(ImageHandle handle);

class ImageList {
  public:
    ImageList() = default;
    ~ImageList();  // disposes all images
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    // Number of images held.
    int count() const;
    // Whether resetImages has made the list usable since it was created.
    bool usable() const;

  private:
    friend void createImageGroup(ImageList&);
    friend void destroyImageGroup(ImageList&);
    friend void resetImages(ImageList&, int, int);
    friend int addImage(ImageList&, std::string_view);
    friend ImageHandle imageHandle(const ImageList&, int);

    void disposeLocked();

    mutable std::mutex mutex_;
    std::vector<ImageHandle> handles_;
    bool usable_ = false;
    int width_ = 0;
    int height_ = 0;
    qreal pixelRatio_ = 1.0;  // of the screen, taken when the list was created
};

// Creates an empty list (disposing what it held). It is not usable until resetImages. Call it on
// the UI thread: it takes the screen's pixel ratio for the sizes given to resetImages.
void createImageGroup(ImageList& list);
// Disposes all images; the list is left empty and unusable.
void destroyImageGroup(ImageList& list);
// Disposes all images; the list is empty and usable. A width and height above 0 are the size in
// which the list's images are shown: every image added afterwards is decoded to fit that size
// times the screen's pixel ratio (decodeImage); 0 keeps each image's own size.
void resetImages(ImageList& list, int width = 0, int height = 0);
// Decodes bytes (PNG, JPEG, GIF, WebP, BMP ...) and appends the image: its 1-based index, or -1
// when the bytes do not decode or the list was never reset (nothing is added then).
int addImage(ImageList& list, std::string_view bytes);
// The handle of image index, or kNoImage when index is below 1 or above the count.
ImageHandle imageHandle(const ImageList& list, int index);

}  // namespace kestrel
