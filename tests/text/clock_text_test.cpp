/*
 * Checks that clockText drops fractions, adds an unpadded hours field from 3600 seconds on (3723
 * is 3600 + 2 * 60 + 3, so "1:02:03"), and shows "00:00" for negative, NaN and infinite input.
 */
#include "text/clock_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrel::test {
namespace {

TEST(ClockText, ReadsAsAPlayerShowsATime) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"},
        {754.9, "12:34"},  // whole seconds, rounded down
        {3599.99, "59:59"},
        {3600, "1:00:00"},
        {3723, "1:02:03"},
        {360000, "100:00:00"},
        {-3, "00:00"},
        {std::nan(""), "00:00"},
        {std::numeric_limits<double>::infinity(), "00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(clockText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace kestrel::test
