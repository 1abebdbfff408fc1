/*
 * Shows the observed folders in tables and lets the user edit a folder, its servers and one
 * server's login details. The table models hold plain references into the folder objects, so they
 * must be reset or cleared when those objects change or go. The selected row is the shared state:
 * SelectionChanged hands its folder to the server and log models, and the editor's handlers look
 * their folder up through it. Editor fields write into the folder at once, and closing the editor
 * or popup calls UpdateFolders. In the popup, fields must be filled from iPopoverServer before
 * ProtocolSet copies them back.
 */
#include "addressbook/NObservedFoldersView.h"

#include <QSignalBlocker>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <vector>

#include "ProtocolTable.h"
#include "NFormat.h"
#include "addressbook/NABModels.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NPasswordTransformer.h"
#include "addressbook/NServiceHosts.h"
#include "sftp/NSshKeys.h"
#include "ui_FolderObserver.h"

namespace {

// Property name that FillGroupMenu puts on the server entries of the address menu. OFABChosen
// ignores an action without it, as an unset property reads as false.
constexpr const char* kRoleServer = "server";

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The key id of a password that is a stored key's marker (0: none).
long KeyIdOf(const std::string& password)
{
    // The test comes first because an ordinary password holds no id to decode; callers take 0 as
    // "no key".
    if (!NSshKeyPassword::PasswordIsSshKey(password)) return 0;
    return NSshKeyPassword::DecodedSshKeyId(password);
}

} // namespace

// ------------------------------------------------------------ models

NOFFolderModel::NOFFolderModel(NObservedFolders& folders, QObject* parent)
    : QAbstractTableModel(parent), iFolders(folders)
{
}

// Turns a row into a folder, or null when the row is out of range. SelectedRow gives -1 without a
// selection, so callers can pass its result straight in and test for null. The list holds smart
// pointers, so the pointer survives the list growing but not the erasing of its row.
NObsFolder* NOFFolderModel::FolderAt(int row) const
{
    auto& list = iFolders.iFolders();
    return row >= 0 && row < int(list.size()) ? list[row].get() : nullptr;
}

// Called after the list itself has already changed. A reset drops the view's selection without a
// selectionChanged signal, so a caller that needs a selected row selects it again afterwards.
void NOFFolderModel::Rearrange()
{
    beginResetModel();
    endResetModel();
}

int NOFFolderModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, hence 0 under a valid parent.
    return parent.isValid() ? 0 : int(iFolders.iFolders().size());
}

int NOFFolderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant NOFFolderModel::data(const QModelIndex& index, int role) const
{
    NObsFolder* f = FolderAt(index.row());
    if (f == nullptr) return {};
    // The switch is drawn from the check state alone; a folder whose iActive is unset shows as
    // off.
    if (index.column() == kActive && role == Qt::CheckStateRole)
        return f->iActive.value_or(false) ? Qt::Checked : Qt::Unchecked;
    // The tool tip repeats the cell's text, so a long path can be read when the column cuts it
    // off.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (index.column() == kName) return Q(f->iName.value_or(""));
    if (index.column() == kFolder) return Q(f->iFolder.value_or(""));
    return {};
}

bool NOFFolderModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    NObsFolder* f = FolderAt(index.row());
    if (f == nullptr || index.column() != kActive || role != Qt::CheckStateRole) return false;
    // The change goes through iFolders and not straight into iActive. Only Qt::Checked switches
    // the folder on; any other state, a partial check included, switches it off.
    iFolders.SetFolderActive(*f, value.toInt() == Qt::Checked);
    emit dataChanged(index, index);
    return true;
}

QVariant NOFFolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* titles[] = {"On", "Name", "Folder"};
    return section >= 0 && section < 3 ? QString::fromLatin1(titles[section]) : QVariant();
}

Qt::ItemFlags NOFFolderModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Without this flag the view would draw the box but a click would not reach setData.
    if (index.column() == kActive) f |= Qt::ItemIsUserCheckable;
    return f;
}

// The model borrows the folder and does not own it. RemoveFolder therefore passes null before it
// erases the folder, or the next paint would read freed memory.
void NOFServerModel::SetFolder(NObsFolder* folder)
{
    beginResetModel();
    iFolder = folder;
    endResetModel();
}

// For callers that have just added, removed or edited entries in iServers while the folder stayed
// the same.
void NOFServerModel::Rearrange()
{
    beginResetModel();
    endResetModel();
}

int NOFServerModel::rowCount(const QModelIndex& parent) const
{
    // With no folder set the table is simply empty, which is how it looks while no row is
    // selected.
    return parent.isValid() || iFolder == nullptr ? 0 : int(iFolder->iServers.size());
}

int NOFServerModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant NOFServerModel::data(const QModelIndex& index, int role) const
{
    if (iFolder == nullptr || index.row() >= int(iFolder->iServers.size()) || role != Qt::DisplayRole)
        return {};
    const NObsFolderServer& s = iFolder->iServers[index.row()];
    switch (index.column()) {
    case 0:
        return NABIcons::ProtocolName(s.iProt);
    case 1:
        // User "ann" at address "host1" reads "ann@host1"; without a user the cell is just
        // "host1".
        return Q(s.iUser.empty() ? s.iAddress : s.iUser + "@" + s.iAddress);
    default:
        return Q(s.iPath);
    }
}

QVariant NOFServerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* titles[] = {"Protocol", "Server", "Remote folder"};
    return section >= 0 && section < 3 ? QString::fromLatin1(titles[section]) : QVariant();
}

// The log stays the scanner's own and is read in place, so the pointer must be replaced or set to
// null before that scanner goes.
void NOFLogModel::SetLog(const std::deque<NOFLogFile>* log)
{
    beginResetModel();
    iLog = log;
    endResetModel();
}

void NOFLogModel::Rearrange()
{
    beginResetModel();
    endResetModel();
}

int NOFLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || iLog == nullptr ? 0 : int(iLog->size());
}

int NOFLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant NOFLogModel::data(const QModelIndex& index, int role) const
{
    if (iLog == nullptr || index.row() >= int(iLog->size())) return {};
    const NOFLogFile& e = (*iLog)[index.row()];
    // The tool tip carries the problem alone; an entry without one falls through to the next line
    // and gets no tip.
    if (role == Qt::ToolTipRole && !e.iProblem.empty()) return Q(e.iProblem);
    if (role != Qt::DisplayRole) return {};
    // Indexed by iStatus, so the order of the words matters. Values outside 0 to 4 are caught
    // below and give an empty word instead of reading past the array.
    static const char* statuses[] = {"Waiting", "Uploading", "Finished", "Stopped", "Error"};
    switch (index.column()) {
    case 0:
        return Q(e.iName);
    case 1:
        // iTIDate counts seconds since 1970 in UTC; the text shows the local time on a 24-hour
        // clock.
        return QDateTime::fromSecsSinceEpoch(qint64(e.iTIDate))
            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default: {
        QString status =
            e.iStatus >= 0 && e.iStatus <= 4 ? QString::fromLatin1(statuses[e.iStatus]) : QString();
        // Why a server did not get the file follows its status.
        if (!e.iProblem.empty()) status += QStringLiteral(": ") + Q(e.iProblem);
        // Status 4 with the problem "disk full" gives "Error: disk full"; status 2 without a
        // problem gives "Finished".
        return status;
    }
    }
}

QVariant NOFLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* titles[] = {"Name", "Date", "Status"};
    return section >= 0 && section < 3 ? QString::fromLatin1(titles[section]) : QVariant();
}

// ------------------------------------------------------------ the view

NObservedFoldersView::NObservedFoldersView(NObservedFolders& folders, NNewAddrBook* book, QWidget* parent)
    : QObject(parent), iFolders(folders), iBook(book), iUi(std::make_unique<Ui::FolderObserver>())
{
    // The root widget belongs to the given parent and not to this object, so the parent may delete
    // it first; iRoot is a QPointer and then turns null. The three models below are owned by the
    // view.
    iRoot = new QWidget(parent);
    iRoot->setObjectName(QStringLiteral("ObservedFoldersView"));
    iUi->setupUi(iRoot);
    iBeep = [] { QApplication::beep(); };
    iFoldersCtrl = new NOFFolderModel(folders, this);
    iFolderSrvs = new NOFServerModel(this);
    iLogCtrl = new NOFLogModel(this);
    // The models must be set before the selection handler is connected further down, since
    // setModel gives the table a new selection model.
    iUi->iFolderTable->setModel(iFoldersCtrl);
    iUi->iServerTable->setModel(iFolderSrvs);
    iUi->iLogTable->setModel(iLogCtrl);
    for (QTableView* t : {iUi->iFolderTable, iUi->iServerTable, iUi->iLogTable}) {
        t->horizontalHeader()->setStretchLastSection(true);
        t->verticalHeader()->hide();
    }
    iUi->iFolderTable->setColumnWidth(NOFFolderModel::kActive, 36);
    iUi->iFolderTable->setColumnWidth(NOFFolderModel::kName, 120);
    iUi->iLogTable->setColumnWidth(0, 180);
    iUi->iLogTable->setColumnWidth(1, 150);
    iUi->iServerTable->setColumnWidth(0, 80);
    iUi->iServerTable->setColumnWidth(1, 200);
    iUi->iSplitView->setStretchFactor(1, 2);
    // Both right-hand views start hidden, which leaves the place to the message until a folder is
    // selected.
    iUi->iLogOFView->hide();
    iUi->iEditOFView->hide();

    // The popup: a frame of its own, shown at the server row's button.
    iUi->iServerPopover->setParent(iRoot, Qt::Popup);
    iUi->iServerPopover->setObjectName(QStringLiteral("ServerPopover"));
    // A Qt::Popup window hides itself on a click outside it. The filter sees that hide and runs
    // ClosePopover, so the typed values are stored without a button for it.
    iUi->iServerPopover->installEventFilter(this);
    InitializeServers();

    connect(iUi->iFolderTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    connect(iUi->iFolderTable, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { Edit(index.row()); });
    connect(iUi->iServerTable, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { EditServer(index.row()); });
    connect(iUi->iFolderTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        ActionsMenu()->popup(iUi->iFolderTable->viewport()->mapToGlobal(at));
    });
    connect(iUi->iOFAddBtn, &QToolButton::clicked, this, [this] { AddEmptyFolder(); });
    connect(iUi->iRemoveBtn, &QToolButton::clicked, this, [this] { RemoveFolder(SelectedRow()); });
    connect(iUi->iEditBtn, &QToolButton::clicked, this, [this] { Edit(SelectedRow()); });
    connect(iUi->iActionsBtn, &QToolButton::clicked, this, [this] {
        ActionsMenu()->popup(iUi->iActionsBtn->mapToGlobal(QPoint(0, iUi->iActionsBtn->height())));
    });
    // Set before toggled is connected; otherwise showing the present state would already call
    // SetActive.
    iUi->iOFBtn->setChecked(folders.IsActive());
    iUi->iOFBtn->setToolTip(L(folders.IsActive() ? "obsFoldActive" : "obsFoldOff"));
    iUi->iOFAddBtn->setToolTip(L("obsFoldAdd"));
    // SetActive comes first because the summary reads the resulting state from iFolders.
    // SelectionChanged then looks the scanner up again, as the selected folder's log may be a
    // different one after the switch.
    connect(iUi->iOFBtn, &QToolButton::toggled, this, [this](bool on) {
        iFolders.SetActive(on);
        iUi->iOFBtn->setToolTip(L(on ? "obsFoldActive" : "obsFoldOff"));
        UpdateSummary();
        SelectionChanged();
    });
    connect(iUi->iCloseEditBtn, &QPushButton::clicked, this, [this] { CloseEditView(); });
    // One handler serves the three after-transfer buttons; the "tag" property of the pressed one
    // says which action it stands for.
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(iUi->iLeaveBtn), static_cast<QAbstractButton*>(iUi->iTrashBtn),
          static_cast<QAbstractButton*>(iUi->iMoveBtn)})
        connect(b, &QAbstractButton::clicked, this,
                [this, b] { CheckboxPressed(b->property("tag").toInt()); });
    connect(iUi->iFolderBtn, &QPushButton::clicked, this, [this] { SelectObservedFolder(0); });
    connect(iUi->iMovetoBtn, &QPushButton::clicked, this, [this] { SelectObservedFolder(9); });
    // textEdited fires for typing but not for setText, so filling the field in Edit does not write
    // back into the folder.
    connect(iUi->iNameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (NObsFolder* f = iFoldersCtrl->FolderAt(SelectedRow())) {
            f->iName = text.toStdString();
            const QModelIndex at = iFoldersCtrl->index(SelectedRow(), NOFFolderModel::kName);
            emit iFoldersCtrl->dataChanged(at, at);
        }
    });
    connect(iUi->iAddServerBtn, &QToolButton::clicked, this, [this] {
        NObsFolder* f = iFolderSrvs->Folder();
        if (f == nullptr) return;
        // Growing the vector may move its records, so no server address from before this line may
        // be used after it. EditServer takes the new one's address last, by index: with three
        // servers that is row 2.
        f->iServers.emplace_back();
        iFolderSrvs->Rearrange();
        EditServer(int(f->iServers.size()) - 1);
    });
    connect(iUi->iRemoveServerBtn, &QToolButton::clicked, this, [this] {
        NObsFolder* f = iFolderSrvs->Folder();
        const int row = iUi->iServerTable->currentIndex().row();
        // Without a current cell the row is -1, and nothing is removed.
        if (f == nullptr || row < 0 || row >= int(f->iServers.size())) return;
        f->iServers.erase(f->iServers.begin() + row);
        iFolderSrvs->Rearrange();
        iFolders.UpdateFolders();
        UpdateSummary();
    });
    connect(iUi->iEditServerBtn, &QToolButton::clicked, this,
            [this] { EditServer(iUi->iServerTable->currentIndex().row()); });
    // The callback may be called when the view is gone, so it holds a QPointer and checks it
    // first.
    folders.FolderWatcher().iLogUpdated = [self = QPointer<NObservedFoldersView>(this)] {
        if (self) self->LogUpdated();
    };
    // A folder added from a connection window comes with its editor open.
    folders.iEditFolder = [self = QPointer<NObservedFoldersView>(this)](size_t row) {
        if (!self) return;
        // The folder is already in the list, but the table learns of the new row only through this
        // reset. Edit has to come after it to be able to select the row.
        self->iFoldersCtrl->Rearrange();
        self->Edit(static_cast<int>(row));
        self->UpdateSummary();
    };
    UpdateSummary();
}

// Uses iFolders, which must therefore outlive the view. The callbacks are removed so that nothing
// calls into a dead object, and a null iPopoverServer keeps a late hide of the popup from running
// ClosePopover.
NObservedFoldersView::~NObservedFoldersView()
{
    iFolders.FolderWatcher().iLogUpdated = nullptr;
    iFolders.iEditFolder = nullptr;
    iPopoverServer = nullptr;
}

QWidget* NObservedFoldersView::SplitView() const
{
    return iRoot;
}

QWidget* NObservedFoldersView::Popover() const
{
    return iUi->iServerPopover;
}

// Gives the first selected row, or -1 for none, a value that FolderAt, Edit and RemoveFolder
// accept and ignore.
int NObservedFoldersView::SelectedRow() const
{
    const QModelIndexList rows = iUi->iFolderTable->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// ---- right-hand views

void NObservedFoldersView::SelectionChanged()
{
    // Runs on each selection change and also by hand after steps that send no signal. With no
    // folder, both right-hand views close, and closing an open editor applies its edits.
    NObsFolder* f = iFoldersCtrl->FolderAt(SelectedRow());
    if (f == nullptr) {
        CloseLogOFView();
        CloseEditOFView();
        iFolderSrvs->SetFolder(nullptr);
        return;
    }
    iFolderSrvs->SetFolder(f);
    // A folder without a path has no scanner to look for. A null scanner leads to an empty log
    // table.
    NFolderScanner* scanner = f->iFolder ? iFolders.FolderWatcher().ScannerForFolder(*f->iFolder) : nullptr;
    iLogCtrl->SetLog(scanner != nullptr ? &scanner->iLogTable() : nullptr);
    // An open editor keeps its place, and the log waits until CloseEditView. isHidden tells
    // whether the view itself was hidden, so the test also holds while the whole tab is out of
    // sight.
    if (iUi->iEditOFView->isHidden()) OpenLogOFView();
}

void NObservedFoldersView::OpenLogOFView()
{
    iUi->iLogOFView->show();
    iUi->iOFMessage->hide();
}

void NObservedFoldersView::OpenEditOFView()
{
    // CloseLogOFView may bring the message back because the editor is still hidden at this point,
    // so the message is hidden last.
    CloseLogOFView();
    iUi->iEditOFView->show();
    iUi->iOFMessage->hide();
}

void NObservedFoldersView::CloseLogOFView()
{
    iUi->iLogOFView->hide();
    // The message fills the right side only when neither the log nor the editor is open;
    // CloseEditOFView has the matching test.
    if (iUi->iEditOFView->isHidden()) iUi->iOFMessage->show();
}

void NObservedFoldersView::CloseEditOFView()
{
    // Leaves early when the editor is already closed, so a mere deselection does not trigger
    // UpdateFolders.
    if (iUi->iEditOFView->isHidden()) return;
    iUi->iEditOFView->hide();
    if (iUi->iLogOFView->isHidden()) iUi->iOFMessage->show();
    // Name, path and action are written into the folder while editing, but iFolders is told to
    // take them up only here.
    iFolders.UpdateFolders();
    UpdateSummary();
}

void NObservedFoldersView::CloseEditView()
{
    CloseEditOFView();
    // The editor is hidden now, so this second look at the selection opens the log of the folder
    // that was just edited.
    if (SelectedRow() >= 0) SelectionChanged();
}

// ---- folders

void NObservedFoldersView::AddEmptyFolder()
{
    iFolders.AddEmptyFolder();
    iFoldersCtrl->Rearrange();
    // The new folder is taken to be the last in the list: with four rows after the reset, row 3 is
    // opened.
    Edit(iFoldersCtrl->rowCount() - 1);
    UpdateSummary();
}

void NObservedFoldersView::Edit(int row)
{
    NObsFolder* f = iFoldersCtrl->FolderAt(row);
    if (f == nullptr) return;
    // The field handlers find their folder through the selected row, so the row must be selected
    // before anything can be typed.
    iUi->iFolderTable->selectRow(row);
    // Selecting the row may just have opened the log through SelectionChanged; opening the editor
    // closes it again.
    OpenEditOFView();
    iUi->iNameField->setText(Q(f->iName.value_or("")));
    iUi->iFolderPath->setText(Q(f->iFolder.value_or("")));
    iUi->iMovetoField->setText(Q(f->iMovetoFolder.value_or("")));
    SelectCheckboxesTo(f->iAction.value_or(OF_ACTION_NONE));
}

// A button's tag is its action plus one, so action 2 checks the button tagged 3. The move-to field
// and its button are usable only for the move action.
void NObservedFoldersView::SelectCheckboxesTo(int64_t action)
{
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(iUi->iLeaveBtn), static_cast<QAbstractButton*>(iUi->iTrashBtn),
          static_cast<QAbstractButton*>(iUi->iMoveBtn)})
        b->setChecked(b->property("tag").toInt() == action + 1);
    iUi->iMovetoBtn->setEnabled(action == OF_ACTION_MOVE);
    iUi->iMovetoField->setEnabled(action == OF_ACTION_MOVE);
}

// The reverse of SelectCheckboxesTo: tag 3 is stored as action 2 and unlocks the move-to controls.
// The change reaches iFolders when the editor closes.
void NObservedFoldersView::CheckboxPressed(int tag)
{
    NObsFolder* f = iFoldersCtrl->FolderAt(SelectedRow());
    if (f == nullptr) return;
    f->iAction = tag - 1;
    iUi->iMovetoBtn->setEnabled(tag == 3);
    iUi->iMovetoField->setEnabled(tag == 3);
}

void NObservedFoldersView::SelectObservedFolder(int tag)
{
    NObsFolder* f = iFoldersCtrl->FolderAt(SelectedRow());
    if (f == nullptr) return;
    const std::string start = tag == 9 ? f->iMovetoFolder.value_or("") : f->iFolder.value_or("");
    // Starts at the folder already set if it still exists as a directory, otherwise in the home
    // directory, which also covers an empty path.
    auto* dialog = new QFileDialog(iRoot->window(), L("Select"),
                                   QFileInfo(Q(start)).isDir() ? Q(start) : QDir::homePath());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("ObservedFolderDialog"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setLabelText(QFileDialog::Accept, L("Select"));
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, tag](const QString& path) { FolderChosen(tag, path); });
    // open() returns at once. The choice arrives later in FolderChosen, a cancelled dialog changes
    // nothing, and the dialog deletes itself on closing.
    dialog->open();
}

void NObservedFoldersView::FolderChosen(int tag, const QString& path)
{
    NObsFolder* f = iFoldersCtrl->FolderAt(SelectedRow());
    if (f == nullptr || path.isEmpty()) return;
    // cleanPath removes doubled separators, ".." steps and a trailing slash, so "/data/in/../out/"
    // is stored as "/data/out".
    const std::string chosen = QDir::cleanPath(path).toStdString();
    if (tag == 9) {
        f->iMovetoFolder = chosen;
        iUi->iMovetoField->setText(Q(chosen));
        return;
    }
    // A name the user gave is kept; an unset, empty or default one is taken from the last part of
    // the path, so "/data/scans" gives "scans". Either way iName holds a value below, where it is
    // dereferenced.
    if (!f->iName || f->iName->empty() || *f->iName == "New Folder")
        f->iName = QFileInfo(Q(chosen)).fileName().toStdString();
    f->iFolder = chosen;
    iUi->iNameField->setText(Q(*f->iName));
    iUi->iFolderPath->setText(Q(chosen));
    const int row = SelectedRow();
    emit iFoldersCtrl->dataChanged(iFoldersCtrl->index(row, 0), iFoldersCtrl->index(row, 2));
}

// The order matters: popup, server table and log must let go of the folder before it is erased,
// since they hold pointers to it or its data. ClosePopover comes first because it still writes the
// fields into a server of that folder.
void NObservedFoldersView::RemoveFolder(int row)
{
    const int count = iFoldersCtrl->rowCount();
    if (row < 0 || row >= count) return;
    ClosePopover();
    // The row that moves up is selected next, or the one above when the last was removed. Of three
    // rows, removing row 1 selects 1 and removing row 2 also selects 1; removing a lone row gives
    // -1, no selection.
    const int next = row + 1 < count ? row : row - 1;
    auto& list = iFolders.iFolders();
    iUi->iFolderTable->clearSelection();
    iFolderSrvs->SetFolder(nullptr);
    iLogCtrl->SetLog(nullptr);
    list.erase(list.begin() + row);
    iFoldersCtrl->Rearrange();
    if (next >= 0) iUi->iFolderTable->selectRow(next);
    // Called by hand because no signal comes when no row is left to select.
    SelectionChanged();
    iFolders.UpdateFolders();
    UpdateSummary();
}

QMenu* NObservedFoldersView::ActionsMenu()
{
    auto* menu = new QMenu(iRoot);
    menu->setTitle(QStringLiteral("OFolderMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The row is fixed when the menu is made, so its entries act on that folder even if the
    // selection changes while the menu is open.
    const int row = SelectedRow();
    QAction* remove = menu->addAction(tr("Remove Folder"), this, [this, row] { RemoveFolder(row); });
    remove->setData(1);
    remove->setEnabled(row >= 0);
    // Stays enabled without a selection; Edit does nothing for row -1.
    menu->addAction(tr("Edit"), this, [this, row] { Edit(row); })->setData(2);
    menu->addAction(tr("Add Folder"), this, [this] { AddEmptyFolder(); })->setData(3);
    return menu;
}

// The model keeps its pointer to the same log; the reset just makes the table count and read the
// entries again.
void NObservedFoldersView::LogUpdated()
{
    iLogCtrl->Rearrange();
}

// Tells three cases apart: no folders at all, folders of which none is watched, and a list of the
// watched paths. Two paths give "2 Observed Folders:", an empty line, then one path on each line.
QString NObservedFoldersView::SummaryText() const
{
    if (iFolders.iFolders().empty()) return L("ofMessage");
    const auto& watched = iFolders.WatchedPaths();
    if (watched.empty()) return QStringLiteral("No Observed Folders");
    QString text = watched.size() == 1 ? QStringLiteral("1 Observed Folder:\n")
                                       : QStringLiteral("%1 Observed Folders:\n").arg(watched.size());
    for (const std::string& path : watched)
        text += QStringLiteral("\n") + Q(path);
    return text;
}

void NObservedFoldersView::UpdateSummary()
{
    // The switch may have changed by itself (a folder added, or one that
    // can no longer be watched).
    const QSignalBlocker quiet(iUi->iOFBtn);
    // With the signals blocked this does not run the toggled handler, which would call SetActive
    // and then this method again.
    iUi->iOFBtn->setChecked(iFolders.IsActive());
    iUi->iOFBtn->setToolTip(L(iFolders.IsActive() ? "obsFoldActive" : "obsFoldOff"));
    iUi->iOFMessage->setText(SummaryText());
    iUi->iOFMessage->setAlignment(iFolders.iFolders().empty() ? Qt::AlignCenter
                                                              : Qt::AlignLeft | Qt::AlignTop);
}

// ---- the server popup

void NObservedFoldersView::InitializeServers()
{
    // Every protocol, in the order of their numbers.
    std::vector<int> numbers;
    for (const SProtocol& row : Protocols())
        numbers.push_back(row.number);
    std::sort(numbers.begin(), numbers.end());
    // The protocol number goes in as the entry's data. ServerToFields finds an entry by it and
    // ProtocolTag reads it back, so neither depends on the position in the list.
    for (int p : numbers)
        iUi->iProtocolCombo->addItem(NABIcons::SmallIconForProtocol(p), NABIcons::ProtocolName(p), p);
    iUi->iProtocolCombo->setIconSize(QSize(18, 18));
    // activated fires when the user picks an entry but not for setCurrentIndex, so loading a
    // server does not start ProtocolSet too early.
    connect(iUi->iProtocolCombo, qOverload<int>(&QComboBox::activated), this, [this] { ProtocolSet(); });
    // Theme icons, or the style's where the desktop has no icon theme.
    QStyle* style = iRoot->style();
    iSshKeyBtn =
        iUi->iPassword->addAction(QIcon::fromTheme(QStringLiteral("dialog-password"),
                                                   style->standardIcon(QStyle::SP_FileDialogContentsView)),
                                  QLineEdit::TrailingPosition);
    iSshKeyBtn->setObjectName(QStringLiteral("SshKeyButton"));
    iSshKeyBtn->setData(int(kKeyButton));
    iSshKeyBtn->setToolTip(tr("Use a stored SSH key"));
    iSshKeyBtn->setCheckable(true);
    iSshKeyBtn2 = iUi->iSshKeyField->addAction(
        QIcon::fromTheme(QStringLiteral("edit-clear"), style->standardIcon(QStyle::SP_LineEditClearButton)),
        QLineEdit::TrailingPosition);
    iSshKeyBtn2->setToolTip(tr("Use a password"));
    iRecentBtn = iUi->iHost2->addAction(QIcon::fromTheme(QStringLiteral("x-office-address-book"),
                                                         style->standardIcon(QStyle::SP_FileDialogListView)),
                                        QLineEdit::TrailingPosition);
    iRecentBtn->setObjectName(QStringLiteral("AddressBookButton"));
    iRecentBtn->setData(int(kAddressButton));
    iRecentBtn->setToolTip(tr("Servers of the address book"));
    auto popup = [this](int tag, QLineEdit* field) {
        // A null menu means the click has already done its work by dropping the key, so there is
        // nothing to open.
        if (QMenu* menu = GetButtonMenuFor(tag)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // Opens below the icon at the field's right end: for a field 200 wide, at x 180 and
            // just under its lower edge.
            menu->popup(field->mapToGlobal(QPoint(field->width() - 20, field->height())));
        }
    };
    connect(iSshKeyBtn, &QAction::triggered, this, [this, popup] { popup(kKeyButton, iUi->iPassword); });
    connect(iSshKeyBtn2, &QAction::triggered, this, [popup, this] { popup(kKeyButton, iUi->iSshKeyField); });
    connect(iRecentBtn, &QAction::triggered, this, [this, popup] { popup(kAddressButton, iUi->iHost2); });
    for (QLineEdit* e : {iUi->iHost2, iUi->iUser, iUi->iPassword, iUi->iPath})
        connect(e, &QLineEdit::textEdited, this, [this] { FieldsToServer(); });
    connect(iUi->iPassive, &QCheckBox::toggled, this, [this] { FieldsToServer(); });
}

void NObservedFoldersView::EditServer(int row)
{
    NObsFolder* f = iFolderSrvs->Folder();
    if (f == nullptr || row < 0 || row >= int(f->iServers.size())) return;
    // Points into the iServers vector, so it is good only until a server is added or removed.
    iPopoverServer = &f->iServers[row];
    iUi->iServerTable->selectRow(row);
    // The fields must be loaded first. InitPopoverServer ends in ProtocolSet, which copies the
    // fields back, and would otherwise write the previous server's values into this one.
    ServerToFields();
    InitPopoverServer();
    QWidget* pop = iUi->iServerPopover;
    pop->adjustSize();
    const QRect cell = iUi->iServerTable->visualRect(iFolderSrvs->index(row, 0));
    QPoint at = iUi->iServerTable->viewport()->mapToGlobal(cell.topLeft());
    // Puts the popup to the left of the row, with its width known from adjustSize. A cell at x 300
    // and a popup 420 wide would give -120, which is moved to 0.
    at.rx() -= pop->width();
    if (at.x() < 0) at.setX(0);
    pop->move(at);
    pop->show();
    iUi->iProtocolCombo->setFocus(Qt::PopupFocusReason);
}

void NObservedFoldersView::ServerToFields()
{
    NObsFolderServer* s = iPopoverServer;
    if (s == nullptr) return;
    const int index = iUi->iProtocolCombo->findData(int(s->iProt));
    iUi->iProtocolCombo->setCurrentIndex(index >= 0 ? index : 0);
    iUi->iHost2->setText(Q(s->iAddress));
    iUi->iUser->setText(Q(s->iUser));
    // A key marker is not shown as password text; the field stays empty and InitPopoverServer
    // shows the key's name in its own field.
    iUi->iPassword->setText(KeyIdOf(s->iPassword) != 0 ? QString() : Q(s->iPassword));
    iUi->iPath->setText(Q(s->iPath));
    iUi->iPassive->setChecked(s->iPassive);
}

// Copies the popup's fields into the server record and does nothing while no server is being
// edited. Only the address is trimmed; the other texts are taken as typed, since a blank can
// belong to a password.
void NObservedFoldersView::FieldsToServer()
{
    NObsFolderServer* s = iPopoverServer;
    if (s == nullptr) return;
    s->iProt = static_cast<int16_t>(ProtocolTag());
    s->iAddress = iUi->iHost2->text().trimmed().toStdString();
    s->iUser = iUi->iUser->text().toStdString();
    // While a key is shown, iPassword holds its marker and the password field is hidden. Copying
    // that field would overwrite the marker.
    if (!iShowsKey) s->iPassword = iUi->iPassword->text().toStdString();
    s->iPath = iUi->iPath->text().toStdString();
    s->iPassive = iUi->iPassive->isChecked();
    if (NObsFolder* f = iFolderSrvs->Folder(); f != nullptr && !f->iServers.empty()) {
        // The server is an element of the folder's vector, so the distance from its start is the
        // table row: the third server gives 2.
        const int row = int(s - f->iServers.data());
        emit iFolderSrvs->dataChanged(iFolderSrvs->index(row, 0), iFolderSrvs->index(row, 2));
    }
}

void NObservedFoldersView::InitPopoverServer()
{
    const long id = iPopoverServer != nullptr ? KeyIdOf(iPopoverServer->iPassword) : 0;
    // An id for which no key name is found counts as no key, and the password field is shown.
    const auto name = id != 0 ? NSshKeys::NameForId(id) : std::nullopt;
    iUi->iSshKeyField->setText(name ? Q(*name) : QString());
    ShowSshKey(name.has_value());
    ProtocolSet();
}

// May be called with no server being edited, as RemoveFolder does; the copying is then skipped and
// the rest still runs.
void NObservedFoldersView::ClosePopover()
{
    if (iPopoverServer != nullptr) {
        FieldsToServer();
        iPopoverServer->ValuesToCServer();
    }
    // Hiding a visible popup sends the event that eventFilter answers with this same method. That
    // inner run finds the pointer still set, stores the same values and clears it, so it goes no
    // deeper.
    iUi->iServerPopover->hide();
    iPopoverServer = nullptr;
    iFolderSrvs->Rearrange();
    iFolders.UpdateFolders();
    UpdateSummary();
}

bool NObservedFoldersView::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer test lets a hide pass when there is nothing left to store. The event itself goes
    // on to the base class.
    if (watched == iUi->iServerPopover && event->type() == QEvent::Hide && iPopoverServer != nullptr)
        ClosePopover();
    return QObject::eventFilter(watched, event);
}

int NObservedFoldersView::ProtocolTag() const
{
    return iUi->iProtocolCombo->currentData().toInt();
}

// Fits the popup to the chosen protocol by its row in the protocol table. It runs when the user
// picks a protocol and, through InitPopoverServer, whenever a server is loaded.
void NObservedFoldersView::ProtocolSet()
{
    const int t = ProtocolTag();
    const SProtocol& row = ProtocolRow(t);
    const SEditorTraits& traits = row.editor;
    iUi->iPassive->setEnabled(traits.passive);
    // A protocol with SSH keys shows the key's name if the password is a marker with a known key.
    // Any other protocol gets the plain password field.
    if (traits.sshKey) {
        const long id = iPopoverServer != nullptr ? KeyIdOf(iPopoverServer->iPassword) : 0;
        const auto name = id != 0 ? NSshKeys::NameForId(id) : std::nullopt;
        if (name) iUi->iSshKeyField->setText(Q(*name));
        ShowSshKey(name.has_value());
    } else {
        ShowSshKey(false);
    }
    iSshKeyBtn->setVisible(traits.sshKey);
    // For such a protocol the preset host replaces whatever the address field held.
    if (row.service.host.key != nullptr) iUi->iHost2->setText(Q(NServiceHosts::PresetHost(t)));
    iUi->iUser->setEnabled(!traits.signIn);
    iUi->iPassword->setEnabled(!traits.signIn);
    iUi->iPath->setEnabled(traits.folders);
    if (!traits.folders) iUi->iPath->clear();
    // ShowSshKey has already set a label. Access-key protocols replace it here, while SSH
    // protocols keep the one that tells key from password.
    if (traits.accessKeys)
        iUi->iPasswordLabel->setText(L("PasswordS3Label"));
    else if (!traits.sshKey)
        iUi->iPasswordLabel->setText(L("PasswordLabel"));
    iUi->iHost2->setReadOnly(traits.fixedAddress);
    iRecentBtn->setVisible(true);
    // Comes last so that the preset host and the cleared path reach the record; setText and clear
    // do not fire textEdited.
    FieldsToServer();
}

// Shows one of the two fields in the same place and hides the other. FieldsToServer and
// GetButtonMenuFor rely on the flag set here.
void NObservedFoldersView::ShowSshKey(bool key)
{
    iShowsKey = key;
    iUi->iPassword->setVisible(!key);
    iUi->iSshKeyField->setVisible(key);
    iSshKeyBtn->setChecked(key);
    iUi->iPasswordLabel->setText(L(key ? "PasswordKey" : "PasswordLabel"));
}

void NObservedFoldersView::SshKeyBtnAction()
{
    iSshKeyBtn->setChecked(false);
    // The record is cleared along with the field because the marker sits in the record and not in
    // the field's text.
    if (iPopoverServer != nullptr) iPopoverServer->iPassword.clear();
    iUi->iPassword->clear();
}

QMenu* NObservedFoldersView::GetButtonMenuFor(int tag)
{
    if (tag == kKeyButton) {
        // The key button works both ways: with a key shown, a click drops it and gives no menu;
        // otherwise it offers the stored keys.
        if (iShowsKey) {
            // The key is dropped: back to an empty password.
            ShowSshKey(false);
            SshKeyBtnAction();
            return nullptr;
        }
        auto* menu = new QMenu(iRoot);
        menu->setTitle(QStringLiteral("sshKeyMenu2"));
        FillKeyMenu(menu);
        connect(menu, &QMenu::triggered, this, [this](QAction* item) { SshKeyChosen(item); });
        return menu;
    }
    if (tag == kAddressButton) {
        auto* menu = new QMenu(iRoot);
        menu->setTitle(QStringLiteral("oFoldersMenu"));
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillAddressMenu(menu); });
        // Filled now so that the returned menu already has its entries, and again on aboutToShow
        // so that it is up to date when it opens.
        FillAddressMenu(menu);
        return menu;
    }
    return nullptr;
}

void NObservedFoldersView::FillKeyMenu(QMenu* menu)
{
    menu->clear();
    // This entry gets no data, which is how SshKeyChosen tells it from the keys, whose data is
    // their id.
    menu->addAction(QIcon::fromTheme(QStringLiteral("document-edit")), L("EditKeys"));
    const auto keys = NSshKeys::Keys();
    iSshKeysStartingIndex = keys.empty() ? 1 : 2;
    if (!keys.empty()) menu->addSeparator();
    for (const NSshKeys::SKeyEntry& key : keys)
        menu->addAction(QIcon::fromTheme(QStringLiteral("dialog-password")), Q(key.name))
            ->setData(QVariant::fromValue<qlonglong>(key.id));
}

void NObservedFoldersView::SshKeyChosen(QAction* item)
{
    if (!item->data().isValid()) {
        iBeep(); // the keys are edited in the preferences
        return;
    }
    const long id = static_cast<long>(item->data().toLongLong());
    const auto name = NSshKeys::NameForId(id);
    // A key that was removed while the menu was open has no name; the server then keeps what it
    // had.
    if (!name) return;
    iUi->iSshKeyField->setText(Q(*name));
    // The key is stored as a marker in the password, not as key text. ShowSshKey(true) must follow
    // before the fields are copied again, or the empty password field would replace the marker.
    if (iPopoverServer != nullptr) iPopoverServer->iPassword = NSshKeyPassword::SshKeyWithId(id);
    ShowSshKey(true);
}

// Lists the servers directly when one user group remains, and otherwise makes a submenu for each
// group. Without an address book the menu stays empty.
void NObservedFoldersView::FillAddressMenu(QMenu* menu)
{
    menu->clear();
    QString title = QStringLiteral("oFoldersMenu");
    if (iBook == nullptr) {
        menu->setTitle(title);
        return;
    }
    std::vector<NGroupNode> groups;
    for (const NGroupNode& g : iBook->Groups())
        if (g.IsUserGroup()) groups.push_back(g);
    // Groups with a sort index of AB_GROUP_BATCH or more are dropped only if there are at least
    // two groups, so a lone one is still offered. If two become one here, its servers go straight
    // into the menu.
    if (groups.size() >= 2)
        std::erase_if(groups, [](const NGroupNode& g) { return g.sortIndex >= AB_GROUP_BATCH; });
    if (groups.size() == 1) {
        menu->setTitle(title + "S");
        FillGroupMenu(menu, groups.front().id);
        return;
    }
    menu->setTitle(title + "G");
    for (const NGroupNode& g : groups) {
        QMenu* sub = menu->addMenu(NABIcons::IconForGroup(g.sortIndex), Q(g.name));
        sub->setTitle(Q(g.name));
        sub->setObjectName(menu->title() + "*");
        sub->menuAction()->setData(QVariant::fromValue<qlonglong>(g.id));
        // The id is copied because the handler runs later, when the local list of groups no longer
        // exists.
        const long long id = g.id;
        connect(sub, &QMenu::aboutToShow, this, [this, sub, id] { FillGroupMenu(sub, id); });
        FillGroupMenu(sub, id);
    }
}

void NObservedFoldersView::FillGroupMenu(QMenu* menu, long long group)
{
    // clear also deletes the menu's old actions with their connections, so filling it twice leaves
    // no double entries.
    menu->clear();
    for (const NServerNode& s : iBook->GetServersFromGroup(group)) {
        QAction* item = menu->addAction(NABIcons::SmallIconForProtocol(s.protocol), Q(s.DisplayName()));
        item->setData(QVariant::fromValue<qlonglong>(s.id));
        item->setProperty(kRoleServer, true);
        // Connected per entry, so a server works the same in the main menu and in a group's
        // submenu.
        connect(item, &QAction::triggered, this, [this, item] { OFABChosen(item); });
    }
}

void NObservedFoldersView::OFABChosen(QAction* item)
{
    // Stops when no server is being edited, because the popup may have closed while the menu was
    // open.
    if (iBook == nullptr || iPopoverServer == nullptr || !item->property(kRoleServer).toBool()) return;
    // The record keeps the book's secret-store reference, never the text.
    const CServerInfo record = iBook->CServerInfoOfOryginal(item->data().toLongLong());
    iPopoverServer->SetCServerInfo(&record);
    // The same order as in EditServer: fields first, then the step that copies them back into the
    // record.
    ServerToFields();
    InitPopoverServer();
}
