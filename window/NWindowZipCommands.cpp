// The window's archive commands: Pack makes an archive of the chosen items of
// a local pane in a file the user names; Unpack extracts one archive into a
// folder the user chooses.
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
#include "window/WndController.h"

namespace {

QString Localized(const char* key)
{
    return QString::fromStdString(PLocalization::LookupUTF8(key));
}

SPaneItems ChosenItems(NFileBrowser* pane)
{
    std::vector<NFileBrowserRow*> rows;
    for (int64_t index : pane->SelectedRowIndexes())
        if (NFileBrowserRow* row = pane->RowAtIndex(index); row && row->iName != "..") rows.push_back(row);
    return NPaneLink::ItemsOfRows(rows);
}

} // namespace

void NWindowDocument::Pack()
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr || side->Type() != BT_LOCAL || side->ContainsZipListing() || side->iLocked) return;
    const SPaneItems items = ChosenItems(pane);
    if (items.empty()) return;
    auto* panel = new QFileDialog(iWindow);
    panel->setObjectName("PackPanel");
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setLabelText(QFileDialog::Accept, Localized("BtnPack"));
    panel->setDirectory(side->iCurrentPathString);
    // Named after the first item; the extension chosen decides the kind.
    panel->selectFile(QFileInfo(items.front().DisplayName()).completeBaseName() + ".zip");
    QPointer<NFileBrowser> target(pane);
    QPointer<QFileDialog> alive(panel);
    PSheetQueue::Begin(iWindow, panel, [this, target, alive, items](int code) {
        if (!alive) return;
        const QStringList chosen = alive->selectedFiles();
        alive->deleteLater();
        if (code != QDialog::Accepted || chosen.isEmpty() || !target) return;
        QString path = chosen.front();
        int type = NZIP::ZipType(path);
        if (type == NZIP::kNone) {
            path += ".zip";
            type = NZIP::kZip;
        }
        if (NFileBrowserPane* side = iLink->PaneOf(target))
            iDocument->PackItems(side, items, QFile::encodeName(path).toStdString(), type, {});
    });
}

void NWindowDocument::Unpack()
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr || side->Type() != BT_LOCAL || side->ContainsZipListing() || side->iLocked) return;
    const SPaneItems items = ChosenItems(pane);
    if (items.size() != 1 || !items.front().entry || items.front().entry->iPath.GetLength() == 0) return;
    const std::string archive = items.front().entry->iPath.Value;
    if (NZIP::ZipType(items.front().DisplayName()) == NZIP::kNone) return;
    auto* chooser = new QFileDialog(iWindow);
    chooser->setObjectName("UnpackChooser");
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly, true);
    chooser->setLabelText(QFileDialog::Accept, Localized("BtnUnpack"));
    chooser->setDirectory(side->iCurrentPathString);
    QPointer<NFileBrowser> target(pane);
    QPointer<QFileDialog> alive(chooser);
    PSheetQueue::Begin(iWindow, chooser, [this, target, alive, archive](int code) {
        if (!alive) return;
        const QStringList chosen = alive->selectedFiles();
        alive->deleteLater();
        if (code != QDialog::Accepted || chosen.isEmpty() || !target) return;
        if (NFileBrowserPane* side = iLink->PaneOf(target))
            iDocument->UnpackArchive(side, archive, QFile::encodeName(chosen.front()).toStdString());
    });
}
