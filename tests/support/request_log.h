// What a test server has received, in arrival order. A request is noted on the server's own
// thread, possibly after the client has given up, so a test that needs a request to have arrived
// waits for it here instead of sleeping.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace kestrel::test {

class RequestLog {
  public:
    void add(std::string request);
    std::vector<std::string> entries() const;
    // The entries once at least `count` are there, or as they stand when `within` has passed.
    std::vector<std::string> waitFor(
        std::size_t count, std::chrono::milliseconds within = std::chrono::seconds(10)) const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

}  // namespace kestrel::test
