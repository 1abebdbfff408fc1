// A path field that takes dropped files and folders.
#pragma once

#include <QLineEdit>
#include <QStringList>

#include "PallonExport.h"

class QMimeData;
class PallonModule;

class PALLON_EXPORT NDropTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit NDropTextField(QWidget* parent = nullptr);
    ~NDropTextField() override;

    // The local paths of a drag's data, in order; empty without file names.
    static QStringList DroppedPaths(const QMimeData* data);

    // A file drag is over the field.
    bool iDragIsOver = false;
    // The module that gets the paths; not owned.
    PallonModule* iDelegate = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // The two calls a drop makes on the delegate.
    virtual void SetOppositeTo(const QString& path);
    virtual void CheckComparedFolders();

private:
    void PerformDragOperation(const QStringList& paths);
};
