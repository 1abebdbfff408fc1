#pragma once
// NCrashLog: the problem-report window (layout "CrashLog"). It collects the
// sender's address, a comment and, when there is one, the newest crash
// report, and mails them to the report relay (CSMTPClient) on a worker
// thread while the window stays responsive. The controller releases itself
// after a cancel or after the result alert.
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

#include "CSMTPClient.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;
namespace Ui {
class CrashLog;
}
namespace tarvo::foundation {
class UserDefaults;
}

class NCrashLog : public QObject {
    Q_OBJECT
public:
    // The settings of the report relay; the login's password lives in the
    // secret store under (kSecretService, the user).
    static constexpr const char* kReportMailHost = "ReportMailHost";
    static constexpr const char* kReportMailPort = "ReportMailPort";
    static constexpr const char* kSupportMailbox = "SupportMailbox";
    static constexpr const char* kReportMailUser = "ReportMailUser";
    static constexpr const char* kSecretService = "Tarvo FTP report mail";
    static constexpr size_t kMaxReport = 65536;

    explicit NCrashLog(tarvo::foundation::UserDefaults& defaults);
    ~NCrashLog() override;

    // The report window that exists, if any.
    static bool Exists();
    static NCrashLog* Current();
    // True when a relay and a mailbox are set.
    static bool CanSend(const tarvo::foundation::UserDefaults& defaults);
    static SSmtpRelay RelayFromSettings(const tarvo::foundation::UserDefaults& defaults);

    void OpenSupport();
    void OpenCrash(const std::optional<QString>& heading);

    // The newest crash report, its first 64 KiB cut before "Binary Images";
    // none when there is none or it is not UTF-8 text.
    static std::optional<std::string> GetReport();
    static std::optional<std::string> GetReport(const std::string& folder);
    // Zeroes buf, reads up to bufsize bytes from the file's start and ends the
    // text at the first "Binary Images"; the length of the text.
    static ssize_t ReadLastLog(int fd, char* buf, size_t bufsize);

    void Attach(bool on);
    void Send(int tag);
    void Message(bool sent);

    bool Sending() const { return iSending; }
    QWidget* Window() const { return iWindowCrash; }

    // Outlets.
    QPlainTextEdit* iText = nullptr;
    QLineEdit* iCrashEMail = nullptr;
    QWidget* iWindowCrash = nullptr;
    QProgressBar* iCrashProg = nullptr;
    QPlainTextEdit* iReport = nullptr; // none once removed
    QLabel* iTitle = nullptr;
    QCheckBox* iDontShow = nullptr;
    QWidget* iAlt1 = nullptr;
    QCheckBox* iAlt2 = nullptr;
    QLabel* iMessage = nullptr;
    bool iSupport = false;
    QString iReportValue;
    // The result alert while it shows.
    QPointer<QMessageBox> iAlert;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finished(bool sent);
    void ReleaseLater();

    tarvo::foundation::UserDefaults& iDefaults;
    std::unique_ptr<Ui::CrashLog> iUi;
    std::unique_ptr<QWidget> iWindow;
    QPushButton* iSendButton = nullptr;
    QPushButton* iCancelButton = nullptr;
    bool iSending = false;
    std::atomic<bool> iAbort{false};
    std::thread iWorker;
};
