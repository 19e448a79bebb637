#include "sample-portal/pages.h"

#include <unicode/ucnv.h>

#include <vector>

#include "sample-portal/players.h"

namespace kestrel {

namespace {

// listFrame writes this mark before the titles and kListRight after them. The second one opens the
// foot that follows the list, so it is no closing tag of the first. noMarkersPage has neither.
constexpr const char* kListLeft = "<div data-block=\"tj-list\" monitor-desc=\"列表\">";
constexpr const char* kListRight = "<div class=\"eb-foot \">";
// Follows the category in the path. It already holds the question mark, which lets listPageUrl add
// the page number with an ampersand.
constexpr const char* kQuery = "/list.php?cat=all&year=all&act=all&area=all";

const char* categoryName(std::string_view category) {
    if (category == "dianshi") return "电视剧";
    if (category == "dianying") return "电影";
    if (category == "zongyi") return "综艺";
    if (category == "dongman") return "动漫";
    return "未知";
}

// n must not be negative: the cast would turn it into an enormous length.
std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The episode goes into the path as it is. Callers pass plain numbers or short site codes such as
// "qq2".
std::string videoUrl(const std::string& base, const PortalTitle& t, const std::string& episode) {
    return base + "/video/" + t.id + "/" + episode + ".html";
}

// metaCharset is a complete meta tag and goes in raw, while title is escaped here, so callers pass
// it as plain text; escaping it beforehand would show entities in the title. The body element
// stays open until footer closes it.
std::string header(const std::string& base, std::string_view metaCharset, std::string_view title) {
    std::string h = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n";
    h += metaCharset;
    h += "\r\n<title>";
    h += htmlEscape(title);
    h += "</title>\r\n<link rel=\"stylesheet\" href=\"" + base + "/static/site.css\">\r\n";
    h += "</head>\r\n<body>\r\n<div class=\"g-header\">\r\n<a class=\"logo\" href=\"" + base +
         "/\">视频大全</a>\r\n<ul class=\"nav\">\r\n";
    for (const char* c : kCategories) {
        h += "<li><a href=\"" + base + "/" + c + kQuery + "\">" + categoryName(c) + "</a></li>\r\n";
    }
    h += "</ul>\r\n</div>\r\n";
    return h;
}

const char* footer =
    "<div class=\"g-footer\">\r\n<p>本站为本地样例站点</p>\r\n</div>\r\n</body>\r\n</html>\r\n";

std::string listItem(const std::string& base, const PortalTitle& t) {
    std::string s = "<li class=\"item\">\r\n";
    s += "<a href=\"" + titleUrl(base, t) + "\" class=\"js-tongjic\">\r\n";
    s += "<div class=\"cover g-playicon\">\r\n";
    // One img element per line: the program takes one image address per line.
    s += "<img src=\"" + posterUrl(base, t) + "\" alt=\"" + htmlEscape(t.title) + "\">\r\n";
    // Films show a fixed hint; the other categories show the newest episode. The lower bound of 1
    // below keeps a title that expects no episodes from reading "更新至0集".
    if (t.category == "dianying") {
        s += "<span class=\"hint\">HD</span>\r\n";
    } else {
        s += "<span class=\"hint\">更新至" + std::to_string(std::max(t.expectedEpisodes(), 1)) +
             "集</span>\r\n";
    }
    s += "</div>\r\n<div class=\"detail\">\r\n<p class=\"title g-clear\">\r\n";
    s += "<span class=\"s1\">" + htmlEscape(t.title) + "</span>\r\n";
    // Makes up a score from the index, so a title shows the same one on each request: index 7
    // gives 6 + 3 and 7, which reads 9.7. The results lie between 6.0 and 9.9.
    s += "<span class=\"s2\">" + std::to_string(6 + t.index % 4) + "." +
         std::to_string(t.index % 10) + "</span>\r\n";
    s += "</p>\r\n</div>\r\n</a>\r\n</li>\r\n";
    return s;
}

// Wraps ready-made list items in the full page. items may be empty: both marks are still written,
// so an empty list differs from a page without a list.
std::string listFrame(const std::string& base, std::string_view category, int page,
                      const std::string& items) {
    std::string s =
        header(base, "<meta charset=\"utf-8\">",
               std::string(categoryName(category)) + "大全-第" + std::to_string(page) + "页");
    // Without a page argument listPageUrl leaves the page number out, so this link is the bare
    // form of the first page's address.
    s += "<div class=\"s-filter\">\r\n<a class=\"on\" href=\"" + listPageUrl(base, category) +
         "\">全部</a>\r\n</div>\r\n";
    s += kListLeft;
    s += "\r\n<ul class=\"list g-clear\">\r\n";
    s += items;
    s += "</ul>\r\n</div>\r\n";
    s += kListRight;
    s += "\r\n<div class=\"ew-page\">\r\n";
    if (page > 1) {
        s += "<a href=\"" + listPageUrl(base, category, page - 1) + "\">上一页</a>\r\n";
    }
    // Written whatever the page number, even past the last page, so this link is no sign that more
    // titles follow.
    s += "<a href=\"" + listPageUrl(base, category, page + 1) + "\">下一页</a>\r\n";
    // Closes the page links and then the foot that kListRight opened.
    s += "</div>\r\n</div>\r\n";
    s += footer;
    return s;
}

// Names the charset in several spellings: two letter cases of gbk and the older http-equiv form
// for gb2312. The result has to agree with the bytes from titlePage and the header from
// titleContentType, so a new charset has to be considered in all three.
std::string metaFor(PageCharset cs) {
    switch (cs) {
        case PageCharset::Utf8:
            return "<meta charset=\"utf-8\">";
        case PageCharset::Gbk:
            return "<meta charset=\"gbk\">";
        case PageCharset::Gb2312:
            return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">";
        case PageCharset::GbkCapitals:
            return "<meta charset=\"GBK\">";
    }
    return {};
}

std::string filmBlock(const std::string& base, const PortalTitle& t) {
    std::string s = "<div class=\"top-list-btns g-clear\">\r\n";
    // A film has one play link, which leads to episode 1.
    s += "<a data-daochu=\"to=qq\" href=\"" + videoUrl(base, t, "1") +
         "\" class=\"btn-play js-playbtn\">立即播放</a>\r\n";
    s += "<a class=\"btn-fav\" href=\"" + titleUrl(base, t) + "#fav\">收藏</a>\r\n</div>\r\n";
    return s;
}

// The indentation of the opening tag comes from the title, while the other depths are fixed. The
// link text stands on a line of its own, after the line with the address.
std::string numberedBlock(const std::string& base, const PortalTitle& t) {
    std::string s = spaces(t.tabIndent) +
                    "<div class=\"num-tab-main g-clear js-tab\" style=\"display:block;\">\r\n";
    s += spaces(24) + "<div class=\"num-tab-btns\">\r\n";
    int number = t.tabsFromZero ? 0 : 1;
    for (int i = 0; i < t.numberedTabs; ++i) {
        std::string ep = std::to_string(number);
        s += spaces(68) + "<a data-num=\"" + ep + "\" data-daochu=\"to=qq\" href=\"" +
             videoUrl(base, t, ep) + "\">\r\n" + spaces(10) + "第" + ep + "集</a>\r\n";
        // Counting from zero, the step is 2 after each second tab, which leaves gaps: six tabs are
        // numbered 0, 1, 3, 4, 6, 7. Otherwise they run 1, 2, 3 without gaps.
        number += (t.tabsFromZero && i % 2 == 1) ? 2 : 1;
    }
    s += spaces(24) + "</div>\r\n" + spaces(20) + "</div>\r\n";
    return s;
}

// Adds links to other titles of the category, so a title page holds title addresses beside its own
// episode links.
std::string relatedBlock(const std::string& base, const PortalTitle& t) {
    std::string s =
        "<div data-block=\"tj-xiangguan\" class=\"shipin p-mod g-clear \" "
        "monitor-desc=\"相关视频\">\r\n<h2>相关视频</h2>\r\n<ul>\r\n";
    for (const auto* other : titlesOnPage(t.category, 1)) {
        // Ends the loop instead of skipping, which relies on the page listing its titles in index
        // order.
        if (other->index >= 3) break;
        if (other->id == t.id) continue;
        s += "<li><a class=\"rel\" href=\"" + titleUrl(base, *other) + "\">" +
             htmlEscape(other->title) + "</a></li>\r\n";
    }
    s += "</ul>\r\n</div>\r\n";
    return s;
}

std::string yearBlock(const std::string& base, const PortalTitle& t) {
    std::string s = spaces(8) +
                    "\t<ul class=\"list w-newfigure-list g-clear js-year-page\" "
                    "style=\"display:block;\">\r\n";
    for (int i = 1; i <= t.yearItems; ++i) {
        std::string ep = std::to_string(i);
        // Mixes single-quoted and unquoted attributes with the double quotes used elsewhere. The
        // title stands inside single quotes here, which works because htmlEscape also replaces the
        // apostrophe.
        s += "<li  title='第" + ep + "期 " + htmlEscape(t.title) +
             "' class='w-newfigure w-newfigure-180x153'><a href='" + videoUrl(base, t, ep) +
             "' data-daochu=to=qq class='js-link'><div class='w-newfigure-imglink'>" +
             "<span class='w-newfigure-hint'>2017-0" + std::to_string(1 + i % 9) + "-1" +
             std::to_string(i % 10) + "</span></div></a></li>\r\n";
    }
    s += spaces(8) + "</ul>\r\n";
    s += spaces(8) +
         "<div class=\"juji-page\"><div monitor-desc='分页' id='js-ew-page' "
         "data-block='js-ew-page'  class='ew-page'></div></div>\r\n";
    return s;
}

// Links are named by site instead of by number, going round the six sites as often as siteLinks
// asks.
std::string siteBlock(const std::string& base, const PortalTitle& t) {
    static const char* sites[][2] = {{"qq", "腾讯视频"},   {"youku", "优酷"}, {"iqiyi", "爱奇艺"},
                                     {"sohu", "搜狐视频"}, {"letv", "乐视"},  {"pptv", "PPTV"}};
    std::string s = "<div class=\"zd-sort g-clear\">\r\n<span class=\"txt\">站点排序：</span>\r\n";
    for (int i = 0; i < t.siteLinks; ++i) {
        const auto& site = sites[i % 6];
        // From the second round on a number is added, so that no two links share an address: i = 0
        // gives "qq", i = 6 gives "qq2" and i = 12 gives "qq3".
        std::string ep = std::string(site[0]) + (i >= 6 ? std::to_string(i / 6 + 1) : "");
        s += "<a class=\"site-item\" data-site=\"" + ep + "\" href=\"" + videoUrl(base, t, ep) +
             "\">" + site[1] + "</a>\r\n";
    }
    s += "</div>\r\n" + spaces(40) +
         "<div class=\"zd-more-list js-zdmore-wrap g-clear\">\r\n</div>\r\n";
    return s;
}

}  // namespace

// All three arguments go in raw. Title and options must already be valid HTML, and meta is a
// complete tag as in header.
std::string optionPage(const std::string& title, const std::string& meta,
                       const std::string& options) {
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n" + meta + "\r\n<title>" + title +
           "</title>\r\n</head>\r\n<body>\r\n<h1>" + title +
           "</h1>\r\n<form>\r\n<select id=\"jiekou\" name=\"jiekou\">\r\n" + options +
           "</select>\r\n</form>\r\n</body>\r\n</html>\r\n";
}

// The value breaks off after "url=", which leaves room for an address to be appended. The name is
// not escaped.
std::string lineOption(const std::string& base, int number, std::string_view name) {
    return "<option value=\"" + base + "/parse/" + std::to_string(number) + "/?url=\">" +
           std::string(name) + "</option>\r\n";
}

std::string jsString(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Converts in two passes, the first only to learn the length. An empty result stands for a failed
// conversion as well as for empty input.
std::string toGbkBytes(std::string_view utf8) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t need = ucnv_convert("windows-936", "UTF-8", nullptr, 0, utf8.data(),
                                static_cast<int32_t>(utf8.size()), &err);
    // With no output buffer ICU reports an overflow and still returns the needed length, so that
    // one error is the expected outcome here.
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
    std::string out(static_cast<size_t>(need) + 1, '\0');
    // ICU functions return at once when handed an error code that already holds a failure, so the
    // overflow from the first pass has to be cleared.
    err = U_ZERO_ERROR;
    int32_t got = ucnv_convert("windows-936", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                               utf8.data(), static_cast<int32_t>(utf8.size()), &err);
    if (U_FAILURE(err)) return {};
    // Drops the extra byte that gave ICU room for its terminating zero, which would otherwise be
    // sent with the page.
    out.resize(static_cast<size_t>(got));
    return out;
}

// Replacing both kinds of quotes makes the result fit for text and for quoted attributes alike.
// Going byte by byte is enough for UTF-8, whose multi-byte characters contain none of these five.
// Escape a text once only: a second pass turns "&amp;" into "&amp;amp;".
std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string posterUrl(const std::string& base, const PortalTitle& t) {
    return base + "/poster/" + t.id + (t.poster == PosterFormat::Png ? ".png" : ".jpg");
}

std::string titleUrl(const std::string& base, const PortalTitle& t) {
    return base + "/title/" + t.id + ".html";
}

std::string listPageUrl(const std::string& base, std::string_view category, int page) {
    std::string url = base + "/" + std::string(category) + kQuery;
    // Page 0 stands for no page number at all, while page 1 is written out as "&pageno=1".
    if (page != 0) url += "&pageno=" + std::to_string(page);
    return url;
}

std::string listPage(const std::string& base, std::string_view category, int page) {
    std::string items;
    for (const auto* t : titlesOnPage(category, page)) items += listItem(base, *t);
    return listFrame(base, category, page, items);
}

// Reaches any count by repeating the category's titles: with 3 titles and a count of 7, the first
// appears three times and the others twice. The result calls itself page 1.
std::string manyTitlesListPage(const std::string& base, std::string_view category, int count) {
    std::vector<const PortalTitle*> pool;
    for (const auto& t : portalTitles()) {
        if (t.category == category) pool.push_back(&t);
    }
    std::string items;
    // The test for an empty pool also guards the remainder below, which would otherwise divide by
    // zero for a category without titles.
    for (int i = 0; i < count && !pool.empty(); ++i)
        items += listItem(base, *pool[i % pool.size()]);
    return listFrame(base, category, 1, items);
}

std::string searchPage(const std::string& base, std::string_view keyword,
                       const PortalTitle* title) {
    std::string s = header(base, "<meta charset=\"utf-8\">", std::string(keyword) + "_搜索结果");
    s += "<div class=\"so-box\">\r\n<form action=\"" + base +
         "/index.php\" method=\"get\">\r\n<input type=\"text\" name=\"kw\" value=\"" +
         htmlEscape(keyword) +
         "\">\r\n<input type=\"submit\" value=\"搜索\">\r\n</form>\r\n</div>\r\n";
    // A promotion that looks like a result; its class names a second class.
    s += "<div class=\"b-mainpic b-other\">\r\n<a href=\"" + base +
         "/title/promo.html\"><img src=\"" + base +
         "/poster/promo.png\" alt=\"推广\"></a>\r\n</div>\r\n";
    // Without a result the page still has the promotion above, but no block whose class is exactly
    // b-mainpic.
    if (!title) {
        s += "<div class=\"so-empty\">\r\n<p>抱歉，没有找到与“" + htmlEscape(keyword) +
             "”相关的结果。</p>\r\n</div>\r\n";
        return s + footer;
    }
    const PortalTitle& t = *title;
    s += "<div class=\"result-box g-clear\">\r\n";
    s += "<div class=\"b-mainpic\">\r\n<a href=\"" + titleUrl(base, t) +
         "\" class=\"g-playicon\"><img src=\"" + posterUrl(base, t) + "\" alt=\"" +
         htmlEscape(t.title) + "\"></a>\r\n";
    s += "<div class=\"b-title\"><a href=\"" + titleUrl(base, t) + "\">" + htmlEscape(t.title) +
         "</a></div>\r\n</div>\r\n";
    s += "<div class=\"b-info\">\r\n<h3>" + htmlEscape(t.title) + "</h3>\r\n";
    // data-desc holds the synopsis up to its first full-width colon, or all of it when there is
    // none, while data-full and the text hold the whole. find gives the byte where the colon
    // starts, so the cut does not split a character.
    s += "<p class=\"b-desc\" data-full=\"" + htmlEscape(t.synopsis) + "\" data-desc=\"" +
         htmlEscape(t.synopsis.substr(0, t.synopsis.find("：") == std::string::npos
                                             ? t.synopsis.size()
                                             : t.synopsis.find("："))) +
         "\">" + htmlEscape(t.synopsis) + "</p>\r\n</div>\r\n</div>\r\n";
    // A later block with the exact class: only the first one is the result.
    s += "<div class=\"so-more\">\r\n<div class=\"b-mainpic\">\r\n<a href=\"" + base +
         "/title/promo.html\"><img src=\"" + base +
         "/poster/promo.png\" alt=\"推广\"></a>\r\n</div>\r\n</div>\r\n";
    return s + footer;
}

std::string titlePage(const std::string& base, const PortalTitle& t) {
    std::string s = header(base, metaFor(t.charset), t.title + "-在线观看");
    s += "<div class=\"s-top-info g-clear\">\r\n<h1>" + htmlEscape(t.title) +
         "</h1>\r\n<p class=\"cat\">" + categoryName(t.category) + "</p>\r\n<p class=\"desc\">" +
         htmlEscape(t.synopsis) + "</p>\r\n</div>\r\n";
    // Each block but the related one depends on the title's own fields, so a page can carry
    // several kinds of episode links or none. The related titles stand between the numbered tabs
    // and the yearly list.
    if (t.filmLink) s += filmBlock(base, t);
    if (t.numberedTabs > 0) s += numberedBlock(base, t);
    s += relatedBlock(base, t);
    if (t.yearItems > 0) s += yearBlock(base, t);
    if (t.siteLinks > 0) s += siteBlock(base, t);
    s += footer;
    // Converted once, as a whole, after the UTF-8 literals and the title's text have been joined;
    // converting single parts would mix two encodings in one page.
    return t.charset == PageCharset::Utf8 ? s : toGbkBytes(s);
}

std::string titleContentType(const PortalTitle& t) {
    switch (t.charset) {
        case PageCharset::Utf8:
            return "text/html; charset=utf-8";
        case PageCharset::Gb2312:
            return "text/html; charset=gb2312";
        // Covers both spellings of gbk, which differ only in the page's own meta tag.
        default:
            return "text/html; charset=gbk";
    }
}

std::string promoPage(const std::string& base) {
    return header(base, "<meta charset=\"utf-8\">", "推广") +
           "<div class=\"promo\">\r\n<p>会员限时特惠</p>\r\n</div>\r\n" + footer;
}

// Sent as UTF-8 even for a title whose own page is GBK. The title goes to header unescaped,
// because header escapes it, but is escaped here for the heading.
std::string videoPage(const std::string& base, const PortalTitle& t, std::string_view episode) {
    return header(base, "<meta charset=\"utf-8\">", t.title + " " + std::string(episode)) +
           "<div class=\"player\">\r\n<h1 id=\"episode\">" + htmlEscape(t.title) + " " +
           htmlEscape(episode) + "</h1>\r\n<div class=\"screen\">视频播放区</div>\r\n</div>\r\n" +
           footer;
}

// Lists play lines in deliberately uneven markup. Line number N takes its name from lines[N - 1],
// and the options do not follow the order of the numbers.
std::string publisherPage(const std::string& base) {
    const auto& lines = playLines();
    std::string o;
    o += lineOption(base, 1, lines[0].name);
    // The value has a space at each end, inside the quotes, that is not part of the address.
    o += "<option value=\" " + base + "/parse/2/?url= \">" + lines[1].name + "</option>\r\n";
    o += "<option value=\"\">请选择线路</option>\r\n";
    // The tag pattern is case-sensitive: this one is no line.
    o += "<OPTION value=\"" + base + "/parse/4/?url=\">" + lines[3].name + "</OPTION>\r\n";
    // Here the tag is in small letters and only the attribute name is in capitals.
    o += "<option VALUE=\"" + base + "/parse/5/?url=\">" + lines[4].name + "</option>\r\n";
    // Another attribute stands between the tag name and value.
    o += "<option selected value=\"" + base + "/parse/6/?url=\">" + lines[5].name + "</option>\r\n";
    o += lineOption(base, 3, lines[2].name);
    // Repeats the first option exactly, so the same line occurs twice on the page.
    o += lineOption(base, 1, lines[0].name);
    return optionPage("Kestrel 播放线路", "<meta charset=\"utf-8\">", o);
}

// A complete page whose select element has no options. The base is not needed, as there is no
// address to build.
std::string publisherEmptyPage(const std::string&) {
    return optionPage("Kestrel 播放线路", "<meta charset=\"utf-8\">", "");
}

std::string parsingPage(std::string_view lineName, std::string_view address) {
    std::string s = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>" +
                    htmlEscape(lineName) + "</title>\r\n";
    s += "<style>body{margin:0;background:#111;color:#eee;font-family:sans-serif}"
         "h1{font-size:14px;margin:4px}p{margin:4px}</style>\r\n</head>\r\n<body>\r\n";
    s += "<h1 id=\"playing\">" + htmlEscape(address) + "</h1>\r\n";
    s += "<p id=\"line\">" + htmlEscape(lineName) + "</p>\r\n";
    // The episode itself, as the parsing site's player shows it.
    s += episodeVideoMarkup();
    s += "</body>\r\n</html>\r\n";
    return s;
}

std::string listingPage(const std::string& base, bool withOptions) {
    const std::string meta =
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">";
    // Without options the page asks for a login and has no select element at all, unlike
    // publisherEmptyPage, which keeps an empty one.
    if (!withOptions) {
        return toGbkBytes("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n" + meta +
                          "\r\n<title>线路列表</title>\r\n</head>\r\n<body>\r\n"
                          "<p>请先登录后查看线路。</p>\r\n</body>\r\n</html>\r\n");
    }
    const auto& lines = playLines();
    return toGbkBytes(optionPage("线路列表", meta,
                                 lineOption(base, 7, lines[6].name) +
                                     lineOption(base, 8, lines[7].name) +
                                     lineOption(base, 9, lines[8].name)));
}

// Offers a single line, number 10, so playLines must hold at least ten entries.
std::string fallbackPage(const std::string& base) {
    return optionPage("后备线路", "<meta charset=\"utf-8\">",
                      lineOption(base, 10, playLines()[9].name));
}

std::string forumPage(const std::string& base) {
    return header(base, "<meta charset=\"utf-8\">", "论坛") +
           "<div class=\"forum\">\r\n<p>欢迎来到论坛。</p>\r\n</div>\r\n" + footer;
}

std::string indexPage(const std::string& base) {
    std::string s = header(base, "<meta charset=\"utf-8\">", "样例视频站");
    s += "<ul class=\"sections\">\r\n";
    s += "<li><a href=\"" + base + "/publisher/\">播放线路 (publisher)</a></li>\r\n";
    s += "<li><a href=\"" + base + "/listing/\">线路列表 (listing)</a></li>\r\n";
    s += "<li><a href=\"" + base + "/fallback/\">后备线路 (fallback)</a></li>\r\n";
    s += "<li><a href=\"" + base + "/lines/publisher/\">故障线路 (failing lines)</a></li>\r\n";
    s += "</ul>\r\n";
    return s + footer;
}

// Built without header, so it has neither the navigation links nor the list marks, yet it is a
// well-formed page with ordinary text.
std::string noMarkersPage() {
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
           "<title>维护中</title>\r\n</head>\r\n<body>\r\n<p>网站维护中，请稍后再来。</p>\r\n"
           "</body>\r\n</html>\r\n";
}

// Needs no base, because it links to nothing. The reason goes in unescaped, so callers must pass
// text without markup characters.
std::string errorPage(int status, std::string_view reason) {
    std::string code = std::to_string(status);
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>" + code +
           " " + std::string(reason) + "</title>\r\n</head>\r\n<body>\r\n<h1>" + code + " " +
           std::string(reason) + "</h1>\r\n</body>\r\n</html>\r\n";
}

}  // namespace kestrel
