#pragma once
// NPaneProgressState: who owns a pane's progress bar. The pane's own
// commands (connect, list, local copies) and the transfer queue's progress
// for the pane share one bar and one status field; this table says, for a
// start or an end of either display, the next state and what the pane does
// to its controls. Pure: the pane (NPaneStatus.cpp) carries out the steps.
//
//   auto step = NPaneProgressState::Start(state, /*fromQueue*/ true, /*animate*/ false, barIndeterminate);
//   state = step.state;  // then act on step.actions
#include <cstdint>

class NPaneProgressState {
public:
    enum State : int32_t {
        kIdle = 0,              // nothing shows
        kQueue = 1,             // the queue's progress for the pane shows
        kPane = 2,              // the pane's own command shows
        kPaneOverQueue = 3,     // the pane's command shows, the queue (determinate) waits behind it
        kPaneOverQueueAnim = 4, // as 3, the queue's bar was indeterminate
    };
    enum Action : uint32_t {
        kResetBar = 1u << 0,          // bar 0, determinate, visible; kept queue text and fraction cleared
        kSetOrigStatus = 1u << 1,     // the status field swap begins
        kClearTexts = 1u << 2,        // progress text, rate and time left emptied, saved text dropped
        kAnimateBar = 1u << 3,        // the bar is indeterminate exactly when animate
        kClickable = 1u << 4,         // the on-screen field is clickable exactly when not animate
        kKeepQueueText = 1u << 5,     // the on-screen text is kept for later
        kSetStatus = 1u << 6,         // the status field swap ends
        kRestoreQueue = 1u << 7,      // the kept queue text and fraction come back (then SetOrigStatus first)
        kFullThenOff = 1u << 8,       // the bar shows 100, hidden 0.5 s later
        kHideNow = 1u << 9,           // the bar's container hides at once
        kHideStop = 1u << 10,         // the stop button hides
        kHideProgressText = 1u << 11, // the progress text hides
        kDeterminate = 1u << 12,      // the bar becomes determinate
        kRemoveDelayed = 1u << 13,    // a delayed switch to stripes is cancelled
    };
    struct Step {
        int32_t state;
        uint32_t actions;
        // With kRestoreQueue: the bar is indeterminate again.
        bool indeterminate = false;
        bool operator==(const Step&) const = default;
    };

    // A display starts: from the queue or from the pane's own command.
    static Step Start(int32_t state, bool fromQueue, bool animate, bool barIndeterminate);
    // A display ends; complete: the record's items are all done and every
    // byte arrived (no record: not complete).
    static Step Finish(int32_t state, bool fromQueue, bool complete, bool barIndeterminate);

    static bool PaneShows(int32_t state) { return state >= kPane && state <= kPaneOverQueueAnim; }
};
