#pragma once
// The contract between a worker and the windows for questions: the answer
// codes, the button masks and the question itself.
//
// A worker that needs a decision builds an SQuestion (its code, the buttons
// offered and a typed detail) and asks through its client's Ask (or
// AskAndRemember, which also keeps the answer for the account); the client's
// error code (iLastError) is never touched by asking. The port posts message
// WENX_MSG_QUESTION and parks the worker until the owner answers; the
// question stays valid until then.
//
// The owner, on the main thread, reads the question from the message and
// answers on the port that asked:
//
//   void Pane::CocoaResponseHandler(const CPortMessage& message)
//   {
//       const SQuestion* question = CPortComm::QuestionOf(message);
//       if (question == nullptr)
//           return;  // not a question
//       if (question->code == FtpFileExistErr) {
//           const COverwriteRecord* record = question->Detail<COverwriteRecord>();
//           const bool resume = (question->buttons & WENX_BUTTON_RESUME) != 0;
//           ...  // show the sheet for record, with the resume button when offered
//       }
//       CPortComm::QuestionPort(message)->SetAnswer(WENX_ANSWER_REPLACE, 0, nullptr);
//   }
//
// A worker asks like this:
//
//   SQuestion question{FtpDirCreateErr, more ? WENX_BUTTONS_FOR_ALL : WENX_BUTTON_YES, name};
//   if (IsEndingAnswer(AskAndRemember(question)))
//       ...  // cancelled
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "CString.h"
#include "EFtpErrors.h"
#include "OverwriteQuestion.h"

class CFileInfoList;
class FileInfoClass;
class NBaseClient;

// ---------------------------------------------------------------- answers
// The answer codes (CPortComm::SetAnswer). WENX_ANSWER_CANCEL and
// WENX_ANSWER_CANCEL_ALL end the operation; the "for all" answers are
// remembered per account (CUserAnswers).
constexpr uint32_t WENX_ANSWER_REPLACE = 1;     // yes, OK, continue; replace, or go on with the value given
constexpr uint32_t WENX_ANSWER_CANCEL = 2;      // no or cancel; also the answer when no one can be asked
constexpr uint32_t WENX_ANSWER_ASK_AGAIN = 3;   // busy: the port asks the same question again
constexpr uint32_t WENX_ANSWER_REPLACE_ALL = 4; // yes to all
constexpr uint32_t WENX_ANSWER_SKIP = 8;        // no, skip
constexpr uint32_t WENX_ANSWER_SKIP_ALL = 16;   // no to all
constexpr uint32_t WENX_ANSWER_RENAME = 47;     // use another name: the new name in UTF-8 as answer bytes
constexpr uint32_t WENX_ANSWER_RESUME = 64;
constexpr uint32_t WENX_ANSWER_CANCEL_ALL = 79;
constexpr uint32_t WENX_ANSWER_RESUME_ALL = 128;
constexpr uint32_t WENX_ANSWER_STOP = 512;

// True for the answers that end the operation (cancel, once or for all).
constexpr bool IsEndingAnswer(int64_t answer)
{
    return answer == WENX_ANSWER_CANCEL || answer == WENX_ANSWER_CANCEL_ALL;
}

// The code under which a transfer task hands its client's status text (the
// item in work) to the queue: the pairing question's number, without a port.
constexpr int32_t WENX_STATUS_ITEM_IN_WORK = FtpGetCLT;

// ---------------------------------------------------------------- buttons
// The bits of a question's button mask.
constexpr uint32_t WENX_BUTTON_YES = 0x1; // titled OK when the mask is 1 or 3
constexpr uint32_t WENX_BUTTON_CANCEL = 0x2;
constexpr uint32_t WENX_BUTTON_YES_ALL = 0x4; // also asks for the "continue with the others" suffix
constexpr uint32_t WENX_BUTTON_NO = 0x8;
constexpr uint32_t WENX_BUTTON_NO_ALL = 0x10;
constexpr uint32_t WENX_BUTTON_BROWSE = 0x20;       // also: the disconnected-file text of FtpFileIncompl
constexpr uint32_t WENX_BUTTON_RESUME = 0x40;       // resume offered
constexpr uint32_t WENX_BUTTON_RESUME_SHOWN = 0x80; // a disabled resume button stays visible
constexpr uint32_t WENX_BUTTON_CONTINUE = 0x100;    // "Continue" titles in place of "Yes"
constexpr uint32_t WENX_BUTTON_STOP = 0x200;        // the cancel button is titled "Stop"
constexpr uint32_t WENX_BUTTON_RETRY = 0x400;

// The sets the engine offers most.
constexpr uint32_t WENX_BUTTONS_YES_CANCEL = WENX_BUTTON_YES | WENX_BUTTON_CANCEL;        // 3
constexpr uint32_t WENX_BUTTONS_FOR_ALL = WENX_BUTTONS_YES_CANCEL | WENX_BUTTON_YES_ALL;  // 7
constexpr uint32_t WENX_BUTTONS_YES_NO_CANCEL = WENX_BUTTONS_YES_CANCEL | WENX_BUTTON_NO; // 11
constexpr uint32_t WENX_BUTTONS_ALL_CHOICES =
    WENX_BUTTONS_YES_NO_CANCEL | WENX_BUTTON_YES_ALL | WENX_BUTTON_NO_ALL;                   // 31
constexpr uint32_t WENX_BUTTONS_SAME_FOR_ALL = WENX_BUTTON_YES_ALL | WENX_BUTTON_NO_ALL;     // 0x14
constexpr uint32_t WENX_BUTTONS_CONTINUE_CANCEL = WENX_BUTTON_CONTINUE | WENX_BUTTON_CANCEL; // 258

// ---------------------------------------------------------------- question
// The two texts of the file-ready message (FtpBBEReady): the remote name in
// the server's encoding and the local path.
struct SQuestionPaths {
    std::string remote;
    std::string local;
};

// What a question is about. By code (see the windows' table of questions):
//   text (std::string): names, reply texts, prompts (UTF-8 unless the code
//     says the server's encoding);
//   CString: a display name or a message made for the user;
//   CFileInfoList*: the sizes messages (FtpSetSize), removed entries, the
//     source list of a server-to-server copy;
//   FileInfoClass*: a found entry (FtpFileFound), an item ready to open
//     (FtpBBEReady), a decided upload item (FtpUploadConflict);
//   COverwriteRecord: the exists questions (FtpFileExistErr, FtpDirExistErr);
//   int64_t: a number (the firewall mode of FtpSavePxM);
//   NBaseClient*: the service partner of a cloud sign-in (FtpGoogleSignIn,
//     FtpDropboxSignIn), which the window asks to sign in.
// The pointers belong to the worker and stay valid until the answer.
using SQuestionDetail = std::variant<std::monostate, std::string, CString, CFileInfoList*, FileInfoClass*,
                                     COverwriteRecord, SQuestionPaths, int64_t, NBaseClient*>;

struct SQuestion {
    EFtpErrors code = FtpNoErr;
    uint32_t buttons = 0;
    SQuestionDetail detail;

    // The detail as T; null when the question carries another kind.
    template <class T> const T* Detail() const { return std::get_if<T>(&detail); }
    // A text detail ("" for any other kind).
    const std::string& Text() const
    {
        static const std::string kNone;
        const std::string* text = Detail<std::string>();
        return text != nullptr ? *text : kNone;
    }
};
