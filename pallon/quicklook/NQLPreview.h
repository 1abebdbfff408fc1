// The quick-look object shared by the comparison module and its host: the
// files to preview, and the data source of the shared preview window
// (NQLPanel) that shows them.
#pragma once

#include <QObject>
#include <QStringList>

#include <vector>

#include "NQLItem.h"
#include "PallonExport.h"

class QKeyEvent;
class NQLPanel;

class PALLON_EXPORT NQLPreview : public QObject {
    Q_OBJECT
public:
    explicit NQLPreview(QObject* parent = nullptr);
    // Closes the shared preview window.
    ~NQLPreview() override;

    // Nothing for an empty path; else the items become the path and the
    // window opens (toggles unless forced).
    void OpenPreviewforPath(const QString& path, bool force);
    void AddItem(const QString& path);
    void RemoveItems();
    // Closes a shown window unless forced; else reloads the controlled
    // window and brings the shared window to the front.
    virtual void PreviewOpen(bool force);
    // While the window is shown, the items follow the selection.
    void SelectionDidChanged(const QString& path);
    void SelectionDidChangedArray(const QStringList& paths);

    const std::vector<NQLItem>& Items() const { return iItems; }

    // The window's data source and delegate.
    int numberOfPreviewItemsInPreviewPanel(NQLPanel* panel) const;
    const NQLItem* previewItemAtIndex(NQLPanel* panel, int index) const;
    // True when the key was handled here; else it goes on to the window.
    virtual bool previewPanelHandleEvent(NQLPanel* panel, QKeyEvent* event);

    void setPPreviewPanel(NQLPanel* panel) { pPreviewPanel = panel; }
    void setIPreviewPath(const QString& path) { iPreviewPath = path; }

    // The window while a host window controls it, else nullptr; not owned.
    NQLPanel* pPreviewPanel = nullptr;
    // Kept for a subclass; empty at creation and at the end.
    QString iPreviewPath;

protected:
    std::vector<NQLItem> iItems;

private:
    static bool PanelShown();
};
