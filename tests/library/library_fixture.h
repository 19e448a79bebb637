// A fresh folder per test for library files, titles and watches made from a number, and a child
// process that runs a piece of a test and reports back through a pipe.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "library/library.h"
#include "tests/support/test_files.h"

namespace kestrel::test {

class LibraryTest : public ::testing::Test {
  protected:
    void SetUp() override;

    ScratchFolder scratch_{"kestrel-library"};
    std::string dir_;
    std::string path_;  // dir_/library.sqlite3, not made yet
};

TitleInfo titleNumber(int n, const std::string& category = "dianshi");
EpisodeWatch watchOf(int episode, std::int64_t at);

void writeFile(const std::string& path, const std::string& bytes);

// SQL on the file through a connection of the test's own, outside the library (to make old or
// damaged files, and to look at the result). Fails the test when SQLite does.
void rawSql(const std::string& path, const std::string& sql);
// PRAGMA integrity_check's first line: "ok" for a sound file.
std::string integrity(const std::string& path);

// Runs body in a forked child; body's text comes back through a pipe. onLine, when given, sees
// each line as the child writes it and may return false to have the child killed (SIGKILL) at
// once. The child's exit status is in exitCode (-signal when a signal ended it).
struct ChildResult {
    std::string output;
    int exitCode = 0;
};
ChildResult runChild(const std::function<void(int writeFd)>& body,
                     const std::function<bool(const std::string&)>& onLine = {});
// runChild in two steps, for children that run at once: startChild forks and returns, finishChild
// reads the child's text and waits for it. Children are forked from the test's thread, one after
// another: one forked while another thread of the test holds a lock (the allocator's, a
// sanitizer's) would wait for that lock for ever.
struct StartedChild {
    int pid = -1;
    int readFd = -1;
};
StartedChild startChild(const std::function<void(int writeFd)>& body);
// The test program itself, started afresh on the one test that `filter` names, with the
// environment's `assignments` ("NAME=value") added, its standard output as the pipe. For a test
// whose process runs threads (a program's): a child forked there may run nothing but exec, as a
// lock that another thread held at the fork stays held in the child.
StartedChild startTestChild(const std::string& filter, const std::vector<std::string>& assignments);
ChildResult finishChild(StartedChild child,
                        const std::function<bool(const std::string&)>& onLine = {});
// One line into the pipe.
void sendLine(int fd, const std::string& line);

// Another kestrel (a child process) holding the library file, readers shut out too, from
// construction until release(): the child is then killed, which frees the file at once. Given
// holdFor, the child gives the file up itself after that time, as a kestrel that finishes its
// change does, and releasing() holds from then on.
class HeldFile {
  public:
    explicit HeldFile(const std::string& path,
                      std::chrono::milliseconds holdFor = std::chrono::milliseconds(0));
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Waits until the child holds the file; false when it could not take it.
    ::testing::AssertionResult waitHeld();
    void release();
    bool releasing() const { return releasing_; }

  private:
    std::atomic<bool> held_ = false;
    std::atomic<bool> refused_ = false;
    std::atomic<bool> releasing_ = false;
    std::atomic<bool> release_ = false;
    std::jthread child_;
};

}  // namespace kestrel::test
