// Cutting title pages: the charset of a page must not change the episode list.
#include "pages/episode_cutting.h"

#include <gtest/gtest.h>

#include "sample-portal/catalogue.h"
#include "sample-portal/pages.h"
#include "text/codepage.h"

namespace kestrel::test {
namespace {

// The page builders write this base into their links, and the film link test checks that the cut
// address begins with it.
const std::string kBase = "http://127.0.0.1:1";

// What the chain of non-film builders lists for a page.
TextList chainAddresses(const std::string& page) {
    // Converted once, so every scheme below cuts the same bytes.
    const std::string text = asProgramText(page);
    // The order is a precedence: the first scheme that finds any item gives the whole answer, and
    // the later ones are not tried.
    for (auto scheme : {EpisodeScheme::Numbered, EpisodeScheme::Year, EpisodeScheme::Sites}) {
        EpisodeCut cut = cutEpisodes(text, scheme);
        if (!cut.items.empty()) return cut.addresses;
    }
    return {};
}

TEST(AsProgramText, ConvertsOnlyPagesThatAreUtf8AndNotDecodedAsGbk) {
    // C3 A9 is valid UTF-8 and also a GBK character: a page declared gbk keeps its bytes.
    const std::string declaredGbk = "<meta charset=\"gbk\">\xC3\xA9";
    const std::string declaredGb2312 = "<meta content=\"text/html; charset=gb2312\">\xC3\xA9";
    // "GBK" in capitals is not decoded by httpRequest; its GBK bytes are not valid UTF-8.
    const std::string capitals = "<meta charset=\"GBK\">" + utf8ToGbk("分页");
    const std::string utf8 = "<meta charset=\"utf-8\">分页";
    const struct {
        std::string page;
        std::string expected;
    } cases[] = {
        {declaredGbk, declaredGbk},
        {declaredGb2312, declaredGb2312},
        {capitals, capitals},
        {utf8, utf8ToGbk(utf8)},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(asProgramText(c.page), c.expected) << c.page;
}

TEST(CutEpisodes, EveryCharsetOfATitlePageGivesTheSameList) {
    const PageCharset charsets[] = {PageCharset::Utf8, PageCharset::Gbk, PageCharset::Gb2312,
                                    PageCharset::GbkCapitals};
    for (const PortalTitle& title : portalTitles()) {
        // Films are left out because the chain holds only the non-film schemes; only first pages
        // are compared.
        if (title.page != 1 || title.category == "dianying") continue;
        SCOPED_TRACE(title.id);
        PortalTitle gbkTitle = title;
        gbkTitle.charset = PageCharset::Gbk;
        // The GBK page is the reference. Its length is checked against the catalogue first, so
        // four lists that are equal but wrong cannot pass.
        const TextList expected = chainAddresses(titlePage(kBase, gbkTitle));
        ASSERT_EQ(static_cast<int>(expected.size()), gbkTitle.expectedEpisodes());
        for (PageCharset charset : charsets) {
            PortalTitle t = title;
            t.charset = charset;
            EXPECT_EQ(chainAddresses(titlePage(kBase, t)), expected)
                << "charset " << static_cast<int>(charset);
        }
    }
}

TEST(CutFilmLink, TheFirstLinkAfterTheMarkerOrNothing) {
    const PortalTitle* withBlock = findTitleById("df001");
    const PortalTitle* without = findTitleById("df003");
    // Both pointers are dereferenced below, so a title gone from the catalogue must stop the test
    // here.
    ASSERT_TRUE(withBlock && without);
    const std::string link = cutFilmLink(asProgramText(titlePage(kBase, *withBlock)));
    // rfind with position 0 matches only at the start, which makes this a "begins with" check; the
    // rest of the address is left open.
    EXPECT_EQ(link.rfind(kBase + "/video/df001/", 0), 0u) << link;
    EXPECT_EQ(cutFilmLink(asProgramText(titlePage(kBase, *without))), "");
}

TEST(CountEpisodes, WhatTheBuildersWouldListForEachCategory) {
    for (const PortalTitle& title : portalTitles()) {
        if (title.page != 1 || title.category == "dianying") continue;
        SCOPED_TRACE(title.id);
        // The category goes in with the text, so the count must agree with what the catalogue
        // expects for that kind of title.
        EXPECT_EQ(countEpisodes(asProgramText(titlePage(kBase, title)), title.category),
                  title.expectedEpisodes());
    }
    const PortalTitle* withBlock = findTitleById("df001");
    const PortalTitle* without = findTitleById("df003");
    ASSERT_TRUE(withBlock && without);
    // A film counts as 1 or 0, by whether its page has a link to cut: df001 has one, while df003
    // gives the empty link seen in the test above.
    EXPECT_EQ(countEpisodes(asProgramText(titlePage(kBase, *withBlock)), "dianying"), 1);
    EXPECT_EQ(countEpisodes(asProgramText(titlePage(kBase, *without)), "dianying"), 0);
    // An empty page counts as no episodes, not as an error.
    EXPECT_EQ(countEpisodes("", "dianshi"), 0);
}

}  // namespace
}  // namespace kestrel::test
