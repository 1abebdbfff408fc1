#pragma once
// The open panel of the Upload command: several items, files and folders
// alike. A double click enters a folder; the accept button takes the
// selected items, folders included, as they stand.
//
//   auto* panel = new NUploadPanel(window, tr("Upload"));
//   ... panel->selectedFiles() after it was accepted
#include <QFileDialog>

class NUploadPanel : public QFileDialog {
    Q_OBJECT

public:
    NUploadPanel(QWidget* parent, const QString& acceptLabel);

public slots:
    // The selection is taken whole, folders included; nothing selected, or
    // an item that is not there, keeps the panel open.
    void accept() override;

private:
    QString iAcceptLabel;
};
