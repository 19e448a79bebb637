#include "text/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace kestrel {

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

int normalCodePage(int codePage) { return codePage == kCodePageAnsi ? kCodePageGbk : codePage; }

std::string converterName(int codePage) {
    switch (codePage) {
        case kCodePageGbk:
            return "windows-936";
        case kCodePageUtf8:
            return "UTF-8";
        default:
            return "windows-" + std::to_string(codePage);
    }
}

ConverterPtr openConverter(int codePage) {
    UErrorCode status = U_ZERO_ERROR;
    // "windows-936" is an alias ICU calls ambiguous: that is a warning, not a failure.
    ConverterPtr conv(ucnv_open(converterName(codePage).c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    // Like the Windows calls: best-fit substitutes where the table has them.
    ucnv_setFallback(conv.get(), true);
    if (codePage != kCodePageUtf8) {
        status = U_ZERO_ERROR;
        ucnv_setSubstChars(conv.get(), "?", 1, &status);
    }
    return conv;
}

// Opening a converter is costly and a converter must not be shared between threads, so each
// thread keeps the ones it has used until it ends.
UConverter* converterFor(int codePage) {
    thread_local std::unordered_map<int, ConverterPtr> cache;
    const int cp = normalCodePage(codePage);
    auto it = cache.find(cp);
    if (it == cache.end()) it = cache.emplace(cp, openConverter(cp)).first;
    UConverter* conv = it->second.get();
    if (conv != nullptr) ucnv_reset(conv);
    return conv;
}

// Decodes bytes into `out` (replacing its contents) without the terminating zero unit.
void decodeInto(UConverter* conv, std::string_view text, std::u16string& out) {
    // Neither UTF-8 nor GBK yields more than one unit per byte; other code pages may retry.
    out.resize(text.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = ucnv_toUChars(conv, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                  static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<size_t>(units) + 1);
        status = U_ZERO_ERROR;
        ucnv_reset(conv);
        units = ucnv_toUChars(conv, out.data(), static_cast<int32_t>(out.size()), text.data(),
                              static_cast<int32_t>(text.size()), &status);
    }
    out.resize(U_FAILURE(status) ? 0 : static_cast<size_t>(units));
}

// Encodes units that hold no zero unit.
std::string encode(UConverter* conv, std::u16string_view units) {
    std::string out;
    if (conv == nullptr || units.empty()) return out;
    out.resize(UCNV_GET_MAX_BYTES_FOR_STRING(units.size(), ucnv_getMaxCharSize(conv)));
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()), units.data(),
                        static_cast<int32_t>(units.size()), &status);
    out.resize(U_FAILURE(status) ? 0 : static_cast<size_t>(written));
    return out;
}

std::string_view upToZero(std::string_view text) {
    const void* zero = std::memchr(text.data(), 0, text.size());
    return zero == nullptr ? text : text.substr(0, static_cast<const char*>(zero) - text.data());
}

// One conversion between two code pages. ICU converts UTF-8 straight into a multi-byte code
// page when both converters meet in one call, with no full UTF-16 copy in between.
std::string convert(std::string_view text, int fromCodePage, int toCodePage) {
    // A zero byte decodes to a zero unit, where the encoding step stops.
    text = upToZero(text);
    if (text.empty()) return {};
    UConverter* from = converterFor(fromCodePage);
    UConverter* to = converterFor(toCodePage);
    if (from == nullptr || to == nullptr) return {};
    // Every input byte gives at most one character, and no character needs more than
    // the target's widest sequence.
    std::string out;
    out.resize(text.size() * static_cast<size_t>(ucnv_getMaxCharSize(to)) + 16);
    UChar pivot[1024];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    char* target = out.data();
    const char* source = text.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, text.data() + text.size(),
                   pivot, &pivotSource, &pivotTarget, pivot + 1024, true, true, &status);
    out.resize(U_FAILURE(status) ? 0 : static_cast<size_t>(target - out.data()));
    return out;
}

}  // namespace

Utf16Buffer toUtf16(std::string_view text, int codePage) {
    Utf16Buffer out;
    if (UConverter* conv = converterFor(codePage); conv != nullptr && !text.empty()) {
        decodeInto(conv, text, out);
    }
    out.push_back(u'\0');
    return out;
}

std::string fromUtf16(std::u16string_view buffer, int codePage) {
    const size_t zero = buffer.find(u'\0');
    if (zero != std::u16string_view::npos) buffer = buffer.substr(0, zero);
    std::string out = encode(converterFor(codePage), buffer);
    out.resize(upToZero(out).size());
    return out;
}

std::string utf8ToGbk(std::string_view text) { return convert(text, kCodePageUtf8, kCodePageGbk); }

std::string gbkToUtf8(std::string_view text) { return convert(text, kCodePageGbk, kCodePageUtf8); }

bool isValidUtf8(std::string_view bytes) {
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        // Overlong forms, surrogates, values beyond U+10FFFF and cut sequences give c < 0.
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string percentEncode(std::string_view text, bool keepUnreserved, bool viaUtf8) {
    if (text.empty()) return {};
    std::string utf8;
    if (viaUtf8) {
        utf8 = gbkToUtf8(text);
        text = utf8;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        const bool unreserved = b == '-' || b == '.' || (b >= '0' && b <= '9') ||
                                (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (keepUnreserved && unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

}  // namespace kestrel
