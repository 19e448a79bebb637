// Values that go into a script run inside a page; header-only, since both the engine module
// and the lookup write such scripts.
#pragma once

#include <QString>

namespace kestrel {

// text as a double-quoted JavaScript string literal. Every character that could end the literal
// or the script around it (quotes, backslashes, line breaks, angle brackets, anything outside
// printable ASCII) is written as a \u escape, so page or user text can never become code.
inline QString jsStringLiteral(const QString& text) {
    // Written unit by unit into a buffer of the longest size it can take: the sheets of element
    // hiding run to half a megabyte.
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    QString out(text.size() * 6 + 2, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    *o++ = u'"';
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'"' && u != u'\\' && u != u'<' && u != u'>') {
            *o++ = u;
        } else {
            *o++ = u'\\';
            *o++ = u'u';
            for (int shift = 12; shift >= 0; shift -= 4) *o++ = kHex[(u >> shift) & 0xf];
        }
    }
    *o++ = u'"';
    out.truncate(static_cast<qsizetype>(o - reinterpret_cast<char16_t*>(out.data())));
    return out;
}

}  // namespace kestrel
