#pragma once
// What follows a finished command of a pane's client: the pure decisions of
// command completion (which failure it is, whether an error alert is shown,
// which step runs next). The document carries the steps out.
#include <cstdint>

#include "ECommands.h"

// The facts of one completion.
struct SCompletionFacts {
    int32_t command = 0;            // the pane's running command
    int32_t error = 0;              // the client's error code
    int32_t replyClass = 0;         // first digit of the last server reply
    int32_t protocol = 0;           // the record's protocol number
    bool syncMarked = false;        // the client's synchronised-browsing mark is above 0
    bool webDavBareAddress = false; // a WebDAV address without a path after the host (or ending in '/')
    bool errorAlertUp = false;      // an error alert is already shown
};

// The kinds of connection failure, tested first.
enum class ECompletionFailure {
    None,
    LoginRefused,  // 8: user name and password sheet (or a taken client back)
    RetrySheet,    // 7, or 5 and 6 after connect: "Connection error" with Retry
    Reconnect,     // the connection broke: reconnect at once and resume the command
    StoppedBroken, // the connection broke because the user stopped: no reconnect
};
ECompletionFailure ClassifyFailure(const SCompletionFacts& facts);

// True when the generic "The request failed:" alert is shown.
bool ShouldReportError(const SCompletionFacts& facts);

// The step after a completion without a connection failure.
enum class EChainStep {
    Nothing,
    PlacardThenLogin,   // 1 ok
    Disconnect,         // 1 failed; 3 failed
    AfterLogin,         // 3 ok
    WebDavRetry,        // 3 failed on a WebDAV address without a path
    ListingSteps,       // 4, 6 ok; other errors than 5 (without a sync mark)
    NoListSheet,        // 4, 6 with error 5: sheet, then disconnected
    ChangeToRemotePath, // 4, 6 failed with a sync mark: command 7 to the pane's path
    SubfolderReady,     // 5
    FolderSteps,        // 7 ok, 20, 26
    InvalidFolderList,  // 7 failed: mark the folder not valid, list again
    ListAfterChange,    // 8, 12
    PwdDone,            // 9
    OpenFolderList,     // 25 ok: list
    OpenFolderFailed,   // 25 failed
    ResumeIfStored,     // 28
    TransferCompletion, // the commands whose completion continues elsewhere
};
EChainStep ChainStep(const SCompletionFacts& facts);

// The command that enters the first folder after a login: 26, or 25 when the
// record's account is "." (the initial path names a file); 4 (with "P") when
// there is no folder to enter.
ECommands AfterLoginCommand(bool hasFolderToEnter, bool accountIsDot);

// Whether command 24 may resume this stored command.
bool CanResumeStoredCommand(int32_t storedCommand);

// The status key shown when a command starts ("" when none).
const char* StartStatusKey(int32_t command);
// True when the command locks the pane at once (others show their progress
// after 0.5 s, or not at all).
bool LocksPaneAtStart(int32_t command);
