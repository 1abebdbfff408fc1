// The browse-for-folder sheet against loopback servers: only folders and
// links are listed, Choose takes the folder shown or the selected one, and
// Cancel or a failed login chooses nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QPushButton>

#include <algorithm>
#include <optional>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "SshPeer.h"
#include "WindowTestSupport.h"
#include "browser/EBrowserType.h"
#include "browser/NBrowseBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "platform/ui/PSheet.h"
#include "window/WndControllerBB.h"

namespace tarvo::test {
namespace {

// Sorted, so that the comparisons do not depend on the order in which a server lists its entries.
std::vector<std::string> Names(NFileBrowser& pane)
{
    std::vector<std::string> names;
    for (const NRowPtr& row : pane.Nodes())
        names.push_back(row->iName.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

class BrowseFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        iTarget.resize(700, 500);
        iTarget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&iTarget));
    }
    // Clears the last choice first, so that a folder chosen in an earlier sheet cannot pass for
    // the result of this one.
    WndControllerBB* Open(const CServerInfo& server)
    {
        iChosen.reset();
        WndControllerBB* sheet =
            WndControllerBB::OpenInWindow(&iTarget, server, [this](const std::string& f) { iChosen = f; });
        // The guarded pointer turns null if the sheet is deleted, which lets Ended ask about it
        // after closing.
        iSheet = sheet;
        return sheet;
    }
    // Connected and listed.
    bool Listed(WndControllerBB* sheet)
    {
        // A remote pane alone is not enough: it must also be unlocked, have no command running and
        // show a row. An empty folder would never satisfy this, so the peer needs at least one
        // folder to list.
        return WindowTestSupport::PumpUntil([&] {
            NBrowseBrowser* pane = sheet->Pane();
            return pane->Type() == BT_REMOTE && !pane->Locked() && pane->iAsyncCommand == 0 &&
                   !pane->Nodes().empty();
        });
    }
    // Either deletion or hiding counts as the end, so the tests do not depend on when the sheet
    // object is freed.
    bool Ended() const
    {
        return WindowTestSupport::PumpUntil([&] { return !iSheet || !iSheet->isVisible(); }, 5000);
    }
    void FillPeer(const std::string& root)
    {
        ASSERT_EQ(::mkdir((root + "/pub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((root + "/pub/sub").c_str(), 0755), 0);
        ASSERT_TRUE(WriteTextFile(root + "/a.txt", "alpha"));
        // The link targets are relative, so they resolve inside the served folder whatever path
        // the server shows for it.
        ASSERT_EQ(::symlink("pub", (root + "/lnk").c_str()), 0);
        ASSERT_EQ(::symlink("a.txt", (root + "/flink").c_str()), 0);
    }

    WindowTestSupport iSupport;
    QWidget iTarget;
    QPointer<WndControllerBB> iSheet;
    // Empty means that the callback has not run, as after Cancel. An empty string would instead be
    // a folder that was passed on.
    std::optional<std::string> iChosen;
};

TEST_F(BrowseFolderTest, FoldersAndLinksAreListedAndChosen)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer(FtpPeerKind::Vsftpd);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    FillPeer(peer.RootDir());
    const CServerInfo server = WindowTestSupport::FtpServer(peer);

    // Nothing selected: the folder shown.
    WndControllerBB* sheet = Open(server);
    ASSERT_TRUE(Listed(sheet));
    EXPECT_EQ(Names(*sheet->Pane()), (std::vector<std::string>{"pub"})) << "no files";
    EXPECT_TRUE(sheet->iChooseBtn->isEnabled());
    EXPECT_FALSE(sheet->Pane()->WriteRows({sheet->Pane()->FileRowAtIndex(0)}, false))
        << "nothing is dragged out";
    sheet->iChooseBtn->click();
    ASSERT_TRUE(Ended());
    // The path is the one the FTP server shows, "/", and not the peer's root folder on the local
    // disk.
    EXPECT_EQ(iChosen, std::optional<std::string>("/"));

    // A selected row: its folder, joined in the server's path style.
    sheet = Open(server);
    ASSERT_TRUE(Listed(sheet));
    NBrowseBrowser* pane = sheet->Pane();
    ASSERT_GE(pane->SelectName(QStringLiteral("pub")), 0);
    struct Case {
        int style;
        const char* shown;
        const char* chosen;
    };
    // The root must not gain a second slash, so "/" gives "/pub", while "/home/joe" needs one
    // added. In the VMS style the name goes inside the bracket after a dot: "[JOE]" becomes
    // "[JOE.pub]".
    for (const Case& c :
         {Case{WENX_PATH_UNIX, "/", "/pub"}, Case{WENX_PATH_UNIX, "/home/joe", "/home/joe/pub"},
          Case{WENX_PATH_VMS, "[JOE]", "[JOE.pub]"}})
        EXPECT_EQ(WndControllerBB::JoinFolder(c.shown, "pub", c.style), c.chosen) << c.shown;
    // Reads the choice while the sheet is still open, so a wrong path shows here apart from any
    // fault in closing or in the callback.
    EXPECT_EQ(sheet->ChosenFolder(), "/pub");
    sheet->Choose();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(iChosen, std::optional<std::string>("/pub"));

    // Cancel chooses nothing.
    sheet = Open(server);
    ASSERT_TRUE(Listed(sheet));
    sheet->iCancelBtn->click();
    ASSERT_TRUE(Ended());
    EXPECT_FALSE(iChosen);
}

// Needs no server: each case asks a fresh pane about a made-up entry.
TEST(BrowseBrowserTest, OnlyRemoteFoldersAndLinksBecomeRows)
{
    struct Case {
        const char* name;
        uint32_t attrib;
        uint64_t fileNumber;
        bool row;
    };
    // A link is accepted whether it leads to a file, a folder or nowhere. The last case is a
    // folder too, but its file number 42 marks it as local, so it is refused.
    for (const Case& c : {Case{"dir", WENX_ATTR_FOLDER, 0, true}, Case{"to-file", WENX_ATTR_LINK, 0, true},
                          Case{"to-dir", WENX_ATTR_LINK | WENX_ATTR_FOLDER, 0, true},
                          Case{"broken", WENX_ATTR_LINK | WENX_ATTR_UNRESOLVED, 0, true},
                          Case{"file", 0, 0, false}, Case{"local-dir", WENX_ATTR_FOLDER, 42, false}}) {
        NBrowseBrowser pane;
        FileInfoClass entry(c.name, c.name, 0, c.attrib, UTCDateTimeFromUnixSeconds(0), nullptr,
                            c.fileNumber);
        EXPECT_EQ(pane.AcceptsEntry(entry), c.row) << c.name;
        EXPECT_FALSE(pane.TakesPartInDrags());
    }
}

TEST_F(BrowseFolderTest, AFailedLoginKeepsTheSheetOpen)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer(FtpPeerKind::Vsftpd);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    CServerInfo server = WindowTestSupport::FtpServer(peer);
    server.iPass = "wrong";
    WndControllerBB* sheet = Open(server);
    QDialog* login = nullptr;
    // The assignment inside the condition is intended: it keeps the dialog that ended the wait,
    // which is the login question queued on the sheet itself.
    ASSERT_TRUE(
        WindowTestSupport::PumpUntil([&] { return (login = PSheetQueue::Current(sheet)) != nullptr; }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->iChooseBtn->isEnabled());
    // QDialog defines 0 as rejected and 1 as accepted, so 2 is a result of the login dialog's own.
    login->done(2);
    // Half a second in which the sheet could close by mistake. Without it the next check would
    // pass before the dialog's end was handled.
    WindowTestSupport::PumpFor(500);
    EXPECT_TRUE(sheet->isVisible()) << "the sheet stays until Cancel";
    sheet->Cancel();
    ASSERT_TRUE(Ended());
    EXPECT_FALSE(iChosen);
}

TEST_F(BrowseFolderTest, AnSftpServerListsItsFoldersOnly)
{
    std::string why;
    if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
    SshPeer peer;
    ASSERT_TRUE(peer.Start()) << peer.Error();
    FillPeer(peer.RootDir());
    // Done before the sheet opens, so that no question about an unknown host key holds up the
    // listing.
    iSupport.KnowHost(peer.Port(), peer.HostPublicKey());
    CServerInfo server;
    server.iAddr = (peer.Host() + ":" + std::to_string(peer.Port())).c_str();
    server.iUser = peer.User().c_str();
    server.iPass = peer.Password().c_str();
    server.iProtocol = PROTOCOL_SFTP;
    // The sheet starts in this folder. As nothing is selected when Choose is called, the same path
    // must come back, in full and not as "/".
    server.iRemote = CString(peer.RootDir().c_str(), kPStringEncodingUTF8);
    WndControllerBB* sheet = Open(server);
    ASSERT_TRUE(Listed(sheet));
    EXPECT_EQ(Names(*sheet->Pane()), (std::vector<std::string>{"pub"}));
    sheet->Choose();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(iChosen, std::optional<std::string>(peer.RootDir()));
}

} // namespace
} // namespace tarvo::test
