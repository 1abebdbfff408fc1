// The connection window's small commands on its selected pane: the folder
// listing, revealing items, folder sizes, the bookmark's default folders,
// the drawers, a new folder, the transfer queue and batch views, and tabs.
#include "window/NWindowDocument.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "QuestionRules.h"
#include "Localization.h"
#include "NFormat.h"
#include "NAppHelp.h"
#include "ServiceInterfaces.h"
#include "EnablingRules.h"
#include "XdgFolders.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "localtools/NZIP.h"
#include "services/NWindowSheets.h"
#include "viewers/NTextViewer.h"
#include "window/NTabs.h"
#include "window/WndController.h"

// Runs window commands by turning the selected pane into work for the document, the strip or the
// address book. A typical command asks iWindow for the selected browser, gets the document's side
// of it through Bind, and returns silently when either is absent; the chosen rows then go to
// iDocument as items. Folder listings take another path: their text reaches the pane's viewer
// through a file, either one that already exists or a temporary one filled by ls. New folders are
// made on disk at once in a local pane but only as an editable row in a remote one. Closing a tab
// may have to wait for the document's consent, so that step can finish in a callback.
extern char** environ;

namespace {

// A listing file of ours in the cache folder, removed when it goes.
class ListingFile {
public:
    // Creates the file with a unique name. mkostemp replaces the six X characters inside pattern
    // itself, so pattern holds the real name afterwards. iPath is set only on success, which keeps
    // the destructor from unlinking a name that was never created. A folder that cannot be made is
    // not reported here; it shows as a failed Ok().
    ListingFile()
    {
        const std::string folder = tarvo::foundation::XdgFolders::ProductCacheFolder();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        std::string pattern = folder + "/lst-XXXXXX";
        // O_CLOEXEC keeps this descriptor out of spawned programs; ls gets its output through a
        // duplicate instead.
        iFd = mkostemp(pattern.data(), O_CLOEXEC);
        if (iFd >= 0) iPath = pattern;
    }
    ~ListingFile()
    {
        if (iFd >= 0) close(iFd);
        if (!iPath.empty()) unlink(iPath.c_str());
    }
    // The object owns a descriptor and a name on disk; a copy would close and unlink both a second
    // time.
    ListingFile(const ListingFile&) = delete;
    ListingFile& operator=(const ListingFile&) = delete;

    bool Ok() const { return iFd >= 0; }
    int Fd() const { return iFd; }
    const std::string& Path() const { return iPath; }
    // True only when a single write takes the whole text; a short write counts as failure and is
    // not continued.
    bool Write(const std::string& text) const
    {
        return ::write(iFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

private:
    int iFd = -1;
    std::string iPath;
};

// `ls -la -- folder` with its output into fd; false when it could not run
// or failed outright (exit status 2).
bool ListFolderInto(const std::string& folder, int fd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output does not inherit the close-on-exec flag, so ls can write to
    // it although fd itself was opened with O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // argv needs writable character pointers, hence local strings rather than literals. The "--"
    // makes a folder whose name begins with a dash an operand instead of an option. No shell is
    // involved, so spaces and quotes in the folder need no escaping.
    std::string program = "ls", longList = "-la", endOfOptions = "--", operand = folder;
    char* argv[] = {program.data(), longList.data(), endOfOptions.data(), operand.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "ls", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    // A signal can interrupt the wait before the child ends, so EINTR waits again; giving up there
    // would leave the child unreaped and the file perhaps half written.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    // Status 1 still counts as a listing, since ls uses it for minor problems such as an entry it
    // could not read. Status 2 fails, and so does 127 from a program that could not be started, or
    // an end by signal.
    return WIFEXITED(status) && WEXITSTATUS(status) < 2;
}

// The free name for a new local folder: "NewFold", then "NewFold 1" to
// "NewFold 96"; none when the folder is missing or all are taken.
std::optional<QString> NewUntitledDirName(const std::string& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
    const QString base = L("NewFold");
    for (int n = 0; n <= 96; ++n) {
        const QString name = n == 0 ? base : QStringLiteral("%1 %2").arg(base).arg(n);
        // symlink_status looks at the link itself, so a dangling link also occupies its name. With
        // "NewFold" and "NewFold 1" present, n = 0 and n = 1 are refused and n = 2 returns
        // "NewFold 2".
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + name.toStdString(), ec)))
            return name;
    }
    return std::nullopt;
}

} // namespace

// ---- folder listing ----

void NWindowDocument::ShowFileListing(bool refresh)
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    // The pane is dereferenced below after a check of side alone, so this relies on Bind giving
    // null for a null pane. The other commands here that test only side do the same.
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    NTextViewer& viewer = side->TextViewer();
    if (refresh && !viewer.IsOpen()) return;
    // A refresh replaces title and text only, without Open or Show, so it does not bring the
    // viewer up. When a branch below finds no listing, show is not called and an open viewer keeps
    // its old text.
    auto show = [&](const std::string& file, const QString& title) {
        if (!refresh) viewer.Open();
        viewer.SetTitle(title);
        // Names beyond ASCII read as UTF-8 (bytes that are none, one by one).
        viewer.SetTextFromFile(file, true);
        if (!refresh) viewer.Show();
    };
    if (pane->Type() == BT_REMOTE) {
        const std::string cached = iDocument->RawListingOf(side);
        if (!cached.empty()) show(cached, side->iRemotePath);
        return;
    }
    if (pane->Type() != BT_LOCAL) return;
    if (pane->ShowsArchive()) {
        // The archive handler's own listing, written when it read the archive.
        const std::string raw = side->iZip ? side->iZip->RawListing() : std::string();
        if (!raw.empty() && std::filesystem::exists(raw))
            show(raw, QString::fromStdString(pane->iCurrentPathString().value_or(std::string())));
        return;
    }
    // The temporary file is unlinked when this function returns, so the viewer must take the text
    // during show and cannot go back to the path later.
    ListingFile file;
    if (!file.Ok()) return;
    const std::optional<std::string>& folder = pane->iCurrentPathString();
    if (!folder) {
        // The volume list has no folder to list.
        if (file.Write(PLocalization::LookupUTF8("FLEmpty"))) show(file.Path(), QString());
        return;
    }
    if (ListFolderInto(*folder, file.Fd())) show(file.Path(), QString::fromStdString(*folder));
}

// ---- revealing items ----

void NWindowDocument::RevealInFileManager(const QStringList& uris)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems expects the list of URIs first and a startup ID string second; the order streamed
    // here is the call's signature. The call is asynchronous and its reply is dropped, so a
    // missing file manager neither blocks the window nor is reported.
    call << uris << QString();
    QDBusConnection::sessionBus().asyncCall(call);
}

void NWindowDocument::ShowInFinder(bool contextMenu)
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    if (pane == nullptr || pane->Type() != BT_LOCAL) return;
    QStringList uris;
    for (NFileBrowserRow* row : pane->ChosenRows(contextMenu)) {
        const FileInfoClass* entry = row->iItemID();
        if (row->iRoot || entry == nullptr || entry->iPath.GetLength() == 0) continue;
        const QUrl url = QUrl::fromLocalFile(QString::fromUtf8(entry->iPath.Value));
        uris.append(QString::fromLatin1(url.toEncoded()));
    }
    if (!uris.isEmpty()) RevealInFileManager(uris);
}

// ---- folder sizes ----

void NWindowDocument::CalcDirSize(bool contextMenu)
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    iDocument->CalcDirSize(side, NPaneLink::ItemsOfRows(pane->ChosenRows(contextMenu)));
}

void NWindowDocument::GetInfo(bool contextMenu)
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    iDocument->GetInfo(side, NPaneLink::ItemsOfRows(pane->ChosenRows(contextMenu)));
}

void NWindowDocument::GetInfoOfRow(NFileBrowser* pane, NFileBrowserRow* row)
{
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr || row == nullptr) return;
    iDocument->GetInfo(side, NPaneLink::ItemsOfRows({row}));
}

// With hex set the tag is not looked at and the rows go to the hex editor. Otherwise tag 5 goes to
// EditNewFile, tags 0 and 4 to the ordinary editor, and other tags do nothing.
void NWindowDocument::EditFiles(int tag, bool hex, bool contextMenu)
{
    // Tag 0: the toolbar's button, which has no tag of its own.
    if (!hex && tag != 0 && tag != 4 && tag != 5) return;
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    const SPaneItems rows = NPaneLink::ItemsOfRows(pane->ChosenRows(contextMenu));
    if (!hex && tag == 5)
        iDocument->EditNewFile(side, rows);
    else
        iDocument->EditWithBBEdit(side, hex, rows);
}

void NWindowDocument::ViewFiles(bool contextMenu)
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    iDocument->ViewFile(side, NPaneLink::ItemsOfRows(pane->ChosenRows(contextMenu)));
}

void NWindowDocument::FindFile()
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    if (NFileBrowserPane* side = Bind(pane)) iDocument->FindFile(side);
}

void NWindowDocument::CompareFiles()
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    // The true asks for the paths as well as the verdict, because they are handed to the document
    // below. Without a possible pair the document is still called, with two empty names.
    const SCompareResult pair = ComparePair(pane, true);
    if (!pair.possible) {
        iDocument->CompareFiles(QString(), QString());
        return;
    }
    iDocument->CompareFiles(QString::fromStdString(pair.left), QString::fromStdString(pair.right));
}

// ---- default folders of the bookmark ----

void NWindowDocument::DefaultFolder(int tag)
{
    if (!iWindow) return;
    NFileBrowser* left = iLink->LeftBrowser();
    NFileBrowser* right = iLink->RightBrowser();
    auto remote = [](const NFileBrowser* p) { return p != nullptr && p->Type() == BT_REMOTE; };
    // With both sides remote the selected pane decides; with one remote side that side is taken
    // whichever pane is selected. When neither is remote the choice falls to the right pane.
    NFileBrowser* pane = remote(left) && remote(right) ? iWindow->SelectedBrowser()
                         : remote(left)                ? left
                                                       : right;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    // A reference, not a copy: the folders set below change the pane's own connection record, even
    // when no bookmark is found.
    CServerInfo& record = side->iConnectInfo;

    std::optional<NServerNode> entry;
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    const auto id = std::static_pointer_cast<ABObjectID>(record.GetABObject());
    if (book != nullptr && id) {
        // The entry edited is the one GetOryginalOf returns for the entry found. entry is filled
        // only while book is not null, so the later uses of book need only the check on entry.
        if (std::optional<NServerNode> found = book->Store().GetEntryForObjectID(*id))
            entry = book->Store().GetOryginalOf(*found);
    }
    if (tag == 2) {
        const std::string folder = side->iRemotePath.toStdString();
        record.iRemote = CString(folder.c_str(), kPStringEncodingUTF8);
        if (!entry) return;
        entry->rfolder = folder;
    }
    NFileBrowser* opposite = pane->iOppositeBrowser;
    // A missing or remote opposite pane, or one showing the volumes, gives an empty string, which
    // then replaces the local folder stored before.
    const std::string local = opposite != nullptr && opposite->Type() == BT_LOCAL
                                  ? opposite->iCurrentPathString().value_or("")
                                  : "";
    record.iLocal = local.c_str();
    if (!entry) return;
    entry->lfolder = local;
    // entry is a local copy, so the change has to go back into the store before Save writes the
    // book.
    book->Store().UpdateServer(*entry);
    book->Save();
}

// ---- drawers ----

void NWindowDocument::TogglePreview(int tag)
{
    if (!iWindow) return;
    switch (tag) {
    case 8:
        iWindow->ToggleDrawer(WndController::WndDrawerAddressBook);
        break;
    case 7:
        iWindow->ToggleDrawer(WndController::WndDrawerPreview);
        break;
    case 1:
        iWindow->ToggleDrawer(WndController::WndDrawerTransfers);
        break;
    default:
        break;
    }
}

// ---- new folder ----

std::optional<QString> NWindowDocument::GetRemoteNewFolderName(const NFileBrowser& pane)
{
    // Names are tested against the pane, not the file system, which also makes this usable for a
    // remote folder. If "NewFold" is taken the numbers are tried upwards, so with "NewFold 1" free
    // again the gap is filled first.
    const QString base = L("NewFold");
    if (!pane.FileNameExists(base)) return base;
    for (int n = 1; n <= 97; ++n) {
        const QString name = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!pane.FileNameExists(name)) return name;
    }
    return std::nullopt;
}

// The pane's editable state is remembered, switched on just for opening the name editor, and put
// back, so a pane that does not allow editing stays that way afterwards. When Add refuses the
// entry, the return comes before the switch and there is nothing to restore.
void NWindowDocument::NewFolder()
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return;
    const bool editable = pane->Editable();
    if (pane->Type() == BT_REMOTE) {
        const std::optional<QString> name = GetRemoteNewFolderName(*pane);
        if (!name) return;
        side->SetSelectRemoteOn(*name);
        // A placeholder row: the folder is made on the server when its name is confirmed.
        const std::string bytes = name->toStdString();
        auto* entry = new FileInfoClass(bytes.c_str(), 0, WENX_ATTR_FOLDER | WENX_ATTR_REPLACE, UTCDateTime(),
                                        nullptr, nullptr, nullptr);
        entry->SetDisplayName(CString(bytes.c_str(), kPStringEncodingUTF8));
        if (!pane->Listing()->Add(entry)) return;
        pane->SetEditable(true);
        pane->AddAndEditNewItem(entry);
        pane->SetEditingAccepted();
        pane->SetEditable(editable);
        return;
    }
    if (pane->Type() != BT_LOCAL || !pane->iCurrentPathString()) return;
    const std::string folder = *pane->iCurrentPathString();
    const std::optional<QString> name = NewUntitledDirName(folder);
    if (!name) return;
    // The root folder already ends in a slash: "/" gives "/NewFold", while "/home/u" gives
    // "/home/u/NewFold".
    const std::string path = (folder.ends_with('/') ? folder : folder + "/") + name->toStdString();
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    struct stat st {};
    if (ec || stat(path.c_str(), &st) != 0) {
        // errno is read only when ec is clear, which means that stat was the call that failed;
        // otherwise the reason comes from ec.
        const std::string why = ec ? ec.message() : std::strerror(errno);
        if (iSheets)
            iSheets->ShowQuestion(
                FormatWithArguments("%@ - %@", PLocalization::LookupUTF8("MsgCreateErr"), why), 1, 0,
                [](int) {});
        return;
    }
    // Unlike the remote placeholder, this folder already exists, so the entry carries its full
    // path and the modification time stat has just read.
    auto* entry = new FileInfoClass(path.c_str(), "", 0, WENX_ATTR_FOLDER | WENX_ATTR_REPLACE,
                                    UTCDateTimeFromUnixSeconds(st.st_mtime), nullptr, 0);
    entry->SetDisplayName(std::make_shared<const std::u16string>(name->toStdU16String()));
    if (!pane->Listing()->Add(entry)) return;
    pane->SetEditable(true);
    pane->AddAndEditNewItem(entry);
    pane->SetEditable(editable);
}

// ---- transfer queue, batches, tabs ----

void NWindowDocument::ShowTM()
{
    if (ITransferManager* manager = iDocument->TransferManager()) manager->Show(nullptr);
}

// Only the first chosen row counts. If that is the root row, or it has no path, nothing is
// observed, even when later rows would qualify.
void NWindowDocument::AddObservedFolder(bool contextMenu)
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    ITransferManager* manager = iDocument->TransferManager();
    if (pane == nullptr || pane->Type() != BT_LOCAL || manager == nullptr) return;
    const std::vector<NFileBrowserRow*> rows = pane->ChosenRows(contextMenu);
    const FileInfoClass* entry = rows.empty() || rows.front()->iRoot ? nullptr : rows.front()->iItemID();
    if (entry == nullptr || entry->iPath.GetLength() == 0) return;
    manager->AddObservedFolder(entry->iPath.Value);
}

void NWindowDocument::ShowBatch()
{
    if (NNewAddrBookWindow* book = NNewAddrBookWindow::Shared()) book->ShowBatchsForTab(SelectedPaneView());
}

void NWindowDocument::CloseTab()
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    auto* strip = pane != nullptr ? dynamic_cast<NTabs*>(pane->iTabs) : nullptr;
    if (strip == nullptr || strip->Count() < 2) return;
    // A changed copy of a remote archive is offered for upload first.
    NFileBrowserPane* state = iLink->PaneOf(pane);
    // The callback may outlive this call, and the strip or the pane can be destroyed meanwhile.
    // The QPointers then turn null and the callback does nothing.
    QPointer<NTabs> guard(strip);
    QPointer<NFileBrowser> view(pane);
    auto close = [guard, view] {
        // Names the pane explicitly because another tab may be the selected one by the time this
        // runs.
        if (guard && view) guard->RemoveTabWithBrowser(view);
    };
    // A false answer means the tab must not close now; closing is left to the callback handed
    // over.
    if (state != nullptr && !iDocument->CanCloseZipSelector(state, close)) return;
    strip->RemoveTab();
}

// Gives null when there is no strip, so callers can pass the result of a dynamic_cast unchecked.
NFileBrowser* NWindowDocument::CreateNewTab(const QString& title, NTabs* strip, bool local,
                                            const std::optional<std::string>& path)
{
    return strip != nullptr ? strip->AddTab(title, local, path) : nullptr;
}

void NWindowDocument::NewTab()
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    if (pane == nullptr) return;
    // AddTab can receive three forms: the path of a local folder, no value from a local pane
    // showing the volumes, or a present but empty string when the pane is not local. A remote path
    // is thus not passed on as a local one.
    const std::optional<std::string> folder =
        pane->Type() == BT_LOCAL ? pane->iCurrentPathString() : std::optional<std::string>(std::string());
    CreateNewTab(QString::fromStdString(NAppHelp::ComputerName()), dynamic_cast<NTabs*>(pane->iTabs), true,
                 folder);
}
