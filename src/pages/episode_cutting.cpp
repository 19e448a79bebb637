#include "pages/episode_cutting.h"

#include "text/charset.h"
#include "text/codepage.h"
#include "text/pattern.h"

namespace kestrel {

namespace {

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

struct SchemeMarkers {
    std::string blockLeft, blockRight, itemLeft, itemRight, pathLeft, pathRight;
};

// Markers are GBK, as the pages they are matched against.
const SchemeMarkers& markersOf(EpisodeScheme scheme) {
    static const SchemeMarkers numbered{
        spaces(20) + "<div class=\"num-tab-main",
        utf8ToGbk("<div data-block=\"tj-xiangguan\" class=\"shipin p-mod g-clear \" "
                  "monitor-desc=\"相关视频\">"),
        spaces(68) + "<a data-num=\"",
        "\" data-daochu=\"to=",
        "\" href=\"http://",
        "\">\r\n" + spaces(10)};
    static const SchemeMarkers year{
        spaces(8) +
            "\t<ul class=\"list w-newfigure-list g-clear js-year-page\" "
            "style=\"display:block;\">",
        spaces(8) + utf8ToGbk("<div class=\"juji-page\"><div monitor-desc='分页' id='js-ew-page' "
                              "data-block='js-ew-page'  class='ew-page'></div></div>"),
        "<li  title='",
        "' class='w-newfigure w-newfigure-180x153'>",
        "<a href='http://",
        "' data-daochu=to="};
    static const SchemeMarkers sites{
        utf8ToGbk("<span class=\"txt\">站点排序：</span>"),
        spaces(40) + "<div class=\"zd-more-list js-zdmore-wrap g-clear\">",
        "",
        "",
        "\" href=\"http://",
        "\">"};
    switch (scheme) {
        case EpisodeScheme::Numbered:
            return numbered;
        case EpisodeScheme::Year:
            return year;
        case EpisodeScheme::Sites:
            break;
    }
    return sites;
}

}  // namespace

std::string asProgramText(const std::string& page) {
    if (page.empty() || declaresGbk(page) || !isValidUtf8(page)) return page;
    return utf8ToGbk(page);
}

std::string cutFilmLink(const std::string& page) {
    const std::string segment = extractBetween(page, "top-list-btns g-clear", "</a>", 0, true);
    return extractBetween(segment, "\" href=\"", "\" class=", 0, true);
}

EpisodeCut cutEpisodes(const std::string& page, EpisodeScheme scheme) {
    const SchemeMarkers& m = markersOf(scheme);
    const std::string block = extractBetween(page, m.blockLeft, m.blockRight);
    EpisodeCut cut;
    TextList paths;
    regexAllBetween(block, m.pathLeft, m.pathRight, paths);
    if (scheme == EpisodeScheme::Sites) {
        cut.items = paths;
    } else {
        regexAllBetween(block, m.itemLeft, m.itemRight, cut.items);
    }
    for (const auto& p : paths) cut.addresses.push_back("http://" + p);
    return cut;
}

int countEpisodes(const std::string& page, const std::string& category) {
    if (category == "dianying") return cutFilmLink(page).empty() ? 0 : 1;
    for (const EpisodeScheme scheme :
         {EpisodeScheme::Numbered, EpisodeScheme::Year, EpisodeScheme::Sites}) {
        const EpisodeCut cut = cutEpisodes(page, scheme);
        if (!cut.items.empty()) return static_cast<int>(cut.items.size());
    }
    return 0;
}

}  // namespace kestrel
