#pragma once
// NUpgrade: the update windows and the end of an update; NUpgradeDownloader
// adds the downloads of the update folder (the version file and its
// signature, the release notes, the installer). One downloader carries one
// whole check and deletes itself at its end. The downloads run on a worker
// thread; their results come back to the main thread as queued calls.
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "CUpdateInfo.h"

class QDialog;
class QLabel;
class QProgressBar;
class QTextBrowser;
class QWidget;
struct SFetchResult;
namespace tarvo::foundation {
class UserDefaults;
}

class NUpgrade : public QObject {
    Q_OBJECT
public:
    // Settings: the update folder's https address ending in "/" (empty: no
    // check runs) and the maker's Ed25519 public key (PEM).
    static constexpr const char* kUpdateFolderURL = "UpdateFolderURL";
    static constexpr const char* kUpdatePublicKey = "UpdatePublicKey";
    // The date of the last successful version check.
    static constexpr const char* kLastCheck = "CFUdate";
    static constexpr double kCheckInterval = 172800; // two days

    explicit NUpgrade(tarvo::foundation::UserDefaults& defaults);
    ~NUpgrade() override;

    // The update whose windows are open, if any.
    static NUpgrade* Current();
    // Reveals a file in the desktop's file manager; tests replace it.
    static std::function<void(const QString& path)>& RevealHook();

    // The automatic check is allowed (the preference) and two days have
    // passed since the last one (now: seconds since 1970).
    static bool TimeToCheck(const tarvo::foundation::UserDefaults& defaults, bool allowed, double now);

    // The verified version file names a newer version than this build's.
    bool NewVerAvaible();
    void ShowWhatIsNew();
    void ShowDetails();
    void Cancel();
    void Finish();
    // Installing in place of the running program is not done here: false.
    bool AutoInstall(const std::string& /*path*/) { return false; }
    void InstalatorFinished(const std::string& path);

    // Outlets.
    QDialog* iWindow = nullptr;      // release notes, versions, download and cancel
    QDialog* iDownWindow = nullptr;  // the installer download
    QDialog* iCheckWindow = nullptr; // checking, for the user's check
    QLabel* iMyVer = nullptr;
    QLabel* iNewVer = nullptr;
    QTextBrowser* iNew = nullptr;
    QProgressBar* iProgress = nullptr;
    QProgressBar* iCheckProgress = nullptr;

    SUpdateInfo iInfo;
    std::string iVersionFile; // the version file's bytes as fetched
    std::string iSignature;
    std::string iNews;         // the release notes' bytes
    std::string iDownloadDest; // the verified installer, once the download gave it its name
    bool iError = false;
    bool iDone = false;
    bool iZEMBDownloadStarted = false;
    bool iInstallNow = false;
    int iDownloadStep = 0; // 1 version file, 2 release notes, 3 installer
    QString iAppName;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void MakeWindows();
    void ReleaseLater(int ms);
    tarvo::foundation::UserDefaults& iDefaults;
    bool iFinished = false;
};

class NUpgradeDownloader : public NUpgrade {
    Q_OBJECT
public:
    explicit NUpgradeDownloader(tarvo::foundation::UserDefaults& defaults);
    ~NUpgradeDownloader() override;

    // The check at start: only when TimeToCheck; false when nothing started.
    static bool CheckForUpgrade(tarvo::foundation::UserDefaults& defaults, bool allowed);
    // The user's check, with its window; false when it could not start.
    static bool CheckForUpgradeWithProgress(tarvo::foundation::UserDefaults& defaults);

    bool DownloadUpdateInfo();
    bool DownloadUpdateNews();
    bool DownloadZEMBAt(const QString& folder);
    // Chooses the destination and starts the installer download.
    void Download();
    void Abort();
    void AnalizeDownloadedFiles();

    // The installer's address: the update folder's parent with the name.
    std::string InstallerUrl() const;

private:
    bool StartDownload(int step, std::function<SFetchResult(const std::atomic<bool>&)> job);
    void Downloaded(int step, const SFetchResult& result);
    void InstallerFailed();
    void Join();

    std::thread iWorker;
    std::atomic<bool> iAbort{false};
    std::atomic<int> iShownPercent{-1};
    bool iRunning = false;
};
