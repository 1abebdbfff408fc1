#pragma once
// NWindowDocument: one connection window as the application keeps it: the
// connection document (NDocument) that runs the panes' commands, the
// window's sheets, and the window controller with its two sides of tab
// strips. The panes' delegate is the window's link (NPaneLink); the window
// installs on it what it adds (its closing, its trace drawer).
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "MyDocument.h"
#include "window/WndController.h"

class NDocument;
class NFileBrowserPane;
class NPaneLink;
class NWindowSheets;
class WndController;
class CServerInfo;
class NTabs;
class NTrace;
class QMimeData;
class QPoint;

class NFileBrowser;

class NWindowDocument : public MyDocument {
public:
    NWindowDocument();
    ~NWindowDocument() override;

    bool IsConnectionDocument() const override { return true; }
    void makeWindowControllers() override;
    bool WindowShouldClose(bool quitting) override;
    void SaveWindowSettings(int number) override;

    NDocument* Document() const { return iDocument.get(); }
    WndController* WC() const { return iWindow.data(); }
    // Connects the selected pane of the strip shown on the right to the server.
    void ConnectRightPane(const CServerInfo& server);
    // Connects the pane to the server (the pane becomes remote).
    void ConnectPane(NFileBrowser* pane, const CServerInfo& server);
    // Address-book servers dropped on the window: the first connects the
    // pane under the drop point. False when the drop carries none.
    bool DropServers(const QMimeData* data, const QPoint& windowPoint);
    // The front connection window, or null when there is none.
    static NWindowDocument* FrontWindow();
    // The address book's and quick connect's way to the windows
    // (addressbook/NConnectionHooks); each window installs it again.
    static void InstallConnectionHooks();
    // Connects the server in the front connection window (a new one when
    // there is none, or with createNew); the window, or null.
    static NWindowDocument* MakeConnection(const CServerInfo& server, bool createNew);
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
    // The Trace command of the front connection window (ShowTrace without a trace).
    static void ShowTraceOfFrontWindow();
    // The selection commands on the selected pane (tags of NSelectItems).
    void SelectItems(int tag);
    static void SelectItemsOfFrontWindow(int tag);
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
    // The view of the pane the address book is laid over: the selected tab
    // of the strip shown on the right; null without a window.
    QWidget* SelectedPaneView() const;

    // The window became key or a pane was selected: the trace drawer follows.
    void WindowDidBecomeKey();

    // A server named on the command line ("ftp://user@host:port/path", or
    // sftp:// and ftps:// (explicit TLS); the password from TARVO_FTP_PASSWORD
    // when the address has none), taken by the first window only.
    static std::optional<CServerInfo> CommandLineServer();
    // The server record of such an address; nothing when it is no address.
    static std::optional<CServerInfo> ServerFromUrl(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectInNewTab(NTabs* strip, const CServerInfo& server);
    // The document's side of the pane, bound on first use.
    NFileBrowserPane* Bind(NFileBrowser* brws);

    std::unique_ptr<NDocument> iDocument;
    std::unique_ptr<NPaneLink> iLink;
    std::unique_ptr<NWindowSheets> iSheets;
    QPointer<WndController> iWindow;
    QPointer<NTrace> iDrawerTrace; // the trace the drawer shows
};

// Makes the application's untitled connection documents.
MyDocument* MakeConnectionWindowDocument();
