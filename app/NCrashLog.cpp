/*
 * Shows a window in which the user can describe a problem or crash, attaches the newest crash
 * report and mails the result. OpenCrash loads the report through GetReport and adapts the window
 * to its absence. Send collects all input on the GUI thread and starts a worker that talks to the
 * mail server; the worker posts Finished back, which closes the window and leads to the result
 * alert. The controller deletes itself, either after the window is closed or after that alert is
 * dismissed, so it must be created with new and not be used after that.
 */
#include "NCrashLog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QTimer>
#include <QtDebug>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "FileSystemHelpers.h"
#include "Localization.h"
#include "NAppHelp.h"
#include "NCrashHandler.h"
#include "NMain.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "ui_CrashLog.h"

namespace {

// Set by the constructor and cleared by the destructor if it still points to that object. It does
// not own the controller.
NCrashLog* gCurrent = nullptr;

QString Localized(const QString& key)
{
    return QString::fromStdString(PLocalization::LookupUTF8(key.toUtf8().constData()));
}

// The time stamp of a report's name "Tarvo FTP_<stamp>_<rest>.crash"; empty
// when the name is not one.
std::string StampOf(const std::string& name)
{
    // "Tarvo FTP_001700000000_4242.crash" gives "001700000000". A name with fewer than two
    // underscores gives an empty stamp, and GetReport skips it.
    if (!name.starts_with("Tarvo FTP") || !name.ends_with(".crash")) return {};
    const size_t first = name.find('_');
    if (first == std::string::npos) return {};
    const size_t second = name.find('_', first + 1);
    if (second == std::string::npos) return {};
    return name.substr(first + 1, second - first - 1);
}

// Drops a character that the size limit cut in two.
void DropCutCharacter(std::string& text)
{
    const size_t size = text.size();
    // Walks back over at most four bytes, the longest UTF-8 sequence, to the last lead byte. If
    // the text ends in E2 82, the lead byte is found at back 2 but announces 3 bytes, so both go.
    // A complete last character stays.
    for (size_t back = 1; back <= std::min<size_t>(4, size); ++back) {
        const auto c = static_cast<unsigned char>(text[size - back]);
        if ((c & 0xC0) == 0x80) continue; // continuation byte
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > back) text.resize(size - back);
        return;
    }
}

bool IsUtf8(const std::string& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder returns a lazy result, and the conversion to QString is what runs it. Without
    // this otherwise unused variable hasError would have nothing to report.
    const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

} // namespace

NCrashLog::NCrashLog(tarvo::foundation::UserDefaults& defaults)
    : iDefaults(defaults), iUi(std::make_unique<Ui::CrashLog>()), iWindow(std::make_unique<QWidget>())
{
    iUi->setupUi(iWindow.get());
    iWindowCrash = iWindow.get();
    iText = iUi->iText;
    iCrashEMail = iUi->iCrashEMail;
    iCrashProg = iUi->iCrashProg;
    iReport = iUi->iReport;
    iTitle = iUi->iTitle;
    iDontShow = iUi->iDontShow;
    iAlt1 = iUi->iAlt1;
    iAlt2 = iUi->iAlt2;
    iMessage = iUi->iMessage;
    iSendButton = iUi->iSend;
    iCancelButton = iUi->iCancel;
    // Both buttons share one slot and are told apart by the "tag" property from the form: 1 sends,
    // any other value closes the window.
    for (QPushButton* button : {iSendButton, iCancelButton})
        connect(button, &QPushButton::clicked, this,
                [this, button] { Send(button->property("tag").toInt()); });
    connect(iAlt2, &QCheckBox::toggled, this, &NCrashLog::Attach);
    iWindowCrash->installEventFilter(this);
    gCurrent = this;
}

NCrashLog::~NCrashLog()
{
    // The flag is raised before the join so that the mail client, which holds its address, can be
    // told to stop. The join must come before the members go, because the worker uses this object
    // and a joinable std::thread ends the program when destroyed.
    iAbort = true;
    if (iWorker.joinable()) iWorker.join();
    if (gCurrent == this) gCurrent = nullptr;
}

bool NCrashLog::Exists()
{
    return gCurrent != nullptr;
}

NCrashLog* NCrashLog::Current()
{
    return gCurrent;
}

SSmtpRelay NCrashLog::RelayFromSettings(const tarvo::foundation::UserDefaults& defaults)
{
    SSmtpRelay relay;
    relay.iHost = defaults.String(kReportMailHost);
    relay.iPort = static_cast<int>(defaults.Integer(kReportMailPort, 25));
    relay.iMailbox = defaults.String(kSupportMailbox);
    relay.iUser = defaults.String(kReportMailUser);
    return relay;
}

bool NCrashLog::CanSend(const tarvo::foundation::UserDefaults& defaults)
{
    // Host and mailbox are the minimum. Port and user may be missing: the port falls back to 25,
    // and an empty user skips the password lookup.
    return !defaults.String(kReportMailHost).empty() && !defaults.String(kSupportMailbox).empty();
}

void NCrashLog::OpenSupport()
{
    OpenCrash(QStringLiteral("Support"));
}

void NCrashLog::OpenCrash(const std::optional<QString>& heading)
{
    const std::string email = NAppHelp::GetUserEmail();
    if (!email.empty()) iCrashEMail->setText(QString::fromStdString(email));
    QFont font(QStringLiteral("Lucida Grande"), 9);
    // QFontInfo reports the font that is really used. A different family means the wanted one is
    // not installed.
    if (QFontInfo(font).family() != font.family()) font = QFont(QStringLiteral("Arial"), 9);
    iReport->setFont(font);

    const std::optional<std::string> report = GetReport();
    if (!report || report->size() < 2) {
        // The window gives up the height of the two hidden check boxes plus 20 pixels, but never
        // goes below its minimum size hint.
        const int shrink = iAlt1->height() + iAlt2->height() + 20;
        iAlt1->hide();
        iAlt2->hide();
        // The null pointer is also the signal to Attach and Send that there is no report.
        iReport = nullptr; // no attachment is offered
        iWindowCrash->resize(iWindowCrash->width(), std::max(iWindowCrash->minimumSizeHint().height(),
                                                             iWindowCrash->height() - shrink));
    } else {
        iReport->setPlainText(QString::fromStdString(*report));
    }
    // Send later uses iSupport to decide whether the mail is a crash report. Without a heading the
    // window counts as a crash report, although its title reads Support.
    iSupport = heading && *heading == QLatin1String("Support");
    iMessage->setText(Localized(iSupport ? QStringLiteral("DescProblem") : QStringLiteral("DescCrash")));
    if (heading) {
        iDontShow->setVisible(!iSupport);
        // "Support" is a key to be translated, while any other heading is shown as given.
        iTitle->setText(iSupport ? Localized(*heading) : *heading);
    } else {
        iTitle->setText(Localized(QStringLiteral("Support")));
    }
    iWindowCrash->show();
    iWindowCrash->raise();
    iWindowCrash->activateWindow();
}

std::optional<std::string> NCrashLog::GetReport()
{
    return GetReport(NCrashHandler::ReportsFolder());
}

std::optional<std::string> NCrashLog::GetReport(const std::string& folder)
{
    std::string best;
    std::string bestStamp;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            const std::string stamp = StampOf(name);
            if (stamp.empty()) continue;
            // Comparing text is enough because the handler pads its stamps to 12 digits:
            // "001700000000" is less than "001700000050". With equal stamps the first one read
            // wins.
            if (best.empty() || stamp > bestStamp) {
                best = name;
                bestStamp = stamp;
            }
        }
        closedir(dir);
    }
    if (best.empty()) return std::nullopt;
    const int fd = open((folder + "/" + best).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    const off_t size = lseek(fd, 0, SEEK_END);
    // Only the first kMaxReport bytes are read. An empty file or a failed lseek gives 0 and ends
    // below as no report.
    const size_t wanted = size > 0 ? std::min<size_t>(static_cast<size_t>(size), kMaxReport) : 0;
    std::vector<char> buffer(wanted + 1);
    const ssize_t count = wanted ? ReadLastLog(fd, buffer.data(), wanted) : 0;
    close(fd);
    if (count <= 0) return std::nullopt;
    std::string text(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(count)));
    // Only a text that fills the limit can have been cut by it. A shorter one stopped at the
    // marker, at a zero byte or at the end of the file.
    if (text.size() == kMaxReport) DropCutCharacter(text);
    if (text.empty() || !IsUtf8(text)) return std::nullopt;
    return text;
}

ssize_t NCrashLog::ReadLastLog(int fd, char* buf, size_t bufsize)
{
    std::memset(buf, 0, bufsize);
    size_t total = 0;
    while (total < bufsize) {
        // pread takes its own offset, which matters because the caller's lseek left the file
        // position at the end. Short reads continue from total, and an error keeps what was read
        // so far.
        const ssize_t n = pread(fd, buf + total, bufsize - total, static_cast<off_t>(total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    static constexpr char kCut[] = "Binary Images";
    // Cuts at the heading of the memory mappings, so they are neither shown nor mailed. For "abc",
    // a line feed and "Binary Images:" the result is 4, and the rest of the buffer is zeroed.
    if (const void* at = memmem(buf, total, kCut, sizeof kCut - 1)) {
        total = static_cast<size_t>(static_cast<const char*>(at) - buf);
        std::memset(buf + total, 0, bufsize - total);
    }
    return static_cast<ssize_t>(total);
}

void NCrashLog::Attach(bool on)
{
    if (!iReport) return;
    if (on) {
        iReport->setPlainText(iReportValue);
    } else {
        // The text is saved from the widget, not from the file, so the user's edits survive
        // switching the attachment off and on.
        iReportValue = iReport->toPlainText();
        iReport->clear();
    }
}

void NCrashLog::Send(int tag)
{
    if (iSending) return;
    if (tag != 1) {
        iWindowCrash->close(); // the close releases the controller
        return;
    }
    // Set before the worker starts. From here on a second click is ignored and the event filter
    // refuses to close the window.
    iSending = true;
    iSendButton->setEnabled(false);
    iCancelButton->setEnabled(false);
    NAppHelp::StartProgress(iCrashProg);

    // Everything the worker needs is copied here, since widgets may only be touched on the GUI
    // thread.
    SSmtpRelay relay = RelayFromSettings(iDefaults);
    relay.iAbort = &iAbort;
    const NMain* main = NMain::Shared();
    SReportInfo info{NAppHelp::GetStandarizedDateTime(), main ? main->OSVersionString() : std::string(),
                     NAppHelp::BoundleInfoFor("CFBundleVersion"), GetMachineArch().Value};
    const bool crash = !iSupport;
    std::optional<std::string> report;
    // If the user switched the attachment off, this is an empty text rather than nullopt, which
    // stands for no report at all.
    if (iReport) report = iReport->toPlainText().toStdString();
    const std::string sender = iCrashEMail->text().toStdString();
    const std::string comments = iText->toPlainText().toStdString();
    iWorker = std::thread(
        [this, relay = std::move(relay), info = std::move(info), crash, report, sender, comments]() mutable {
            // The password is filled in before relay is moved into the mail client, and only when
            // a user is configured.
            if (!relay.iUser.empty())
                tarvo::foundation::SecretStore::Shared().Lookup(kSecretService, relay.iUser, relay.iPassword);
            CSMTPClient mailer(std::move(relay), std::move(info));
            const bool sent = mailer.SendReport(crash, report, sender, std::string(), comments);
            if (!sent) qWarning("The report was not sent: %s", mailer.Error().c_str());
            // Finished joins this very thread, so it must not run here. The queued call runs it in
            // the thread that owns the controller.
            QMetaObject::invokeMethod(
                this, [this, sent] { Finished(sent); }, Qt::QueuedConnection);
        });
}

void NCrashLog::Finished(bool sent)
{
    if (iWorker.joinable()) iWorker.join();
    iSending = false;
    NAppHelp::StopProgress(iCrashProg);
    iWindowCrash->removeEventFilter(this); // closing for the result does not release yet
    iWindowCrash->close();
    QTimer::singleShot(500, this, [this, sent] { Message(sent); });
}

void NCrashLog::Message(bool sent)
{
    auto* alert = new QMessageBox(
        sent ? QMessageBox::Information : QMessageBox::Warning, QStringLiteral("Tarvo FTP"),
        sent ? QStringLiteral("The report has been sent") : QStringLiteral("Error sending the report"),
        QMessageBox::Ok);
    alert->setInformativeText(sent
                                  ? QStringLiteral("Thank you for sending the report.")
                                  : QStringLiteral("Error during sending the report.\nPossibly the server is "
                                                   "busy.\nPlease try again later."));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The alert has no parent, so the controller must outlive it by itself; release starts only
    // when the user dismisses it.
    connect(alert, &QMessageBox::finished, this, [this] { ReleaseLater(); });
    iAlert = alert;
    alert->open();
}

bool NCrashLog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == iWindowCrash && event->type() == QEvent::Close) {
        if (iSending) {
            event->ignore(); // the dialogue ends within its time limits
            // Returning true keeps the event from the window, which stays open while the worker
            // runs.
            return true;
        }
        ReleaseLater();
    }
    return QObject::eventFilter(watched, event);
}

void NCrashLog::ReleaseLater()
{
    // The timer is bound to this object and lapses if the controller is destroyed earlier. The
    // half second lets the close event finish before the window is deleted with its owner.
    QTimer::singleShot(500, this, [this] { deleteLater(); });
}
