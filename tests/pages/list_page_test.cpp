/*
 * Feeds small hand-written pages to the list page cutters and compares the exact text they return.
 * A UTF-8 page is first cut down to the GBK block between the list marker and the footer; titles
 * and poster addresses are then cut from such a block into a list the caller passes in. The two
 * treat that list differently: found titles replace its contents, while posters are appended.
 */
#include "pages/list_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/codepage.h"

namespace kestrel::test {
namespace {

TEST(CutListBlock, BetweenTheListMarkerAndTheFooterInGbk) {
    const std::string left = "<div data-block=\"tj-list\" monitor-desc=\"列表\">";
    const std::string right = "<div class=\"eb-foot \">";
    const std::string block = "\r\n<span class=\"s1\">剧名</span>\r\n";
    const struct {
        const char* name;
        std::string page;
        std::string expected;
    } cases[] = {
        {"Markers", "<html>" + left + block + right + "</html>", utf8ToGbk(block)},
        {"MarkersInCapitals",
         "<DIV DATA-BLOCK=\"TJ-LIST\" MONITOR-DESC=\"列表\">x<DIV CLASS=\"EB-FOOT \">", "x"},
        {"FooterWithoutItsSpace", left + block + "<div class=\"eb-foot\">", ""},
        {"NoListMarker", block + right, ""},
        {"Empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cutListBlock(c.page), c.expected) << c.name;
}

TEST(CutGrid, TitlesEndedByACarriageReturnAndOnePosterALine) {
    const std::string block = utf8ToGbk(
        "<li><img src=\"/p/1.jpg\" alt=\"甲\">\r\n<span class=\"s1\">甲</span>\r\n</li>\n"
        "<li><IMG SRC='/p/2.jpg'><img src=\"/p/3.jpg\">\n<span class=\"s1\">乙</span>\n</li>\n"
        "<li><span class=\"s1\"> 丙 </span>\r\n</li>\n");
    TextList titles = {"old"};
    // Two, not three: the second title swallows the third.
    EXPECT_EQ(cutGridTitles(block, titles), 2);
    // A title whose closing tag is followed by a bare line feed runs on to the next "</span>\r".
    EXPECT_EQ(titles, (TextList{utf8ToGbk("甲"), utf8ToGbk("乙</span>\n</li>\n<li><span "
                                                           "class=\"s1\"> 丙 ")}));
    TextList posters = {"old"};
    // The result is the length of the list afterwards, "old" included, not the number found: 1 + 2
    // = 3. The second line has two images but gives only /p/3.jpg.
    EXPECT_EQ(cutPosterAddresses(block, posters), 3);
    EXPECT_EQ(posters, (TextList{"old", "/p/1.jpg", "/p/3.jpg"}));

    TextList untouched = {"keep"};
    // With nothing found the old contents stay, although a successful cut would replace them.
    EXPECT_EQ(cutGridTitles("", untouched), 0);
    EXPECT_EQ(untouched, TextList{"keep"});
}

}  // namespace
}  // namespace kestrel::test
