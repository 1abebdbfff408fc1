/*
 * Answers the questions that ports ask, either at once by rule or through a sheet. Ask tries
 * RuleAnswer, has SheetFor build a sheet, lets the owner's shape alter it and hands it to Present.
 * Present registers the port in iWaiting under a new id and shows the sheet. The sheet's end and
 * the AnswerAll calls all go through Answer, which removes the entry, so whichever comes first
 * decides and the later one does nothing. Ports are kept as raw pointers, so a port that goes away
 * has to be taken out with AnswerAllOf first.
 */
#include "NQuestionDesk.h"

#include "CFileInfoList.h"
#include "CPortComm.h"
#include "FileInfoClass.h"
#include "Localization.h"
#include "QuestionButtons.h"
#include "UserDefaults.h"

namespace {

std::string Localized(const char* key)
{
    return key != nullptr ? PLocalization::LookupUTF8(key) : std::string();
}

// Leaves remember at false; the login branch of Present sets it afterwards.
SDeskReply Ended(int pressed, uint32_t answer, const std::string& user = {}, const std::string& password = {})
{
    return SDeskReply{pressed, answer, user, password};
}

// The user asks to be warned before an existing item is replaced.
bool WarnExisting()
{
    return tarvo::foundation::UserDefaults::Standard().Bool("warnExisting", true);
}

} // namespace

// iSelf is the only lasting owner of the shared pointer. Sheet callbacks hold a weak pointer to
// it, which expires with the desk.
NQuestionDesk::NQuestionDesk(Sheets sheets, EBusy busy)
    : iSheets(std::move(sheets)), iBusy(busy), iSelf(std::make_shared<NQuestionDesk*>(this))
{
}

NQuestionDesk::~NQuestionDesk()
{
    iAnswered = nullptr; // the owner is going
    // Ports still waiting get a cancel, so none is left without an answer once the desk is gone.
    AnswerAll();
}

// ------------------------------------------------------------ rules

bool NQuestionDesk::AnswerIfNoOneAsks(CPortComm* port)
{
    NSheetHost* sheets = iSheets ? iSheets() : nullptr;
    if (sheets == nullptr) {
        port->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
        return true;
    }
    // With EBusy::Queue a busy window is no reason to answer: the result is false and the question
    // goes on to a sheet.
    if (iBusy == EBusy::AskAgain && sheets->IsSheetShown()) {
        port->SetAnswer(WENX_ANSWER_ASK_AGAIN, 0, nullptr);
        return true;
    }
    return false;
}

// Works from the question's code and detail, plus the warnExisting default for the exists
// questions. No value means that a sheet has to be shown.
std::optional<uint32_t> NQuestionDesk::RuleAnswer(const SDeskQuestion& question)
{
    const SQuestionRoute route = RouteQuestion(question.code);
    switch (route.action) {
    case EQuestionAction::Exists:
        // Replaces without asking when the user turned the warning off, or when there is no detail
        // to compare. The setting counts as on while it has never been stored.
        if (!WarnExisting() || !question.hasDetail) return WENX_ANSWER_REPLACE_ALL;
        return std::nullopt;
    case EQuestionAction::Certificate:
        if (!question.hasDetail) return WENX_ANSWER_CANCEL;
        return std::nullopt;
    case EQuestionAction::Message:
        if (question.code == FtpAborArr && !question.hasDetail) return WENX_ANSWER_CANCEL;
        return std::nullopt;
    case EQuestionAction::ValuePrompt:
    case EQuestionAction::LoginSheet:
        return std::nullopt;
    default:
        return route.answer;
    }
}

// Has no side effects on the port or the desk. The route gives the first values, and each case
// then overrides what differs for its kind of sheet.
SDeskSheet NQuestionDesk::SheetFor(const SDeskQuestion& question)
{
    const SQuestionRoute route = RouteQuestion(question.code);
    SDeskSheet sheet;
    sheet.action = route.action;
    sheet.buttons = question.buttons;
    sheet.icon = route.icon;
    sheet.secure = route.secure;
    switch (route.action) {
    case EQuestionAction::ValuePrompt:
        // A prompt with its own key ignores the question's text; the text is used only when the
        // route names no key.
        sheet.text = route.key != nullptr ? Localized(route.key) : question.text;
        break;
    case EQuestionAction::LoginSheet:
        // The password the client tried; the owner may fill in more.
        sheet.password = question.text;
        break;
    case EQuestionAction::Certificate:
        sheet.text = question.text;
        // The client's mask is dropped here, since a certificate can only be accepted or refused.
        sheet.buttons = kQYes | kQCancel;
        sheet.okTitleKey = "BtnConnect";
        break;
    case EQuestionAction::Exists:
        if (question.record != nullptr) {
            sheet.exists.format = Localized(route.key);
            // The record is copied into the sheet, so the sheet does not depend on the question's
            // pointer afterwards.
            sheet.exists.record = *question.record;
            sheet.exists.buttons = question.buttons;
            sheet.exists.folderItem = question.code == FtpDirExistErr;
        } else {
            // A name without a record: a message with the client's buttons.
            sheet.action = EQuestionAction::Message;
            sheet.text = FormatWithArguments(Localized(route.key), question.text);
        }
        break;
    default: {
        sheet.action = EQuestionAction::Message;
        std::string suffix = QuestionSuffix(question.code, question.askerKind, question.buttons, false);
        if (question.code == FtpReplyErr) {
            sheet.buttons = ReplyErrorButtons(question.buttons, false);
            // Without a detail the message still needs a reply text, so a fixed one is put in.
            const std::string reply = question.hasDetail ? question.text : "Transfer error.";
            sheet.text = FormatWithArguments(Localized("MsgReplyErr2"), reply, suffix);
            break;
        }
        // May change both the suffix and the icon, so it has to run before QuestionMessage takes
        // the suffix.
        if (question.code == FtpDiskFullErr) DiskFullSuffixAndIcon(question.buttons, suffix, sheet.icon);
        sheet.text =
            QuestionMessage(question.code, question.text, suffix, question.buttons, question.askerKind);
        break;
    }
    }
    return sheet;
}

// ------------------------------------------------------------ presenting

bool NQuestionDesk::Ask(const SDeskQuestion& question, const Shape& shape)
{
    // A rule's answer goes straight to the port; the question never enters iWaiting and the
    // answered hook is not called.
    if (const std::optional<uint32_t> answer = RuleAnswer(question)) {
        question.port->SetAnswer(*answer, 0, nullptr);
        return true;
    }
    SDeskSheet sheet = SheetFor(question);
    Reply reply;
    // Returns false just as a shown sheet does, so the result of Ask tells only whether a rule
    // answered.
    if (shape && !shape(sheet, reply)) return false;
    Present(question, std::move(sheet), std::move(reply));
    return false;
}

void NQuestionDesk::Present(const SDeskQuestion& question, SDeskSheet sheet, Reply reply)
{
    // The host is asked for again because it may have gone since AnswerIfNoOneAsks, or that call
    // may not have been made.
    NSheetHost* sheets = iSheets ? iSheets() : nullptr;
    if (sheets == nullptr) {
        question.port->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
        return;
    }
    // Registered before the sheet is shown, so that even a sheet that ended at once would find its
    // question waiting.
    const uint64_t id = Wait(question.port, question.owner);
    const std::weak_ptr<NQuestionDesk*> alive = iSelf;
    // The end of the sheet: the one answer, then the owner's branch.
    auto finish = [alive, id, reply](SDeskReply ended, const std::string& bytes, bool withZero) {
        const std::shared_ptr<NQuestionDesk*> desk = alive.lock();
        // If the desk is gone or the question was already answered, the reply is skipped too. The
        // owner's branch therefore runs only when this sheet's answer was the one the port got.
        // Nothing touches the desk after the reply.
        if (!desk || !(*desk)->Answer(id, ended.answer, bytes, withZero)) return;
        if (reply) reply(ended);
    };
    switch (sheet.action) {
    case EQuestionAction::ValuePrompt:
        sheets->ShowValuePrompt(sheet.text, sheet.secure, [finish](int pressed, const std::string& value) {
            // An accepted value is sent with its closing zero: "ab" goes as 3 bytes, and an empty
            // value as 1 byte, which keeps it apart from a cancel with no bytes.
            if (pressed == WENX_ANSWER_REPLACE)
                finish(Ended(pressed, WENX_ANSWER_REPLACE), value, true);
            else
                finish(Ended(pressed, WENX_ANSWER_CANCEL), "", false);
        });
        return;
    case EQuestionAction::LoginSheet: {
        // Copied out because the sheet is local to Present, while the callback runs after it may
        // have returned.
        auto bytesOf = sheet.loginBytes;
        sheets->ShowLogin(sheet.user, sheet.password, sheet.text,
                          [finish, bytesOf](int pressed, const std::string& user, const std::string& password,
                                            bool remember) {
                              if (pressed != WENX_ANSWER_REPLACE) {
                                  // The port gets no bytes on a cancel, but the owner's reply
                                  // still receives what was typed.
                                  finish(Ended(pressed, WENX_ANSWER_CANCEL, user, password), "", false);
                                  return;
                              }
                              // By default user "u" and password "p" become "u", a line feed and
                              // "p", sent as 3 bytes without a closing zero.
                              const std::string bytes =
                                  bytesOf ? bytesOf(user, password) : user + "\n" + password;
                              SDeskReply ended = Ended(pressed, WENX_ANSWER_REPLACE, user, password);
                              ended.remember = remember;
                              finish(ended, bytes, false);
                          });
        return;
    }
    case EQuestionAction::Certificate:
        sheets->ShowQuestion(
            sheet.text, sheet.buttons, sheet.icon,
            [finish](int pressed) {
                finish(
                    Ended(pressed, pressed == WENX_ANSWER_REPLACE ? WENX_ANSWER_REPLACE : WENX_ANSWER_CANCEL),
                    "", false);
            },
            sheet.okTitleKey);
        return;
    case EQuestionAction::Exists:
        sheets->ShowFileExists(sheet.exists, [finish](int pressed, const std::string& name) {
            // Code 0 with a name means that the user typed a new one, which then travels as the
            // answer's bytes. Code 0 with an empty name does not count as a rename.
            const bool renamed = pressed == 0 && !name.empty();
            finish(Ended(pressed, AnswerForReturnCode(pressed, renamed)), renamed ? name : std::string(),
                   false);
        });
        return;
    default:
        sheets->ShowQuestion(
            sheet.text, sheet.buttons, sheet.icon,
            [finish](int pressed) { finish(Ended(pressed, AnswerForReturnCode(pressed, false)), "", false); },
            sheet.okTitleKey);
        return;
    }
}

void NQuestionDesk::Inform(const std::string& text, int icon)
{
    // Nothing is registered, so the sheet's end answers no port. Without a host the message is
    // dropped.
    if (NSheetHost* sheets = iSheets ? iSheets() : nullptr)
        sheets->ShowQuestion(text, kQCancel, icon, [](int) {});
}

// ------------------------------------------------------------ waiting

uint64_t NQuestionDesk::Wait(CPortComm* port, void* owner)
{
    // Ids are not reused, so a late sheet cannot answer a newer question of the same port.
    const uint64_t id = iNextId++;
    iWaiting.push_back({id, port, owner});
    return id;
}

bool NQuestionDesk::IsWaiting(uint64_t id) const
{
    for (const SWaiting& w : iWaiting)
        if (w.id == id) return true;
    return false;
}

bool NQuestionDesk::Answer(uint64_t id, uint32_t code, const std::string& bytes, bool withZero)
{
    for (auto it = iWaiting.begin(); it != iWaiting.end(); ++it) {
        if (it->id != id) continue;
        // Copied because erase invalidates the entry. It is removed before the hook runs, so the
        // hook already sees the question as gone, and a second Answer for this id returns false.
        // The hook runs before the port gets its answer.
        const SWaiting w = *it;
        iWaiting.erase(it);
        if (iAnswered) iAnswered(w.owner, w.port);
        // No bytes and no zero gives a null pointer with length 0. Otherwise "abc" has length 3,
        // or 4 with the zero, which c_str() supplies.
        if (bytes.empty() && !withZero)
            w.port->SetAnswer(code, 0, nullptr);
        else
            w.port->SetAnswer(code, static_cast<uint32_t>(bytes.size() + (withZero ? 1 : 0)), bytes.c_str());
        return true;
    }
    return false;
}

void NQuestionDesk::AnswerAllThat(const std::function<bool(const SWaiting&)>& test)
{
    // The ids are collected first because Answer erases from iWaiting and its hook may change it
    // as well. An id answered in the meantime is simply not found.
    std::vector<uint64_t> ids;
    for (const SWaiting& w : iWaiting)
        if (test(w)) ids.push_back(w.id);
    for (uint64_t id : ids)
        Answer(id, WENX_ANSWER_CANCEL);
}

void NQuestionDesk::AnswerAllOf(const CPortComm* port)
{
    AnswerAllThat([port](const SWaiting& w) { return w.port == port; });
}

void NQuestionDesk::AnswerAllFor(const void* owner)
{
    AnswerAllThat([owner](const SWaiting& w) { return w.owner == owner; });
}

void NQuestionDesk::AnswerAll()
{
    AnswerAllThat([](const SWaiting&) { return true; });
}

std::vector<std::string> NQuestionDesk::TransferredSources(const CFileInfoList* list)
{
    std::vector<std::string> paths;
    // Follows iNext only and does not descend into folders; a null list gives no paths.
    for (SFileInfo* node = list != nullptr ? list->iList : nullptr; node != nullptr; node = node->iNext) {
        const FileInfoClass* entry = node->iEntry;
        // The attribute has to equal the transferred value exactly; an entry with any other value
        // is left out and its source is kept.
        if (entry != nullptr && entry->iAttrib == WENX_ATTR_TRANSFERRED && entry->iPath.GetLength() > 0)
            paths.emplace_back(entry->iPath.Value);
    }
    return paths;
}
