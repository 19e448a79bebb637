// The kestrel executables: edition 1.4 (kestrel) and edition 1.3 (kestrel-1.3) compile this
// file with KESTREL_EDITION_13 0 or 1.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/program.h"

// Each feature library that is built plugs its handlers in through its install function.
#if KESTREL_HAVE_CATALOGUE && __has_include("catalogue/install.h")
#include "catalogue/install.h"
#define KESTREL_INSTALL_CATALOGUE 1
#endif
#if KESTREL_HAVE_LOOKUP && __has_include("lookup/install.h")
#include "lookup/install.h"
#define KESTREL_INSTALL_LOOKUP 1
#endif
#if KESTREL_HAVE_PLAYBACK && __has_include("playback/install.h")
#include "playback/install.h"
#define KESTREL_INSTALL_PLAYBACK 1
#endif

int main(int argc, char** argv) {
    kestrel::prepareProcess();
    QApplication app(argc, argv);
    kestrel::Program program(kestrel::defaultSettings(KESTREL_EDITION_13 ? kestrel::Edition::V13
                                                                         : kestrel::Edition::V14));
#ifdef KESTREL_INSTALL_CATALOGUE
    kestrel::installCatalogue(program);
#endif
#ifdef KESTREL_INSTALL_LOOKUP
    kestrel::installLookup(program);
#endif
#ifdef KESTREL_INSTALL_PLAYBACK
    kestrel::installPlayback(program);
#endif
    int code = program.run();
    if (!program.cleanShutdown()) {
        // A worker ignored the stop flag: its state stays allocated, so run no destructor.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
