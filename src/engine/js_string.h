// Values that go into a script run inside a page; header-only, since both the engine module
// and the lookup write such scripts.
#pragma once

#include <QString>

namespace kestrel {

// text as a double-quoted JavaScript string literal. Every character that could end the literal
// or the script around it (quotes, backslashes, line breaks, angle brackets, anything outside
// printable ASCII) is written as a \u escape, so page or user text can never become code.
inline QString jsStringLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'"' && u != u'\\' && u != u'<' && u != u'>') {
            out += c;
        } else {
            out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
        }
    }
    out += QLatin1Char('"');
    return out;
}

}  // namespace kestrel
