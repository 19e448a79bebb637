// Plugs the title lookup into a Program: the search button, the poster click and the hidden
// browser's page-loaded report, and the PageDocument on the hidden browser.
#pragma once

#include "lookup/title_lookup.h"

namespace kestrel {

class Program;

// bounds: how far the hidden browser may go with one search page.
void installLookup(Program& program, const SearchPageBounds& bounds = {});

}  // namespace kestrel
