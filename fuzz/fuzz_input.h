// Cuts a fuzzer's input into control bytes and texts. Texts never hold a zero byte, so a zero byte
// ends one field and starts the next.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kestrel::fuzz {

class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    // One byte from the front; 0 once the input is used up.
    uint8_t byte() {
        if (rest_.empty()) return 0;
        const auto b = static_cast<uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }

    // A small signed number, so that positions and lengths below 1 are tried as well.
    int smallInt() { return static_cast<int8_t>(byte()); }

    // The bytes up to the next zero byte, or all that is left.
    std::string_view field() {
        const size_t end = rest_.find('\0');
        const std::string_view f = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return f;
    }

  private:
    std::string_view rest_;
};

// A broken property is a finding like a crash: report it and stop.
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::abort();
}

}  // namespace kestrel::fuzz

#define FUZZ_CHECK(cond) \
    ((cond) ? static_cast<void>(0) : ::kestrel::fuzz::fail(#cond, __FILE__, __LINE__))
