// The hook through which the Qt-free libraries reach the user interface. The app installs it at
// start-up; until then it does nothing, so the libraries work unchanged in tests and tools.
#pragma once

#include <functional>

namespace kestrel {

// The icon of a message box (ui/dialogs.h).
enum class MessageIcon { None, Information, Error };

// Lets the user interface process its pending messages (the UI thread only; nothing elsewhere).
using PumpHook = std::function<void()>;

void setPumpHook(PumpHook hook);
void pumpMessages();

}  // namespace kestrel
