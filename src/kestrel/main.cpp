// The kestrel executables: edition 1.4 (kestrel) and edition 1.3 (kestrel-1.3) compile this
// file with KESTREL_EDITION_13 0 or 1. Each is the shell with every feature installed.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/program.h"
#include "catalogue/install.h"
#include "catalogue/library_views.h"
#include "lookup/install.h"
#include "playback/install.h"

int main(int argc, char** argv) {
    // Settings first: --help, --version and a bad option need no display and open no window.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const kestrel::SettingsChoice choice = kestrel::chooseSettings(
        arguments, kestrel::settingsFilePath(),
        kestrel::defaultSettings(KESTREL_EDITION_13 ? kestrel::Edition::V13
                                                    : kestrel::Edition::V14));
    std::fputs(choice.standardOutput.c_str(), stdout);
    std::fputs(choice.standardError.c_str(), stderr);
    if (choice.exitCode) return *choice.exitCode;

    kestrel::prepareProcess();
    QApplication app(argc, argv);
    kestrel::Program program(choice.settings);
    kestrel::installCatalogue(program);
    kestrel::installLookup(program);
    kestrel::installPlayback(program);
    kestrel::installLibraryViews(program);
    int code = program.run();
    if (!program.cleanShutdown()) {
        // A worker ignored the stop flag: its state stays allocated, so run no destructor.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
