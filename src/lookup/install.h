// Plugs the title lookup into a Program: the search button, the poster click and the hidden
// browser's page-loaded report, and the PageDocument on the hidden browser.
#pragma once

namespace kestrel {

class Program;

void installLookup(Program& program);

}  // namespace kestrel
