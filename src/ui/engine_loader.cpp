#include <dlfcn.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QtGlobal>
#include <atomic>

#include "ui/engine_view.h"

QT_BEGIN_NAMESPACE
// Qt GUI exports this for the browser engine, which calls it when it starts together with the
// application; the engine now starts later, so the program makes the same call first.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace kestrel {

namespace {

std::atomic<bool> loaded{false};

QOpenGLContext* shareContext = nullptr;

void deleteShareContext() {
    delete shareContext;
    shareContext = nullptr;
}

// The engine composites its pages with OpenGL where the desktop has it, through contexts that
// share one application-wide context; linked, it makes that context when the application
// starts. No widget of the program draws with OpenGL before the first view, so making it now
// gives the views what the engine would have made. The context is set even when it cannot be
// created (a headless platform, a broken driver): the engine then draws in software, while
// without any it fails.
void prepareSharedGraphics() {
    if (QOpenGLContext::globalShareContext() != nullptr) return;
    shareContext = new QOpenGLContext;
    shareContext->setFormat(QSurfaceFormat::defaultFormat());
    shareContext->create();
    qAddPostRoutine(deleteShareContext);
    qt_gl_set_global_share_context(shareContext);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

CreateEngineView loadFactory() {
    prepareSharedGraphics();
    // The name alone: the loader looks in the program's own library folder (its run path),
    // never in the working directory. The module is never unloaded: the engine it links keeps
    // threads and exit handlers for as long as the process lives.
    void* module = dlopen(kEngineModule, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        qWarning("kestrel: the browser engine cannot be loaded: %s", dlerror());
        return nullptr;
    }
    auto factory = reinterpret_cast<CreateEngineView>(dlsym(module, kCreateEngineViewSymbol));
    if (factory == nullptr) {
        qWarning("kestrel: %s has no %s", kEngineModule, kCreateEngineViewSymbol);
        return nullptr;
    }
    loaded = true;
    return factory;
}

}  // namespace

CreateEngineView engineFactory() {
    static const CreateEngineView factory = loadFactory();
    return factory;
}

bool engineLoaded() { return loaded.load(); }

}  // namespace kestrel
