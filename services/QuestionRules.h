#pragma once
// What the connection window does with each question an engine worker puts
// to it: the pure part of the question handling, read by the document and
// by the tests. Nothing here touches a window or a port.
#include <cstdint>
#include <string>

// How a question is handled.
enum class EQuestionAction {
    AnswerNow,       // no sheet: the answer is given at once
    Message,         // a message sheet whose pressed button is the answer
    ValuePrompt,     // a one-line prompt (host, password, account, pass phrase)
    LoginSheet,      // user name and password
    Exists,          // the file-exists sheet
    FileReady,       // a file fetched for the editor or viewer
    SetSize,         // folder sizes for this pane
    SetSizeOpposite, // folder sizes for the opposite pane
    FoundFile,       // one entry for the find window
    FileRemoved,     // entries removed, for the find window
    SaveFirewall,    // the firewall mode the client found
    Certificate,     // a server certificate that failed the check
    AccountName,     // the account name a cloud client signed in with
};

struct SQuestionRoute {
    EQuestionAction action = EQuestionAction::AnswerNow;
    uint32_t answer = 2;       // the immediate answer (AnswerNow, and the data questions)
    const char* key = nullptr; // localisation key of the message or prompt, when fixed
    int icon = -1;             // -1 default, 0 stop, 1 note, 2 caution
    bool secure = false;       // a value prompt with a secure field
};

// The route of a question code. Every code the window does not handle is
// answered 2 at once, so that a worker never waits for an answer that will
// not come. FtpGetCLT (the server-to-server pairing) and FtpRmvFiles (the
// removal of moved sources) are answered by the transfers of the document
// before they get here (NDocument::AnswerTransferQuestion); without a
// transfer they are 2.
SQuestionRoute RouteQuestion(uint32_t code);

// The button mask shown for question 16 (a server's error reply): with a
// pane, a download to open keeps its mask (1 when it is 0); otherwise mask 1
// stays and any other mask gains the Continue titles (0x100).
uint32_t ReplyErrorButtons(uint32_t mask, bool downloadToOpen);

// The text appended to several messages: " ", or for a connection client
// whose mask has bit 4 the localised "ContOther"; "" for question 16 on a
// video server.
std::string QuestionSuffix(uint32_t code, int32_t ownerKind, uint32_t buttons, bool videoServer);

// Question 31 (disk full): with mask bit 8 the suffix is the localised
// "Continue" and the caution icon, else " " and the stop icon.
void DiskFullSuffixAndIcon(uint32_t buttons, std::string& suffix, int& icon);

// The message of a Message question: the localised key used as a format with
// the name (and the suffix where the message takes one). name is the
// question's detail read as text.
std::string QuestionMessage(uint32_t code, const std::string& name, const std::string& suffix,
                            uint32_t buttons, int32_t ownerKind);

// Formats a localised pattern with "%@", "%s" and "%d"-style arguments in
// order (all given as text); "%%" is a percent sign. Arguments are inserted
// as they stand, so a "%" inside an argument stays unchanged.
std::string FormatWithArguments(const std::string& pattern, const std::string& a, const std::string& b = "");

// The end handler's answer for a sheet's return code: cancel all becomes
// cancel; 0 with a new name becomes rename; any other code is passed on.
uint32_t AnswerForReturnCode(int returnCode, bool hasNewName);

// The errors of a local file or folder that a question names by the item's
// display name (creating, writing, reading, a full disk, listing or making a
// folder, replacing, deleting, a server text about the item).
bool IsLocalItemError(uint32_t code);

// A sheet's code that remembers its answer for the other items (yes, no or
// resume to all).
bool IsAnswerForAll(int returnCode);
// A sheet's code that ends the operation (cancel, once or for all).
bool IsCancelCode(int returnCode);
