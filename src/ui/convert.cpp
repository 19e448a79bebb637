/*
 * Converts between GBK program text and QString by way of UTF-8, the form the codepage functions
 * share with Qt; empty text skips the conversion.
 */
#include "ui/convert.h"

#include "text/codepage.h"

namespace kestrel {

QString toQString(std::string_view gbk) {
    if (gbk.empty()) return {};
    const std::string utf8 = gbkToUtf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string fromQString(const QString& text) {
    if (text.isEmpty()) return {};
    const QByteArray utf8 = text.toUtf8();
    return utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace kestrel
