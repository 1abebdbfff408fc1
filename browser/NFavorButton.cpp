/*
 * Turns clicks and drops on the button into menus and new favourites, with the storing left to one
 * host shared by all buttons. Clicks open a menu, whose commands are validated again when they
 * run. A drop is reduced to a single path, which goes to AddLocalFavor or AddRemoteFavor just as
 * the add command's path does. Both refuse a duplicate or open the naming sheet and return at
 * once; FavorName finishes the work when the sheet ends. The host may be removed at any time, so
 * each step checks it anew.
 */
#include "NFavorButton.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include "Localization.h"
#include "ProtocolTable.h"
#include "browser/EBrowserType.h"
#include "browser/NFavorEntry.h"
#include "browser/NFavorHost.h"
#include "browser/NFileBrowser.h"
#include "engine/GDriveExtension.h"
#include "engine/ftp/ROzoClient.h"
#include "platform/ui/PPasteboardTypes.h"
#include "services/NQuestion.h"

namespace {

NFavorHost* gHost = nullptr;

// Both string types hold UTF-16, so the units are copied by length without conversion.
PStringRef P(const QString& s)
{
    return PStringCreate(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()));
}

// A null reference becomes an empty string.
QString Q(const PStringRef& s)
{
    return s ? QString::fromStdU16String(*s) : QString();
}

// Without an FTP client the path style is left to be guessed.
int PathStyle(const NFileBrowser* brws)
{
    return brws->Ftp() ? brws->Ftp()->iPathType : WENX_PATH_GUESS;
}

// Remote panes whose protocol has the videos capability get no favourites at all.
bool IsYouTube(const NFileBrowser* brws)
{
    return brws->Type() == BT_REMOTE && brws->ConnectInfo() &&
           CapabilitiesOf(brws->ConnectInfo()->iProtocol).videos;
}

} // namespace

NFavorButton::NFavorButton(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("iFavor"));
    setAcceptDrops(true);
    setAutoRaise(true);
    setIcon(
        QIcon::fromTheme(QStringLiteral("user-bookmarks"), style()->standardIcon(QStyle::SP_DirLinkIcon)));
    setToolTip(QString::fromStdString(PLocalization::LookupUTF8("FavorButtonTip")));
}

NFavorButton::~NFavorButton() = default;

void NFavorButton::SetHost(NFavorHost* host)
{
    gHost = host;
}

NFavorHost* NFavorButton::Host()
{
    return gHost;
}

bool NFavorButton::Usable() const
{
    return gHost && iBrowser && isEnabled() && !IsYouTube(iBrowser);
}

// ---- commands ----

void NFavorButton::AddFavorFolder()
{
    if (!ValidateCommand(kAddFavorFolder)) return;
    if (iBrowser->Type() == BT_LOCAL)
        AddLocalFavor(QString::fromStdString(*iBrowser->iCurrentPathString()));
    else
        AddRemoteFavor(QString::fromStdString(iBrowser->iRemotePath), WENX_ATTR_FOLDER);
}

void NFavorButton::ArrangeFavors()
{
    if (!ValidateCommand(kArrangeFavors)) return;
    if (iBrowser->Type() == BT_REMOTE)
        gHost->ShowRemoteFavoritesFor(iBrowser);
    else
        gHost->ShowLocalFavoritesFor(iBrowser);
}

// Decides both whether a menu item is enabled and whether its command runs. Adding in a local pane
// needs a non-empty current path, which AddFavorFolder relies on when it dereferences the path.
// Arranging in a local pane needs at least one favourite; a remote pane may do both.
bool NFavorButton::ValidateCommand(int tag) const
{
    if (!gHost || !iBrowser || IsYouTube(iBrowser)) return false;
    const bool remote = iBrowser->Type() == BT_REMOTE;
    const bool local = iBrowser->Type() == BT_LOCAL;
    if (tag == kAddFavorFolder)
        return remote ||
               (local && iBrowser->iCurrentPathString() && !iBrowser->iCurrentPathString()->empty());
    if (tag == kArrangeFavors) return remote || (local && gHost->HasLocalFavors());
    return false;
}

// The menu must be a new one on each call: its actions are connected here and it is deleted after
// it closes.
void NFavorButton::ShowCommandMenu()
{
    if (!Usable()) return;
    QMenu* menu = gHost->FavorMenuFor(this);
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
        const int tag = action->data().toInt();
        if (tag != kAddFavorFolder && tag != kArrangeFavors) continue;
        action->setEnabled(ValidateCommand(tag));
        connect(action, &QAction::triggered, this, [this, tag] {
            if (tag == kAddFavorFolder)
                AddFavorFolder();
            else
                ArrangeFavors();
        });
    }
    setDown(true);
    // popup() returns at once, so the button is released and the menu deleted when it hides.
    // deleteLater is needed because Qt emits aboutToHide before the chosen action's triggered
    // signal; deleting at once would lose the command.
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        setDown(false);
        menu->deleteLater();
    });
    menu->popup(mapToGlobal(QPoint(1, height() + 4)));
}

void NFavorButton::ShowListMenu()
{
    if (!Usable()) return;
    std::unique_ptr<QMenu> menu = iListMenu ? iListMenu() : nullptr;
    if (!menu || menu->isEmpty()) {
        ShowCommandMenu();
        return;
    }
    setDown(true);
    // exec() blocks until the menu closes, so the menu can be owned locally and the button stays
    // down for that long.
    menu->exec(mapToGlobal(QPoint(1, height() + 4)));
    setDown(false);
}

// Menus open on the press, and the event is not passed on, so QToolButton starts no click of its
// own. An unusable button falls back to the normal handling.
void NFavorButton::mousePressEvent(QMouseEvent* event)
{
    if (Usable() && event->button() == Qt::LeftButton) {
        ShowListMenu();
        return;
    }
    if (Usable() && event->button() == Qt::RightButton) {
        ShowCommandMenu();
        return;
    }
    QToolButton::mousePressEvent(event);
}

// ---- drops ----

std::optional<QString> NFavorButton::GetFavorPath(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().front();
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return std::nullopt;
    return url.toLocalFile();
}

// Gives a path only when the drag began in this very pane and carries exactly one row. The row's
// path is relative to the pane's remote folder, so the two are joined in the server's path style.
// attrib is written only on success.
std::optional<QString> NFavorButton::GetPromisedPath(const QMimeData* data, uint32_t* attrib) const
{
    namespace PT = PPasteboardTypes;
    if (data == nullptr || !iBrowser || iBrowser->Type() != BT_REMOTE) return std::nullopt;
    if (!data->hasFormat(PT::MimeTypeFor(QString::fromLatin1(PT::kPromiseDraggingType)))) return std::nullopt;
    if (NFileBrowser::PromiseSource() != iBrowser || iBrowser->iPromisedNodes.size() != 1)
        return std::nullopt;
    const SPromisedRow& row = iBrowser->iPromisedNodes.front();
    const int style = PathStyle(iBrowser);
    const PStringRef base = P(QString::fromStdString(iBrowser->iRemotePath));
    const bool folder = (row.entry.iAttrib & WENX_ATTR_FOLDER) != 0;
    // The VMS form has to be told whether the last component is a file or a folder.
    const PStringRef path =
        style == WENX_PATH_VMS
            ? GDriveExtension::StringByAppendingRemotePathComponentVmsFile(base, P(row.relativePath), !folder)
            : GDriveExtension::StringByAppendingRemotePathComponent(base, P(row.relativePath), style);
    if (attrib) *attrib = row.entry.iAttrib;
    return Q(path);
}

bool NFavorButton::Accepts(const QMimeData* data) const
{
    if (!Usable()) return false;
    uint32_t attrib = 0;
    // A remote favourite belongs to the pane's source entry, so without one the row is refused.
    // Local panes never get here, because GetPromisedPath gives them nothing.
    if (GetPromisedPath(data, &attrib)) return gHost->HasSourceEntry(iBrowser);
    return GetFavorPath(data) && iBrowser->Type() == BT_LOCAL;
}

void NFavorButton::SetDropLook(bool on)
{
    setDown(on);
}

void NFavorButton::dragEnterEvent(QDragEnterEvent* event)
{
    if (!Accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    SetDropLook(true);
}

void NFavorButton::dragLeaveEvent(QDragLeaveEvent* event)
{
    SetDropLook(false);
    event->accept();
}

void NFavorButton::dropEvent(QDropEvent* event)
{
    SetDropLook(false);
    const QMimeData* data = event->mimeData();
    if (!Accepts(data)) {
        event->ignore();
        return;
    }
    uint32_t attrib = 0;
    bool started = false;
    if (const std::optional<QString> remote = GetPromisedPath(data, &attrib))
        started = AddRemoteFavor(*remote, attrib);
    else if (const std::optional<QString> local = GetFavorPath(data))
        started = AddLocalFavor(*local);
    event->setDropAction(Qt::CopyAction);
    // Accepted only when the naming sheet was opened; a duplicate is reported to the drag source
    // as ignored.
    if (started)
        event->accept();
    else
        event->ignore();
}

// ---- adding ----

bool NFavorButton::AddLocalFavor(const QString& path)
{
    if (!gHost || path.isEmpty()) return false;
    if (gHost->LocalFavorExists(path)) {
        NQuestion::ShowSheet(PLocalization::LookupUTF8("DblFavor"), kQYes, 2, window(), nullptr);
        return false;
    }
    QString name = QFileInfo(path).fileName();
    // QFileInfo gives an empty file name for "/" or "/home/", so there the whole path is proposed
    // as the title.
    if (name.isEmpty()) name = path;
    auto* sheet = new NFavorEntry(window());
    sheet->SetEdit(name, path);
    // Kept before Begin, since FavorName reads the title through this pointer.
    iSheet = sheet;
    sheet->Begin(window(), [this, path](int code) { FavorName(code, path, 0, true); });
    // True means that the sheet was started, not that a favourite was stored.
    return true;
}

bool NFavorButton::AddRemoteFavor(const QString& path, uint32_t attrib)
{
    if (!gHost || !iBrowser || path.isEmpty()) return false;
    if (gHost->RemoteFavorExists(path, iBrowser)) {
        NQuestion::ShowSheet(PLocalization::LookupUTF8("DblFavor"), kQYes, 2, window(), nullptr);
        return false;
    }
    QString name = Q(GDriveExtension::LastRemotePathComponent(P(path), PathStyle(iBrowser)));
    if (name.isEmpty()) name = path;
    auto* sheet = new NFavorEntry(window());
    sheet->SetEdit(name, path);
    iSheet = sheet;
    sheet->Begin(window(), [this, path, attrib](int code) { FavorName(code, path, attrib, false); });
    return true;
}

// Runs when the sheet ends, with the path and attributes captured when it began. Any code but 1
// (OK), or a title of blanks, adds nothing.
void NFavorButton::FavorName(int code, const QString& path, uint32_t attrib, bool local)
{
    const QString name = iSheet ? iSheet->Name() : QString();
    iSheet.clear();
    if (code != 1 || name.trimmed().isEmpty() || !gHost) return;
    bool added = false;
    if (local) {
        added = gHost->AddLocalFavor(path, name);
    } else if (iBrowser) {
        // The folder bit is tested first, so an entry with both folder and link bits is stored as
        // "D".
        const QString type = (attrib & WENX_ATTR_FOLDER) ? QStringLiteral("D")
                             : (attrib & WENX_ATTR_LINK) ? QStringLiteral("L")
                                                         : QStringLiteral("F");
        added = gHost->AddRemoteFavor(path, name, type, iBrowser);
    }
    // The host is told 100 ms later, from the event loop. The timer is bound to the button, so it
    // is dropped if the button goes away, and the host is checked again because it may have been
    // removed meanwhile.
    if (added)
        QTimer::singleShot(100, this, [] {
            if (gHost) gHost->FavorsChanged();
        });
}
