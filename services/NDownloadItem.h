#pragma once
// NDownloadItem: the prompt of the Download Here command: the remote item
// to fetch (a name or a path, edited by the user) and the local folder it
// goes to, which Browse may change. OK copies the item field into iName.
#include <QString>

#include "NSheet.h"

class QLabel;
class QLineEdit;
class QPushButton;

class NDownloadItem : public NSheet {
public:
    explicit NDownloadItem(QWidget* parent = nullptr);
    void SetSrcItem(const QString& name);
    void setIDstPath(const QString& folder);
    QString iDstPath() const { return iDst; }
    QString iName() const { return iNameText; }
    // The folder chooser of Browse, on the sheet; a cancelled choice keeps
    // the folder.
    void Browse();

    QLineEdit* iSrcItem = nullptr;
    QLabel* iDstItem = nullptr;
    QPushButton* iBrowse = nullptr;

private:
    QString iDst;
    QString iNameText;
};
