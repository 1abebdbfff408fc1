/*
 * Turns the current state and a start or end into the next state and a set of action bits, keeping
 * nothing itself. Start lays the pane's display over the queue's and Finish lifts it off, so the
 * caller must pass each returned state into the next call.
 */
#include "browser/NPaneProgressState.h"

using Step = NPaneProgressState::Step;

Step NPaneProgressState::Start(int32_t state, bool fromQueue, bool animate, bool barIndeterminate)
{
    if (fromQueue) {
        if (PaneShows(state)) return {animate ? kPaneOverQueueAnim : kPaneOverQueue, 0};
        if (state == kIdle) return {kQueue, kResetBar | kSetOrigStatus | kClearTexts};
        if (state == kQueue) return {kQueue, kAnimateBar | kClickable};
        return {state, 0};
    }
    if (state == kIdle) return {kPane, kAnimateBar};
    if (state == kQueue)
        return {barIndeterminate ? kPaneOverQueueAnim : kPaneOverQueue,
                kKeepQueueText | kSetStatus | kAnimateBar};
    return {state, kAnimateBar};
}

Step NPaneProgressState::Finish(int32_t state, bool fromQueue, bool complete, bool barIndeterminate)
{
    if (fromQueue) {
        // The queue ended behind the pane's display, so the controls stay as they are; the pane's
        // own Finish later leads from kPane to kIdle.
        if (PaneShows(state)) return {kPane, 0};
        if (state == kQueue) return {kIdle, kSetStatus | kHideStop | (complete ? kFullThenOff : kHideNow)};
        return {state, 0};
    }
    if (state == kPaneOverQueue || state == kPaneOverQueueAnim)
        return {kQueue, kRestoreQueue, state == kPaneOverQueueAnim};
    if (state == kPane) {
        const uint32_t end =
            complete && !barIndeterminate ? (kRemoveDelayed | kFullThenOff) : (kDeterminate | kHideNow);
        return {kIdle, kHideProgressText | kHideStop | end};
    }
    return {state, 0};
}
