/*
 * Checks which character references in GBK text are decoded and which are left as written. The
 * table is kept in UTF-8 and converted on both sides of the comparison, while the second test
 * builds GBK bytes directly.
 */
#include "text/character_references.h"

#include <gtest/gtest.h>

#include <string>

#include "text/codepage.h"

namespace kestrel::test {
namespace {

// Decoding is a single pass: "&amp;quot;" becomes "&quot;" and is not read again. A reference
// without its semicolon, without valid digits, or numbering zero, a surrogate or a value above
// U+10FFFF stays untouched.
TEST(DecodeCharacterReferences, CompleteReferencesBecomeTheirCharacters) {
    const struct {
        const char* name;
        std::string text;  // UTF-8, compared in GBK
        std::string expected;
    } cases[] = {
        {"Named", "&quot;a&quot; &apos;b&apos; &amp; &lt;i&gt;", "\"a\" 'b' & <i>"},
        {"NoBreakSpace", "a&nbsp;b", "a b"},
        {"Decimal", "it&#39;s", "it's"},
        {"Hexadecimal", "it&#x27;s &#X27;", "it's '"},
        {"ChineseByNumber", "&#20013;&#x6587;", "中文"},
        {"BesideChinese", "故事&quot;开始&quot;", "故事\"开始\""},
        {"AmpersandDecodedOnce", "&amp;quot;", "&quot;"},
        {"NoSemicolon", "&quot &#39", "&quot &#39"},
        {"Unknown", "&copy; &bogus;", "&copy; &bogus;"},
        {"EmptyNumbers", "&#; &#x;", "&#; &#x;"},
        {"NotADigit", "&#3a; &#xg;", "&#3a; &#xg;"},
        {"Zero", "&#0;", "&#0;"},
        {"Surrogate", "&#xD800;", "&#xD800;"},
        {"BeyondUnicode", "&#x110000; &#99999999999;", "&#x110000; &#99999999999;"},
        {"LoneAmpersands", "a & b &", "a & b &"},
        {"SemicolonFarAway", "&quot is not;", "&quot is not;"},
        {"Empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeCharacterReferences(utf8ToGbk(c.text)), utf8ToGbk(c.expected)) << c.name;
    }
}

TEST(DecodeCharacterReferences, GbkPairsAreNeverTakenForMarkup) {
    // Every GBK lead byte followed by every trail byte: none of them holds '&' or ';', so a text
    // of pairs passes unchanged, and a reference behind it is still found.
    std::string pairs;
    // Steps of five take 26 lead bytes, 0x81 and 0xFE among them; the trail bytes start at 0x40,
    // above '&' (0x26) and ';' (0x3B).
    for (int lead = 0x81; lead <= 0xFE; lead += 5) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            pairs += static_cast<char>(lead);
            pairs += static_cast<char>(trail);
        }
    }
    EXPECT_EQ(decodeCharacterReferences(pairs), pairs);
    EXPECT_EQ(decodeCharacterReferences(pairs + "&amp;"), pairs + "&");
}

}  // namespace
}  // namespace kestrel::test
