// The one place where program text (GBK bytes) meets Qt's UTF-16 strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kestrel {

// GBK bytes -> QString. Malformed bytes are replaced, never dropped silently at the boundary.
QString toQString(std::string_view gbk);
// QString -> GBK bytes; characters GBK cannot hold come out as the converter's substitute.
std::string fromQString(const QString& text);

}  // namespace kestrel
