// The preview drawer's fetch of a remote row: the pane's preview task
// downloads the file into a private copy on a client of the document's pool;
// its progress and end go to the window, and the pane keeps the copy for the
// next time the row is previewed.
#include <unistd.h>

#include <QFileInfo>

#include "CPortComm.h"
#include "CUserAnswers.h"
#include "ECommands.h"
#include "EFtpErrors.h"
#include "EngineQuestion.h"
#include "NDocument.h"
#include "NFileBrowserPane.h"
#include "NClient.h"
#include "NMacFS.h"
#include "QuestionRules.h"

namespace {

// The copy and its private folder go.
void RemovePreviewCopy(const std::string& copy)
{
    if (copy.empty()) return;
    ::unlink(copy.c_str());
    ::rmdir(QFileInfo(QString::fromStdString(copy)).path().toLocal8Bit().constData());
}

} // namespace

NClientManager* NPaneLink::CM()
{
    return iDocument.CM();
}

NFileBrowserPane* NPaneLink::PaneOfPreviewTask(const NFtpTask* task) const
{
    for (const auto& [view, pane] : iPanes)
        if (pane->iFtpPV.get() == task) return pane.get();
    return nullptr;
}

std::optional<std::string> NPaneLink::FileExistsInOffline(NFileBrowser* brws, NFileBrowserRow* row)
{
    NFileBrowserPane* pane = PaneOf(brws);
    if (pane == nullptr || row == nullptr) return std::nullopt;
    return pane->FileExistsInOffline(row->RelativePath().toStdString());
}

bool NPaneLink::DelayedPreview(NFileBrowser* brws, NFileBrowserRow* row)
{
    NFileBrowserPane* pane = Bind(brws);
    const SPaneItems items = ItemsOfRows({row});
    if (pane == nullptr || items.empty() || pane->Type() != BT_REMOTE || pane->iLocked) return false;
    const SPaneItem& item = items.front();
    const std::string copy = NMacFS::TempFileForBBEdit(item.DisplayName()).toStdString();
    if (copy.empty()) return false;
    const std::optional<CFileInfoList> request = iDocument.PreviewRequest(pane, item, copy);
    if (!request) {
        RemovePreviewCopy(copy);
        return false;
    }
    if (!pane->iFtpPV) {
        pane->iFtpPV = std::make_unique<NFtpTask>();
        pane->iFtpPV->SetDelegate(this);
    }
    StopPVInProgress(brws);
    pane->iFtpPV->BeginThreadAsyncCommand(WENX_CMD_TASK_GET, *request, pane->iConnectInfo, copy);
    return true;
}

void NPaneLink::StopPVInProgress(NFileBrowser* brws)
{
    NFileBrowserPane* pane = PaneOf(brws);
    if (pane == nullptr || !pane->iFtpPV) return;
    // A start still waiting goes with its empty copy.
    RemovePreviewCopy(pane->iFtpPV->WaitingInfoPath());
    pane->iFtpPV->AbortCurrentCommand();
}

bool NPaneLink::GDriveWebLink(NFileBrowser* brws, NFileBrowserRow* row)
{
    NFileBrowserPane* pane = Bind(brws);
    const SPaneItems items = ItemsOfRows({row});
    return pane != nullptr && !items.empty() && iDocument.GDriveWebLink(pane, items.front());
}

void NPaneLink::FtpTask_Progress(const SPortProgress& progress, NFtpTask* task, uint32_t id)
{
    // Only a job whose sizes were counted tells its whole percentage.
    if (id != WENX_MSG_PROGRESS_ITEMS && id != WENX_MSG_PROGRESS_ITEMS_SPEED) return;
    if (!progress.itemPercent || !progress.overallPercent || *progress.overallPercent == 255) return;
    NFileBrowserPane* pane = PaneOfPreviewTask(task);
    if (pane != nullptr && iWindow && iWindow->previewProgress)
        iWindow->previewProgress(pane->View(), QStringLiteral("%1%").arg(*progress.overallPercent));
}

void NPaneLink::FtpTask_CommandFinished(int32_t code, NFtpTask* task)
{
    ForgetPreviewRefusals();
    NFileBrowserPane* pane = PaneOfPreviewTask(task);
    const bool fetch = task->LastCommand() == WENX_CMD_TASK_GET;
    const std::string copy = fetch ? task->InfoPath() : std::string();
    // A fetch that a newer one replaced is forgotten with its copy.
    if (pane == nullptr || task->IsStartWaiting()) {
        RemovePreviewCopy(copy);
        return;
    }
    const bool previewed = iWindow && iWindow->previewEnded && iWindow->previewEnded(pane->View());
    if (!previewed || !fetch) {
        RemovePreviewCopy(copy);
        return;
    }
    if (code == FtpNoErr) {
        pane->SetFileIntoOffline(task->FName(), copy);
    } else {
        pane->RemoveFile(task->FName());
        RemovePreviewCopy(copy);
    }
    if (iWindow->previewCopy)
        iWindow->previewCopy(pane->View(),
                             code == FtpNoErr ? std::optional<std::string>(copy) : std::nullopt);
}

void NPaneLink::FtpTask_WFRMessage(const SQuestion* question, const std::string&, NFtpTask* task, int32_t,
                                   uint32_t, CPortComm* port)
{
    if (question == nullptr || port == nullptr) return;
    // No one is asked during a preview: the questions that only tell the
    // window something, or hand it the file, get their usual yes; every
    // other one is no, which the account keeps only until the fetch ends.
    const SQuestionRoute route = RouteQuestion(question->code);
    uint32_t answer = WENX_ANSWER_CANCEL;
    switch (route.action) {
    case EQuestionAction::AnswerNow:
    case EQuestionAction::SetSize:
    case EQuestionAction::SetSizeOpposite:
        answer = route.answer;
        break;
    case EQuestionAction::FileReady:
        answer = WENX_ANSWER_REPLACE;
        break;
    default:
        break;
    }
    if (answer == WENX_ANSWER_CANCEL && task->iClient != nullptr && task->iClient->iFtp != nullptr)
        iPreviewRefusals.push_back({CUserAnswers::AccountKeyOf(*task->iClient->iFtp), question->code});
    port->SetAnswer(answer, 0, nullptr);
}

void NPaneLink::ForgetPreviewRefusals()
{
    for (const auto& [key, code] : iPreviewRefusals)
        CUserAnswers::Shared().SetAnswerForKey(code, 0, key);
    iPreviewRefusals.clear();
}
