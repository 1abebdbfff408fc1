/*
 * Runs the address book's view: one widget that sits either in a window of its own or laid over a
 * browser pane, and moves between the two. Choosing a group fills the server list, the list feeds
 * the editor or a connection, and changes go to iStore, after which the models are reloaded.
 * iOpenState tells where the view is and iDetailsOpen whether the editor is up; leaving a group,
 * closing and saving also accept an open editor. Connections are requested through a callback in
 * NConnectionHooks, which may be unset.
 */
#include "addressbook/NNewAddrBookWindow.h"

#include "addressbook/NABPeersModel.h"
#include "addressbook/NABRdv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "ProtocolTable.h"
#include "Localization.h"
#include "NAppHelp.h"
#include "NDemo.h"
#include "NPrefs.h"
#include "UserDefaults.h"
#include "addressbook/ImageAndTextCell.h"
#include "addressbook/NABExchange.h"
#include "addressbook/NABModels.h"
#include "addressbook/NFavorites.h"
#include "addressbook/NQuickConn.h"
#include "addressbook/NServerEditor.h"
#include "platform/ui/PWindowPlace.h"
#include "ui_NewAddrBook.h"
#include "browser/NBrowserView.h"
#include "browser/NFavorButton.h"
#include "browser/NFavorHost.h"
#include "addressbook/NConnectionHooks.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneTabs.h"
#include "NFormat.h"

using tarvo::foundation::UserDefaults;

namespace {

NNewAddrBookWindow* gAddrBook = nullptr;

QString Formatted(QString format, const QString& value)
{
    return format.replace(QLatin1String("%@"), value);
}

} // namespace

NNewAddrBookWindow* NNewAddrBookWindow::Shared()
{
    return gAddrBook;
}

NNewAddrBookWindow::NNewAddrBookWindow(NNewAddrBook::Options options)
    : iStore(std::make_unique<NNewAddrBook>(std::move(options))), iUi(std::make_unique<Ui::NewAddrBook>())
{
    gAddrBook = this;
    if (!iStore->Open()) std::fprintf(stderr, "%s\n", iStore->LastError().c_str());
    // PrepareDB comes before the conversion and the models, so the fixed groups are prepared for
    // both. The conversion in turn runs before the models are created, so they are built on its
    // result rather than on a store that changes under them.
    iStore->PrepareDB();
    if (NABExchange::ConversionDue(*iStore, UserDefaults::Standard())) ConvertFrom650();
    iView1 = new QWidget;
    iUi->setupUi(iView1);
    iView1->setObjectName(QStringLiteral("AddressBookView"));
    // Laid over a pane, nothing of the pane shows through.
    iView1->setAutoFillBackground(true);
    iGroups = new NABGroupModel(*iStore, this);
    iServers = new NABServerModel(*iStore, this);
    iUi->iABGroups->setModel(iGroups);
    iUi->iABServers->setModel(iServers);
    iRdv = std::make_unique<NABRdv>();
    iServers->SetBonjourNodes(&iRdv->BonjourNodes());
    iRdv->iBonjourChanged = [this] {
        if (iServers->Group() && iServers->Group()->sortIndex == AB_GROUP_BONJOUR) iServers->Reload();
    };
    iPeers = new NABPeersModel(this);
    iPABView = new QTreeView;
    iPABView->setObjectName(QStringLiteral("iPABView"));
    iPABView->setHeaderHidden(true);
    iPABView->setModel(iPeers);
    iPABView->setDragDropMode(QAbstractItemView::DragOnly);
    iPABView->hide();
    iUi->iSplitView->insertWidget(iUi->iSplitView->indexOf(iUi->iABServers) + 1, iPABView);
    iRdv->iPABChanged = [this] { iPeers->SetPeers(iRdv->PABNodes()); };
    iPABView->installEventFilter(this);
    // Connected after setModel, so the view has handled the new rows before they are expanded.
    // Peers at the top level arrive with an invalid parent, for which expand does nothing; the
    // entries of a peer open that peer.
    connect(iPeers, &QAbstractItemModel::rowsInserted, iPABView,
            [this](const QModelIndex& parent) { iPABView->expand(parent); });
    connect(iPABView, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        // An entry of a peer (not the peer itself): every check of a new host applies.
        if (!index.parent().isValid()) return;
        // Copied before Close, which stops the browsing this list is filled from.
        const CServerInfo record = iPeers->ServerInfoAt(index);
        if (iOpenState == AB_IN_TAB) Close();
        Connect(record, false);
    });
    iUi->iABGroups->setItemDelegate(new ImageAndTextCell(ImageAndTextCell::Group(), this));
    iUi->iABServers->setItemDelegate(new ImageAndTextCell(ImageAndTextCell::Server(), this));
    iUi->iABServers->setIconSize(QSize(28, 28));
    iUi->iABGroups->setIconSize(QSize(20, 20));
    iUi->iABGroups->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    iUi->iABGroups->setDropIndicatorShown(true);
    iUi->iABGroups->setAcceptDrops(true);
    iUi->iABGroups->setDefaultDropAction(Qt::MoveAction);
    iUi->iSplitView->setStretchFactor(1, 1);
    iUi->iSplitView->setSizes({190, 420});
    iUi->iBatchInfoView->hide();
    iEditor = new NServerEditor(*iStore, *iUi, iView1);
    iNewMenu = new QMenu(iView1);
    iOptionsMenu = new QMenu(iView1);
    // Default route of a connection. The hook is looked up on each call, so it may be installed
    // after this window is made; while it is unset, a connection request does nothing.
    iConnect = [](const CServerInfo& server, bool createNew) {
        if (NConnectionHooks::Shared().makeConnection)
            NConnectionHooks::Shared().makeConnection(server, createNew);
    };
    // Wire needs the models in place, because setModel gives a view a new selection model and Wire
    // connects to it. It must also precede the SelectGroup below, whose selection signal fills the
    // server list.
    Wire();
    ApplyTheme();
    // The first showing restores the group selection of the last run.
    const int64_t index = UserDefaults::Standard().Integer("ABGroupSelection", -1);
    // The saved value is a row, not an id, so it can name a different group after the list has
    // changed. My Servers is taken when the row holds no group or a separator.
    auto group = iGroups->GroupAt(int(index));
    if (!group || group->sortIndex == AB_GROUP_SEPARATOR)
        group = iStore->GetEntryFromTable(AB_GROUP_MY_SERVERS);
    if (group) SelectGroup(group->id);
}

NNewAddrBookWindow::~NNewAddrBookWindow()
{
    if (gAddrBook == this) gAddrBook = nullptr;
    // The window goes first. If it holds iView1 as a child, it deletes it, and the pointer then
    // reads null, so the next delete does nothing; otherwise the view has to be deleted on its
    // own.
    delete iWindow.data();
    delete iView1.data();
}

void NNewAddrBookWindow::Wire()
{
    connect(iUi->iABGroups->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { GroupSelectionChanged(); });
    connect(iUi->iABServers, &QListView::doubleClicked, this, [this] { DoubleClick(); });
    connect(iUi->iAddServerBtn, &QPushButton::clicked, this, [this] { NewServer(); });
    connect(iUi->iEditBtn, &QPushButton::clicked, this, [this] { EditServer(1); });
    connect(iUi->iOKBtn, &QPushButton::clicked, this, [this] { EditServer(2); });
    connect(iUi->iCancelBtn, &QPushButton::clicked, this, [this] { EditServer(3); });
    connect(iUi->iDetachBtn, &QPushButton::clicked, this, [this] { SwitchWindow(); });
    connect(iUi->iFilter, &QLineEdit::textChanged, this,
            [this](const QString& text) { iServers->SetFilter(text); });
    // The reload is put off to the event loop so that the lists are not rebuilt while the drop is
    // still being handled; copies is captured by value because it must outlive this call. The
    // parent of the first copy is the group to show. With no copies, ReloadAll(0, 0) keeps the
    // current group.
    iGroups->iDropped = [this](const std::vector<ABObjectID>& copies, const std::vector<ABObjectID>& old) {
        // Windows that refer to a moved server follow it.
        const auto& moved = NConnectionHooks::Shared().serversMoved;
        if (!old.empty() && moved) moved(copies, old);
        // The list of the target group shows the copies, selected.
        QTimer::singleShot(0, this, [this, copies] {
            auto group = copies.empty() ? std::nullopt : iStore->GetEntryForObjectID(copies.front());
            ReloadAll(group ? group->parent : 0, copies.empty() ? 0 : copies.front());
        });
    };

    iNewMenu->addAction(L("NewServerItem", "New Server"), this, [this] { NewServer(); });
    iNewMenu->addAction(L("NewGroupItem", "New Group"), this, [this] { NewGroup(); });
    iNewMenu->addAction(L("NewBatchItem", "New Batch"), this, [this] { NewBatch(); });
    iUi->iNew->setMenu(iNewMenu);
    iUi->iNew->setPopupMode(QToolButton::InstantPopup);
    iOptionsMenu->addAction(L("DuplicateItem", "Duplicate Server"), this, [this] { DuplicateServer(); });
    iOptionsMenu->addAction(L("EditItem", "Edit Server"), this, [this] { EditServer(1); });
    iOptionsMenu->addSeparator();
    iOptionsMenu->addAction(L("RemoveServerItem", "Remove Server…"), this, [this] { RemoveServer(); });
    iOptionsMenu->addAction(L("RemoveGroupItem", "Remove Group…"), this, [this] { RemoveGroup(); });
    iOptionsMenu->addSeparator();
    iOptionsMenu->addAction(L("SortItem", "Reverse Server Order"), this, [this] { iServers->ToggleSort(); });
    iOptionsMenu->addSeparator();
    iOptionsMenu->addAction(L("ABExport", "Export Address Book…"), this, [this] { ExportImport2(1); });
    iOptionsMenu->addAction(L("ABImportMenu", "Import Address Book…"), this, [this] { ExportImport2(2); });
    iUi->iOptions->setMenu(iOptionsMenu);
    iUi->iOptions->setPopupMode(QToolButton::InstantPopup);

    auto* remove = new QAction(iUi->iABServers);
    remove->setShortcut(QKeySequence::Delete);
    // WidgetShortcut limits Delete to the list that has the focus. With a wider context the
    // servers' and the groups' Delete would both match, and Qt would treat the key as ambiguous
    // and trigger neither action.
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this, [this] { RemoveServer(); });
    iUi->iABServers->addAction(remove);
    auto* removeGroup = new QAction(iUi->iABGroups);
    removeGroup->setShortcut(QKeySequence::Delete);
    removeGroup->setShortcutContext(Qt::WidgetShortcut);
    connect(removeGroup, &QAction::triggered, this, [this] { RemoveGroup(); });
    iUi->iABGroups->addAction(removeGroup);
    iUi->iABServers->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(iUi->iABServers, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { iOptionsMenu->popup(iUi->iABServers->viewport()->mapToGlobal(at)); });
    // Return in a field of the editor confirms it, Escape discards it.
    for (QLineEdit* field : {iUi->iBookmarkName, iUi->iAddress, iUi->iUserTF, iUi->iPasswordTF,
                             iUi->iRemoteTF, iUi->iLocalTF, iUi->iHttpTF, iUi->iGetFileTF})
        connect(field, &QLineEdit::returnPressed, this, [this] { EditServer(2); });
    auto* discard = new QShortcut(QKeySequence(Qt::Key_Escape), iUi->iView2, nullptr, nullptr,
                                  Qt::WidgetWithChildrenShortcut);
    connect(discard, &QShortcut::activated, this, [this] { EditServer(3); });
    // An open list of the editor keeps Escape for itself: it closes the list only.
    for (QComboBox* combo : iUi->iView2->findChildren<QComboBox*>())
        combo->view()->installEventFilter(this);
    iUi->iOKBtn->setDefault(true);
}

// ---- selection ----

std::optional<NGroupNode> NNewAddrBookWindow::SelectedGroup() const
{
    const QModelIndexList rows = iUi->iABGroups->selectionModel()->selectedRows();
    if (rows.size() != 1) return std::nullopt;
    return iGroups->GroupAt(rows.front().row());
}

std::optional<NServerNode> NNewAddrBookWindow::SelectedServer() const
{
    QModelIndexList rows = iUi->iABServers->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    // selectedRows promises no order; sorting makes the topmost selected row the answer. With rows
    // 5 and 2 selected, the server of row 2 is returned.
    std::sort(rows.begin(), rows.end());
    return iServers->ServerAt(rows.front().row());
}

// Selecting a new row sends selectionChanged at once, so GroupSelectionChanged has already loaded
// the group's servers when this returns, and SelectServer can follow directly. False, with the
// selection untouched, when the list has no row for the id.
bool NNewAddrBookWindow::SelectGroup(ABObjectID group)
{
    const int row = iGroups->RowOf(group);
    if (row < 0) return false;
    iUi->iABGroups->selectionModel()->select(iGroups->index(row), QItemSelectionModel::ClearAndSelect);
    iUi->iABGroups->setCurrentIndex(iGroups->index(row));
    return true;
}

bool NNewAddrBookWindow::SelectServer(ABObjectID server)
{
    const int row = iServers->RowOf(server);
    if (row < 0) return false;
    iUi->iABServers->selectionModel()->select(iServers->index(row), QItemSelectionModel::ClearAndSelect);
    iUi->iABServers->setCurrentIndex(iServers->index(row));
    iUi->iABServers->scrollTo(iServers->index(row));
    return true;
}

void NNewAddrBookWindow::GroupSelectionChanged()
{
    // An open editor is accepted before SetGroup, while the list still shows the group its server
    // belongs to: EditServer reloads that list and selects the server again.
    if (iDetailsOpen) EditServer(2);
    iServers->SetGroup(SelectedGroup());
    // The local network's group lists the peers that publish, while open.
    const auto selected = SelectedGroup();
    if (selected && selected->sortIndex == AB_GROUP_LOCAL_NET && iOpenState != AB_CLOSED) {
        if (!iRdv->PABRdvRunning()) iRdv->StartPABRdv();
        SetPABView(true);
    } else {
        SetPABView(false);
        iRdv->StopPABRdv();
    }
    iUi->iAddServerBtn->setEnabled(canAddServer());
    QTimer::singleShot(0, this, [this] { ShowDisplayBatchInfo(); });
}

void NNewAddrBookWindow::ReloadAll(ABObjectID selectGroup, ABObjectID selectServer)
{
    const auto current = SelectedGroup();
    iGroups->Reload();
    SelectGroup(selectGroup ? selectGroup : (current ? current->id : 0));
    // SelectGroup loads the servers only if the selection really changed, so the list is set again
    // here to show new contents of the same group. It must precede SelectServer, which needs the
    // server's row to be there.
    iServers->SetGroup(SelectedGroup());
    if (selectServer) SelectServer(selectServer);
    ShowDisplayBatchInfo();
}

bool NNewAddrBookWindow::canAddServer() const
{
    auto group = SelectedGroup();
    return group && group->sortIndex >= AB_GROUP_MY_SERVERS;
}

bool NNewAddrBookWindow::canEditServer() const
{
    auto group = SelectedGroup();
    return group && !group->isSpecialGroup && iUi->iABServers->selectionModel()->selectedRows().size() == 1;
}

void NNewAddrBookWindow::ShowDisplayBatchInfo()
{
    auto group = SelectedGroup();
    iUi->iBatchInfoView->setVisible(group && group->sortIndex >= AB_GROUP_BATCH && iServers->rowCount() == 0);
}

// ---- commands ----

void NNewAddrBookWindow::Connect(const CServerInfo& server, bool createNew)
{
    if (iConnect) iConnect(server, createNew);
}

// What a double click does depends on the group's sortIndex: from AB_GROUP_BATCH up it opens the
// editor, a Bonjour host connects from the listed values, and the rest connect from the stored
// record. In both connecting cases the record is copied first, then an address book in a tab
// closes to uncover the pane, and only then is the connection requested.
void NNewAddrBookWindow::DoubleClick()
{
    auto server = SelectedServer();
    if (!server) return;
    auto group = SelectedGroup();
    const int kind = group ? group->sortIndex : 0;
    if (kind >= AB_GROUP_BATCH) {
        EditServer(0);
        return;
    }
    if (kind == AB_GROUP_BONJOUR) {
        // A host found on the network: not stored, every host-key check applies.
        const CServerInfo found = iStore->ServerInfoOf(*server);
        if (iOpenState == AB_IN_TAB) Close();
        Connect(found, false);
        return;
    }
    const CServerInfo record = iStore->CServerInfoOfOryginal(server->id);
    if (kind != AB_GROUP_RECENT) {
        // The source entry's copy in the recent connections records the use.
        auto source = iStore->GetOryginalOf(*server);
        iStore->StoreRecentConnection(source ? source->id : server->id);
    }
    if (iOpenState == AB_IN_TAB) Close();
    Connect(record, false);
}

// The entry is stored before it is edited, so the editor works on an existing id. iNewServer
// remembers that it is fresh: EditServer(3) then removes it again, while accepting keeps it. The
// list has to be reloaded before the row can be selected, and the row selected before
// EditServer(0), which loads the selected server. Returns 0 when the group takes no servers or the
// insert fails.
ABObjectID NNewAddrBookWindow::NewServer()
{
    auto group = SelectedGroup();
    if (!group || group->sortIndex < AB_GROUP_MY_SERVERS) return 0;
    NServerNode server;
    server.name = L("NewServer", "New Server").toStdString();
    const ABObjectID id = iStore->InsertServer(server, group->id);
    if (!id) return 0;
    iServers->Reload();
    SelectServer(id);
    EditServer(0);
    iNewServer = true;
    ShowDisplayBatchInfo();
    return id;
}

ABObjectID NNewAddrBookWindow::NewGroup()
{
    const ABObjectID id = iStore->NewGroupWithName(L("NewGroup", "New Group").toStdString());
    if (id) ReloadAll(id, 0);
    return id;
}

ABObjectID NNewAddrBookWindow::NewBatch()
{
    const ABObjectID id = iStore->NewBatchWithName("Batch");
    if (id) ReloadAll(id, 0);
    return id;
}

ABObjectID NNewAddrBookWindow::DuplicateServer()
{
    auto server = SelectedServer();
    auto group = SelectedGroup();
    // With several rows selected SelectedServer would still name the topmost, so the count is
    // checked as well; a duplicate is made for a single selection only.
    if (!server || !group || iUi->iABServers->selectionModel()->selectedRows().size() != 1) return 0;
    if (!Confirm(L("WantDuplicate1", "Duplicate the server?"),
                 Formatted(L("WantDuplicate2", "A copy of “%@” is added to the group."),
                           QString::fromStdString(server->DisplayName()))))
        return 0;
    const ABObjectID copy = iStore->DuplicateServer(server->id, group->id);
    if (copy) {
        iServers->Reload();
        SelectServer(copy);
    }
    return copy;
}

bool NNewAddrBookWindow::Confirm(const QString& text, const QString& informative)
{
    if (iConfirm) return iConfirm(text, informative);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Address Book"), text, QMessageBox::NoButton,
                    iView1 ? iView1->window() : nullptr);
    box.setInformativeText(informative);
    QPushButton* yes = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.addButton(L("BtnCancel", "Cancel"), QMessageBox::RejectRole);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
    // Only the OK button counts as consent: Cancel, Escape and closing the box all return false.
    return box.clickedButton() == yes;
}

void NNewAddrBookWindow::RemoveServer()
{
    auto group = SelectedGroup();
    if (!group || !group->childrenRemovable()) return;
    std::vector<NServerNode> chosen;
    QModelIndexList rows = iUi->iABServers->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    // The nodes are copied before anything is removed, so the removal loop does not depend on rows
    // that shift. Sorting puts the topmost entry first, whose name the question shows.
    for (const QModelIndex& row : rows)
        if (auto s = iServers->ServerAt(row.row())) chosen.push_back(*s);
    if (chosen.empty()) return;
    const QString first = QString::fromStdString(chosen.front().DisplayName());
    if (chosen.front().protocol == kLocalFavoriteProtocol) {
        RemoveLocalFavors(chosen, first);
        return;
    }
    const bool one = chosen.size() == 1;
    if (!Confirm(Formatted(one ? L("DelSrv", "Remove the server “%@”?")
                               : L("DelSrvs", "Remove “%@” and the other selected servers?"),
                           first),
                 Formatted(one ? L("MsgRemove1", "“%@” is removed from the address book.")
                               : L("MsgRemove3", "“%@” and the others are removed from the address book."),
                           first)))
        return;
    const auto& removing = NConnectionHooks::Shared().serverRemoving;
    for (const NServerNode& s : chosen) {
        // The hook runs before RemoveEntry, while the server can still be looked up by its id.
        if (removing) removing(s.id);
        iStore->RemoveEntry(s.id);
    }
    iServers->Reload();
    ShowDisplayBatchInfo();
}

void NNewAddrBookWindow::RemoveLocalFavors(const std::vector<NServerNode>& chosen, const QString& first)
{
    if (!Confirm(Formatted(L("DelFavors", "Remove the favourite “%@”?"), first),
                 L("MsgRemove4", "Only the favourite is removed, not the folder it leads to.")))
        return;
    // Only the favourites list changes, never the store.
    using tarvo::foundation::PropertyValue;
    for (const NServerNode& s : chosen)
        NFavorites::RemoveLocalFavor(
            {{"Name", PropertyValue::String(s.name)}, {"PathN", PropertyValue::String(s.address)}});
    iServers->Reload();
    if (NFavorHost* host = NFavorButton::Host()) host->FavorsChanged();
}

void NNewAddrBookWindow::RemoveGroup()
{
    auto group = SelectedGroup();
    if (!group || !group->canDelete()) return;
    const QString name = QString::fromStdString(group->name);
    if (!Confirm(Formatted(L("DelGrp", "Remove the group “%@”?"), name),
                 Formatted(L("MsgRemove1", "“%@” is removed from the address book."), name)))
        return;
    iStore->RemoveEntry(group->id);
    // The removed group was the selected one, so ReloadAll is given another to go to; 0 would make
    // it look for the group just removed.
    auto my = iStore->GetEntryFromTable(AB_GROUP_MY_SERVERS);
    ReloadAll(my ? my->id : 0, 0);
}

// Moves between the server list (page 0 of iStack) and the editor (page 1). Tags 0 and 1 open the
// editor on the selected server, 2 accepts and 3 discards; 2 and 3 do nothing while no editor is
// open. The toolbar stays disabled from opening until the editor closes.
void NNewAddrBookWindow::EditServer(int tag)
{
    switch (tag) {
    case 0:
    case 1: {
        auto server = SelectedServer();
        auto group = SelectedGroup();
        if (!server || !group || group->isSpecialGroup) return;
        iEditor->Load(*server, group->sortIndex);
        iUi->iStack->setCurrentIndex(1);
        iUi->iToolbarView1->setEnabled(false);
        iDetailsOpen = true;
        iUi->iBookmarkName->setFocus();
        iUi->iBookmarkName->selectAll();
        return;
    }
    case 2:
    case 3: {
        if (!iDetailsOpen) return;
        const ABObjectID id = iEditor->ServerId();
        if (tag == 2) {
            std::string error;
            if (!iEditor->Accept(&error))
                QMessageBox::warning(iView1 ? iView1->window() : nullptr, QStringLiteral("Address Book"),
                                     QString::fromStdString(error));
        } else if (iNewServer) {
            // Cancelling the entry just made takes it back.
            iStore->RemoveEntry(id);
        }
        iDetailsOpen = false;
        iNewServer = false;
        iUi->iStack->setCurrentIndex(0);
        iUi->iToolbarView1->setEnabled(true);
        iServers->Reload();
        SelectServer(id);
        iUi->iABServers->setFocus();
        return;
    }
    default:
        return;
    }
}

// ---- places ----

void NNewAddrBookWindow::SetPABView(bool show)
{
    // isVisibleTo asks whether the tree would show if iView1 did, so the test also holds while the
    // whole view is hidden; isVisible would be false then.
    if (iPABView->isVisibleTo(iView1) == show) return;
    // The outline takes the server list's place and width, and gives them back.
    QSplitter* split = iUi->iSplitView;
    QList<int> sizes = split->sizes();
    const int list = split->indexOf(iUi->iABServers), tree = split->indexOf(iPABView);
    // One of the two is hidden and counts 0, so the sum is the width in use. With the list at 420
    // and the tree at 0, showing the tree gives 420 to the tree and 0 to the list. The sizes are
    // applied after the visibility changes, which make the splitter lay out anew.
    const int width = sizes[list] + sizes[tree];
    sizes[show ? tree : list] = width;
    sizes[show ? list : tree] = 0;
    iPABView->setVisible(show);
    iUi->iABServers->setVisible(!show);
    split->setSizes(sizes);
}

void NNewAddrBookWindow::SetOpenState(int state)
{
    iOpenState = state;
    // Open: SSH hosts are browsed; closed: both browsers stop.
    if (state == AB_CLOSED) {
        iRdv->StopRdv();
        iRdv->StopPABRdv();
    } else if (!iRdv->RdvRunning()) {
        iRdv->StartRdv();
    }
    iUi->iDetachBtn->setText(state == AB_IN_WINDOW ? L("AB_tach", "Attach") : L("AB_detach", "Detach"));
}

void NNewAddrBookWindow::ShowInWindow()
{
    if (iOpenState == AB_IN_TAB) Close();
    // The window is made once and reused; closing only hides it. The event filter is how its close
    // button gets noticed.
    if (!iWindow) {
        iWindow = new QWidget(nullptr, Qt::Window);
        iWindow->setObjectName(QStringLiteral("AddressBookWindow"));
        iWindow->setWindowTitle(L("ABook", "Address Book"));
        auto* layout = new QVBoxLayout(iWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        iWindow->resize(760, 480);
        iWindow->installEventFilter(this);
    }
    if (iView1->parentWidget() != iWindow) {
        iView1->setParent(iWindow);
        iWindow->layout()->addWidget(iView1);
    }
    iView1->show();
    PWindowPlace::BringForward(iWindow);
    SetOpenState(AB_IN_WINDOW);
}

// Returns true only when the view now covers paneView. An address book already in its window is
// just brought forward, and without a pane, or with ABinWindow set, the window is used; all of
// these return false.
bool NNewAddrBookWindow::ShowForTabs(QWidget* paneView)
{
    if (iOpenState == AB_IN_WINDOW) {
        PWindowPlace::BringForward(iWindow);
        return false;
    }
    // Leaves the pane covered so far, even if it is the same one. Otherwise iCoveredPane would be
    // overwritten and the old pane would keep the address book's title and this event filter.
    if (iOpenState == AB_IN_TAB) Close();
    if (!paneView || UserDefaults::Standard().Bool("ABinWindow", false)) {
        ShowInWindow();
        return false;
    }
    if (iWindow && iWindow->layout()) iWindow->layout()->removeWidget(iView1);
    iCoveredPane = paneView;
    // The tab names the address book while it covers the pane.
    iBrwsTitle.reset();
    // The returned title is kept for Close to put back. A pane that is no NBrowserView, or has no
    // tabs, leaves iBrwsTitle empty, and Close then touches no title.
    if (auto* view = qobject_cast<NBrowserView*>(paneView))
        if (NPaneTabs* tabs = view->FBrowser()->iTabs)
            iBrwsTitle = tabs->SetTitleForTabWithBrowser(view->FBrowser(), L("ABook", "Address Book"));
    iView1->setParent(paneView);
    iView1->setGeometry(paneView->rect());
    iView1->show();
    iView1->raise();
    paneView->installEventFilter(this);
    iUi->iABGroups->setFocus();
    SetOpenState(AB_IN_TAB);
    if (auto* view = qobject_cast<NBrowserView*>(paneView))
        if (NPaneTabs* tabs = view->FBrowser()->iTabs) tabs->AddressBookShown();
    // The first showing in a tab of the run may point at the add button.
    NPrefs* prefs = NPrefs::Shared();
    if (!iAddressBookTipOffered && prefs && prefs->ShowDemo(NDemo::kTipAddressBook) &&
        iServers->rowCount() == 0)
        NDemo::ShowDemo(NDemo::kTipAddressBook, iUi->iAddServerBtn);
    iAddressBookTipOffered = true;
    return true;
}

void NNewAddrBookWindow::ShowBatchsForTab(QWidget* paneView)
{
    ShowForTabs(paneView);
    for (const NGroupNode& group : iStore->Groups()) {
        if (group.sortIndex != AB_GROUP_BATCH) continue;
        SelectGroup(group.id);
        return;
    }
}

void NNewAddrBookWindow::Close()
{
    if (iDetailsOpen) EditServer(2);
    if (iOpenState == AB_IN_WINDOW && iWindow) {
        // The state is not set here: close() sends a Close event, and eventFilter answers it with
        // SetOpenState(AB_CLOSED), the same path as the window's own close button.
        iWindow->close();
        return;
    }
    if (iOpenState == AB_IN_TAB) {
        if (iCoveredPane) iCoveredPane->removeEventFilter(this);
        // The covered tab gets its own title back.
        if (auto* view = qobject_cast<NBrowserView*>(iCoveredPane.data()); view && iBrwsTitle)
            if (NPaneTabs* tabs = view->FBrowser()->iTabs)
                tabs->SetTitleForTabWithBrowser(view->FBrowser(), *iBrwsTitle);
        iBrwsTitle.reset();
        iView1->hide();
        iView1->setParent(nullptr);
        NPaneTabs* tabs = nullptr;
        // The tabs are fetched before iCoveredPane is cleared and told last, when the state
        // already reads closed.
        if (auto* view = qobject_cast<NBrowserView*>(iCoveredPane.data())) tabs = view->FBrowser()->iTabs;
        iCoveredPane = nullptr;
        SetOpenState(AB_CLOSED);
        if (tabs) tabs->AddressBookClosed();
        return;
    }
    SetOpenState(AB_CLOSED);
}

void NNewAddrBookWindow::SwitchWindow()
{
    if (iOpenState == AB_IN_WINDOW) {
        const auto& front = NConnectionHooks::Shared().frontPaneView;
        QWidget* pane = front ? front() : nullptr;
        if (!pane) return; // no connection window: it stays in its own window
        // Cleared first, because ShowForTabs would otherwise read it and stay with the window.
        UserDefaults::Standard().SetBool("ABinWindow", false);
        iWindow->removeEventFilter(this);
        iWindow->hide();
        iWindow->installEventFilter(this);
        // ShowForTabs only brings the window forward while the state is AB_IN_WINDOW, so the state
        // has to leave it first.
        SetOpenState(AB_CLOSED);
        ShowForTabs(pane);
        return;
    }
    Close();
    ShowInWindow();
    UserDefaults::Standard().SetBool("ABinWindow", true);
}

// Works as a toggle: an open address book, in a tab or in its window, is closed. ShowForTabs may
// still choose the window when ABinWindow is set.
void NNewAddrBookWindow::ShowAddrBook()
{
    if (iOpenState != AB_CLOSED) {
        Close();
        return;
    }
    const auto& front = NConnectionHooks::Shared().frontPaneView;
    QWidget* pane = front ? front() : nullptr;
    if (pane)
        ShowForTabs(pane);
    else
        ShowInWindow();
}

bool NNewAddrBookWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Right or + on a peer not yet read reads it (the view expands only
    // rows that already have children); it opens when they arrive.
    if (watched == iPABView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = iPABView->currentIndex();
        if ((key == Qt::Key_Right || key == Qt::Key_Plus) && iPeers->canFetchMore(current)) {
            iPeers->fetchMore(current);
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
        if (auto* list = qobject_cast<QAbstractItemView*>(watched); list && list->isVisible()) {
            // Accepting the override makes Qt deliver Escape to the list as a plain key press
            // instead of running the editor's discard shortcut. Returning false lets the list
            // handle the event itself.
            event->accept();
            return false;
        }
    if (watched == iCoveredPane && iOpenState == AB_IN_TAB) {
        if (event->type() == QEvent::Resize) iView1->setGeometry(iCoveredPane->rect());
        // The pane goes (its tab or window closes, another tab is chosen):
        // the address book leaves it first, so that it is never deleted with it.
        if (event->type() == QEvent::Hide || event->type() == QEvent::DeferredDelete) {
            Close();
            return false;
        }
    }
    // Reached from the window's own close button as well as from Close(). In the second case the
    // editor is already shut and the check does nothing.
    if (watched == iWindow && event->type() == QEvent::Close) {
        if (iDetailsOpen) EditServer(2);
        SetOpenState(AB_CLOSED);
    }
    return QObject::eventFilter(watched, event);
}

void NNewAddrBookWindow::Save()
{
    const QModelIndexList rows = iUi->iABGroups->selectionModel()->selectedRows();
    // -1 stands for no selection, the same value the constructor falls back on when nothing is
    // saved.
    UserDefaults::Standard().SetInteger("ABGroupSelection", rows.isEmpty() ? -1 : rows.front().row());
    if (iDetailsOpen) EditServer(2);
}

// Each palette is copied, changed in one role and set back, so the other colours stay. A role set
// this way no longer follows the application's palette, so ThemeHasChanged must run this again;
// for the dark group list the colour is read from the current application palette.
void NNewAddrBookWindow::ApplyTheme()
{
    const bool dark = NAppHelp::DarkModeQuick();
    iUi->iToolbarView1->setAutoFillBackground(true);
    QPalette strip = iUi->iToolbarView1->palette();
    strip.setColor(QPalette::Window,
                   dark ? QColor::fromRgbF(0.3f, 0.3f, 0.3f) : QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    iUi->iToolbarView1->setPalette(strip);
    QPalette groups = iUi->iABGroups->palette();
    groups.setColor(QPalette::Base, dark ? QApplication::palette().color(QPalette::Window)
                                         : QColor::fromRgbF(0.94f, 0.95f, 0.96f));
    iUi->iABGroups->setPalette(groups);
    QPalette name = iUi->iBookmarkName->palette();
    name.setColor(QPalette::Text, dark ? QColor::fromRgbF(0.33f, 0.65f, 0.98f) : QColor(Qt::blue));
    iUi->iBookmarkName->setPalette(name);
}

void NNewAddrBookWindow::ThemeHasChanged(bool)
{
    ApplyTheme();
    if (iView1) iView1->update();
}

void NNewAddrBookWindow::AddMenuItems(QMenu* file, QMenu* window)
{
    if (file) {
        QAction* quick = new QAction(L("MBtnQCon", "Quick Connect") + QStringLiteral("…"), file);
        quick->setObjectName(QStringLiteral("QuickConnectAction"));
        quick->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        connect(quick, &QAction::triggered, this,
                [this] { NQuickConn::OpenForFrontWindow(*iStore, NConnectionHooks::Shared().quickConnect); });
        // Goes before the third entry of the File menu. With fewer than three, value(2) yields
        // null and insertAction appends at the end.
        file->insertAction(file->actions().value(2), quick);
    }
    if (window) {
        QAction* show = window->addAction(L("ABook", "Address Book"));
        show->setObjectName(QStringLiteral("AddressBookAction"));
        show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
        connect(show, &QAction::triggered, this, [this] { ShowAddrBook(); });
    }
}
