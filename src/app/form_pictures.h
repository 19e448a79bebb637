// The pictures stored with the forms: drawn here rather than shipped as files, so the build
// needs nothing but Qt. Encoded bytes, as the pack's picture properties take them.
#pragma once

#include <QImage>
#include <string>

namespace kestrel {

// PNG of the search button's magnifier, sized for 搜索按钮 (56 × 32).
std::string searchButtonPicture();
// Looping animated GIF shown over the grid while it loads (128 × 128).
std::string busyAnimation();
// PNG for the about window's picture box (129 × 129).
std::string aboutPicture();

// PNG bytes of an image (empty on failure).
std::string encodePng(const QImage& image);

}  // namespace kestrel
