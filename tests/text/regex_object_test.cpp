#include "text/regex_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/extract.h"

namespace kestrel::test {
namespace {

std::vector<std::string> allMatches(const RegexObject& re) {
    std::vector<std::string> out;
    for (int i = 1; i <= re.matchCount(); ++i) out.push_back(re.matchText(i));
    return out;
}

// The table rows fill these fields by position, and the three flags stand in the order create
// takes them. Swapping two flags still compiles, so keep the orders equal.
struct RuleCase {
    const char* name;
    std::string pattern;
    std::string subject;
    bool caseSensitive;
    bool multiline;
    bool global;
    std::vector<std::string> expected;
};

TEST(RegexObject, FollowsTheScriptEngineRules) {
    const std::string zhong = utf8ToGbk("中"), wen = utf8ToGbk("文"), guo = utf8ToGbk("国");
    // GreedyWithBacktracking, traced: ".*" first runs to the end of "<a><b>x", then gives back "x"
    // and ">" so that the last ">" can match, which makes one match and not two.
    const std::vector<RuleCase> cases = {
        {"AngleEscapesAreCharacters", "\\<b\\>", "a<b>c", false, true, true, {"<b>"}},
        {"AngleEscapesInAClass", "[\\<\\>]", "a<b>", false, true, true, {"<", ">"}},
        {"DotStopsAtLineFeed", "a.c", "a\nc abc", false, true, true, {"abc"}},
        {"DotTakesCarriageReturn", "a.c", "a\rc", false, true, true, {"a\rc"}},
        {"DotInAClassIsLiteral", "[.]", "a.b", false, true, true, {"."}},
        {"IgnoresCaseByDefault", "ABC", "abc", false, true, true, {"abc"}},
        {"CaseSensitive", "ABC", "abc", true, true, true, {}},
        {"GlobalOff", "\\d", "1 2 3", false, true, false, {"1"}},
        {"GreedyWithBacktracking", "<.*>", "<a><b>x", false, true, true, {"<a><b>"}},
        {"NonSpaceRuns", "\\S+", "ab  cd\te", false, true, true, {"ab", "cd", "e"}},
        {"MultilineCaret", "^b", "a\nb", false, true, true, {"b"}},
        {"SingleLineCaret", "^b", "a\nb", false, false, true, {}},
        {"MultilineDollar", "a$", "a\nb", false, true, true, {"a"}},
        {"SingleLineDollar", "a$", "a\nb", false, false, true, {}},
        {"SingleLineDollarAtEnd", "b$", "a\nb", false, false, true, {"b"}},
        // Two GBK bytes are one character to the engine.
        {"CharactersNotBytes", "^..$", zhong + wen, false, true, true, {zhong + wen}},
        {"GbkLiterals",
         zhong + ".",
         zhong + wen + zhong + guo,
         false,
         true,
         true,
         {zhong + wen, zhong + guo}},
    };
    for (const auto& c : cases) {
        RegexObject re;
        ASSERT_TRUE(re.create(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global))
            << c.name;
        EXPECT_EQ(allMatches(re), c.expected) << c.name;
    }
}

TEST(RegexObject, PatternThatMatchesNothingStillSucceeds) {
    RegexObject re;
    EXPECT_TRUE(re.create("zzz", "abc"));
    EXPECT_EQ(re.matchCount(), 0);
    EXPECT_EQ(re.subMatchCount(), 0);
    EXPECT_EQ(re.matchText(1), "");
}

TEST(RegexObject, InvalidPatternFails) {
    // Each entry is malformed in its own way: an open group, a stray parenthesis, a reversed
    // range, a star with nothing to repeat, and a minimum above its maximum. The refused pattern
    // can still be read back.
    for (const std::string pattern : {"(", "a)", "[z-a]", "*x", "a{2,1}"}) {
        RegexObject re;
        EXPECT_FALSE(re.create(pattern, "abc")) << pattern;
        EXPECT_EQ(re.matchCount(), 0) << pattern;
        EXPECT_EQ(re.getPattern(), pattern);
    }
}

TEST(RegexObject, EngineGivingUpIsAFailureNotAnException) {
    // Nested stars over a subject without the final letter explode in a backtracking engine.
    RegexObject re;
    // No partial matches may be left to read after the engine gives up.
    EXPECT_NO_THROW(re.create("(a*)*(a*)*(a*)*b", std::string(5000, 'a')));
    EXPECT_EQ(re.matchCount(), 0);
}

TEST(RegexObject, GroupsAndPositions) {
    const std::string zhong = utf8ToGbk("中");
    RegexObject re;
    // The subject is three bytes but two characters. Positions start at 1, so "b" is at 2;
    // counting bytes the same way would give 3.
    ASSERT_TRUE(re.create("(a)|(b)", zhong + "b"));
    EXPECT_EQ(re.subMatchCount(), 2);
    EXPECT_EQ(re.subMatch(1, 1), "");  // did not take part
    EXPECT_EQ(re.subMatch(1, 2), "b");
    int position = -1;
    EXPECT_EQ(re.matchText(1, &position), "b");
    EXPECT_EQ(position, 2);  // counted in characters
    EXPECT_EQ(re.subMatch(1, 2, &position), "b");
    EXPECT_EQ(position, 2);
    // The only match is 1 and its groups are 1 and 2, so each pair is just outside on one side.
    // Group 0 does not stand for the whole match. The position still holds 2 when the loop starts,
    // so reading 0 shows that a miss writes it too.
    for (auto [i, j] : std::vector<std::pair<int, int>>{{0, 1}, {2, 1}, {1, 0}, {1, 3}, {-1, 1}}) {
        EXPECT_EQ(re.subMatch(i, j, &position), "") << i << "," << j;
        EXPECT_EQ(position, 0);
    }
}

TEST(RegexObject, ReplaceUsesTheEngineAndTheSubject) {
    RegexObject re;
    EXPECT_EQ(re.replace("x"), "");  // no engine yet
    ASSERT_TRUE(re.create("a(\\d)", "a1 a2"));
    EXPECT_EQ(re.replace("[$1]"), "[1] [2]");
    // With the global flag off, replace stops after the first match, as matching does.
    ASSERT_TRUE(re.create("a(\\d)", "a1 a2", false, true, false));
    EXPECT_EQ(re.replace("[$1]"), "[1] a2");
    const std::string zhong = utf8ToGbk("中"), wen = utf8ToGbk("文");
    ASSERT_TRUE(re.create(zhong, zhong + "x" + zhong));
    EXPECT_EQ(re.replace(wen), wen + "x" + wen);
}

TEST(RegexObject, QuotePlaceholderOnlyWhenAsked) {
    const std::string pattern =
        std::string(kQuotePlaceholder) + "(\\w+)" + std::string(kQuotePlaceholder);
    RegexObject re;
    // The last argument turns the placeholders into quote characters before compiling, and
    // getPattern returns the converted text. Without it, below, the placeholder stays literal and
    // finds nothing in the same subject.
    ASSERT_TRUE(re.create(pattern, "x=\"abc\"", false, true, true, true));
    EXPECT_EQ(re.subMatch(1, 1), "abc");
    EXPECT_EQ(re.getPattern(), "\"(\\w+)\"");
    ASSERT_TRUE(re.create(pattern, "x=\"abc\""));
    EXPECT_EQ(re.matchCount(), 0);
    EXPECT_EQ(re.getPattern(), pattern);
}

TEST(RegexObject, CopySharesMatchesAndOutlivesTheOriginal) {
    auto original = std::make_unique<RegexObject>();
    ASSERT_TRUE(original->create("(\\w)\\d", "a1 b2"));
    RegexObject copy(*original);
    // The second create must not touch the engine or matches that the copy shares. The copy also
    // needs the old subject, "a1 b2", for its replace below.
    ASSERT_TRUE(original->create("zzz", "other"));  // the original moves on to a new engine
    EXPECT_EQ(original->matchCount(), 0);
    original.reset();
    EXPECT_EQ(copy.matchCount(), 2);
    EXPECT_EQ(copy.subMatch(2, 1), "b");
    EXPECT_EQ(copy.getPattern(), "(\\w)\\d");
    EXPECT_EQ(copy.replace("$1"), "a b");

    RegexObject assigned;
    assigned = copy;
    EXPECT_EQ(assigned.matchText(1), "a1");
}

TEST(RegexObject, CreateAgainReplacesEverything) {
    RegexObject re;
    ASSERT_TRUE(re.create("a", "aaa"));
    EXPECT_EQ(re.matchCount(), 3);
    // A failed create must drop the three earlier matches too, or a caller would read results of
    // the previous pattern.
    EXPECT_FALSE(re.create("(", "aaa"));
    EXPECT_EQ(re.matchCount(), 0);
    EXPECT_EQ(re.subMatch(1, 1), "");
}

}  // namespace
}  // namespace kestrel::test
