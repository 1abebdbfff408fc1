// The quick-look object shared by the comparison module and its host: the
// files to preview and the preview window that shows them.
#pragma once

#include <QObject>
#include <QStringList>

#include <vector>

#include "NQLItem.h"
#include "PallonExport.h"

class PALLON_EXPORT NQLPreview : public QObject {
    Q_OBJECT
public:
    explicit NQLPreview(QObject* parent = nullptr);
    ~NQLPreview() override;

    void OpenPreviewforPath(const QString& path, bool force);
    void AddItem(const QString& path);
    void RemoveItems();
    // Toggles the preview window unless forced.
    virtual void PreviewOpen(bool force);
    void SelectionDidChanged(const QString& path);
    void SelectionDidChangedArray(const QStringList& paths);

    const std::vector<NQLItem>& Items() const { return iItems; }

    // The preview window while the host controls it; not owned.
    QWidget* pPreviewPanel = nullptr;
    QString iPreviewPath;

protected:
    std::vector<NQLItem> iItems;
};
