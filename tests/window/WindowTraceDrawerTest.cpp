// The trace drawer of a connection window logged in to a loopback vsftpd:
// the Trace command opens it with the pane's conversation (the password
// masked), new lines follow while it is open, a trace given to the command
// still opens its own window, and the command closes the drawer again.
#include <gtest/gtest.h>

#include <QTextEdit>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "UserDefaults.h"
#include "browser/NPaneDelegate.h"
#include "tests/window/WindowTestSupport.h"
#include "viewers/NTrace.h"

using tarvo::foundation::UserDefaults;

namespace tarvo::test {
namespace {

TEST(TraceDrawer, ShowsTheSelectedPanesLoginLiveWithoutThePassword)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer(FtpPeerKind::Vsftpd);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.WriteFile("traced.txt", "t"));
    WindowTestSupport support;
    UserDefaults::Standard().SetBool("adjustWindow", true);
    // The window starts with its drawers closed, whatever earlier windows left.
    WindowTestSupport::ForgetDrawers();

    CServerInfo server = WindowTestSupport::FtpServer(peer);
    NWindowDocument* document = NWindowDocument::MakeConnection(server, true);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("traced.txt"); }))
        << "the pane never listed the server";
    WndController* window = document->WC();
    QTextEdit* text = window->iTextView1();
    const int height = window->height();

    document->ShowTrace(nullptr);
    EXPECT_EQ(window->iWndDrawerState(), WndController::WndDrawerTransfers);
    EXPECT_TRUE(text->isVisible());
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return window->height() == height + window->iMTMDrawerView()->height(); }));
    const QString shown = text->toPlainText();
    EXPECT_TRUE(shown.contains("USER " + QString::fromStdString(peer.User()))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("PASS ********")) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QString::fromStdString(peer.Password())));

    // Lines that come while the drawer is open appear in it.
    ASSERT_TRUE(peer.WriteFile("later.txt", "l"));
    const int before = text->toPlainText().count("226");
    window->Document()->RefreshOne(0);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return text->toPlainText().count("226") > before; }))
        << text->toPlainText().toStdString();

    // A trace given to the command opens as a window of its own.
    NTrace* trace = document->TraceOfSelectedPane();
    ASSERT_NE(trace, nullptr);
    document->ShowTrace(trace);
    ASSERT_NE(trace->Window(), nullptr);
    EXPECT_TRUE(trace->Window()->isVisible());
    EXPECT_TRUE(trace->WindowView()->toPlainText().contains("PASS ********"));
    EXPECT_EQ(window->iWndDrawerState(), WndController::WndDrawerTransfers);

    // The command again closes the drawer, which lets go of the trace.
    document->ShowTrace(nullptr);
    EXPECT_EQ(window->iWndDrawerState(), 0);
    EXPECT_FALSE(text->isVisible());
    EXPECT_TRUE(text->toPlainText().isEmpty());
    trace->AppendText("NOOP", 0);
    EXPECT_TRUE(text->toPlainText().isEmpty());
    trace->Window()->close();
}

} // namespace
} // namespace tarvo::test
