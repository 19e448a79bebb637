#include "pages/list_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/codepage.h"

namespace kestrel {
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

}  // namespace
}  // namespace kestrel
