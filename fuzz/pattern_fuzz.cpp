// Pattern extraction on arbitrary pages and markers, compared with the regular expressions it
// stands for on inputs small enough for them (kOracleLimit: the reference forms are quadratic),
// and RegexObject on a fixed pattern the program uses.
#include <string>

#include "fuzz_input.h"
#include "pattern_oracle.h"
#include "text/pattern.h"
#include "text/regex_object.h"

using namespace kestrel;

namespace {

// The character-set probe that the program runs on the first 1024 bytes of every fetched page.
constexpr std::string_view kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
constexpr size_t kPageHead = 1024;

constexpr size_t kOracleLimit = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    const std::string_view source = in.field();
    const std::string_view left = in.field();
    const std::string_view right = in.field();

    const bool small = source.size() <= kOracleLimit;
    // Markers holding "\E" become part of the pattern, which then runs as written; no caller
    // passes one, so only small inputs try them.
    const bool literal =
        left.find("\\E") == std::string_view::npos && right.find("\\E") == std::string_view::npos;
    TextList list;
    int count = 0;
    if (literal || small) {
        count = regexAllBetween(source, left, right, list);
        FUZZ_CHECK(count == static_cast<int>(list.size()));
        for (const std::string& piece : list) {
            FUZZ_CHECK(source.find(piece) != std::string_view::npos);
        }
    }
    if (small) {
        TextList expected;
        FUZZ_CHECK(test::oracle::regexAllBetween(source, left, right, expected) == count);
        FUZZ_CHECK(list == expected);
    }

    list.clear();
    count = extractOptionTags(source, list);
    FUZZ_CHECK(count == static_cast<int>(list.size()));
    for (const std::string& tag : list) {
        FUZZ_CHECK(tag.starts_with("<option") && tag.ends_with(">"));
    }
    if (small) {
        TextList expected;
        FUZZ_CHECK(test::oracle::extractOptionTags(source, expected) == count);
        FUZZ_CHECK(list == expected);
    }

    RegexObject re;
    const std::string_view pattern = kCharsetPattern;
    if (re.create(pattern, source.substr(0, kPageHead), flags & 2, flags & 4, flags & 8,
                  flags & 16)) {
        FUZZ_CHECK(re.getPattern() == pattern);
        const int matches = re.matchCount();
        FUZZ_CHECK(matches >= 0);
        if (!(flags & 8)) FUZZ_CHECK(matches <= 1);
        for (int i = 1; i <= matches; ++i) {
            int position = 0;
            const std::string match = re.matchText(i, &position);
            FUZZ_CHECK(position >= 1);
            for (int j = 1; j <= re.subMatchCount(); ++j) re.subMatch(i, j, &position);
        }
        // Out-of-range numbers must give empty texts, never a read past the matches.
        FUZZ_CHECK(re.matchText(matches + 1).empty());
        FUZZ_CHECK(re.subMatch(1, re.subMatchCount() + 1).empty());
        RegexObject copy = re;
        FUZZ_CHECK(copy.matchCount() == matches);
        re.replace("[$1]");
    }
    return 0;
}
