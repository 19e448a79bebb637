#include "text/pattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pattern_oracle.h"
#include "text/codepage.h"

namespace kestrel::test {
namespace {

struct BetweenCase {
    const char* name;
    std::string source;
    std::string left;
    std::string right;
    TextList expected;
};

TEST(RegexAllBetween, CollectsEveryPieceUntrimmed) {
    const std::vector<BetweenCase> cases = {
        {"KeepsEmptyAndUntrimmedPieces", "[a]\n[b c][]", "[", "]", {"a", "b c", ""}},
        {"SpansLineBreaks", "<t>a\r\nb</t>", "<t>", "</t>", {"a\r\nb"}},
        {"ShortestRun", "<t>a</t>b</t>", "<t>", "</t>", {"a"}},
        {"RightMarkerStartsNextSearch", "|a|b|c|", "|", "|", {"a", "b", "c"}},
        // The second "b]" begins inside the first match, so it is not seen again.
        {"LookBehindStopsAtPreviousEnd", "b]ab]c]", "b]", "]", {"ab"}},
        {"MarkersAreLiteral", "x(.*)[v]+?w", "(.*)[", "]+?", {"v"}},
        {"MarkerEndingInBackslash", "a\\b|", "a\\", "|", {"b"}},
        // Matching is by bytes: "]" is found as the second byte of B0 5D.
        // An empty look-behind holds anywhere; the next search begins on the right marker
        // and ends there at once.
        {"EmptyLeftMarkerTakesFirstPieceOnly", "ab]cd]", "", "]", {"ab"}},
        {"SecondByteMatches", "[x\xB0]", "[", "]", {"x\xB0"}},
    };
    for (const auto& c : cases) {
        TextList list = {"old"};
        const int count = regexAllBetween(c.source, c.left, c.right, list);
        EXPECT_EQ(list, c.expected) << c.name;
        EXPECT_EQ(count, static_cast<int>(c.expected.size())) << c.name;
    }
}

TEST(RegexAllBetween, NothingFoundLeavesTheListAlone) {
    const std::vector<BetweenCase> cases = {
        {"NoMarkers", "plain text", "[", "]", {}},
        {"CaseSensitive", "<b>x</b>", "<B>", "</b>", {}},
        {"RightOnlyBeforeLeft", "]x[", "[", "]", {}},
        // The engine refuses an empty look-ahead.
        {"EmptyRightMarker", "[a[b", "[", "", {}},
        // "\E" ends the quoting early and leaves an unbalanced pattern.
        {"BrokenPattern", "\\E)x]", "\\E)", "]", {}},
    };
    for (const auto& c : cases) {
        TextList list = {"keep", "these"};
        EXPECT_EQ(regexAllBetween(c.source, c.left, c.right, list), 0) << c.name;
        EXPECT_EQ(list, (TextList{"keep", "these"})) << c.name;
    }
}

TEST(RegexAllBetween, ManyLeftMarkersWithoutRightMarkerEndQuickly) {
    // The regex alone would scan to the end after each of these left markers.
    std::string page;
    for (int i = 0; i < 1000; ++i) page += std::string(1000, 'x') + "<li>";
    TextList list = {"keep"};
    EXPECT_EQ(regexAllBetween(page, "<li>", "</li>", list), 0);
    EXPECT_EQ(list, TextList{"keep"});
    // Once a right marker exists the first left marker pairs with it, however far away.
    page += "tail</li>";
    EXPECT_EQ(regexAllBetween(page, "<li>", "</li>", list), 1);
    const size_t from = page.find("<li>") + 4;
    EXPECT_TRUE(list.at(0) == page.substr(from, page.size() - 5 - from));
}

TEST(ExtractOptionTags, ReturnsWholeTagsInPageOrder) {
    TextList list = {"old"};
    const std::string page =
        "<select><option value=\"http://a/?u=\">A</option>\n"
        "<OPTION value=\"caps\">C</OPTION><option\nvalue=\"b\" selected>B</option><option";
    EXPECT_EQ(extractOptionTags(page, list), 2);
    EXPECT_EQ(list,
              (TextList{"<option value=\"http://a/?u=\">", "<option\nvalue=\"b\" selected>"}));

    TextList untouched = {"keep"};
    EXPECT_EQ(extractOptionTags("<select></select>", untouched), 0);
    EXPECT_EQ(extractOptionTags("", untouched), 0);
    EXPECT_EQ(untouched, TextList{"keep"});
}

struct ImageCase {
    const char* name;
    std::string source;
    TextList expected;
};

void expectImageSources(const std::vector<ImageCase>& cases) {
    for (const auto& c : cases) {
        TextList list;
        EXPECT_EQ(extractImageSources(c.source, list), static_cast<int>(c.expected.size()))
            << c.name;
        EXPECT_EQ(list, c.expected) << c.name;
    }
}

TEST(ExtractImageSources, TakesOneAddressPerLine) {
    const std::vector<ImageCase> cases = {
        {"QuotedSrcThenAlt", "<li><img src=\"http://p/1.jpg\" alt=\"x\"></li>", {"http://p/1.jpg"}},
        {"SecondOfTwoOnALine",
         "<img src=\"http://p/1.jpg\"><img src=\"http://p/2.jpg\">",
         {"http://p/2.jpg"}},
        {"Capitals", "<IMG SRC='http://p/3.jpg'>", {"http://p/3.jpg"}},
        {"SpacesAroundEquals", "<img  src = \"/s.jpg\" >", {"/s.jpg"}},
        {"AddressWithSpaceNotFound", "<img src=\"/a b.jpg\">", {}},
        {"OnePerLine",
         "<img src=\"/1.jpg\">\n<p>text</p>\n<img data-x=1 src=\"/2.jpg\" />",
         {"/1.jpg", "/2.jpg"}},
        {"GbkAddress", "<img src=\"/\xCD\xBC.jpg\">", {"/\xCD\xBC.jpg"}},
        {"NoQuoteNoMatch", "<img src=/x.jpg>", {}},
    };
    expectImageSources(cases);
}

TEST(ExtractImageSources, AppendsToTheList) {
    TextList list = {"a", "b"};
    EXPECT_EQ(extractImageSources("<img src=\"/c.jpg\">", list), 3);
    EXPECT_EQ(list, (TextList{"a", "b", "/c.jpg"}));
}

TEST(ExtractImageSources, CasesTheRuleSpellsOut) {
    const std::vector<ImageCase> cases = {
        // The longest quote run before the group, the last quote of the non-space run after it.
        {"QuoteRunBeforeGroup", "<img src = ''\"x\">", {"x"}},
        {"LastQuoteOfTheRun", "<img src=\"a\"b'c\" alt=\"d\">", {"a\"b'c"}},
        // With nothing but quotes after "=", the group is one quote: the run gives one back.
        {"OnlyQuotes", "<img src=\"\"\">", {"\""}},
        {"TwoQuotesGiveOne", "<img src=''>", {"'"}},
        // The last "src" of the line that can finish a match wins, even past the tag.
        {"LastQualifyingSrc", "<img src=\"/1.jpg\"><b data-src=\"/2.jpg\">", {"/2.jpg"}},
        {"LaterSrcWithoutQuoteIgnored", "<img src=\"/1.jpg\" srcset=x.jpg>", {"/1.jpg"}},
        // The closing quote must stand before the line's last ">".
        {"NoGreaterThanAfterQuote", "<img src=\"/1.jpg\"", {}},
        // "src" must come after "<img".
        {"SrcBeforeImg", "<a src=\"/1.jpg\"><img>", {}},
        {"CarriageReturnIsSpace", "<img src=\"/a\r.jpg\">\r\n", {}},
        {"TabEndsTheRun", "<img src=\"/a.jpg\"\t\">", {"/a.jpg"}},
        // A full-width space is not white space to the engine.
        {"FullWidthSpaceInAddress",
         "<img src=\"/a\xA1\xA1"
         "b.jpg\">",
         {"/a\xA1\xA1"
          "b.jpg"}},
        // "s" as the second byte of a double-byte character is no "src".
        {"SrcInsideDoubleByte", "<img \x81src=\"/a.jpg\">", {}},
        // Undecodable bytes come back as the engine hands them back.
        {"LoneLeadByte", "<img src=\"/\x81\">", {"/?"}},
    };
    expectImageSources(cases);
}

TEST(ExtractImageSources, HostileLinesFindTheResult) {
    // Every "src=" is followed by a run of non-space bytes without a quote: the engine retried
    // each of them against the rest of the line until it gave up.
    std::string line = "<img ";
    for (int i = 0; i < 100000; ++i) line += "src=";
    TextList list = {"keep"};
    EXPECT_EQ(extractImageSources(line + ">", list), 1);
    // The second line's group runs from the value of its second-last "src=" to the quote.
    EXPECT_EQ(extractImageSources(line + "\"x\">\n" + line + "\">", list), 3);
    EXPECT_EQ(list, (TextList{"keep", "x", "src="}));
}

// Random pages built from the pieces the patterns care about, so that matches, near misses and
// double-byte traps are frequent.
class PieceGenerator {
  public:
    explicit PieceGenerator(uint32_t seed) : rng_(seed) {}

    std::string line(const std::vector<std::string>& pieces, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += pieces[pick(pieces.size())];
        return out;
    }

    std::string page(const std::vector<std::string>& pieces, int lines, int perLine) {
        std::string out;
        for (int i = 0; i < lines; ++i) {
            out += line(pieces, 1 + static_cast<int>(pick(static_cast<size_t>(perLine))));
            out += pick(3) == 0 ? "\r\n" : "\n";
        }
        return out;
    }

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  private:
    std::mt19937 rng_;
};

const std::vector<std::string> kImagePieces = {
    "<img",     "<IMG",     "<iMg ",     "<im",  "src",  "SRC",      "sRc",
    "=",        " = ",      " ",         "  ",   "\t",   "\r",       "'",
    "\"",       "''\"",     ">",         "<",    "x",    "/p/1.jpg", "http://a.test/b c",
    "\xCD\xBC", "\x81",     "\xA1\xA1",  "\x80", "\xFF", "\x81s",    "\x81<",
    "\xB0>",    "data-src", "alt=\"y\"",
};

TEST(ExtractImageSources, AgreesWithThePatternOnGeneratedPages) {
    struct Shape {
        const char* name;
        int lines;
        int piecesPerLine;
    };
    const std::vector<Shape> shapes = {
        {"ShortLines", 40, 12}, {"ManyLines", 400, 30}, {"LongLines", 3, 600}};
    for (const Shape& shape : shapes) {
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            PieceGenerator gen(seed);
            const std::string page = gen.page(kImagePieces, shape.lines, shape.piecesPerLine);
            TextList expected = {"before"};
            const std::optional<int> expectedCount = oracle::extractImageSources(page, expected);
            ASSERT_TRUE(expectedCount.has_value()) << shape.name << " seed " << seed;
            TextList actual = {"before"};
            EXPECT_EQ(extractImageSources(page, actual), *expectedCount)
                << shape.name << " seed " << seed;
            EXPECT_EQ(actual, expected) << shape.name << " seed " << seed;
        }
    }
}

TEST(RegexAllBetween, AgreesWithThePatternOnGeneratedPages) {
    const std::vector<std::string> pieces = {"[",    "]",  "[]",  "a",  "aa", "\\E", "\n",
                                             "\xB0", "]a", "\\Q", "\\", "(?", ")"};
    const std::vector<std::pair<std::string, std::string>> markers = {
        {"[", "]"},
        {"a", "a"},
        {"aa", "a"},
        {"]a", "["},
        {"", "]"},
        {"[", ""},
        {"\\E", "]"},
        {"\xB0", "]"},
        {"[", "]a"},
        {"[]", "["},
        // Pattern syntax inside the quoting stays literal.
        {"\\Q", "\\"},
        {"(?", ")"},
    };
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        PieceGenerator gen(seed);
        const std::string source = gen.line(pieces, 1 + static_cast<int>(gen.pick(40)));
        for (const auto& [left, right] : markers) {
            TextList expected = {"old"};
            const int expectedCount = oracle::regexAllBetween(source, left, right, expected);
            TextList actual = {"old"};
            EXPECT_EQ(regexAllBetween(source, left, right, actual), expectedCount)
                << "seed " << seed << " markers " << left << " " << right;
            EXPECT_EQ(actual, expected) << "seed " << seed << " markers " << left << " " << right;
        }
    }
}

TEST(ExtractOptionTags, AgreesWithThePatternOnGeneratedPages) {
    const std::vector<std::string> pieces = {
        "<option", "<OPTION", "<opt", "ion", " value=\"a\"", ">", "\n", "\r\n", "<", "x", "\xB0>"};
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        PieceGenerator gen(seed);
        const std::string source = gen.line(pieces, 1 + static_cast<int>(gen.pick(60)));
        TextList expected = {"old"};
        const int expectedCount = oracle::extractOptionTags(source, expected);
        TextList actual = {"old"};
        EXPECT_EQ(extractOptionTags(source, actual), expectedCount) << "seed " << seed;
        EXPECT_EQ(actual, expected) << "seed " << seed;
    }
}

TEST(PatternRobustness, RandomBytesNeverThrow) {
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 300000; ++i) {
        x = x * 1103515245 + 12345;
        noise.push_back(static_cast<char>(1 + (x >> 16) % 255));
    }
    noise += "\xB0";
    TextList list;
    EXPECT_NO_THROW(regexAllBetween(noise, "<", ">", list));
    EXPECT_NO_THROW(regexAllBetween(noise, "(?<=", "\\Q", list));
    EXPECT_NO_THROW(extractOptionTags(noise, list));
    EXPECT_NO_THROW(extractImageSources(noise, list));
}

}  // namespace
}  // namespace kestrel::test
