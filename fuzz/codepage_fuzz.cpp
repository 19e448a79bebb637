// Code-page conversion and percent-encoding of arbitrary bytes.
#include <string>

#include "fuzz_input.h"
#include "text/codepage.h"

using namespace kestrel;

namespace {

// Accepts upper-case digits only: 'B' gives 11, while 'b' gives -1 and makes percentDecode fail
// the run.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes percent-encoding; fails the run on anything but unreserved bytes and %XX escapes.
std::string percentDecode(std::string_view encoded) {
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            out.push_back(encoded[i]);
            continue;
        }
        // Both digits must lie inside the text: a closing "%4" has size 2, and 0 + 2 < 2 fails
        // before anything is read past the end.
        FUZZ_CHECK(i + 2 < encoded.size());
        const int hi = hexValue(encoded[i + 1]);
        const int lo = hexValue(encoded[i + 2]);
        FUZZ_CHECK(hi >= 0 && lo >= 0);
        // For "%B5" this is 11 * 16 + 5 = 181, the byte 0xB5.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    const std::string_view text = in.field();

    const std::string utf8 = gbkToUtf8(text);
    FUZZ_CHECK(isValidUtf8(utf8));
    const std::string gbk = utf8ToGbk(text);
    // ASCII bytes mean the same in both code pages, so neither conversion may change them. Empty
    // text counts as ASCII too.
    if (isAscii(text)) FUZZ_CHECK(utf8 == text && gbk == text);

    const bool keepUnreserved = flags & 1;
    const bool viaUtf8 = flags & 2;
    const std::string encoded = percentEncode(text, keepUnreserved, viaUtf8);
    // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
    // it is unsigned, they fail the second.
    for (char c : encoded) FUZZ_CHECK(c > 0x20 && c < 0x7F);
    FUZZ_CHECK(percentDecode(encoded) == (viaUtf8 ? utf8 : std::string(text)));
    return 0;
}
