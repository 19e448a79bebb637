// What the page's top frame answers is outside data: only a whole, sane report becomes a state.
#include <gtest/gtest.h>

#include <QVariantMap>
#include <limits>

#include "playback/player_control.h"

namespace kestrel {
namespace {

QVariantMap goodReport() {
    return {{"found", true},  {"t", 12.5},    {"d", 150},    {"paused", false},
            {"ended", false}, {"rate", 1.25}, {"volume", 1}, {"serial", 3}};
}

TEST(PlayerState, OnlyAWholeSaneReportBecomesAState) {
    const std::optional<VideoState> good = videoStateFrom(goodReport());
    ASSERT_TRUE(good);
    EXPECT_DOUBLE_EQ(good->position, 12.5);
    EXPECT_DOUBLE_EQ(good->duration, 150);
    EXPECT_DOUBLE_EQ(good->rate, 1.25);
    EXPECT_FALSE(good->paused);

    QVariantMap unknownLength = goodReport();
    unknownLength["d"] = -1;
    ASSERT_TRUE(videoStateFrom(unknownLength));
    EXPECT_EQ(videoStateFrom(unknownLength)->duration, 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        const char* key;
        QVariant value;  // invalid: the key is left out
    };
    const Case refused[] = {
        {"nothing found", "found", false},
        {"found as text", "found", "true"},
        {"no position", "t", QVariant()},
        {"position as text", "t", "12"},
        {"position not a number", "t", nan},
        {"position before the start", "t", -1},
        {"position past the end", "t", 151},
        {"endless duration", "d", inf},
        {"no duration", "d", 0},
        {"absurd duration", "d", 1e308},
        {"negative duration", "d", -5},
        {"speed zero", "rate", 0},
        {"absurd speed", "rate", 99},
        {"volume above one", "volume", 2},
        {"no serial", "serial", QVariant()},
        {"paused as a number", "paused", 1},
        {"no end flag", "ended", QVariant()},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        QVariantMap report = goodReport();
        if (c.value.isValid()) {
            report[c.key] = c.value;
        } else {
            report.remove(c.key);
        }
        EXPECT_FALSE(videoStateFrom(report));
    }
    EXPECT_FALSE(videoStateFrom(QVariant()));
    EXPECT_FALSE(videoStateFrom(QStringLiteral("{\"found\": true}")));
}

TEST(PlayerState, SpeedsStepWithinTheirEnds) {
    EXPECT_EQ(nextSpeed(1.0, 1), 1.25);
    EXPECT_EQ(nextSpeed(1.1, 1), 1.25);
    EXPECT_EQ(nextSpeed(1.1, -1), 1.0);
    EXPECT_EQ(nextSpeed(3.0, 1), 3.0);
    EXPECT_EQ(nextSpeed(0.5, -1), 0.5);
    EXPECT_EQ(nextSpeed(16, -1), 3.0);
}

}  // namespace
}  // namespace kestrel
