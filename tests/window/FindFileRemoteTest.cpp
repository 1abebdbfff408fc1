// The find window on a remote pane against vsftpd and sshd on loopback:
// command 17 searches a folder tree, hits show relative to the searched
// folder, and a delete of a found item removes it on the server and from
// the results.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>

#include <set>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "SshPeer.h"
#include "UserDefaults.h"
#include "browser/NFileBrowser.h"
#include "document/NDocument.h"
#include "document/NFindFile.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "ui_FindFile.h"
#include "window/NWindowCommands.h"

namespace tarvo::test {
namespace {

// Runs one test body against two kinds of server. The fixture starts the peer named by the
// parameter, builds the same small tree on that peer's disk, opens a connection window and keeps
// its remote pane. The test then fills in the find window's form, starts searches and compares the
// result rows, and checks the delete on the disk itself as well as in the rows. The order in the
// set-up is fixed: the peer must run before its root folder is known, and the tree must be there
// before the connection lists it.
enum class EPeer { Vsftpd, Sshd };

// Both peers are members, but only the one that GetParam() picks is started. iDocument and iPane
// are plain pointers that the fixture neither owns nor deletes.
class FindRemote : public ::testing::TestWithParam<EPeer> {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        std::string why;
        CServerInfo server;
        if (GetParam() == EPeer::Vsftpd) {
            // GTEST_SKIP leaves SetUp at once and the test body is not run, but TearDown still is,
            // so TearDown has to cope with members that were never filled.
            if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
            ASSERT_TRUE(iFtp.Start()) << iFtp.Error();
            iRoot = iFtp.RootDir();
            server = WindowTestSupport::FtpServer(iFtp);
        } else {
            if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
            ASSERT_TRUE(iSsh.Start()) << iSsh.Error();
            iSupport.KnowHost(iSsh.Port(), iSsh.HostPublicKey());
            iRoot = iSsh.RootDir();
            server.iName = CString("loopback", kPStringEncodingUTF8);
            const std::string address = iSsh.Host() + ":" + std::to_string(iSsh.Port());
            server.iAddr = address.c_str();
            server.iUser = iSsh.User().c_str();
            server.iPass = iSsh.Password().c_str();
            server.iProtocol = PROTOCOL_SFTP;
        }
        // The root folder's owner and group are given to everything created below it. Removing a
        // file needs write access to its folder, and with mode 0755 only the folder's owner has
        // that. The lchown results are dropped because the calls fail harmlessly when the test may
        // not change owners.
        struct stat st {};
        ASSERT_EQ(stat(iRoot.c_str(), &st), 0);
        // mkdir makes one level only, so "/a" has to come before "/a/b".
        for (const char* folder : {"/a", "/a/b"}) {
            ASSERT_EQ(mkdir((iRoot + folder).c_str(), 0755), 0);
            (void)lchown((iRoot + folder).c_str(), st.st_uid, st.st_gid);
        }
        // For "*.txt" under /a the wanted hits are x.txt, b/name.txt and, where dot files are
        // listed, .hid.txt. keep.log has the wrong ending, and top.txt lies outside the searched
        // folder, so it would show a search that started too high.
        for (const char* file : {"/a/x.txt", "/a/b/name.txt", "/a/b/keep.log", "/a/.hid.txt", "/top.txt"}) {
            ASSERT_TRUE(WriteTextFile(iRoot + file, "x", 0644));
            (void)lchown((iRoot + file).c_str(), st.st_uid, st.st_gid);
        }
        iDocument = NWindowDocument::MakeConnection(server, true);
        ASSERT_NE(iDocument, nullptr);
        WndController* window = iDocument->WC();
        window->SetActiveBrowser(window->iLTab()->SelectedTab(), 1);
        iPane = window->SelectedBrowser();
        // The connection is made in the background; the row "a" is the sign that the root has been
        // listed.
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return iPane->GetRowNamed("a") != nullptr; }));
        WindowTestSupport::PumpFor(300);
    }
    void TearDown() override { iPrefs.reset(); }

    // Makes the remote pane the active one before running the command, then hands back the window
    // kept by the document. The checks are EXPECT because the ASSERT macros cannot be used in a
    // function that returns a value.
    NFindFile* OpenFind()
    {
        WndController* window = iDocument->WC();
        window->SetActiveBrowser(window->iLTab()->SelectedTab(), 1);
        EXPECT_EQ(window->SelectedBrowser(), iPane);
        EXPECT_TRUE(PerformWindowCommand(*iDocument, "FindFile:", 0, false));
        return iDocument->Document()->iFindWindow;
    }
    // A set ignores the order of the hits and would hide a row shown twice; the count in the
    // status text covers that for the first search.
    std::set<std::string> Rows(NFindFile* find) const
    {
        std::set<std::string> rows;
        for (NFileBrowserRow* row : find->Results()->VisibleRows())
            rows.insert(row->iName.toStdString());
        return rows;
    }
    // Answers true only when a search started and ended within 30 seconds.
    bool Search(NFindFile* find, const char* pattern, bool hidden)
    {
        Ui::FindFile& ui = *find->Form();
        std::string base = iPane->iRemotePath; // the server's home
        // Trims one closing slash so that the join gives a single one: "/home/u/" and "/home/u"
        // both lead to "/home/u/a", and "/" leads to "/a".
        if (!base.empty() && base.back() == '/') base.pop_back();
        ui.iSearchIn->setEditText(QString::fromStdString(base + "/a"));
        ui.iSearchFor->setEditText(pattern);
        ui.iInclude->setChecked(true);
        ui.iHidden->setChecked(hidden);
        ui.iPackages->setChecked(false);
        find->Start();
        // A search that was refused is not finding either, so without this check the wait below
        // would end at once and count as success.
        if (!find->Finding()) return false;
        const bool ended = WindowTestSupport::PumpUntil([&] { return !find->Finding(); }, 30000);
        return ended;
    }

    TempDir iHome{"tarvo-find-remote"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    FtpPeer iFtp{FtpPeerKind::Vsftpd};
    SshPeer iSsh;
    std::string iRoot;
    WindowTestSupport iSupport;
    NWindowDocument* iDocument = nullptr;
    NFileBrowser* iPane = nullptr;
};

TEST_P(FindRemote, SearchesTheTreeAndDeletesAFoundItem)
{
    NFindFile* find = OpenFind();
    ASSERT_NE(find, nullptr);
    EXPECT_FALSE(find->IsLocalFinder());
    EXPECT_FALSE(find->Form()->iFindText->isVisibleTo(find->Window()));
    // The server matches names by their beginning, and the window says so.
    EXPECT_TRUE(find->Form()->iMatchHint->isVisibleTo(find->Window()));
    EXPECT_TRUE(find->Form()->iMatchHint->text().contains("begin with"))
        << find->Form()->iMatchHint->text().toStdString();

    // vsftpd never lists dot files.
    const bool dotFiles = GetParam() == EPeer::Sshd;
    // The pattern must match the whole ending in every folder of the tree, and hidden files are
    // asked for.
    ASSERT_TRUE(Search(find, "*.txt", true));
    std::set<std::string> all{"x.txt", "b/name.txt"};
    if (dotFiles) all.insert(".hid.txt");
    EXPECT_EQ(Rows(find), all);
    EXPECT_EQ(find->Form()->iStatus->text().toStdString(),
              dotFiles ? "Found 3 files and 0 folders" : "Found 2 files and 0 folders");
    // Only the folder's own name begins with "b". Were the relative path matched instead,
    // b/name.txt and b/keep.log would be hits too.
    ASSERT_TRUE(Search(find, "b", false));
    EXPECT_EQ(Rows(find), (std::set<std::string>{"b"}));
    ASSERT_TRUE(Search(find, "*.txt", false));
    EXPECT_EQ(Rows(find), (std::set<std::string>{"x.txt", "b/name.txt"}));

    // The same command again opens no second window.
    EXPECT_EQ(OpenFind(), find);

    // Rows of a remote search are named relative to the searched folder, so the item is selected
    // by "b/name.txt" and not by its full path.
    find->Results()->SelectName(QString("b/name.txt"));
    find->DeleteItem();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(
        WindowTestSupport::PumpUntil([&] { return (box = find->Window()->findChild<QMessageBox*>()); }));
    // The button is found by its label. If none is called "Remove", nothing is clicked and the
    // wait for the file to vanish fails.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Remove") button->click();
    ASSERT_TRUE(
        WindowTestSupport::PumpUntil([&] { return access((iRoot + "/a/b/name.txt").c_str(), F_OK) != 0; }));
    // The neighbour in the same folder and the other hit must survive, which shows that just the
    // selected item was removed.
    EXPECT_EQ(access((iRoot + "/a/b/keep.log").c_str(), F_OK), 0);
    EXPECT_EQ(access((iRoot + "/a/x.txt").c_str(), F_OK), 0);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return Rows(find) == std::set<std::string>{"x.txt"}; }));

    // Closing the connection's pane closes the window.
    QPointer<NFindFile> watched(find);
    // A QPointer turns null when its object is destroyed, so the wait proves that the window was
    // deleted and not merely hidden.
    find->Close();
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return watched.isNull(); }));
}

// The lambda's answers become the last part of the test names, such as
// Servers/FindRemote.SearchesTheTreeAndDeletesAFoundItem/vsftpd. They must be unique and may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, FindRemote, ::testing::Values(EPeer::Vsftpd, EPeer::Sshd),
                         [](const auto& info) { return info.param == EPeer::Vsftpd ? "vsftpd" : "sshd"; });

} // namespace
} // namespace tarvo::test
