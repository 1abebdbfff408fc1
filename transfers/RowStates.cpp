/*
 * Holds the rules for row states as functions without shared state. Finish codes are first sorted
 * into kinds, and FinishOutcomeOf turns the kind and the retry history into the row's next state.
 * StoredStateFor filters a requested change against the current state, and ParentStateOf reduces
 * the children's states to one. The range tests rely on the numeric order of NMTMRowState, so
 * renumbering it changes their results.
 */
#include "RowStates.h"

#include <algorithm>

bool IsRunningRowState(int32_t state)
{
    // WAIT is neither running nor final.
    return (state >= MTM_ROW_CONNECT && state <= MTM_ROW_COUNT) || state == MTM_ROW_CANCELLING;
}

bool IsFinalRowState(int32_t state)
{
    return state == MTM_ROW_FINISHED || (state >= MTM_ROW_ABORTED && state <= MTM_ROW_SKIPPED);
}

bool IsActiveRowState(int32_t state)
{
    // COUNT lies outside this range, though IsRunningRowState includes it.
    return state >= MTM_ROW_CONNECT && state <= MTM_ROW_TRANSFER;
}

EFinishKind FinishKindOf(int32_t code)
{
    switch (code) {
    case 0:
        return EFinishKind::Finished;
    case 8:
    case 14:
        return EFinishKind::Retry;
    case 37:
    case 38:
        return EFinishKind::Skipped;
    case 27:
    case 54:
        return EFinishKind::Aborted;
    case 6:
        return EFinishKind::OtherClient;
    default:
        return EFinishKind::Error;
    }
}

SFinishOutcome FinishOutcomeOf(int32_t code, bool connClosed, int retries)
{
    SFinishOutcome out;
    switch (FinishKindOf(code)) {
    case EFinishKind::Finished:
        out.state = MTM_ROW_FINISHED;
        break;
    case EFinishKind::Skipped:
        out.state = MTM_ROW_SKIPPED;
        break;
    case EFinishKind::Aborted:
        out.state = MTM_ROW_ABORTED;
        break;
    case EFinishKind::Retry:
    case EFinishKind::OtherClient:
        // connClosed ends the retries for codes 8 and 14 only. Code 8 with retries 2 and
        // connClosed false waits again, while retries 3 fails; code 6 with retries 1 waits again
        // even when connClosed is true.
        if (retries < kMaxRetries && !(connClosed && FinishKindOf(code) == EFinishKind::Retry)) {
            out.state = MTM_ROW_WAIT;
            out.retry = true;
        } else {
            out.state = MTM_ROW_ERROR;
            out.notifyError = true;
        }
        break;
    case EFinishKind::Error:
        out.state = MTM_ROW_ERROR;
        out.notifyError = true;
        break;
    }
    return out;
}

int32_t StoredStateFor(int32_t old, int32_t wanted)
{
    // This test comes first, so repeating the current state gives -1, which is no row state.
    if (old == wanted) return -1;
    if (old == MTM_ROW_CANCELLING && wanted != MTM_ROW_FINISHED && wanted != MTM_ROW_ABORTED &&
        wanted != MTM_ROW_ERROR)
        return -1;
    if ((old == MTM_ROW_QUESTION || old == MTM_ROW_QUESTION2) && wanted == MTM_ROW_FINISHED)
        return MTM_ROW_SKIPPED;
    return wanted;
}

int32_t ParentStateOf(const std::vector<int32_t>& children, int32_t current)
{
    auto any = [&](std::initializer_list<int32_t> states) {
        return std::any_of(children.begin(), children.end(), [&](int32_t s) {
            return std::find(states.begin(), states.end(), s) != states.end();
        });
    };
    if (any({MTM_ROW_TRANSFER})) return MTM_ROW_TRANSFER;
    if (any({MTM_ROW_COUNT})) return MTM_ROW_COUNT;
    // With one child connecting and another finished, a parent in TRANSFER stays there instead of
    // dropping back to CONNECT between files. A skipped sibling does not count as ended here.
    if (any({MTM_ROW_CONNECT, MTM_ROW_QUESTION, MTM_ROW_QUESTION2}))
        return any({MTM_ROW_FINISHED, MTM_ROW_ABORTED, MTM_ROW_ERROR}) ? current : MTM_ROW_CONNECT;
    if (any({MTM_ROW_WAIT})) return MTM_ROW_WAIT;
    if (any({MTM_ROW_CANCELLING})) return MTM_ROW_CANCELLING;
    if (any({MTM_ROW_ERROR})) return MTM_ROW_ERROR;
    if (any({MTM_ROW_ABORTED})) return MTM_ROW_ABORTED;
    if (any({MTM_ROW_FINISHED})) return MTM_ROW_FINISHED;
    // Also the result for a parent without children.
    return MTM_ROW_SKIPPED;
}
