/*
 * Starts children in two ways: posix_spawn yields a pid that endProcessTree later reaps, while
 * runSelf reads its child through a shell pipe and reaps it before returning.
 */
#include "child_process.h"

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
    // The pointers borrow from args, which outlives the spawn call.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

void endProcessTree(pid_t pid) {
    // Taken first: once the parent is gone its children are no longer below it.
    const std::vector<int> tree = processTree(pid);
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Zero means still running; the pid, now reaped, or -1 ends the wait.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int p : tree) {
        // The parent is already reaped, so its number could belong to another process.
        if (p != pid) kill(p, SIGKILL);
    }
}

bool runSelf(const std::string& arguments, std::vector<std::string>& lines) {
    // /proc/self would name the shell popen starts, hence the explicit pid.
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe " + arguments;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return false;
    // A line over 511 characters is split into several entries.
    char line[512];
    while (std::fgets(line, sizeof line, child) != nullptr) lines.emplace_back(line);
    return pclose(child) == 0;
}

}  // namespace kestrel::bench
