// Folder navigation of remote panes, refresh, local listings, and stop and
// disconnect.
#include <QDir>
#include <QDateTime>
#include <QFileInfo>

#include "CPortComm.h"
#include "Localization.h"
#include "NDocument.h"

#include "NEncrypt.h"
#include "NPrefs.h"
#include "ServerMatch.h"
#include "UserDefaults.h"
#include "TraceStyles.h"

namespace {

// Trailing slashes are cut first, so "/a/b/" gives "b". One character is kept, which makes "/"
// give an empty name; callers that need a visible name must handle that.
QString LastComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    const int slash = p.lastIndexOf('/');
    return slash < 0 ? p : p.mid(slash + 1);
}

// Stop uses this to decide whether a running command may also be aborted. A command not listed
// here counts as one that may change something, so a new one must be added on purpose.
bool ReadsOnly(int32_t command)
{
    switch (command) {
    case WENX_CMD_LIST:
    case WENX_CMD_LIST_SUBFOLDER:
    case WENX_CMD_REFRESH:
    case WENX_CMD_CWD:
    case WENX_CMD_CDUP:
    case WENX_CMD_PWD:
    case WENX_CMD_FOLDER_SIZE:
    case WENX_CMD_FIND:
    case WENX_CMD_OPEN_FOLDER:
    case WENX_CMD_CWD_PWD:
    case WENX_CMD_SIZE:
    case WENX_CMD_ITEMS_SIZE:
    case WENX_CMD_GET_INFO:
    case WENX_CMD_GET_LINKS:
        return true;
    default:
        return false;
    }
}

} // namespace

bool NDocument::GoRemoteFolderUp(NDocumentPane* brws)
{
    if (brws == nullptr) return false;
    // The name is taken before the command starts, while the pane's path still names the folder
    // being left. It becomes the row to select in the parent folder.
    const QString left = LastComponent(brws->iRemotePath);
    brws->SetSelectRemoteOn(left);
    brws->iUseOfflineBrowsing = true;
    // The mirror step runs only if the command was accepted, so a refused command does not trigger
    // it.
    if (!BeginAsyncCommand(WENX_CMD_CDUP, nullptr, brws)) return false;
    MirrorRemoteUp(brws, left);
    return true;
}

void NDocument::GoRemoteFolderDown(NDocumentPane* brws, const FileInfoClass* entry)
{
    if (brws == nullptr || entry == nullptr || entry->iName.GetLength() == 0) return;
    // The entry may belong to the pane's own listing, which a new listing replaces. The name and
    // the entry are therefore copied before the command starts.
    const XString name = entry->iName;
    const FileInfoClass mirrored(*entry);
    brws->SetSelectRemoteOn("..");
    brws->iUseOfflineBrowsing = true;
    BeginAsyncCommand(WENX_CMD_CWD, name.Value, brws);
    MirrorRemoteDown(brws, mirrored);
}

void NDocument::SwitchToVisitedRemoteFolder(const char* path, NDocumentPane* brws)
{
    if (path == nullptr || brws == nullptr) return;
    // An empty path is not mirrored, but the command below is still sent with it.
    if (*path != '\0') MirrorRemoteSwitch(brws, DisplayFromServer(brws, path));
    brws->SetSelectRemoteOn("..");
    brws->iUseOfflineBrowsing = true;
    const XString folder(path);
    BeginAsyncCommand(WENX_CMD_CWD, folder.Value, brws);
}

// Where the new listing comes from depends on the pane: the server, the open zip, or the local
// folder. A remote pane that is not connected, or a local one without a folder, is left alone
// without a message.
void NDocument::RefreshBrowser(NDocumentPane* brws)
{
    if (brws == nullptr) return;
    if (brws->Type() == BT_REMOTE) {
        if (!brws->iFtp || !brws->iFtp->iConnected.Get()) return;
        brws->iUseOfflineBrowsing = false;
        // A refresh that waits forgets the folder when it starts: the
        // running command's worker still reads it.
        if (brws->iAsyncCommand == 0) brws->iFtp->ForgetCurrentDir();
        BeginAsyncCommand(WENX_CMD_REFRESH, nullptr, brws);
        return;
    }
    if (brws->ContainsZipListing()) {
        RefreshZip(brws);
        return;
    }
    if (!brws->iCurrentPathString.isEmpty()) FillFileListFromDir(brws, brws->iCurrentPathString);
}

void NDocument::RefreshBrowser(NDocumentPane* brws, bool force)
{
    if (brws == nullptr) return;
    // The flag is only raised here: calling with force false does not clear a flag set earlier.
    if (force) brws->iNeedRefresh = true;
    RefreshBrowser(brws);
}

// ------------------------------------------------------------ local listings

bool NDocument::FillFileListFromDir(NDocumentPane* brws, const QString& path, const QString& select)
{
    QDir dir(path);
    // A missing folder ends the call before anything in the pane changes. The new listing is also
    // built apart from the pane and moved in only when it is complete.
    if (!dir.exists()) return false;
    CFileInfoList listing;
    // Entries whose names begin with "." show only while hidden files are shown.
    const NPrefs* prefs = NPrefs::Shared();
    // System adds what Qt would otherwise leave out, such as broken links, sockets and device
    // files.
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    // Without preferences, hidden files are shown.
    if (prefs == nullptr || prefs->ShowHidden()) filters |= QDir::Hidden;
    const QFileInfoList entries = dir.entryInfoList(filters, QDir::NoSort);
    for (const QFileInfo& info : entries) {
        uint32_t attributes = 0;
        // isDir follows links, so a link to a folder gets both the folder and the link attribute.
        // Its size is then recorded as 0, like that of any folder.
        if (info.isDir()) attributes |= WENX_ATTR_FOLDER;
        if (info.isSymLink()) attributes |= WENX_ATTR_LINK;
        if (info.fileName().startsWith('.')) attributes |= WENX_ATTR_HIDDEN;
        const std::string full = info.absoluteFilePath().toStdString();
        const std::string name = info.fileName().toStdString();
        const UTCDateTime time = UTCDateTimeFromUnixSeconds(info.lastModified().toSecsSinceEpoch());
        auto entry = std::make_unique<FileInfoClass>(full.c_str(), name.c_str(),
                                                     info.isDir() ? 0 : static_cast<uint64_t>(info.size()),
                                                     attributes, time, nullptr, 0);
        // The display name is the file name as the user reads it (UTF-16),
        // not only its ASCII form.
        entry->SetDisplayName(std::make_shared<const std::u16string>(info.fileName().toStdU16String()));
        listing.Add(std::move(entry));
    }
    if (brws->iZipFolderShown) LeaveZip(brws);
    brws->iCurrentPathString = path;
    brws->LocalFolderShown(path);
    // The rows were added from pointers into the old listing, so they must go before the move
    // below destroys its entries.
    brws->RemoveAllRows();
    brws->iListing = std::move(listing);
    brws->CanGoUp(path != "/");
    // The pane's own listing is passed, since the local one has been moved from and the rows need
    // entries that stay alive.
    AddFileListToBrowser(brws, &brws->iListing, select);
    // The tab names the folder now shown ("/" itself).
    const QString name = LastComponent(path);
    brws->SetTabTitle(name.isEmpty() ? path : name);
    return true;
}

// Each row is given a pointer to its entry, so the listing must outlive the rows. A ".." entry
// gets no row here. ListingShown is sent last, when rows and selection are in place.
void NDocument::AddFileListToBrowser(NDocumentPane* brws, CFileInfoList* listing, const QString& select)
{
    FileInfoClass* entry = nullptr;
    int32_t index = 0;
    while (listing->GetNext(&entry, &index)) {
        if (entry != nullptr && entry->iName != "..") brws->AddRow(entry);
    }
    brws->RefreshAndSelect(select);
    emit ListingShown(brws);
}

// ------------------------------------------------------------ stop

bool NDocument::BrowserCanBeStopped(NDocumentPane* brws) const
{
    // On a pane that is not remote, only a running encryption counts here; a local copy is handled
    // separately at the start of Stop.
    if (brws != nullptr && brws->Type() != BT_REMOTE && brws->EncryptionRunning()) return true;
    return brws != nullptr && brws->Type() == BT_REMOTE && brws->iAsyncCommand != 0 &&
           brws->iAsyncCommand != WENX_CMD_NOOP;
}

// Unlike stopping, this needs no running command: an idle remote pane can be disconnected.
bool NDocument::BrowserCanBeDisconnected(NDocumentPane* brws) const
{
    return brws != nullptr && brws->Type() == BT_REMOTE;
}

bool NDocument::AnyBrowserCanBeStopped() const
{
    return BrowserCanBeStopped(iLBrws) || BrowserCanBeStopped(iRBrws);
}

bool NDocument::AnyBrowserCanBeDisconnected() const
{
    return BrowserCanBeDisconnected(iLBrws) || BrowserCanBeDisconnected(iRBrws);
}

bool NDocument::Stop(NDocumentPane* brws)
{
    if (brws == nullptr) return false;
    const int32_t c = brws->iAsyncCommand;
    // A remote pane running command 1, 2 or 3 is disconnected instead of merely stopped.
    const bool connecting = brws->Type() == BT_REMOTE && (c == 1 || c == 2 || c == 3);
    return Stop(brws, connecting);
}

// Tries the kinds of work in a fixed order: the given pane's local copy, then an encryption, then
// the remote command. Only the first one found is stopped. False means that neither this pane nor
// its opposite had anything to stop or disconnect.
bool NDocument::Stop(NDocumentPane* brws, bool disconnect)
{
    if (brws == nullptr) return false;
    // A local copy stops at its next item; its end unlocks the pane.
    if (brws->iLocalCopier && brws->iLocalCopier->CopyInProgress()) {
        brws->iLocalCopier->Abort();
        return true;
    }
    brws->ClearWaitingForList();
    NDocumentPane* pane = brws;
    auto passes = [&](NDocumentPane* p) {
        return disconnect ? BrowserCanBeDisconnected(p) : BrowserCanBeStopped(p);
    };
    // If the given pane does not qualify, its opposite is tried by the same test. A remote pane is
    // the exception for a plain stop: it stays chosen even when idle and reaches the branch for
    // command 0 below.
    if (!passes(pane) && (disconnect || pane->Type() != BT_REMOTE)) {
        pane = pane->iOppositeBrowser;
        if (pane == nullptr || !passes(pane)) return false;
    }
    if (!disconnect && pane->Type() != BT_REMOTE && pane->EncryptionRunning()) {
        pane->iEnc->Cancel();
        return true;
    }
    if (pane->Type() != BT_REMOTE) return false;
    // A stop also stops what waited for the running command.
    pane->iWaitingCommands.Clear();
    ROzoClient* client = pane->iFtp.get();
    const int32_t c = pane->iAsyncCommand;
    // No command is running, so there is none to stop on the client; the pane goes straight to its
    // disconnected state.
    if (c == 0) {
        Trace(pane, WENX_TRACE_ERROR, PLocalization::LookupUTF8("UserDisc"));
        SetDisconnectedState(pane);
        return true;
    }
    // A second stop while the client is still stopping becomes a disconnect, which gives the user
    // a way out when the first one takes too long. Commands 1 and 3 also end this way, even if
    // only a stop was asked for.
    if (disconnect || c == 1 || c == 3 || (client != nullptr && client->IsStopping())) {
        pane->iAsyncCommand = 0;
        pane->iUserStopped = true;
        Trace(pane, WENX_TRACE_ERROR, PLocalization::LookupUTF8("UserDisc"));
        if (client != nullptr) client->StopCommand();
        SetDisconnectedState(pane);
        pane->TransferFromBrwsFinished();
        return true;
    }
    Trace(pane, WENX_TRACE_ERROR, PLocalization::LookupUTF8("UserStop"));
    // Here iAsyncCommand keeps its value, unlike in the disconnect branch: the pane stays busy
    // with the command and is only marked as stopped by the user.
    pane->iUserStopped = true;
    if (client != nullptr) {
        // A question the worker waits on ends with the answer 2.
        iDesk.AnswerAllOf(client);
        client->StopCommand();
        // A command that only reads (listings, folder changes, sizes) is
        // also aborted: the reply reader outside a login waits through a
        // stop, and a stalled server would hold the pane for its time-out.
        if (ReadsOnly(c)) client->iAbort.Set(true);
    }
    pane->SetAbortMode(QString::fromStdString(PLocalization::LookupUTF8("StatABOR")));
    AnswerGetInfoStopped(pane);
    return true;
}

// ------------------------------------------------------------ panes of the window

NDocumentPane* NDocument::Browser(int32_t side) const
{
    // The codes are 5 for the left pane and 10 for the right; any other value gives null.
    return side == 5 ? iLBrws : (side == 10 ? iRBrws : nullptr);
}

NDocumentPane* NDocument::SelectedBrowser() const
{
    // The remembered pointer is used only while HasPane still knows it. The left pane is the
    // fallback and may itself be null.
    if (HasPane(iSelectedBrowser)) return iSelectedBrowser;
    return iLBrws;
}

NDocumentPane* NDocument::GetBrowserForConnectFromAB() const
{
    NDocumentPane* pane = SelectedBrowser();
    return pane != nullptr ? pane : iLBrws;
}

// The right pane is preferred when both are local; null means that neither is.
NDocumentPane* NDocument::GetAnyLocalBrowser() const
{
    if (iRBrws != nullptr && iRBrws->Type() == BT_LOCAL) return iRBrws;
    if (iLBrws != nullptr && iLBrws->Type() == BT_LOCAL) return iLBrws;
    return nullptr;
}

// A null argument stands for the selected pane. A pane that is already remote, or locked as during
// a local copy, takes no new connection.
bool NDocument::AllowNewConnection(NDocumentPane* brws) const
{
    NDocumentPane* pane = brws != nullptr ? brws : GetBrowserForConnectFromAB();
    return pane != nullptr && pane->Type() == BT_LOCAL && !pane->iLocked;
}

bool NDocument::IsBrowserConnected(NDocumentPane* brws, const CServerInfo& server, bool ready) const
{
    // With ready set, a pane that is running a command does not count as connected.
    if (brws == nullptr || (ready && brws->iAsyncCommand != 0)) return false;
    if (brws->Type() != BT_REMOTE || !brws->iFtp || !brws->iFtp->iConnected.Get()) return false;
    return brws->iFtp->MatchesProtocol(server.iProtocol) && SameServer(brws->iConnectInfo, server);
}

// Without a path, the first matching pane wins, left before right. With a path, a pane showing
// that folder is preferred; failing that, the last match is returned, so if both panes are on the
// server but elsewhere, the caller gets the right one.
NDocumentPane* NDocument::IsConnectedWithReady(const CServerInfo& server, bool ready, const char* path) const
{
    NDocumentPane* remembered = nullptr;
    for (NDocumentPane* pane : {iLBrws, iRBrws}) {
        if (!IsBrowserConnected(pane, server, ready) || (ready && pane->iLocked)) continue;
        if (path == nullptr) return pane;
        // iRemotePath holds display text, so the server's path is converted before the comparison.
        if (pane->iRemotePath == DisplayFromServer(pane, path)) return pane;
        remembered = pane;
    }
    return remembered;
}

bool NDocument::WindowShouldClose()
{
    for (NDocumentPane* pane : {iLBrws, iRBrws}) {
        if (pane == nullptr || !pane->iFtp) continue;
        // The timer is stopped and open questions are answered while the client still has its
        // target; the connection is closed last.
        StopNoopTimer(pane);
        iDesk.AnswerAllOf(pane->iFtp.get());
        // No message of the client reaches the closing window any more.
        pane->iFtp->SetTarget(nullptr, nullptr);
        // The client of a pane that is not remote loses its target but is not told to close a
        // connection.
        if (pane->Type() == BT_REMOTE) pane->iFtp->CloseConnection();
    }
    WindowWillClose();
    return true;
}

int32_t NDocument::TransferType()
{
    const int64_t value = tarvo::foundation::UserDefaults::Standard().Integer("transferType", 1);
    // A stored value outside 1 to 3 falls back to 1, so 7 gives 1. The check is made on the 64-bit
    // value, before the cast could cut a large number down to a valid one.
    return value == 1 || value == 2 || value == 3 ? static_cast<int32_t>(value) : 1;
}
