#include "text/character_references.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/codepage.h"

namespace kestrel {

namespace {

constexpr std::uint32_t kNoCodePoint = 0;
// More digits than any valid code point needs; a longer run is no reference we decode.
constexpr std::size_t kMaxDigits = 8;

struct NamedReference {
    std::string_view name;
    char character;
};

// A no-break space is shown as a plain space: GBK has no such character.
constexpr std::array<NamedReference, 6> kNamed{
    {{"quot", '"'}, {"apos", '\''}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"nbsp", ' '}}};

int digitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code point of the numeric reference body ("#39", "#x27"), kNoCodePoint when it is none.
std::uint32_t numericCodePoint(std::string_view body) {
    if (body.size() < 2 || body[0] != '#') return kNoCodePoint;
    int base = 10;
    std::string_view digits = body.substr(1);
    if (digits[0] == 'x' || digits[0] == 'X') {
        base = 16;
        digits = digits.substr(1);
    }
    if (digits.empty() || digits.size() > kMaxDigits) return kNoCodePoint;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = digitValue(c, base);
        if (d < 0) return kNoCodePoint;
        value = value * base + static_cast<std::uint32_t>(d);
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kNoCodePoint;
    return value;
}

// `cp` is a scalar value: numericCodePoint leaves out surrogates and what lies beyond U+10FFFF.
std::string utf8Of(std::uint32_t cp) {
    std::string out(U8_MAX_LENGTH, '\0');
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(out.data(), length, static_cast<UChar32>(cp));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The GBK form of the reference body between '&' and ';', or false when it is not one we know.
bool decodeReference(std::string_view body, std::string& out) {
    for (const NamedReference& named : kNamed) {
        if (body == named.name) {
            out = std::string(1, named.character);
            return true;
        }
    }
    const std::uint32_t cp = numericCodePoint(body);
    if (cp == kNoCodePoint) return false;
    out = cp < 0x80 ? std::string(1, static_cast<char>(cp)) : utf8ToGbk(utf8Of(cp));
    return true;
}

// The longest reference body worth looking at: "#x" and eight digits.
constexpr std::size_t kMaxBody = 2 + kMaxDigits;

}  // namespace

std::string decodeCharacterReferences(std::string_view gbk) {
    // '&' and ';' never occur as the trail byte of a GBK pair (trail bytes are 0x40 and above),
    // so a byte search finds only real ones.
    std::string out;
    out.reserve(gbk.size());
    std::size_t pos = 0;
    while (pos < gbk.size()) {
        const std::size_t amp = gbk.find('&', pos);
        if (amp == std::string_view::npos) break;
        out.append(gbk.substr(pos, amp - pos));
        const std::string_view window = gbk.substr(amp + 1, kMaxBody + 1);
        const std::size_t semi = window.find(';');
        std::string decoded;
        if (semi != std::string_view::npos && decodeReference(window.substr(0, semi), decoded)) {
            out += decoded;
            pos = amp + 1 + semi + 1;
        } else {
            out += '&';
            pos = amp + 1;
        }
    }
    out.append(gbk.substr(std::min(pos, gbk.size())));
    return out;
}

}  // namespace kestrel
