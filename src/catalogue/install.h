// Plugs catalogue browsing into the program: the main window's created handler, the category
// buttons and the three paging commands.
#pragma once

namespace kestrel {

class Program;

void installCatalogue(Program& program);

}  // namespace kestrel
