#pragma once
// NBrowseBrowser: the pane of the browse-for-folder sheet. It lists
// folders and links only (files are left out), takes part in no drag and
// drop, and stays locked as a remote pane until the connection takes it.
#include <QObject>
#include <QPointer>

#include "browser/NFileBrowser.h"

class NBrowseBrowser : public NFileBrowser {
    Q_OBJECT
public:
    NBrowseBrowser() = default;

    bool AcceptsEntry(const FileInfoClass& entry) const override;
    bool TakesPartInDrags() const override { return false; }
    void SetType(int32_t kind) override;

    // The sheet's controller (not owned).
    void setIWC(QObject* controller) { iWC = controller; }
    QObject* iWCObject() const { return iWC; }

private:
    QPointer<QObject> iWC;
};
