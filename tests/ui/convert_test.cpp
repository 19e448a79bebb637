/*
 * Checks the conversion between GBK byte strings and QString in both directions, using UTF-8
 * literals as the independent reference. It also covers a character that GBK cannot hold.
 */
#include "ui/convert.h"

#include <gtest/gtest.h>

namespace kestrel::test {
namespace {

struct ConvertCase {
    const char* name;
    std::string gbk;
    const char* utf8;
};

TEST(Convert, GbkAndQStringRoundTrip) {
    const ConvertCase cases[] = {
        {"empty", "", ""},
        {"ascii", "abc 123", "abc 123"},
        {"chinese", "\xB5\xE7\xCA\xD3\xBE\xE7", "\xE7\x94\xB5\xE8\xA7\x86\xE5\x89\xA7"},  // 电视剧
        {"fullwidth colon", "\xD0\xC5\xCF\xA2\xA3\xBA", "\xE4\xBF\xA1\xE6\x81\xAF\xEF\xBC\x9A"},
        {"line break kept", "a\r\nb", "a\r\nb"},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString q = toQString(c.gbk);
        EXPECT_EQ(q, QString::fromUtf8(c.utf8));
        // Converting back must restore the exact bytes, so CR LF may not be shortened to LF on the
        // way.
        EXPECT_EQ(fromQString(q), c.gbk);
    }
}

TEST(Convert, CharacterOutsideGbkDoesNotVanish) {
    // U+1F600 has no GBK form; the substitute keeps the text's length visible.
    const std::string out =
        fromQString(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                      "b"));
    // One byte each for a and b leaves at least one for the substitute; which substitute is used
    // stays open.
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.front(), 'a');
    EXPECT_EQ(out.back(), 'b');
}

}  // namespace
}  // namespace kestrel::test
