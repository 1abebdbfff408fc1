// The tab of a pane connected from a server record names the record, and
// keeps naming it when the pane logs in again after it was disconnected (as
// after a refused password answered with a new one), never the local folder
// it showed in between; until the first folder is listed, the path bar
// names the server too.
#include <gtest/gtest.h>

#include <QTabBar>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "browser/NBrowserView.h"
#include "browser/RzPathbar.h"
#include "tests/window/WindowTestSupport.h"
#include "window/NTabs.h"

namespace tarvo::test {
namespace {

QString TabText(NFileBrowser* view)
{
    return static_cast<NTabs*>(view->iTabs)
        ->TabBar()
        ->tabText(static_cast<NTabs*>(view->iTabs)->IndexOfBrowser(view));
}

TEST(TabTitle, NamesTheServerRecordAlsoAfterLoggingInAgain)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer(FtpPeerKind::Vsftpd);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.WriteFile("titled.txt", "t"));
    WindowTestSupport support;

    CServerInfo server;
    const std::string address = peer.Host() + ":" + std::to_string(peer.Port());
    server.iAddr = address.c_str();
    server.iName = CString("Kotipalvelin ☀", kPStringEncodingUTF8);
    server.iUser = peer.User().c_str();
    server.iPass = peer.Password().c_str();
    server.iProtocol = PROTOCOL_FTP;
    server.iPassive = true;
    NWindowDocument* window = NWindowDocument::MakeConnection(server, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("titled.txt"); }));
    NFileBrowser* view = WindowTestSupport::RightPane();
    EXPECT_EQ(TabText(view), QString("Kotipalvelin ☀"));

    // Disconnected, then connected again as a new login does.
    NDocument* document = window->Document();
    NDocumentPane* pane = WindowTestSupport::DocumentPaneOf(document, view);
    ASSERT_NE(pane, nullptr);
    document->SetDisconnectedState(pane);
    ASSERT_EQ(view->Type(), BT_LOCAL);
    document->ConnectFtpClientForBrowser(pane);
    EXPECT_EQ(TabText(view), QString("Kotipalvelin ☀")) << "while connecting";
    // Not in a folder yet: the path bar names the server, not the local folder.
    EXPECT_EQ(static_cast<NTabs*>(view->iTabs)->SelectedTab()->PathBar()->ShownTitles(),
              QStringList{"Kotipalvelin ☀"});
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("titled.txt"); }));
    EXPECT_EQ(TabText(view), QString("Kotipalvelin ☀"));
    window->WC()->close();
}

} // namespace
} // namespace tarvo::test
