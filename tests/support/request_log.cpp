/*
 * Keeps the list behind one mutex and hands out copies, which later arrivals do not change.
 */
#include "tests/support/request_log.h"

#include "tests/support/wait_until.h"

namespace kestrel::test {

void RequestLog::add(std::string request) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(request));
}

std::vector<std::string> RequestLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> RequestLog::waitFor(std::size_t count,
                                             std::chrono::milliseconds within) const {
    // No lock is held here: entries() takes it for each check, so add() can get in between.
    waitUntil(
        std::to_string(count) + " requests", [&] { return entries().size() >= count; }, within);
    return entries();
}

}  // namespace kestrel::test
