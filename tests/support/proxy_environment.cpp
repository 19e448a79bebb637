#include "tests/support/proxy_environment.h"

#include <map>
#include <optional>

namespace kestrel::test {

namespace {

// Every name curl looks at, in both letter cases whether or not it reads that case.
constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

}  // namespace

ProxyEnvironment::ProxyEnvironment(const std::vector<Variable>& variables) {
    // Each name is set once, to the last value given for it or to nothing.
    std::map<std::string, std::optional<std::string>> values;
    for (const char* name : kProxyVariables) values[name] = std::nullopt;
    for (const auto& [name, value] : variables) values[name] = value;
    for (const auto& [name, value] : values) {
        variables_.push_back(std::make_unique<EnvironmentVariable>(name, value));
    }
}

ProxyEnvironment::~ProxyEnvironment() = default;

}  // namespace kestrel::test
