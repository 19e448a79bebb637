/*
 * Hands one download's result from a worker to a later taker through an Answer that both hold by
 * shared_ptr, so either side may let go first.
 */
#include "app/fetch_ahead.h"

#include <utility>

#include "app/blocking_call.h"
#include "app/workers.h"

namespace kestrel {

bool FetchAhead::start(AppState& state, std::function<PageResult()> fetch) {
    auto answer = std::make_shared<Answer>();
    const bool started = startWorker(state, [answer, fetch = std::move(fetch)] {
        // Done even when the fetch throws, so that a taker never waits forever.
        struct Done {
            Answer& a;
            PageResult page;
            ~Done() {
                std::lock_guard lock(a.mutex);
                a.page = std::move(page);
                a.done = true;
                a.ready.notify_all();
            }
        } done{*answer, {}};
        done.page = fetch();
    });
    if (!started) return false;
    answer_ = std::move(answer);
    return true;
}

PageResult FetchAhead::take() {
    if (!answer_) return {};
    // Detached before the wait, so pending() is already false and a start() made meanwhile keeps
    // its own answer.
    std::shared_ptr<Answer> answer = std::move(answer_);
    answer_.reset();
    return runBlocking([answer] {
        std::unique_lock lock(answer->mutex);
        // Testing done also covers a worker that finished before this wait began, whose
        // notification nobody heard.
        answer->ready.wait(lock, [&] { return answer->done; });
        return std::move(answer->page);
    });
}

}  // namespace kestrel
