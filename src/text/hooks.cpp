#include "text/hooks.h"

#include <memory>
#include <mutex>

namespace kestrel {

namespace {

// Hooks are installed once by the app but may be read from any thread at any time, so readers
// take a shared copy under the lock and call it outside the lock.
std::mutex gHookMutex;
std::shared_ptr<const PumpHook> gPumpHook;
std::shared_ptr<const MessageHook> gMessageHook;

}  // namespace

void setPumpHook(PumpHook hook) {
    auto next = hook ? std::make_shared<const PumpHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(gHookMutex);
    gPumpHook = std::move(next);
}

void setMessageHook(MessageHook hook) {
    auto next = hook ? std::make_shared<const MessageHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(gHookMutex);
    gMessageHook = std::move(next);
}

void pumpMessages() {
    std::shared_ptr<const PumpHook> hook;
    {
        std::lock_guard lock(gHookMutex);
        hook = gPumpHook;
    }
    if (!hook) return;
    try {
        (*hook)();
    } catch (...) {
        // A failing hook must not break the extraction that called it.
    }
}

void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    std::shared_ptr<const MessageHook> hook;
    {
        std::lock_guard lock(gHookMutex);
        hook = gMessageHook;
    }
    if (!hook) return;
    try {
        (*hook)(text, caption, icon);
    } catch (...) {
    }
}

}  // namespace kestrel
