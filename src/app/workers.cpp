#include "app/workers.h"

#include <exception>
#include <memory>
#include <thread>

#include "app/app_state.h"
#include "text/hooks.h"

namespace kestrel {

void WorkerRegistry::enter() {
    std::lock_guard lock(mutex_);
    ++running_;
}

void WorkerRegistry::leave() {
    std::lock_guard lock(mutex_);
    --running_;
    if (running_ == 0) idle_.notify_all();
}

int WorkerRegistry::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool WorkerRegistry::waitIdle(std::chrono::steady_clock::time_point deadline,
                              const std::function<void()>& pump) {
    // Short slices: a worker may be waiting for the UI thread to apply an update it posted.
    constexpr std::chrono::milliseconds kSlice{10};
    std::unique_lock lock(mutex_);
    while (running_ > 0) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        idle_.wait_until(lock, std::min(deadline, now + kSlice), [this] { return running_ == 0; });
        if (running_ == 0) break;
        if (pump) {
            lock.unlock();
            pump();
            lock.lock();
        }
    }
    return true;
}

bool startWorker(AppState& state, std::function<void()> routine) {
    if (state.stopRequested.load() || !routine) return false;
    std::shared_ptr<WorkerRegistry> registry = state.workers;
    registry->enter();
    try {
        std::thread([registry, routine = std::move(routine)]() mutable {
            try {
                routine();
            } catch (...) {
                // A failed worker ends alone; the program goes on.
            }
            // Free the routine's captures before signing off: after leave() AppState may go.
            routine = nullptr;
            registry->leave();
        }).detach();
    } catch (const std::exception&) {
        registry->leave();  // no thread could be made
        return false;
    }
    return true;
}

int runningWorkers(const AppState& state) { return state.workers->running(); }

void requestStop(AppState& state) {
    state.stopRequested.store(true);
    // The net library reads state.stopRequested through the pointer handed to it when the
    // state was initialised (initAppState); nothing more to raise here.
}

bool stopWorkers(AppState& state, std::chrono::milliseconds grace) {
    requestStop(state);
    return state.workers->waitIdle(std::chrono::steady_clock::now() + grace, pumpMessages);
}

}  // namespace kestrel
