/*
 * Shows favourites, places and network hosts as table rows and passes clicks, drops and button
 * presses to the host interface. RefreshSidebar drives the display: it fills iABNodes for the
 * current pane, ShowNodes turns them into rows, and SelectSidebarPath marks the one matching the
 * pane's folder. A table row and its node share the same index, so the two must change together.
 * Hosts found on the network collect in separate lists and reach the rows through a delayed
 * refresh.
 */
#include "window/NSideBarView.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <QPainter>
#include <QPaintEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "EBrowserType.h"
#include "browser/NFavoritesMenu.h"
#include "browser/NFileBrowser.h"
#include "browser/NSideBar.h"
#include "browser/NSpec.h"
#include "engine/ftp/ROzoClient.h"
#include "platform/foundation/UserDefaults.h"
#include "services/NAppHelp.h"
#include "services/NFormat.h"

using tarvo::foundation::UserDefaults;

namespace {

constexpr int kYouTube = 12;
constexpr int kSeparatorHeight = 5;
constexpr int kRowHeight = 21;
constexpr const char* kSshType = "_ssh._tcp.";

QIcon GenericIcon()
{
    return QFileIconProvider().icon(QFileIconProvider::File);
}

// A null separator leaves the path as it is, and one already at the end is not doubled: "/home/a"
// and "/home/a/" both give "/home/a/".
QString WithSeparator(QString path, QChar separator)
{
    if (!separator.isNull() && !path.endsWith(separator)) path += separator;
    return path;
}

// Entries that are not local files are dropped from a mixed drag. An empty result makes the
// table's three drag handlers refuse the drag.
QStringList LocalFiles(const QMimeData* data)
{
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

// A row's cell: its contents inside the spacing, never the style's own
// selection (the table draws it).
class NSidebarCell : public QStyledItemDelegate {
public:
    explicit NSidebarCell(NSideBarTableView* table) : QStyledItemDelegate(table), iTable(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell(option);
        cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        const int across = iTable->SpacingAcross();
        const int down = iTable->SpacingDown();
        // The spacing is split around the cell, with the odd pixel going right and down: a spacing
        // of 3 leaves 1 on the left and 2 on the right.
        cell.rect = option.rect.adjusted(across / 2, down / 2, -(across - across / 2), -(down - down / 2));
        QStyledItemDelegate::paint(painter, cell, index);
    }

private:
    NSideBarTableView* iTable;
};

} // namespace

bool CompareRdv(const NSideBarNode& a, const NSideBarNode& b)
{
    // Two untitled nodes compare false in both directions, which keeps this usable as a strict
    // ordering for sorting.
    if (a.title.isEmpty() || b.title.isEmpty()) return a.title.isEmpty() && !b.title.isEmpty();
    return b.title.compare(a.title) < 0;
}

// ---- the table ----

NSideBarTableView::NSideBarTableView(QWidget* parent) : QTableWidget(0, 1, parent)
{
    setObjectName(QStringLiteral("SideBarTable"));
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new NSidebarCell(this));
    // The style's own selection (the row behind the cell) stays invisible.
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, Qt::transparent);
    setPalette(colours);
}

// Changes neither row heights nor the picture by itself. RefreshSidebar calls it before ShowNodes,
// which adds the spacing down to the height of each row it sets.
void NSideBarTableView::SetIntercellSpacing(int across, int down)
{
    iAcross = across;
    iDown = down;
}

QColor NSideBarTableView::SelectionColor(bool dark)
{
    const qreal white = dark ? 0.3 : 0.8;
    return QColor::fromRgbF(white, white, white);
}

void NSideBarTableView::HighlightSelectionInClipRect(const QRect& clip)
{
    QPainter painter(viewport());
    const QColor fill = SelectionColor(NAppHelp::DarkModeQuick());
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        QRect row = visualRect(index);
        // The fill spans the whole viewport width, not just the cell, so the grey band has no gaps
        // at the sides.
        row.setLeft(0);
        row.setWidth(viewport()->width());
        row.translate(0, 1);
        if (row.intersects(clip)) painter.fillRect(row, fill);
    }
}

void NSideBarTableView::paintEvent(QPaintEvent* event)
{
    // The grey fill must come before the base class paints, so that icons and text land on top of
    // it. Its painter is destroyed when the call returns, before the base class opens its own on
    // the same viewport.
    HighlightSelectionInClipRect(event->rect());
    QTableWidget::paintEvent(event);
}

void NSideBarTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableWidget::selectionChanged(selected, deselected);
    // The fill reaches a point into the next row.
    viewport()->update();
}

void NSideBarTableView::dragEnterEvent(QDragEnterEvent* event)
{
    if (LocalFiles(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
}

void NSideBarTableView::dragMoveEvent(QDragMoveEvent* event)
{
    // The whole table is the target, never a row.
    if (LocalFiles(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
}

void NSideBarTableView::dropEvent(QDropEvent* event)
{
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty()) return event->ignore();
    // Accepted here without calling the base class, so the table never inserts the dropped data as
    // items of its own.
    event->acceptProposedAction();
    emit FilesDropped(paths);
}

// ---- the side bar ----

NSideBarView::NSideBarView(NSideBarHost* host, QWidget* parent) : QWidget(parent), iHost(host)
{
    setObjectName(QStringLiteral("SideBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    iABTable = new NSideBarTableView(this);
    layout->addWidget(iABTable, 1);
    iSidebarToolbar = new QWidget(this);
    iSidebarToolbar->setObjectName(QStringLiteral("SideBarButtons"));
    auto* buttons = new QHBoxLayout(iSidebarToolbar);
    buttons->setContentsMargins(2, 2, 2, 2);
    auto button = [this, buttons](const char* text, const char* tip, int tag) {
        auto* b = new QToolButton(iSidebarToolbar);
        b->setText(QString::fromUtf8(text));
        b->setToolTip(L(tip));
        b->setProperty("tag", tag);
        b->setAutoRaise(true);
        // The tag is captured by value, as the lambda runs long after this helper's arguments are
        // gone. Such calls use the defaults of SidebarActions and so act on the selected row.
        connect(b, &QToolButton::clicked, this, [this, tag] { SidebarActions(tag); });
        buttons->addWidget(b);
        return b;
    };
    button("+", "SBAddFavor", kAddFavor);
    button("\u2630", "SBArrangeFavors", kArrangeFavors);
    iRemoveButton = button("\u2212", "SBRemoveFavor", kRemoveFavor);
    iRemoveButton->setEnabled(false);
    buttons->addStretch(1);
    layout->addWidget(iSidebarToolbar);
    // Single shot, so a burst of found hosts ends in one rebuild: each new host restarts the wait,
    // and the rows change once the interval passes without another.
    iRebuild.setSingleShot(true);
    iRebuild.setInterval(1000);
    connect(&iRebuild, &QTimer::timeout, this, &NSideBarView::RefreshSidebar);
    // The remove button follows this signal alone, so code that changes the selection with the
    // table's signals blocked has to emit it.
    connect(this, &NSideBarView::FavorSelectedChanged, iRemoveButton, &QToolButton::setEnabled);
}

NSideBarView::~NSideBarView()
{
    // The browsers hold this object as their delegate, so they are terminated before its members
    // are destroyed.
    StopRdv();
}

void NSideBarView::InitSidebar()
{
    // RefreshSidebar comes through here each time; without the guard the connections would pile up
    // and one click would be handled several times.
    if (iInitialised) return;
    iInitialised = true;
    connect(iABTable, &QTableWidget::cellClicked, this, [this] { TableClicked(); });
    connect(iABTable, &QTableWidget::itemSelectionChanged, this,
            [this] { emit FavorSelectedChanged(FavorSelected()); });
    connect(iABTable, &NSideBarTableView::FilesDropped, this, &NSideBarView::DropFiles);
}

void NSideBarView::AddNode(const NSideBarNode& node)
{
    iABNodes.push_back(node);
}

void NSideBarView::RefreshSidebar()
{
    InitSidebar();
    if (!iShown) return;
    NFileBrowser* pane = iHost->SideBarPane();
    if (pane == nullptr) {
        // Without a pane the old rows stay in place and only the selection is cleared, which also
        // disables the remove button.
        SelectSidebarPath(QString());
        return;
    }
    // Set before ShowNodes, which reads it for the row heights.
    iABTable->SetIntercellSpacing(3, pane->Type() == BT_REMOTE ? 0 : 3);
    bool infoRow = true;
    if (pane->Type() == BT_LOCAL) {
        // A remote pane may have hidden the button row in FillRemote, so it has to be brought back
        // here.
        iSidebarToolbar->show();
        iABNodes.clear();
        FillLocal(pane);
    } else if (pane->Type() == BT_REMOTE) {
        iABNodes.clear();
        infoRow = FillRemote(pane);
    }
    // The path "+" is what marks the hint row, not its title. FillRemote returns false to keep the
    // table empty instead of showing the hint.
    if (iABNodes.empty() && infoRow) AddNode({L("SidebarInfo"), {}, QStringLiteral("+")});
    ShowNodes();
    SelectSidebarPath(PanePath(pane));
}

void NSideBarView::FillLocal(NFileBrowser* pane)
{
    const std::vector<NFavoritesMenu::LocalFavor> stored = NFavoritesMenu::GetLocalFavorArray();
    const std::unique_ptr<QMenu> menu =
        NFavoritesMenu::FavoritesMenuFor(iHost->SideBarPaneIsLeft(), NSideBar::Shared());
    (void)pane;
    if (menu) {
        // The leading "-" makes this a section title; ShowNodes strips it and shows "TARVO".
        if (!stored.empty()) AddNode({QStringLiteral("-Tarvo")});
        for (const QAction* item : menu->actions()) {
            // An entry without data cannot be opened, so it becomes a heading if its text has the
            // "-Name" form and a plain separator otherwise.
            if (item->isSeparator() || !item->data().isValid()) {
                const QString title = item->text();
                AddNode(
                    {title.size() > 1 && title.startsWith(QLatin1Char('-')) ? title : QStringLiteral("-")});
                continue;
            }
            QString path = item->data().value<NSpec>().iPath;
            const int tag = NFavoritesMenu::Tag(item);
            // Place entries may carry no path of their own. Theirs is looked up by index, the tag
            // less kPlaceTag, so the tag kPlaceTag + 2 asks for index 2. Entries still without a
            // path are left out.
            if (path.isEmpty() && tag >= NFavoritesMenu::kPlaceTag && NSideBar::Shared() != nullptr)
                path = NSideBar::Shared()->GetAliasHandleForIndex(tag - NFavoritesMenu::kPlaceTag);
            if (path.isEmpty()) continue;
            NSideBarNode node{item->text(), item->icon().isNull() ? GenericIcon() : item->icon(), path};
            // Both title and path must match a stored favourite. A place that shares only its path
            // with one stays unmarked, and FavorSelected then reports it as not removable.
            node.cf = std::find(stored.begin(), stored.end(), NFavoritesMenu::LocalFavor{node.title, path}) !=
                      stored.end();
            AddNode(node);
        }
    }
    if (UserDefaults::Standard().Bool("sideBarRdv", false)) {
        // The list is null until StartRdv has run and again after StopRdv, even with the setting
        // on.
        if (iSBRdv) AddRdvObjects(*iSBRdv, QStringLiteral("SFTP"));
    }
}

bool NSideBarView::FillRemote(NFileBrowser* pane)
{
    if (pane->ConnectInfo() != nullptr && pane->ConnectInfo()->iProtocol == kYouTube) {
        iSidebarToolbar->hide();
        return false;
    }
    iSidebarToolbar->show();
    std::vector<NSideBarNode> favors;
    // Favourites that cannot be read still return true, so the caller shows the hint row as it
    // does for an empty list.
    if (!iHost->RemoteFavors(pane, &favors)) return true;
    for (NSideBarNode& node : favors) {
        const QIcon image = node.image.isNull() ? GenericIcon() : node.image;
        node.image = QIcon(image.pixmap(18, 18));
        AddNode(node);
    }
    return true;
}

void NSideBarView::ShowNodes()
{
    // Rebuilding would otherwise report selection changes while rows and nodes are half replaced.
    // RefreshSidebar calls SelectSidebarPath afterwards, which emits the final state.
    const QSignalBlocker quiet(iABTable);
    iABTable->clearContents();
    iABTable->setRowCount(static_cast<int>(iABNodes.size()));
    const int down = iABTable->SpacingDown();
    for (int row = 0; row < static_cast<int>(iABNodes.size()); ++row) {
        const NSideBarNode& node = iABNodes[static_cast<size_t>(row)];
        auto* item = new QTableWidgetItem;
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        if (node.IsSeparator()) {
            // With a spacing of 3 a separator is 8 high and other rows 24; with the spacing of 0
            // used for remote panes they are 5 and 21.
            iABTable->setRowHeight(row, kSeparatorHeight + down);
        } else if (node.IsSectionTitle()) {
            item->setText(node.title.mid(1).toUpper());
            QFont font = item->font();
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 0.85);
            item->setFont(font);
            item->setForeground(QColor(110, 110, 110));
            iABTable->setRowHeight(row, kRowHeight + down);
        } else if (node.IsInfo()) {
            item->setText(node.title);
            item->setTextAlignment(Qt::AlignCenter);
            item->setForeground(Qt::gray);
            iABTable->setRowHeight(row, kRowHeight + down);
        } else {
            item->setText(node.title);
            item->setIcon(node.image);
            item->setToolTip(node.path);
            // Selectable is granted at build time, while clicks and path matching ask
            // RowSelectable again, since the host's answer can change between rebuilds.
            if (RowSelectable(row)) flags |= Qt::ItemIsSelectable;
            iABTable->setRowHeight(row, kRowHeight + down);
        }
        item->setFlags(flags);
        iABTable->setItem(row, 0, item);
    }
    NFileBrowser* pane = iHost->SideBarPane();
    // Drops are taken for local panes only. In the other cases the view's drag and drop is
    // switched off as a whole.
    iABTable->setDragDropMode(pane != nullptr && pane->Type() == BT_LOCAL ? QAbstractItemView::DropOnly
                                                                          : QAbstractItemView::NoDragDrop);
}

bool NSideBarView::RowSelectable(int row) const
{
    if (row < 0 || row >= static_cast<int>(iABNodes.size())) return false;
    const NSideBarNode& node = iABNodes[static_cast<size_t>(row)];
    if (node.IsSeparator() || node.IsSectionTitle() || node.IsInfo()) return false;
    NFileBrowser* pane = iHost->SideBarPane();
    // Network hosts can be chosen whatever the pane is. Other rows are refused only for a remote
    // pane whose favourites button is disabled.
    return node.IsHost() || pane == nullptr || pane->Type() != BT_REMOTE || iHost->FavorButtonEnabled(pane);
}

QString NSideBarView::PanePath(NFileBrowser* pane) const
{
    if (pane->Type() == BT_REMOTE) return QString::fromStdString(pane->iRemotePath);
    // A local pane without a current path gives an empty string, for which SelectSidebarPath
    // selects nothing.
    return QString::fromStdString(pane->iCurrentPathString().value_or(std::string()));
}

void NSideBarView::SelectSidebarPath(const QString& path)
{
    // Clearing and selecting would each trigger FavorSelectedChanged through the table. Blocking
    // them leaves the single emit at the end, which is sent even if no row matched.
    const QSignalBlocker quiet(iABTable);
    iABTable->clearSelection();
    NFileBrowser* pane = iHost->SideBarPane();
    if (pane != nullptr && !path.isEmpty()) {
        // A remote favourite's path follows its type letter; the pane's path
        // ends with the separator of the client's path type.
        const bool remote = pane->Type() == BT_REMOTE;
        QChar separator = QLatin1Char('/');
        if (remote) {
            int type = pane->Ftp() != nullptr ? pane->Ftp()->iPathType : WENX_PATH_GUESS;
            // With no known path type the path itself decides: a backslash means Windows, a "["
            // means VMS and anything else Unix. VMS paths get a null separator and stay unchanged.
            if (type == WENX_PATH_GUESS)
                type = path.contains(QLatin1Char('\\'))  ? WENX_PATH_WINDOWS
                       : path.contains(QLatin1Char('[')) ? WENX_PATH_VMS
                                                         : WENX_PATH_UNIX;
            separator = type == WENX_PATH_WINDOWS ? QLatin1Char('\\')
                        : type == WENX_PATH_VMS   ? QChar()
                                                  : QLatin1Char('/');
        }
        const QString wanted = WithSeparator(path, separator);
        for (int row = 0; row < static_cast<int>(iABNodes.size()); ++row) {
            const NSideBarNode& node = iABNodes[static_cast<size_t>(row)];
            if (!RowSelectable(row)) continue;
            // mid(1) drops the type letter of a remote node. On a Unix server a letter followed by
            // "/pub" becomes "/pub/", which equals the pane's "/pub" once that has its separator.
            const QString own = WithSeparator(remote ? node.path.mid(1) : node.path, QLatin1Char('/'));
            if (own != wanted) continue;
            iABTable->selectRow(row);
            // The first matching row wins, so a folder listed twice is marked at its upper entry.
            break;
        }
    }
    emit FavorSelectedChanged(FavorSelected());
}

void NSideBarView::TableClicked()
{
    NFileBrowser* pane = iHost->SideBarPane();
    if (pane == nullptr) return;
    const QList<QTableWidgetItem*> chosen = iABTable->selectedItems();
    const int row = chosen.isEmpty() ? -1 : chosen.front()->row();
    if (row < 0) {
        // If the click left nothing selected, the row of the pane's current folder is marked
        // again.
        SelectSidebarPath(PanePath(pane));
    } else if (RowSelectable(row)) {
        // A copy, not a reference: the host's calls below may lead to a refresh that refills
        // iABNodes.
        const NSideBarNode node = iABNodes[static_cast<size_t>(row)];
        if (pane->Type() == BT_REMOTE) {
            iHost->ChooseRemoteFavor(pane, node.title, node.path);
        } else if (node.IsHost()) {
            // Only SSH hosts are listed here; AFP has no form on this system.
            if (node.rdv == 1) iHost->QuickConnectTo(node.path);
        } else {
            const QFileInfo info(node.path);
            if (info.exists()) {
                // An application bundle is a directory but is treated as an item: for
                // "/Apps/X.app" folder is false, so its parent is shown with the bundle selected.
                // A path that no longer exists does nothing.
                const bool folder = info.isDir() && info.suffix() != QLatin1String("app");
                iHost->ShowLocalPath(pane, node.path, folder);
            }
        }
    }
    iHost->FocusPane(pane);
}

void NSideBarView::SidebarActions(int tag, bool fromMenu, int clickedRow)
{
    NFileBrowser* pane = iHost->SideBarPane();
    if (pane == nullptr) return;
    if (tag == kAddFavor) {
        iHost->AddFavorFolder(pane);
    } else if (tag == kArrangeFavors) {
        iHost->ArrangeFavors();
    } else if (tag == kRemoveFavor) {
        const QList<QTableWidgetItem*> chosen = iABTable->selectedItems();
        // A menu acts on the row it was opened over, which need not be the selected one; the
        // button acts on the selection. With neither, row is -1 and nothing is removed.
        const int row = fromMenu ? clickedRow : chosen.isEmpty() ? -1 : chosen.front()->row();
        if (row >= 0 && row < static_cast<int>(iABNodes.size())) {
            const NSideBarNode& node = iABNodes[static_cast<size_t>(row)];
            if (pane->Type() == BT_LOCAL) {
                if (!node.title.isEmpty()) iHost->RemoveLocalFavor(node.title, node.path);
            } else if (node.path.size() > 1) {
                iHost->RemoveRemoteFavor(node.path.mid(1), pane);
            }
        }
        // The refresh waits 100 ms, so this handler has returned before the rows are replaced.
        // With this as its context, the timer does nothing if the side bar is destroyed first.
        QTimer::singleShot(100, this, [this] { iHost->RefreshAllSideBars(); });
    }
}

bool NSideBarView::FavorSelected() const
{
    NFileBrowser* pane = iHost->SideBarPane();
    if (pane == nullptr) return false;
    const QList<QTableWidgetItem*> chosen = iABTable->selectedItems();
    if (chosen.isEmpty()) return false;
    const int row = chosen.front()->row();
    // In a remote pane any selected row counts as removable; in a local one only stored favourites
    // do, not places or hosts.
    if (pane->Type() != BT_LOCAL) return true;
    return row < static_cast<int>(iABNodes.size()) && iABNodes[static_cast<size_t>(row)].cf;
}

void NSideBarView::DropFiles(const QStringList& paths)
{
    NFileBrowser* pane = iHost->SideBarPane();
    if (pane == nullptr) return;
    // A refused drop changes nothing, so no refresh is scheduled for it.
    if (iHost->DropFavors(pane, paths))
        QTimer::singleShot(100, this, [this] { iHost->RefreshAllSideBars(); });
}

// ---- hosts on the network ----

void NSideBarView::StartRdv()
{
    if (!iShown) return;
    // Fresh lists forget the hosts of an earlier search. They must exist before the search starts,
    // because AddFoundHost ignores hosts while either list is null.
    iSBRdv = std::make_unique<std::vector<NSideBarNode>>();
    iSBRdv2 = std::make_unique<std::vector<NSideBarNode>>();
    for (auto& browser : iBonjour)
        browser->Terminate();
    iBonjour.clear();
    auto browser = std::make_unique<NBonjour>();
    browser->SetDelegate(this);
    // The service type is also passed as the second argument, and AddFoundHost compares its
    // userData with the same constant to pick the list.
    browser->SearchForServicesOfType(kSshType, kSshType);
    iBonjour.push_back(std::move(browser));
}

void NSideBarView::StopRdv()
{
    // Browsers are stopped before the lists go; a report arriving after that finds null lists and
    // is dropped.
    for (auto& browser : iBonjour)
        browser->Terminate();
    iBonjour.clear();
    iSBRdv.reset();
    iSBRdv2.reset();
}

bool NSideBarView::SBRDVContains(const std::vector<NSideBarNode>& hosts, const QString& name,
                                 const QString& addr)
{
    // Name and address must both match, so one name found at two addresses is kept as two hosts.
    return std::any_of(hosts.begin(), hosts.end(),
                       [&](const NSideBarNode& host) { return host.title == name && host.path == addr; });
}

void NSideBarView::AddFoundHost(const NBonjourHost& host, const std::string& userData)
{
    if (!iSBRdv || !iSBRdv2) return;
    const bool ssh = userData == kSshType;
    std::vector<NSideBarNode>& hosts = ssh ? *iSBRdv : *iSBRdv2;
    const QString name = QString::fromStdString(host.name);
    if (host.Removed()) {
        // A removal is matched by service name alone, without looking at the address.
        const auto found = std::find_if(hosts.begin(), hosts.end(),
                                        [&](const NSideBarNode& node) { return node.name == name; });
        if (found != hosts.end()) hosts.erase(found);
        return;
    }
    const QString addr = QString::fromStdString(host.addr);
    // A host without a usable address could not be connected to, and a repeated report must
    // neither add a second row nor restart the rebuild timer.
    if (addr.isEmpty() || addr == QLatin1String("0.0.0.0") || SBRDVContains(hosts, name, addr)) return;
    NSideBarNode node{name, QIcon::fromTheme(QStringLiteral("network-server")), addr};
    node.name = name;
    // TableClicked connects only for the value 1, and a value other than 0 together with a path
    // makes the node a host for IsHost.
    node.rdv = ssh ? 1 : 2;
    hosts.push_back(node);
    iRebuild.start(); // a rebuild already waiting starts again
}

void NSideBarView::AddRdvObjects(const std::vector<NSideBarNode>& hosts, const QString& title)
{
    // An empty list adds no heading, so no section title stands without rows under it.
    if (hosts.empty()) return;
    AddNode({QStringLiteral("-") + title});
    for (const NSideBarNode& host : hosts)
        AddNode(host);
}
