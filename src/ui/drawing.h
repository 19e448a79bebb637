// How the browsers draw, chosen once, when the browser engine is about to start. Where the
// machine's OpenGL is a software renderer (llvmpipe and its kind, as in virtual machines, remote
// desktops and machines without a graphics driver), drawing through it costs a core per playing
// video: there the browsers draw in software, with Qt Quick's software back end and Chromium's
// software compositing. Where OpenGL is done in hardware they draw with it, through one OpenGL
// context that every view shares. That context is made only then: a program that never shows a
// page never loads an OpenGL driver, and one that draws in software makes no OpenGL context.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace kestrel {

enum class DrawingPath { Software, OpenGl };

// What the user asked for: the machine's choice, or either path forced.
enum class DrawingChoice { Auto, Software, OpenGl };

// The choice as written in the settings: "auto", "software" or "opengl" (any case); nothing for
// another text.
std::optional<DrawingChoice> drawingChoiceFromText(const std::string& text);

// Whether an OpenGL renderer string (GL_RENDERER) names a renderer that runs on the CPU.
bool isSoftwareRenderer(const QString& renderer);

// The path for a choice, given the renderer of an OpenGL context the machine made (nothing when
// it made none: then only software is left).
DrawingPath decideDrawing(DrawingChoice choice, const std::optional<QString>& renderer);

// Before the first browser needs a view (UI thread): the choice to apply, and whether the path
// taken is said once on the diagnostic output.
void setDrawingChoice(DrawingChoice choice, bool verbose);

// Called once by the engine loader before the engine starts: decides the path, says it when
// verbose, and sets Qt's global share context: for OpenGL one that is made, which every view
// shares; in software one that is never made (QOpenGLContext::isValid() false).
DrawingPath prepareDrawing();

// The path taken, once prepareDrawing has run.
std::optional<DrawingPath> drawingPath();

}  // namespace kestrel
