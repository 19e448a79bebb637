/*
 * Looks up options by scanning the argument list afresh on each call, past the program's name;
 * number() builds on text(), so the first occurrence wins.
 */
#include "bench/measure.h"

#include <cstdlib>

namespace kestrel::bench {

namespace {

bool named(const char* argument, std::string_view name) {
    const std::string_view a(argument);
    // The size test comes first, so substr(2) can't throw on a shorter argument.
    return a.size() == name.size() + 2 && a.substr(0, 2) == "--" && a.substr(2) == name;
}

}  // namespace

bool Arguments::flag(std::string_view name) const {
    for (int i = 1; i < argc_; ++i) {
        if (named(argv_[i], name)) return true;
    }
    return false;
}

const char* Arguments::text(std::string_view name) const {
    for (int i = 1; i + 1 < argc_; ++i) {
        if (named(argv_[i], name)) return argv_[i + 1];
    }
    return nullptr;
}

std::vector<const char*> Arguments::texts(std::string_view name) const {
    std::vector<const char*> out;
    for (int i = 1; i + 1 < argc_; ++i) {
        // Steps over the value, so "--arg --arg x" yields one "--arg".
        if (named(argv_[i], name)) out.push_back(argv_[++i]);
    }
    return out;
}

int Arguments::number(std::string_view name, int fallback, int least) const {
    const char* value = text(name);
    // Text that isn't a number counts as 0: "--runs abc" with least 1 gives 1, not the fallback.
    return value == nullptr ? fallback : std::max(least, std::atoi(value));
}

}  // namespace kestrel::bench
