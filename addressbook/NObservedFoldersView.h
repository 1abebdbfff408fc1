#pragma once
// The observed-folders tab of the transfer manager: the list of folders on
// the left; on the right a summary line, the selected folder's log, or its
// editor (folder, after-transfer action, servers). A popup edits one server:
// protocol, address (or one from the address book), user, password or a
// stored SSH key, remote folder, passive mode.
//
//   NObservedFoldersView view(folders, &book, parent);
//   tab->layout()->addWidget(view.SplitView());
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "transfers/NObservedFolders.h"

class NNewAddrBook;
class QAction;
class QMenu;
class QSplitter;

namespace Ui {
class FolderObserver;
}

// The folder list: switch, name, folder.
class NOFFolderModel : public QAbstractTableModel {
public:
    enum Column { kActive = 0, kName = 1, kFolder = 2 };
    explicit NOFFolderModel(NObservedFolders& folders, QObject* parent = nullptr);
    NObsFolder* FolderAt(int row) const;
    void Rearrange();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    NObservedFolders& iFolders;
};

// The selected folder's servers.
class NOFServerModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetFolder(NObsFolder* folder);
    NObsFolder* Folder() const { return iFolder; }
    void Rearrange();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    NObsFolder* iFolder = nullptr;
};

// A scanner's log, newest first.
class NOFLogModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetLog(const std::deque<NOFLogFile>* log);
    void Rearrange();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const std::deque<NOFLogFile>* iLog = nullptr;
};

class NObservedFoldersView : public QObject {
    Q_OBJECT

public:
    enum ButtonTag { kAddressButton = 1, kKeyButton = 2 };
    // book: the address book whose servers the address menu offers (none:
    // an empty menu).
    NObservedFoldersView(NObservedFolders& folders, NNewAddrBook* book, QWidget* parent);
    ~NObservedFoldersView() override;

    QWidget* SplitView() const;
    Ui::FolderObserver& Form() { return *iUi; }
    NOFFolderModel& Folders() { return *iFoldersCtrl; }
    NOFServerModel& Servers() { return *iFolderSrvs; }
    NOFLogModel& Log() { return *iLogCtrl; }
    QWidget* Popover() const;
    NObsFolderServer* PopoverServer() const { return iPopoverServer; }

    // Actions of the tab.
    void AddEmptyFolder();
    void RemoveFolder(int row);
    void Edit(int row);
    void EditServer(int row);
    void CloseEditView();
    void CheckboxPressed(int tag);
    // tag 9: the move-to folder; otherwise the folder itself. Opens a folder
    // dialog on the window; the chosen path goes to FolderChosen.
    void SelectObservedFolder(int tag);
    void FolderChosen(int tag, const QString& path);
    QMenu* ActionsMenu();
    void ProtocolSet();
    void SshKeyBtnAction();
    void SshKeyChosen(QAction* item);
    void OFABChosen(QAction* item);
    // The menu of a button inside a field (none: the key was dropped).
    QMenu* GetButtonMenuFor(int tag);
    void LogUpdated();
    void UpdateSummary();
    void ClosePopover();
    bool ShowsSshKey() const { return iShowsKey; }
    int SelectedRow() const;
    QString SummaryText() const;
    // Beep (tests count them).
    std::function<void()> iBeep;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectionChanged();
    void OpenEditOFView();
    void OpenLogOFView();
    void CloseLogOFView();
    void CloseEditOFView();
    void SelectCheckboxesTo(int64_t action);
    void InitializeServers();
    void InitPopoverServer();
    void ShowSshKey(bool key);
    void FillKeyMenu(QMenu* menu);
    void FillAddressMenu(QMenu* menu);
    void FillGroupMenu(QMenu* menu, long long group);
    int ProtocolTag() const;
    void FieldsToServer();
    void ServerToFields();

    NObservedFolders& iFolders;
    NNewAddrBook* iBook;
    std::unique_ptr<Ui::FolderObserver> iUi;
    QPointer<QWidget> iRoot;
    NOFFolderModel* iFoldersCtrl;
    NOFServerModel* iFolderSrvs;
    NOFLogModel* iLogCtrl;
    NObsFolderServer* iPopoverServer = nullptr;
    QAction* iSshKeyBtn = nullptr;
    QAction* iSshKeyBtn2 = nullptr;
    QAction* iRecentBtn = nullptr;
    int iSshKeysStartingIndex = 1;
    bool iShowsKey = false;
};
