// Conversions between GBK (code page 936), UTF-8 (65001) and UTF-16, and percent-encoding.
// The one place where ICU is used; conversions never stop on malformed input.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

inline constexpr int kCodePageAnsi = 0;  // the program's ANSI code page, which is GBK
inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageUtf8 = 65001;

// UTF-16 code units, ending in one zero unit (an empty input gives just that unit).
using Utf16Buffer = std::u16string;

Utf16Buffer toUtf16(std::string_view text, int codePage = kCodePageUtf8);
std::string fromUtf16(std::u16string_view buffer, int codePage = kCodePageAnsi);
std::string utf8ToGbk(std::string_view text);
std::string gbkToUtf8(std::string_view text);
// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);
std::string percentEncode(std::string_view text, bool keepUnreserved = false, bool viaUtf8 = false);

}  // namespace kestrel
