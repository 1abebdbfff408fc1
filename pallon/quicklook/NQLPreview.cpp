/*
 * Keeps the list of files to preview and drives a shared panel, which reads the list back through
 * the data source calls. Opening a path or changing the selection first replaces the list and then
 * reloads the panel under control, so its next reads find the new files. That pointer is set from
 * outside and may be null, while the shared panel is looked up afresh.
 */
#include "NQLPreview.h"

#include "NQLPanel.h"

NQLPreview::NQLPreview(QObject* parent) : QObject(parent) {}

NQLPreview::~NQLPreview()
{
    if (NQLPanel* panel = NQLPanel::existingPreviewPanel()) {
        panel->orderOut();
        // Another preview may have taken the panel over, so its registration stays; this one must
        // go, or the panel would keep a pointer to a destroyed object.
        if (panel->dataSource() == this) panel->setDataSource(nullptr);
    }
    iItems.clear();
    pPreviewPanel = nullptr;
    iPreviewPath.clear();
}

void NQLPreview::OpenPreviewforPath(const QString& path, bool force)
{
    if (path.isEmpty()) return;
    RemoveItems();
    AddItem(path);
    PreviewOpen(force);
}

void NQLPreview::AddItem(const QString& path)
{
    iItems.emplace_back(path);
}

void NQLPreview::RemoveItems()
{
    iItems.clear();
}

bool NQLPreview::PanelShown()
{
    NQLPanel* panel = NQLPanel::existingPreviewPanel();
    return panel && panel->isVisible();
}

void NQLPreview::PreviewOpen(bool force)
{
    if (!force && PanelShown()) {
        NQLPanel::existingPreviewPanel()->orderOut();
        return;
    }
    if (pPreviewPanel) pPreviewPanel->reloadData();
    NQLPanel::sharedPreviewPanel()->makeKeyAndOrderFront();
}

void NQLPreview::SelectionDidChanged(const QString& path)
{
    if (path.isNull() || !PanelShown()) return;
    RemoveItems();
    AddItem(path);
    if (pPreviewPanel) pPreviewPanel->reloadData();
}

void NQLPreview::SelectionDidChangedArray(const QStringList& paths)
{
    if (paths.isEmpty() || !PanelShown()) return;
    RemoveItems();
    for (const QString& path : paths)
        AddItem(path);
    if (pPreviewPanel) pPreviewPanel->reloadData();
}

int NQLPreview::numberOfPreviewItemsInPreviewPanel(NQLPanel*) const
{
    return int(iItems.size());
}

const NQLItem* NQLPreview::previewItemAtIndex(NQLPanel*, int index) const
{
    // The pointer leads into the vector, so it holds until the items next change.
    return index >= 0 && index < int(iItems.size()) ? &iItems[size_t(index)] : nullptr;
}

bool NQLPreview::previewPanelHandleEvent(NQLPanel*, QKeyEvent*)
{
    return false;
}
