/*
 * Publishes a caller's flag to polling threads through one atomic pointer.
 */
#include "net/stop_flag.h"

namespace kestrel {

namespace {
std::atomic<const std::atomic<bool>*> gStopFlag{nullptr};
}  // namespace

void setStopFlag(const std::atomic<bool>* flag) { gStopFlag.store(flag); }

bool stopRequested() {
    // Loaded once, so a detach after the null check cannot lead to a null dereference.
    const std::atomic<bool>* flag = gStopFlag.load();
    return flag != nullptr && flag->load();
}

}  // namespace kestrel
