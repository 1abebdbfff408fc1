// The window's archive commands: Pack makes an archive of the chosen items of
// a local pane, of the kind the archive options give, in a file the user
// names; Unpack extracts one archive into a folder the user chooses.
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "NZIP.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/PSheet.h"
#include "window/NWindowDocument.h"
#include "window/NZipView.h"
#include "window/WndController.h"
#include "NFormat.h"

namespace {

// The chosen rows (those a context menu was opened on) without "..".
SPaneItems ChosenItems(NFileBrowser* pane, bool contextMenu = false)
{
    // Rows without an item are not filtered out here, so Unpack tests the entry itself before it
    // uses it.
    std::vector<NFileBrowserRow*> rows;
    for (NFileBrowserRow* row : pane->ChosenRows(contextMenu))
        if (row && row->iName != "..") rows.push_back(row);
    return NPaneLink::ItemsOfRows(rows);
}

} // namespace

// Runs as two sheets, one after the other: the archive options, then ChoosePackFile for the name.
// The items are gathered before the first and carried through both, so a later change of selection
// doesn't alter what is packed.
void NWindowDocument::Pack(bool contextMenu)
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr || side->Type() != BT_LOCAL || side->ContainsZipListing() || side->iLocked) return;
    const SPaneItems items = ChosenItems(pane, contextMenu);
    if (items.empty()) return;
    // The window keeps its archive options from one pack to the next.
    auto* options = iWindow->findChild<NZipView*>("ZipView", Qt::FindDirectChildrenOnly);
    if (options == nullptr) options = new NZipView(iWindow);
    QPointer<NFileBrowser> target(pane);
    QPointer<NZipView> alive(options);
    PSheetQueue::Begin(iWindow, options, [this, target, alive, items](int code) {
        if (code != QDialog::Accepted || !alive || !target) return;
        ChoosePackFile(target, items, alive->Type(), alive->Params());
    });
}

void NWindowDocument::ChoosePackFile(NFileBrowser* pane, const SPaneItems& items, int type,
                                     const std::vector<std::string>& params)
{
    // Bound afresh, as the pane may have changed while the options sheet was open.
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    auto* panel = new QFileDialog(iWindow);
    panel->setObjectName("PackPanel");
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setLabelText(QFileDialog::Accept, L("BtnPack"));
    panel->setDirectory(side->iCurrentPathString);
    // Qt adds this suffix when the user types a name without one.
    panel->setDefaultSuffix(NZipView::Extension(type));
    // front() relies on Pack having turned away an empty list.
    panel->selectFile(NZipView::PackName(items.front().DisplayName(), type));
    QPointer<NFileBrowser> target(pane);
    QPointer<QFileDialog> alive(panel);
    PSheetQueue::Begin(iWindow, panel, [this, target, alive, items, type, params](int code) {
        // The chosen name is read and the panel released before the result is tested, so Cancel
        // frees it too.
        if (!alive) return;
        const QStringList chosen = alive->selectedFiles();
        alive->deleteLater();
        if (code != QDialog::Accepted || chosen.isEmpty() || !target) return;
        if (NFileBrowserPane* side = iLink->PaneOf(target))
            iDocument->PackItems(side, items, QFile::encodeName(chosen.front()).toStdString(), type, params);
    });
}

void NWindowDocument::Unpack()
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr || side->Type() != BT_LOCAL || side->ContainsZipListing() || side->iLocked) return;
    const SPaneItems items = ChosenItems(pane);
    // Exactly one item, with a path on disk, can be unpacked; none or several end the command
    // silently.
    if (items.size() != 1 || !items.front().entry || items.front().entry->iPath.GetLength() == 0) return;
    // Copied into a string that the callback keeps, so the row and its entry need not last until
    // the sheet closes.
    const std::string archive = items.front().entry->iPath.Value;
    // The kind is judged by the item's name, before the user is asked for a folder.
    if (NZIP::ZipType(items.front().DisplayName()) == NZIP::kNone) return;
    auto* chooser = new QFileDialog(iWindow);
    chooser->setObjectName("UnpackChooser");
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly, true);
    chooser->setLabelText(QFileDialog::Accept, L("BtnUnpack"));
    chooser->setDirectory(side->iCurrentPathString);
    QPointer<NFileBrowser> target(pane);
    QPointer<QFileDialog> alive(chooser);
    PSheetQueue::Begin(iWindow, chooser, [this, target, alive, archive](int code) {
        if (!alive) return;
        const QStringList chosen = alive->selectedFiles();
        alive->deleteLater();
        if (code != QDialog::Accepted || chosen.isEmpty() || !target) return;
        // A pane that was closed, or has lost its document side while the chooser was up, leaves
        // the archive unopened.
        if (NFileBrowserPane* side = iLink->PaneOf(target))
            iDocument->UnpackArchive(side, archive, QFile::encodeName(chosen.front()).toStdString());
    });
}
