/*
 * Holds the former value as an optional, so a variable that was unset before is removed again at
 * the end, not left empty.
 */
#include "tests/support/environment_variable.h"

#include <cstdlib>
#include <utility>

namespace kestrel::test {

namespace {

void put(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

}  // namespace

EnvironmentVariable::EnvironmentVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // Copied before put runs, as setenv may invalidate getenv's pointer.
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    put(name_, value);
}

EnvironmentVariable::~EnvironmentVariable() { put(name_, saved_); }

}  // namespace kestrel::test
