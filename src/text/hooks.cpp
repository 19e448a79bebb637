#include "text/hooks.h"

#include <memory>
#include <mutex>

namespace kestrel {

namespace {

// The hook is installed once by the app but may be read from any thread at any time, so readers
// take a shared copy under the lock and call it outside the lock.
std::mutex gHookMutex;
std::shared_ptr<const PumpHook> gPumpHook;

}  // namespace

void setPumpHook(PumpHook hook) {
    auto next = hook ? std::make_shared<const PumpHook>(std::move(hook)) : nullptr;
    std::lock_guard lock(gHookMutex);
    gPumpHook = std::move(next);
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

}  // namespace kestrel
