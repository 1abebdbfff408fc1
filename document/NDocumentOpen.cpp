// What a double click (or Return) does with a row, opening local files with
// their applications, and downloading the selection of a remote pane when
// no target is named.
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "NDocument.h"
#include "NPrefs.h"
#include "NZIP.h"
#include "UserDefaults.h"

// When set, it gets all paths in one call and OpenSelectedFiles opens nothing itself.
std::function<void(const std::vector<std::string>&)> NDocument::sOpenFilesHook;

namespace {

// DoubleClick compares keyMod with this as a whole, so Option with another bit set, such as
// 0x0900, does not count.
constexpr uint32_t kOptionKey = 0x0800;

// Without a preferences object the answer is 2, which DoubleClick treats as copying a plain file
// to the opposite pane; 1 opens it.
int32_t LocalFileAction()
{
    NPrefs* prefs = NPrefs::Shared();
    return prefs != nullptr ? prefs->DblClickFile() : 2;
}

std::string DefaultDownloadFolder()
{
    NPrefs* prefs = NPrefs::Shared();
    const std::optional<std::string> path = prefs != nullptr ? prefs->DefDownPath() : std::nullopt;
    return path ? *path : std::string();
}

// "zipAction": 0 opens an archive in the pane.
int32_t ZipAction()
{
    return static_cast<int32_t>(tarvo::foundation::UserDefaults::Standard().Integer("zipAction", 0));
}

// Reads the keyboard at the moment of the call; for remote folders DoubleClick accepts either this
// or keyMod.
bool OptionHeldNow()
{
    return (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0;
}

} // namespace

// A remote pane refuses while a command runs or when a folder is among the rows. A local pane
// accepts folders, and ".." only beside other rows, where OpenSelectedFiles skips it.
bool NDocument::DetermineOpenFile(const NDocumentPane* brws, const SPaneItems& rows) const
{
    if (brws == nullptr || (brws->Type() == BT_REMOTE && brws->iAsyncCommand != 0) || rows.empty())
        return false;
    for (const SPaneItem& row : rows) {
        if (!row.entry) return false;
        if (brws->Type() == BT_REMOTE && (row.entry->iAttrib & WENX_ATTR_FOLDER) != 0) return false;
        if (rows.size() == 1 && row.IsUpDir()) return false;
    }
    return true;
}

void NDocument::OpenSelectedFiles(const SPaneItems& rows)
{
    std::vector<std::string> paths;
    for (const SPaneItem& row : rows)
        if (row.entry && !row.IsUpDir() && row.entry->iPath.GetLength() > 0)
            paths.push_back(row.entry->iPath.Value);
    if (paths.empty()) return;
    if (sOpenFilesHook) {
        sOpenFilesHook(paths);
        return;
    }
    for (const std::string& path : paths)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// Each case that applies ends the call, so the order of the tests decides: a local folder is
// entered before it could be opened, and a remote one before anything is downloaded.
void NDocument::DoubleClick(NDocumentPane* brws, const SPaneItem& item, uint32_t keyMod,
                            const SPaneItems& given)
{
    if (brws == nullptr || !item.entry || item.DisplayName().isEmpty()) return;
    const SPaneItems selection = given.empty() ? SPaneItems{item} : given;
    const FileInfoClass& entry = *item.entry;
    const bool option = keyMod == kOptionKey;
    const bool folder = (entry.iAttrib & WENX_ATTR_FOLDER) != 0;

    if (brws->Type() == BT_LOCAL) {
        // The optional is tested, not its text: the root of an archive is "" and still counts as
        // being inside one.
        if (!option && folder && brws->ContainsZipListing()) {
            GetZipListingFor(item, brws);
            return;
        }
        if (!option && folder && entry.iPath.GetLength() > 0) {
            // On false the click goes on, and a folder not taken for an archive ends in
            // OpenSelectedFiles below.
            if (FillFileListFromDir(brws, QString::fromUtf8(entry.iPath.Value))) return;
        }
        if (brws->ContainsZipListing()) return; // members open through the commands
        const bool archive = (entry.iAttrib & WENX_ATTR_ZIPTYPE) != 0 ||
                             NZIP::ZipType(QString::fromUtf8(entry.iName.Value)) != 0;
        if (archive && !option && ZipAction() == 0) {
            GetZipListingFor(item, brws);
            return;
        }
        const int32_t action = LocalFileAction();
        // Option swaps the choice for plain files: with action 2 a plain click goes on to the copy
        // and Option opens, with action 1 the reverse. An archive opens here only with Option;
        // without it, and with ZipAction not 0, it goes on to the copy.
        if ((option && (archive || action == 2)) || (!option && !archive && action == 1) || folder) {
            OpenSelectedFiles(selection);
            return;
        }
        if (iCollapsedSide != 0) {
            OpenSelectedFiles(selection);
            return;
        }
        NDocumentPane* opposite = brws->iOppositeBrowser;
        if (opposite != nullptr && opposite->Type() == BT_REMOTE && opposite->iFtp &&
            opposite->iFtp->iConnected.Get())
            CopySelectedLocalFilesToRemote(brws, selection);
        return;
    }
    if (brws->Type() != BT_REMOTE || brws->iLocked) return;
    const bool container = (entry.iAttrib & WENX_ATTR_BUCKET) != 0;
    // A bucket without the folder mark is entered even with Option held; a folder with Option
    // falls through to the download.
    if ((folder && !OptionHeldNow() && !option) || (container && !folder)) {
        if (item.IsUpDir()) {
            GoRemoteFolderUp(brws);
            return;
        }
        if ((entry.iAttrib & WENX_ATTR_LINK) != 0) brws->iCwdOnLink = true;
        // The server path goes into a copy, so the row's own entry keeps its name.
        FileInfoClass named(entry);
        named.KeepDisplayName();
        named.iName = ServerPathOf(brws, item).c_str();
        GoRemoteFolderDown(brws, &named);
        return;
    }
    if (folder) {
        DownloadSelectedItems(brws, selection, false);
        return;
    }
    if ((entry.iAttrib & WENX_ATTR_LINK) != 0) {
        brws->SetSelectRemoteOn("..");
        brws->iUseOfflineBrowsing = true;
        const std::string name = ServerPathOf(brws, item);
        BeginAsyncCommand(WENX_CMD_OPEN_FOLDER, name.c_str(), brws);
        return;
    }
    // A file: opening and editing a remote file fetch it first; until those
    // commands are here, every choice downloads it.
    DownloadSelectedItems(brws, selection, false);
}

bool NDocument::DownloadSelectedItems(NDocumentPane* brws, const SPaneItems& given, bool toDefDownFolder)
{
    if (brws == nullptr || brws->Type() != BT_REMOTE) return false;
    SPaneItems rows;
    // Rows without an entry are dropped. The archive test below also looks at given.size(), so two
    // rows of which one was dropped do not pass for a single archive.
    for (const SPaneItem& row : given)
        if (row.entry) rows.push_back(row);
    if (rows.empty()) return false;
    // One archive is fetched to be browsed in a new local tab.
    if (rows.size() == 1 && given.size() == 1 && FetchRemoteZip(brws, rows.front())) return true;
    const NDocumentPane* opposite = brws->iOppositeBrowser;
    const std::string defaultFolder = DefaultDownloadFolder();
    if (toDefDownFolder || opposite == nullptr || opposite->Type() != BT_LOCAL) {
        if (!defaultFolder.empty()) CopyRemoteFilesToLocal(rows, brws, defaultFolder);
        return true;
    }
    // With a side collapsed the opposite pane's folder is not used: the files go to the default
    // folder, and only if DownDefFolder allows it.
    if (iCollapsedSide != 0) {
        const NPrefs* prefs = NPrefs::Shared();
        if (defaultFolder.empty() || (prefs != nullptr && !prefs->DownDefFolder())) return false;
        return CopyRemoteFilesToLocal(rows, brws, defaultFolder);
    }
    if (opposite->iCurrentPathString.isEmpty()) return false;
    return CopyRemoteFilesToLocal(rows, brws, opposite->iCurrentPathString.toStdString());
}
