#include "catalogue/list_prefetch.h"

#include <utility>

#include "app/blocking_call.h"
#include "app/workers.h"
#include "net/fetch.h"

namespace kestrel {

bool ListPagePrefetch::start(AppState& state, const std::string& address) {
    auto answer = std::make_shared<Answer>();
    const bool started = startWorker(state, [answer, address] {
        // Done even when the fetch throws, so that a taker never waits forever; a stopped
        // transfer ends at once with an empty page, as the handler's own fetch would.
        struct Done {
            Answer& a;
            std::string page;
            ~Done() {
                std::lock_guard lock(a.mutex);
                a.page = std::move(page);
                a.done = true;
                a.ready.notify_all();
            }
        } done{*answer, {}};
        done.page = fetchPage(address);
    });
    if (!started) return false;
    answer_ = std::move(answer);
    address_ = address;
    return true;
}

std::optional<std::string> ListPagePrefetch::take(const std::string& address) {
    if (!answer_ || address != address_) return std::nullopt;
    std::shared_ptr<Answer> answer = std::move(answer_);
    answer_.reset();
    return runBlocking([answer] {
        std::unique_lock lock(answer->mutex);
        answer->ready.wait(lock, [&] { return answer->done; });
        return std::move(answer->page);
    });
}

}  // namespace kestrel
