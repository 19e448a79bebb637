#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QStringList>

#include "engine/engine_view.h"
#include "ui/drawing.h"

namespace kestrel {

namespace {

// What both browsers trust beside the system's store, for the engine once it is loaded.
QString& addedAuthoritiesFile() {
    static QString file;
    return file;
}

std::function<void()>& loadingHook() {
    static std::function<void()> hook;
    return hook;
}

EngineFactory*& loadedFactory() {
    static EngineFactory* factory = nullptr;
    return factory;
}

// Installed, the module sits in the program's own library folder, found from the executable;
// a program run from the build tree finds it where the build put it.
QStringList moduleCandidates() {
    const QString file = QStringLiteral(KESTREL_ENGINE_FILE);
    return {QDir(QCoreApplication::applicationDirPath())
                .filePath(QStringLiteral(KESTREL_ENGINE_FROM_BIN "/") + file),
            QDir(QStringLiteral(KESTREL_ENGINE_BUILD_DIR)).filePath(file)};
}

EngineFactory* loadFactory() {
    // How the views draw is settled before the engine starts: it reads the shared OpenGL
    // context, or its absence, as it loads.
    prepareDrawing();
    QString failure = QStringLiteral("no module");
    for (const QString& path : moduleCandidates()) {
        if (!QFileInfo::exists(path)) continue;
        // Never unloaded: the engine it links keeps threads and exit handlers for as long as the
        // process lives.
        QPluginLoader loader(path);
        auto* factory = qobject_cast<EngineFactory*>(loader.instance());
        if (factory != nullptr) return factory;
        failure = loader.errorString();
        if (failure.isEmpty() || loader.isLoaded()) {
            failure = QStringLiteral("%1 offers no " KESTREL_ENGINE_FACTORY_IID).arg(path);
        }
        break;
    }
    qWarning("kestrel: the browser engine cannot be loaded: %s", qPrintable(failure));
    return nullptr;
}

}  // namespace

EngineFactory* engineFactory() {
    static EngineFactory* const factory = [] {
        if (loadingHook()) loadingHook()();
        EngineFactory* f = loadFactory();
        if (f != nullptr && !addedAuthoritiesFile().isEmpty() &&
            !f->trustAddedAuthorities(addedAuthoritiesFile())) {
            qWarning("kestrel: the browsers cannot read the certificates of %s",
                     qPrintable(addedAuthoritiesFile()));
        }
        loadedFactory() = f;
        return f;
    }();
    return factory;
}

void beforeEngineLoads(std::function<void()> hook) {
    if (loadedFactory() != nullptr) {
        if (hook) hook();
        return;
    }
    loadingHook() = std::move(hook);
}

void trustAddedAuthoritiesInBrowsers(const QString& pemFile) {
    addedAuthoritiesFile() = pemFile;
    if (EngineFactory* f = loadedFactory()) f->trustAddedAuthorities(pemFile);
}

}  // namespace kestrel
