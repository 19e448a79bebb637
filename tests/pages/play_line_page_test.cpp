#include "pages/play_line_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/pattern.h"

namespace kestrel::test {
namespace {

// The joins as the editions first wrote them: appending a line break and the tag (1.4), and
// putting each tag with its line break in front of the text so far (1.3).
std::string appendEachAfterBreak(const TextList& tags) {
    std::string joined;
    for (const std::string& tag : tags) joined += "\r\n" + tag;
    return joined;
}

std::string prependEach(const TextList& tags) {
    std::string joined;
    for (const std::string& tag : tags) joined = tag + "\r\n" + joined;
    return joined;
}

TEST(JoinTags, SameTextAsJoiningOneTagAtATime) {
    TextList many;
    for (int i = 0; i < 2000; ++i)
        many.push_back("<option value=\"http://l" + std::to_string(i) + "/\">");
    const std::vector<TextList> cases = {
        {},
        {"<option value=\"a\">"},
        {"a", "", "b\r\nc", "d"},
        many,
    };
    for (const TextList& tags : cases) {
        EXPECT_EQ(joinTagsInPageOrder(tags), appendEachAfterBreak(tags)) << tags.size();
        EXPECT_EQ(joinTagsLastFirst(tags), prependEach(tags)) << tags.size();
    }
}

struct LinesCase {
    const char* name;
    std::string page;
    TextList expected;
};

TEST(PlayLinesOf, ValuesOfTheTagsThatBeginWithValue) {
    const std::vector<LinesCase> cases = {
        {"TrimmedAndEmptySkipped",
         "<option value=\"A\">1</option><option value=\" B \">2</option>"
         "<option value=\"\">3</option>",
         {"A", "B"}},
        {"TagNameInCapitalsNotFound", "<OPTION value=\"A\"><option value=\"B\">", {"B"}},
        {"AttributeNameInCapitalsFound", "<option VALUE=\"A\">", {"A"}},
        {"OtherAttributeFirstGivesNothing", "<option id=\"x\" value=\"A\">", {}},
        {"DuplicatesStay", "<option value=\"A\"><option value=\"A\">", {"A", "A"}},
        // The value's closing quote is looked for in the joined text, across the line break.
        {"UnclosedValueRunsOn", "<option value=\"A><option value=\"B\">", {"A>\r\n<option value="}},
        {"NoTags", "<select></select>", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(playLinesOf(c.page), c.expected) << c.name;
}

TEST(PlayLinesLastFirst, LastOptionOfThePageFirst) {
    const std::string page = "<option value=\"A\"><option value=\"B\">\n<option value=\"C\">";
    TextList tags;
    extractOptionTags(page, tags);
    EXPECT_EQ(playLinesLastFirst(tags), (TextList{"C", "B", "A"}));
    // Lines left from an earlier opening carry no option marker and give no line.
    EXPECT_EQ(playLinesLastFirst({"http://line/?u=", "http://other/"}), TextList{});
}

}  // namespace
}  // namespace kestrel::test
