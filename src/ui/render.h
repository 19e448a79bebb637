// Renders a widget to a PNG file for review (browser content may be blank offscreen).
#pragma once

#include <string>

class QWidget;

namespace kestrel {

bool renderToPng(QWidget* widget, const std::string& path);

}  // namespace kestrel
