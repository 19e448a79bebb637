// Fonts the windows name, with a fallback to the CJK fonts installed here.
#pragma once

#include <QFont>

namespace kestrel {

// family is UTF-8 ("微软雅黑", "宋体"). When it is not installed, sans families fall back to
// Noto Sans CJK SC and "宋体"/serif families to Noto Serif CJK SC.
QFont uiFont(const char* family, int pointSize);

}  // namespace kestrel
