// Values that go into a script run inside a page.
#pragma once

#include <QString>

namespace kestrel {

// text as a double-quoted JavaScript string literal. Every character that could end the literal
// or the script around it (quotes, backslashes, line breaks, angle brackets, anything outside
// printable ASCII) is written as a \u escape, so page or user text can never become code.
QString jsStringLiteral(const QString& text);

}  // namespace kestrel
