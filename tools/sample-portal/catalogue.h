// What the sample portal holds: the titles of the four categories, how each title page lists its
// episodes, and the play lines. Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

enum class PageCharset {
    Utf8,         // <meta charset="utf-8">
    Gbk,          // GBK bytes, <meta charset="gbk">
    Gb2312,       // GBK bytes, content="text/html; charset=gb2312"
    GbkCapitals,  // GBK bytes, <meta charset="GBK">
};

enum class PosterFormat { Png, Jpeg };

struct PortalTitle {
    std::string id;        // letters and digits; names the title, poster and video pages
    std::string category;  // dianshi, dianying, zongyi, dongman
    std::string title;
    std::string synopsis;
    int page = 1;   // catalogue page, from 1
    int index = 0;  // position on that page, from 0
    PageCharset charset = PageCharset::Utf8;
    PosterFormat poster = PosterFormat::Png;
    // Blocks the title page carries; a page can carry several.
    bool filmLink = false;      // "top-list-btns g-clear" with the play link
    int numberedTabs = 0;       // items of the numbered tab block
    int tabIndent = 20;         // leading spaces of that block (the marker needs 20)
    bool tabsFromZero = false;  // data-num counts from 0 and skips numbers
    int yearItems = 0;          // items of the year list
    int siteLinks = 0;          // links of the site list
    // What the program's episode chain shows for this title: films one item; otherwise the
    // first of tabs, year list and site list that the page's bytes let the markers find.
    int expectedEpisodes() const;
};

inline constexpr int kTitlesPerPage = 30;
inline constexpr int kPagesPerCategory = 3;
inline constexpr const char* kCategories[] = {"dianshi", "dianying", "zongyi", "dongman"};

const std::vector<PortalTitle>& portalTitles();
const PortalTitle* findTitleByName(std::string_view title);
const PortalTitle* findTitleById(std::string_view id);
// The titles of one catalogue page, in page order; empty beyond the last page.
std::vector<const PortalTitle*> titlesOnPage(std::string_view category, int page);

struct PlayLine {
    int number;        // the parsing page /parse/<number>/?url=
    std::string name;  // shown by the parsing page
};
const std::vector<PlayLine>& playLines();

}  // namespace kestrel
