#pragma once
// The one application controller. NInitializer makes it before the event
// loop runs; it carries the start on (ApplicationDidStarted, then
// Initialize on the next pass), keeps house, refuses idle sleep while
// transfers run, and governs quitting: the quit question, the saved window
// states, the last-window rule, the termination order, the emptying of the
// cache folder and the relaunch after an update.
#include <netinet/in.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CServerInfo.h"
#include "NIdleSleepInhibitor.h"
#include "NMainServices.h"

struct BBEditInfo;
class MyDocument;
class IEngineProvider;
class NEngineProvider;
class QMainWindow;
class QMenu;
class QAction;
class NFileBrowser;
class QUrl;
struct SMenuFacts;
class NPrefs;
#include "platform/ui/NLockedWindow.h"
#include "platform/ui/PAlert.h"

namespace tarvo::foundation {
class UserDefaults;
} // namespace tarvo::foundation
struct SPeerLoginContext;

// Application-wide values kept beside the controller.
extern std::atomic<int> gRunningTransfers;
extern bool gBackgroundNoticeShown;
extern bool gCloseButtonForActive;
extern bool gShowTitlebar;
extern std::string gPendingLocationFile;

class NQLPreviewMokt;
class NExtEditor;
class NExtensionsManager;

class NMain : public QObject, public NLockedWindowGroup {
public:
    enum ETerminateReply { kTerminateCancel = 0, kTerminateNow = 1 };

    // init: becomes the global controller, makes the preferences object
    // (registering the defaults) and the application-wide values. Services
    // left empty get their stand-ins.
    NMain(tarvo::foundation::UserDefaults& defaults, NMainServices services = {});
    // dealloc: FreeAll, and the global is cleared.
    ~NMain() override;

    // The global controller, or null.
    static NMain* Shared();
    // Makes the global controller and schedules ApplicationDidStarted for
    // the first pass of the event loop (the finished-launching notice).
    static NMain* CreateShared(tarvo::foundation::UserDefaults& defaults, NMainServices services = {});

    // --- start and housekeeping ---
    void ChangeS3DefaultHostName();
    void ApplicationDidStarted();
    void Initialize();
    void CreateCacheFolders();
    void StartFirstNewDocument(const std::string& text);
    void UnhideMainWindows();
    // Removes the cache folder's "trace." files once "ClearDate2" is more
    // than 20 days old; any thread. now: seconds since 1970.
    static void RemoveOldBDFiles(tarvo::foundation::UserDefaults& defaults, double now);
    void FixOfflineIntegrity();
    // A transfer started (true) or ended (false); any thread. The count
    // never goes below 0.
    static void SetTransfer(bool started);
    int OSVersion() const { return iOSVer; }
    std::string OSVersionString() const;
    in_addr MyIPAddress() const { return iMyIPAddress; }

    // --- connection windows (their numbers: window/NWindowNumbers) ---
    int NumberOfMainWindows() const;

    // --- locked windows, as one group (NMainLockedWindows.cpp) ---
    // The snapshot of the top-level windows, front to back: its count.
    int StartWindowEnumerator();
    void ReleaseWindowEnumerator();
    // The next locked window of the snapshot, or null at its end.
    NLockedWindow* GetEnumeratedLockedWindow();
    void OrderFrontExcept(NLockedWindow* window) override;
    void LockedWindowWillMove(NLockedWindow* window) override;
    void MoveLockedWindowsBy(NLockedWindow* window) override;
    void MovingFinished(NLockedWindow* window) override;
    void MiniaturizeLockedWindows(NLockedWindow* window) override;
    void DeminiaturizeLockedWindows(NLockedWindow* window) override;
    bool UserNewDocument() const override { return iUserNewDocument != 0; }

    // --- the application's delegate ---
    bool applicationShouldOpenUntitledFile();
    ETerminateReply applicationShouldTerminate(QObject* sender);
    bool applicationShouldTerminateAfterLastWindowClosed();
    void ApplicationWillTerminate();
    void ApplicationWillHide();
    void ApplicationDidActive();
    void ApplicationIsActive();
    void ApplicationIsInactive();

    // --- stop ---
    // The application's terminate: asks applicationShouldTerminate and, when
    // it answers now, runs ApplicationWillTerminate and leaves the event loop.
    void terminate(QObject* sender);
    void Restart(const std::string& path);
    void Terminate() { terminate(this); }
    void FreeAll();
    void EmptyCacheFolder();
    // How the event loop is left (tests replace it).
    void SetExitHook(std::function<void()> hook) { iExitHook = std::move(hook); }
    // The relaunch helper started after an update (tests replace it). Gets
    // the application path and this process's id.
    void SetRelaunchHook(std::function<void(const std::string&, int)> hook)
    {
        iRelaunchHook = std::move(hook);
    }

    // --- power ---
    void RegisterForSystemPower(bool on);
    // Brings the idle-sleep lock in line with the transfer count.
    void RefreshSleepInhibitor();
    NIdleSleepInhibitor& SleepInhibitor() { return iSleepInhibitor; }

    // --- menus (the menu bar of every connection window; NMainMenus.cpp) ---
    QList<QMenu*> MainMenus();
    void InstallMenuBar(QMainWindow* window);
    // Enables, titles and checks the items of menu by the facts given, else
    // by those of the active connection window.
    void ValidateMenu(QMenu* menu, const SMenuFacts* facts = nullptr);
    // Runs the item's command when validation allows it now.
    void RunMenuItem(QAction* item);
    // The controller's own items: nothing before the start finished; quick
    // connect while no quick-connect sheet is up; a page item with its page.
    bool validateMenuItem(std::string_view action, int tag) const;
    // A remote pane a menu offers: its title ("-": a separator) and the pane.
    struct SRemoteConnection {
        QString name;
        NFileBrowser* brws;
    };
    // The remote panes of every window's left strip, each titled
    // "folder@server": pane's own entry first, and a separator after it when
    // others follow (NMainRemoteConnections.cpp).
    static std::vector<SRemoteConnection> RemoteConnections(NFileBrowser* pane);
    // The File menu's upload item on a local pane: its submenu offers the
    // remote panes, filled each time it opens.
    QMenu* UploadToMenu();
    // The controller's command table (NMainCommands.cpp).
    static bool HasMainCommand(std::string_view action);
    bool PerformMainCommand(std::string_view action, QAction* sender);
    // The addresses of the manual (else the README installed with the
    // program), product and support pages ("" none).
    std::string PageAddress(std::string_view action) const;
    // How pages are opened (tests replace it; by default the desktop's browser).
    std::function<void(const QUrl&)> iOpenUrlHook;

    // --- URLs handed to the program (NMainUrls.cpp) ---
    // Local files (absolute paths, file URLs) open as documents. Then the
    // first URL only, when its scheme is exactly "ftp": a new connection
    // to its host, at its path. Before the start finished, it waits for it.
    void OpenURLs(const QStringList& urls);
    // The server record OpenURLs connects to: host as address and name, the
    // URL's port, user (or "anonymous"), password (anonymous: anonPass; a
    // named user without one: empty, so that the login asks) and path.
    // Nothing for another scheme or no address.
    static std::optional<CServerInfo> ServerOfURL(const QString& url, const std::string& anonPass);
    void SetURLParameters(std::unique_ptr<CServerInfo> server, const QString& path, bool folder);
    CServerInfo* GetServerInfo() const { return iServerInfo.get(); }
    const QString& GetPath() const { return iFavor; }
    bool DownloadURLAsFolder() const { return iIsFolder; }
    void DeleteServerInfo() { iServerInfo.reset(); }

    // --- observer mode: no windows, the transfers and the status icon go on
    // (NMainObserver.cpp) ---
    void setIObserverMode(bool on);
    // Hides every window and turns observer mode on.
    void SoftTerminate();
    // The windows again (the first ones when none is left), observer mode off.
    void OpenTarvo();
    // Asks once whether the windows may go (unless "dontShowObsMsg"); true for OK.
    bool AgreeToObserverMode();
    bool AmIAtFront() const;
    // No creator codes on this system: always "".
    std::string WasLaunchedByProcess() const { return std::string(); }
    // A file edited in an external editor was saved: its upload to the
    // record's server and folder is queued.
    void ExternalEditorCallback(const BBEditInfo* record);
    // The watcher of files edited in other applications, and the editors'
    // table per extension.
    NExtEditor& ExtEditor() { return *iExtEditor; }
    NExtensionsManager& ExtensionsManager() { return *iExtensionsManager; }
    // The quick-look panel that every window borrows.
    NQLPreviewMokt& QuickLook() { return *iQLPreview; }

    // --- services and state ---
    ITransferManager& TransferManager() { return *iServices.transferManager; }
    IAddressBook& AddressBook() { return *iServices.addressBook; }
    IHistoryLog& HistoryLog() { return *iServices.historyLog; }
    IStatusIcon& StatusIcon() { return *iServices.statusIcon; }
    IDroplets& Droplets() { return *iServices.droplets; }
    tarvo::foundation::UserDefaults& Defaults() { return iDefaults; }
    bool iStarted = false;
    bool iObserverMode = false;
    int iUserNewDocument = 0;
    int iNewDroplet = 0;
    int iLastOpenedDocNumber = 0;
    bool iOpeningUntitledDoc = false;
    bool iBlueIsRemote = true;
    int iTarvoTheme = 0;
    int iMyPid = 0;
    std::string iRestartFrom;
    // Connects the Internet Location file opened before the start finished.
    void SetLocationFileHandler(std::function<void(const std::string&)> h)
    {
        iLocationFileHandler = std::move(h);
    }
    // The localised labels of the transfer modes (ASCII, binary, MacBinary,
    // automatic), for the status texts of the panes.
    const std::vector<std::string>& TransferModeLabels() const { return iTransferModeLabels; }
    // The quit question while transfers run, when one is up.
    PAlert* QuitQuestion() const { return iQuitQuestion; }

    // --- the local network: announcement, address-book publishing and the
    // sharing state (NMainRdv.cpp) ---
    // Announces this copy and starts publishing when "pAB" is on; once.
    void RegisterInRdv();
    void SetRdvParam(int param, int value, bool start);
    static int GetRdvParam(const std::string& text, int param);
    static std::string GetMyRdvName();
    const std::string& RdvText();
    void StartPublishingAB(bool start);
    void StopPublishingAB(bool start);
    int CurrentPABPort();
    // Withdraws the announcement and stops publishing (termination).
    void StopRdv();
    // The sharing server never starts here (CtCAllow stays off).
    bool CtCStarted();
    int CurrentCtCPort();
    int CurrentCtC1Port();
    void SenseStartCtCServer() {}
    void StopCtCServer(bool /*wait*/) {}
    void RestartCtCServer();
    // Opens the Bonjour window (own: on this program's type).
    void Rendezvous(bool own);
    // The end of the peer-login sheet (NMainPeerLogin.cpp): OK logs the
    // pane in with the typed account (no pane: a new connection with the
    // record); any other code leaves the pane disconnected.
    static void UserPassAuthorize(int returnCode, SPeerLoginContext& context);

private:
    // Hex documents, front to back: each edited one asks about its changes.
    // False at the first Cancel; those that answered are in *answered.
    static bool HexDocumentsMayClose(QList<QPointer<MyDocument>>* answered);
    static void CloseDocuments(const QList<QPointer<MyDocument>>& documents);
    void OpenDocuments(int count);
    void OpenPendingURLs();
    void RemoveLaunchObservers();
    void StartRelaunchHelper();

    tarvo::foundation::UserDefaults& iDefaults;
    NMainServices iServices;
    std::unique_ptr<NPrefs> iOwnedPrefs;
    NIdleSleepInhibitor iSleepInhibitor;
    bool iPowerRegistered = false;
    bool iFreed = false;
    bool iTerminated = false;
    int iOSVer = 0;
    in_addr iMyIPAddress{};
    QList<QMenu*> iMenus;
    QMenu* iUploadCtxMenu = nullptr;
    void FillUploadToMenu();
    QPointer<PAlert> iQuitQuestion;
    std::function<void()> iExitHook;
    std::function<void(const std::string&, int)> iRelaunchHook;
    QList<QMetaObject::Connection> iAppConnections;
    std::function<void(const std::string&)> iLocationFileHandler;
    int iDefaultsObserver = 0;
    std::thread iHousekeeping;
    std::shared_ptr<struct NMainRdv> iRdv; // NMainRdv.cpp
    struct NMainRdv& Rdv();
    std::unique_ptr<NEngineProvider> iEngineProvider;
    IEngineProvider* iPreviousEngineProvider = nullptr;
    std::vector<std::string> iTransferModeLabels;
    std::unique_ptr<CServerInfo> iServerInfo;
    QString iFavor;
    bool iIsFolder = false;
    std::vector<QStringList> iPendingURLs; // handed over before the start finished
    QList<QPointer<QWidget>> iWindows;     // the window snapshot, front to back
    int iLckWndEnumerator = 0;
    QList<QPointer<NLockedWindow>> iMovingWindows; // following the moving window
    // The quick-look object that every comparison window borrows.
    std::unique_ptr<NQLPreviewMokt> iQLPreview;
    std::unique_ptr<NExtensionsManager> iExtensionsManager;
    std::unique_ptr<NExtEditor> iExtEditor;
};

// Connects a stored URL that names a folder (SetURLParameters), then forgets it.
void ConnectFromStoredURL();
