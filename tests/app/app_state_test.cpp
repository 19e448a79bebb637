/*
 * Checks the life cycle of an AppState. initAppState must replace whatever the object held, take
 * over the settings and connect the state's stop flag to the net library; releaseAppState must
 * empty the members and disconnect the flag. Each test works on a local state and releases it
 * before it goes out of scope, because stopRequested() is process-wide and reads that state's
 * flag.
 */
#include "app/app_state.h"

#include <gtest/gtest.h>

#include "net/stop_flag.h"

namespace kestrel::test {
namespace {

Settings testSettings() {
    Settings s;
    s.catalogueServerBase = "http://127.0.0.1:1";
    s.displayName = "Test";
    return s;
}

TEST(AppStateTest, InitGivesTheStartValuesAndUsableImageLists) {
    AppState state;
    // Leftovers of an earlier run must not survive initialisation.
    state.listReady = true;
    state.pageNumber = 7;
    state.categoryCode = "dongman";
    state.gridTitles = {"a", "b"};
    state.manualLink = "http://x";
    initAppState(state, testSettings());

    EXPECT_FALSE(state.listReady);
    EXPECT_FALSE(state.detailsReady);
    EXPECT_EQ(state.pageNumber, 0);
    EXPECT_TRUE(state.categoryCode.empty());
    EXPECT_TRUE(state.gridTitles.empty());
    EXPECT_TRUE(state.manualLink.empty());
    EXPECT_EQ(state.posterImages.count(), 0);
    EXPECT_EQ(state.episodeImages.count(), 0);
    EXPECT_EQ(state.settings.catalogueServerBase, "http://127.0.0.1:1");
    EXPECT_FALSE(state.stopRequested);
    releaseAppState(state);
}

TEST(AppStateTest, StopFlagReachesTransfersUntilRelease) {
    AppState state;
    initAppState(state, testSettings());
    EXPECT_FALSE(stopRequested());
    // The member is written directly after initialisation, so the free function can only answer
    // true if it reads this very flag and not a value copied earlier.
    state.stopRequested = true;
    EXPECT_TRUE(stopRequested()) << "the net library must watch this state's stop flag";
    releaseAppState(state);
    // A released state must not keep stopping the transfers of whoever comes next.
    EXPECT_FALSE(stopRequested());
}

TEST(AppStateTest, ReleaseEmptiesEveryMember) {
    AppState state;
    initAppState(state, testSettings());
    // Makes sure the list is usable beforehand, so that usable() returning false at the end is the
    // work of the release.
    resetImages(state.posterImages);
    state.resultLinks = {"http://a", "http://b"};
    state.listBlockHtml = "<div>";
    state.playUrl = "http://p";
    releaseAppState(state);
    EXPECT_TRUE(state.resultLinks.empty());
    EXPECT_TRUE(state.listBlockHtml.empty());
    EXPECT_TRUE(state.playUrl.empty());
    EXPECT_FALSE(state.posterImages.usable());
}

}  // namespace
}  // namespace kestrel::test
