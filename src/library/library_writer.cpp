/*
 * One mutex guards the queue and the flags; wake_ rouses the thread for a job or the stop, idle_
 * rouses callers waiting for the opening or an empty queue. The Library is a local of run(), so
 * jobs get it on that thread. Each job runs with the mutex released, so post() need not wait for
 * it.
 */
#include "library/library_writer.h"

#include <utility>

namespace kestrel {

// thread_ is the last member, so the mutex, queue and flags exist before run() touches them.
LibraryWriter::LibraryWriter(std::string path, LibraryOptions options, Job onOpen)
    : thread_([this, path = std::move(path), options, onOpen = std::move(onOpen)] {
          run(path, options, onOpen);
      }) {}

LibraryWriter::~LibraryWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LibraryWriter::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void LibraryWriter::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

void LibraryWriter::waitOpen() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return opened_; });
}

void LibraryWriter::run(std::string path, LibraryOptions options, Job onOpen) {
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    Library library = Library::open(path, options);
    if (onOpen) onOpen(library);
    std::unique_lock lock(mutex_);
    running_ = false;
    opened_ = true;
    idle_.notify_all();
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // stopping_ alone does not end the loop: with two jobs queued at the stop, both still run.
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        lock.unlock();
        job(library);
        lock.lock();
        running_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

}  // namespace kestrel
