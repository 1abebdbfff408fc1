/*
 * Runs one connection window: it joins the document, the link to its panes and the window
 * controller, connects panes to servers, and keeps the trace drawer and raw console on the right
 * pane. The constructor installs the callbacks through which panes and the address book reach the
 * window, and makeWindowControllers later builds the window itself. Connections from the command
 * line, a drop, a retry or a restored pane meet in ConnectPane. The window can be absent before
 * that build and after its closing, which is why so many methods test iWindow first.
 * AttachTraceDrawer has to follow changes of the drawer or of the pane it should show.
 */
#include "window/NWindowDocument.h"

#include "services/NPrefs.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPoint>
#include <QTextEdit>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdlib>
#include <sys/stat.h>

#include "MyDocumentController.h"
#include "NWindowHooks.h"
#include "addressbook/NConnectionHooks.h"
#include "addressbook/NABModels.h"
#include "platform/ui/PWindowPlace.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "document/NDocument.h"
#include "document/NConnectionWindows.h"
#include "document/NFileBrowserPane.h"
#include "services/NWindowSheets.h"
#include "window/WndControllerBB.h"
#include "engine/EServerProtocol.h"
#include "engine/ServerURL.h"
#include "ProtocolTable.h"
#include "viewers/NRawTextView.h"
#include "viewers/NTrace.h"
#include "window/NMainToolbar.h"
#include "window/NSelectItems.h"
#include "window/NTabs.h"
#include "window/NWindowSideBar.h"
#include "window/NWindowPreview.h"
#include "window/WndController.h"

NWindowDocument::NWindowDocument()
    : iDocument(std::make_unique<NDocument>()), iLink(std::make_unique<NPaneLink>(*iDocument))
{
    // Each new document assigns these shared hooks again. The handlers capture no document, so
    // they go on working after this one is gone.
    InstallConnectionHooks();
    // The saved setting only seeds the document; the synchroChanged hook below writes later
    // changes back, so the next window starts with the latest choice.
    if (NPrefs* prefs = NPrefs::Shared()) iDocument->iSynchroBrowsing = prefs->SynchroBrowsing();
    NPaneLink::SWindowHooks hooks;
    hooks.shouldClose = [this] { return WindowShouldClose(false); };
    hooks.becameKey = [this] { WindowDidBecomeKey(); };
    hooks.closeTab = [this] { CloseTab(); };
    hooks.retryConnection = [this](NFileBrowser* pane) { RetryConnection(pane); };
    // The strip is found through the pane itself, and its last tab is kept: with a count of 1
    // nothing is removed.
    hooks.closeTabOf = [](NFileBrowser* pane) {
        auto* strip = pane != nullptr ? dynamic_cast<NTabs*>(pane->iTabs) : nullptr;
        if (strip != nullptr && strip->Count() > 1) strip->RemoveTabWithBrowser(pane);
    };
    hooks.queued = [this](NFileBrowser* pane, int32_t count, bool download) {
        if (iWindow) iWindow->ShowTQNotificationForBrowser(pane, count, download);
    };
    hooks.dragHint = [this](bool show) {
        if (!iWindow) return;
        if (show)
            iWindow->ShowPopupAfter(3);
        else
            iWindow->ShowPopup(false);
    };
    hooks.contextMenu = [this](NFileBrowser* pane, int x, int y) { ShowContextMenu(pane, QPoint(x, y)); };
    // Kind 0 fills the preview for a local row and 1 for a remote one; with another kind the batch
    // is shown and pane and row are not used.
    hooks.preview = [this](NFileBrowser* pane, NFileBrowserRow* row, int kind) {
        NWindowPreview* preview = iWindow ? iWindow->Preview() : nullptr;
        if (preview == nullptr) return;
        if (kind == 0)
            preview->FillPreviewLocalInfo(pane, row);
        else if (kind == 1)
            preview->FillPreviewRemoteInfo(pane, row);
        else
            preview->FillPreviewBatch();
    };
    hooks.previewProgress = [this](NFileBrowser* pane, const QString& text) {
        if (NWindowPreview* preview = iWindow ? iWindow->Preview() : nullptr)
            preview->FtpTask_Progress(pane, text);
    };
    // The answer is the preview's own, and false when there is no preview.
    hooks.previewEnded = [this](NFileBrowser* pane) {
        NWindowPreview* preview = iWindow ? iWindow->Preview() : nullptr;
        return preview != nullptr && preview->FtpTask_CommandFinished(pane);
    };
    hooks.previewCopy = [this](NFileBrowser* pane, const std::optional<std::string>& copy) {
        if (NWindowPreview* preview = iWindow ? iWindow->Preview() : nullptr)
            preview->FtpTask_Copy(pane, copy);
    };
    hooks.synchroChanged = [](bool on) {
        if (NPrefs* prefs = NPrefs::Shared()) prefs->SetSynchroBrowsing(on);
    };
    iLink->ServeWindow(std::move(hooks));
}

NWindowDocument::~NWindowDocument()
{
    // The tabs may outlive this document, so they let go of their panes while the link and the
    // document still exist. The link goes next because it was built on the document.
    if (iWindow)
        for (NTabs* tabs : {iWindow->iLTab(), iWindow->iRTab()})
            tabs->DetachPanes();
    iLink.reset();
    iDocument.reset();
}

void NWindowDocument::makeWindowControllers()
{
    // A second call keeps the window that is there, so the document has one at a time.
    if (iWindow) return;
    const std::optional<CServerInfo> server = CommandLineServer();
    // A window for an address on the command line comes back as any other
    // window of a start: at its saved place, size and split.
    auto* window = new WndController(iLink.get(), false);
    // Closing deletes the widget instead of hiding it; the destroyed signal connected below then
    // closes the document.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("ConnectionWindow");
    iWindow = window;
    // The sheets are made on the new window, and the document gets only a plain pointer to them,
    // so this object has to keep them while the document uses them.
    iSheets = std::make_unique<NWindowSheets>(window);
    iDocument->SetSheetHost(iSheets.get());
    iDocument->iPopupMessage = [this](const char* key) {
        if (iWindow) iWindow->ShowPopupMsg(key);
    };
    iDocument->iCloudLinks = [this](const QString& links, bool mail) { CloudLinksReady(links, mail); };
    // A downloaded remote archive opens in a new local tab of the selected side.
    iDocument->iAddLocalTab = [this](const QString& title, const QString& folder) -> NDocumentPane* {
        NFileBrowser* selected = iWindow ? iWindow->SelectedBrowser() : nullptr;
        auto* strip = selected != nullptr ? dynamic_cast<NTabs*>(selected->iTabs) : nullptr;
        NFileBrowser* view = CreateNewTab(title, strip, true, folder.toStdString());
        if (view == nullptr) return nullptr;
        strip->SetTitleForTabWithBrowser(view, title);
        return iLink->Bind(view);
    };
    // Servers dragged from the address book connect the pane they land on.
    window->setAcceptDrops(true);
    // The filter is what brings the window's drag and drop events to eventFilter below.
    window->installEventFilter(this);
    if (NWindowHooks::Shared().installMenuBar) NWindowHooks::Shared().installMenuBar(window);
    // The window gives its number back itself; its closing closes the document.
    QObject::connect(window, &QObject::destroyed, this, [this] { close(); });
    addWindowController(window);
    QObject::connect(window, &WndController::DrawersChanged, this, [this] { AttachTraceDrawer(); });
    AttachTraceDrawer(); // a trace drawer restored open
    // The address-book drawer's side bar, owned by the window.
    new NWindowSideBar(this, window);
    if (server) {
        const CServerInfo record = *server;
        // Connecting waits for the event loop, so it starts after the window is fully set up. The
        // lambda holds its own copy of the record, and with this document as the context the call
        // is dropped if the document goes first.
        QTimer::singleShot(0, this, [this, record] { ConnectRightPane(record); });
    }
}

// The document is told of the closing, and the answer is yes in each case: nothing here keeps the
// window open.
bool NWindowDocument::WindowShouldClose(bool)
{
    iDocument->WindowShouldClose();
    return true;
}

void NWindowDocument::SaveWindowSettings(int number)
{
    if (iWindow) iWindow->SaveWindowSettings(static_cast<uint32_t>(number));
}

void NWindowDocument::ConnectRightPane(const CServerInfo& server)
{
    if (!iWindow) return;
    // The strip shown on the right of the window is side 1: the split view
    // puts side 2's container before its divider.
    NTabs* right = iWindow->iLTab();
    // With no selected tab this passes null, which ConnectPane ignores.
    ConnectPane(right->SelectedTab() ? right->SelectedTab()->FBrowser() : nullptr, server);
}

// The pane's type, start folder and selection are set first and the connection is started after
// them, so that it finds them in place. Keep that order when adding a step.
void NWindowDocument::ConnectPane(NFileBrowser* pane, const CServerInfo& server, const QString& favorPath,
                                  bool folder)
{
    if (!iWindow || !pane) return;
    NFileBrowserPane* side = Bind(pane);
    std::string changeDir, select;
    NConnectionWindows::SplitFavoredPath(favorPath.toStdString(), folder, changeDir, select);
    // The flag goes up only when the favourite's path leaves an item to select; a plain folder
    // gives just the folder to enter.
    if (!select.empty()) {
        side->SetSelectRemoteOn(QString::fromStdString(select));
        side->iUseSelectRemoteOn = true;
    }
    // Set even when empty, which replaces a folder given for an earlier connection of this pane.
    side->SetChangeDirAfterLogin(QString::fromStdString(changeDir));
    side->SetType(BT_REMOTE);
    pane->SetConnectInfo(server); // the window's title names the pane's server
    const QString address = QString::fromUtf8(server.iAddr.Value ? server.iAddr.Value : "");
    // The pane may sit in either strip, so both are asked to set the title.
    for (NTabs* tabs : {iWindow->iLTab(), iWindow->iRTab()})
        tabs->SetTitleForTabWithBrowser(pane, NFileBrowser::ServerTitle(server));
    iDocument->ConnectFtpClient(side, &server, CT_NEW);
    side->Trace().SetTitle(QStringLiteral("Trace: %1").arg(address));
    AttachTraceDrawer(); // a pane that became remote may be the one to follow
}

void NWindowDocument::ConnectRestoredPane(NFileBrowser* pane, const CServerInfo& server,
                                          const QString& folder)
{
    // A pane that already has a client is left alone, so restoring does not replace a connection.
    // The null test must stay before Bind in this condition.
    if (!iWindow || pane == nullptr || Bind(pane)->iFtp) return;
    ConnectPane(pane, server, folder, true);
}

void NWindowDocument::RetryConnection(NFileBrowser* pane)
{
    // Only a pane that shows local files now is retried; one that is remote keeps its connection.
    if (!iWindow || pane == nullptr || pane->Type() != BT_LOCAL) return;
    // The record is copied because ConnectPane takes it by reference while changing the very pane
    // that holds it.
    const CServerInfo record = Bind(pane)->iConnectInfo;
    // An empty address means the pane has no server to return to.
    if (record.iAddr.GetLength() == 0) return;
    ConnectPane(pane, record, QString(), true);
}

// Only the first of several dropped servers is connected. False means nothing was done, and the
// event filter then passes the drop on.
bool NWindowDocument::DropServers(const QMimeData* data, const QPoint& windowPoint)
{
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    const std::vector<ABObjectID> servers = NABDragInfo::ServersOf(data);
    if (!book || servers.empty() || !iWindow) return false;
    // The pane under the point, else the pane shown on the right.
    NFileBrowser* pane = nullptr;
    // childAt gives the innermost widget, often a part of a pane's view, so the loop climbs the
    // parents until it meets the view or runs out of them.
    for (QWidget* w = iWindow->childAt(windowPoint); w && !pane; w = w->parentWidget())
        if (auto* view = qobject_cast<NBrowserView*>(w)) pane = view->FBrowser();
    if (!pane && iWindow->iLTab()->SelectedTab()) pane = iWindow->iLTab()->SelectedTab()->FBrowser();
    if (!pane) return false;
    ConnectPane(pane, book->Store().CServerInfoOfOryginal(servers.front()));
    return true;
}

bool NWindowDocument::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == iWindow.data()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. Moves
            // are answered too, as Qt asks again while the pointer travels.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData()->hasFormat(NABDragInfo::MimeType())) {
                // The action is forced to copy, so the drag's source is not told to move its
                // servers away.
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drop that connects nothing falls through to the base class.
            if (DropServers(drop->mimeData(), drop->position().toPoint())) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return MyDocument::eventFilter(watched, event);
}

void NWindowDocument::InstallConnectionHooks()
{
    NConnectionHooks& hooks = NConnectionHooks::Shared();
    hooks.makeConnection = [](const CServerInfo& server, bool createNew) {
        MakeConnection(server, createNew);
    };
    hooks.quickConnect = &NWindowDocument::QuickConnectFront;
    hooks.browseForFolder = [](QWidget* window, const CServerInfo& server,
                               std::function<void(const std::string&)> chosen) {
        WndControllerBB::OpenInWindow(window, server, std::move(chosen));
    };
    hooks.frontWindow = []() -> QWidget* {
        NWindowDocument* front = FrontWindow();
        return front != nullptr ? front->WC() : nullptr;
    };
    // Every connection window's toolbar drops or follows its server buttons.
    hooks.serverRemoving = [](int64_t server) {
        // The toolbars know servers by URI, not by number, so the id is translated once before the
        // loop.
        const QString uri = QString::fromStdString(NNewAddrBook::URIForObjectID(server));
        // The list may hold other kinds of document, and a connection document may have no window;
        // both are skipped.
        for (MyDocument* document : MyDocumentController::Shared().documents())
            if (auto* window = dynamic_cast<NWindowDocument*>(document); window && window->WC())
                window->WC()->Toolbar()->ABServerRemoving(uri);
    };
    hooks.serversMoved = [](const std::vector<int64_t>& now, const std::vector<int64_t>& before) {
        // The new order and the former one are handed over together, each as URIs in the order
        // received.
        QStringList uris, previous;
        for (int64_t id : now)
            uris << QString::fromStdString(NNewAddrBook::URIForObjectID(id));
        for (int64_t id : before)
            previous << QString::fromStdString(NNewAddrBook::URIForObjectID(id));
        for (MyDocument* document : MyDocumentController::Shared().documents())
            if (auto* window = dynamic_cast<NWindowDocument*>(document); window && window->WC())
                window->WC()->Toolbar()->ABServerMoved(uris, previous);
    };
    NDocument::sConnectionStarting = [](const CServerInfo& server) {
        // The object's pointer is untyped, so whoever sets it must have stored an ABObjectID. It
        // is null for a server without an address book entry, and then no recent connection is
        // recorded.
        const auto* id = static_cast<const ABObjectID*>(server.GetABObject().get());
        if (NNewAddrBookWindow* book = NNewAddrBookWindow::Shared(); book && id)
            book->Store().StoreRecentConnection(*id);
    };
    NDocument::sRememberLogin = [](const CServerInfo& server, const std::string& user,
                                   const std::string& password) {
        const auto* id = static_cast<const ABObjectID*>(server.GetABObject().get());
        NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
        if (!book || !id) return;
        std::optional<NServerNode> entry = book->Store().GetEntryForObjectID(*id);
        if (!entry) return;
        entry->user = user;
        // The password is stored only once the entry has taken the new user name, so a failed
        // update does not leave a new password beside the old user.
        if (book->Store().UpdateServer(*entry)) book->Store().SetPass(*id, password);
    };
    hooks.frontPaneView = []() -> QWidget* {
        NWindowDocument* front = FrontWindow();
        return front != nullptr ? front->SelectedPaneView() : nullptr;
    };
}

NWindowDocument* NWindowDocument::FrontWindow()
{
    // Front means the first in the controller's list that has a window, so the answer depends on
    // the order of that list.
    for (MyDocument* document : MyDocumentController::Shared().documents())
        if (auto* window = dynamic_cast<NWindowDocument*>(document); window && window->WC()) return window;
    return nullptr;
}

QWidget* NWindowDocument::SelectedPaneView() const
{
    if (!iWindow) return nullptr;
    // This is the strip shown on the right, whichever pane has the focus.
    return iWindow->iLTab()->SelectedTab();
}

// Prefers a remote pane among the two selected tabs, and iLTab when both are equal. With iLTab
// local and iRTab remote it returns iRTab's pane; with both remote, or both local, iLTab's.
// Callers that need a server must therefore still check the type.
NFileBrowserPane* NWindowDocument::SelectedRemotePane()
{
    if (!iWindow) return nullptr;
    NFileBrowser* chosen = nullptr;
    for (NTabs* tabs : {iWindow->iLTab(), iWindow->iRTab()}) {
        NFileBrowser* pane = tabs->SelectedTab() ? tabs->SelectedTab()->FBrowser() : nullptr;
        if (pane && (!chosen || (chosen->Type() != BT_REMOTE && pane->Type() == BT_REMOTE))) chosen = pane;
    }
    return Bind(chosen);
}

NTrace* NWindowDocument::TraceOfSelectedPane()
{
    NFileBrowserPane* side = SelectedRemotePane();
    return side ? &side->Trace() : nullptr;
}

void NWindowDocument::ShowTrace(NTrace* trace)
{
    if (trace) {
        trace->Open();
        trace->Show();
        return;
    }
    // Without a trace of its own the call toggles the drawer, so a second call closes it again; a
    // window with no selected pane is left as it is.
    if (iWindow && iWindow->SelectedBrowser()) iWindow->ToggleDrawer(WndController::WndDrawerTransfers);
}

void NWindowDocument::SelectItems(int tag)
{
    if (iWindow) NSelectItems::SelectItems(tag, iWindow->SelectedBrowser(), iSheets.get());
}

// Ties the raw console to the remote pane the drawer follows, or to none while the drawer is
// closed. It can be called repeatedly: the trace is switched only when it differs, but the binding
// is renewed at each call.
void NWindowDocument::AttachConsole()
{
    NRawTextView* console = iWindow ? iWindow->iRawConsole() : nullptr;
    if (!console) return;
    const bool open = iWindow->iWndDrawerState() & WndController::WndDrawerTransfers;
    NFileBrowserPane* pane = open ? SelectedRemotePane() : nullptr;
    // SelectedRemotePane falls back to a local pane, which has no server to take raw commands.
    if (pane && pane->Type() != BT_REMOTE) pane = nullptr;
    NTrace* trace = pane ? &pane->Trace() : nullptr;
    if (trace != iConsoleTrace) {
        // The old trace gives up the console before the new one gets it, so two traces never share
        // it.
        if (iConsoleTrace) iConsoleTrace->SetRawCmdField(nullptr);
        iConsoleTrace = trace;
        if (trace) trace->SetRawCmdField(console);
    }
    // Closing is announced before the binding is replaced and opening after it, so the console
    // opens with its new pane already set.
    if (!open && console->IsDisplayed()) console->DrawerWillClose();
    std::optional<NRawTextView::SBinding> binding;
    if (pane) {
        // The callbacks keep the pane's number instead of a pointer, because they run later, when
        // the pane may be gone or no longer selected.
        const uint32_t id = pane->View()->BrowserId();
        binding = NRawTextView::SBinding{
            id, CapabilitiesOf(pane->iConnectInfo.iProtocol).speaksSsh,
            [this, id](const std::string& line) {
                NFileBrowserPane* side = SelectedRemotePane();
                // The line is sent only if the selected pane is still the one the console was
                // bound to and is still connected. A line typed for pane 3 is dropped, not sent to
                // pane 4's server.
                if (!side || side->View()->BrowserId() != id || side->Type() != BT_REMOTE || !side->iFtp)
                    return;
                iDocument->BeginAsyncCommand(WENX_CMD_RAW_CONSOLE, line.c_str(), side);
            },
            [this, id] {
                // The other strip's pane takes the keys.
                for (NTabs* tabs : {iWindow->iLTab(), iWindow->iRTab()})
                    if (NBrowserView* view = tabs->SelectedTab();
                        view && view->FBrowser() && view->FBrowser()->BrowserId() != id && view->Browser())
                        view->Browser()->setFocus();
            }};
    }
    // With no remote pane an empty binding is passed, which replaces the former pane's.
    console->SetBrowser(std::move(binding));
    if (open && !console->IsDisplayed()) console->DrawerWillOpen();
}

void NWindowDocument::AttachTraceDrawer()
{
    // The console comes first, ahead of the early return: its binding may need renewing although
    // the drawer's trace is the same.
    AttachConsole();
    NTrace* wanted = nullptr;
    // A trace is chosen only if the window exists and the drawer is open, so a non-null result
    // also vouches for iWindow below.
    if (iWindow && (iWindow->iWndDrawerState() & WndController::WndDrawerTransfers))
        wanted = TraceOfSelectedPane();
    if (wanted == iDrawerTrace) return;
    // The view is taken from the old trace before the new one gets it; otherwise both would write
    // into the same text.
    if (iDrawerTrace) iDrawerTrace->SetTextField(nullptr);
    iDrawerTrace = wanted;
    if (wanted)
        wanted->SetTextField(iWindow->iTextView1());
    else if (iWindow)
        iWindow->iTextView1()->clear();
}

void NWindowDocument::WindowDidBecomeKey()
{
    AttachTraceDrawer();
}

// True when text begins with the scheme of a protocol ("sftp://").
static bool NamesAProtocol(const QString& text)
{
    for (const SProtocol& row : Protocols())
        if (row.scheme != nullptr && text.startsWith(QString::fromLatin1(row.scheme) + QStringLiteral("://")))
            return true;
    return false;
}

// Hands out the first address among the arguments once per run, so only one window connects to it.
// Until such an argument is found, each new window looks again.
std::optional<CServerInfo> NWindowDocument::CommandLineServer()
{
    static bool taken = false;
    if (taken) return std::nullopt;
    const QStringList args = QCoreApplication::arguments();
    // Argument 0 is the program itself.
    for (int i = 1; i < args.size(); ++i) {
        const QString& text = args[i];
        if (!NamesAProtocol(text)) continue;
        // Marked as taken before it is parsed, so an address that fails to parse is used up too,
        // and no later argument is tried in its place.
        taken = true;
        return ServerFromUrl(text);
    }
    return std::nullopt;
}

std::optional<CServerInfo> NWindowDocument::ServerFromUrl(const QString& url)
{
    QByteArray text = url.toUtf8();
    // ftps:// is FTP with explicit TLS; the address itself reads as ftp://.
    const bool tls = text.startsWith("ftps://");
    if (tls) text.remove(3, 1);
    XString host, user, password, path, port;
    uint8_t protocol = 0;
    if (!DecomposeServerUrl(text.constData(), &host, &protocol, &user, &password, &path, &port))
        return std::nullopt;
    CServerInfo server;
    std::string address = host.Value ? host.Value : "";
    // The port stays part of the address, as in "host:2121", while the name shown for the server
    // is the host alone.
    if (port.GetLength() > 0) address += std::string(":") + port.Value;
    server.iAddr = address.c_str();
    server.iName = CString(host.Value ? host.Value : "", kPStringEncodingUTF8);
    server.iUser = user.GetLength() > 0 ? user.Value : "anonymous";
    const char* fromEnvironment = std::getenv("TARVO_FTP_PASSWORD");
    // A password in the address comes first, then the environment variable, then an empty one.
    server.iPass = password.GetLength() > 0 ? password.Value : (fromEnvironment ? fromEnvironment : "");
    server.iProtocol = int16_t(ProtocolOfScheme(tls ? "ftps" : (protocol == 1 ? "sftp" : "ftp")));
    server.iPassive = true;
    std::string folder = path.GetLength() > 0 ? path.Value : "";
    // An FTP address's path begins in the login folder; an SFTP address's
    // path begins at the server's root ("sftp://host/srv/data" is /srv/data,
    // "sftp://host//srv/data" too), unless it begins with "~/".
    if (CapabilitiesOf(server.iProtocol).speaksSsh && !folder.empty()) {
        // For SFTP "~/docs" becomes "docs", relative to the login folder, "srv/data" becomes
        // "/srv/data", and "/srv/data" stays as it is. The order matters: tested later, "~/docs"
        // would get a slash in front.
        if (folder.rfind("~/", 0) == 0)
            folder.erase(0, 2);
        else if (folder[0] != '/')
            folder = "/" + folder;
    }
    // An address without a path leaves the record's remote folder at its default.
    if (!folder.empty()) server.iRemote = CString(folder.c_str(), kPStringEncodingUTF8);
    return server;
}

NFileBrowserPane* NWindowDocument::Bind(NFileBrowser* brws)
{
    return iLink->Bind(brws);
}

MyDocument* MakeConnectionWindowDocument()
{
    // The new document has no window yet; makeWindowControllers builds it.
    return new NWindowDocument;
}
