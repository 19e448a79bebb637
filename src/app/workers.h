// Worker threads. Each feature that waits on many downloads runs them on a worker started with
// startWorker; the worker reaches its inputs through AppState only. The app counts the workers
// that run, so that shut-down can raise the stop flag, wait a bounded time for them, and never
// free AppState under one that is still running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kestrel {

struct AppState;

// Counts running workers. Shared between AppState and every worker, so a worker that outlives
// a leaked AppState still has a live registry to sign off from.
class WorkerRegistry {
  public:
    void enter();
    void leave();
    int running() const;
    // Waits until no worker runs or the deadline passes; calls pump between short waits so the
    // UI thread keeps serving the updates that workers post. True when every worker has ended.
    bool waitIdle(std::chrono::steady_clock::time_point deadline,
                  const std::function<void()>& pump);

  private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;
};

// Starts routine on a detached thread that the registry of state tracks. Exceptions thrown by
// the routine end that worker only. Returns false, starting nothing, once shut-down has raised
// the stop flag.
bool startWorker(AppState& state, std::function<void()> routine);

int runningWorkers(const AppState& state);

// Raises state.stopRequested and every stop hook that transfers check, so that downloads in
// flight end at once with their empty result.
void requestStop(AppState& state);

// How long shut-down waits for workers before it gives up on them.
inline constexpr std::chrono::milliseconds kWorkerGrace{900};

// requestStop, then waits (pumping UI messages) up to grace for the workers. True when all
// ended; false means some are stuck and AppState must not be freed.
bool stopWorkers(AppState& state, std::chrono::milliseconds grace = kWorkerGrace);

}  // namespace kestrel
