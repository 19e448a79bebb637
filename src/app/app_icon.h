// The program's icon: a rounded blue square holding a screen with a play mark, and a kestrel's
// wing sweeping over it. The same drawing as packaging/io.kestrel.Kestrel.svg, on its 256-unit
// grid, so the PNG sizes and the SVG agree.
#pragma once

#include <QImage>

namespace kestrel {

QImage drawAppIcon(int size);

}  // namespace kestrel
