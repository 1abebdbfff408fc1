#include "NQLPreviewMokt.h"

#include <QPointer>

#include "EnablingRules.h"
#include "NFormat.h"
#include "browser/NFileBrowser.h"
#include "platform/ui/PMediaInfo.h"
#include "quicklook/NQLPanel.h"

namespace {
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
    if (!IsSoundFile(file) && !IsMovieFile(file)) return;
    PMediaInfo::Read(path, context, [answer](const std::optional<PMediaInfo::SInfo>& info) {
        if (info) answer(PMediaInfo::Text(*info, &ConvertTimeLeft));
    });
}

} // namespace

NQLPreviewMokt::NQLPreviewMokt(QObject* parent) : NQLPreview(parent)
{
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
    if (path.isEmpty()) return;
    TakePanel();
    OpenPreviewforPath(path, true);
}

void NQLPreviewMokt::PreviewNextforPath(const QString& path)
{
    if (!QuickLookShown()) return;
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
    if (panel->dataSource() != this) {
        panel->setController(nullptr);
        panel->setDataSource(this);
    }
    pPreviewPanel = panel;
    return panel;
}

void NQLPreviewMokt::AddSelection(const NFileBrowser* pane)
{
    RemoveItems();
    const NBrowser::SelEnumerator selection = pane->StartSelEnumerator();
    FileInfoClass* record = nullptr;
    while (pane->GetNextFileSel(&record, selection)) {
        if (record != nullptr && record->iPath.GetLength() > 0)
            AddItem(QString::fromUtf8(record->iPath.Value));
    }
    if (pPreviewPanel) pPreviewPanel->reloadData();
}
