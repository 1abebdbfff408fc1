#include "NQLPreview.h"

NQLPreview::NQLPreview(QObject* parent) : QObject(parent) {}
NQLPreview::~NQLPreview() = default;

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

void NQLPreview::PreviewOpen(bool) {}
void NQLPreview::SelectionDidChanged(const QString&) {}
void NQLPreview::SelectionDidChangedArray(const QStringList&) {}
