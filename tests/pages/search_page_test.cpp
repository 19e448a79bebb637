/*
 * Checks the synopsis of a search page in two steps. The first cuts the raw text between the
 * full-text attribute and the description attribute that follows it, turning a UTF-8 page into GBK
 * but keeping quotes and spaces. The second takes that raw text and makes it fit to show; an empty
 * cut stays empty through both.
 */
#include "pages/search_page.h"

#include <gtest/gtest.h>

#include <string>

#include "text/codepage.h"

namespace kestrel::test {
namespace {

// Both attribute names are needed, in either case of letters, and the cut ends at the first
// description: "FirstOfTwo" gives "a " with its space and never reaches b.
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

// Outer quotes go before references are decoded, so a quote written as &quot; at the edge
// survives. A quote without its partner is kept as text.
TEST(SynopsisText, TheAttributeValueAsText) {
    const struct {
        const char* name;
        std::string page;  // UTF-8 search page
        std::string expected;
    } cases[] = {
        {"QuotesAndSpaceDropped", "<p data-full=\"一个故事\" data-desc=\"短\">", "一个故事"},
        {"SingleQuotes", "<p data-full='a story'\n\t data-desc=''>", "a story"},
        {"References", "<p data-full=\"他说&quot;走&quot;，It&#39;s &lt;b&gt;\" data-desc=>",
         "他说\"走\"，It's <b>"},
        {"QuoteByReferenceAtTheEdgeStays", "<p data-full=\"&quot;引&quot;\" data-desc=>", "\"引\""},
        {"SpaceInsideQuotes", "<p data-full=\"  x  \" data-desc=>", "x"},
        {"Unquoted", "<p data-full=plain data-desc=>", "plain"},
        {"UnmatchedQuote", "<p data-full=\"open data-desc=>", "\"open"},
        {"OnlyQuotes", "<p data-full=\"\" data-desc=>", ""},
        {"NoDescription", "<p data-full=\"x\">", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(synopsisText(cutSynopsis(c.page)), utf8ToGbk(c.expected)) << c.name;
    }
}

}  // namespace
}  // namespace kestrel::test
