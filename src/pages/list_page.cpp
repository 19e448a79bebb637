#include "pages/list_page.h"

#include "text/codepage.h"
#include "text/extract.h"
#include "text/pattern.h"

namespace kestrel {

// <div data-block="tj-list" monitor-desc="列表">
const std::string kListBlockLeft = "<div data-block=\"tj-list\" monitor-desc=\"\xC1\xD0\xB1\xED\">";
// The list block ends at the page footer; its class carries a trailing space.
const std::string kListBlockRight = "<div class=\"eb-foot \">";

const std::string kTitleLeft = "<span class=\"s1\">";
const std::string kTitleRight = "</span>\r";

std::string cutListBlock(std::string_view utf8Page) {
    return extractBetween(utf8ToGbk(utf8Page), kListBlockLeft, kListBlockRight, 0, true);
}

int cutGridTitles(std::string_view listBlock, TextList& titles) {
    return regexAllBetween(listBlock, kTitleLeft, kTitleRight, titles);
}

int cutPosterAddresses(std::string_view listBlock, TextList& addresses) {
    return extractImageSources(listBlock, addresses);
}

}  // namespace kestrel
