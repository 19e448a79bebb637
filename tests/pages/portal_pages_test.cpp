// The catalogue and search pages the sample portal serves, cut as the program cuts them: every
// title and poster of a list page, in page order, and the synopsis of a search result.
#include <gtest/gtest.h>

#include "pages/list_page.h"
#include "pages/search_page.h"
#include "sample-portal/catalogue.h"
#include "sample-portal/pages.h"
#include "text/codepage.h"

namespace kestrel::test {
namespace {

const std::string kBase = "http://127.0.0.1:1";

TEST(PortalListPages, EveryTitleWithItsPosterInPageOrder) {
    for (const char* category : kCategories) {
        for (int page = 1; page <= kPagesPerCategory + 1; ++page) {
            SCOPED_TRACE(std::string(category) + " page " + std::to_string(page));
            TextList expectedTitles, expectedPosters;
            for (const PortalTitle* t : titlesOnPage(category, page)) {
                expectedTitles.push_back(utf8ToGbk(t->title));
                expectedPosters.push_back(posterUrl(kBase, *t));
            }
            const std::string block = cutListBlock(listPage(kBase, category, page));
            TextList titles, posters;
            cutGridTitles(block, titles);
            cutPosterAddresses(block, posters);
            EXPECT_EQ(titles, expectedTitles);
            EXPECT_EQ(posters, expectedPosters);
        }
    }
}

TEST(PortalSearchPages, TheSynopsisOfTheTitleFound) {
    for (const PortalTitle& title : portalTitles()) {
        const std::string synopsis = cutSynopsis(searchPage(kBase, title.title, &title));
        EXPECT_NE(synopsis.find(utf8ToGbk(htmlEscape(title.synopsis))), std::string::npos)
            << title.id;
    }
    EXPECT_EQ(cutSynopsis(searchPage(kBase, "nothing", nullptr)), "");
}

}  // namespace
}  // namespace kestrel::test
