// The state a server shows in a batch pane, derived from its rows' states
// in each status pass: a final result shows at once, a server that was busy
// keeps showing busy for five passes before it may show waiting again.
#include <gtest/gtest.h>

#include "transfers/NStatusRecords.h"
#include "transfers/RowStates.h"

namespace {

TEST(ServerState, FollowsTheRowsOfEachPass)
{
    struct Case {
        std::vector<int32_t> states;
        int32_t shown;
    } cases[] = {
        {{1, 6}, MTM_ROW_CONNECT},  {{0, 6}, MTM_ROW_WAIT},     {{0, 1}, MTM_ROW_CONNECT},
        {{6, 9}, MTM_ROW_ERROR},    {{9, 8}, MTM_ROW_ERROR},    {{8, 6}, MTM_ROW_ABORTED},
        {{7, 6}, MTM_ROW_ABORTED},  {{4, 6}, MTM_ROW_TRANSFER}, {{6, 2}, MTM_ROW_TRANSFER},
        {{6, 6}, MTM_ROW_FINISHED},
    };
    for (const Case& c : cases) {
        NStatusForServer server;
        server.iStates = c.states;
        server.UpdateState();
        EXPECT_EQ(server.iState, c.shown) << c.states[0] << "," << c.states[1];
    }
    // No rows in the pass: the last state stays.
    NStatusForServer server;
    server.iState = MTM_ROW_FINISHED;
    server.UpdateState();
    EXPECT_EQ(server.iState, MTM_ROW_FINISHED);
}

TEST(ServerState, ABusyServerShowsBusyForFiveMorePasses)
{
    NStatusForServer server;
    server.iStates = {MTM_ROW_TRANSFER};
    server.UpdateState();
    ASSERT_EQ(server.iState, MTM_ROW_TRANSFER);
    server.iStates = {MTM_ROW_WAIT};
    for (int pass = 0; pass < 5; ++pass) {
        server.UpdateState();
        EXPECT_EQ(server.iState, MTM_ROW_TRANSFER) << pass;
    }
    server.UpdateState();
    EXPECT_EQ(server.iState, MTM_ROW_WAIT);
    // A final result does not wait.
    server.iStates = {MTM_ROW_TRANSFER};
    server.UpdateState();
    server.iStates = {MTM_ROW_FINISHED};
    server.UpdateState();
    EXPECT_EQ(server.iState, MTM_ROW_FINISHED);
}

} // namespace
