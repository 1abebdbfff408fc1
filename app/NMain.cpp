/*
 * Carries the application from the first event-loop pass to its exit. ApplicationDidStarted
 * schedules Initialize, which wires up the services, opens the first windows and starts a
 * housekeeping thread. Quitting goes through terminate: applicationShouldTerminate asks the open
 * documents and saves the window state, then ApplicationWillTerminate saves, closes and frees in a
 * fixed order. The global pointer gMain is what callbacks from elsewhere use to find the
 * controller, so they must expect null once termination has begun. The transfer count may change
 * on any thread, while the sleep lock that depends on it is handled on the main thread.
 */
#include "NMain.h"
#include "window/NWindowDocument.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>
#include <QtDebug>

#include <cstdio>
#include <ctime>

#include "DBOfflineBrowser.h"
#include "document/NQLPreviewMokt.h"
#include "EngineBridges.h"
#include "NEngineProvider.h"
#include "TextConversion.h"
#include "Localization.h"
#include "NFormat.h"
#include "MainDispatcher.h"
#include "MyDocumentController.h"
#include "document/NExtEditor.h"
#include "localtools/NMacFS.h"
#include "viewers/NExtensionsManager.h"
#include "NAppHelp.h"
#include "NPrefs.h"
#include "ProgramWiring.h"
#include "UserDefaults.h"
#include "XdgFolders.h"
#include "platform/ui/PAlert.h"
#include "platform/ui/PDelayedCalls.h"

using tarvo::foundation::MainDispatcher;
using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;
namespace Xdg = tarvo::foundation::XdgFolders;

// Atomic because SetTransfer may run on any thread. RefreshSleepInhibitor asks for the sleep lock
// while this is not 0.
std::atomic<int> gRunningTransfers{0};
// Set when the last window closes while transfers still run. A later check that finds the queue
// idle then announces the end and quits by itself.
bool gBackgroundNoticeShown = false;
bool gCloseButtonForActive = false;
bool gShowTitlebar = false;
// Path of a location file waiting for the start to finish; StartFirstNewDocument takes it once and
// clears it.
std::string gPendingLocationFile;

namespace {

// Set in the constructor, cleared by ApplicationWillTerminate or the destructor. Work posted to
// the main thread has to look it up again when it runs.
NMain* gMain = nullptr;

constexpr double kSecondsFrom1970To2001 = 978307200.0;
constexpr double kTraceFileAge = 1728000.0; // 20 days
constexpr rlim_t kOpenFilesWanted = 1024;

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The soft limit of open files goes up to 1024 when the hard limit allows
// it; neither limit is ever lowered.
void RaiseOpenFilesLimit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    rlim_t wanted = kOpenFilesWanted;
    // With a soft limit of 256, a hard limit of 4096 gives 1024, and a hard limit of 512 gives
    // 512.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) wanted = limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The decimal digits are read back as hexadecimal, with the major version raised by one: kernel
// 6.8 gives " 708", which becomes 0x708, or 1800. If the release cannot be read, both parts stay 0
// and the result is 0x100.
int ComputeOSVersion()
{
    // The kernel's major and minor version in the product's version code.
    struct utsname name;
    long major = 0, minor = 0;
    if (uname(&name) == 0) std::sscanf(name.release, "%ld.%ld", &major, &minor);
    char text[32];
    std::snprintf(text, sizeof text, "%2ld%02ld", major + 1, minor);
    return static_cast<int>(std::strtol(text, nullptr, 16));
}

} // namespace

NMain::NMain(UserDefaults& defaults, NMainServices services)
    : iDefaults(defaults), iServices(std::move(services))
{
    // Must come first: the service accessors dereference these pointers without a check.
    iServices.FillEmptySlots();
    iObserverMode = false;
    iOpeningUntitledDoc = false;
    ChangeS3DefaultHostName();
    iOSVer = ComputeOSVersion();
    gMain = this;
    // A preferences object that already exists is used but not owned; FreeAll then saves it
    // instead of destroying it.
    if (!NPrefs::Shared()) {
        NPrefs::Initialize(iDefaults);
        iOwnedPrefs = std::make_unique<NPrefs>(iDefaults);
    }
    // The engine's default text converters and its view of the preferences.
    CreateProcessTextConverters();
    iEngineProvider = std::make_unique<NEngineProvider>(iDefaults);
    // The provider installed before is remembered, so that FreeAll can put it back before this one
    // is destroyed.
    iPreviousEngineProvider = InstallEngineProvider(iEngineProvider.get());
    for (const char* key : {"StatASCII", "StatBINAR", "StatMACBI", "StatCOMBI"})
        iTransferModeLabels.push_back(PLocalization::LookupUTF8(key));
    iExtensionsManager = std::make_unique<NExtensionsManager>(
        iDefaults, [] { return NPrefs::Shared() ? NPrefs::Shared()->Editor() : std::nullopt; });
    iExtEditor = std::make_unique<NExtEditor>(
        [this](NExtEditorData& saved) { ExternalEditorCallback(saved.EditorInfo()); });
    iExtEditor->SetUploadPending([](const std::string& path) {
        return gMain != nullptr && gMain->TransferManager().UploadsFrom(path);
    });
    iStarted = false;
    if (!NAppHelp::GetMyIPAddress(&iMyIPAddress)) iMyIPAddress = in_addr{};
    iQLPreview = std::make_unique<NQLPreviewMokt>();
    // Comes last, so that the hooks get a controller whose members are in place.
    ProgramWiring::InstallControllerHooks(*this);
}

NMain::~NMain()
{
    // The callback set in Initialize holds a bare pointer to the external editor, which is
    // destroyed before the services are. It has to be dropped first.
    if (iServices.transferManager) iServices.transferManager->SetUploadEnded(nullptr);
    FreeAll();
    PDelayedCalls::Cancel(this);
    // After a normal termination gMain is already null, and a newer controller may have taken its
    // place; neither case may be touched from here.
    if (gMain == this) {
        gMain = nullptr;
        ProgramWiring::RemoveControllerHooks(*this);
    }
}

NMain* NMain::Shared()
{
    return gMain;
}

NMain* NMain::CreateShared(UserDefaults& defaults, NMainServices services)
{
    // The object registers itself as the global controller in its constructor. As the timer's
    // context it also cancels the start if it is deleted before the event loop runs.
    auto* main = new NMain(defaults, std::move(services));
    // The finished-launching notice: the first pass of the event loop.
    QTimer::singleShot(0, main, [main] { main->ApplicationDidStarted(); });
    return main;
}

void NMain::ChangeS3DefaultHostName()
{
    // The S3 client reads "defaultS3HostName" itself for every connection;
    // there is no library state to set up here.
}

void NMain::ApplicationDidStarted()
{
    RemoveLaunchObservers();
    IDroplets* droplets = iServices.droplets.get();
    PDelayedCalls::Perform(this, "SaveTarvoLocation", 0.5, [droplets] { droplets->SaveTarvoLocation(); });
    RaiseOpenFilesLimit();
    // Read before Initialize, because StartFirstNewDocument opens this many windows.
    iLastOpenedDocNumber = static_cast<int>(iDefaults.Integer("OpenedWindows"));
    gShowTitlebar = iDefaults.Bool("showTitlebar");
    NLockedWindow::SetTitleBarShown(gShowTitlebar);
    PDelayedCalls::Perform(this, "Initialize", 0, [this] { Initialize(); });
}

void NMain::RemoveLaunchObservers() {}

void NMain::Initialize()
{
    TransferManager().Init();
    (void)NAppHelp::DarkModeQuick(); // starts following the appearance
    iTarvoTheme = 0;
    iBlueIsRemote = iDefaults.Integer("blueTab") == 0;
    gCloseButtonForActive = iDefaults.Bool("closeBtnForActive");

    // Three user defaults are followed while the program runs. Observers run
    // on the thread that made the change; the work is done on the main thread.
    QPointer<NMain> self(this);
    // The callback captures a QPointer, so a change posted to the main thread is dropped if the
    // controller is gone by then. On the main thread, or with no dispatcher installed, the change
    // is applied at once.
    iDefaultsObserver = iDefaults.AddObserver([self](const std::string& key) {
        if (key != "blueTab" && key != "closeBtnForActive" && key != "defaultS3HostName") return;
        auto apply = [self, key] {
            if (!self) return;
            if (key == "blueTab")
                self->iBlueIsRemote = self->iDefaults.Integer("blueTab") == 0;
            else if (key == "closeBtnForActive")
                gCloseButtonForActive = self->iDefaults.Bool("closeBtnForActive");
            else
                self->ChangeS3DefaultHostName();
        };
        MainDispatcher* dispatcher = MainDispatcher::Installed();
        if (dispatcher && !dispatcher->IsMainThread())
            dispatcher->Post(apply);
        else
            apply();
    });

    iMyPid = static_cast<int>(getpid());
    CreateCacheFolders();
    // An editor's copy is kept until its last save arrived.
    TransferManager().SetUploadEnded(
        [editor = iExtEditor.get()](const std::vector<std::string>& paths, const std::string& failure) {
            for (const std::string& path : paths)
                editor->UploadEnded(path, failure);
        });
    // Copies of remote files an earlier run left behind.
    iExtEditor->RemoveLeftCopies(NMacFS::TempFolder());

    IUpdateChecker* updates = iServices.updateChecker.get();
    PDelayedCalls::Perform(this, "CheckForUpgrade", 1.0, [updates] { updates->CheckForUpgrade(); });

    // Has to be known before StartFirstNewDocument: the value 1 means that no connection window is
    // opened.
    iNewDroplet = iServices.droplets->HasNewDrop();
    if (iNewDroplet == 1) iObserverMode = true; // the application goes on without windows
    StartFirstNewDocument("");
    if (iNewDroplet != 0) {
        IDroplets* droplets = iServices.droplets.get();
        PDelayedCalls::Perform(this, "SharedDataReceiver", 0.5,
                               [droplets] { droplets->SharedDataReceiver(); });
    }

    // Housekeeping, after the first windows.
    UserDefaults* defaults = &iDefaults;
    // FreeAll joins this thread. It works on the defaults store, and destroying a std::thread that
    // is still joinable would end the process.
    iHousekeeping = std::thread([defaults] { RemoveOldBDFiles(*defaults, double(std::time(nullptr))); });
    FixOfflineIntegrity();
    iServices.sideBar->InitializeSideBaritems();

    // Until this call RefreshSleepInhibitor does nothing, so transfers that started earlier get
    // their lock here.
    RegisterForSystemPower(true);

    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        iAppConnections << connect(app, &QApplication::lastWindowClosed, this, [this] {
            // The null sender skips the question about running transfers; the rule just asked
            // returns true only with an idle queue.
            if (!iTerminated && applicationShouldTerminateAfterLastWindowClosed()) terminate(nullptr);
        });
        iAppConnections << connect(app, &QGuiApplication::applicationStateChanged, this,
                                   [this](Qt::ApplicationState state) {
                                       // Any state other than active, such as hidden or suspended,
                                       // counts as inactive.
                                       if (state == Qt::ApplicationActive)
                                           ApplicationIsActive();
                                       else
                                           ApplicationIsInactive();
                                   });
    }
}

void NMain::CreateCacheFolders()
{
    const std::string cache = NAppHelp::MainCacheFolder();
    if (cache.empty()) return;
    Xdg::MakeFolders(cache + "/SORVELDB");
}

void NMain::UnhideMainWindows()
{
    for (MyDocument* doc : MyDocumentController::Shared().documents()) {
        if (!doc->IsConnectionDocument()) continue;
        for (QWidget* w : doc->windowControllers()) {
            w->show();
            w->raise();
        }
    }
}

// Finishes the start. With iStarted set, quitting begins to ask questions and untitled documents
// are allowed. A waiting location file replaces the usual windows, and the method then returns
// before the transfer window and address book are restored.
void NMain::StartFirstNewDocument(const std::string& /*text*/)
{
    UnhideMainWindows();
    RegisterInRdv();
    iStarted = true;
    // Runs from the event loop after this method has returned, so windows opened below already
    // exist when waiting URLs are handled.
    QTimer::singleShot(0, this, [this] { OpenPendingURLs(); });
    if (!gPendingLocationFile.empty()) {
        const std::string path = gPendingLocationFile;
        // Cleared before the handler runs, so that a call coming back here cannot open the same
        // file twice.
        gPendingLocationFile.clear();
        if (iLocationFileHandler) iLocationFileHandler(path);
        return;
    }
    if (NumberOfMainWindows() == 0 && iNewDroplet != 1) {
        // "Open one new connection window" leaves the last session's other
        // windows closed.
        const NPrefs* prefs = NPrefs::Shared();
        if (prefs != nullptr && prefs->OnStartup() == 2 && iLastOpenedDocNumber > 1) iLastOpenedDocNumber = 1;
        // A stored count of 0 still opens one window, while a negative count opens none. A stored
        // 3 opens three, or one when OnStartup is 2.
        if (iLastOpenedDocNumber == 0) {
            iLastOpenedDocNumber = 1;
            OpenDocuments(1);
        } else if (iLastOpenedDocNumber > 0) {
            OpenDocuments(iLastOpenedDocNumber);
        }
    }
    if (iDefaults.Bool("TQOpen")) {
        TransferManager().Show(nullptr);
        if (iDefaults.Bool("TQLock")) TransferManager().SetLocked(true);
    }
    if (iDefaults.Integer("ABstate") == 2) AddressBook().ShowAddrBook();
}

void NMain::OpenDocuments(int count)
{
    for (int i = 0; i < count; ++i)
        MyDocumentController::Shared().newDocument();
}

// The first run only stores the date, so nothing is deleted until a later run finds that date more
// than 20 days old. At exactly 1728000 seconds the files still stay.
void NMain::RemoveOldBDFiles(UserDefaults& defaults, double now)
{
    const PropertyValue stored = defaults.Object("ClearDate2");
    const double nowSince2001 = now - kSecondsFrom1970To2001;
    if (!stored.IsDate()) {
        defaults.Set("ClearDate2", PropertyValue::Date(nowSince2001));
        return;
    }
    if (nowSince2001 - stored.AsDate() <= kTraceFileAge) return;
    const std::string cache = NAppHelp::MainCacheFolder();
    if (cache.empty() || !IsFolder(cache)) return; // no cache folder: no date is stored either
    if (DIR* dir = opendir(cache.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // rfind with position 0 tests the start of the name: "trace.1" is deleted, "mytrace.1"
            // is not.
            if (name.rfind("trace.", 0) == 0) (void)unlink((cache + "/" + name).c_str());
        }
        closedir(dir);
    }
    defaults.Set("ClearDate2", PropertyValue::Date(nowSince2001));
}

void NMain::FixOfflineIntegrity()
{
    NPrefs* prefs = NPrefs::Shared();
    if (!prefs || !prefs->OfflineBrws()) return;
    DBOfflineBrowser cache(false);
    if (cache.Open()) cache.RemoveExpired(prefs->CacheLimit());
}

void NMain::SetTransfer(bool started)
{
    if (started) {
        gRunningTransfers.fetch_add(1);
    } else {
        // An end without a start leaves the count at 0.
        int n = gRunningTransfers.load();
        // A failed exchange reloads n, so the test for 0 is repeated with the fresh count. If two
        // ends meet at a count of 1, one brings it to 0 and the other sees 0 and stops.
        while (n > 0 && !gRunningTransfers.compare_exchange_weak(n, n - 1)) {
        }
    }
    // The sleep lock belongs to the main thread, so a call from another thread posts the refresh.
    // The controller is looked up when the refresh runs, as it may have gone in the meantime.
    MainDispatcher* dispatcher = MainDispatcher::Installed();
    auto refresh = [] {
        if (NMain* main = NMain::Shared()) main->RefreshSleepInhibitor();
    };
    if (dispatcher && !dispatcher->IsMainThread())
        dispatcher->Post(refresh);
    else
        refresh();
}

std::string NMain::OSVersionString() const
{
    return QSysInfo::productVersion().toStdString();
}

int NMain::NumberOfMainWindows() const
{
    int n = 0;
    for (MyDocument* doc : MyDocumentController::Shared().documents())
        if (doc->IsConnectionDocument()) ++n;
    return n;
}

// False until the start has finished, because StartFirstNewDocument decides itself which windows
// to open.
bool NMain::applicationShouldOpenUntitledFile()
{
    iOpeningUntitledDoc = iStarted;
    return iOpeningUntitledDoc;
}

// Decides whether the program may quit now. Documents are asked before anything is saved or
// closed, so a refusal leaves the windows as they were. Cancel can also mean that an answer is
// pending: the transfer question is a sheet, and its Yes calls terminate again later.
NMain::ETerminateReply NMain::applicationShouldTerminate(QObject* sender)
{
    // True before the start has finished, and again after a Yes to the transfer question, which
    // clears iStarted so that the second pass does not ask once more.
    if (!iStarted) return kTerminateNow;

    const int state = TransferManager().MainState();
    // A null sender skips this question; terminate(nullptr) is called where the queue was already
    // found idle.
    if (state != ITransferManager::kIdle && state != ITransferManager::kIdleWithErrors && sender) {
        TransferManager().Show(sender);
        if (iQuitQuestion) return kTerminateCancel; // the question is already up
        auto* alert = new PAlert;
        alert->SetMessageText(L("TMTrans2"));
        alert->SetInformativeText(L("TMRealyQuit"));
        alert->AddButton(L("BtnNo"), kAnswerNo);
        alert->AddButton(L("BtnYes"), kAnswerOK);
        alert->SetEscapeCode(kAnswerNo);
        iQuitQuestion = alert;
        QPointer<NMain> self(this);
        alert->BeginSheet(TransferManager().Window(), [self, alert](int code) {
            // Deleting the alert also empties the QPointer iQuitQuestion, which allows the
            // question to come up again after a No.
            alert->deleteLater();
            if (!self || code != kAnswerOK) return;
            QList<QPointer<MyDocument>> hexDocuments;
            // A Cancel from a hex document ends the quit here, with iStarted still true and those
            // documents open.
            if (!HexDocumentsMayClose(&hexDocuments)) return;
            CloseDocuments(hexDocuments);
            self->iStarted = false;
            PDelayedCalls::Perform(self.data(), "terminate", 0.5, [self] {
                if (self) self->terminate(self.data());
            });
        });
        return kTerminateCancel;
    }

    // Asked first but closed last, so that a connection window which refuses below leaves the hex
    // documents open.
    QList<QPointer<MyDocument>> hexDocuments;
    if (!HexDocumentsMayClose(&hexDocuments)) return kTerminateCancel;
    // Observer mode has no windows to record, so the stored window count and panel states keep
    // their earlier values.
    if (iObserverMode) {
        CloseDocuments(hexDocuments);
        return kTerminateNow;
    }

    QList<MyDocument*> windows;
    for (MyDocument* doc : MyDocumentController::Shared().documents()) {
        if (!doc->IsConnectionDocument()) continue;
        if (!doc->WindowShouldClose(true)) return kTerminateCancel;
        windows.append(doc);
    }
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i)
        windows[i]->SaveWindowSettings(n - i); // the front-most under n

    // Read back at the next start: ApplicationDidStarted takes the window count,
    // StartFirstNewDocument the other three.
    iDefaults.SetInteger("OpenedWindows", n);
    iDefaults.SetBool("TQOpen", TransferManager().IsWindowVisible());
    TransferManager().SaveWindowFrame();
    iDefaults.SetBool("TQLock", TransferManager().IsLocked());
    iDefaults.SetInteger("ABstate", AddressBook().pNABOpenState());

    for (MyDocument* doc : windows) {
        doc->SetWindowIsClosing();
        doc->Free();
    }
    CloseDocuments(hexDocuments);
    return kTerminateNow;
}

// Works on a copied list of guarded pointers, since asking one document can close others. When the
// result is false, answered may hold some entries already, and the callers leave them open.
bool NMain::HexDocumentsMayClose(QList<QPointer<MyDocument>>* answered)
{
    QList<QPointer<MyDocument>> documents;
    for (MyDocument* doc : MyDocumentController::Shared().documents())
        if (doc->IsDataDocument()) documents.append(doc);
    for (const QPointer<MyDocument>& doc : documents) {
        if (!doc) continue; // closed while another one asked
        if (!doc->WindowShouldClose(true)) return false;
        answered->append(doc);
    }
    return true;
}

void NMain::CloseDocuments(const QList<QPointer<MyDocument>>& documents)
{
    // Answered already: they close without asking again.
    for (const QPointer<MyDocument>& doc : documents)
        if (doc) doc->close();
}

// True lets the caller quit at once. While transfers run, the program stays on without windows and
// gives its notice the first time; observer mode never quits from here.
bool NMain::applicationShouldTerminateAfterLastWindowClosed()
{
    NPrefs* prefs = NPrefs::Shared();
    if (!prefs || !prefs->QuitOnLast()) return false;
    const int state = TransferManager().MainState();
    if (state == ITransferManager::kIdle || state == ITransferManager::kIdleWithErrors) {
        if (gBackgroundNoticeShown && !iObserverMode) {
            NAppHelp::NotifyWithTitle(L("GrowlBcgTransfer2"),
                                      QStringLiteral("All transfers have been finished."));
            // Quits half a second after the notice. False is returned because this delayed call
            // does the quitting.
            PDelayedCalls::Perform(this, "terminate", 0.5, [this] { terminate(nullptr); });
            return false;
        }
        return !iObserverMode;
    }
    if (!gBackgroundNoticeShown && !iObserverMode)
        NAppHelp::NotifyWithTitle(L("GrowlBcgTransfer"),
                                  QStringLiteral("Transfers will continue until completed."));
    gBackgroundNoticeShown = true;
    StatusIcon().AppIsActive(false);
    return false;
}

// Tears the program down in a fixed order: callbacks are cut first, then data is saved, windows
// are closed and the services and the controller are freed. The cache folder is emptied at the
// end, when the housekeeping thread has been joined.
void NMain::ApplicationWillTerminate()
{
    iDefaults.Synchronize();
    // The sharing server does not run in this system: nothing to stop.
    StopRdv();
    if (QCoreApplication::instance()) PDelayedCalls::Cancel(QCoreApplication::instance());
    PDelayedCalls::Cancel(this);
    if (iDefaultsObserver) {
        iDefaults.RemoveObserver(iDefaultsObserver);
        iDefaultsObserver = 0;
    }
    // Must precede the closing of the windows, or the last one to close would start the
    // last-window rule in the middle of termination.
    for (const QMetaObject::Connection& c : iAppConnections)
        disconnect(c);
    iAppConnections.clear();

    TransferManager().SaveOFolders();
    AddressBook().Save();
    HistoryLog().Save();

    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Closing one window can delete others (its trace, its sheets): each
        // is closed only while it still exists.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.emplace_back(w);
        for (const QPointer<QWidget>& w : windows)
            if (w) w->close();
    }

    if (!iRestartFrom.empty()) {
        // The new process must find the preferences of this one.
        if (NPrefs* prefs = NPrefs::Shared()) prefs->Save();
        iDefaults.Synchronize();
        StartRelaunchHelper();
    }

    // From here Shared() returns null, so a transfer that ends during the teardown no longer
    // refreshes the sleep lock; FreeAll releases it.
    gMain = nullptr;
    // Uploads stopped now leave their copies' notes for the next start.
    TransferManager().SetUploadEnded(nullptr);
    TransferManager().FreeAll();
    FreeAll();
    EmptyCacheFolder();
}

void NMain::StartRelaunchHelper()
{
    const int pid = static_cast<int>(getpid());
    if (iRelaunchHook) {
        iRelaunchHook(iRestartFrom, pid);
        return;
    }
    // The helper waits for this process to end, then starts the application.
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/tarvo-relaunch");
    const QString app = QString::fromStdString(iRestartFrom);
    // A missing helper only gives a warning, and the program quits all the same.
    if (QFileInfo(helper).isExecutable())
        QProcess::startDetached(helper, {app, QString::number(pid)});
    else
        qWarning("The relaunch helper is missing; start %s again by hand.", qPrintable(app));
}

void NMain::ApplicationWillHide()
{
    for (MyDocument* doc : MyDocumentController::Shared().documents())
        if (doc->IsConnectionDocument() && doc->CheckWebWindowPreview()) doc->ClearWindowPreview();
}

// Fills the web previews again that ApplicationWillHide cleared.
void NMain::ApplicationDidActive()
{
    for (MyDocument* doc : MyDocumentController::Shared().documents())
        if (doc->IsConnectionDocument()) doc->FillWebWindowPreview();
}

void NMain::ApplicationIsActive()
{
    StatusIcon().AppIsActive(true);
}

void NMain::ApplicationIsInactive()
{
    StatusIcon().AppIsActive(false);
}

void NMain::terminate(QObject* sender)
{
    if (iTerminated) return;
    if (applicationShouldTerminate(sender) != kTerminateNow) return;
    // Set before the teardown, which closes windows, so that a call coming back from there returns
    // at once.
    iTerminated = true;
    ApplicationWillTerminate();
    if (iExitHook)
        iExitHook();
    else
        QCoreApplication::exit(0);
}

// The path waits in iRestartFrom until ApplicationWillTerminate starts the helper. The non-null
// sender means that running transfers still bring up the quit question.
void NMain::Restart(const std::string& path)
{
    iRestartFrom = path;
    PDelayedCalls::Perform(this, "terminate", 0.3, [this] { terminate(this); });
}

void NMain::FreeAll()
{
    // Both ApplicationWillTerminate and the destructor call this; the second call must not free
    // anything again.
    if (iFreed) return;
    iFreed = true;
    RegisterForSystemPower(false);
    if (iHousekeeping.joinable()) iHousekeeping.join();
    // The preferences object writes "Prefs" back as it goes.
    if (iOwnedPrefs)
        iOwnedPrefs.reset();
    else if (NPrefs* prefs = NPrefs::Shared())
        prefs->Save();
    // Has to follow the preferences, whose "Prefs" entry would otherwise miss this write.
    iDefaults.Synchronize();
    qDeleteAll(iMenus);
    iMenus.clear();
    delete iUploadCtxMenu;
    iUploadCtxMenu = nullptr;
    if (iEngineProvider) {
        // The earlier provider goes back in before this one is destroyed, so that the engine is
        // not left with a pointer to a deleted object.
        InstallEngineProvider(iPreviousEngineProvider);
        iEngineProvider.reset();
    }
}

// Removes what lies directly in the folder and leaves subfolders, such as SORVELDB, with their
// contents. A link to a folder is itself deleted, because lstat looks at the link and not at its
// target.
void NMain::EmptyCacheFolder()
{
    const std::string cache = Xdg::ProductCacheFolder();
    DIR* dir = opendir(cache.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = cache + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) (void)unlink(path.c_str());
    }
    closedir(dir);
}

// Switching off releases the lock whatever the transfer count is, and later refreshes then do
// nothing until it is switched on again.
void NMain::RegisterForSystemPower(bool on)
{
    iPowerRegistered = on;
    if (on)
        RefreshSleepInhibitor();
    else
        iSleepInhibitor.Release();
}

void NMain::RefreshSleepInhibitor()
{
    if (iPowerRegistered) iSleepInhibitor.Update(gRunningTransfers.load() != 0);
}
