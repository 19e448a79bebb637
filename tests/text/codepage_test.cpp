/*
 * Checks the conversions between UTF-8, GBK and UTF-16, the UTF-8 validity test and
 * percent-encoding, mostly through tables of exact bytes. Bad input is expected to leave a
 * replacement and let the conversion go on: '?' in GBK, U+FFFD in most Unicode results. The last
 * test runs large conversions on several threads at once.
 */
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestrel::test {
namespace {

// The same two characters in both encodings, three bytes apiece here and two in GBK, spelled as
// escapes so that the tests do not depend on the source file's encoding.
const std::string kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4";

struct ConvertCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(Utf8ToGbk, ConvertsAndReplacesWhatGbkLacks) {
    // A bad or missing character costs one '?', even when it is a sequence cut after two bytes.
    // The last row needs the explicit length 5, or the string would already end at its zero byte
    // before reaching utf8ToGbk.
    const std::vector<ConvertCase> cases = {
        {"Ascii", "<a href=\"x?y=1&z\">\t\r\n</a>", "<a href=\"x?y=1&z\">\t\r\n</a>"},
        {"Chinese", kZhongWenUtf8, kZhongWenGbk},
        {"Empty", "", ""},
        // An emoji has no GBK form and no best-fit substitute.
        {"MissingCharacter", "a\xF0\x9F\x98\x80" + kZhongWenUtf8, "a?" + kZhongWenGbk},
        {"StrayByteDoesNotStop",
         "a\xFF"
         "b" +
             kZhongWenUtf8,
         "a?b" + kZhongWenGbk},
        {"TruncatedSequenceAtEnd", "ab\xE4\xB8", "ab?"},
        {"EuroSign", "\xE2\x82\xAC", "\x80"},
        {"FullWidthSpace", "\xE3\x80\x80", "\xA1\xA1"},
        {"EndsAtZeroByte", std::string("ab\0cd", 5), "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToGbk(c.input), c.expected) << c.name;
}

TEST(GbkToUtf8, ConvertsBack) {
    const std::vector<ConvertCase> cases = {
        {"Ascii", "plain text 123", "plain text 123"},
        {"Chinese", kZhongWenGbk, kZhongWenUtf8},
        {"Empty", "", ""},
        {"EuroByte", "\x80", "\xE2\x82\xAC"},
        {"LoneLeadByteAtEnd", "a\xD6", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(gbkToUtf8(c.input), c.expected) << c.name;
}

TEST(Utf16, BuffersEndInOneZeroUnit) {
    EXPECT_EQ(toUtf16(""), std::u16string(1, u'\0'));
    // The terminating zero is part of the result's size: two characters make 3 units, and the
    // length 3 takes in the literal's own zero.
    EXPECT_EQ(toUtf16(kZhongWenUtf8), std::u16string(u"\u4E2D\u6587", 3));
    EXPECT_EQ(toUtf16(kZhongWenGbk, kCodePageGbk), std::u16string(u"\u4E2D\u6587", 3));
    EXPECT_EQ(toUtf16("a\xC3", kCodePageUtf8), std::u16string(u"a\uFFFD", 3));
    // Also 3 units: the emoji needs a surrogate pair, and the zero follows.
    EXPECT_EQ(toUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600", 3));
    EXPECT_EQ(toUtf16("\xFF", kCodePageGbk), std::u16string(u"\uF8F5", 2));
}

TEST(Utf16, FromUtf16StopsAtTheFirstZeroUnit) {
    EXPECT_EQ(fromUtf16(std::u16string(u"\u4E2D\0\u6587", 3), kCodePageGbk), "\xD6\xD0");
    EXPECT_EQ(fromUtf16(u"\u4E2D"), "\xD6\xD0");  // code page 0 is GBK here
    EXPECT_EQ(fromUtf16(u"\u4E2D", kCodePageUtf8), "\xE4\xB8\xAD");
    EXPECT_EQ(fromUtf16(u""), "");
    // A lone surrogate cannot be encoded in UTF-8 and becomes the replacement character.
    EXPECT_EQ(fromUtf16(std::u16string(1, char16_t(0xD800)), kCodePageUtf8), "\xEF\xBF\xBD");
    // toUtf16's result carries its zero unit; fromUtf16 stops there, so no zero byte ends up in
    // the text.
    EXPECT_EQ(fromUtf16(toUtf16("x" + kZhongWenUtf8), kCodePageGbk), "x" + kZhongWenGbk);
}

TEST(IsValidUtf8, AcceptsOnlyWellFormedSequences) {
    // The GBK row fails because D6 announces a two-byte sequence and D0 is no continuation byte.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"ascii", true},
        {kZhongWenUtf8, true},
        {"\xF0\x9F\x98\x80", true},
        {"\xFF", false},
        {"\xC0\xAF", false},          // overlong slash
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xE4\xB8", false},          // cut short
        {"\xE4\x41\xAD", false},      // bad continuation
        {kZhongWenGbk, false},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(isValidUtf8(bytes), expected) << bytes;
}

struct PercentCase {
    const char* name;
    std::string text;
    bool keepUnreserved;
    bool viaUtf8;
    std::string expected;
};

// The text is GBK: viaUtf8 converts it first, so D6 D0 gives three escapes instead of two.
// keepUnreserved spares letters, digits, '-' and '.', but '_' and '~' are still encoded.
TEST(PercentEncode, EncodesEveryByteUnlessKept) {
    const std::vector<PercentCase> cases = {
        {"EmptyPlain", "", false, false, ""},
        {"EmptyAllFlags", "", true, true, ""},
        {"ViaUtf8", "\xD6\xD0", false, true, "%E4%B8%AD"},
        {"AsciiEveryByte", "a b", false, true, "%61%20%62"},
        {"GbkBytes", "\xD6\xD0", false, false, "%D6%D0"},
        {"KeepUnreserved", "aZ09-./_~", true, false, "aZ09-.%2F%5F%7E"},
        {"LowBytesGetLeadingZero", "\t\n", false, false, "%09%0A"},
        {"KeepWithUtf8", "\xD6\xD0x", true, true, "%E4%B8%ADx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentEncode(c.text, c.keepUnreserved, c.viaUtf8), c.expected) << c.name;
    }
}

TEST(Conversions, HugeAndConcurrentInputs) {
    // Each thread keeps its own converters; all must give the same answers at once.
    std::string page;
    // 9 bytes a round make 18 MB of UTF-8; the GBK form has 7 bytes a round, 14 MB.
    for (int i = 0; i < 2'000'000; ++i) page += kZhongWenUtf8 + "<p>";
    std::string expected;
    for (int i = 0; i < 2'000'000; ++i) expected += kZhongWenGbk + "<p>";
    std::vector<std::string> results(3);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // t is captured by value because the loop goes on changing it. results keeps its size
        // while the threads run, so they write to separate elements without a lock.
        threads.emplace_back([&, t] { results[t] = gbkToUtf8(utf8ToGbk(page)); });
    }
    for (auto& th : threads) th.join();
    // Compared with == inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
    for (const auto& r : results) EXPECT_TRUE(r == page);
    EXPECT_TRUE(utf8ToGbk(page) == expected);
}

}  // namespace
}  // namespace kestrel::test
