// What every timing program here needs: its options from the command line, and the median of its
// runs. Links no Qt.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

namespace kestrel::bench {

// "--name value" options and "--name" flags, in any order; anything else is left to others
// (Qt, Google Benchmark).
class Arguments {
  public:
    Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}

    bool flag(std::string_view name) const;
    // The text after --name; nullptr when the option is not given or has no value.
    const char* text(std::string_view name) const;
    // The text after each --name, in order, for an option that may be repeated.
    std::vector<const char*> texts(std::string_view name) const;
    // The whole number after --name, raised to at least least; fallback when not given.
    int number(std::string_view name, int fallback, int least) const;

  private:
    int argc_;
    char** argv_;
};

// The middle of the values (the upper one of an even count); 0 for none.
template <class T>
T median(std::vector<T> values) {
    if (values.empty()) return T{};
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace kestrel::bench
