// Memory of a process and every process below it (the browser engine's helpers), read from
// /proc/PID/smaps_rollup.
#pragma once

#include <atomic>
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
// Summed over the tree of root; a process that vanishes meanwhile counts nothing.
Memory treeMemory(int root);
// The one process alone.
Memory processMemory(int pid);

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
