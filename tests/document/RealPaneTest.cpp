// The document with real browser panes: a local folder on the left, a
// loopback FTP server on the right; rows, double click and going up.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "DocumentFixture.h"
#include "FtpPeer.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "document/NFileBrowserPane.h"

namespace tarvo::test {
namespace {

// Runs the document through a pane link with two real file browsers. The left one lists a local
// folder, the right one starts local and becomes remote when its client connects to a started
// vsftpd. From there one pass goes down into a folder by double click, up again and back to a
// local pane, comparing sorted row names after the listings.
std::vector<std::string> Names(NFileBrowser& pane)
{
    std::vector<std::string> names;
    for (const NRowPtr& row : pane.Nodes())
        names.push_back(row->iName.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

// Null when no row has the name. The pointer comes from the pane's own list of rows and is good no
// longer than the row.
NFileBrowserRow* RowNamed(NFileBrowser& pane, const std::string& name)
{
    for (const NRowPtr& row : pane.Nodes())
        if (row->iName.toStdString() == name) return row.get();
    return nullptr;
}

TEST(RealPaneTest, LocalFolderLeftAndServerRightWithDoubleClickAndUp)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer(FtpPeerKind::Vsftpd);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.MakeDir("docs"));
    ASSERT_TRUE(peer.WriteFile("a.txt", "alpha"));
    ASSERT_TRUE(peer.WriteFile("docs/b.txt", "beta"));

    DocumentFixture f;
    TempDir local("tarvo-doc-local");
    std::ofstream(local.File("here.txt")) << "local";
    NPaneLink link(*f.doc);
    NFileBrowser left;
    NFileBrowser right;
    left.SetType(BT_LOCAL);
    right.SetType(BT_LOCAL);
    NFileBrowserPane* leftPane = link.Attach(&left, true);
    NFileBrowserPane* rightPane = link.Attach(&right, false);
    EXPECT_EQ(link.LeftBrowser(), &left);
    EXPECT_EQ(right.iOppositeBrowser, &left);

    ASSERT_TRUE(link.FillFileListFromDir(&left, local.path()));
    EXPECT_EQ(Names(left), std::vector<std::string>{"here.txt"});
    EXPECT_EQ(leftPane->Type(), BT_LOCAL);

    CServerInfo server;
    server.iAddr = (peer.Host() + ":" + std::to_string(peer.Port())).c_str();
    server.iUser = peer.User().c_str();
    server.iPass = peer.Password().c_str();
    f.doc->ConnectFtpClient(rightPane, &server, CT_NEW);
    ASSERT_TRUE(f.WaitIdle(*rightPane)) << rightPane->iStatus.toStdString();
    EXPECT_EQ(right.Type(), BT_REMOTE);
    EXPECT_EQ(right.iRemotePath, "/");
    EXPECT_EQ(Names(right), (std::vector<std::string>{"a.txt", "docs"}));

    NFileBrowserRow* docs = RowNamed(right, "docs");
    ASSERT_NE(docs, nullptr);
    link.DoubleClick(&right, docs, 0);
    // An idle pane alone proves nothing, as the command may not have begun; the new path shows
    // that it is done.
    ASSERT_TRUE(f.PumpUntil([&] { return rightPane->iAsyncCommand == 0 && right.iRemotePath == "/docs"; }));
    EXPECT_EQ(Names(right), std::vector<std::string>{"b.txt"});

    // With 10 it is the right pane that goes up.
    link.GoFolderUp(10);
    ASSERT_TRUE(f.PumpUntil([&] { return rightPane->iAsyncCommand == 0 && right.iRemotePath == "/"; }));
    EXPECT_EQ(Names(right), (std::vector<std::string>{"a.txt", "docs"}));
    // The local side stayed as it was.
    EXPECT_EQ(Names(left), std::vector<std::string>{"here.txt"});

    link.StopFtp(&right);
    f.Pump();
    EXPECT_EQ(right.Type(), BT_LOCAL);
    // Both browsers are locals declared after the link and so are destroyed before it; the
    // document is told to let go of them first.
    link.NFileBrowserDeallocated(&left);
    link.NFileBrowserDeallocated(&right);
    EXPECT_EQ(f.doc->iLBrws, nullptr);
}

} // namespace
} // namespace tarvo::test
