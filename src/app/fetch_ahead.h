// A download started on a worker while the UI thread goes on with something else, and taken
// later: take() waits for it as runBlocking does, with the window painting meanwhile. A taker
// that lost interest simply never takes; the worker ends by itself (shut-down stops it with
// every other transfer).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "net/fetch.h"

namespace kestrel {

struct AppState;

class FetchAhead {
  public:
    // Runs fetch on a worker. False, starting nothing, once shut-down has begun.
    bool start(AppState& state, std::function<PageResult()> fetch);
    // Whether a download was started and not taken yet.
    bool pending() const { return answer_ != nullptr; }
    // The download's result, once it is there; empty when nothing is pending. UI thread or
    // worker.
    PageResult take();

  private:
    struct Answer {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        PageResult page;
    };
    std::shared_ptr<Answer> answer_;
};

}  // namespace kestrel
