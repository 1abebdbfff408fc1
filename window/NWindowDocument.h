#pragma once
// NWindowDocument: one connection window as the application keeps it: the
// connection document (NDocument) that runs the panes' commands, the
// window's sheets, and the window controller with its two sides of tab
// strips. The panes' delegate is the window's link (NPaneLink); the window
// installs on it what it adds (its closing, its trace drawer).
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MyDocument.h"
#include "window/WndController.h"

class NDocument;
struct SCompareResult;
class NDocumentPane;
class NFileBrowserPane;
class NPaneLink;
class NWindowSheets;
class WndController;
class CServerInfo;
class NTabs;
class NTrace;
class QAction;
class QMenu;
class QFileDialog;
class QMimeData;
class QUrl;
class QPoint;

class NFileBrowser;
class NFileBrowserRow;
struct SMenuFacts;
struct SPaneItem;

class NWindowDocument : public MyDocument {
public:
    NWindowDocument();
    ~NWindowDocument() override;

    bool IsConnectionDocument() const override { return true; }
    void makeWindowControllers() override;
    bool WindowShouldClose(bool quitting) override;
    void SaveWindowSettings(int number) override;
    // The appearance changed: the window recolours itself.
    void ThemeHasChanged(bool dark) override;

    // ---- panes that follow the preferences (NWindowRefresh.cpp) ----
    // Flags: which panes are refreshed.
    static constexpr uint32_t kRefreshLocal = 0x1;
    static constexpr uint32_t kRefreshRemote = 0x2;
    static constexpr uint32_t kRefreshLeft = 0x4;  // every pane of the left strip (iLTab)
    static constexpr uint32_t kRefreshRight = 0x8; // every pane of the right strip (iRTab)
    static constexpr uint32_t kRefreshWindow = 0x10;
    static constexpr uint32_t kRefreshThemeButtons = 0x80;
    static constexpr uint32_t kRefreshLeftFont = 0x200;  // the list font of the left strip's panes
    static constexpr uint32_t kRefreshRightFont = 0x400; // the list font of the right strip's panes
    void RefreshBrowsers(uint32_t flags) override { RefreshBrowsers(flags, true); }
    // Every pane's trace starts again; the chosen panes read their folders
    // again (readFolders: a forced refresh) and re-apply their columns.
    void RefreshBrowsers(uint32_t flags, bool readFolders);

    NDocument* Document() const { return iDocument.get(); }
    WndController* WC() const { return iWindow.data(); }
    // Connects the selected pane of the strip shown on the right to the server.
    void ConnectRightPane(const CServerInfo& server);
    // Connects the pane to the server (the pane becomes remote). A favoured
    // path: the folder to change to after the login, with folder NO its last
    // component the item to select in its parent.
    void ConnectPane(NFileBrowser* pane, const CServerInfo& server, const QString& favorPath = QString(),
                     bool folder = false);
    // Connects a remote tab brought back from the last session, unless the
    // pane was given a connection since it came back: that one stays.
    void ConnectRestoredPane(NFileBrowser* pane, const CServerInfo& server, const QString& folder);
    // Shows a local path in the pane: the folder itself, or (folder NO) its
    // parent with the path's item selected.
    void ShowLocalPath(NFileBrowser* pane, const QString& path, bool folder);
    // Address-book servers dropped on the window: the first connects the
    // pane under the drop point. False when the drop carries none.
    bool DropServers(const QMimeData* data, const QPoint& windowPoint);
    // The front connection window, or null when there is none.
    static NWindowDocument* FrontWindow();
    // The address book's and quick connect's way to the windows
    // (addressbook/NConnectionHooks); each window installs it again.
    static void InstallConnectionHooks();
    // Chooses or makes the window and pane for a connection (server) or a
    // local folder (no server, path), and connects or shows it:
    // - unless createNew (or gScriptRequest), the front-most window whose pane for connections
    //   (or pane) is local and idle takes it;
    // - otherwise a new tab beside the front window's pane for connections
    //   (or beside pane), or a new window when there is none or a script
    //   waits for one (gScriptRequest).
    // With a server, a path /a/b/c changes to /a/b and selects c after the
    // login (folder: changes to /a/b/c). The pane used, or null.
    static NFileBrowser* MakeConnection(const CServerInfo* server, const QString& path, bool folder,
                                        bool createNew, NFileBrowser* pane);
    // The same without a path or a pane; the pane's window, or null.
    static NWindowDocument* MakeConnection(const CServerInfo& server, bool createNew);
    // The window whose strips hold the pane, or null.
    // A pane whose connection failed connects again with the record it tried.
    void RetryConnection(NFileBrowser* pane);
    static NWindowDocument* WindowOf(const NFileBrowser* pane);
    // The document's side of a pane of this window.
    NDocumentPane* DocumentPaneOf(NFileBrowser* pane);
    // Quick connect: the pane shown on the right, or a new tab of its strip;
    // a pane with an open session asks first (new tab, replace, cancel).
    void QuickConnect(const CServerInfo& server, bool newTab);
    // Quick connect in the front connection window (a new window without one).
    static void QuickConnectFront(const CServerInfo& server, bool newTab);
    // The trace of the window's remote pane (the selected pane when none is
    // remote); null before the window has panes.
    NTrace* TraceOfSelectedPane();
    // The document's side of that pane (bound on first use); null without panes.
    NFileBrowserPane* SelectedRemotePane();
    // The Trace command: a trace opens as a window of its own; without one,
    // a window with a selected pane opens or closes its trace drawer.
    void ShowTrace(NTrace* trace);
    // Encrypt: on the selected local pane's chosen rows (NWindowEncrypt.cpp):
    // decrypts when every chosen file is an ".enc" file, else encrypts.
    void Encrypt(bool contextMenu);
    // The selection commands on the selected pane (tags of NSelectItems).
    void SelectItems(int tag);
    // ---- window commands on the selected pane (NWindowDocumentCommands.cpp) ----
    // contextMenu: the command came from the pane's context menu and acts
    // on the rows it was opened on; otherwise on the selection.
    // The folder's listing in the pane's text viewer: a remote folder's
    // cached raw listing, a local folder as `ls -la` prints it, a pane
    // showing the volumes a short notice. refresh: only a viewer already
    // open takes the new text.
    void ShowFileListing(bool refresh = false);
    // The file manager shows the chosen rows of a local pane.
    void ShowInFinder(bool contextMenu = false);
    // A droplet of the first chosen remote row, saved where the user
    // chooses (NWindowDroplets.cpp).
    void CreateDroplet(bool contextMenu = false);
    // A droplet of the remote pane's own folder.
    void MakeVF();
    // Makes the droplet (launcher path, server, remote item, overwrite); the
    // application installs it.
    static std::function<bool(const std::string& path, const CServerInfo& server, const std::string& item,
                              bool overwrite)>
        sCreateDroplet;
    // The save panel of a droplet while it is up.
    QPointer<QFileDialog> iDropletPanel;
    // Folder sizes of the chosen rows.
    void CalcDirSize(bool contextMenu = false);
    // Get Info windows of the chosen rows of the selected pane.
    void GetInfo(bool contextMenu = false);
    // The information window of one row of the pane (the preview drawer's button).
    void GetInfoOfRow(NFileBrowser* pane, NFileBrowserRow* row);
    // The chosen rows of the selected pane edited in their editors (tag 4),
    // in the hex editor, or viewed.
    void EditFiles(int tag, bool hex, bool contextMenu = false);
    void ViewFiles(bool contextMenu = false);
    // The find window of the selected pane.
    void FindFile();
    // Two local folders or files of the selected pane, or one of each
    // local pane, in a new comparison window.
    void CompareFiles();
    // The pane's bookmark keeps its folders: tag 2 the remote folder and the
    // opposite local one, other tags the local folder only.
    void DefaultFolder(int tag);
    // Drawers: tag 8 the side bar, 7 the preview, 1 the trace.
    void TogglePreview(int tag);
    // A new folder in the selected pane, its name edited in place.
    void NewFolder();
    void ShowTM();
    void ShowBatch();
    // The first chosen local folder becomes an observed folder.
    void AddObservedFolder(bool contextMenu = false);
    // The selected pane's tab closes (never the last one of its side).
    void CloseTab();
    // A new local tab on the selected pane's side, at its folder.
    void NewTab();
    // Adds a tab to the strip; the new tab's pane.
    static NFileBrowser* CreateNewTab(const QString& title, NTabs* strip, bool local,
                                      const std::optional<std::string>& path = std::nullopt);
    // A free name for a new folder in the pane: "NewFold", else "NewFold 1"
    // to "NewFold 97"; none when all of them are taken.
    static std::optional<QString> GetRemoteNewFolderName(const NFileBrowser& pane);
    // How the file manager is asked to show items (tests watch it).
    static void RevealInFileManager(const QStringList& uris);

    // ---- links (NWindowLinks.cpp) ----
    // The links of the pane's chosen rows (null: the selected pane; the
    // context menu's rows or the selection), as NDocument builds them.
    std::optional<QString> LinksOfChosenItems(bool http, QUrl* url, bool user, NFileBrowser* pane = nullptr,
                                              bool contextMenu = false);
    // Copy Path and Copy URL: the links go to the clipboard. A positive tag
    // (a menu item) asks for web addresses, signed links on S3; a pane as
    // sender, or tag 0, for protocol links; tag 19 is the context menu's.
    // option: the Alt key is held: links carry the user name.
    void CopyPath(int tag, bool option, NFileBrowser* sender = nullptr);

    // The Go commands on the selected pane by tag: 1 up, 2 root, 3 home, 4
    // to 7 and 10 standard folders, 8 the Go To Folder sheet, 100 back, 101
    // forward; other tags nothing (NWindowGoTo.cpp).
    void GoToFolder(int tag);
    // The Go To Folder sheet on the pane (Browse for a local pane only).
    void GoToFolderSheet(NFileBrowser* pane);
    // A folder chooser on the window for a local pane; the chosen folder
    // shows in the pane.
    void BrowseGotoFolder(NFileBrowser* pane);
    // The raw command prompt of the selected remote pane; its line goes to
    // the server and the reply shows in the pane's trace.
    void RawCommand();
    // The trace drawer, while open, follows the trace of the selected pane.
    void AttachTraceDrawer();
    // The drawer's console follows the selected remote pane while the drawer is open.
    void AttachConsole();
    // The view of the pane the address book is laid over: the selected tab
    // of the strip shown on the right; null without a window.
    QWidget* SelectedPaneView() const;

    // ---- copy, upload, download, duplicate and link commands
    // (NWindowTransferCommands.cpp), on the selected pane ----
    // The selection goes to the opposite pane (sender: a pane asking for itself).
    bool UpDownCopy(NFileBrowser* sender = nullptr);
    // A local pane uploads its selection to the connected remote pane
    // opposite; a remote pane asks for local items to upload.
    void UploadItems();
    // The selected local pane's chosen rows go up to the remote pane target
    // (of any window).
    void UploadTo(NFileBrowser* target, bool contextMenu = false);
    // The chosen rows go to the default download folder, after a notice
    // that can be turned off; without that folder, an offer to set it.
    void UploadDownload(bool contextMenu = false);
    // The chosen remote items (or one item typed by name) into a local
    // folder (the Download to Folder prompt); what cannot be done is told.
    void DownloadFileOrFolder(bool contextMenu = false);
    // The chosen rows join the transfer queue towards the opposite pane: a
    // remote pane's down into the opposite local folder, a local pane's up
    // to the connected remote pane opposite; otherwise nothing.
    void AddToTM(bool contextMenu = false);
    void OpenFile(bool contextMenu = false, NFileBrowser* sender = nullptr);
    // The links of the chosen items in a new mail message.
    void SendMailWithLink();
    // Links a cloud service made, one a line: to the clipboard, then into a
    // mail (mail), the share menu waiting for them, or a short notice.
    void CloudLinksReady(const QString& links, bool mail);
    // The mail message whose body is the text.
    static QUrl MailUrlWithBody(const QString& text);
    // How URLs are opened (tests replace it).
    static std::function<void(const QUrl&)> sOpenUrl;
    // A new window showing what the selected pane shows.
    void DuplicateBrowser();
    // Duplicates: the chosen items of a local pane copied beside themselves
    // under free names; the chosen objects of an S3 pane moved to free copy
    // names by the S3 client.
    void MakeDuplicate(bool contextMenu = false);
    // Symbolic links "<name> alias" beside the chosen local items.
    void MakeAlias(bool contextMenu = false);

    // Menu commands on the selected pane (NWindowMenuCommands.cpp): delete
    // the selection with its question, rename the one selected row in place,
    // stop the pane's command or disconnect it, toggle synchronised browsing.
    void DeleteSelection();
    // The Edit menu's "cut:", "copy:" and "paste:" on the selected pane's list,
    // as its keys do.
    void ClipboardCommand(std::string_view action);
    // Archives of the chosen items, and an archive extracted (NWindowZipCommands.cpp).
    void Pack(bool contextMenu = false);
    void Unpack();
    void RenameSelection();
    void StopSelectedPane(bool disconnect);
    void ToggleSynchroBrowsing();

    // What the menus' validation reads of the selected pane and the window
    // (NWindowMenuFacts.cpp); without a selected pane hasPane is false.
    SMenuFacts MenuFacts();
    // The same for the context menu of the pane: its context rows.
    SMenuFacts ContextMenuFacts(NFileBrowser* pane);
    // The panes' shared context menu on the pane at a screen point: made
    // ready for the pane (PrepareContextMenu) and, when an item is chosen,
    // its command runs on the pane's context rows (NWindowContextMenu.cpp).
    void ShowContextMenu(NFileBrowser* pane, const QPoint& globalPos);
    QMenu* PrepareContextMenu(NFileBrowser* pane);
    void RunContextItem(QAction* item);

    // The window became key or a pane was selected: the trace drawer follows.
    void WindowDidBecomeKey();

    // A remote favourite (its type letter first, "D" a folder) chosen in the
    // side bar: the pane changes into the folder, or into a file's folder
    // with the file selected (NWindowSideBar.cpp).
    void ChooseRemoteFavor(NFileBrowser* pane, const QString& typedPath);
    // A remote pane logs in again with empty user, password and account.
    void LogInAgain(NFileBrowser* pane);

    // A server named on the command line ("ftp://user@host:port/path", or
    // sftp:// and ftps:// (explicit TLS); the password from TARVO_FTP_PASSWORD
    // when the address has none), taken by the first window only.
    static std::optional<CServerInfo> CommandLineServer();
    // The server record of such an address; nothing when it is no address.
    static std::optional<CServerInfo> ServerFromUrl(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The local pane's chosen rows go up to the connected remote pane
    // opposite; false when there is none.
    bool UploadToOpposite(NFileBrowser* pane, bool contextMenu);
    // The pane that takes a connection: the document's pane for
    // connections from the address book (the selected pane shown on the right).
    NFileBrowser* PaneForConnection();
    // True when the pane (or the pane for connections) is local and idle.
    bool AllowNewConnection(NFileBrowser* pane);
    void ConnectInNewTab(NTabs* strip, const CServerInfo& server);
    // The document's side of the pane, bound on first use.
    NFileBrowserPane* Bind(NFileBrowser* brws);
    SMenuFacts MenuFactsOf(NFileBrowser* pane, bool contextItem);
    NFileBrowser* SelectedPane() const;
    NFileBrowserPane* OppositeOf(NFileBrowserPane* side) const;
    // The OK of Download to Folder: several chosen items, else the one
    // named, into the folder; a refusal is told.
    void FinishDownloadItem(NFileBrowserPane* side, const std::vector<SPaneItem>& items, const QString& name,
                            const QString& folder);
    // The archive's file, chosen after its options: the items packed there.
    void ChoosePackFile(NFileBrowser* pane, const std::vector<SPaneItem>& items, int type,
                        const std::vector<std::string>& params);
    // The pair that the compare command takes for the pane and its opposite.
    SCompareResult ComparePair(NFileBrowser* pane, bool wantPaths);

    std::unique_ptr<NDocument> iDocument;
    std::unique_ptr<NPaneLink> iLink;
    std::unique_ptr<NWindowSheets> iSheets;
    QPointer<WndController> iWindow;
    QPointer<NTrace> iDrawerTrace;  // the trace the drawer shows
    QPointer<NTrace> iConsoleTrace; // the trace whose console lines the drawer's console takes
};

// Set while a script or droplet command waits for its window: the next
// connection opens a new window.
extern bool gScriptRequest;

// Makes the application's untitled connection documents.
MyDocument* MakeConnectionWindowDocument();
