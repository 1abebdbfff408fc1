/*
 * Fills the shared quick-look window with either one path or a pane's selected entries, and steps
 * through the pane when an arrow key is pressed in the window. AddSelection replaces the items and
 * remembers the pane in iPane; showing a bare path clears iPane, so the arrows then have no list
 * to move in. TakePanel must make this object the window's data source before the window is opened
 * on its items. After the items change, reloadData makes the window read them again.
 */
#include "NQLPreviewMokt.h"

#include <QKeyEvent>
#include <QPointer>

#include "EnablingRules.h"
#include "NFormat.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/ui/PMediaInfo.h"
#include "quicklook/NQLPanel.h"

namespace {
// The QPointer turns null by itself when the object is destroyed, so Shared() gives null
// afterwards and not a dangling pointer.
QPointer<NQLPreviewMokt>& SharedPreview()
{
    static QPointer<NQLPreviewMokt> preview;
    return preview;
}

// A sound's length, or a movie's length and picture size, as the preview
// drawer shows them.
void ReadMediaLine(const QString& path, QObject* context, NQLPanel::Answer answer)
{
    const std::string file = path.toStdString();
    // For other kinds of file, and for media whose details can't be read, answer is not called at
    // all.
    if (!IsSoundFile(file) && !IsMovieFile(file)) return;
    PMediaInfo::Read(path, context, [answer](const std::optional<PMediaInfo::SInfo>& info) {
        if (info) answer(PMediaInfo::Text(*info, &ConvertTimeLeft));
    });
}

} // namespace

NQLPreviewMokt::NQLPreviewMokt(QObject* parent) : NQLPreview(parent)
{
    // The reader is set on the panel class, not on one window, so it stays in force until the
    // destructor replaces it with an empty one.
    NQLPanel::SetDetailReader(&ReadMediaLine);
}

NQLPreviewMokt::~NQLPreviewMokt()
{
    NQLPanel::SetDetailReader({});
}

NQLPreviewMokt* NQLPreviewMokt::Shared()
{
    return SharedPreview();
}

void NQLPreviewMokt::SetShared(NQLPreviewMokt* preview)
{
    SharedPreview() = preview;
}

bool NQLPreviewMokt::QuickLookShown()
{
    NQLPanel* panel = NQLPanel::existingPreviewPanel();
    return panel && panel->isVisible();
}

void NQLPreviewMokt::OpenPreviewforPath(const QString& path)
{
    // Returns before iPane is cleared, so an empty path leaves the present preview as it was.
    if (path.isEmpty()) return;
    iPane = nullptr;
    TakePanel();
    OpenPreviewforPath(path, true);
}

void NQLPreviewMokt::PreviewNextforPath(const QString& path)
{
    if (!QuickLookShown()) return;
    iPane = nullptr;
    RemoveItems();
    AddItem(path);
    if (pPreviewPanel) pPreviewPanel->reloadData();
}

void NQLPreviewMokt::Preview()
{
    PreviewOpen(true);
}

void NQLPreviewMokt::ForcePreview()
{
    NQLPanel* panel = TakePanel();
    panel->makeKeyAndOrderFront();
    panel->reloadData();
}

void NQLPreviewMokt::SelectionDidChanged(const NFileBrowser* pane)
{
    if (pane == nullptr || !QuickLookShown()) return;
    AddSelection(pane);
    if (pPreviewPanel) pPreviewPanel->reloadData();
}

void NQLPreviewMokt::ToggleForSelection(const NFileBrowser* pane)
{
    // An open window is closed whatever pane is given, even null. The panel pointer needs no test
    // here because QuickLookShown has just found one.
    if (QuickLookShown()) {
        NQLPanel::existingPreviewPanel()->orderOut();
        return;
    }
    if (pane == nullptr) return;
    AddSelection(pane);
    if (iItems.empty()) return;
    TakePanel();
    PreviewOpen(true);
}

NQLPanel* NQLPreviewMokt::TakePanel()
{
    NQLPanel* panel = NQLPanel::sharedPreviewPanel();
    // When another source filled the window, its controller is removed before this object takes
    // over. When this object is already the source, the controller is left alone.
    if (panel->dataSource() != this) {
        panel->setController(nullptr);
        panel->setDataSource(this);
    }
    pPreviewPanel = panel;
    return panel;
}

void NQLPreviewMokt::AddSelection(const NFileBrowser* pane)
{
    iPane = const_cast<NFileBrowser*>(pane);
    RemoveItems();
    const NBrowser::SelEnumerator selection = pane->StartSelEnumerator();
    FileInfoClass* record = nullptr;
    while (pane->GetNextFileSel(&record, selection)) {
        // Entries without a local path are passed over: three selected entries, one of them
        // without a path, give two items.
        if (record != nullptr && record->iPath.GetLength() > 0)
            AddItem(QString::fromUtf8(record->iPath.Value));
    }
    if (pPreviewPanel) pPreviewPanel->reloadData();
}

bool NQLPreviewMokt::previewPanelHandleEvent(NQLPanel* panel, QKeyEvent* event)
{
    const int key = event->key();
    const bool back = key == Qt::Key_Up || key == Qt::Key_Left;
    const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
    // Arrow keys may carry the keypad flag, so it is masked out; Shift+Down is still refused.
    // Several items leave the key to the window, but an empty list passes, so stepping can go on
    // past a row that has no local path.
    if ((!back && !forward) || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
        iItems.size() > 1)
        return false;
    NTypeHeadOutline* list = iPane ? iPane->Browser() : nullptr;
    if (list == nullptr || list->selectionModel() == nullptr) return false;
    QModelIndex at = list->currentIndex();
    const QModelIndexList chosen = list->selectionModel()->selectedRows();
    // The current row can lie outside the selection; stepping then starts from the first selected
    // row instead.
    if (!chosen.isEmpty() && !list->selectionModel()->isRowSelected(at.row(), at.parent()))
        at = chosen.front();
    const QModelIndex next = back ? list->indexAbove(at) : list->indexBelow(at);
    // At either end the window stays as it is.
    if (!next.isValid()) return true;
    // Selects exactly one whole row, so the AddSelection call below finds at most that entry.
    list->selectionModel()->setCurrentIndex(next,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->scrollTo(next);
    AddSelection(iPane);
    // AddSelection has already reloaded the remembered window; this covers only the case where
    // none is remembered.
    if (pPreviewPanel == nullptr && panel != nullptr) panel->reloadData();
    return true;
}
