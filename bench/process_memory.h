// Memory of a process and every process below it (the browser engine's helpers), read from
// /proc/PID/smaps_rollup.
#pragma once

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace kestrel::bench {

struct Memory {
    long pssKb = 0;
    long rssKb = 0;
    int processes = 0;
};

// The process and every process below it.
std::vector<int> processTree(int root);
// The parent of a process; 0 when it is gone.
int parentOf(int pid);
// Summed over the tree of root; a process that vanishes meanwhile counts nothing.
Memory treeMemory(int root);
// The one process alone.
Memory processMemory(int pid);

// The CPU time (user and system) each process of the tree of root has used so far, in seconds.
std::map<int, double> treeCpuSeconds(int root);
// The CPU seconds each process used between two readings of treeCpuSeconds: each process of
// the later one, less what it had used at the earlier one (nothing when it was not there yet).
std::map<int, double> cpuSecondsEach(const std::map<int, double>& before,
                                     const std::map<int, double>& after);
// Those seconds summed over the tree.
double cpuSecondsBetween(const std::map<int, double>& before, const std::map<int, double>& after);

// Samples the tree of root every 20 ms on a thread of its own and keeps the peaks.
class MemorySampler {
  public:
    explicit MemorySampler(int root);
    ~MemorySampler();
    MemorySampler(const MemorySampler&) = delete;
    MemorySampler& operator=(const MemorySampler&) = delete;
    // Peaks of the whole tree, and the resident peak of root alone.
    Memory peak() const;
    long rootPeakRssKb() const { return rootPeakRss_.load(); }

  private:
    void loop();
    const int root_;
    std::atomic<bool> stop_{false};
    std::atomic<long> peakPss_{0};
    std::atomic<long> peakRss_{0};
    std::atomic<int> peakProcesses_{0};
    std::atomic<long> rootPeakRss_{0};
    std::thread thread_;
};

}  // namespace kestrel::bench
