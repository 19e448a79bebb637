// ASCII-only letter case and blanks, for protocol names, header names and markup: the C
// library's tolower and isspace follow the locale, and GBK bytes must never be folded.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace kestrel {

// For bytes (char, unsigned char) and UTF-16 units alike.
template <typename C>
constexpr C asciiLower(C c) {
    return c >= C('A') && c <= C('Z') ? static_cast<C>(c + ('a' - 'A')) : c;
}

inline std::string asciiLowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), asciiLower<char>);
    return text;
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The ASCII white space that HTML and HTTP know; none of these bytes is ever the second byte of
// a GBK pair, so a GBK text trims safely by them.
inline constexpr std::string_view kAsciiWhiteSpace = " \t\r\n\f\v";

// `text` without the bytes of `blanks` at either end.
constexpr std::string_view trimAscii(std::string_view text,
                                     std::string_view blanks = kAsciiWhiteSpace) {
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

}  // namespace kestrel
