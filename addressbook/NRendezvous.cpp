/*
 * Lists the hosts of one service type in a window and acts on a double click. Show creates the
 * single instance and its window, and ChooseSrv empties the rows and starts a search for the
 * chosen type. Found and removed hosts arrive in AddFoundHost, which edits iNodes; the model reads
 * that vector by reference, so each change there is followed by a Reload. Closing the window stops
 * the search, saves the type and deletes the instance shortly afterwards.
 */
#include "addressbook/NRendezvous.h"

#include <arpa/inet.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QPalette>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include "NAppHelp.h"
#include "NFormat.h"
#include "UserDefaults.h"
#include "addressbook/NConnectionHooks.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "addressbook/NQuickConn.h"
#include "addressbook/NRdvText.h"
#include "localtools/NMacFS.h"
#include "platform/ui/PSound.h"
#include "platform/ui/PWindowPlace.h"
#include "ui_Bonjour.h"

using tarvo::foundation::UserDefaults;

namespace {

// The instance Show reuses; cleared as soon as its window closes, before the object itself is
// deleted.
NRendezvous* gRendezvous = nullptr;

struct STypeRow {
    int tag;
    const char* type;
    // Null leaves the rows of this type without an icon.
    const char* icon; // theme name
    const char* label;
};

constexpr STypeRow kTypes[] = {
    {NRendezvous::kTagFtp, "_ftp._tcp.", "folder-remote", "RdvFTP"},
    {NRendezvous::kTagFtpCroco, "_ftpcroco._tcp.", nullptr, "RdvFTP2"},
    {NRendezvous::kTagPrinter, "_printer._tcp.", "printer", "RdvPrint"},
    {NRendezvous::kTagOwn, NBonjour::kOwnType, nullptr, "RdvOwn"},
    {NRendezvous::kTagSsh, "_ssh._tcp.", "utilities-terminal", "RdvSSH"},
    {NRendezvous::kTagAfp, "_afpovertcp._tcp.", "network-server", "RdvAFP"},
};

const STypeRow& RowOfTag(int tag)
{
    for (const STypeRow& r : kTypes)
        if (r.tag == tag) return r;
    // An unknown tag falls back to the last row: 0, which SelectedTag returns without a form,
    // gives "_afpovertcp._tcp.".
    return kTypes[std::size(kTypes) - 1];
}

const STypeRow* RowOfType(const std::string& type)
{
    for (const STypeRow& r : kTypes)
        if (type == r.type) return &r;
    return nullptr;
}

QIcon Sized(const QIcon& icon)
{
    return icon.isNull() ? icon : QIcon(icon.pixmap(16, 16));
}

} // namespace

std::function<void(const QString&)> NRendezvous::sOpenQuickConnect;
std::function<void(const QString&)> NRendezvous::sMountAFP;

// Equality covers address, name and domain but not the port, so a host that comes back on another
// port is still found.
int ContainsRdvObject(const std::vector<NRdvRow>& rows, const NRdvRow& row)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].IsEqualToServer(row)) return static_cast<int>(i);
    return -1;
}

// ---- the outline's model ----

QModelIndex NRdvModel::index(int row, int column, const QModelIndex& parent) const
{
    // The list is flat: a valid parent has no children, and the columns run from 0 to 2.
    if (parent.isValid() || row < 0 || row >= int(iRows.size()) || column < 0 || column > 2) return {};
    return createIndex(row, column);
}

int NRdvModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(iRows.size());
}

QVariant NRdvModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(iRows.size())) return {};
    const NRdvRow& r = iRows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0) return r.iName;
        // In the "another computer" row the domain is a marker, not a real domain, so its cell
        // stays blank.
        if (index.column() == 1) return r.iDomain == CTC_PEER_PREFIX ? QString() : r.iDomain;
        return r.iIPAddr;
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(r.iIcon) : QVariant();
    case Qt::ForegroundRole:
        return r.iEnabled ? QVariant()
                          : QVariant(QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    default:
        return {};
    }
}

QVariant NRdvModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[] = {"FBName", "RdvDomain", "RdvIP"};
    return section >= 0 && section < 3 ? L(kTitles[section]) : QVariant();
}

Qt::ItemFlags NRdvModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= int(iRows.size())) return Qt::NoItemFlags;
    // Without flags a disabled row can be neither selected nor made current by a click.
    return iRows[size_t(index.row())].iEnabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- the window ----

NRendezvous* NRendezvous::Shared()
{
    return gRendezvous;
}

std::string NRendezvous::ServiceTypeOfTag(int tag)
{
    return RowOfTag(tag).type;
}

NRendezvous::NRendezvous()
{
    // Kept as text for comparison with the addresses of found hosts; it stays empty when the
    // lookup fails.
    in_addr mine{};
    if (NAppHelp::GetMyIPAddress(&mine)) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &mine, text, sizeof text);
        iMyIPAddress = text;
    }
    iBonjour.SetDelegate(this);
}

NRendezvous::~NRendezvous()
{
    iBonjour.Terminate();
    if (gRendezvous == this) gRendezvous = nullptr;
    // The window has no parent, so it is deleted here. The view goes with it while iNodes still
    // exists, which the model refers to.
    delete iWindow;
}

NRendezvous* NRendezvous::Show(bool own)
{
    if (!gRendezvous) gRendezvous = new NRendezvous;
    NRendezvous* self = gRendezvous;
    if (!self->iWindow || !self->iWindow->isVisible()) self->Load();
    if (!self->iWindow) {
        std::fprintf(stderr, "Failed to load Bonjour.nib\n");
        PSound::Beep();
        return self;
    }
    if (own) {
        // Also when the window is up on another type.
        self->iLoading = true;
        // An earlier Show may have taken this entry out of the menu, so it is put back before
        // being selected.
        if (self->iUi->iMenu->findData(kTagOwn) < 0)
            self->iUi->iMenu->addItem(L(RowOfTag(kTagOwn).label), kTagOwn);
        self->iUi->iMenu->setCurrentIndex(self->iUi->iMenu->findData(kTagOwn));
        self->iLoading = false;
        // Called directly because iLoading silenced the menu's signal; the search therefore
        // restarts even if this type was already current.
        self->ChooseSrv(kTagOwn);
    } else if (self->iServiceType.empty()) {
        // An empty type means nothing has been searched yet. A window already showing a type keeps
        // it, and the saved tag is not read.
        const int last = int(UserDefaults::Standard().Integer("RdvLast", 0));
        const int at = self->iUi->iMenu->findData(last);
        if (last >= 1 && at >= 0) self->iUi->iMenu->setCurrentIndex(at);
        // Needed when the index did not change: a saved tag 2 is entry 0, already current in a
        // fresh menu, so no signal comes.
        self->ChooseSrv(self->SelectedTag());
    }
    // The second FTP name and the own type are not offered in the menu.
    self->iLoading = true;
    // The current entry is spared, so a saved tag 5 stays visible. Removing an entry above the
    // current one shifts its index and raises the change signal; iLoading keeps that from
    // restarting the search.
    for (int tag : {int(kTagFtpCroco), int(kTagOwn)}) {
        const int at = self->iUi->iMenu->findData(tag);
        if (at >= 0 && at != self->iUi->iMenu->currentIndex()) self->iUi->iMenu->removeItem(at);
    }
    self->iLoading = false;
    PWindowPlace::BringForward(self->iWindow);
    self->iUi->iOutline->setFocus();
    return self;
}

void NRendezvous::Load()
{
    // A hidden window is kept with its menu and connections; building it again would connect the
    // signals twice.
    if (iWindow) return;
    iUi = std::make_unique<Ui::Bonjour>();
    iWindow = new QWidget(nullptr, Qt::Window);
    iUi->setupUi(iWindow);
    iWindow->setObjectName(QStringLiteral("BonjourWindow"));
    iWindow->setWindowTitle(L("Bonjour"));
    // The window is a plain QWidget, so its Close event is caught through eventFilter.
    iWindow->installEventFilter(this);
    iLoading = true;
    for (const STypeRow& r : kTypes)
        iUi->iMenu->addItem(L(r.label), r.tag);
    iLoading = false;
    iNodes.clear();
    // The model keeps a reference to this vector, so iNodes has to be changed in place and outlive
    // the view.
    iModel = new NRdvModel(iNodes, this);
    iUi->iOutline->setModel(iModel);
    iUi->iOutline->header()->setStretchLastSection(true);
    iUi->iOutline->setColumnWidth(0, 220);
    connect(iUi->iMenu, &QComboBox::currentIndexChanged, this, [this] {
        // While iLoading is set, the code itself is changing the menu and starts any search on its
        // own.
        if (!iLoading) ChooseSrv(SelectedTag());
    });
    connect(iUi->iOutline, &QTreeView::doubleClicked, this, [this] { DoubleClick(); });
}

int NRendezvous::SelectedTag() const
{
    return iUi ? iUi->iMenu->currentData().toInt() : 0;
}

void NRendezvous::ChooseSrv(int tag)
{
    iServiceType = ServiceTypeOfTag(tag);
    iNodes.clear();
    // The own type begins with a fixed row for a computer that was not found by the search;
    // CTC_PEER_PREFIX in the domain is how other code here recognises it.
    if (iServiceType == NBonjour::kOwnType) {
        NRdvRow other;
        other.iName = L("PABOther");
        other.iDomain = CTC_PEER_PREFIX;
        other.iIPAddr = L("AnyAddr");
        other.iIcon = Sized(QIcon::fromTheme("network-workgroup",
                                             QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon)));
        iNodes.push_back(other);
    }
    if (iModel) iModel->Reload();
    // The former search ends before the next one begins, since AddFoundHost interprets hosts by
    // the current iServiceType.
    iBonjour.Stop();
    iBonjour.SearchForServicesOfType(iServiceType);
}

// Erases the first match at most and returns at once, as erasing invalidates the iterator. A null
// address matches any address, and the fixed row is spared even if a host bears its name.
void NRendezvous::RemoveRow(const QString& name, const QString* address)
{
    for (auto it = iNodes.begin(); it != iNodes.end(); ++it)
        if (it->iName == name && it->iDomain != CTC_PEER_PREFIX && (!address || it->iIPAddr == *address)) {
            iNodes.erase(it);
            return;
        }
}

void NRendezvous::AddFoundHost(const NBonjourHost& host, const std::string&)
{
    const QString name = QString::fromStdString(host.name);
    const bool own = iServiceType == NBonjour::kOwnType;
    if (host.Removed()) {
        // A removal is matched by name alone, whatever address the row shows.
        RemoveRow(name, nullptr);
    } else {
        NRdvRow row;
        row.iName = name;
        row.iDomain = QString::fromStdString(host.doma);
        row.iIPAddr = QString::fromStdString(host.addr);
        // For the own type the port to connect to is in the service text, not the announced port:
        // "---- 3823 3824A" gives 3824.
        row.iPort = own ? NRdvText::Get(host.spec, RDV_PARAM_CTC_PORT) : host.port;
        if (own && row.iPort == 0) {
            // A copy that does not share is not listed here.
            RemoveRow(name, &row.iIPAddr);
            if (iModel) iModel->Reload();
            return;
        }
        const STypeRow* type = RowOfType(iServiceType);
        if (type && type->icon) row.iIcon = Sized(QIcon::fromTheme(type->icon));
        // False for a host at this computer's own address.
        row.iContainer = host.addr != iMyIPAddress;
        if (own) row.iAuthorize = NRdvText::Get(host.spec, RDV_PARAM_AUTH) ? 1 : 0;
        const int at = ContainsRdvObject(iNodes, row);
        // A host announced again replaces its row where it stands, taking over the new port and
        // flag.
        if (at >= 0) {
            iNodes[size_t(at)] = row;
        } else {
            iNodes.push_back(row);
            // The "another computer" row stays last.
            if (own && iNodes.size() >= 2) std::swap(iNodes[iNodes.size() - 1], iNodes[iNodes.size() - 2]);
        }
    }
    if (iModel) iModel->Reload();
}

// Printer, SSH and own-type rows have no action here.
void NRendezvous::DoubleClick()
{
    if (!iUi) return;
    const QModelIndex current = iUi->iOutline->currentIndex();
    if (!current.isValid() || current.row() >= int(iNodes.size())) return;
    const NRdvRow& row = iNodes[size_t(current.row())];
    if (iServiceType == "_ftp._tcp." || iServiceType == "_ftpcroco._tcp.") {
        if (sOpenQuickConnect)
            sOpenQuickConnect(QuickConnectAddress(row));
        else
            OpenQuickConnect(QuickConnectAddress(row));
    } else if (iServiceType == "_afpovertcp._tcp.") {
        if (sMountAFP)
            sMountAFP(row.iIPAddr);
        else
            NMacFS::MountAFP(row.iIPAddr);
    }
}

void NRendezvous::OpenQuickConnect(const QString& address)
{
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    if (!book) return;
    // The sheet is opened first and then given the address; "ftp" is passed because SetAddr would
    // otherwise assume SFTP.
    if (NQuickConn* sheet =
            NQuickConn::OpenForFrontWindow(book->Store(), NConnectionHooks::Shared().quickConnect))
        sheet->SetAddr(address, "ftp");
}

QString NRendezvous::QuickConnectAddress(const NRdvRow& row)
{
    if (row.iPort <= 0) return row.iIPAddr;
    // Brackets separate an IPv6 address from the port: "::1" with port 21 gives "[::1]:21".
    // Without a port the bare address is returned above.
    const QString host = row.iIPAddr.contains(':') ? "[" + row.iIPAddr + "]" : row.iIPAddr;
    return host + ":" + QString::number(row.iPort);
}

void NRendezvous::RefreshVolumes()
{
    // Load creates the form before the model, so this check covers iUi as well.
    if (!iModel) return;
    iModel->Reload();
    const QModelIndex current = iUi->iOutline->currentIndex();
    if (current.isValid() && current.row() < int(iNodes.size()) && !iNodes[size_t(current.row())].iEnabled)
        iUi->iOutline->clearSelection();
}

void NRendezvous::WindowWillClose()
{
    iBonjour.Stop();
    UserDefaults::Standard().SetInteger("RdvLast", SelectedTag());
    iServiceType.clear();
    // Cleared now, so that a Show within the delay builds a new instance instead of returning one
    // about to be deleted.
    if (gRendezvous == this) gRendezvous = nullptr;
    // The call comes from the window's own Close event, and deleting the window at this point
    // would destroy it while Qt is still delivering that event.
    QTimer::singleShot(100, [self = this] { delete self; });
}

bool NRendezvous::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed; the base class returns false, so the window goes on to close.
    if (watched == iWindow && event->type() == QEvent::Close) WindowWillClose();
    return QObject::eventFilter(watched, event);
}
