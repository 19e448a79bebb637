// Sets the proxy variables that libcurl reads for the life of one test and restores them after,
// so that a test's outcome never depends on the machine's own proxy settings. libcurl reads them
// when each transfer is set up; set them before a transfer starts, on the test's thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/environment_variable.h"

namespace kestrel::test {

class ProxyEnvironment {
  public:
    using Variable = std::pair<std::string, std::string>;  // name, value
    // Clears every proxy variable, then sets the given ones.
    explicit ProxyEnvironment(const std::vector<Variable>& variables = {});
    ~ProxyEnvironment();
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

  private:
    std::vector<std::unique_ptr<EnvironmentVariable>> variables_;
};

}  // namespace kestrel::test
