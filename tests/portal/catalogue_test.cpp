#include "sample-portal/catalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrel::test {
namespace {

// The search page finds a title by its name and every page by its id: both must be unique.
TEST(PortalCatalogue, NamesAndIdsAreUnique) {
    std::set<std::string> names, ids;
    for (const auto& t : portalTitles()) {
        EXPECT_TRUE(names.insert(t.title).second) << "duplicate title " << t.title;
        EXPECT_TRUE(ids.insert(t.id).second) << "duplicate id " << t.id;
        EXPECT_EQ(t.title.find('\''), std::string::npos) << "quote in " << t.title;
        EXPECT_EQ(findTitleByName(t.title), &t);
        EXPECT_EQ(findTitleById(t.id), &t);
    }
    EXPECT_EQ(findTitleByName("没有这部剧"), nullptr);
}

TEST(PortalCatalogue, EveryCategoryFillsItsPagesAndNoMore) {
    for (const char* cat : kCategories) {
        for (int page = 1; page <= kPagesPerCategory; ++page) {
            const auto titles = titlesOnPage(cat, page);
            ASSERT_EQ(titles.size(), static_cast<size_t>(kTitlesPerPage)) << cat << page;
            for (int i = 0; i < kTitlesPerPage; ++i) EXPECT_EQ(titles[i]->index, i);
        }
        EXPECT_TRUE(titlesOnPage(cat, 0).empty());
        EXPECT_TRUE(titlesOnPage(cat, kPagesPerCategory + 1).empty());
    }
}

}  // namespace
}  // namespace kestrel::test
