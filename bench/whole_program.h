// The program put together as the executable puts it, for the benchmarks that drive it in their
// own process.
#pragma once

#include "app/program.h"
#include "catalogue/install.h"
#include "lookup/install.h"
#include "playback/install.h"

namespace kestrel::bench {

// Installs the catalogue, the lookup and playback in program, then shows its main window.
inline void showWholeProgram(Program& program) {
    installCatalogue(program);
    installLookup(program);
    installPlayback(program);
    program.showMainWindow();
}

}  // namespace kestrel::bench
