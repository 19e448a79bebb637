#include "tests/support/proxy_environment.h"

#include <cstdlib>

namespace kestrel::test {

namespace {

// Every name curl looks at, in both letter cases whether or not it reads that case.
constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

}  // namespace

ProxyEnvironment::ProxyEnvironment(const std::vector<Variable>& variables) {
    for (const char* name : kProxyVariables) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name,
                            value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    for (const Variable& variable : variables) {
        setenv(variable.first.c_str(), variable.second.c_str(), 1);
    }
}

ProxyEnvironment::~ProxyEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

}  // namespace kestrel::test
