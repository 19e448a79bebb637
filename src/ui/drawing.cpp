#include "ui/drawing.h"

#include <QtGui/private/qopenglcontext_p.h>

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cstdio>

namespace kestrel {

namespace {

DrawingChoice requested = DrawingChoice::Auto;
bool sayIt = false;
std::optional<DrawingPath> taken;

// The renderer of a context made on an offscreen surface, or nothing when no context can be
// made. The context is handed back so that, on the OpenGL path, the views share it.
std::optional<QString> probeRenderer(QOpenGLContext& context) {
    if (!context.create()) return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface)) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QString renderer = QString::fromLatin1(text != nullptr ? text : "");
    context.doneCurrent();
    return renderer;
}

QOpenGLContext* shareContext = nullptr;

void deleteShareContext() {
    if (qt_gl_global_share_context() == shareContext) qt_gl_set_global_share_context(nullptr);
    delete shareContext;
    shareContext = nullptr;
}

// The attribute that tells Qt's OpenGL classes to share their contexts with the global one, as
// the engine sets it when it makes that context itself. Qt warns that it belongs before the
// application is made, where it would make the context at start; those classes read it when they
// make their contexts, which is after this. That one warning is not passed on.
QtMessageHandler passedOn = nullptr;

void dropAttributeWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGL"))) {
        return;
    }
    passedOn(type, context, text);
}

void shareOpenGlContexts() {
    passedOn = qInstallMessageHandler(dropAttributeWarning);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(passedOn);
}

}  // namespace

std::optional<DrawingChoice> drawingChoiceFromText(const std::string& text) {
    const QString t = QString::fromStdString(text).trimmed().toLower();
    if (t == QLatin1String("auto")) return DrawingChoice::Auto;
    if (t == QLatin1String("software")) return DrawingChoice::Software;
    if (t == QLatin1String("opengl")) return DrawingChoice::OpenGl;
    return std::nullopt;
}

bool isSoftwareRenderer(const QString& renderer) {
    // Mesa's CPU renderers, Chromium's and Microsoft's.
    static const char* const kSoftware[] = {"llvmpipe",
                                            "softpipe",
                                            "swrast",
                                            "software rasterizer",
                                            "swiftshader",
                                            "lavapipe",
                                            "microsoft basic render"};
    const QString r = renderer.toLower();
    for (const char* name : kSoftware) {
        if (r.contains(QLatin1String(name))) return true;
    }
    return false;
}

DrawingPath decideDrawing(DrawingChoice choice, const std::optional<QString>& renderer) {
    if (!renderer || choice == DrawingChoice::Software) return DrawingPath::Software;
    if (choice == DrawingChoice::OpenGl) return DrawingPath::OpenGl;
    return isSoftwareRenderer(*renderer) ? DrawingPath::Software : DrawingPath::OpenGl;
}

void setDrawingChoice(DrawingChoice choice, bool verbose) {
    requested = choice;
    sayIt = verbose;
}

DrawingPath prepareDrawing() {
    if (taken) return *taken;
    // Forced to software, nothing of OpenGL is touched.
    std::optional<QString> renderer;
    auto* context = new QOpenGLContext;
    if (requested != DrawingChoice::Software) renderer = probeRenderer(*context);
    taken = decideDrawing(requested, renderer);
    if (*taken == DrawingPath::Software && context->isValid()) {
        // A context that was made is not what the engine should find: a fresh one that is
        // never made stands for no OpenGL.
        delete context;
        context = new QOpenGLContext;
    }
    // As the engine makes it itself when it starts with the application. In software the engine
    // still reads the shared context's format as it starts, and takes one that was never made
    // (isValid() false) for no OpenGL at all.
    shareContext = context;
    qt_gl_set_global_share_context(shareContext);
    qAddPostRoutine(deleteShareContext);
    if (*taken == DrawingPath::OpenGl) shareOpenGlContexts();
    if (sayIt) {
        const char* how = *taken == DrawingPath::OpenGl ? "with OpenGL" : "in software";
        QString why;
        if (requested != DrawingChoice::Auto) {
            why = QStringLiteral("as the drawing setting asks");
        } else if (!renderer) {
            why = QStringLiteral("no OpenGL context can be made");
        } else {
            why = QStringLiteral("the OpenGL renderer is %1").arg(*renderer);
        }
        if (requested == DrawingChoice::OpenGl && !renderer) {
            why = QStringLiteral("OpenGL was asked for, but no OpenGL context can be made");
        }
        std::fprintf(stderr, "kestrel: the browsers draw %s: %s\n", how, qPrintable(why));
    }
    return *taken;
}

std::optional<DrawingPath> drawingPath() { return taken; }

}  // namespace kestrel
