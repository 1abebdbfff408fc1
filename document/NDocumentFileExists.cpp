// The file-exists question of a pane's client: the sheet with the item's
// record, and its answer (47 with the new name, 79 as 2, any other code as
// it stands).
#include <QPointer>

#include "CPortComm.h"
#include "Localization.h"
#include "NDocument.h"
#include "QuestionRules.h"

void NDocument::AskFileExists(NDocumentPane* brws, const SAskedQuestion& question, CPortComm* sender)
{
    const SQuestionRoute route = RouteQuestion(question.code);
    SFileExistsAsk ask;
    ask.format = PLocalization::LookupUTF8(route.key);
    ask.record = *question.record;
    ask.buttons = question.buttons;
    ask.folderItem = question.code == FtpDirExistErr;
    const uint64_t id = Wait(sender, brws);
    iSheets->ShowFileExists(ask, [this, self = QPointer<NDocument>(this), id](int pressed, const std::string& name) {
        if (!self)
            return;
        const bool renamed = pressed == 0 && !name.empty();
        Answer(id, AnswerForReturnCode(pressed, renamed), renamed ? name : std::string(), false);
    });
}
