#pragma once
// The states of a transfer-queue row and the rules that move a row between
// them: what a task's finish code makes of its row, how a parent row follows
// its children, and which state a change really stores. Pure functions, used
// by NMTMRow and NMTM and read by the tests.
#include <cstdint>
#include <vector>

enum NMTMRowState : int32_t {
    MTM_ROW_WAIT = 0,
    MTM_ROW_CONNECT = 1,
    MTM_ROW_QUESTION = 2,
    MTM_ROW_QUESTION2 = 3, // handled like 2; nothing sets it
    MTM_ROW_TRANSFER = 4,
    MTM_ROW_COUNT = 5,
    MTM_ROW_FINISHED = 6,
    MTM_ROW_CANCELLING = 7,
    MTM_ROW_ABORTED = 8,
    MTM_ROW_ERROR = 9,
    MTM_ROW_SKIPPED = 10,
};

// What a row stands for.
enum NMTMItemKind : int32_t {
    MTM_ITEM_FILE = 0,
    MTM_ITEM_FOLDER = 1,
    MTM_ITEM_GROUP = 2,
    MTM_ITEM_CHILD = 3,
    MTM_ITEM_PARENT = 4,
};

enum NMTMTaskKind : int32_t { MTM_TASK_DOWNLOAD = 0, MTM_TASK_UPLOAD = 1 };
enum NMTMTaskType : int32_t { MTM_TASKTYPE_IDLE = 1, MTM_TASKTYPE_PROGRESS = 2 };

// States 1 to 5 and 7 are running; 6 and 8 to 10 final.
bool IsRunningRowState(int32_t state);
bool IsFinalRowState(int32_t state);
// Counted against the parallel limit (1 to 4), and for the duplicate check (1 to 5).
bool IsActiveRowState(int32_t state);

// What a finish code does to its row.
enum class EFinishKind {
    Finished,    // 0
    Retry,       // 8 and 14: the connection was lost or the login refused
    Skipped,     // 37 and 38: the item existed and was skipped
    Aborted,     // 27 and 54
    OtherClient, // 6: the login was refused; try a pooled or a window's client
    Error,       // anything else
};
EFinishKind FinishKindOf(int32_t code);

// The row's next state after a finish code. A lost connection or refused
// login (8, 14) is retried once, on a pooled client (connClosed marks the
// row that already lost one); a refused login reported as 6 is retried on
// another client. retries counts every try of the row in this run; after
// kMaxRetries the row fails whatever the code, so no row retries for ever.
struct SFinishOutcome {
    int32_t state = MTM_ROW_ERROR;
    bool retry = false;       // back to waiting, on a pooled client
    bool notifyError = false; // an error notification is due
};
constexpr int kMaxRetries = 3;
SFinishOutcome FinishOutcomeOf(int32_t code, bool connClosed, int retries);

// The state a change to `wanted` really stores, or -1 when the row keeps its
// state (a cancelling row only ends as finished, aborted or failed; a
// question answered by skipping ends as skipped).
int32_t StoredStateFor(int32_t old, int32_t wanted);

// The state of a parent row from its children's states; `current` when the
// rules keep it.
int32_t ParentStateOf(const std::vector<int32_t>& children, int32_t current);
