#include "pages/search_page.h"

#include "text/character_references.h"
#include "text/codepage.h"
#include "text/extract.h"

namespace kestrel {

namespace {

// ASCII white space; none of these bytes is ever the second byte of a GBK pair.
std::string_view trimWhiteSpace(std::string_view text) {
    constexpr std::string_view kWhite = " \t\r\n\f\v";
    const std::size_t begin = text.find_first_not_of(kWhite);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(kWhite) - begin + 1);
}

}  // namespace

std::string cutSynopsis(std::string_view utf8Page) {
    return extractBetween(utf8ToGbk(utf8Page), "data-full=", "data-desc=", 0, true);
}

std::string synopsisText(std::string_view cut) {
    std::string_view value = trimWhiteSpace(cut);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = trimWhiteSpace(value.substr(1, value.size() - 2));
    }
    return decodeCharacterReferences(value);
}

}  // namespace kestrel
