#include "tests/support/request_log.h"

namespace kestrel::test {

void RequestLog::add(std::string request) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(request));
    }
    added_.notify_all();
}

std::vector<std::string> RequestLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> RequestLog::waitFor(std::size_t count,
                                             std::chrono::milliseconds within) const {
    std::unique_lock lock(mutex_);
    added_.wait_for(lock, within, [&] { return entries_.size() >= count; });
    return entries_;
}

}  // namespace kestrel::test
