// The poster addresses of a list block on arbitrary pages, compared with the pattern they stand
// for. The reference runs the pattern through the regex engine, whose backtracking grows with
// the cube of a hostile line (it gives up past a few tens of kilobytes, and a 4 KB line already
// takes seconds under the sanitizers); it is asked only about inputs of at most kOracleLimit
// bytes, and an answer it gives up on is not compared. Longer inputs, up to the fuzzer's 1 MB,
// check what holds for any page and that the linear scan keeps its pace.
#include <string>

#include "fuzz_input.h"
#include "pattern_oracle.h"
#include "text/pattern.h"

using namespace kestrel;

namespace {

constexpr size_t kOracleLimit = 1024;

bool hasAsciiSpace(const std::string& s) {
    return s.find_first_of(" \t\n\v\f\r") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::string_view source = in.field();

    TextList list = {"before"};
    const int count = extractImageSources(source, list);
    FUZZ_CHECK(count == static_cast<int>(list.size()));
    FUZZ_CHECK(list.front() == "before");
    // One address a line at most; each is a non-empty run without white space.
    size_t lines = 1;
    for (char c : source) lines += c == '\n';
    FUZZ_CHECK(list.size() - 1 <= lines);
    for (size_t i = 1; i < list.size(); ++i) {
        FUZZ_CHECK(!list[i].empty() && !hasAsciiSpace(list[i]));
    }

    if (source.size() <= kOracleLimit) {
        TextList expected = {"before"};
        if (const auto expectedCount = test::oracle::extractImageSources(source, expected)) {
            FUZZ_CHECK(count == *expectedCount);
            FUZZ_CHECK(list == expected);
        }
    }
    return 0;
}
