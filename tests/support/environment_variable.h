// One variable of the process's environment, set for the life of a test and put back after, so
// that a test's outcome never depends on the machine's own environment nor changes another's.
// Set it on the test's thread, before anything that reads it starts.
#pragma once

#include <optional>
#include <string>

namespace kestrel::test {

class EnvironmentVariable {
  public:
    // Sets the variable to value; given none, removes it.
    EnvironmentVariable(std::string name, const std::optional<std::string>& value);
    ~EnvironmentVariable();
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace kestrel::test
