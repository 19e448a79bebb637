#include "pages/search_page.h"

#include "text/codepage.h"
#include "text/extract.h"

namespace kestrel {

std::string cutSynopsis(std::string_view utf8Page) {
    return extractBetween(utf8ToGbk(utf8Page), "data-full=", "data-desc=", 0, true);
}

}  // namespace kestrel
