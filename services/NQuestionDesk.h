#pragma once
// NQuestionDesk: where the engine's questions of one owner (a connection
// document, the transfer queue) wait for their one answer. The owner reads
// a question, keeps its own branches (the data questions, the rows it
// updates), and hands the rest to the desk: the desk answers by the question
// rules what needs no one, shows the sheet the rules name, and stores the
// answer the sheet ends with. The owner acts on an answer in its own code,
// through the callback it gives with the sheet.
//
//   NQuestionDesk desk([this] { return iSheets; }, NQuestionDesk::EBusy::AskAgain);
//   SDeskQuestion q{port, pane, question->code, question->buttons, text, record, true, WENX_PORT_CLIENT};
//   if (desk.AnswerIfNoOneAsks(port)) return;
//   desk.Ask(q, [](SDeskSheet& sheet, NQuestionDesk::Reply& reply) {
//       reply = [](const SDeskReply& ended) { ... };
//       return true;
//   });
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NSheetHost.h"
#include "OverwriteQuestion.h"
#include "QuestionRules.h"

class CFileInfoList;
class CPortComm;

// One question as the owner read it.
struct SDeskQuestion {
    CPortComm* port = nullptr;
    void* owner = nullptr; // the pane or row the question waits for
    uint32_t code = 0;
    uint32_t buttons = 0;
    std::string text;                         // the detail as text (a name, a reply, a prompt)
    const COverwriteRecord* record = nullptr; // the exists questions: the item's record
    bool hasDetail = false;
    int32_t askerKind = 0; // the asking port's kind (the message suffix depends on it)
};

// The sheet a question is shown in: what the rules make of it, with the
// owner's own texts where it has them.
struct SDeskSheet {
    EQuestionAction action =
        EQuestionAction::Message; // Message, ValuePrompt, LoginSheet, Certificate, Exists
    std::string text; // the message, the prompt, the certificate's text; the login sheet's server text
    uint32_t buttons = 0;
    int icon = -1;
    std::string okTitleKey; // the OK button's title for this sheet only
    bool secure = false;    // a value prompt with a secure field
    std::string user;       // the login sheet's fields
    std::string password;
    SFileExistsAsk exists; // the file-exists sheet
    // The login answer's bytes (user, a line feed and the password unless
    // the owner forms them).
    std::function<std::string(const std::string& user, const std::string& password)> loginBytes;
};

// How a sheet ended, for the owner's own branch.
struct SDeskReply {
    int pressed = 0;     // the sheet's code
    uint32_t answer = 0; // what the port was answered
    std::string user;    // the login sheet's fields
    std::string password;
    bool remember = false; // the login sheet's remember box
};

class NQuestionDesk {
public:
    // A question that comes while the window shows a sheet: it waits in the
    // window's sheet queue, or is answered 3 (its worker asks again 100 ms
    // later).
    enum class EBusy { Queue, AskAgain };
    using Sheets = std::function<NSheetHost*()>;
    using Reply = std::function<void(const SDeskReply& reply)>;

    NQuestionDesk(Sheets sheets, EBusy busy);
    ~NQuestionDesk();
    NQuestionDesk(const NQuestionDesk&) = delete;
    NQuestionDesk& operator=(const NQuestionDesk&) = delete;

    // ---- the rules before a sheet
    // Answers the port when no one can be asked (2: no sheets) or the window
    // is busy and the desk asks again (3); true when it answered.
    bool AnswerIfNoOneAsks(CPortComm* port);
    // The answer a question gets without a sheet, or none: the route's own
    // answer for the questions no sheet shows; 4 for an exists question when
    // the user asks not to be warned or there is nothing to show; 2 for a
    // certificate or an abort text without a detail.
    static std::optional<uint32_t> RuleAnswer(const SDeskQuestion& question);
    // The sheet the rules make of a question (texts, buttons, icon).
    static SDeskSheet SheetFor(const SDeskQuestion& question);

    // ---- one question, whole
    // The owner's part of a sheet: it adjusts the sheet the rules made and
    // gives the callback for the sheet's end. Answering false keeps the
    // sheet from showing (the owner has answered the port itself).
    using Shape = std::function<bool(SDeskSheet& sheet, Reply& reply)>;
    // A rule's answer goes to the port at once (true); otherwise the rules'
    // sheet, shaped by the owner, is shown, and its end answers the port and
    // then calls the reply (false).
    bool Ask(const SDeskQuestion& question, const Shape& shape = {});

    // ---- presenting
    // Shows the sheet; its end answers the port (unless it no longer
    // waits) and then calls reply. Without sheets the answer is 2.
    void Present(const SDeskQuestion& question, SDeskSheet sheet, Reply reply = {});
    // A message shown for information only (Cancel), answering nothing.
    void Inform(const std::string& text, int icon);

    // ---- waiting questions
    // Registers a question answered later (a sheet, a sign-in).
    uint64_t Wait(CPortComm* port, void* owner);
    bool IsWaiting(uint64_t id) const;
    // Stores the one answer of a waiting question; false when it no longer
    // waits (answered, or its client went first).
    bool Answer(uint64_t id, uint32_t code, const std::string& bytes = {}, bool withZero = false);
    // Answers 2 to the waiting questions of a port, of an owner, of all.
    void AnswerAllOf(const CPortComm* port);
    void AnswerAllFor(const void* owner);
    void AnswerAll();
    size_t WaitingQuestions() const { return iWaiting.size(); }
    // Called after each answer to a waiting question.
    void SetAnsweredHook(std::function<void(void* owner, CPortComm* port)> hook)
    {
        iAnswered = std::move(hook);
    }

    // The local paths of a moved upload whose items went over completely
    // (question FtpRmvFiles): the owner trashes them after its answer.
    static std::vector<std::string> TransferredSources(const CFileInfoList* list);

private:
    struct SWaiting {
        uint64_t id;
        CPortComm* port;
        void* owner;
    };
    // Answers 2 to every waiting question that test picks.
    void AnswerAllThat(const std::function<bool(const SWaiting&)>& test);

    Sheets iSheets;
    EBusy iBusy;
    std::vector<SWaiting> iWaiting;
    uint64_t iNextId = 1;
    std::function<void(void*, CPortComm*)> iAnswered;
    // Sheets that end after the desk went answer nothing.
    std::shared_ptr<NQuestionDesk*> iSelf;
};
