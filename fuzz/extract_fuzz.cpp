// Marker extraction and its primitives on arbitrary text, markers, positions and flags.
#include <string>

#include "fuzz_input.h"
#include "text/extract.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    const int start = in.smallInt();
    const int count = in.smallInt();
    const int maxLength = in.smallInt();
    const std::string_view text = in.field();
    const std::string_view left = in.field();
    const std::string_view right = in.field();
    const std::string_view prefix = in.field();
    const std::string_view suffix = in.field();
    const bool ignoreCase = flags & 1;
    const int n = static_cast<int>(text.size());

    const int at = findText(text, left, start, ignoreCase);
    if (at != -1) {
        // Positions count from 1, so the last matched byte is at + size - 1: "cd" in "abcd" is
        // found at 3 and ends at 3 + 2 - 1 = 4.
        FUZZ_CHECK(at >= 1 && at + static_cast<int>(left.size()) - 1 <= n);
        if (left.empty()) {
            FUZZ_CHECK(at == 1);
        } else {
            FUZZ_CHECK(at >= start);
            // When case is ignored the matched bytes may differ from the marker, so only an exact
            // search can be compared byte for byte.
            if (!ignoreCase) FUZZ_CHECK(text.substr(at - 1, left.size()) == left);
        }
    }

    const std::string mid = midText(text, start, count);
    if (start >= 1 && start <= n && count > 0) {
        // The substr call cuts a count that runs past the end: start 3 and count 10 on "abcd" give
        // "cd". The condition above keeps negative values from turning into huge unsigned ones.
        FUZZ_CHECK(mid == text.substr(start - 1, count));
    } else {
        FUZZ_CHECK(mid.empty());
    }

    const std::string trimmed = trimSpaces(text);
    FUZZ_CHECK(text.find(trimmed) != std::string_view::npos);
    FUZZ_CHECK(trimmed.empty() || trimmed.front() != ' ');
    FUZZ_CHECK(trimSpaces(trimmed) == trimmed);

    // Replacing a text by itself changes nothing; a text that is never found is never replaced.
    FUZZ_CHECK(replaceAll(text, left, left) == text);
    const std::string replaced = replaceAll(text, left, right);
    // An empty marker counts as never found here, although findText may report it at 1.
    if (left.empty() || findText(text, left) == -1) FUZZ_CHECK(replaced == text);

    const std::string between = extractBetween(text, left, right, start, ignoreCase);
    FUZZ_CHECK(text.find(between) != std::string_view::npos);

    // The list starts with an old entry, so the count check below fails if that entry stays
    // without being counted.
    TextList list{"stale"};
    const int found = extractAllBetween(text, left, right, list, flags & 2, maxLength, prefix,
                                        suffix, flags & 4, flags & 8, start);
    FUZZ_CHECK(found == static_cast<int>(list.size()));
    for (const std::string& piece : list) {
        FUZZ_CHECK(!piece.empty());
        // The limit is exclusive: with 4, a piece of 3 bytes passes and one of 4 fails. Zero sets
        // no limit, and under a negative one no piece can pass, so the list must be empty.
        if (maxLength != 0) FUZZ_CHECK(static_cast<int>(piece.size()) < maxLength);
    }

    if (isAllDigits(text)) FUZZ_CHECK(findText(text, "-") == -1 && !text.empty());
    return 0;
}
