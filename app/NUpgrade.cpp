/*
 * Runs a program update as up to three downloads: the signed version file, the release notes and
 * the installer. StartDownload runs each job on one worker thread and posts the result back to the
 * object's own thread, where Downloaded joins the worker and AnalizeDownloadedFiles chooses the
 * next step or the end. The static gCurrent marks the update under way, so that a second check
 * does not start beside it. Once its first download has started, the object owns itself and goes
 * away through ReleaseLater.
 */
#include "NUpgrade.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtDebug>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CRtfText.h"
#include "CUpdateFetch.h"
#include "NFormat.h"
#include "NAppHelp.h"
#include "UserDefaults.h"
#include "XdgFolders.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

constexpr double kSince1970To2001 = 978307200.0;
// Upper limits handed to the fetches into memory, so a server's answer cannot grow without bound
// there.
constexpr size_t kMaxVersionFile = 64 * 1024;
constexpr size_t kMaxSignature = 1024;
constexpr size_t kMaxNotes = CRtfText::kMaxInput;

// The update under way, or null. It is cleared as soon as an update ends, a little before the
// object itself is deleted.
NUpgrade* gCurrent = nullptr;

// A localised format with the application's name for "%@".
QString WithName(const char* key, const QString& name)
{
    QString text = L(key);
    text.replace(QLatin1String("%@"), name);
    return text;
}

// "42000" as "4." in 14 points and the rest in 12 (bold for the new one).
QString VersionHtml(const QString& version, bool bold)
{
    if (version.isEmpty()) return {};
    const QString head = version.left(1) + QLatin1Char('.');
    const QString tail = version.mid(1);
    const QString weight = bold ? QStringLiteral("font-weight:bold;") : QString();
    // The three texts are put in by one arg call, so a percent sign in a version is not taken for
    // another place marker.
    return QStringLiteral("<span style=\"font-family:Helvetica;%1font-size:14pt\">%2</span>"
                          "<span style=\"font-family:Helvetica;%1font-size:12pt\">%3</span>")
        .arg(weight, head.toHtmlEscaped(), tail.toHtmlEscaped());
}

void Reveal(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The call does not wait for an answer, so a slow or missing file manager neither blocks the
    // window nor reports an error.
    QDBusConnection::sessionBus().asyncCall(call);
}

QDialog* MakeDialog(const QString& title, const char* name)
{
    // The dialogs have no parent, so the destructor of NUpgrade has to delete them.
    auto* dialog = new QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(title);
    return dialog;
}

// Whether a file can be made in folder: a one-byte test file, removed again.
bool CanWriteIn(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::string pattern = folder + "/.tarvo-test-XXXXXX";
    // mkstemp writes the real name into pattern, which is why the same string can be used to
    // remove the file afterwards.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    const char one = 1;
    // A byte is really written, because a full disk may still allow an empty file to be created.
    const bool ok = ::write(fd, &one, 1) == 1;
    ::close(fd);
    ::unlink(pattern.c_str());
    return ok;
}

} // namespace

NUpgrade::NUpgrade(UserDefaults& defaults) : iDefaults(defaults)
{
    iAppName = QString::fromStdString(NAppHelp::BoundleInfoFor("CFBundleName"));
    gCurrent = this;
    MakeWindows();
}

NUpgrade::~NUpgrade()
{
    // Cleared only if it still points here: this object is deleted some time after its update
    // ended, and a newer update may have taken the place meanwhile.
    if (gCurrent == this) gCurrent = nullptr;
    delete iWindow;
    delete iDownWindow;
    delete iCheckWindow;
}

NUpgrade* NUpgrade::Current()
{
    return gCurrent;
}

std::function<void(const QString&)>& NUpgrade::RevealHook()
{
    // The hook can be replaced by the caller; an empty function turns revealing off, as Finish
    // tests it first.
    static std::function<void(const QString&)> hook = Reveal;
    return hook;
}

bool NUpgrade::TimeToCheck(const UserDefaults& defaults, bool allowed, double now)
{
    if (!allowed) return false;
    const PropertyValue last = defaults.Object(kLastCheck);
    // Without a stored date, as before the first successful check, a check is due at once.
    if (!last.IsDate()) return true;
    // The stored date counts from 2001 and now counts from 1970, so the offset is added first: a
    // stored 700000000 stands for 1678307200 in Unix time. A check is due exactly when the
    // interval has passed.
    return now - (last.AsDate() + kSince1970To2001) >= kCheckInterval;
}

void NUpgrade::MakeWindows()
{
    // The update window: what is new, the two versions, download or cancel.
    iWindow = MakeDialog(WithName("UpgTitle", iAppName), "UpgradeWindow");
    auto* layout = new QVBoxLayout(iWindow);
    auto* heading = new QLabel(WithName("UpgAvailable", iAppName), iWindow);
    QFont big = heading->font();
    big.setBold(true);
    heading->setFont(big);
    layout->addWidget(heading);
    iNew = new QTextBrowser(iWindow);
    iNew->setObjectName("ReleaseNotes");
    // A click on a link in the notes must not make the text view load something else.
    iNew->setOpenLinks(false);
    layout->addWidget(iNew, 1);
    auto* versions = new QHBoxLayout;
    versions->addWidget(new QLabel(L("UpgInstalled"), iWindow));
    iMyVer = new QLabel(iWindow);
    iMyVer->setObjectName("MyVersion");
    versions->addWidget(iMyVer);
    versions->addStretch(1);
    versions->addWidget(new QLabel(L("UpgNew"), iWindow));
    iNewVer = new QLabel(iWindow);
    iNewVer->setObjectName("NewVersion");
    versions->addWidget(iNewVer);
    layout->addLayout(versions);
    auto* buttons = new QDialogButtonBox(iWindow);
    QPushButton* download = buttons->addButton(L("BtnDown"), QDialogButtonBox::AcceptRole);
    download->setObjectName("DownloadButton");
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("CancelButton");
    layout->addWidget(buttons);
    // The windows are built here, but the download belongs to the subclass. The cast runs at click
    // time, when the whole object exists; on a plain NUpgrade the button does nothing.
    connect(download, &QPushButton::clicked, this, [this] {
        if (auto* d = dynamic_cast<NUpgradeDownloader*>(this)) d->Download();
    });
    // Cancel only closes the window; the event filter below sees the close and leads to Finish.
    connect(cancel, &QPushButton::clicked, this, &NUpgrade::Cancel);
    iWindow->resize(560, 420);
    iWindow->installEventFilter(this);

    // The installer download.
    iDownWindow = MakeDialog(WithName("UpgDownTitle", iAppName), "UpgradeDownloadWindow");
    auto* down = new QVBoxLayout(iDownWindow);
    down->addWidget(new QLabel(WithName("UpgDownText", iAppName), iDownWindow));
    iProgress = new QProgressBar(iDownWindow);
    // An empty range shows a busy bar until the first percentage arrives.
    iProgress->setRange(0, 0);
    down->addWidget(iProgress);
    auto* stop = new QDialogButtonBox(QDialogButtonBox::Cancel, iDownWindow);
    down->addWidget(stop);
    connect(stop, &QDialogButtonBox::rejected, this, [this] {
        if (auto* d = dynamic_cast<NUpgradeDownloader*>(this)) d->Abort();
    });
    iDownWindow->resize(420, 120);
    iDownWindow->installEventFilter(this);

    // Checking, for the user's check.
    iCheckWindow = MakeDialog(WithName("UpgCheckTitle", iAppName), "UpgradeCheckWindow");
    auto* check = new QVBoxLayout(iCheckWindow);
    check->addWidget(new QLabel(WithName("UpgCheckText", iAppName), iCheckWindow));
    iCheckProgress = new QProgressBar(iCheckWindow);
    iCheckProgress->setRange(0, 0);
    check->addWidget(iCheckProgress);
    iCheckWindow->resize(380, 90);
}

bool NUpgrade::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the update window before a download has begun ends the update. While the installer
    // is being fetched, its window refuses to close, since closing would hide a download that goes
    // on.
    if (event->type() == QEvent::Close) {
        if (watched == iWindow && !iZEMBDownloadStarted) {
            // Finish waits for the next turn of the event loop, so the window's close event is
            // handled completely before the window is hidden and released.
            QTimer::singleShot(0, this, &NUpgrade::Finish); // the user closed the update window
        } else if (watched == iDownWindow && iZEMBDownloadStarted && iDownloadStep == 3 && !iDone) {
            event->ignore(); // the download's own stop button ends it
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool NUpgrade::NewVerAvaible()
{
    if (iVersionFile.empty()) return false;
    const std::string key = iDefaults.String(kUpdatePublicKey);
    // The signature is checked over the raw bytes before Parse reads them, so iInfo is filled only
    // from a file that matches the public key.
    if (!CUpdateInfo::VerifySignature(iVersionFile, iSignature, key)) {
        qWarning("The update's version file is not signed by its maker.");
        return false;
    }
    if (!CUpdateInfo::Parse(iVersionFile, iInfo)) return false;
    // A signed file is not enough: its version must also be newer than the one running.
    return CUpdateInfo::IsNewer(iInfo.iVersion, NAppHelp::BoundleInfoFor("CFBundleVersion"));
}

void NUpgrade::ShowWhatIsNew()
{
    // The notes arrive as RTF and are shown as plain text only.
    const std::string text = CRtfText::ToText(iNews);
    iNew->setPlainText(QString::fromStdString(text));
    QPalette palette = iNew->palette();
    if (NAppHelp::DarkModeQuick()) palette.setColor(QPalette::Text, Qt::white);
    iNew->setPalette(palette);
}

void NUpgrade::ShowDetails()
{
    iCheckWindow->hide();
    iMyVer->setText(VersionHtml(QString::fromStdString(NAppHelp::BoundleInfoFor("CFBundleVersion")), false));
    iNewVer->setText(VersionHtml(QString::fromStdString(iInfo.iVersion), true));
    iWindow->show();
    iWindow->raise();
    iWindow->activateWindow();
}

void NUpgrade::Cancel()
{
    iWindow->close();
}

void NUpgrade::Finish()
{
    // Several routes end here, such as a closed window, a stopped download and a dismissed alert,
    // so only the first call has an effect. The installer is revealed only if its download was
    // started, ended without an error and AutoInstall did not take it over.
    if (iFinished) return;
    iFinished = true;
    iCheckWindow->hide();
    // A failed or stopped download removed its own file and touched no other;
    // a verified one that is not installed from here is shown.
    if (iZEMBDownloadStarted && !iError && !AutoInstall(iDownloadDest) && RevealHook())
        RevealHook()(QString::fromStdString(iDownloadDest));
    InstalatorFinished({});
}

void NUpgrade::InstalatorFinished(const std::string& /*path*/)
{
    iDownWindow->hide();
    iDownloadDest.clear();
    // The filter goes before the window is hidden, so that no late close event starts the ending
    // again.
    iWindow->removeEventFilter(this);
    iWindow->hide();
    // The place is freed at once, so a new check can begin while this object still waits for its
    // deletion.
    if (gCurrent == this) gCurrent = nullptr;
    ReleaseLater(100);
}

void NUpgrade::ReleaseLater(int ms)
{
    // Deletion is left to the event loop because callers are often inside a slot or an event of
    // this object. The timer is bound to this object and dies with it.
    QTimer::singleShot(ms, this, &QObject::deleteLater);
}

// --- NUpgradeDownloader ---

NUpgradeDownloader::NUpgradeDownloader(UserDefaults& defaults) : NUpgrade(defaults) {}

NUpgradeDownloader::~NUpgradeDownloader()
{
    // The order matters: without the abort flag, Join would wait for the whole transfer. The
    // thread must be joined before the members it writes to go away, and destroying a joinable
    // std::thread ends the program.
    iAbort = true;
    Join();
}

void NUpgradeDownloader::Join()
{
    if (iWorker.joinable()) iWorker.join();
}

bool NUpgradeDownloader::CheckForUpgrade(UserDefaults& defaults, bool allowed)
{
    if (!TimeToCheck(defaults, allowed, double(std::time(nullptr)))) return false;
    // The automatic check gives way silently to an update under way; the user's check brings that
    // update's window to the front.
    if (Current()) return false; // an update is under way
    auto* downloader = new NUpgradeDownloader(defaults);
    // After a successful start the object deletes itself later. If nothing was started, no
    // callback will ever come, so it is deleted here.
    if (downloader->DownloadUpdateInfo()) return true;
    delete downloader;
    return false;
}

bool NUpgradeDownloader::CheckForUpgradeWithProgress(UserDefaults& defaults)
{
    // The visible windows of the open update are raised. True is returned even if none is visible,
    // because an update is still under way.
    if (NUpgrade* open = Current()) {
        // One update at a time: its window comes to the front.
        for (QDialog* w : {open->iWindow, open->iDownWindow, open->iCheckWindow})
            if (w->isVisible()) {
                w->raise();
                w->activateWindow();
            }
        return true;
    }
    // Only a user who asked is told that no update address is set; the automatic check just
    // returns false.
    if (defaults.String(kUpdateFolderURL).empty()) {
        auto* alert = new QMessageBox(QMessageBox::Information,
                                      QString::fromStdString(NAppHelp::BoundleInfoFor("CFBundleName")),
                                      L("NoUpdateAddress"), QMessageBox::Ok);
        alert->setObjectName("NoUpdateAddressAlert");
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->show();
        return false;
    }
    auto* downloader = new NUpgradeDownloader(defaults);
    // The window has to be shown before the download starts: AnalizeDownloadedFiles reads its
    // visibility to tell a user's check from an automatic one.
    downloader->iCheckWindow->show();
    downloader->iCheckWindow->raise();
    if (downloader->DownloadUpdateInfo()) return true;
    delete downloader;
    return false;
}

bool NUpgradeDownloader::StartDownload(int step, std::function<SFetchResult(const std::atomic<bool>&)> job)
{
    // Only one job runs at a time. iRunning falls in Downloaded, so the next step can be started
    // from there.
    if (iRunning) return false;
    // The previous thread must be joined before iWorker is assigned again, as assigning over a
    // joinable std::thread ends the program.
    Join();
    iDownloadStep = step;
    iError = false;
    iDone = false;
    // The state is reset before the thread starts; resetting it afterwards could wipe out a stop
    // request or race with the worker.
    iAbort = false;
    iRunning = true;
    iWorker = std::thread([this, step, job = std::move(job)] {
        const SFetchResult r = job(iAbort);
        // The result is posted as the worker's last act. The buffers it filled are read only after
        // Downloaded has joined the thread, so they need no lock.
        QMetaObject::invokeMethod(
            this, [this, step, r] { Downloaded(step, r); }, Qt::QueuedConnection);
    });
    return true;
}

bool NUpgradeDownloader::DownloadUpdateInfo()
{
    const std::string folder = iDefaults.String(kUpdateFolderURL);
    if (folder.empty()) return false;
    return StartDownload(1, [this, folder](const std::atomic<bool>& abort) {
        SFetchOptions options;
        options.iAbort = &abort;
        // The file names are appended directly, so the stored folder address has to end in a
        // slash. The signature is fetched only once the version file has arrived, and one failure
        // fails the whole step.
        SFetchResult r =
            CUpdateFetch::ToMemory(folder + "updateDodo.ver", kMaxVersionFile, iVersionFile, options);
        if (r.iOk)
            r = CUpdateFetch::ToMemory(folder + "updateDodo.ver.sig", kMaxSignature, iSignature, options);
        return r;
    });
}

bool NUpgradeDownloader::DownloadUpdateNews()
{
    const std::string folder = iDefaults.String(kUpdateFolderURL);
    if (folder.empty()) return false;
    return StartDownload(2, [this, folder](const std::atomic<bool>& abort) {
        SFetchOptions options;
        options.iAbort = &abort;
        return CUpdateFetch::ToMemory(folder + "english.rtf", kMaxNotes, iNews, options);
    });
}

std::string NUpgradeDownloader::InstallerUrl() const
{
    std::string folder = iDefaults.String(kUpdateFolderURL);
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash < 8) return {}; // no parent after "https://"
    return folder.substr(0, slash + 1) + iInfo.iFileName;
}

bool NUpgradeDownloader::DownloadZEMBAt(const QString& folder)
{
    const std::string dir = folder.toStdString();
    const std::string url = InstallerUrl();
    // Nothing has been changed yet at this point, so the update window can stay open as it was.
    if (url.empty() || iInfo.iFileName.empty()) return false;
    iDownloadDest.clear(); // the path the download gives its verified file
    // From here on the event filter no longer treats a closed update window as a cancel, and
    // Finish may reveal the file.
    iZEMBDownloadStarted = true;
    // The start value -1 differs from any percentage, so even 0 is shown.
    iShownPercent = -1;
    iProgress->setRange(0, 0);
    // The worker gets its own copy, so it does not read iInfo from another thread.
    const SUpdateInfo info = iInfo;
    return StartDownload(3, [this, url, dir, info](const std::atomic<bool>& abort) {
        SFetchOptions options;
        options.iAbort = &abort;
        options.iProgress = [this](int64_t got, int64_t total) {
            // Without a known total there is no percentage, and the bar stays busy.
            if (total <= 0) return;
            const int percent = static_cast<int>(got * 100 / total);
            // A new value is posted only when the whole percentage changes: 30 of 120 bytes gives
            // 25, and 31 of 120 still gives 25. This keeps the event queue short.
            if (iShownPercent.exchange(percent) == percent) return;
            // Widgets may be touched only on the GUI thread, so the worker posts the update
            // instead of setting the bar itself.
            QMetaObject::invokeMethod(
                this,
                [this, percent] {
                    iProgress->setRange(0, 100);
                    iProgress->setValue(percent);
                },
                Qt::QueuedConnection);
        };
        return CUpdateFetch::ToFile(url, dir, info.iFileName, info.iSha256, info.iSize, options);
    });
}

void NUpgradeDownloader::Download()
{
    const std::string downloads = tarvo::foundation::XdgFolders::UserFolder("DOWNLOAD");
    auto start = [this](const QString& folder) {
        // If the download cannot start, the update window stays open with its filter in place.
        if (!DownloadZEMBAt(folder)) return;
        iWindow->removeEventFilter(this);
        iWindow->hide();
        iDownWindow->show();
        iDownWindow->raise();
    };
    // The usual download folder is taken without asking when a file can really be written there;
    // otherwise the user picks one.
    if (CanWriteIn(downloads)) {
        start(QString::fromStdString(downloads));
        return;
    }
    // A folder of the user's choice; the file keeps the server's name.
    auto* panel = new QFileDialog(iWindow, WithName("UpgChooseFolder", iAppName));
    panel->setObjectName("UpgradeSavePanel");
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setLabelText(QFileDialog::Accept, L("BtnDown"));
    panel->setDirectory(QString::fromStdString(tarvo::foundation::XdgFolders::Home()));
    panel->selectFile(QString::fromStdString(iInfo.iFileName));
    panel->setWindowModality(Qt::WindowModal);
    // Only the folder of the chosen path is used; a name typed into the panel has no effect.
    connect(panel, &QFileDialog::fileSelected, this,
            [start](const QString& chosen) { start(QFileInfo(chosen).absolutePath()); });
    panel->open();
}

void NUpgradeDownloader::Abort()
{
    if (iRunning) iAbort = true; // the worker ends and the update finishes
}

void NUpgradeDownloader::Downloaded(int step, const SFetchResult& result)
{
    // The worker has already posted its result, so this wait is short, and afterwards the buffers
    // belong to this thread alone.
    Join();
    iRunning = false;
    iDownloadStep = step;
    iDone = true;
    iError = !result.iOk;
    if (!result.iOk && !result.iError.empty()) qWarning("%s", result.iError.c_str());
    // Only the installer step leaves a file on disk; the other steps fill memory buffers.
    if (step == 3 && result.iOk) iDownloadDest = result.iPath;
    // A stopped download is no failure to report, so it skips the alert and ends the update
    // directly.
    if (result.iAborted) {
        Finish();
        return;
    }
    AnalizeDownloadedFiles();
}

void NUpgradeDownloader::AnalizeDownloadedFiles()
{
    if (!iDone) return;
    switch (iDownloadStep) {
    case 1: {
        // Remembered before the window is hidden further down. A minimised window counts as well,
        // because the user still waits for an answer.
        const bool asked = iCheckWindow->isVisible() || iCheckWindow->isMinimized();
        if (!iError) {
            // A file that is not the maker's counts as a failed check.
            const bool signedOk =
                CUpdateInfo::VerifySignature(iVersionFile, iSignature, iDefaults.String(kUpdatePublicKey));
            if (!signedOk) {
                qWarning("The update's version file is not signed by its maker.");
                iError = true;
            }
        }
        // A failed check leaves the last-check date alone, so the next automatic check is still
        // due.
        if (iError) {
            iCheckWindow->hide();
            Finish();
            return;
        }
        // The date is stored only after a signed file has arrived, and is turned back to the 2001
        // count that TimeToCheck expects.
        iDefaults.Set(kLastCheck, PropertyValue::Date(double(std::time(nullptr)) - kSince1970To2001));
        // With a newer version the notes are fetched next, and this method runs again as step 2.
        // The check window stays open until ShowDetails hides it.
        if (NewVerAvaible() && DownloadUpdateNews()) return;
        if (asked) {
            iCheckWindow->hide();
            auto* alert =
                new QMessageBox(QMessageBox::Information, iAppName, L("NoNewVersion"), QMessageBox::Ok);
            alert->setObjectName("NoNewVersionAlert");
            alert->setInformativeText(L("NoNewVersion2"));
            alert->setAttribute(Qt::WA_DeleteOnClose);
            // The update ends only when the alert is dismissed, so the alert's slot still finds
            // this object.
            connect(alert, &QMessageBox::finished, this, &NUpgrade::Finish);
            alert->open();
            return;
        }
        Finish();
        return;
    }
    case 2:
        // Missing notes do not hold up the update: the versions and the download button are shown
        // all the same.
        if (!iError) ShowWhatIsNew();
        ShowDetails();
        return;
    case 3:
        if (!iError) {
            iDownWindow->hide();
            Finish();
        } else {
            InstallerFailed();
        }
        return;
    default:
        return;
    }
}

void NUpgradeDownloader::InstallerFailed()
{
    QString text = WithName("MsgFileCreErr1", iAppName);
    QString message = text, informative;
    // The text is split at its first full stop, skipping the space after it: "Failed. Try again."
    // becomes "Failed." and "Try again.". Without a full stop the whole text is the message.
    if (const int point = text.indexOf(QLatin1Char('.')); point >= 0) {
        message = text.left(point + 1);
        informative = text.mid(point + 2);
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, iAppName, message, QMessageBox::Ok, iDownWindow);
    alert->setObjectName("DownloadFailedAlert");
    alert->setInformativeText(informative);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    iDone = true;
    // This route ends the update without Finish, so it clears gCurrent and sets iFinished itself.
    // The window is hidden after one second and the object released after two; the hiding has to
    // come first, as its timer is bound to this object.
    connect(alert, &QMessageBox::finished, this, [this] {
        QTimer::singleShot(1000, this, [this] { iDownWindow->hide(); });
        if (gCurrent == this) gCurrent = nullptr;
        iFinished = true;
        iWindow->removeEventFilter(this);
        ReleaseLater(2000);
    });
    alert->open();
}
