/*
 * Runs passesBusyRule over every combination of the two ready flags and the two guard kinds. As
 * the table shows, Paging depends on listReady alone, while BothFlags needs both flags. A
 * DialogRecorder collects the dialog requests, so each row checks the answer, the message that
 * goes with a refusal and that the flags stay as they were.
 */
#include "app/busy.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "tests/support/dialog_recorder.h"
#include "text/codepage.h"

namespace kestrel::test {
namespace {

struct BusyCase {
    bool listReady;
    bool detailsReady;
    BusyGuard kind;
    bool passes;
};

class BusyRuleTest : public testing::TestWithParam<BusyCase> {};

TEST_P(BusyRuleTest, RefusesWithTheWaitMessageAndChangesNothing) {
    const BusyCase& c = GetParam();
    AppState state;
    initAppState(state, {});
    state.listReady = c.listReady;
    state.detailsReady = c.detailsReady;
    // Created before the rule is called, so that the message of a refusal is found in its list.
    DialogRecorder recorder;

    EXPECT_EQ(passesBusyRule(state, c.kind), c.passes);

    auto requests = recorder.requests();
    if (c.passes) {
        EXPECT_TRUE(requests.empty());
    } else {
        // Fatal, because the next lines index requests[0] and must not run on an empty list.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, DialogRequest::Kind::Message);
        // The expected texts are converted because dialog requests carry GBK bytes.
        EXPECT_EQ(requests[0].text, utf8ToGbk("请等待上一页面载入完成"));
        EXPECT_EQ(requests[0].caption, utf8ToGbk("信息："));
        EXPECT_EQ(requests[0].icon, MessageIcon::None);
    }
    EXPECT_EQ(state.listReady, c.listReady);
    EXPECT_EQ(state.detailsReady, c.detailsReady);
    releaseAppState(state);
}

// The four states of the flag pair against both kinds of command.
INSTANTIATE_TEST_SUITE_P(
    FlagPairs, BusyRuleTest,
    testing::Values(BusyCase{true, true, BusyGuard::BothFlags, true},
                    BusyCase{true, true, BusyGuard::Paging, true},
                    BusyCase{false, false, BusyGuard::BothFlags, false},
                    BusyCase{false, false, BusyGuard::Paging, false},
                    // a paging load: both kinds refused
                    BusyCase{false, true, BusyGuard::BothFlags, false},
                    BusyCase{false, true, BusyGuard::Paging, false},
                    // details loading: paging allowed, both-flags commands refused
                    BusyCase{true, false, BusyGuard::BothFlags, false},
                    BusyCase{true, false, BusyGuard::Paging, true}),
    [](const testing::TestParamInfo<BusyCase>& info) {
        // Builds a distinct name for each row, as gtest requires within a suite: {false, true,
        // Paging} becomes noList_details_paging.
        const BusyCase& c = info.param;
        return std::string(c.listReady ? "list" : "noList") +
               (c.detailsReady ? "_details" : "_noDetails") +
               (c.kind == BusyGuard::Paging ? "_paging" : "_bothFlags");
    });

}  // namespace
}  // namespace kestrel::test
