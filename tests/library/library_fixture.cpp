/*
 * Makes the library tests' titles and watches, opens their files through raw SQLite, and runs
 * child processes that report over a pipe. A child is a fork that either runs a given function or
 * at once execs the test program on one test; both ways share the helper that makes the pipe, and
 * finishChild reads the text until the pipe ends and then reaps the child. HeldFile runs the exec
 * kind on a thread of its own, and the lines its child prints set atomic flags that the test's
 * thread looks at.
 */
#include "library_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace kestrel::test {

// A fatal failure here makes GoogleTest skip the test body, so no test goes on with an empty
// path_.
void LibraryTest::SetUp() {
    ASSERT_TRUE(scratch_.ok());
    dir_ = scratch_.path();
    // Other users (a child that dropped its rights) may enter, not write.
    std::filesystem::permissions(
        dir_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
    path_ = dir_ + "/library.sqlite3";
}

// The same number gives an equal title again, so tests compare with a fresh call instead of
// keeping the original. The name is four bytes and then the decimal number, which lets a test get
// the number back with substr(4).
TitleInfo titleNumber(int n, const std::string& category) {
    TitleInfo title;
    title.key = {category, "\xB2\xE2\xCA\xD4" + std::to_string(n)};  // 测试N
    title.searchTitle = title.key.name;
    title.pageAddress = "http://127.0.0.1/detail/" + std::to_string(n) + ".html";
    title.poster = std::string("\x89PNG") + std::to_string(n);
    return title;
}

// The episode alone decides label and address, so watchOf(3, 0).episodeAddress names episode 3
// whatever time it was recorded with.
EpisodeWatch watchOf(int episode, std::int64_t at) {
    EpisodeWatch watch;
    watch.episodeLabel = "\xB5\xDA" + std::to_string(episode) + "\xBC\xAF";  // 第N集
    watch.episodeAddress = "http://127.0.0.1/play/" + std::to_string(episode) + ".html";
    // A hex escape takes in every hex digit that follows, so the digit 1 needs a literal of its
    // own.
    watch.lineLabel =
        "\xCF\xDF\xC2\xB7"
        "1";  // 线路1
    watch.linePrefix = "http://127.0.0.1/parse/?url=";
    watch.watchedAt = at;
    return watch;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// Makes the file when it is missing, so rawSql can build a database from nothing. The handle is
// owned even when opening fails, as SQLite may hand one out that still has to be closed.
std::unique_ptr<sqlite3, Closer> rawOpen(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        SQLITE_OK);
    return std::unique_ptr<sqlite3, Closer>(db);
}

}  // namespace

void rawSql(const std::string& path, const std::string& sql) {
    auto db = rawOpen(path);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "") << "\n"
        << sql;
    sqlite3_free(error);
}

std::string integrity(const std::string& path) {
    auto db = rawOpen(path);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &statement, nullptr);
    std::string result = "no answer";
    if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        // The text belongs to the statement, so it is copied before the finalize below.
        result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return result;
}

// A write may take only part of the text; the loop goes on from the first byte not yet written.
void sendLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

ChildResult runChild(const std::function<void(int writeFd)>& body,
                     const std::function<bool(const std::string&)>& onLine) {
    return finishChild(startChild(body), onLine);
}

namespace {

// Forks a child that runs inChild with the write end of a pipe, of which the parent keeps the
// read end. The pipe is closed on exec, so that no other child started meanwhile holds it open.
StartedChild forkWithPipe(const std::function<void(int writeFd)>& inChild) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        inChild(fds[1]);
        // Keeps the child from returning into the test runner, and from running exit handlers or
        // flushing stdio buffers copied from the parent.
        _exit(0);
    }
    // While the parent held a write end too, finishChild would never see the pipe end.
    close(fds[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

}  // namespace

// A body that returns gives exit status 0. An assertion that fails in the child is recorded only
// in the child's memory, so results must come back as text or as an exit status.
StartedChild startChild(const std::function<void(int writeFd)>& body) {
    return forkWithPipe([&](int fd) {
        body(fd);
        close(fd);
    });
}

StartedChild startTestChild(const std::string& filter,
                            const std::vector<std::string>& assignments) {
    // Everything exec needs is made before the fork.
    std::string program = std::filesystem::read_symlink("/proc/self/exe");
    std::string filterArgument = "--gtest_filter=" + filter;
    const std::array<char*, 3> argv = {program.data(), filterArgument.data(), nullptr};
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    environment.insert(environment.end(), assignments.begin(), assignments.end());
    std::vector<char*> envp;
    // Pointers are taken once the vector has stopped growing: growth would move the strings and
    // leave earlier pointers dangling.
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    return forkWithPipe([&](int fd) {
        // The copy made by dup2 is not closed on exec, while the original descriptor is.
        if (dup2(fd, STDOUT_FILENO) < 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    });
}

ChildResult finishChild(StartedChild child, const std::function<bool(const std::string&)>& onLine) {
    ChildResult result;
    if (child.pid < 0) return result;
    std::string pending;
    char buffer[4096];
    bool killed = false;
    for (;;) {
        const ssize_t n = read(child.readFd, buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
        pending.append(buffer, static_cast<std::size_t>(n));
        // A read may end inside a line: "12\n1" and then "3\n" give the lines "12" and "13". After
        // the kill no more lines are handed out, but output still gathers what was left in the
        // pipe.
        for (std::size_t end; !killed && (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (onLine && !onLine(line)) {
                kill(child.pid, SIGKILL);
                killed = true;
            }
        }
    }
    close(child.readFd);
    int status = 0;
    waitpid(child.pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

namespace {

constexpr const char* kHeldFileVariable = "KESTREL_HELD_FILE";
constexpr const char* kHeldForVariable = "KESTREL_HELD_FOR_MS";

}  // namespace

// The child of a HeldFile, started afresh by it: the test that started it runs a program's
// threads, after which a forked child may only exec.
TEST(HeldFileChild, HoldsTheFileUntilKilledOrForTheTimeGiven) {
    const char* path = std::getenv(kHeldFileVariable);
    if (path == nullptr) GTEST_SKIP() << "runs only as the child of a HeldFile";
    sqlite3* db = nullptr;
    sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr);
    // In WAL mode BEGIN EXCLUSIVE alone still lets others read; the exclusive locking mode, set
    // first, shuts them out too.
    const int rc = sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr,
                                nullptr, nullptr);
    sendLine(STDOUT_FILENO, rc == SQLITE_OK ? "held" : "refused");
    if (const char* forMs = std::getenv(kHeldForVariable)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(forMs)));
        sendLine(STDOUT_FILENO, "releasing");
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // In exclusive locking mode a commit keeps the file lock, so the file is free only once
        // the connection closes.
        sqlite3_close(db);
        return;
    }
    // A line now and then: the parent kills the child on the first after release().
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sendLine(STDOUT_FILENO, "holding");
    }
}

HeldFile::HeldFile(const std::string& path, std::chrono::milliseconds holdFor)
    : child_([this, path, holdFor] {
          std::vector<std::string> assignments{std::string(kHeldFileVariable) + "=" + path};
          if (holdFor.count() > 0) {
              assignments.push_back(std::string(kHeldForVariable) + "=" +
                                    std::to_string(holdFor.count()));
          }
          finishChild(
              startTestChild("HeldFileChild.HoldsTheFileUntilKilledOrForTheTimeGiven", assignments),
              [this](const std::string& line) {
                  held_ = held_ || line == "held";
                  refused_ = refused_ || line == "refused";
                  releasing_ = releasing_ || line == "releasing";
                  // Looked at only when a line arrives, so a release takes effect with the child's
                  // next line.
                  return !release_.load();
              });
      }) {}

HeldFile::~HeldFile() { release(); }

// Returns once the child is reaped, so its locks are gone by then. The joinable check lets the
// destructor call this again after a test has.
void HeldFile::release() {
    release_ = true;
    if (child_.joinable()) child_.join();
}

::testing::AssertionResult HeldFile::waitHeld() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!held_ && !refused_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The flag is never cleared: it tells that the file was taken, even if a child with a time
    // limit has since let it go.
    if (held_) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the child did not take the file";
}

}  // namespace kestrel::test
