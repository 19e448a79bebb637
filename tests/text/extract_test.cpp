/*
 * Checks searching, cutting, trimming, replacing and marker extraction on GBK bytes, where the
 * second byte of a character can look like a letter or a bracket. Positions are byte positions
 * counted from 1, and -1 means not found. Tables fix the edge cases; then findText and
 * extractAllBetween are compared with plain step-by-step versions on random input from fixed
 * seeds. The reference for extractAllBetween is itself built on findText, midText and trimSpaces,
 * so it relies on their own tests. Very large inputs close the file.
 */
#include "text/extract.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kestrel::test {
namespace {

// GBK bytes used below: B0 A1 is one character, A1 A1 the full-width space, 61 ('a') can be the
// second byte of a character.
const std::string kAh = "\xB0\xA1";
// Behind kAh the bytes are B0 A1 A1 A1: the pair A1 A1 occurs at offset 1 too, across two
// characters, which tells a search by characters from a search by bytes.
const std::string kWideSpace = "\xA1\xA1";

// start and expected count from 1; a start of 0 or below means the first byte.
struct FindCase {
    const char* name;
    std::string text;
    std::string needle;
    int start;
    bool ignoreCase;
    int expected;
};

class FindTextTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, FindsFirstMatchOnACharacterBoundary) {
    const FindCase& c = GetParam();
    EXPECT_EQ(findText(c.text, c.needle, c.start, c.ignoreCase), c.expected);
}

// In StepsFromTheStartPosition the search begins at the second byte of A1 A1 A1 B0, takes A1 A1 as
// one character and lands on B0, so it steps over the A1 B0 at position 3. In LongRunOddStraddle
// the 3999th B0 pairs with the 'a', which leaves a lone 'b'. The name field becomes part of the
// test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextTest,
    testing::Values(
        FindCase{"FromZero", "abc", "b", 0, false, 2}, FindCase{"FromOne", "abc", "b", 1, false, 2},
        FindCase{"FromPastIt", "abc", "b", 3, false, -1},
        FindCase{"FromBeyondEnd", "abc", "b", 9, false, -1},
        FindCase{"NegativeStart", "abc", "a", -5, false, 1},
        FindCase{"IgnoreCase", "aBc", "b", 1, true, 2},
        FindCase{"CaseSensitive", "aBc", "b", 1, false, -1},
        FindCase{"EmptyNeedleFromOne", "abc", "", 1, false, 1},
        FindCase{"EmptyNeedleFromTwo", "abc", "", 2, false, 1},
        FindCase{"EmptyNeedlePastEnd", "abc", "", 4, false, -1},
        FindCase{"EmptyNeedleEmptyText", "", "", 1, false, -1},
        FindCase{"NeedleLongerThanText", "ab", "abc", 1, false, -1},
        FindCase{"NeedleAtVeryEnd", "xxabc", "abc", 1, false, 3},
        FindCase{"StraddlesTwoCharacters", kAh + kAh, "\xA1\xB0", 1, false, -1},
        FindCase{"SecondByteIsALetter",
                 "\xB0"
                 "a",
                 "a", 1, false, -1},
        FindCase{"LetterAfterDoubleByte",
                 "\xB0"
                 "aa",
                 "a", 1, false, 3},
        FindCase{"SecondByteFoldsToo",
                 "\xB0"
                 "A",
                 "\xB0"
                 "a",
                 1, true, 1},
        FindCase{"OnlyLettersFold", "@[", "`{", 1, true, -1},
        FindCase{"LoneLeadByteAtEnd", "ab\xB0", "\xB0", 1, false, 3},
        // Starting inside a character makes its second byte the first one stepped on.
        FindCase{"StartOnSecondByte", kAh + kWideSpace, "\xA1\xA1", 2, false, 2},
        FindCase{"StepsFromTheStartPosition", "\xA1\xA1\xA1\xB0", "\xA1\xB0", 2, false, -1},
        // Far beyond one vector block, behind a long run of double-byte characters.
        FindCase{"LongRunOfDoubleBytes", std::string(4000, '\xB0') + "ab", "ab", 1, false, 4001},
        FindCase{"LongRunOddStraddle", std::string(3999, '\xB0') + "ab", "ab", 1, false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The steps exactly as written, one candidate at a time: the oracle for the fast search.
int referenceFind(const std::string& text, const std::string& needle, int start, bool ignoreCase) {
    const size_t n = text.size();
    // Turns the 1-based start into an index: 0, 1 and negative starts give 0, and 9 gives 8, which
    // is past the end of "abc".
    size_t i = start <= 1 ? 0 : static_cast<size_t>(start) - 1;
    if (i >= n) return -1;
    // An empty needle answers 1 wherever the search began. The end check has to come first: in
    // "abc" a start of 2 gives 1, but a start of 4 gives -1.
    if (needle.empty()) return 1;
    // Folds A to Z alone. Setting bit 0x20 on other bytes as well would make '@' equal to '`' and
    // '[' equal to '{'.
    auto fold = [](unsigned char b) { return (b >= 'A' && b <= 'Z') ? b + 32 : b; };
    // i stays at or below n, since the two-byte step is taken only when a second byte exists; the
    // unsigned difference therefore cannot wrap.
    while (n - i >= needle.size()) {
        bool same = true;
        for (size_t k = 0; k < needle.size() && same; ++k) {
            const auto a = static_cast<unsigned char>(text[i + k]);
            const auto b = static_cast<unsigned char>(needle[k]);
            // Second bytes of characters fold like letters: B0 'A' matches B0 'a' when case is
            // ignored.
            same = ignoreCase ? fold(a) == fold(b) : a == b;
        }
        if (same) return static_cast<int>(i + 1);
        // Without the cast a lead byte would be negative where char is signed, and would be
        // stepped over as a single byte.
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            // Half a character at the end was just compared and did not match; nothing follows it.
            if (i + 1 >= n) return -1;
            i += 2;
        } else {
            i += 1;
        }
    }
    return -1;
}

TEST(FindText, AgreesWithTheStepByStepSearchOnRandomGbk) {
    // A small alphabet of letters, bytes that fold wrongly if folded blindly, and lead bytes,
    // so that matches, near-matches and straddling matches are frequent.
    const std::string alphabet = "aAbB@`\xB0\xA1\x81";
    // The fixed seed repeats the same rounds on each run, so a reported round number can be
    // reproduced.
    std::mt19937 rng(20240611);
    auto randomText = [&](size_t maxLen) {
        // Lengths run from 0 to maxLen inclusive, so empty texts and needles occur too.
        std::string s(rng() % (maxLen + 1), ' ');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomText(round % 10 == 0 ? 400 : 60);
        std::string needle = randomText(4);
        // About half the needles are cut from the text itself, at a byte that may lie inside a
        // character; purely random ones would seldom match at length. The empty check comes first
        // because the next line takes a remainder by the text's size.
        if (!text.empty() && rng() % 2 == 0) {
            const size_t at = rng() % text.size();
            needle = text.substr(at, 1 + rng() % 5);
        }
        // Runs from -1 to one past the end: -1 to 4 for a text of 3 bytes. The cast comes before
        // the subtraction so that -1 is reached in signed arithmetic.
        const int start = static_cast<int>(rng() % (text.size() + 3)) - 1;
        const bool ignoreCase = rng() % 2 == 0;
        // ASSERT stops at the first mismatch instead of reporting up to 20000 of them.
        ASSERT_EQ(findText(text, needle, start, ignoreCase),
                  referenceFind(text, needle, start, ignoreCase))
            << "round " << round;
    }
}

struct MidCase {
    std::string text;
    int start;
    int count;
    std::string expected;
};

// Unlike findText, a start of 0 or below gives an empty text instead of the beginning. A count
// beyond the end is cut short, and characters are not respected: bytes 2 and 3 of B0 A1 'x' are A1
// 'x'.
TEST(MidText, CutsByBytes) {
    const std::vector<MidCase> cases = {
        {"abcdef", 3, 2, "cd"}, {"abcdef", 5, 10, "ef"},    {"abcdef", 0, 2, ""},
        {"abc", 4, 1, ""},      {"abc", 1, 0, ""},          {"abc", 1, -1, ""},
        {"abc", -2, 3, ""},     {kAh + "x", 2, 2, "\xA1x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(midText(c.text, c.start, c.count), c.expected)
            << c.text << " from " << c.start << " for " << c.count;
    }
}

struct TextCase {
    std::string input;
    std::string expected;
};

// Tabs and line breaks are not spaces here, and they shield what lies inside them. The end cannot
// be judged from its last two bytes: B0 A1 A1 and B0 A1 A1 A1 both end in A1 A1, but only the
// second, paired from the front, ends in a full-width space.
TEST(TrimSpaces, RemovesAsciiAndFullWidthSpacesAtBothEnds) {
    const std::vector<TextCase> cases = {
        {kWideSpace + kWideSpace + "ab\t ", "ab\t"},
        {"  " + kWideSpace + " ", ""},
        {"", ""},
        {"\r\n a \r\n", "\r\n a \r\n"},
        {" a b ", "a b"},
        {kWideSpace + kAh + " " + kWideSpace, kAh},
        // B0 A1 is a character; the A1 A1 spanning it and the next byte is no space.
        {kAh + "\xA1", kAh + "\xA1"},
        {kAh + kWideSpace, kAh},
        {"a\xA1", "a\xA1"},
    };
    for (const auto& c : cases) EXPECT_EQ(trimSpaces(c.input), c.expected) << c.input;
}

struct ReplaceCase {
    std::string text;
    std::string what;
    std::string by;
    std::string expected;
};

// Matches are taken from the left without overlap, so "aaa" with "aa" replaced by "b" gives "ba".
// Inserted text is not searched again; otherwise replacing "a" by "aa" would not end. An empty
// search text changes nothing.
TEST(ReplaceAll, ReplacesWholeMatchesOnCharacterBoundaries) {
    const std::vector<ReplaceCase> cases = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"aaa", "aa", "b", "ba"},
        {"aXa", "a", "aa", "aaXaa"},
        {"abc", "", "x", "abc"},
        {"", "a", "x", ""},
        {"abcabc", "bc", "", "aa"},
        {"\xB0"
         "a"
         "a",
         "a", "x",
         "\xB0"
         "ax"},
        {"ABC", "b", "x", "ABC"},
        {"x\xB0", "\xB0", "y", "xy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replaceAll(c.text, c.what, c.by), c.expected) << c.text << " / " << c.what;
    }
}

struct BetweenCase {
    const char* name;
    std::string source;
    std::string left;
    std::string right;
    int start;
    bool ignoreCase;
    std::string expected;
};

// A missing marker and touching markers both give an empty text, so the result alone does not tell
// them apart. In LaterStartSkipsFirstPair a start of 2 is already behind the first '<', so the
// left marker is found at position 9. An empty left marker cuts from the first byte, not from
// start, as long as start lies within the text.
TEST(ExtractBetween, CutsBetweenTheFirstLeftMarkerAndTheNextRightMarker) {
    // The placeholder stands for a double quote inside a marker. In the QuotePlaceholder row the
    // left marker therefore reads "id" b=" with its quotes, and the cut runs from there to the
    // next quote, giving x.
    const std::string quoteWord = std::string(kQuotePlaceholder) + "id";
    const std::vector<BetweenCase> cases = {
        {"Basic", "x<b>y</b>z", "<b>", "</b>", 0, false, "y"},
        {"StartOne", "x<b>y</b>z", "<b>", "</b>", 1, false, "y"},
        {"LaterStartSkipsFirstPair", "<b>1</b><b>2</b>", "<b>", "</b>", 2, false, "2"},
        {"RightOnlyBeforeLeft", "</b>x<b>y", "<b>", "</b>", 0, false, ""},
        {"LeftMissing", "xy</b>", "<b>", "</b>", 0, false, ""},
        {"TouchingMarkers", "<b></b>", "<b>", "</b>", 0, false, ""},
        {"NotTrimmed", "<b> y </b>", "<b>", "</b>", 0, false, " y "},
        {"CaseSensitiveByDefault", "<B>y</B>", "<b>", "</b>", 0, false, ""},
        {"IgnoreCase", "<B>y</B>", "<b>", "</b>", 0, true, "y"},
        {"QuotePlaceholder", "a=\"id\" b=\"x\"",
         quoteWord + "\" b=" + std::string(kQuotePlaceholder), std::string(kQuotePlaceholder), 0,
         false, "x"},
        {"PlaceholderInLeft", "<a href=\"u\">", "href=" + std::string(kQuotePlaceholder),
         std::string(kQuotePlaceholder), 0, false, "u"},
        {"EmptyLeftTakesFromFirstByte", "ab]cd]", "", "]", 3, false, "ab"},
        {"EmptyLeftNothingLeft", "ab]", "", "]", 4, false, ""},
        {"EmptyRight", "a[b", "[", "", 0, false, ""},
        {"DoubleByteContent", "<t>" + kAh + "</t>", "<t>", "</t>", 0, false, kAh},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extractBetween(c.source, c.left, c.right, c.start, c.ignoreCase), c.expected)
            << c.name;
    }
    // Leaves start and case handling to the declared defaults.
    EXPECT_EQ(extractBetween("x<b>y</b>", "<b>", "</b>"), "y");
}

// The defaults let a row name just the arguments it is about. caseSensitive has the opposite sense
// of ignoreCase in BetweenCase, so leaving it out ignores case.
struct AllCase {
    const char* name;
    std::string source;
    std::string left;
    std::string right;
    bool caseSensitive = false;
    int maxLength = 0;
    std::string prefix = {};
    std::string suffix = {};
    bool includeLeft = false;
    bool includeRight = false;
    int start = 0;
    TextList expected = {};
};

// maxLength is the first length that is dropped, and 0 means no limit. It counts the added parts:
// with a limit of 4, "[xa" has 3 bytes and stays, while "[xbb" has 4 and goes. Pieces that are
// blank after trimming are skipped unless a prefix, suffix or included marker gives them content,
// as in "[<>]".
TEST(ExtractAllBetween, CollectsEveryPair) {
    // The next search begins at the right marker of the piece just taken, so in "|a|b|c|" the bar
    // that closes a also opens b. In the last row B0 and the first '[' form one character, so the
    // first pair has no left marker.
    const std::vector<AllCase> cases = {
        {.name = "TrimsAndSkipsBlankPieces",
         .source = "[ a ][  ][b]",
         .left = "[",
         .right = "]",
         .expected = {"a", "b"}},
        {.name = "KeepsLineBreaks",
         .source = "<i>a\r\nb</i>",
         .left = "<i>",
         .right = "</i>",
         .expected = {"a\r\nb"}},
        {.name = "IgnoresCaseByDefault",
         .source = "<I>a</I><i>b</i>",
         .left = "<i>",
         .right = "</i>",
         .expected = {"a", "b"}},
        {.name = "CaseSensitive",
         .source = "<I>a</I><i>b</i>",
         .left = "<i>",
         .right = "</i>",
         .caseSensitive = true,
         .expected = {"b"}},
        {.name = "MaxLengthDropsPiecesOfThatLength",
         .source = "[ab][abc][a]",
         .left = "[",
         .right = "]",
         .maxLength = 3,
         .expected = {"ab", "a"}},
        {.name = "PrefixSuffixAndMarkers",
         .source = "[a][ ]",
         .left = "[",
         .right = "]",
         .prefix = "<",
         .suffix = ">",
         .includeLeft = true,
         .includeRight = true,
         .expected = {"[<a>]", "[<>]"}},
        {.name = "MaxLengthCountsAddedParts",
         .source = "[a][bb]",
         .left = "[",
         .right = "]",
         .maxLength = 4,
         .prefix = "x",
         .includeLeft = true,
         .expected = {"[xa"}},
        {.name = "RightMarkerStartsNextSearch",
         .source = "|a|b|c|",
         .left = "|",
         .right = "|",
         .expected = {"a", "b", "c"}},
        {.name = "EmptyPieceResumesAfterItsLeftMarker",
         .source = "[][a]",
         .left = "[",
         .right = "]",
         .expected = {"a"}},
        {.name = "StartPosition",
         .source = "[a][b]",
         .left = "[",
         .right = "]",
         .start = 2,
         .expected = {"b"}},
        {.name = "MissingRightEndsCollection",
         .source = "[a][b",
         .left = "[",
         .right = "]",
         .expected = {"a"}},
        {.name = "EmptyLeftMarker", .source = "a]b]", .left = "", .right = "]", .expected = {}},
        {.name = "EmptyRightMarkerWithPrefixEnds",
         .source = "[a[b",
         .left = "[",
         .right = "",
         .prefix = "p",
         .expected = {"p"}},
        {.name = "MarkersOnCharacterBoundariesOnly",
         .source = "\xB0[a][b]",
         .left = "[",
         .right = "]",
         .expected = {"b"}},
    };
    for (const auto& c : cases) {
        // The old entry shows that the call clears the list, also in rows that expect nothing.
        TextList list = {"old"};
        const int count =
            extractAllBetween(c.source, c.left, c.right, list, c.caseSensitive, c.maxLength,
                              c.prefix, c.suffix, c.includeLeft, c.includeRight, c.start);
        EXPECT_EQ(list, c.expected) << c.name;
        EXPECT_EQ(count, static_cast<int>(list.size())) << c.name;
    }
}

// The collection loop exactly as its steps read, every right marker searched afresh.
int referenceAllBetween(std::string_view source, std::string_view left, std::string_view right,
                        TextList& list, bool caseSensitive, std::string_view prefix) {
    // Cleared before the early return, so an empty left marker leaves an empty list and not the
    // caller's old entries.
    list.clear();
    if (left.empty()) return 0;
    int pos = 0;
    for (;;) {
        const int d = findText(source, left, pos, !caseSensitive);
        if (d == -1) break;
        // d counts from 1, so adding the marker's length gives the position just behind it: "["
        // found at 1 starts this search at 2.
        const int e = findText(source, right, d + static_cast<int>(left.size()), !caseSensitive);
        if (e == -1) break;
        // A blank piece leaves pos here, so the next left marker may lie inside that piece. As pos
        // grows by at least one byte, the loop still ends.
        pos = d + static_cast<int>(left.size());
        // Touching markers give a count of 0 and an empty right marker a negative one; midText
        // returns an empty text for both. The prefix is added after trimming, so with a prefix
        // even a blank piece is kept.
        const std::string piece = std::string(prefix) + trimSpaces(midText(source, pos, e - pos));
        if (!piece.empty()) {
            list.push_back(piece);
            // Reached with an empty right marker, which findText reports at 1. Going back to that
            // position would find the same left marker again without end.
            if (e <= d) break;
            // Set to the right marker, not behind it, so that it can serve as the next left
            // marker.
            pos = e;
        }
    }
    return static_cast<int>(list.size());
}

TEST(ExtractAllBetween, AgreesWithTheStepByStepLoopOnSpaceRuns) {
    // Runs of spaces and full-width spaces between markers that themselves begin with one, so
    // that a left marker often lies inside the previous blank piece.
    const std::vector<std::string> pieces = {" ", "  ", kWideSpace, "\xA1", "[", "]", "a", "\xB0"};
    // The pairs include equal markers, half of a full-width space as a marker, and an empty right
    // marker, which together with a prefix reaches the loop's early exit.
    const std::vector<std::pair<std::string, std::string>> markers = {
        {" ", "]"}, {" [", "]"}, {kWideSpace, "]"}, {"\xA1", "\xA1]"},
        {"[", "]"}, {" ", " "},  {"\xA1", "a"},     {" ", ""},
    };
    std::mt19937 rng(99);
    for (int round = 0; round < 3000; ++round) {
        std::string source;
        const size_t count = 1 + rng() % 50;
        for (size_t i = 0; i < count; ++i) source += pieces[rng() % pieces.size()];
        const auto& [left, right] = markers[rng() % markers.size()];
        const bool caseSensitive = rng() % 2 == 0;
        // In about a quarter of the rounds a prefix keeps the blank pieces, so that the search
        // resumes at the right marker instead of behind the left one.
        const std::string prefix = rng() % 4 == 0 ? "p" : "";
        TextList expected, actual;
        const int expectedCount =
            referenceAllBetween(source, left, right, expected, caseSensitive, prefix);
        // The length limit is 0 because the reference loop has none.
        ASSERT_EQ(extractAllBetween(source, left, right, actual, caseSensitive, 0, prefix),
                  expectedCount)
            << "round " << round;
        ASSERT_EQ(actual, expected) << "round " << round;
    }
}

TEST(ExtractAllBetween, LeftMarkersInsideALongBlankPieceEndQuickly) {
    // Every space is a left marker whose piece up to the far "]" is blank: searched afresh, the
    // run would be scanned once per space.
    const std::string source = "[" + std::string(1 << 20, ' ') + "] x]";
    TextList list;
    EXPECT_EQ(extractAllBetween(source, " ", "]", list), 1);
    EXPECT_EQ(list, TextList{"x"});
}

// An empty text does not count as digits, and a sign, space or decimal point spoils the match. A3
// B1 is the full-width digit one, which is refused as well.
TEST(IsAllDigits, AcceptsOnlyAsciiDigits) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},   {"007", true},  {"12a", false},      {"-1", false},
        {" 1", false}, {"1.5", false}, {"\xA3\xB1", false}, {"9", true},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(isAllDigits(text), expected) << text;
}

TEST(ExtractRobustness, RandomBytesAndHugeTextsEndCleanly) {
    std::mt19937 rng(7);
    std::string noise(1 << 20, '\0');
    // The values run from 1 to 255, so the noise holds no zero byte.
    for (char& c : noise) c = static_cast<char>(1 + rng() % 255);
    noise.back() = '\xB0';  // ends in half a character
    TextList list;
    const int count = extractAllBetween(noise, "<", ">", list);
    EXPECT_EQ(count, static_cast<int>(list.size()));
    // No prefix or suffix is given, so a blank piece must not reach the list.
    for (const auto& piece : list) EXPECT_FALSE(piece.empty());
    // The start is the last byte itself, so it is compared directly, however the bytes before it
    // pair up.
    EXPECT_EQ(findText(noise, "\xB0", static_cast<int>(noise.size())),
              static_cast<int>(noise.size()));
    EXPECT_EQ(trimSpaces(noise).back(), '\xB0');
    EXPECT_EQ(replaceAll(noise, "no such marker", "x"), noise);

    // Tens of megabytes of double-byte text with the marker pair only at the far end.
    std::string huge;
    // 24 MB of two-byte characters; the positions still fit an int.
    for (int i = 0; i < 12'000'000; ++i) huge += kAh;
    huge += "<b>end</b>";
    // The markers differ in case from the text, so the search has to fold while it crosses the
    // whole run.
    EXPECT_EQ(extractBetween(huge, "<B>", "</B>", 0, true), "end");
    // A1 B0 occurs between neighbouring characters throughout the run, but not on a character
    // boundary, so millions of near-matches have to be turned down.
    EXPECT_EQ(findText(huge, "\xA1\xB0"), -1);
}

}  // namespace
}  // namespace kestrel::test
