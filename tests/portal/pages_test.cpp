// The served pages carry the markers the program cuts them with, read with the program's own
// text utilities.
#include <gtest/gtest.h>

#include <set>

#include "portal_fixture.h"
#include "sample-portal/catalogue.h"
#include "text/codepage.h"
#include "text/extract.h"
#include "text/pattern.h"
#include "text/regex_object.h"

namespace kestrel::test {
namespace {

const std::string kListQuery = "/list.php?cat=all&year=all&act=all&area=all";

std::string listBlock(const std::string& utf8Page) {
    return extractBetween(utf8ToGbk(utf8Page),
                          utf8ToGbk("<div data-block=\"tj-list\" monitor-desc=\"列表\">"),
                          "<div class=\"eb-foot \">", 0, true);
}

TextList titlesIn(const std::string& block) {
    TextList titles;
    regexAllBetween(block, "<span class=\"s1\">", "</span>\r", titles);
    return titles;
}

std::string every(const std::string& utf8) {
    std::string out;
    char buf[4];
    for (unsigned char c : utf8) {
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        out += buf;
    }
    return out;
}

class PortalPages : public PortalTest {};

TEST_F(PortalPages, ListPagesCarryTitlesAndOnePosterPerLine) {
    std::set<std::string> posterBytes;
    for (const char* cat : kCategories) {
        const std::string first = get("/" + std::string(cat) + kListQuery);
        EXPECT_EQ(get("/" + std::string(cat) + kListQuery + "&pageno=1"), first) << cat;
        for (int page = 1; page <= kPagesPerCategory; ++page) {
            SCOPED_TRACE(std::string(cat) + " page " + std::to_string(page));
            const std::string block = listBlock(
                page == 1
                    ? first
                    : get("/" + std::string(cat) + kListQuery + "&pageno=" + std::to_string(page)));
            ASSERT_FALSE(block.empty());
            const auto expected = titlesOnPage(cat, page);
            const TextList titles = titlesIn(block);
            ASSERT_EQ(titles.size(), expected.size());
            TextList posters;
            ASSERT_EQ(extractImageSources(block, posters), static_cast<int>(expected.size()));
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(titles[i], utf8ToGbk(expected[i]->title));
                const std::string ext = expected[i]->poster == PosterFormat::Png ? ".png" : ".jpg";
                EXPECT_EQ(posters[i], portal_->baseUrl() + "/poster/" + expected[i]->id + ext);
            }
            if (page != 1) continue;
            // The posters of the first pages: decodable formats, each one different.
            for (size_t i = 0; i < posters.size(); ++i) {
                auto res = getUrl(posters[i]);
                ASSERT_TRUE(res);
                ASSERT_EQ(res->status, 200);
                const bool png = expected[i]->poster == PosterFormat::Png;
                EXPECT_EQ(res->get_header_value("Content-Type"), png ? "image/png" : "image/jpeg");
                EXPECT_EQ(res->body.substr(0, 4), png ? "\x89PNG" : "\xFF\xD8\xFF\xE0");
                EXPECT_TRUE(posterBytes.insert(res->body).second) << posters[i];
            }
        }
    }
}

TEST_F(PortalPages, PagesOutsideTheCatalogueHaveAnEmptyListBlock) {
    const std::string page2 = get("/dongman" + kListQuery + "&pageno=2");
    EXPECT_EQ(get("/dongman" + kListQuery + "&pageno=002"), page2);
    for (const char* pageno : {"4", "007", "0", "-1", "abc", "99999999999"}) {
        SCOPED_TRACE(pageno);
        const std::string page = get("/dongman" + kListQuery + "&pageno=" + pageno);
        const std::string block = listBlock(page);
        EXPECT_NE(block.find("<ul class=\"list g-clear\">"), std::string::npos);
        EXPECT_TRUE(titlesIn(block).empty());
    }
}

TEST_F(PortalPages, SearchPageIsolatesOneResultAfterADecoy) {
    for (const char* name : {"长河往事", "Blue Harbor", "星际归途", "Robot Kid"}) {
        SCOPED_TRACE(name);
        const PortalTitle* t = findTitleByName(name);
        ASSERT_NE(t, nullptr);
        const std::string page = get("/index.php?kw=" + every(name));
        const size_t decoy = page.find("<div class=\"b-mainpic b-other\">");
        const size_t result = page.find("<div class=\"b-mainpic\">");
        ASSERT_NE(decoy, std::string::npos);
        ASSERT_NE(result, std::string::npos);
        EXPECT_LT(decoy, result);
        const std::string block = page.substr(result, page.find("\r\n</div>", result) - result);
        const std::string titleUrl = portal_->baseUrl() + "/title/" + t->id + ".html";
        TextList links, images;
        extractAllBetween(block, "href=\"", "\"", links);
        extractAllBetween(block, "src=\"", "\"", images);
        ASSERT_FALSE(links.empty());
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(links.back(), titleUrl);
        auto poster = getUrl(images.back());
        ASSERT_TRUE(poster);
        EXPECT_EQ(poster->status, 200);

        // The synopsis: the quoted attribute value and the space before the next attribute.
        const std::string synopsis =
            extractBetween(utf8ToGbk(page), "DATA-FULL=", "data-desc=", 0, true);
        ASSERT_GE(synopsis.size(), 3u);
        EXPECT_EQ(synopsis.front(), '"');
        EXPECT_EQ(synopsis.substr(synopsis.size() - 2), "\" ");
        EXPECT_NE(synopsis.find(utf8ToGbk(name)), std::string::npos);
        EXPECT_NE(synopsis.find("&quot;"), std::string::npos);
    }
}

TEST_F(PortalPages, SearchForAnUnknownTitleHasNoResult) {
    const std::string page = get("/index.php?kw=" + every("不存在的片名"));
    EXPECT_EQ(page.find("<div class=\"b-mainpic\">"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"b-mainpic b-other\">"), std::string::npos);
    EXPECT_NE(page.find("不存在的片名"), std::string::npos);
}

struct Scheme {
    int leading;
    const char* blockLeft;
    int rightLeading;
    const char* blockRight;
    const char* itemLeft;
    const char* itemRight;
    const char* pathLeft;
    const char* pathRight;
};

// The three schemes in the order the program tries them.
const Scheme kSchemes[] = {
    {20, "<div class=\"num-tab-main", 0,
     "<div data-block=\"tj-xiangguan\" class=\"shipin p-mod g-clear \" "
     "monitor-desc=\"相关视频\">",
     "<a data-num=\"", "\" data-daochu=\"to=", "\" href=\"http://", "\">\r\n          "},
    {8, "\t<ul class=\"list w-newfigure-list g-clear js-year-page\" style=\"display:block;\">", 8,
     "<div class=\"juji-page\"><div monitor-desc='分页' id='js-ew-page' "
     "data-block='js-ew-page'  class='ew-page'></div></div>",
     "<li  title='", "' class='w-newfigure w-newfigure-180x153'>", "<a href='http://",
     "' data-daochu=to="},
    {0, "<span class=\"txt\">站点排序：</span>", 40,
     "<div class=\"zd-more-list js-zdmore-wrap g-clear\">", nullptr, nullptr, "\" href=\"http://",
     "\">"},
};

std::string gbkMarker(int leading, const char* utf8) {
    return std::string(static_cast<size_t>(leading), ' ') + utf8ToGbk(utf8);
}

// The addresses the first scheme that finds items gives, as the program stores them.
TextList episodeAddresses(const std::string& page) {
    for (const Scheme& s : kSchemes) {
        const std::string block = extractBetween(page, gbkMarker(s.leading, s.blockLeft),
                                                 gbkMarker(s.rightLeading, s.blockRight));
        TextList items, paths;
        regexAllBetween(block, s.pathLeft, s.pathRight, paths);
        if (s.itemLeft) {
            regexAllBetween(block, gbkMarker(68 * (s.leading == 20), s.itemLeft), s.itemRight,
                            items);
        } else {
            items = paths;
        }
        if (items.empty()) continue;
        EXPECT_EQ(items.size(), paths.size());
        for (auto& p : paths) p = "http://" + p;
        return paths;
    }
    return {};
}

TEST_F(PortalPages, TitlePagesListTheirEpisodesInTheirScheme) {
    for (const PortalTitle& t : portalTitles()) {
        if (t.page != 1) continue;
        SCOPED_TRACE(t.id + " " + t.title);
        auto res = client()->Get("/title/" + t.id + ".html");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        const std::string& page = res->body;

        // The charset as the program reads it from the first 1024 bytes.
        RegexObject re;
        ASSERT_TRUE(re.create("<meta.+?charset=[^\\w]?([-\\w]+)", page.substr(0, 1024)));
        const char* charsets[] = {"utf-8", "gbk", "gb2312", "GBK"};
        EXPECT_EQ(re.subMatch(1, 1), charsets[static_cast<int>(t.charset)]);
        EXPECT_EQ(isValidUtf8(page), t.charset == PageCharset::Utf8);

        TextList addresses;
        if (t.category == "dianying") {
            const std::string segment =
                extractBetween(page, "top-list-btns g-clear", "</a>", 0, true);
            const std::string link = extractBetween(segment, "\" href=\"", "\" class=", 0, true);
            // A film always shows its one item, with an empty address without the block.
            addresses.push_back(link);
            EXPECT_EQ(link.empty(), !t.filmLink);
        } else {
            // The program converts a UTF-8 title page to GBK before it cuts.
            addresses = episodeAddresses(t.charset == PageCharset::Utf8 ? utf8ToGbk(page) : page);
        }
        ASSERT_EQ(static_cast<int>(addresses.size()), t.expectedEpisodes());
        for (const auto& a : addresses) {
            if (a.empty()) continue;
            auto video = getUrl(a);
            ASSERT_TRUE(video);
            EXPECT_EQ(video->status, 200) << a;
        }
        if (t.id == "ds001") {
            ASSERT_EQ(addresses.size(), 40u);
            EXPECT_EQ(addresses[39], portal_->baseUrl() + "/video/ds001/40.html");
        }
    }
}

TEST_F(PortalPages, AControlRequestChangesATitlesEpisodeCountAtRunTime) {
    // One title of each scheme that has a count: numbered tabs, years, sites.
    for (const char* id : {"ds002", "zy002", "dm006"}) {
        SCOPED_TRACE(id);
        const PortalTitle* t = findTitleById(id);
        ASSERT_TRUE(t);
        const std::string page = "/title/" + std::string(id) + ".html";
        auto count = [&] {
            const std::string body = get(page);
            return episodeAddresses(t->charset == PageCharset::Utf8 ? utf8ToGbk(body) : body)
                .size();
        };
        const std::size_t own = count();
        ASSERT_EQ(static_cast<int>(own), t->expectedEpisodes());
        get("/control/episodes?title=" + std::string(id) + "&count=" + std::to_string(own + 2));
        EXPECT_EQ(count(), own + 2);
        get("/control/episodes?title=" + std::string(id) + "&count=-1");
        EXPECT_EQ(count(), own);
    }
    for (const char* bad :
         {"/control/episodes?title=nosuch&count=3", "/control/episodes?title=ds002&count=many",
          "/control/episodes?title=ds002"}) {
        auto res = client()->Get(bad);
        ASSERT_TRUE(res) << bad;
        EXPECT_EQ(res->status, 400) << bad;
    }
}

TEST_F(PortalPages, PublisherPageOffersTheLinesThePlayWindowMustTellApart) {
    TextList tags;
    ASSERT_GT(extractOptionTags(get("/publisher/"), tags), 0);
    std::string joined;
    for (const auto& t : tags) joined += "\r\n" + t;
    TextList lines;
    extractAllBetween(joined, "<option value=\"", "\"", lines);
    const std::string p = portal_->baseUrl() + "/parse/";
    // Space-padded value trimmed, empty value and capitalised tag skipped, capitalised
    // attribute found, another attribute first skipped, the duplicate kept.
    const TextList expected = {
        p + "1/?url=", p + "2/?url=", p + "5/?url=", p + "3/?url=", p + "1/?url="};
    EXPECT_EQ(lines, expected);
    TextList none = {"kept"};
    EXPECT_EQ(extractOptionTags(get("/publisher-empty/"), none), 0);
}

TEST_F(PortalPages, ParsingPagesShowTheAddressTheyWereGiven) {
    const std::string video = portal_->baseUrl() + "/video/ds001/3.html";
    const struct {
        std::string target;
        std::string line;
        std::string shown;
    } cases[] = {
        {"/parse/1/?url=" + video, playLines()[0].name, video},
        {"/parse/10/?url=" + video, playLines()[9].name, video},
        {"/tong.php?url=" + video, "内置线路", video},
        // The whole rest of the query, also past an ampersand.
        {"/parse/2/?url=http://elsewhere.example/v?id=1&t=2", playLines()[1].name,
         "http://elsewhere.example/v?id=1&amp;t=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string page = get(c.target);
        EXPECT_EQ(extractBetween(page, "<h1 id=\"playing\">", "</h1>"), c.shown);
        EXPECT_EQ(extractBetween(page, "<p id=\"line\">", "</p>"), c.line);
        // The episode plays as a real video.
        EXPECT_NE(page.find("src=\"/media/episode.mp4\""), std::string::npos);
    }
    auto res = client()->Get("/parse/99/?url=" + video);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST_F(PortalPages, ListingAnswersOnlyWithTheConfiguredCookie) {
    const std::string cookie = kDefaultListingCookie;
    const struct {
        const char* label;
        httplib::Headers headers;
        int options;
    } cases[] = {
        {"no cookie", {}, 0},
        {"another cookie", {{"Cookie", "PHPSESSID=other"}}, 0},
        {"cut short", {{"Cookie", cookie.substr(0, cookie.size() - 1)}}, 0},
        {"configured", {{"Cookie", cookie}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextList tags;
        const std::string page = get("/listing/", c.headers);
        extractOptionTags(page, tags);
        ASSERT_EQ(static_cast<int>(tags.size()), c.options);
        if (c.options == 0) continue;
        // A, B and C in page order.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NE(tags[i].find("/parse/" + std::to_string(7 + i) + "/"), std::string::npos);
        }
    }
    TextList fallback;
    EXPECT_GE(extractOptionTags(get("/fallback/"), fallback), 1);
}

TEST(PortalListing, AnotherConfiguredCookieReplacesTheDefault) {
    PortalOptions options;
    options.listingCookie = "token=abc";
    SamplePortal portal(options);
    ASSERT_GT(portal.start(0), 0);
    httplib::Client c("127.0.0.1", portal.port());
    for (const auto& [cookie, options] :
         {std::pair<std::string, int>{kDefaultListingCookie, 0}, {"a=1; token=abc", 3}}) {
        auto res = c.Get("/listing/", {{"Cookie", cookie}});
        ASSERT_TRUE(res);
        TextList tags;
        EXPECT_EQ(extractOptionTags(res->body, tags), options) << cookie;
    }
}

}  // namespace
}  // namespace kestrel::test
