// Crash reports and the problem-report window: the newest report found and
// cut, a crashing child that leaves one, and the window mailing to aiosmtpd
// (STARTTLS with the test CA) with the result alert, the window responsive
// while it sends.
#include <gtest/gtest.h>

#include <execinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "NCrashHandler.h"
#include "NCrashLog.h"
#include "PeerUtil.h"
#include "SmtpPeer.h"
#include "TestCA.h"
#include "UserDefaults.h"
#include "net/CTlsTrust.h"
#include "tests/platformui/UiTestApp.h"
#include "tests/services/AppTestHome.h"

using tarvo::foundation::UserDefaults;
using namespace tarvo::test;

namespace {

// Line ends as LF, whatever the mail store wrote.
std::string Lf(const std::string& text)
{
    // Only CR LF pairs are changed; a lone CR stays and would show up in a comparison.
    return std::regex_replace(text, std::regex("\r\n"), "\n");
}

// A report's name has three parts joined by underscores: program, a stamp of twelve digits and
// process id, such as "Tarvo FTP_000000000100_77.crash".
std::string Name(const std::string& stamp, const std::string& pid = "77")
{
    return "Tarvo FTP_" + stamp + "_" + pid + ".crash";
}

TEST(CrashReports, NewestReportIsReadAndCut)
{
    TempDir folder("tarvo-reports");
    EXPECT_EQ(NCrashLog::GetReport(folder.path()), std::nullopt); // none yet
    ASSERT_TRUE(WriteTextFile(folder.File(Name("000000000100")), "older report"));
    ASSERT_TRUE(WriteTextFile(folder.File(Name("000000000300")), "newest report\nBinary Images:\n0x1 lib"));
    // This file and the next two carry stamp 900, later than the real reports' 100 and 300. If one
    // of them were accepted, it would be picked as the newest and the check below would fail.
    ASSERT_TRUE(WriteTextFile(folder.File("Tarvo FTP_000000000900.crash"), "too few parts"));
    ASSERT_TRUE(WriteTextFile(folder.File("Other_000000000900_1.crash"), "another program"));
    ASSERT_TRUE(WriteTextFile(folder.File("Tarvo FTP_000000000900_1.log"), "not a report"));
    // The cut falls right before "Binary Images", so the line end in front of it stays in the
    // report.
    EXPECT_EQ(NCrashLog::GetReport(folder.path()), "newest report\n");

    struct SCase {
        const char* name;
        std::string content;
        std::optional<std::string> report;
    };
    // Well over the limit of 65536 bytes, so text placed behind it lies outside the part that is
    // read.
    const std::string big(200000, 'x');
    const std::string euro = "\xE2\x82\xAC";
    // In the character case 65535 bytes are followed by a three-byte sign. Only its first byte
    // fits within 65536, so the report ends at 65535 and remains valid UTF-8. Bytes that are
    // invalid in themselves give no report at all, and neither does an empty result.
    const SCase cases[] = {
        {"first 64 KiB", big, std::string(65536, 'x')},
        {"cut before the limit", std::string(1000, 'a') + "Binary Images" + big, std::string(1000, 'a')},
        {"cut after the limit is not seen", big + "Binary Images", std::string(65536, 'x')},
        // A character that the limit cuts in two is left out.
        {"character at the limit", std::string(65535, 'y') + euro + big, std::string(65535, 'y')},
        {"not UTF-8", "bad \xFF\xFE text", std::nullopt},
        {"nothing before the cut", "Binary Images", std::nullopt},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass overwrites the same file. Its stamp 500 is later than the 300 written above,
        // so it is the newest report throughout.
        ASSERT_TRUE(WriteTextFile(folder.File(Name("000000000500")), c.content));
        const std::optional<std::string> report = NCrashLog::GetReport(folder.path());
        ASSERT_EQ(report.has_value(), c.report.has_value());
        if (report) {
            // Sizes are compared first and the texts only as a truth value, so a failure prints
            // two numbers and not 64 KiB of text.
            EXPECT_EQ(report->size(), c.report->size());
            EXPECT_TRUE(*report == *c.report);
        }
    }
}

TEST(CrashReports, CrashingChildLeavesAReportThatIsFoundAndCut)
{
    void* frame[1];
    backtrace(frame, 1); // the unwinder is loaded before the fork
    for (const int signal : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(signal);
        TempDir home("tarvo-crash");
        // Nothing in the test creates this folder before the child installs the handler. A new one
        // for each signal also keeps the two reports apart.
        const std::string folder = home.File("DiagnosticReports");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child leaves with _exit, so it does not run the exit handlers copied from the
            // test program. Code 3 means the handler could not be installed, 4 that the bad write
            // did not end the process.
            if (!NCrashHandler::Install(folder, "423")) _exit(3);
            if (signal == SIGABRT) abort();
            *static_cast<volatile int*>(nullptr) = 1;
            _exit(4);
        }
        int status = 0;
        // Waiting for the child also guarantees that the report is fully written before it is
        // read.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The signal still ends the process.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);

        const std::optional<std::string> report = NCrashLog::GetReport(folder);
        ASSERT_TRUE(report);
        // The header is compared as one run of lines, which fixes their order too. For a
        // segmentation fault on Linux it holds "Signal: 11 (SIGSEGV)". The time itself varies, so
        // the match stops in front of it.
        EXPECT_NE(report->find("Process: Tarvo FTP [" + std::to_string(child) +
                               "]\nVersion: 423\nSignal: " + std::to_string(signal) + " (" +
                               (signal == SIGABRT ? "SIGABRT" : "SIGSEGV") + ")\nTime: "),
                  std::string::npos)
            << *report;
        EXPECT_NE(report->find("Backtrace:\n"), std::string::npos);
        EXPECT_NE(report->find("test_app"), std::string::npos) << *report; // a frame of this program
        EXPECT_EQ(report->find("Binary Images"), std::string::npos);

        // The whole file, under its name, holds the mappings after the cut.
        std::string name;
        // The folder is new in this pass and one child crashed, so the name left after the loop is
        // that of its report.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            name = entry.path().filename().string();
        EXPECT_TRUE(
            std::regex_match(name, std::regex("Tarvo FTP_[0-9]{12}_" + std::to_string(child) + "\\.crash")))
            << name;
        struct stat info {};
        ASSERT_EQ(stat((folder + "/" + name).c_str(), &info), 0);
        // A crash report can hold private data, so only its owner may read or write it.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // GetReport leaves out everything from the cut on, so the mappings can be checked only in
        // the file itself.
        const std::string whole = ReadTextFile(folder + "/" + name);
        EXPECT_NE(whole.find("\nBinary Images:\n"), std::string::npos);
        EXPECT_NE(whole.find("[stack]"), std::string::npos);
    }
}

// Runs the window against a home and defaults of its own. Controllers hold on to the defaults they
// are given, so TearDown deletes those still open before the members are destroyed.
class CrashLogWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        UiTestApp::Ensure();
        iDefaults = std::make_unique<UserDefaults>(iHome.Root() + "/defaults.plist");
    }
    void TearDown() override
    {
        // Windows left by a failed check go with their controllers.
        while (NCrashLog* open = NCrashLog::Current())
            delete open;
    }
    // mkdir makes one level at a time, so the parents come first. Its results are ignored, as a
    // folder may exist already; a real failure shows when the file is written.
    void WriteReport(const std::string& text)
    {
        const std::string folder = NCrashHandler::ReportsFolder();
        mkdir((iHome.Root() + "/data").c_str(), 0700);
        mkdir((iHome.Root() + "/data/Tarvo FTP").c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        ASSERT_TRUE(WriteTextFile(folder + "/" + Name("000000000100"), text));
    }
    // Has to run before the window sends, and again for each relay, since every relay listens on
    // its own port.
    void UseRelay(int port)
    {
        iDefaults->SetString(NCrashLog::kReportMailHost, "127.0.0.1");
        iDefaults->SetInteger(NCrashLog::kReportMailPort, port);
        iDefaults->SetString(NCrashLog::kSupportMailbox, "support@tarvo.test");
    }
    // Sends with the Send button and waits for the result alert.
    QMessageBox* SendAndWait(NCrashLog& window)
    {
        // The controller can delete itself while events run. The guarded pointer then turns null,
        // so neither the wait nor the return touches a deleted object.
        QPointer<NCrashLog> controller(&window);
        QTest::mouseClick(window.Window()->findChild<QPushButton*>("iSend"), Qt::LeftButton);
        EXPECT_TRUE(window.Sending());
        // The window answers while the dialogue runs, and does not close.
        window.iText->appendPlainText(QStringLiteral("typed while sending"));
        // Closing is refused during sending, so the window must still be visible afterwards.
        window.Window()->close();
        EXPECT_TRUE(window.Window()->isVisible());
        EXPECT_TRUE(UiTestApp::WaitFor([&] { return controller && controller->iAlert; }, 60000));
        // Null means that the controller went away or no alert came in time; callers check for it
        // before using the alert.
        return controller ? controller->iAlert.data() : nullptr;
    }

    // Declared before the defaults, whose file lies inside this home, so it is destroyed after
    // them.
    AppTestHome iHome;
    std::unique_ptr<UserDefaults> iDefaults;
};

TEST_F(CrashLogWindow, OffersTheNewestReportAndItsAttachBox)
{
    {
        // The controller is not deleted here: it frees itself once its window is finished, as the
        // cancel below shows.
        auto* window = new NCrashLog(*iDefaults);
        window->OpenSupport();
        EXPECT_TRUE(NCrashLog::Exists());
        EXPECT_EQ(window->iReport, nullptr); // no report: nothing to attach
        EXPECT_FALSE(window->iAlt1->isVisible());
        EXPECT_FALSE(window->iAlt2->isVisible());
        EXPECT_TRUE(window->iSupport);
        EXPECT_FALSE(window->iDontShow->isVisible());
        EXPECT_EQ(window->iTitle->text(), QStringLiteral("Report a Problem"));
        QPointer<NCrashLog> controller(window);
        QTest::mouseClick(window->Window()->findChild<QPushButton*>("iCancel"), Qt::LeftButton);
        EXPECT_TRUE(UiTestApp::WaitFor([&] { return !controller; }, 5000)); // released after a cancel
        EXPECT_FALSE(NCrashLog::Exists());
    }
    // The first window found no report. Only a window made after this call can offer one.
    WriteReport("Signal: 11\nBinary Images:\nmaps");
    auto* window = new NCrashLog(*iDefaults);
    window->OpenSupport();
    ASSERT_NE(window->iReport, nullptr);
    EXPECT_TRUE(window->iAlt2->isVisible());
    EXPECT_EQ(window->iReport->toPlainText(), QStringLiteral("Signal: 11\n"));
    // Clearing the box empties the visible text but not iReportValue, from which the text returns
    // when the box is checked again.
    window->iAlt2->setChecked(false);
    EXPECT_TRUE(window->iReport->toPlainText().isEmpty());
    EXPECT_EQ(window->iReportValue, QStringLiteral("Signal: 11\n"));
    window->iAlt2->setChecked(true);
    EXPECT_EQ(window->iReport->toPlainText(), QStringLiteral("Signal: 11\n"));
}

TEST_F(CrashLogWindow, MailsTheReportAndShowsTheResult)
{
    std::string why;
    if (!SmtpPeer::Available(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(TestCA::Shared().ok());
    // The relay's certificate comes from the test CA. Without this the TLS check would reject it
    // and no mail would be sent.
    ASSERT_TRUE(CTlsTrust::Shared().AddCaFile(TestCA::Shared().CAFile()));
    const TestCertificate& good = TestCA::Shared().Good();
    WriteReport("Line 1\r\nLine 2\r\n");
    {
        SmtpPeer relay;
        ASSERT_TRUE(relay.Start({.certFile = good.chainFile, .keyFile = good.keyFile})) << relay.Error();
        UseRelay(relay.Port());
        auto* window = new NCrashLog(*iDefaults);
        window->OpenSupport();
        window->iCrashEMail->setText(QStringLiteral("me@tarvo.test"));
        // The middle line is a single dot, which ends a message in SMTP unless it is escaped. It
        // has to arrive as one dot with the text after it intact.
        window->iText->setPlainText(QStringLiteral("It stopped.\n.\nThen nothing."));
        QMessageBox* alert = SendAndWait(*window);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("The report has been sent"));
        EXPECT_EQ(alert->informativeText(), QStringLiteral("Thank you for sending the report."));
        // After a successful send the window is hidden while its alert is still open; the
        // controller lives on until the alert is answered.
        EXPECT_FALSE(window->Window()->isVisible());
        std::vector<std::string> mail = relay.Messages();
        ASSERT_EQ(mail.size(), 1u);
        mail[0] = Lf(mail[0]);
        EXPECT_NE(mail[0].find("X-MailFrom: me@tarvo.test"), std::string::npos);
        EXPECT_NE(mail[0].find("\n\nIt stopped.\n.\nThen nothing.\n"), std::string::npos) << mail[0];
        // The report's CR LF ends were turned into LF by Lf. Its own last line end and two more
        // stand before the next boundary, which gives the two empty lines.
        EXPECT_NE(mail[0].find("\n\nLine 1\nLine 2\n\n\n--simple_boundary_"), std::string::npos) << mail[0];
        // The message is fixed when Send is clicked, so what SendAndWait types afterwards is not
        // mailed.
        EXPECT_EQ(mail[0].find("typed while sending"), std::string::npos);
        QPointer<NCrashLog> controller(window);
        alert->button(QMessageBox::Ok)->click();
        EXPECT_TRUE(UiTestApp::WaitFor([&] { return !controller; }, 5000)); // released after the alert
    }
    // A relay that refuses the message after its ".".
    SmtpPeer relay;
    // This relay accepts the connection and the message text and refuses only at the end, so the
    // error arrives after everything has been sent.
    ASSERT_TRUE(relay.Start({.certFile = good.chainFile, .keyFile = good.keyFile, .rejectData = true}))
        << relay.Error();
    UseRelay(relay.Port());
    auto* window = new NCrashLog(*iDefaults);
    window->OpenSupport();
    QMessageBox* alert = SendAndWait(*window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Error sending the report"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral(
                  "Error during sending the report.\nPossibly the server is busy.\nPlease try again later."));
    // Answers the alert so that it does not stay open; a controller that is still there is deleted
    // in TearDown.
    alert->button(QMessageBox::Ok)->click();
}

} // namespace
