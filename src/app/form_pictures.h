// The pictures stored with the forms: drawn here, or kept as resources, rather than shipped as
// files beside the program.
#pragma once

#include <QPixmap>
#include <QString>

namespace kestrel {

// The search button's magnifier, sized for 搜索按钮 (56 × 32).
QPixmap searchButtonPicture();
// The resource of the looping animation shown over the grid while it loads (a ring of dots,
// 128 × 128).
QString busyAnimationFile();
// The about window's picture box (129 × 129).
QPixmap aboutPicture();

}  // namespace kestrel
