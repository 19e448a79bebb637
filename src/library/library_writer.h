// The thread that writes the library: it opens the file, then runs the changes handed to it one
// after another, so that no caller waits for the disk or for another process's lock.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "library/library.h"

namespace kestrel {

class LibraryWriter {
  public:
    using Job = std::function<void(Library&)>;

    // Starts the thread, which opens (creates, upgrades) the file before its first job and then
    // runs onOpen, when given, with the connection it opened.
    LibraryWriter(std::string path, LibraryOptions options = {}, Job onOpen = {});
    // Runs every job handed over before, then ends the thread: no change the user made is lost
    // by closing the program.
    ~LibraryWriter();
    LibraryWriter(const LibraryWriter&) = delete;
    LibraryWriter& operator=(const LibraryWriter&) = delete;

    // Any thread. Jobs run in the order they were posted, on the writer's thread, each with the
    // writer's own connection; a job must not wait for the thread that posted it.
    void post(Job job);
    // Returns once every job posted before the call has run.
    void drain();
    // Returns once the file has been opened and onOpen has run, whatever is queued after.
    void waitOpen();

  private:
    void run(std::string path, LibraryOptions options, Job onOpen);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool running_ = false;  // a job is running now
    bool opened_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kestrel
