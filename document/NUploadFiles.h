#pragma once
// NUploadFiles: the sheet in which the user describes the videos of an
// upload to a YouTube server before it is queued: a title, description,
// keywords, category and privacy per video. The sheet edits the NUpFile
// objects that its model attached to the transfer entries; the upload
// button (tag 1) is enabled only while every video is described.
//
//     NUploadFiles sheet(&list, window);
//     if (sheet.upFiles().empty()) ... queue nothing
//     sheet.open();  // finished(1): queue the list; else ReleaseDatasIn
#include <QDialog>

#include <memory>
#include <vector>

#include "google/NUpFile.h"

class CFileInfoList;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class NUploadFiles : public QDialog {
    Q_OBJECT

public:
    NUploadFiles(CFileInfoList* files, QWidget* parent = nullptr);

    const std::vector<std::shared_ptr<NUpFile>>& upFiles() const { return iModel.upFiles(); }
    // Ends the sheet with the sender's tag (1: upload).
    void Action(int tag);
    // Enables the upload button when every video is described.
    void controlTextDidChange();
    // Forgets the details attached to the entries (after a cancelled sheet).
    static void ReleaseDatasIn(CFileInfoList* files) { NUploadFilesModel::ReleaseDatasIn(files); }

    // Outlets.
    QLabel* iTitle = nullptr;
    QListWidget* iList = nullptr;
    QLineEdit* iName = nullptr;
    QLineEdit* iDesc = nullptr;
    QLineEdit* iKeys = nullptr;
    QComboBox* iCategoryPopup = nullptr;
    QComboBox* iPrivacy = nullptr;
    QPushButton* iUpload = nullptr;

private:
    NUpFile* Selected() const;
    void ShowSelected();
    void StoreFields();

    NUploadFilesModel iModel;
    bool iLoading = false;
};
