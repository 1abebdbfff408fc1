// Copies between local panes: the hand-off to the target pane's copier, the
// copier's questions and its end.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "CPortComm.h"
#include "NDocument.h"
#include "NFileBrowserPane.h"
#include "NFormat.h"
#include "NStatusRecords.h"
#include "PaneItems.h"

namespace {

// The folder a drop lands in: the row's own (through a link), else the pane's.
std::optional<std::string> DropFolder(const SPaneItem* dropRow, const NDocumentPane* target)
{
    // A row without an entry or with an empty path counts as no row, and the pane's folder is
    // used.
    if (dropRow != nullptr && dropRow->entry && dropRow->entry->iPath.GetLength() > 0) {
        std::string path = dropRow->entry->iPath.Value;
        // realpath allocates its result when given no buffer, hence the free. If the link cannot
        // be resolved, the link's own path stays the destination.
        if ((dropRow->entry->iAttrib & WENX_ATTR_LINK) != 0)
            if (char* resolved = ::realpath(path.c_str(), nullptr)) {
                path = resolved;
                std::free(resolved);
            }
        return path;
    }
    if (!target->iCurrentPathString.isEmpty()) return target->iCurrentPathString.toStdString();
    return std::nullopt;
}

// Mode 2 moves whatever the keys. Mode 1 moves with option and links with option and command
// together; command alone still copies, as does every other mode.
uint64_t Operation(int32_t moveMode, bool option, bool command)
{
    if (moveMode == 2) return NLocalCopier::kMove;
    if (moveMode == 1 && option) return command ? NLocalCopier::kLink : NLocalCopier::kMove;
    return NLocalCopier::kCopy;
}

} // namespace

// Returns true only once the copier has taken the job. Status, icon and lock are set after that
// point, so a refused copy leaves the pane unlocked. StopLocalCopier releases the lock at the end.
bool NDocument::CopyLocalFilesToLocalFromArray(const std::vector<std::string>& given,
                                               const SPaneItem* dropRow, NDocumentPane* target,
                                               int32_t moveMode, bool option, bool command)
{
    if (target == nullptr || target->Type() != BT_LOCAL || given.empty()) return false;
    const std::optional<std::string> destination = DropFolder(dropRow, target);
    if (!destination) return false;
    std::vector<std::string> paths;
    // Drops the row that leads to the parent: "/a/b/.." ends in "..". For a path without a slash,
    // rfind gives npos, and npos + 1 wraps to 0, so the whole text is compared.
    for (const std::string& path : FilterNestedPaths(given))
        if (!path.empty() && path.substr(path.rfind('/') + 1) != "..") paths.push_back(path);
    if (paths.empty()) return false;
    const uint64_t operation = Operation(moveMode, option, command);

    // The copier is made at the pane's first copy and kept for later ones. Its iBrowser is how
    // LocalCopierMessage finds the pane again.
    if (!target->iLocalCopier) {
        target->iLocalCopier = std::make_unique<NLocalCopier>();
        target->iLocalCopier->iBrowser = target;
    }
    NLocalCopier& copier = *target->iLocalCopier;
    // The target is set before the copy starts, so that the first messages already have a
    // receiver.
    copier.iPortComm()->SetTarget(this, &copier);
    if (!copier.MoveOrCopy(paths, destination, operation)) return false;
    target->SetStatus(L(operation == NLocalCopier::kMove ? "StatMOVE" : "StatCPY"));
    target->SetTransferIcon("copyIco");
    target->TransferStartedFromTM(false, true);
    target->LockForLocal();
    return true;
}

void NDocument::LocalCopierMessage(NLocalCopier* copier, const CPortMessage& message)
{
    auto* brws = dynamic_cast<NDocumentPane*>(copier->iBrowser);
    CPortComm* port = CPortComm::QuestionPort(message);
    // A question still gets an answer, cancel, when no pane can show it; otherwise the side that
    // asked would be left without one.
    if (brws == nullptr || iWindowIsClosing) {
        if (port != nullptr) port->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
        return;
    }
    switch (message.id) {
    case WENX_MSG_QUESTION: {
        const SQuestion* question = CPortComm::QuestionOf(message);
        if (port == nullptr || question == nullptr) return;
        if (iDesk.AnswerIfNoOneAsks(port)) return;
        // An overwrite record supplies the text from its first string; without one the question's
        // own text is shown. The later flag is true for any kind of detail, not just an overwrite
        // record.
        const COverwriteRecord* record = question->Detail<COverwriteRecord>();
        SDeskQuestion asked{port,
                            brws,
                            static_cast<uint32_t>(question->code),
                            question->buttons,
                            record != nullptr && !record->empty() ? PStringToUTF8((*record)[0].Get())
                                                                  : question->Text(),
                            record,
                            !std::holds_alternative<std::monostate>(question->detail),
                            WENX_PORT_LOCAL};
        iDesk.Ask(asked);
        break;
    }
    case WENX_MSG_FINISHED:
        EndOfLocalThreadBrowser(brws);
        break;
    case WENX_MSG_STATUS:
        if (const SPortText* status = message.Get<SPortText>())
            brws->SetStatus(QString::fromStdString(status->text));
        break;
    case WENX_MSG_PROGRESS_ITEMS:
    case WENX_MSG_PROGRESS_ITEMS_SPEED:
        // The percentage is optional, and a value above 100 is dropped. A report of 45 is passed
        // on as 0.45.
        if (const SPortProgress* progress = message.Get<SPortProgress>();
            progress != nullptr && progress->overallPercent && *progress->overallPercent <= 100)
            brws->SetCopyProgress(*progress->overallPercent / 100.0);
        break;
    default:
        break;
    }
}

void NDocument::EndOfLocalThreadBrowser(NDocumentPane* brws)
{
    brws->SetTransferIcon(nullptr);
    StopLocalCopier(brws);
}

// The refresh and the AllCopied result are taken from the copier before Join, and the pane is
// unlocked only after it. The copier itself is not released here, so the next copy can use it
// again.
void NDocument::StopLocalCopier(NDocumentPane* brws)
{
    MergeAfterLocalCopy(brws);
    const bool all = brws->iLocalCopier && brws->iLocalCopier->AllCopied();
    if (brws->iLocalCopier) brws->iLocalCopier->Join();
    brws->UnlockForLocal();
    brws->ClearTimeStrings();
    brws->SetStatus(QString());
    // The status object is passed only if everything was copied; a null pointer marks an
    // incomplete copy.
    const NStatusForObject values{};
    brws->TransferFinishedFromTM(false, all ? &values : nullptr);
}

void NDocument::MergeAfterLocalCopy(NDocumentPane* brws)
{
    // The pane shows the target folder or one of its rows: list it again.
    if (!brws->iLocalCopier || !brws->iLocalCopier->iTo()) return;
    const QString to = QString::fromStdString(*brws->iLocalCopier->iTo());
    const QString shown = brws->iCurrentPathString;
    // The slash is added so that only real subfolders match: with "/data" shown, a copy to
    // "/data/in" refreshes the pane, but one to "/database" does not. The root already ends with a
    // slash and gets no second one.
    if (!shown.isEmpty() && (to == shown || to.startsWith(shown.endsWith('/') ? shown : shown + '/')))
        RefreshBrowser(brws, true);
}
