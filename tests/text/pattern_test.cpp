#include "text/pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/hooks.h"

namespace kestrel {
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
    for (const auto& c : cases) {
        TextList list;
        EXPECT_EQ(extractImageSources(c.source, list), static_cast<int>(c.expected.size()))
            << c.name;
        EXPECT_EQ(list, c.expected) << c.name;
    }
}

TEST(ExtractImageSources, AppendsToTheList) {
    TextList list = {"a", "b"};
    EXPECT_EQ(extractImageSources("<img src=\"/c.jpg\">", list), 3);
    EXPECT_EQ(list, (TextList{"a", "b", "/c.jpg"}));
}

TEST(ExtractImageSources, EngineGivingUpIsReportedAndFindsNothing) {
    // Every "src=" is followed by a run of non-space bytes without a quote, so the engine
    // retries each of them against the rest of the line until it gives up.
    std::string line = "<img ";
    for (int i = 0; i < 10000; ++i) line += "src=";
    std::vector<std::string> texts, captions;
    std::vector<MessageIcon> icons;
    setMessageHook([&](const std::string& t, const std::string& c, MessageIcon i) {
        texts.push_back(t);
        captions.push_back(c);
        icons.push_back(i);
    });
    TextList list = {"keep"};
    const int count = extractImageSources(line, list);
    setMessageHook(nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, TextList{"keep"});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], utf8ToGbk("正则创建失败，请检查正则表达式语句是否有误！"));
    EXPECT_EQ(captions[0], utf8ToGbk("信息："));
    EXPECT_EQ(icons[0], MessageIcon::Error);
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
    // A message box may be asked for if the engine gives up; it must not block the test.
    setMessageHook([](const std::string&, const std::string&, MessageIcon) {});
    EXPECT_NO_THROW(regexAllBetween(noise, "<", ">", list));
    EXPECT_NO_THROW(regexAllBetween(noise, "(?<=", "\\Q", list));
    EXPECT_NO_THROW(extractOptionTags(noise, list));
    EXPECT_NO_THROW(extractImageSources(noise, list));
    setMessageHook(nullptr);
}

}  // namespace
}  // namespace kestrel
