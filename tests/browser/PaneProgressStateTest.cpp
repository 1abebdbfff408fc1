// The table of who owns a pane's progress bar: every start and end of the
// queue's display and of the pane's own command, in every state.
#include <gtest/gtest.h>

#include "browser/NPaneProgressState.h"

namespace {

using P = NPaneProgressState;

// One row of the table: the arguments for a single Start or Finish call, and the step it must
// give. States run from 0 to 4: 0 is nothing shown, 1 the queue, 2 the pane's own command, 3 and 4
// the pane's command over the queue. State 4 differs from 3 in remembering that the queue's bar is
// striped.
struct Transition {
    const char* what;
    bool start; // a start, else an end
    int32_t state;
    bool fromQueue;
    bool flag;    // start: animate; end: complete
    // Decides two things in the table: whether a pane starting over the queue goes to 3 or to 4,
    // and whether a completed pane command fills the bar or hides it at once. When the queue
    // starts behind the pane, the flag picks between 3 and 4 instead.
    bool striped; // the bar is indeterminate now
    // A row that gives just two values still has its third checked, against the default the
    // aggregate leaves there.
    P::Step expected;
};

// By what it is: printed as raw bytes, the padding would be read uninitialised.
void PrintTo(const Transition& t, std::ostream* os)
{
    *os << t.what;
}

// Needs no members, because Start and Finish are called without an object and get the whole state
// as arguments.
class PaneProgressTable : public ::testing::TestWithParam<Transition> {};

TEST_P(PaneProgressTable, GivesTheNextStateAndSteps)
{
    const Transition& t = GetParam();
    const P::Step step = t.start ? P::Start(t.state, t.fromQueue, t.flag, t.striped)
                                 : P::Finish(t.state, t.fromQueue, t.flag, t.striped);
    // EXPECT rather than ASSERT, so a failing row reports its state, actions and bar kind
    // together. The actions are compared as one mask: an extra bit fails just as a lacking one
    // does.
    EXPECT_EQ(step.state, t.expected.state) << t.what;
    EXPECT_EQ(step.actions, t.expected.actions) << t.what;
    EXPECT_EQ(step.indeterminate, t.expected.indeterminate) << t.what;
}

constexpr uint32_t kQueueBegins = P::kResetBar | P::kSetOrigStatus | P::kClearTexts;

// Rows pair up into round trips. A plain queue goes 0 to 1, a pane command over it 1 to 3, and its
// end 3 to 1 with a determinate bar; a striped queue goes 1 to 4 and back to 1 with an
// indeterminate one. If the queue ends first, 3 or 4 becomes 2 with no actions, since the bar is
// then the pane's. An end for a side that is not showing keeps the state and does nothing.
INSTANTIATE_TEST_SUITE_P(
    Transitions, PaneProgressTable,
    ::testing::Values(
        // The queue starts.
        Transition{"queue on idle", true, 0, true, false, false, {1, kQueueBegins}},
        Transition{"queue again, animated", true, 1, true, true, false, {1, P::kAnimateBar | P::kClickable}},
        Transition{"queue behind the pane", true, 2, true, false, false, {3, 0}},
        Transition{"queue behind the pane, animated", true, 3, true, true, false, {4, 0}},
        Transition{"queue behind the pane, plain again", true, 4, true, false, true, {3, 0}},
        // The pane's command starts.
        Transition{"pane on idle", true, 0, false, true, false, {2, P::kAnimateBar}},
        Transition{"pane over a plain queue",
                   true,
                   1,
                   false,
                   true,
                   false,
                   {3, P::kKeepQueueText | P::kSetStatus | P::kAnimateBar}},
        Transition{"pane over a striped queue",
                   true,
                   1,
                   false,
                   true,
                   true,
                   {4, P::kKeepQueueText | P::kSetStatus | P::kAnimateBar}},
        Transition{"pane again", true, 2, false, false, true, {2, P::kAnimateBar}},
        // The queue ends.
        Transition{"queue ends complete",
                   false,
                   1,
                   true,
                   true,
                   false,
                   {0, P::kSetStatus | P::kHideStop | P::kFullThenOff}},
        Transition{"queue ends short",
                   false,
                   1,
                   true,
                   false,
                   false,
                   {0, P::kSetStatus | P::kHideStop | P::kHideNow}},
        Transition{"queue ends under the pane", false, 4, true, true, false, {2, 0}},
        Transition{"queue ends under the pane, plain", false, 3, true, false, false, {2, 0}},
        Transition{"queue ends when idle", false, 0, true, true, false, {0, 0}},
        Transition{"queue ends while only the pane shows", false, 2, true, true, false, {2, 0}},
        // The pane's command ends.
        Transition{
            "pane ends over a plain queue", false, 3, false, false, true, {1, P::kRestoreQueue, false}},
        Transition{
            "pane ends over a striped queue", false, 4, false, false, false, {1, P::kRestoreQueue, true}},
        Transition{"pane ends alone",
                   false,
                   2,
                   false,
                   false,
                   true,
                   {0, P::kHideProgressText | P::kHideStop | P::kDeterminate | P::kHideNow}},
        Transition{"pane ends alone complete, plain bar",
                   false,
                   2,
                   false,
                   true,
                   false,
                   {0, P::kHideProgressText | P::kHideStop | P::kRemoveDelayed | P::kFullThenOff}},
        Transition{"pane ends alone complete, striped bar",
                   false,
                   2,
                   false,
                   true,
                   true,
                   {0, P::kHideProgressText | P::kHideStop | P::kDeterminate | P::kHideNow}},
        Transition{"pane ends while the queue shows", false, 1, false, false, false, {1, 0}},
        Transition{"pane ends when idle", false, 0, false, false, false, {0, 0}}));

} // namespace
