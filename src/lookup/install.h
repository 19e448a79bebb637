// Plugs the title lookup into a Program: the search button, the poster click and the hidden
// browser's page-loaded report, and the PageDocument on the hidden browser.
#pragma once

#include <memory>

#include "app/program.h"
#include "lookup/page_document.h"
#include "lookup/title_lookup.h"

namespace kestrel {

struct LookupContext;

// What the installed lookup owns for the program's life: the document access on the hidden
// browser, and what its handlers share with their builder threads (which hold it too, so it
// outlives a chain that ends after shut-down has begun).
struct Lookup : Feature {
    PageDocument document;
    std::shared_ptr<LookupContext> context;
};

// Fills the lookup's handler slots and returns the Lookup that the program now keeps. bounds:
// how far the hidden browser may go with one search page.
Lookup& installLookup(Program& program, const SearchPageBounds& bounds = {});

}  // namespace kestrel
