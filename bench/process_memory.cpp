/*
 * Takes snapshots of the process table and of single processes from /proc, and sums them over a
 * root process and its descendants. The tree walk feeds both the memory sum and the CPU readings,
 * and two CPU readings are then subtracted pid by pid. The sampler repeats the memory sum on its
 * own thread and hands the peaks to readers through atomics, so peak() can be called while
 * sampling goes on.
 */
#include "process_memory.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kestrel::bench {

int parentOf(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The command name may hold spaces and brackets; the fields after it do not.
    const auto close = line.rfind(')');
    // For "42 (a b) S 7" the text after the last bracket and its space is "S 7", so the parent is
    // 7. A line ending at the bracket is refused, since substr would throw past the end.
    if (close == std::string::npos || close + 2 > line.size()) return 0;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    return ppid;
}

std::vector<int> processTree(int root) {
    std::map<int, std::vector<int>> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(name);
        // A process that vanished since the listing has parent 0 here, so a walk from a nonzero
        // root doesn't reach it.
        children[parentOf(pid)].push_back(pid);
    }
    std::vector<int> tree{root};
    // The list grows while it is walked, so an index is used: push_back may invalidate iterators.
    for (size_t i = 0; i < tree.size(); ++i) {
        for (int child : children[tree[i]]) tree.push_back(child);
    }
    return tree;
}

Memory processMemory(int pid) {
    Memory m;
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    // The first line names the mapping range; the fields follow as "Name:  value kB".
    while (std::getline(rollup, line)) {
        long value = 0;
        if (std::sscanf(line.c_str(), "Rss: %ld kB", &value) == 1) {
            m.rssKb += value;
            // Counted only once an Rss line is read, so a vanished process adds neither memory nor
            // a count.
            m.processes = 1;
        } else if (std::sscanf(line.c_str(), "Pss: %ld kB", &value) == 1) {
            m.pssKb += value;
        }
    }
    return m;
}

std::map<int, double> treeCpuSeconds(int root) {
    static const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::map<int, double> out;
    for (int pid : processTree(root)) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 2 > line.size()) continue;
        // After the command name: state, then fields 4 to 13, then utime and stime (14, 15).
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        // Eleven reads take fields 3 to 13, leaving the stream at utime.
        for (int i = 3; i <= 13 && rest >> field; ++i) {
        }
        long long user = 0, system = 0;
        if (rest >> user >> system) out[pid] = (user + system) / ticksPerSecond;
    }
    return out;
}

std::map<int, double> cpuSecondsEach(const std::map<int, double>& before,
                                     const std::map<int, double>& after) {
    std::map<int, double> out;
    for (const auto& [pid, seconds] : after) {
        const auto was = before.find(pid);
        // With 7 at 2.0 before and 2.5 after, and 9 new at 0.3, the result is 0.5 and 0.3. A pid
        // missing from the later reading is left out.
        out[pid] = seconds - (was != before.end() ? was->second : 0.0);
    }
    return out;
}

double cpuSecondsBetween(const std::map<int, double>& before, const std::map<int, double>& after) {
    double total = 0;
    for (const auto& [pid, seconds] : cpuSecondsEach(before, after)) total += seconds;
    return total;
}

Memory treeMemory(int root) {
    Memory sum;
    for (int pid : processTree(root)) {
        const Memory m = processMemory(pid);
        sum.pssKb += m.pssKb;
        sum.rssKb += m.rssKb;
        sum.processes += m.processes;
    }
    return sum;
}

// thread_ is declared last, so the flag and peaks exist before loop() runs.
MemorySampler::MemorySampler(int root) : root_(root), thread_([this] { loop(); }) {}

MemorySampler::~MemorySampler() {
    stop_ = true;
    thread_.join();
}

Memory MemorySampler::peak() const {
    // Each peak is its own maximum, so the three may come from different samples.
    return {peakPss_.load(), peakRss_.load(), peakProcesses_.load()};
}

void MemorySampler::loop() {
    while (!stop_) {
        // An exception leaving the thread function would terminate the program.
        try {
            const Memory m = treeMemory(root_);
            // Separate load and store suffice because only this thread writes the peaks.
            peakPss_ = std::max(peakPss_.load(), m.pssKb);
            peakRss_ = std::max(peakRss_.load(), m.rssKb);
            peakProcesses_ = std::max(peakProcesses_.load(), m.processes);
            rootPeakRss_ = std::max(rootPeakRss_.load(), processMemory(root_).rssKb);
        } catch (...) {
            // A process that vanished while it was read: the next sample counts again.
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace kestrel::bench
