// Hooks through which the Qt-free libraries reach the user interface. The app installs them at
// start-up; until then they do nothing, so the libraries work unchanged in tests and tools.
#pragma once

#include <functional>
#include <string>

namespace kestrel {

enum class MessageIcon { None, Information, Error };

// Lets the user interface process its pending messages (the UI thread only; nothing elsewhere).
using PumpHook = std::function<void()>;
// Shows a task-modal message box: GBK text, GBK caption, icon.
using MessageHook = std::function<void(const std::string&, const std::string&, MessageIcon)>;

void setPumpHook(PumpHook hook);
void setMessageHook(MessageHook hook);

void pumpMessages();
void showMessage(const std::string& text, const std::string& caption, MessageIcon icon);

}  // namespace kestrel
