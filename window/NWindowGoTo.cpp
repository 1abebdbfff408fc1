// The window's Go commands, its Go To Folder sheet with its folder chooser,
// and the raw command prompt.
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include "browser/NBackFwd.h"
#include "browser/NFileBrowser.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/PSheet.h"
#include "services/NGoToFolder.h"
#include "window/NWindowDocument.h"
#include "window/WndController.h"
#include "NFormat.h"

// Tag 1 goes up, 8 opens the sheet and the two NBackFwd tags step through the pane's history;
// other tags go to the document.
void NWindowDocument::GoToFolder(int tag)
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    switch (tag) {
    case 1:
        // GoUp gets 10 when the selected pane is the document's iRBrws, and 5 otherwise.
        iWindow->GoUp(side == iDocument->iRBrws ? 10 : 5);
        break;
    case 8:
        GoToFolderSheet(pane);
        break;
    case NBackFwd::kBackTag:
    case NBackFwd::kForwardTag:
        if (pane->iBackFwd) pane->iBackFwd->Action(tag);
        break;
    default:
        iDocument->GoToFolder(side, tag);
        break;
    }
}

void NWindowDocument::GoToFolderSheet(NFileBrowser* pane)
{
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr || !iWindow) return;
    const bool remote = side->Type() == BT_REMOTE;
    if (remote && !side->iFtp) return;
    // The sheet starts with the pane's present folder, or with empty text if a local pane has no
    // current path.
    const QString folder = remote
                               ? side->iRemotePath
                               : QString::fromStdString(pane->iCurrentPathString().value_or(std::string()));
    auto* sheet = new NGoToFolder(L(remote ? "MsgChDir" : "MsgChDir1"), folder, "BtnGo", !remote, iWindow);
    // The sheet's answer comes after this method has returned, and the pane may be gone by then.
    // The guarded pointer turns null in that case, and the callbacks test it.
    QPointer<NFileBrowser> target(pane);
    // A local folder that is not there keeps the sheet open with a complaint.
    if (!remote)
        sheet->iCheckFolder = [this, target](const QString& name, QLabel* message) {
            return NDocument::CheckFolder(name, message, target ? iLink->PaneOf(target) : nullptr);
        };
    sheet->BeginGoTo(iWindow, [this, target, remote](int code, const QString& name) {
        if (code == NGoToFolder::kCancel || !target) return;
        if (code == NGoToFolder::kBrowse) {
            // The chooser starts from the event loop, once this callback has returned, instead of
            // from inside the sheet's own answer. The pane is tested again because it can vanish
            // in between.
            QTimer::singleShot(0, iWindow, [this, target] {
                if (target) BrowseGotoFolder(target);
            });
            return;
        }
        // A pane that was disconnected meanwhile does not take a server's path.
        NFileBrowserPane* chosen = iLink->PaneOf(target);
        // The kind of pane must match the one the sheet was opened for: a local folder name is
        // dropped if the pane has become remote since.
        if (chosen && (chosen->Type() == BT_REMOTE) == remote) iDocument->ChangeDirectory(chosen, name);
    });
}

void NWindowDocument::BrowseGotoFolder(NFileBrowser* pane)
{
    NFileBrowserPane* side = Bind(pane);
    // The type is checked again here because this runs from a timer, after the sheet's own check.
    if (side == nullptr || !iWindow || side->Type() != BT_LOCAL) return;
    auto* chooser = new QFileDialog(iWindow);
    chooser->setObjectName("GoToFolderChooser");
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly, true);
    chooser->setLabelText(QFileDialog::Accept, L("BtnGo"));
    if (const std::optional<std::string>& folder = pane->iCurrentPathString())
        chooser->setDirectory(QString::fromStdString(*folder));
    QPointer<NFileBrowser> target(pane);
    QPointer<QFileDialog> alive(chooser);
    PSheetQueue::Begin(iWindow, chooser, [this, target, alive](int code) {
        if (!alive) return;
        // The selection is copied and the dialog released before the checks below, so a cancelled
        // chooser is deleted as well.
        const QStringList chosen = alive->selectedFiles();
        alive->deleteLater();
        if (code != QDialog::Accepted || chosen.isEmpty() || !target) return;
        if (NFileBrowserPane* side = iLink->PaneOf(target)) iDocument->ChangeDirectory(side, chosen.front());
    });
}

// Reuses the Go To Folder sheet as a one-line prompt, starting empty and without a folder check.
// ToggleDrawer flips the state, so it is called only when the transfers bit is unset; otherwise it
// would close an open drawer.
void NWindowDocument::RawCommand()
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr || side->Type() != BT_REMOTE || !side->iFtp) return;
    auto* sheet = new NGoToFolder(L("RawCmd"), QString(), "BtnOK", false, iWindow);
    QPointer<NFileBrowser> target(pane);
    sheet->BeginGoTo(iWindow, [this, target](int code, const QString& line) {
        // Only kGo sends the line; any other code drops it.
        if (code != NGoToFolder::kGo || !target) return;
        NFileBrowserPane* chosen = iLink->PaneOf(target);
        if (!chosen) return;
        // The reply shows in the trace drawer: it opens for it.
        if (iWindow && !(iWindow->iWndDrawerState() & WndController::WndDrawerTransfers))
            iWindow->ToggleDrawer(WndController::WndDrawerTransfers);
        iDocument->DoRawCommand(chosen, 1, line);
    });
}
