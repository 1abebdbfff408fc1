// The raw command console in the trace drawer of a connection window: bound
// to the selected remote pane while the drawer is open, it sends typed lines
// to a loopback vsftpd and shows the replies (errors in red), recalls the
// commands, keeps its text in the pane's console file across a closed
// drawer, and takes no typing for an SFTP pane.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextBlock>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "SshPeer.h"
#include "UserDefaults.h"
#include "services/NGoToFolder.h"
#include "tests/window/WindowTestSupport.h"
#include "viewers/NRawTextView.h"
#include "window/NTabs.h"
#include "viewers/NTrace.h"

using tarvo::foundation::UserDefaults;

namespace tarvo::test {
namespace {

QColor ColourOf(NRawTextView* console, const QString& text)
{
    const QTextCursor found = console->document()->find(text);
    return found.isNull() ? QColor() : found.charFormat().foreground().color();
}

void Type(NRawTextView* console, const QString& line)
{
    QTest::keyClicks(console, line);
    QTest::keyClick(console, Qt::Key_Return);
}

TEST(WindowConsole, SendsTypedCommandsToTheSelectedPaneAndShowsTheReplies)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer(FtpPeerKind::Vsftpd);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.WriteFile("console.txt", "c"));
    WindowTestSupport support;
    TempDir work{"tarvo-window-console"};
    UserDefaults::Standard().SetBool("adjustWindow", true);

    NWindowDocument* document = NWindowDocument::MakeConnection(WindowTestSupport::FtpServer(peer), true);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("console.txt"); }));
    WndController* window = document->WC();
    NRawTextView* console = window->iRawConsole();
    ASSERT_NE(console, nullptr);
    console->SetWorkFolder(work.path());
    EXPECT_EQ(console->Browser(), std::nullopt); // nothing is bound while the drawer is closed

    document->ShowTrace(nullptr);
    ASSERT_EQ(window->iWndDrawerState(), WndController::WndDrawerTransfers);
    EXPECT_TRUE(console->isVisible());
    EXPECT_TRUE(console->IsDisplayed());
    EXPECT_FALSE(console->isReadOnly());
    const uint32_t id = WindowTestSupport::RightPane()->BrowserId();
    EXPECT_EQ(console->Browser(), std::optional<uint32_t>(id));

    auto waitFor = [&](const QString& text) {
        return WindowTestSupport::PumpUntil([&] { return console->toPlainText().contains(text); });
    };
    Type(console, "SYST");
    ASSERT_TRUE(waitFor("215 UNIX Type: L8")) << console->toPlainText().toStdString();
    EXPECT_EQ(ColourOf(console, "215 UNIX"), QColor(Qt::blue));
    // A reply of several lines, then an unknown command's 5xx reply in red.
    Type(console, "STAT");
    ASSERT_TRUE(waitFor("End of status")) << console->toPlainText().toStdString();
    EXPECT_TRUE(console->toPlainText().contains("211 ")) << console->toPlainText().toStdString();
    EXPECT_EQ(ColourOf(console, "End of status"), QColor(Qt::blue));
    Type(console, "XYZZY");
    ASSERT_TRUE(waitFor("500 ")) << console->toPlainText().toStdString();
    EXPECT_EQ(ColourOf(console, "500 "), QColor(Qt::red));
    // Each command went alone, on its own line, and stands in the history.
    const QString shown = console->toPlainText();
    EXPECT_TRUE(shown.startsWith("SYST\n215 UNIX Type: L8\nSTAT\n211 ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\nXYZZY\n500 ")) << shown.toStdString();
    EXPECT_EQ(console->History(), (std::vector<QString>{"SYST", "STAT", "XYZZY"}));
    QTest::keyClick(console, Qt::Key_Up);
    QTest::keyClick(console, Qt::Key_Up);
    EXPECT_EQ(console->textCursor().block().text(), "STAT");
    QTest::keyClick(console, Qt::Key_Down);
    QTest::keyClick(console, Qt::Key_Down);
    EXPECT_EQ(console->textCursor().block().text(), "");

    // The replies are in the pane's trace as well, in the drawer's trace view.
    EXPECT_TRUE(window->iTextView1()->toPlainText().contains("215 UNIX Type: L8"));

    // Closing the drawer keeps the console in the pane's file and unbinds
    // it; lines that come then go nowhere; opening shows it again.
    document->ShowTrace(nullptr);
    EXPECT_EQ(window->iWndDrawerState(), 0);
    EXPECT_FALSE(console->IsDisplayed());
    EXPECT_TRUE(console->toPlainText().isEmpty());
    EXPECT_EQ(console->Browser(), std::nullopt);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(NRawTextView::ConsoleFile(id, work.path()))));
    document->TraceOfSelectedPane()->AppendText(std::string(1, kRawReplyMark) + "200 late",
                                                WENX_TRACE_RAWCMD);
    EXPECT_TRUE(console->toPlainText().isEmpty());
    document->ShowTrace(nullptr);
    EXPECT_TRUE(console->toPlainText().startsWith("SYST\n215 UNIX Type: L8\n"))
        << console->toPlainText().toStdString();
    EXPECT_FALSE(console->toPlainText().contains("late"));
}

// A command sent from the Raw Command sheet opens the trace drawer, where its
// reply shows.
TEST(WindowConsole, TheRawCommandSheetOpensTheDrawerForItsReply)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer(FtpPeerKind::Vsftpd);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.WriteFile("Käännös.txt", "c"));
    WindowTestSupport support;
    NWindowDocument* document = NWindowDocument::MakeConnection(WindowTestSupport::FtpServer(peer), true);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("Käännös.txt"); }));
    WndController* window = document->WC();
    ASSERT_EQ(window->iWndDrawerState(), 0);
    // The command goes to the selected pane: the remote one.
    for (NTabs* tabs : {window->iLTab(), window->iRTab()})
        if (tabs->SelectedTab()->FBrowser() == WindowTestSupport::RightPane())
            window->SetActiveBrowser(tabs->SelectedTab(), tabs->iSide());
    ASSERT_EQ(window->SelectedBrowser(), WindowTestSupport::RightPane());

    document->RawCommand();
    NGoToFolder* sheet = nullptr;
    ASSERT_TRUE(
        WindowTestSupport::PumpUntil([&] { return (sheet = window->findChild<NGoToFolder*>()) != nullptr; }));
    sheet->iNewEntryField->setText("SYST");
    sheet->iGo->click();
    EXPECT_EQ(window->iWndDrawerState(), WndController::WndDrawerTransfers);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] {
        return window->iTextView1()->toPlainText().contains("215 UNIX Type: L8");
    })) << window->iTextView1()->toPlainText().toStdString();
}

TEST(WindowConsole, AnSftpPanesConsoleIsReadOnly)
{
    std::string why;
    if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
    SshPeer ssh;
    ASSERT_TRUE(ssh.Start()) << ssh.Error();
    WindowTestSupport support;
    support.KnowHost(ssh.Port(), ssh.HostPublicKey());
    TempDir work{"tarvo-window-console-sftp"};
    ASSERT_TRUE(WriteTextFile(ssh.RootDir() + "/secure.txt", "s", 0644));

    CServerInfo server;
    server.iName = CString("loopback", kPStringEncodingUTF8);
    const std::string address = ssh.Host() + ":" + std::to_string(ssh.Port());
    server.iAddr = address.c_str();
    server.iUser = ssh.User().c_str();
    server.iPass = ssh.Password().c_str();
    server.iProtocol = PROTOCOL_SFTP;
    NWindowDocument* document = NWindowDocument::MakeConnection(server, true);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("secure.txt"); }));
    NRawTextView* console = document->WC()->iRawConsole();
    console->SetWorkFolder(work.path());
    document->ShowTrace(nullptr);
    ASSERT_TRUE(console->IsDisplayed());
    EXPECT_TRUE(console->isReadOnly());
    Type(console, "pwd");
    WindowTestSupport::PumpFor(500);
    EXPECT_TRUE(console->toPlainText().isEmpty());
    EXPECT_TRUE(console->History().empty());
}

} // namespace
} // namespace tarvo::test
