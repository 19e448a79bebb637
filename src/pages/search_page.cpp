#include "pages/search_page.h"

#include "text/ascii.h"
#include "text/character_references.h"
#include "text/codepage.h"
#include "text/extract.h"

namespace kestrel {

std::string cutSynopsis(std::string_view utf8Page) {
    return extractBetween(utf8ToGbk(utf8Page), "data-full=", "data-desc=", 0, true);
}

std::string synopsisText(std::string_view cut) {
    std::string_view value = trimAscii(cut);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = trimAscii(value.substr(1, value.size() - 2));
    }
    return decodeCharacterReferences(value);
}

}  // namespace kestrel
