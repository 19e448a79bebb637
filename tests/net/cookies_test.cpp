/*
 * Checks the cookie string helpers with tables of input and expected output: removing spaces,
 * splitting one pair into name and value, and merging new cookies into old ones. The merge table
 * relies on the rules of the first two, since spaces vanish and a pair with an empty value is
 * dropped.
 */
#include "net/cookies.h"

#include <gtest/gtest.h>

namespace kestrel::test {
namespace {

TEST(RemoveAllSpaces, RemovesAsciiAndFullWidthSpacesOnly) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a b  c ", "abc"},
        {"\xA1\xA1x\xA1\xA1", "x"},
        {"\t a\r\nb", "\ta\r\nb"},
        // B0A1 A1B0: the A1 A1 in the middle straddles two characters and is no space.
        {"\xB0\xA1\xA1\xB0", "\xB0\xA1\xA1\xB0"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(removeAllSpaces(c.in), c.out) << c.in;
}

// The split is at the first "=", so "a= 1=2" gives "a" and " 1=2"; without one, the whole piece is
// the name.
TEST(CookiePair, NameIsTrimmedValueIsNot) {
    struct Case {
        std::string pair, name, value;
    } cases[] = {
        {"a=1", "a", "1"}, {" a =1", "a", "1"}, {"a= 1=2", "a", " 1=2"},
        {"x", "x", ""},    {"=v", "", "v"},     {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cookieName(c.pair), c.name) << c.pair;
        EXPECT_EQ(cookieValue(c.pair), c.value) << c.pair;
    }
}

// A merged list ends each pair with ";", but with no new cookies the old text only loses its
// spaces and gains no final ";".
TEST(MergeCookies, MergesReplacesAndDrops) {
    struct Case {
        const char* what;
        std::string cookies, newCookies;
        // Expected contents of the two arguments after the call; the first is also the expected
        // return value.
        std::string mergedCookies, cleanedNew;
    } cases[] = {
        {"replace and add", "a=1; b=2", "b=3; c=4", "a=1;b=3;c=4;", "b=3;c=4"},
        {"deleted drops", "a=1", "b=deleted", "a=1;", "b=deleted"},
        {"deleted drops an old one", "a=1;b=2", "b=deleted", "a=1;", "b=deleted"},
        {"empty value drops", "a=1;b=2", "a=", "b=2;", "a="},
        {"piece without = empties", "x=1;a=2", "x", "a=2;", "x"},
        {"no new cookies: only spaces go", "a=1; b=2", "", "a=1;b=2", ""},
        {"spaces inside values go", "a=1 2", "b=x y", "a=12;b=xy;", "b=xy"},
        {"old empty values drop", "a=;b=2", "c=3", "b=2;c=3;", "c=3"},
        {"first old duplicate updated", "a=1;a=2", "a=3", "a=3;a=2;", "a=3"},
        {"later new duplicate wins", "", "a=1;a=2", "a=2;", "a=1;a=2"},
        {"empty pieces between separators", "a=1;;b=2", "c=3;", "a=1;b=2;c=3;", "c=3;"},
    };
    for (const Case& c : cases) {
        // The call rewrites both arguments in place, so it needs modifiable copies of the const
        // row.
        std::string cookies = c.cookies;
        std::string newCookies = c.newCookies;
        const std::string result = mergeCookies(cookies, newCookies);
        EXPECT_EQ(cookies, c.mergedCookies) << c.what;
        EXPECT_EQ(result, c.mergedCookies) << c.what;
        EXPECT_EQ(newCookies, c.cleanedNew) << c.what;
    }
}

}  // namespace
}  // namespace kestrel::test
