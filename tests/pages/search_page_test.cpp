#include "pages/search_page.h"

#include <gtest/gtest.h>

#include <string>

#include "text/codepage.h"

namespace kestrel {
namespace {

TEST(CutSynopsis, TheFullTextAttributeAsWrittenInGbk) {
    const struct {
        const char* name;
        std::string page;
        std::string expected;
    } cases[] = {
        {"QuotesStay", "<p data-full=\"一个故事\" data-desc=\"短\">", utf8ToGbk("\"一个故事\" ")},
        {"Capitals", "<p DATA-FULL='x'DATA-DESC='y'>", "'x'"},
        {"FirstOfTwo", "data-full=a data-desc= data-full=b data-desc=", "a "},
        {"NoDescription", "<p data-full=\"x\">", ""},
        {"Empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cutSynopsis(c.page), c.expected) << c.name;
}

}  // namespace
}  // namespace kestrel
