/*
 * Starts programs with posix_spawn, ends them along with their descendants, and runs this
 * benchmark's own executable again through popen. A pid from either spawnProcess is the caller's
 * to reap, which endProcessTree does after a SIGTERM. Descendants are listed before that signal
 * and killed once the parent is reaped. runSelf needs neither, as pclose waits for its child.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "process_memory.h"

extern char** environ;

namespace kestrel::bench {

pid_t spawnProcess(const std::vector<std::string>& args) {
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

pid_t spawnProcess(const std::vector<std::string>& args, int* output) {
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (output != nullptr && pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
        // Both streams are copied from the pipe before the child closes its two original
        // descriptors; closed first, there would be nothing to copy.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        // While the parent held a writing end, a reader would never see end of file. After a
        // failed start the reading end goes too, and output keeps its old value.
        close(fds[1]);
        if (failed != 0) {
            close(fds[0]);
        } else {
            *output = fds[0];
        }
    }
    return failed == 0 ? pid : -1;
}

void endProcessTree(pid_t pid) {
    // 0 and -1 would name whole process groups.
    if (pid <= 0) return;
    // Taken first: once the parent is gone its children are no longer below it.
    const std::vector<int> tree = processTree(pid);
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // waitpid gives 0 only while the child runs, so the loop ends on its exit and also on an
    // error.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int p : tree) {
        if (p != pid) kill(p, SIGKILL);
    }
}

bool runSelf(const std::string& arguments, std::vector<std::string>& lines) {
    // The pid is spelled out because popen goes through a shell, where /proc/self would name
    // another process.
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe " + arguments;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return false;
    char line[512];
    while (std::fgets(line, sizeof line, child) != nullptr) lines.emplace_back(line);
    return pclose(child) == 0;
}

}  // namespace kestrel::bench
