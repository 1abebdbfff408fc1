#pragma once
// The address book as the user meets it ("NewAddrBook" form): the group
// list and the servers of the selected group, the editor that replaces
// them, and the three places it can be: closed, laid over the pane of a
// connection window's tab, or in a window of its own. A double click on a
// server connects a connection window to it.
//
//     NNewAddrBookWindow book;          // opens the store, makes the fixed groups
//     book.ShowInWindow();
//
// Main thread only.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CServerInfo.h"
#include "ServiceInterfaces.h"
#include "addressbook/NNewAddrBook.h"

class NABPeersModel;
class NABRdv;
class QTreeView;

class ImageAndTextCell;
class NABGroupModel;
class NABServerModel;
class NServerEditor;
class QMenu;
class QWidget;
namespace Ui {
class NewAddrBook;
}

class NNewAddrBookWindow : public QObject, public IAddressBook {
public:
    enum EOpenState { AB_CLOSED = 0, AB_IN_TAB = 1, AB_IN_WINDOW = 2 };

    explicit NNewAddrBookWindow(NNewAddrBook::Options options = {});
    ~NNewAddrBookWindow() override;

    // The one address book of the program (null before it is made).
    static NNewAddrBookWindow* Shared();

    NNewAddrBook& Store() { return *iStore; }
    QWidget* View() const { return iView1; }
    QWidget* Window() const { return iWindow; }
    Ui::NewAddrBook& Form() { return *iUi; }
    NABGroupModel& GroupModel() { return *iGroups; }
    NABServerModel& ServerModel() { return *iServers; }
    NServerEditor& Editor() { return *iEditor; }
    // The local network's hosts and publishing peers.
    NABRdv& Rdv() { return *iRdv; }
    // The published peers' outline, shown in place of the server list.
    NABPeersModel& PeersModel() { return *iPeers; }
    QTreeView* PABView() const { return iPABView; }
    void SetPABView(bool show);

    // IAddressBook
    void Save() override;
    int pNABOpenState() const override { return iOpenState; }
    void ShowAddrBook() override;
    void ThemeHasChanged(bool dark) override;
    void AddMenuItems(QMenu* file, QMenu* window) override;

    // Places.
    void ShowInWindow();
    // Lays the address book over a pane's view; false when it went to its own
    // window instead (the user default "ABinWindow").
    bool ShowForTabs(QWidget* paneView);
    void Close();
    void SwitchWindow();
    // The pane view the address book covers, or none.
    QWidget* CoveredPane() const { return iCoveredPane; }
    // ShowForTabs with the first batch group selected.
    void ShowBatchsForTab(QWidget* paneView);
    // The favourites of a server (its editor on the paths tab), or the
    // local-favourites group, shown over the pane's view.
    void ShowRemoteFavoritesFor(ABObjectID server, QWidget* paneView);
    void ShowLocalFavoritesFor(QWidget* paneView);

    // The address book as a whole file: tag 1 exports it, tag 2 imports another.
    void ExportImport2(int tag);
    void Export();
    // Reads the old property-list address book once.
    void ConvertFrom650();

    // Selection.
    bool SelectGroup(ABObjectID group);
    bool SelectServer(ABObjectID server);
    std::optional<NGroupNode> SelectedGroup() const;
    std::optional<NServerNode> SelectedServer() const;

    // Commands.
    void DoubleClick();
    ABObjectID NewServer();
    ABObjectID NewGroup();
    ABObjectID NewBatch();
    ABObjectID DuplicateServer();
    void RemoveServer();
    void RemoveGroup();
    // The chosen entries of the local-favourites group leave the favourites.
    void RemoveLocalFavors(const std::vector<NServerNode>& chosen, const QString& first);
    // 0 or 1 open, 2 OK, 3 Cancel.
    void EditServer(int tag);
    bool iDetails() const { return iDetailsOpen; }
    bool canAddServer() const;
    bool canEditServer() const;

    // How a connection is made (tests replace it): the record, and whether a
    // new window is wanted. The default connects the front connection window.
    std::function<void(const CServerInfo&, bool createNew)> iConnect;
    // Asks before a removal (tests replace it): the message and the detail.
    std::function<bool(const QString& text, const QString& informative)> iConfirm;

private:
    void Wire();
    void GroupSelectionChanged();
    void ShowDisplayBatchInfo();
    void ReloadAll(ABObjectID selectGroup, ABObjectID selectServer);
    bool Confirm(const QString& text, const QString& informative);
    void Connect(const CServerInfo& server, bool createNew);
    void ApplyTheme();
    void SetOpenState(int state);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<NNewAddrBook> iStore;
    std::unique_ptr<Ui::NewAddrBook> iUi;
    QPointer<QWidget> iView1;
    QPointer<QWidget> iWindow;
    QPointer<QWidget> iCoveredPane;
    std::optional<QString> iBrwsTitle; // the covered tab's own title
    NABGroupModel* iGroups = nullptr;
    NABServerModel* iServers = nullptr;
    NServerEditor* iEditor = nullptr;
    QMenu* iNewMenu = nullptr;
    QMenu* iOptionsMenu = nullptr;
    int iOpenState = AB_CLOSED;
    bool iDetailsOpen = false;
    bool iNewServer = false;
    bool iSelectionIndexIsSet = false;
    bool iAddressBookTipOffered = false; // in this run
    std::unique_ptr<NABRdv> iRdv;
    NABPeersModel* iPeers = nullptr;
    QTreeView* iPABView = nullptr;
};
