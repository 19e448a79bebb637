// Lists no maintainer wrote: huge lines, binary junk, a million filters, wildcards nested deep.
// Each is read whole without a crash and leaves the engine answering; what it may cost is the
// bench's to measure.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "filters/filter_engine.h"

namespace kestrel::filters {
namespace {

constexpr const char* kPage = "http://page.example.org/";

TEST(HostileListsTest, MegabyteLinesAreSkippedAndTheRestApplies) {
    std::string list = "||before.com^\n";
    list += "||" + std::string(1 << 20, 'a') + ".com^\n";
    list += "##." + std::string(1 << 20, 'b') + "\n";
    list += "||after.com^\n";
    FilterEngine engine;
    const ListReport r = engine.addList("long", list);
    engine.finish();
    EXPECT_EQ(r.tooLong, 2u);
    EXPECT_TRUE(engine.check({"http://before.com/x", kPage, ResourceType::Script}).blocked);
    EXPECT_TRUE(engine.check({"http://after.com/x", kPage, ResourceType::Script}).blocked);
}

// A pattern is tried at every place of an address: one too long to be a real filter is skipped,
// so a long address never costs its length times the pattern's.
TEST(HostileListsTest, APatternTooLongForAnyAddressIsSkipped) {
    FilterEngine engine;
    const ListReport r = engine.addList("long pattern", std::string(30000, 'a') + "^\n||ok.com^\n");
    engine.finish();
    EXPECT_EQ(r.skipped, 1u);
    EXPECT_EQ(r.skippedBy.at("pattern"), 1u);
    EXPECT_FALSE(
        engine.check({"http://x.com/" + std::string(40000, 'a') + "/", kPage, ResourceType::Image})
            .blocked);
    EXPECT_TRUE(engine.check({"http://ok.com/x", kPage, ResourceType::Script}).blocked);
}

TEST(HostileListsTest, BinaryJunkNeverMatchesWhatItDidNotSay) {
    std::mt19937 random(7);
    std::string junk(2 << 20, '\0');
    for (char& c : junk) c = static_cast<char>(random());
    FilterEngine engine;
    engine.addList("junk", junk);
    engine.addList("real", "||real.com^\n");
    engine.finish();
    EXPECT_TRUE(engine.check({"http://real.com/x", kPage, ResourceType::Image}).blocked);
    // The sheet stays plain rules: nothing of the junk can close one and write its own.
    const std::string sheet = engine.hidingStyleSheet(kPage);
    size_t open = 0;
    for (char c : sheet) {
        if (c == '{') ++open;
        if (c == '}') --open;
        ASSERT_LE(open, 1u);
    }
}

TEST(HostileListsTest, AMillionFiltersAreReadAndAnswered) {
    std::string list;
    list.reserve(32u << 20);
    for (int i = 0; i < 1'000'000; ++i) list += "||host" + std::to_string(i) + ".example/ad^\n";
    FilterEngine engine;
    const ListReport r = engine.addList("million", list);
    engine.finish();
    EXPECT_EQ(r.networkFilters, 1'000'000u);
    EXPECT_TRUE(engine.check({"http://host999999.example/ad", kPage, ResourceType::Image}).blocked);
    EXPECT_FALSE(
        engine.check({"http://host999999.example/ok", kPage, ResourceType::Image}).blocked);
    // Past the bound, filters are counted, not kept.
    const ListReport more = engine.addList("more", "||one.more^\n");
    EXPECT_EQ(more.skippedBy.at("too many filters"), 1u);
}

TEST(HostileListsTest, NestedWildcardsMatchWithoutBacktracking) {
    // A pattern of many wildcards against an address that almost matches it: a backtracking
    // matcher would try every split of the address.
    std::string pattern;
    for (int i = 0; i < 2000; ++i) pattern += "a*";
    pattern += "b";
    const std::string url = "http://x.com/" + std::string(100'000, 'a');
    FilterEngine engine;
    engine.addList("nested", pattern + "\n" + pattern + "c|\n");
    engine.finish();
    EXPECT_FALSE(engine.check({url, kPage, ResourceType::Image}).blocked);
    EXPECT_TRUE(engine.check({url + "b", kPage, ResourceType::Image}).blocked);
}

TEST(HostileListsTest, AnAddressRepeatingOneTokenTriesItsFiltersOnce) {
    std::string list;
    for (int i = 0; i < 1000; ++i) list += "/a/x" + std::to_string(i) + "^\n";
    list += "*/a/\n";
    FilterEngine engine;
    engine.addList("repeat", list);
    engine.finish();
    std::string url = "http://x.com/";
    for (int i = 0; i < 100'000; ++i) url += "a/";
    EXPECT_TRUE(engine.check({url, kPage, ResourceType::Image}).blocked);
}

}  // namespace
}  // namespace kestrel::filters
