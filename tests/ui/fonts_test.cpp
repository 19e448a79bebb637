/*
 * Checks that uiFont() keeps the requested point size and resolves to the named Chinese family, or
 * to a fixed Noto CJK family where that one is not installed.
 */
#include "ui/fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace kestrel::test {
namespace {

TEST(UiFont, NamedFamilyOrItsCjkFallback) {
    const struct {
        const char* family;
        const char* fallback;
    } cases[] = {
        {"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91", "Noto Sans CJK SC"},  // 微软雅黑
        {"\xE5\xAE\x8B\xE4\xBD\x93", "Noto Serif CJK SC"},                         // 宋体
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fallback);
        const QFont font = uiFont(c.family, 9);
        EXPECT_EQ(font.pointSize(), 9);
        const QString named = QString::fromUtf8(c.family);
        // The expectation depends on the fonts of the machine running the test, so it passes with
        // or without the named family.
        const QString expected =
            QFontDatabase::families().contains(named) ? named : QString::fromUtf8(c.fallback);
        // QFontInfo reports the family actually matched, whereas QFont::family() would only repeat
        // the request.
        EXPECT_EQ(QFontInfo(font).family(), expected);
    }
}

}  // namespace
}  // namespace kestrel::test
