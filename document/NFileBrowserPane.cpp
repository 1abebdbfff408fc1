/*
 * Joins browser views to the document's panes, in both directions. NFileBrowserPane is the
 * document's side of one view: its overrides update the pane's state and pass listing, path,
 * status and lock on to the widget. NPaneLink is the views' delegate: it finds or makes the pane
 * of the asking view, mostly through Bind, and hands the request to the document, or to the window
 * through the hooks from ServeWindow. The link owns the panes, keyed by view, so a view that goes
 * away has to report it through NFileBrowserDeallocated.
 */
#include "NFileBrowserPane.h"

#include "browser/NBrowserView.h"
#include "browser/NConnectFailure.h"
#include "browser/NFavorButton.h"

#include <QFile>
#include <QTimer>

#include "NDocument.h"
#include "ServiceInterfaces.h"
#include "browser/NBackFwd.h"
#include "browser/NFileBrowserRow.h"
#include "browser/RzPathbar.h"
#include "transfers/GqEvents.h"
#include "viewers/NTextViewer.h"
#include "document/NQLPreviewMokt.h"
#include "viewers/NTrace.h"

namespace {

// The rows match entries by display name: a remote entry without one shows
// its name.
void GiveDisplayNames(CFileInfoList& listing)
{
    FileInfoClass* entry = nullptr;
    int32_t index = 0;
    while (listing.GetNext(&entry, &index)) {
        if (entry != nullptr && !entry->HasDisplayName() && entry->iName.Value != nullptr)
            entry->SetDisplayName(CString(entry->iName.Value, kPStringEncodingUTF8));
    }
}

} // namespace

NFileBrowserPane::NFileBrowserPane(NFileBrowser* view) : iView(view)
{
    iType = view->Type();
    iLeftSide = view->iLeftSide;
    // The probes read iFtp at each call, so they follow a client that is replaced later. They hold
    // this pane's address, which is why the destructor clears them.
    iView->iConnectedProbe = [this] { return iFtp && iFtp->iConnected.Get(); };
    iView->iClientProbe = [this] { return iFtp.get(); };
    // Out of watches the folder is listed as before, only not followed.
    iWatchLimit =
        QObject::connect(&view->Watcher(), &GqEvents::WatchLimitReached, view, [this](const QString& path) {
            AppendTrace(WENX_TRACE_ERROR,
                        "Not watching " + path.toStdString() + ": the limit of watched folders is reached");
        });
}

QWidget* NFileBrowserPane::FavoritesButton() const
{
    return iView && iView->iBrowserTab ? iView->iBrowserTab->FavorButton() : nullptr;
}

NFileBrowserPane::~NFileBrowserPane()
{
    // The connection's context is the view, which can outlive the pane. Qt would therefore not end
    // it when only the pane goes, and the lambda would use a dead pane.
    QObject::disconnect(iWatchLimit);
    if (iView != nullptr) {
        iView->iConnectedProbe = nullptr;
        iView->iClientProbe = nullptr;
    }
}

NTrace& NFileBrowserPane::Trace()
{
    // Built at the first request, so AppendTrace works before anyone has asked to see the trace.
    if (!iTrace) iTrace = std::make_unique<NTrace>();
    return *iTrace;
}

NTextViewer& NFileBrowserPane::TextViewer()
{
    if (!iTextViewer) iTextViewer = std::make_unique<NTextViewer>();
    return *iTextViewer;
}

void NFileBrowserPane::AppendTrace(int style, const std::string& text)
{
    Trace().AppendText(text, style);
}

void NFileBrowserPane::SetType(int32_t type)
{
    NDocumentPane::SetType(type);
    // A pane given the type its view already has leaves the view untouched.
    if (iView->Type() != type) iView->SetType(type);
}

void NFileBrowserPane::RemoveAllRows()
{
    iView->RemoveAllRows();
    iView->Listing()->RemoveAll();
}

void NFileBrowserPane::ShowListing()
{
    // The entries move into the rows; what stays ("..") is dropped.
    CFileInfoList listing(std::move(iListing));
    // This has to precede the merge, which pairs entries with rows by that name.
    GiveDisplayNames(listing);
    iView->MergeRow(iView->RootRow(), &listing);
}

void NFileBrowserPane::RefreshAndSelect(const QString& select)
{
    // An empty name also clears the one kept from an earlier listing.
    iView->iSelectRemoteOn = select.toStdString();
    ShowListing();
    // The named item of the new listing is the one chosen (".." chooses none).
    if (select.isEmpty() || select == "..") return;
    // When the new listing has no such row, nothing is selected here.
    if (NFileBrowserRow* row = iView->GetRowNamed(select)) iView->SelectItem(row);
}

void NFileBrowserPane::MergeRow(void* parentRow, CFileInfoList&& listing)
{
    // ShowListing works on iListing, so the base class has to take the listing first.
    NDocumentPane::MergeRow(parentRow, std::move(listing));
    ShowListing();
}

void NFileBrowserPane::EnableDosDrive(bool enable, const QString& letter)
{
    NDocumentPane::EnableDosDrive(enable, letter);
    if (iView->iBrowserTab != nullptr) iView->iBrowserTab->SetDosDrive(enable ? letter : QString());
}

void NFileBrowserPane::LocalFolderShown(const QString& path)
{
    // Out of an archive into the folder that holds it, the path bar shows
    // that folder again.
    if (iView->iCurrentPathString() != path.toStdString() || iArchiveLeft)
        iView->setICurrentPathString(path.toStdString());
    // ZipFolderShown sets this flag and it is used up here, so the path is rewritten once after
    // leaving an archive even if the folder itself has not changed.
    iArchiveLeft = false;
}

void NFileBrowserPane::Lock()
{
    NDocumentPane::Lock();
    iView->Lock();
}

void NFileBrowserPane::Unlock()
{
    NDocumentPane::Unlock();
    iView->Unlock();
}

void NFileBrowserPane::SetStatus(const QString& text)
{
    NDocumentPane::SetStatus(text);
    iView->SetStatusText(text);
}

void NFileBrowserPane::ShowConnectFailure(const std::string& text)
{
    // A view without a tab has no notice, and the text is then dropped. An empty text takes down
    // the notice of an earlier failure.
    NConnectFailure* notice = iView->iBrowserTab ? iView->iBrowserTab->ConnectFailure() : nullptr;
    if (notice == nullptr) return;
    if (text.empty())
        notice->hide();
    else
        notice->Show(QString::fromStdString(text));
}

void NFileBrowserPane::SetAbortMode(const QString& status)
{
    // The base method is named outright to go round this class's SetStatus, which would also write
    // the text as a plain status. The view gets it through SetAbortMode instead.
    NDocumentPane::SetStatus(status);
    iView->SetAbortMode(status);
}

void NFileBrowserPane::SetRemotePath(const QString& path)
{
    NDocumentPane::SetRemotePath(path);
    iView->SetConnectInfo(iConnectInfo); // the server the path bar names
    iView->SetRemotePath(path.toStdString());
}

void NFileBrowserPane::SetSelectRemoteOn(const QString& name)
{
    NDocumentPane::SetSelectRemoteOn(name);
    iView->iSelectRemoteOn = name.toStdString();
}

// ------------------------------------------------------------ the link

NPaneLink::~NPaneLink()
{
    // The queue's rows forget the panes that go with the document.
    if (ITransferManager* manager = iDocument.TransferManager())
        for (auto& [view, pane] : iPanes)
            manager->RemoveFileBrowser(pane.get());
}

NFileBrowserPane* NPaneLink::Attach(NFileBrowser* view, bool left)
{
    view->iLeftSide = left;
    view->SetDelegate(this);
    auto pane = std::make_unique<NFileBrowserPane>(view);
    NFileBrowserPane* made = pane.get();
    // Expects a view that has no pane yet. Replacing an older pane would destroy it after the new
    // one was built, and its destructor would clear the probes the new one has just set.
    iPanes[view] = std::move(pane);
    // The other side is read first and passed back unchanged, since SetPanes takes both sides at
    // once.
    NDocumentPane* other = left ? iDocument.iRBrws : iDocument.iLBrws;
    if (left)
        iDocument.SetPanes(made, other);
    else
        iDocument.SetPanes(other, made);
    // The other side may be empty or a pane without a view; only two real browser panes are made
    // each other's opposite.
    if (auto* opposite = dynamic_cast<NFileBrowserPane*>(other)) {
        view->iOppositeBrowser = opposite->View();
        opposite->View()->iOppositeBrowser = view;
    }
    return made;
}

NFileBrowserPane* NPaneLink::PaneOf(const NFileBrowser* view) const
{
    // A null view is simply not found, so callers may pass one and get null back.
    auto found = iPanes.find(view);
    return found == iPanes.end() ? nullptr : found->second.get();
}

void NPaneLink::ServeWindow(SWindowHooks hooks)
{
    iWindow = std::move(hooks);
}

NFileBrowserPane* NPaneLink::Bind(NFileBrowser* view)
{
    // Without window hooks this only looks up panes that were attached earlier. With a window, a
    // view that has no pane gets one at its first request.
    if (view == nullptr || !iWindow) return PaneOf(view);
    NFileBrowserPane* pane = PaneOf(view);
    // Attach also makes the new pane the document's left or right one, according to the view's own
    // flag.
    if (pane == nullptr) pane = Attach(view, view->iLeftSide);
    view->SetDelegate(this);
    return pane;
}

bool NPaneLink::BeginAsyncCommand(int32_t command, const XString& param, NFileBrowser* brws)
{
    NFileBrowserPane* pane = Bind(brws);
    // A null parameter goes on as an empty string.
    return pane != nullptr &&
           iDocument.BeginAsyncCommand(command, param.Value != nullptr ? param.Value : "", pane);
}

void NPaneLink::RefreshBrowser(NFileBrowser* brws, bool force)
{
    if (NFileBrowserPane* pane = Bind(brws)) iDocument.RefreshBrowser(pane, force);
}

void NPaneLink::ArchiveFolderChanged(NFileBrowser* brws)
{
    if (NFileBrowserPane* pane = Bind(brws)) iDocument.ListZipAgainIfChanged(pane);
}

bool NPaneLink::GetListing(CFileInfoList* list, const std::string& path, bool)
{
    // The listing is read into a throwaway pane, so no visible pane changes. On failure the
    // caller's list is left as it was.
    NDocumentPane scratch;
    if (!iDocument.FillFileListFromDir(&scratch, QString::fromStdString(path))) return false;
    *list = std::move(scratch.iListing);
    return true;
}

bool NPaneLink::FillFileListFromDir(NFileBrowser* brws, const std::string& path)
{
    NFileBrowserPane* pane = Bind(brws);
    if (pane == nullptr) return false;
    // The view takes the new path only after the listing succeeded; a folder that cannot be read
    // leaves the old path in place.
    if (!iDocument.FillFileListFromDir(pane, QString::fromStdString(path))) return false;
    brws->setICurrentPathString(path);
    return true;
}

void NPaneLink::DoubleClick(NFileBrowser* brws, NFileBrowserRow* row, uint32_t keyMod)
{
    NFileBrowserPane* pane = Bind(brws);
    const FileInfoClass* entry = row != nullptr ? row->iItemID() : nullptr;
    if (pane == nullptr || entry == nullptr) return;
    // The folders of an archive carry paths inside it: the document lists them.
    if (pane->Type() == BT_LOCAL && keyMod == 0 && (entry->iAttrib & WENX_ATTR_FOLDER) != 0 &&
        entry->iPath.Value != nullptr && !pane->ContainsZipListing()) {
        MoveLocal(pane, QString::fromUtf8(entry->iPath.Value));
        return;
    }
    // Reached by files, remote rows, clicks with a modifier key and rows inside an archive.
    DoubleClickRow(brws, row, keyMod);
}

void NPaneLink::MoveLocal(NFileBrowserPane* pane, const QString& path)
{
    // Taken before the listing replaces it, because the document is told both the old and the new
    // folder.
    const QString from = pane->iCurrentPathString;
    if (FillFileListFromDir(pane->View(), path.toStdString())) iDocument.MirrorLocalMove(pane, from, path);
}

void NPaneLink::SwitchToVisitedLocalFolder(const std::optional<std::string>& path, NFileBrowser* brws)
{
    NFileBrowserPane* pane = Bind(brws);
    if (pane == nullptr) return;
    // A missing path stands for the list of volumes, which has no path of its own.
    if (path)
        MoveLocal(pane, QString::fromStdString(*path));
    else
        iDocument.FillVolumeList(pane);
}

void NPaneLink::FillVolumeList(NFileBrowser* brws)
{
    if (NFileBrowserPane* pane = Bind(brws)) iDocument.FillVolumeList(pane);
}

void NPaneLink::SwitchToVisitedRemoteFolder(const XString& path, NFileBrowser* brws)
{
    if (NFileBrowserPane* pane = Bind(brws)) iDocument.SwitchToVisitedRemoteFolder(path.Value, pane);
}

void NPaneLink::GoFolderUp(int32_t tag)
{
    // Called for its effect, not its result: in a window it gives the side's view a pane, so that
    // the document has one to find under the tag.
    Bind(PaneForTag(tag));
    NDocumentPane* pane = iDocument.Browser(tag);
    if (pane == nullptr) pane = iDocument.SelectedBrowser();
    if (pane == nullptr) return;
    // The order matters: a remote pane goes up on the server, a local pane inside an archive goes
    // up within it, and only an ordinary local folder gets its parent worked out below.
    if (pane->Type() == BT_REMOTE) {
        iDocument.GoRemoteFolderUp(pane);
        return;
    }
    if (pane->ContainsZipListing()) {
        iDocument.GoZipFolderUp(pane);
        return;
    }
    auto* real = dynamic_cast<NFileBrowserPane*>(pane);
    if (real == nullptr || pane->iCurrentPathString.isEmpty()) return;
    QString parent = pane->iCurrentPathString;
    const int slash = parent.lastIndexOf('/');
    // "/srv/www" has its last slash at 4 and gives "/srv"; "/srv" has it at 0 and gives "/". A
    // path without a slash yields -1 and also ends at "/".
    parent = slash <= 0 ? "/" : parent.left(slash);
    MoveLocal(real, parent);
}

void NPaneLink::ChangeDirByCombo(int32_t tag, const std::string& path)
{
    NFileBrowser* brws = PaneForTag(tag);
    // An empty path is ignored. A local path is then listed directly, without the MirrorLocalMove
    // step that MoveLocal adds.
    if (brws == nullptr || path.empty()) return;
    if (brws->Type() == BT_REMOTE)
        SwitchToVisitedRemoteFolder(XString(path.c_str()), brws);
    else
        FillFileListFromDir(brws, path);
}

void NPaneLink::RefreshOne(int32_t tag)
{
    if (NFileBrowser* brws = PaneForTag(tag)) RefreshBrowser(brws, true);
}

void NPaneLink::StopFtp(NFileBrowser* brws)
{
    if (NFileBrowserPane* pane = Bind(brws)) iDocument.Stop(pane);
}

void NPaneLink::DisconnectFtp(NFileBrowser* brws)
{
    if (NFileBrowserPane* pane = Bind(brws)) iDocument.Stop(pane, true);
}

void NPaneLink::RetryConnection(NFileBrowser* brws)
{
    // Both the set of hooks and the single hook may be missing; the request is then dropped. The
    // other window requests below follow the same pattern.
    if (iWindow && iWindow->retryConnection) iWindow->retryConnection(brws);
}

void NPaneLink::CloseTabOf(NFileBrowser* brws)
{
    if (iWindow && iWindow->closeTabOf) iWindow->closeTabOf(brws);
}

void NPaneLink::SetSynchroBrowsing(bool on)
{
    // The document's flag changes even without a window; the hook only passes the news on.
    iDocument.iSynchroBrowsing = on;
    if (iWindow && iWindow->synchroChanged) iWindow->synchroChanged(on);
}

void NPaneLink::CloseTab()
{
    if (iWindow && iWindow->closeTab) iWindow->closeTab();
}

void NPaneLink::ShowContextMenu(NFileBrowser* brws, int globalX, int globalY)
{
    if (iWindow && iWindow->contextMenu) iWindow->contextMenu(brws, globalX, globalY);
}

bool NPaneLink::SynchroBrowsing() const
{
    return iDocument.iSynchroBrowsing;
}

void NPaneLink::NFileBrowserDeallocated(NFileBrowser* brws)
{
    // The sides are cleared before the early return, as a view can be a side without having a
    // pane.
    if (iLeft == brws) iLeft = nullptr;
    if (iRight == brws) iRight = nullptr;
    // PaneOf and not Bind, which in a window would attach a new pane to a view that is going away.
    NFileBrowserPane* pane = PaneOf(brws);
    if (pane == nullptr) return;
    // The document drops its pointer before the pane is destroyed, while the other side keeps its
    // pane.
    if (iDocument.iLBrws == pane) iDocument.SetPanes(nullptr, iDocument.iRBrws);
    if (iDocument.iRBrws == pane) iDocument.SetPanes(iDocument.iLBrws, nullptr);
    // The queue's rows must not point at a pane that is gone.
    RemoveFileBrowser(brws);
    // This destroys the pane, whose destructor still clears the view's probes, so the view has to
    // report its end while its members are alive. It must also come after RemoveFileBrowser, which
    // looks the pane up here.
    iPanes.erase(brws);
}

void NPaneLink::StopTasks(NFileBrowser* brws)
{
    ITransferManager* manager = iDocument.TransferManager();
    // A view without a pane has nothing queued, so none is made for it.
    if (NFileBrowserPane* pane = PaneOf(brws); pane != nullptr && manager != nullptr)
        manager->StopTasks(pane);
}

void NPaneLink::StopLocal(NFileBrowser* brws)
{
    NFileBrowserPane* pane = PaneOf(brws);
    if (pane == nullptr) return;
    pane->iLocalCounter.RequestStop(); // a folder-size count marks what it did not reach
    iDocument.Stop(pane, true);
}

int32_t NPaneLink::Session() const
{
    return iDocument.iSession;
}

int32_t NPaneLink::RemoveFileBrowser(NFileBrowser* brws)
{
    ITransferManager* manager = iDocument.TransferManager();
    NFileBrowserPane* pane = PaneOf(brws);
    // The result is 0 when there is no pane or no transfer manager to ask.
    return pane != nullptr && manager != nullptr ? manager->RemoveFileBrowser(pane) : 0;
}

NFileBrowser* NPaneLink::PaneForTag(int32_t tag) const
{
    // Tag 10 is the right side and any other value the left. Both are null until SetLeftBrowser or
    // SetRightBrowser has been called.
    return tag == 10 ? iRight : iLeft;
}

void NPaneLink::SetLeftBrowser(NFileBrowser* brws)
{
    iLeft = brws;
    // Bind may have attached the view by its own side flag; this later SetPanes has the last word.
    // The other side is only looked up, so no pane is made for it.
    if (NFileBrowserPane* pane = Bind(brws)) iDocument.SetPanes(pane, iRight ? PaneOf(iRight) : nullptr);
}

void NPaneLink::SetRightBrowser(NFileBrowser* brws)
{
    iRight = brws;
    // A null view clears iRight, but Bind then returns null and the document keeps its panes.
    if (NFileBrowserPane* pane = Bind(brws)) iDocument.SetPanes(iLeft ? PaneOf(iLeft) : nullptr, pane);
}

// A window's sides are its selected panes; otherwise the document's.
NFileBrowser* NPaneLink::LeftBrowser() const
{
    if (iWindow) return iLeft;
    auto* pane = dynamic_cast<NFileBrowserPane*>(iDocument.iLBrws);
    return pane != nullptr ? pane->View() : nullptr;
}

NFileBrowser* NPaneLink::RightBrowser() const
{
    if (iWindow) return iRight;
    auto* pane = dynamic_cast<NFileBrowserPane*>(iDocument.iRBrws);
    return pane != nullptr ? pane->View() : nullptr;
}

void NPaneLink::DelayedConnectFtpClientForBrowser(NFileBrowser* brws)
{
    if (NFileBrowserPane* pane = Bind(brws)) iDocument.DelayedConnectFtpClientForBrowser(pane);
}

void NPaneLink::WindowDidBecomeKey()
{
    if (iWindow && iWindow->becameKey) iWindow->becameKey();
}

void NPaneLink::ShowTQNotificationForBrowser(NFileBrowser* brws, int32_t count, bool download)
{
    if (iWindow && iWindow->queued) iWindow->queued(brws, count, download);
}

void NPaneLink::ShowDragHint(bool show)
{
    if (iWindow && iWindow->dragHint) iWindow->dragHint(show);
}

void NPaneLink::FillPreviewLocalInfo(NFileBrowser* brws, NFileBrowserRow* row)
{
    // One hook serves three cases, told apart by the last argument: 0 for a local row, 1 for a
    // remote row and 2 for a batch, where view and row are null.
    if (iWindow && iWindow->preview) iWindow->preview(brws, row, 0);
}

void NPaneLink::FillPreviewRemoteInfo(NFileBrowser* brws, NFileBrowserRow* row)
{
    if (iWindow && iWindow->preview) iWindow->preview(brws, row, 1);
}

void NPaneLink::FillPreviewBatch()
{
    if (iWindow && iWindow->preview) iWindow->preview(nullptr, nullptr, 2);
}

bool NPaneLink::QuickLookShown() const
{
    return NQLPreviewMokt::QuickLookShown();
}

void NPaneLink::QuickLookSelectionChanged(NFileBrowser* brws)
{
    // Without a shared preview the change of selection is ignored; asking does not open one.
    if (NQLPreviewMokt* preview = NQLPreviewMokt::Shared()) preview->SelectionDidChanged(brws);
}

void NPaneLink::QuickLookPreviewPath(const std::string& path)
{
    if (NQLPreviewMokt* preview = NQLPreviewMokt::Shared())
        preview->PreviewNextforPath(QString::fromStdString(path));
}

void NPaneLink::QuickLookToggle(NFileBrowser* brws)
{
    if (NQLPreviewMokt* preview = NQLPreviewMokt::Shared()) preview->ToggleForSelection(brws);
}

bool NPaneLink::WindowShouldClose(bool flag)
{
    // Without a hook the base class decides, and only then does the flag count.
    return iWindow && iWindow->shouldClose ? iWindow->shouldClose() : NPaneDelegate::WindowShouldClose(flag);
}

// ------------------------------------------------------------ archives

void NFileBrowserPane::ZipFolderShown()
{
    // This must run before the next line, as the view still holds the previous state. A view with
    // a folder and a pane without one means the archive was just left. A flag already set is kept
    // until LocalFolderShown uses it.
    iArchiveLeft = iArchiveLeft || (iView->iZipFolder && !iZipFolderShown);
    iView->iZipFolder = iZipFolderShown;
    if (!iZipFolderShown) return;
    // The archive's path is decoded as a file name of this system, while the folder inside it is
    // passed on as raw bytes.
    if (iView->iPathSelector != nullptr)
        iView->iPathSelector->FillZipFolderInCombo(QFile::decodeName(iZipArchiveShown.c_str()),
                                                   QByteArray::fromStdString(*iZipFolderShown), QString());
    if (iView->iBackFwd != nullptr)
        iView->iBackFwd->AddPathForZip(QString::fromStdString(*iZipFolderShown),
                                       QFile::decodeName(iZipArchiveShown.c_str()));
}

void NFileBrowserPane::ShowZipChildren(const std::string& name, const CFileInfoList& listing)
{
    NFileBrowserRow* row = iView->GetRowNamed(QString::fromStdString(name));
    // The listing may come after the row has gone or lost its children; it is then dropped.
    if (row == nullptr || !row->iChildren) return;
    // A copy, because the caller's list is const and UpdateChildren takes one it may change.
    CFileInfoList children(listing);
    row->UpdateChildren(&children);
    // The stored selection waits until no subfolder listing is outstanding; before that, some of
    // its rows may not exist yet.
    if (iView->WaitingListCount() == 0 && iView->IsStoredSelectionInternally())
        iView->RestoreSelectionInternally();
}

void NFileBrowserPane::SubfolderListingReady(bool)
{
    ROzoClient* client = iFtp.get();
    // The client's first parameter names the folder that was listed. When it is empty there is no
    // row to give the entries to.
    if (client == nullptr || client->iParam1.GetLength() == 0) return;
    // The entries are moved out of the client, so one reply can fill the rows only once.
    CFileInfoList listing(std::move(client->iListing));
    GiveDisplayNames(listing);
    iView->SubfolderListingReady(QString::fromUtf8(client->iParam1.Value), &listing);
    if (iView->WaitingListCount() == 0 && iView->IsStoredSelectionInternally())
        iView->RestoreSelectionInternally();
}

void NFileBrowserPane::setIRemoteZip(bool flag)
{
    NDocumentPane::setIRemoteZip(flag);
    // Pane, view and the tab's upload button have to agree, so change the flag through this method
    // and not in one place alone.
    iView->iRemoteZip = flag;
    if (iView->iBrowserTab != nullptr) iView->iBrowserTab->SetZipUploadButton(flag);
}

void NPaneLink::UploadZipFile(NFileBrowser* brws)
{
    if (NFileBrowserPane* pane = Bind(brws)) iDocument.UploadZipFile(pane);
}

bool NPaneLink::ListZipFolderForRow(NFileBrowser* brws, const std::string& folder, const std::string& rowName)
{
    NFileBrowserPane* pane = Bind(brws);
    // False without a pane, and the document is then not asked.
    return pane != nullptr && iDocument.GetZipListingForExpanding(pane, folder, rowName);
}
