// The pane's own commands on its rows: opening local files with a chosen
// application, opening items in the web browser, sending local files by
// mail, the helpers that walk a selection, and the preview of the selection.
#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

#include "ProtocolTable.h"
#include "NFormat.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"

using tarvo::foundation::DesktopApps;
using tarvo::foundation::SDesktopApp;

namespace {

// Marks a share action's data; ShareItemSelected ignores an action that does not carry it.
constexpr const char* kMailService = "mail";
constexpr const char* kMailProgram = "xdg-email";

// Gives a copy of the row's path, or nothing for a null row, a row without a record or an empty
// path.
std::optional<std::string> LocalPath(const NFileBrowserRow* row)
{
    const FileInfoClass* record = row ? row->iItemID() : nullptr;
    if (record == nullptr || record->iPath.GetLength() == 0) return std::nullopt;
    return std::string(record->iPath.Value);
}

// Rows without a path are skipped, so the result can be shorter than the input, or empty.
std::vector<std::string> LocalPaths(const std::vector<NFileBrowserRow*>& rows)
{
    std::vector<std::string> paths;
    for (const NFileBrowserRow* row : rows)
        if (std::optional<std::string> path = LocalPath(row)) paths.push_back(*path);
    return paths;
}

QIcon AppIcon(const std::string& icon)
{
    if (icon.empty()) return {};
    const QString name = QString::fromStdString(icon);
    // A name with a leading slash is an image file; other names are looked up in the icon theme.
    const QIcon found = name.startsWith(QLatin1Char('/')) ? QIcon(name) : QIcon::fromTheme(name);
    return found.isNull() ? found : QIcon(found.pixmap(16, 16));
}

bool OptionHeld()
{
    // Asks the window system for the keys held now, rather than those of the last event Qt
    // delivered.
    return (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0;
}

// The host of a server's web address ("http://" when it names no scheme).
QString WebHost(const QString& address)
{
    // Without a scheme, QUrl would read a bare host name as a path and report an empty host, so
    // one is put in front before parsing.
    const bool schemed = address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                         address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    return QUrl(schemed ? address : QStringLiteral("http://") + address).host();
}

// A link the web browser may get: an http or https address on the host of
// the server's web address.
bool IsWebAddress(const QUrl& url, const QString& host)
{
    const QString scheme = url.scheme().toLower();
    // The whole host name must match, so a subdomain of it is refused, and an empty host refuses
    // every link. The port is not compared.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !host.isEmpty() && url.host().compare(host, Qt::CaseInsensitive) == 0;
}

} // namespace

std::vector<NFileBrowserRow*> NFileBrowser::ChosenRows(bool contextMenu) const
{
    // Without an outline view, a context menu request falls back to the plain selection.
    if (contextMenu && iBrowser2 != nullptr) return iBrowser2->IndexesToProcessForContextMenu();
    std::vector<NFileBrowserRow*> rows;
    for (int64_t index : SelectedRowIndexes())
        if (NFileBrowserRow* row = RowAtIndex(index)) rows.push_back(row);
    return rows;
}

// ---- open with ----

int NFileBrowser::NumberOfItemsInOpenWithMenu(const std::vector<NFileBrowserRow*>& rows)
{
    // The result counts menu entries: 0 for no menu, 1 for the default entry alone, otherwise the
    // applications plus two. The old list is cleared first so that UpdateOpenWithItem finds no
    // applications of an earlier selection after an early return.
    iFileOpeners.clear();
    if (iDelegate == nullptr || !iDelegate->DetermineOpenFile(this, rows)) return 0;
    if (iType != BT_LOCAL) return 1;
    if (iRemoteZip) return 0; // the inside of an archive
    // The first row alone decides the type, and so which applications are offered for the whole
    // selection.
    const std::optional<std::string> path = rows.empty() ? std::nullopt : LocalPath(rows.front());
    if (!path) return 1;
    const QFileInfo file(QString::fromStdString(*path));
    if (file.suffix() == QLatin1String("desktop")) return 1; // a launcher opens itself
    const bool folder = file.isDir();
    const QString type = QMimeDatabase().mimeTypeForFile(file).name();
    iFileOpeners = DesktopApps::ForContentType(type.toStdString());
    if (folder) {
        const std::vector<SDesktopApp> terminals = DesktopApps::TerminalEmulators();
        iFileOpeners.insert(iFileOpeners.end(), terminals.begin(), terminals.end());
    }
    RemoveFileOpenerRedundances();
    // This has to follow the sort in RemoveFileOpenerRedundances: of several terminals the first
    // by name is the one kept.
    if (folder) RemoveFileOpenersExceptTerminal();
    // Three applications give 5: the default entry at 0, the separator at 1 and the applications
    // at 2 to 4.
    return iFileOpeners.empty() ? 1 : static_cast<int>(iFileOpeners.size()) + 2;
}

// Keeps the first entry of each id and sorts by name without regard to case; the stable sort
// leaves equal names in the order they came. Entries are moved out while looping, so iFileOpeners
// must be replaced at the end.
void NFileBrowser::RemoveFileOpenerRedundances()
{
    std::vector<SDesktopApp> kept;
    for (SDesktopApp& app : iFileOpeners) {
        const bool seen = std::any_of(kept.begin(), kept.end(),
                                      [&app](const SDesktopApp& other) { return other.id == app.id; });
        if (!seen) kept.push_back(std::move(app));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const SDesktopApp& a, const SDesktopApp& b) {
        return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) <
               0;
    });
    iFileOpeners = std::move(kept);
}

// With no terminal in the list it ends up empty, and the menu then has just its default entry.
void NFileBrowser::RemoveFileOpenersExceptTerminal()
{
    auto terminal = std::find_if(iFileOpeners.begin(), iFileOpeners.end(),
                                 [](const SDesktopApp& app) { return app.terminalEmulator; });
    std::vector<SDesktopApp> kept;
    if (terminal != iFileOpeners.end()) kept.push_back(*terminal);
    iFileOpeners = std::move(kept);
}

// Fills the entry at an index as counted by NumberOfItemsInOpenWithMenu, whose iFileOpeners must
// still be in place. An index past the end gives a blank entry and still returns true.
bool NFileBrowser::UpdateOpenWithItem(QAction* item, int index) const
{
    if (index < 0 || item == nullptr) return false;
    if (index == 1) {
        item->setSeparator(true);
        return true;
    }
    if (index == 0) {
        item->setText(L("OpenWithDefault"));
        item->setIcon(QIcon::fromTheme(QStringLiteral("system-file-manager")));
        // OpenWithApplication takes an empty id as a request for the default application.
        item->setData(QString());
        // The connection info is read for a remote pane only, because the type is tested first.
        const bool youTube = iType == BT_REMOTE && CapabilitiesOf(iConnectInfo->iProtocol).videos;
        item->setEnabled(!youTube);
        return true;
    }
    // Two entries come before the applications, so index 4 is iFileOpeners[2].
    const size_t at = static_cast<size_t>(index - 2);
    const SDesktopApp* app = at < iFileOpeners.size() ? &iFileOpeners[at] : nullptr;
    item->setText(app ? QString::fromStdString(app->name) : QString());
    item->setIcon(app ? AppIcon(app->icon) : QIcon());
    item->setData(app ? QString::fromStdString(app->id) : QString());
    item->setEnabled(true);
    return true;
}

void NFileBrowser::OpenWithApplication(const QString& app, const std::vector<NFileBrowserRow*>& rows)
{
    if (rows.empty()) return;
    // Panes that are not local get no application entries in the menu, so the delegate opens the
    // rows without being told of one.
    if (iType != BT_LOCAL) {
        if (iDelegate != nullptr) iDelegate->OpenFile(this, rows);
        return;
    }
    const std::vector<std::string> paths = LocalPaths(rows);
    if (paths.empty()) return;
    if (!app.isEmpty())
        DesktopApps::Launch(app.toStdString(), paths);
    else
        DesktopApps::LaunchDefault(paths);
}

std::optional<std::string> NFileBrowser::GetSelectedFile() const
{
    return LocalPath(SelectedRow());
}

// ---- web links ----

void NFileBrowser::OpenInBrowser(bool fromContextMenu)
{
    if (iType == BT_LOCAL && !iRemoteZip) {
        const std::vector<std::string> paths = LocalPaths(ContextRows());
        if (paths.empty()) return;
        // Local files go to whichever application handles https links; with none set, nothing
        // opens.
        const std::optional<SDesktopApp> handler = DesktopApps::DefaultForUriScheme("https");
        if (handler) DesktopApps::Launch(handler->id, paths);
        return;
    }
    if (iDelegate == nullptr || iConnectInfo->iHttpUrl.GetLength() == 0) return;
    const QString text =
        QString::fromStdString(iDelegate->LinksOfSelectedItems(this, true, OptionHeld(), fromContextMenu));
    if (text.size() < 6) return;
    const QString host = WebHost(QString::fromUtf8(iConnectInfo->iHttpUrl.Value));
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The text holds one link per line. Strict parsing rejects stray blanks, hence the
        // trimming, and a refused link does not stop those after it.
        const QUrl url(line.trimmed(), QUrl::StrictMode);
        if (IsWebAddress(url, host)) QDesktopServices::openUrl(url);
    }
}

void NFileBrowser::CopyHTTPForGoogleFromCtxMenu(bool fromContextMenu)
{
    if (iDelegate == nullptr || !CapabilitiesOf(iConnectInfo->iProtocol).LinksFromService()) return;
    iDelegate->LinksOfSelectedItems(this, false, false, fromContextMenu);
}

// ---- sharing ----

void NFileBrowser::ShareMenuNeedsUpdate(QMenu* menu, const std::vector<NFileBrowserRow*>& rows)
{
    if (menu == nullptr) return;
    // Clearing first keeps repeated updates from piling up entries. The menu stays empty when no
    // row has a local path or the mail program is not installed.
    menu->clear();
    QStringList files;
    for (const std::string& path : LocalPaths(rows))
        files << QString::fromStdString(path);
    if (files.isEmpty() || QStandardPaths::findExecutable(QLatin1String(kMailProgram)).isEmpty()) return;
    QAction* item = menu->addAction(QIcon::fromTheme(QStringLiteral("mail-send")), L("ShareMail"));
    // ShareItemSelected relies on this layout: the service first, then the list of files.
    item->setData(QVariantList{QString::fromLatin1(kMailService), files});
    QPointer<NFileBrowser> pane(this);
    connect(item, &QAction::triggered, this, [pane, item] {
        if (pane) pane->ShareItemSelected(item);
    });
}

void NFileBrowser::ShareItemSelected(const QAction* item)
{
    // A null action gives an empty list, which the size test below turns away.
    const QVariantList pair = item ? item->data().toList() : QVariantList();
    if (pair.size() != 2 || pair[0].toString() != QLatin1String(kMailService)) return;
    QStringList arguments;
    // Two files give four arguments, a flag before each path. They are passed as a list without a
    // shell, so blanks in names need no quoting.
    for (const QString& file : pair[1].toStringList())
        arguments << QStringLiteral("--attach") << file;
    if (!arguments.isEmpty()) QProcess::startDetached(QLatin1String(kMailProgram), arguments);
}

// ---- selection ----

void NFileBrowser::CopySelectedItems()
{
    if (iDelegate != nullptr) iDelegate->UpDownCopy(this);
}

// Picks the row to select once the selection is removed, and must be called while the rows are
// still there. Of 10 rows with 3 and 5 selected it gives row 6; with 8 and 9 selected it gives row
// 7. With all selected the index becomes -1 and the result is null.
NFileBrowserRow* NFileBrowser::GetItemSelAfterRemoving() const
{
    std::vector<int64_t> selected = SelectedRowIndexes();
    if (selected.empty()) return nullptr;
    const auto [first, last] = std::minmax_element(selected.begin(), selected.end());
    int64_t index = *last + 1;
    if (index >= NumberOfRows()) index = *first - 1;
    return index < 0 ? nullptr : RowAtIndex(index);
}

FileInfoClass* NFileBrowser::GetFileSelAfterRemoving() const
{
    NFileBrowserRow* row = GetItemSelAfterRemoving();
    return row ? row->iItemID() : nullptr;
}

// Each call takes one entry off the list behind the enumerator, so the same enumerator cannot be
// walked twice. The weak entries let rows disappear between calls.
bool NFileBrowser::GetNextFileRowSel(NRowPtr* row, const SelEnumerator& enumerator) const
{
    if (row) row->reset();
    if (!enumerator || enumerator->empty()) return false;
    NRowPtr next = enumerator->front().lock();
    enumerator->pop_front();
    if (!next || next->LeftTree()) {
        enumerator->clear(); // the pane changed under the walk: it ends here
        return false;
    }
    if (row) *row = std::move(next);
    return true;
}

// The row pointer held here is released on return, so the record handed out does not keep its row
// alive. A row without a record also returns false.
bool NFileBrowser::GetNextFileSel(FileInfoClass** record, const SelEnumerator& enumerator) const
{
    if (record) *record = nullptr;
    NRowPtr row;
    if (!GetNextFileRowSel(&row, enumerator) || row->iItemID() == nullptr) return false;
    if (record) *record = row->iItemID();
    return true;
}

// ---- preview ----

void NFileBrowser::FillPreviewInfo()
{
    if (iDelegate == nullptr) return;
    iDelegate->ShowAutoPreviewControl(iType != BT_LOCAL);
    const std::vector<int64_t> selected = SelectedRowIndexes();
    // Stays null unless exactly one row is selected; the branches below depend on that.
    NFileBrowserRow* row = selected.size() == 1 ? RowAtIndex(selected.front()) : nullptr;
    // Several selected rows empty the preview in any pane. With none selected, a local pane
    // describes its root folder while a remote one shows nothing.
    if (selected.size() > 1)
        iDelegate->FillPreviewLocalInfo(this, nullptr);
    else if (iType == BT_REMOTE && row != nullptr)
        iDelegate->FillPreviewRemoteInfo(this, row);
    else if (iType == BT_REMOTE)
        iDelegate->FillPreviewLocalInfo(this, nullptr);
    else if (iType == BT_LOCAL)
        iDelegate->FillPreviewLocalInfo(this, row != nullptr ? row : RootRow());

    if (iType == BT_BATCH) {
        iDelegate->FillPreviewBatch();
    } else if (iType == BT_LOCAL) {
        iDelegate->QuickLookSelectionChanged(this);
    } else if (iType == BT_REMOTE && iDelegate->QuickLookShown() && row != nullptr) {
        // A copy found offline is shown directly; otherwise the file takes the edit route.
        if (std::optional<std::string> offline = iDelegate->FileExistsInOffline(this, row)) {
            iDelegate->QuickLookPreviewPath(*offline);
        } else {
            // Set before EditWithBBEdit, so that the value is already in place for whatever that
            // call sets off.
            iActionAfterBBE = 3;
            iDelegate->EditWithBBEdit(0, this);
        }
    }
}
