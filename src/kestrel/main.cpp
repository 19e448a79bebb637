// The kestrel executables: edition 1.4 (kestrel) and edition 1.3 (kestrel-1.3) compile this
// file with KESTREL_EDITION_13 0 or 1. Each is the shell with every feature installed.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/program.h"
#include "catalogue/install.h"
#include "lookup/install.h"
#include "playback/install.h"

int main(int argc, char** argv) {
    kestrel::prepareProcess();
    QApplication app(argc, argv);
    kestrel::Program program(kestrel::defaultSettings(KESTREL_EDITION_13 ? kestrel::Edition::V13
                                                                         : kestrel::Edition::V14));
    kestrel::installCatalogue(program);
    kestrel::installLookup(program);
    kestrel::installPlayback(program);
    int code = program.run();
    if (!program.cleanShutdown()) {
        // A worker ignored the stop flag: its state stays allocated, so run no destructor.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
