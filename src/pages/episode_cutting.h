// What the episode builders cut out of a title page, apart from the list they fill: the page as
// program text, the film link and the three episode schemes. No Qt; safe on any thread.
#pragma once

#include <string>

#include "text/extract.h"

namespace kestrel {

// A title page as httpRequest returned it, as GBK bytes: a page that httpRequest did not decode
// as GBK (by its declared charset) and whose bytes are valid UTF-8 is converted; any other page
// is already GBK (or unreadable either way) and stays as it is.
std::string asProgramText(const std::string& page);

// The first link after "top-list-btns g-clear": the address exactly as found, empty without it.
std::string cutFilmLink(const std::string& page);

enum class EpisodeScheme {
    Numbered,  // buildNumberedEpisodes: the numbered tab block
    Year,      // buildYearEpisodes: the year list
    Sites,     // buildSiteLinks: the site list (its paths are its items)
};

struct EpisodeCut {
    TextList items;      // only counted
    TextList addresses;  // "http://" + path, in page order
};

// The items and addresses of one scheme in program text.
EpisodeCut cutEpisodes(const std::string& page, EpisodeScheme scheme);

// How many episodes the episode builders list for a title page (program text) of the category:
// a film's one link, or the items of the first scheme that has any, in the builders' order.
int countEpisodes(const std::string& page, const std::string& category);

}  // namespace kestrel
