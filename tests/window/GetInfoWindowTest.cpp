// Get Info from a connection window on a pane listing a loopback vsftpd: the
// window's command opens the window of the chosen row; its permission
// change reaches the server's file, its owner change fails (vsftpd has no
// SITE CHOWN) with "OGErr", a folder is counted by the client, and a pane
// that disconnects leaves the window without its remote buttons.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QComboBox>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include <QTest>
#include <sstream>
#include <cstdio>
#include "MotoPeer.h"
#include "SshPeer.h"
#include "GetInfoTexts.h"
#include "NFormat.h"
#include "NGetInfo.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "ui_FileInfo.h"
#include "window/NWindowCommands.h"

namespace tarvo::test {
namespace {

// Get Info of the pane's named row from the window's command.
NGetInfo* InfoWindowOf(NWindowDocument* document, NFileBrowser* pane, const QString& name)
{
    // The command works on the pane's selection, so the named row is made the only one selected.
    WindowTestSupport::SelectOnly(pane, {name});
    PerformWindowCommand(*document, "GetInfo:", 0, false);
    NGetInfo* shown = nullptr;
    // The result of the wait is not used. If no window turns up within five seconds, null is
    // returned, and the tests assert on that.
    WindowTestSupport::PumpUntil(
        [&] {
            // An info window is a top-level widget with an NGetInfo as a direct child. The name
            // shown in its form tells it from other info windows that are still open.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* info = top->findChild<NGetInfo*>(QString(), Qt::FindDirectChildrenOnly))
                    if (top->isVisible() && info->Form()->iName->text() == name) shown = info;
            return shown != nullptr;
        },
        5000);
    return shown;
}

// The text of the question the window shows, waited for; empty for none.
QString ShownQuestion(NGetInfo* info)
{
    QString question;
    WindowTestSupport::PumpUntil([&] {
        // A box may exist before it is shown, so hidden ones are passed over. The main and the
        // informative text are joined, so a caller finds its message in either.
        for (QMessageBox* box : info->Window()->findChildren<QMessageBox*>())
            if (box->isVisible()) question = box->text() + box->informativeText();
        return !question.isEmpty();
    });
    return question;
}

void CloseInfoWindows()
{
    // Closes every window that holds an NGetInfo, including those a failed test left open; other
    // windows are not touched.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->findChild<NGetInfo*>(QString(), Qt::FindDirectChildrenOnly)) top->close();
    WindowTestSupport::PumpFor(100);
}

class GetInfoWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iPeer.Start()) << iPeer.Error();
        // The sizes are used later. This text is 12 bytes long, and the two files in docs have 4
        // and 2 bytes, 6 together.
        ASSERT_TRUE(iPeer.WriteFile("Überblick.txt", "twelve bytes"));
        ASSERT_TRUE(iPeer.MakeDir("docs"));
        ASSERT_TRUE(iPeer.WriteFile("docs/a.txt", "aaaa"));
        ASSERT_TRUE(iPeer.WriteFile("docs/b.txt", "bb"));
        CServerInfo server = WindowTestSupport::FtpServer(iPeer);
        iDocument = NWindowDocument::MakeConnection(server, true);
        ASSERT_NE(iDocument, nullptr);
        ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("docs"); }))
            << "the pane never listed the server";
        WndController* window = iDocument->WC();
        // Chooses the remote pane in the left-hand tabs, so that the window's command acts on it.
        window->SetActiveBrowser(window->iLTab()->SelectedTab(), 1);
        iPane = window->SelectedBrowser();
        ASSERT_EQ(iPane, WindowTestSupport::RightPane());
    }
    void TearDown() override
    {
        // The info windows go first, while the preferences still exist. This also runs after a
        // skipped SetUp, when there may be nothing to close.
        CloseInfoWindows();
        iPrefs.reset();
    }
    NGetInfo* InfoOf(const QString& name) { return InfoWindowOf(iDocument, iPane, name); }

    TempDir iHome{"tarvo-getinfo-window"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    FtpPeer iPeer{FtpPeerKind::Vsftpd};
    WindowTestSupport iSupport;
    NWindowDocument* iDocument = nullptr;
    NFileBrowser* iPane = nullptr;
};

TEST_F(GetInfoWindow, PermissionsReachTheServerAndTheOwnerChangeFailsWithOGErr)
{
    NGetInfo* info = InfoOf(QString("Überblick.txt"));
    ASSERT_NE(info, nullptr);
    Ui::FileInfo& ui = *info->Form();
    EXPECT_EQ(ui.iRSize1->text(), getinfo::FullAndShort(12));
    // The button for counting is for folders; a file's size is already known from the listing.
    EXPECT_FALSE(ui.iCalcBtn->isVisibleTo(info->Window()));
    // Only the end is compared, since the part before it depends on where the server puts the
    // login.
    EXPECT_TRUE(ui.iRPath->text().endsWith("/Überblick.txt")) << ui.iRPath->text().toStdString();

    ui.iCHMOD->setText("0600");
    info->SetPerm(0);
    // Checked before the wait: had the task been refused, the flag would be false already and the
    // wait would pass without any change made.
    ASSERT_TRUE(info->iAttrSetting);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !info->iAttrSetting; }));
    EXPECT_EQ(ui.iSetOk->text(), L("SetOk"));
    struct stat st {};
    ASSERT_EQ(stat((iPeer.RootDir() + "/Überblick.txt").c_str(), &st), 0);
    // The mask drops the file type and leaves the nine permission bits, read from the server's
    // disk and not from the window.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second task is refused until the pane is idle again (the listing
    // after the change).
    ui.iOwnerR->setText("nobody");
    // The call is repeated on each pass. A refused one leaves iOGSetting false, and the first one
    // taken sets it and ends the wait.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        info->SetOwnerGroup(0);
        return info->iOGSetting;
    }));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !info->iOGSetting; }));
    // The failure is reported in a message box, which may come after the flag has dropped, so it
    // is waited for.
    const QString question = ShownQuestion(info);
    EXPECT_TRUE(question.contains(L("OGErr"))) << question.toStdString();
}

TEST_F(GetInfoWindow, AFolderIsCountedByTheClientAndADisconnectedPaneEndsTheTasks)
{
    NGetInfo* info = InfoOf(QString("docs"));
    ASSERT_NE(info, nullptr);
    Ui::FileInfo& ui = *info->Form();
    ASSERT_TRUE(ui.iCalcBtn->isVisibleTo(info->Window()));
    // The count runs as a task over the connection, and iRemoteCalculating stays true until it
    // ends.
    info->CalcSize(true);
    ASSERT_TRUE(info->iRemoteCalculating);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !info->iRemoteCalculating; }));
    // 4 and 2 bytes make 6, in two files and no folders: docs itself is not counted.
    EXPECT_EQ(ui.iRSize1->text(), getinfo::FullAndShort(6));
    EXPECT_EQ(ui.iRSize2->text(), getinfo::FilesAndFolders(2, 0));
    // The label is back to the one that offers a count, so the button can be used again.
    EXPECT_EQ(ui.iCalcBtn->text(), L("BtnCalcSize"));

    iDocument->StopSelectedPane(true);
    // The info window drops its pointer when the pane disconnects, so that later actions cannot
    // reach a connection that has ended.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return info->iBrowser == nullptr; }));
    EXPECT_FALSE(ui.iCalcBtn->isEnabled());
    EXPECT_FALSE(ui.iAttrBtn->isEnabled());
    EXPECT_FALSE(ui.iSetBtn1->isEnabled());
    EXPECT_TRUE(info->Window()->isVisible()); // it keeps what it showed
}

// On SFTP a folder's permission change goes to the items inside too, by
// the kind chosen (files only here).
// Get Info over SFTP on a loopback sshd.
class GetInfoSftp : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        std::string why;
        if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iSsh.Start()) << iSsh.Error();
        // The server's public key is made known before the connection is opened, so that the login
        // can go ahead without a question about the host.
        iSupport.KnowHost(iSsh.Port(), iSsh.HostPublicKey());
        iRoot = iSsh.RootDir();
        // The folders are made from the top down, as mkdir does not create missing parents.
        ASSERT_EQ(mkdir((iRoot + "/site").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((iRoot + "/site/inner").c_str(), 0755), 0);
        ASSERT_TRUE(WriteTextFile(iRoot + "/site/index.html", "x", 0644));
        ASSERT_TRUE(WriteTextFile(iRoot + "/site/inner/page.html", "y", 0644));
        ASSERT_TRUE(WriteTextFile(iRoot + "/Überblick.txt", "z", 0644));
        struct stat st {};
        ASSERT_EQ(stat(iRoot.c_str(), &st), 0);
        // Only a file's owner, or root, may change its mode. Each item therefore gets the owner of
        // the server's root folder. The result is ignored, as for a test that may not change
        // owners.
        for (const char* path :
             {"/site", "/site/inner", "/site/index.html", "/site/inner/page.html", "/Überblick.txt"})
            (void)lchown((iRoot + path).c_str(), st.st_uid, st.st_gid);

        CServerInfo server;
        server.iName = CString("loopback", kPStringEncodingUTF8);
        const std::string address = iSsh.Host() + ":" + std::to_string(iSsh.Port());
        server.iAddr = address.c_str();
        server.iUser = iSsh.User().c_str();
        server.iPass = iSsh.Password().c_str();
        server.iProtocol = PROTOCOL_SFTP;
        NWindowDocument* document = NWindowDocument::MakeConnection(server, true);
        ASSERT_NE(document, nullptr);
        iDocument = document;
        WndController* window = document->WC();
        window->SetActiveBrowser(window->iLTab()->SelectedTab(), 1);
        iPane = window->SelectedBrowser();
        // The pane has the keyboard, as after a click in it: another test's
        // window closing later leaves it chosen.
        iPane->Browser()->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return iPane->GetRowNamed("site") != nullptr; }));
        WindowTestSupport::PumpFor(300);
    }
    void TearDown() override
    {
        CloseInfoWindows();
        iPrefs.reset();
    }
    NGetInfo* InfoOf(const QString& name) { return InfoWindowOf(iDocument, iPane, name); }
    // The owner and group ids of a file as "ls -ln" prints them.
    std::string OwnerAndGroup(const std::string& path) const
    {
        // The path stands between single quotes and so must not contain one; the "--" keeps it
        // from being read as an option. Use this for files only: for a folder the first line
        // printed would not describe the folder itself.
        const std::string command = "ls -ln -- '" + iRoot + path + "'";
        FILE* ls = popen(command.c_str(), "r");
        if (ls == nullptr) return {};
        char line[4096] = "";
        const bool read = std::fgets(line, sizeof line, ls) != nullptr;
        pclose(ls);
        if (!read) return {};
        std::istringstream fields(line);
        std::string mode, links, owner, group;
        // A line that begins "-rw-r--r-- 1 1000 1000" gives "1000:1000". An empty string means
        // that ls could not be run or printed nothing.
        fields >> mode >> links >> owner >> group;
        return owner + ":" + group;
    }

    TempDir iHome{"tarvo-getinfo-sftp"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    SshPeer iSsh;
    WindowTestSupport iSupport;
    std::string iRoot;
    NWindowDocument* iDocument = nullptr;
    NFileBrowser* iPane = nullptr;
};

TEST_F(GetInfoSftp, ARecursiveChangeOfFilesOnlyKeepsTheFoldersModes)
{
    NGetInfo* info = InfoOf("site");
    ASSERT_NE(info, nullptr);
    Ui::FileInfo& ui = *info->Form();
    ui.iCHMOD->setText("600");
    ui.iRecurse->setChecked(true);
    // The entry is chosen by the data stored with it, so its place in the list does not matter.
    // The modes checked below show that this one leaves folders alone.
    ui.iPermKind->setCurrentIndex(ui.iPermKind->findData(1));
    // The pane may still be busy with its listing, so the change is asked for again until it is
    // accepted.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        info->SetPerm(0);
        return info->iAttrSetting;
    }));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !info->iAttrSetting; }));
    EXPECT_EQ(ui.iSetOk->text(), L("SetOk"));
    // Both levels are covered. The files go from 0644 to 0600 in the chosen folder and in the one
    // inside it, while the two folders, the chosen one included, keep 0755.
    struct SCase {
        const char* path;
        unsigned mode;
    } cases[] = {
        {"/site", 0755}, {"/site/inner", 0755}, {"/site/index.html", 0600}, {"/site/inner/page.html", 0600}};
    struct stat st {};
    for (const SCase& c : cases) {
        ASSERT_EQ(stat((iRoot + c.path).c_str(), &st), 0);
        // This mask also takes in the setuid, setgid and sticky bits, so a change to one of those
        // would be noticed.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
    }
}

// The owner and group typed as the listing shows them (numeric ids) reach
// the file on the server's disk through the set button; a name, which SFTP
// cannot carry, fails with "OGErr" and changes nothing.
TEST_F(GetInfoSftp, TheSetButtonChangesTheOwnerAndGroupOnTheServersDisk)
{
    if (geteuid() != 0) GTEST_SKIP() << "putting the file in root's group needs root";
    const QString name = QString::fromUtf8("Überblick.txt");
    NGetInfo* info = InfoOf(name);
    ASSERT_NE(info, nullptr);
    Ui::FileInfo& ui = *info->Form();
    // The fields are filled with numeric ids, the same form that "ls -n" prints, so the two can be
    // compared as text.
    EXPECT_EQ(ui.iOwnerR->text().toStdString() + ":" + ui.iGroupR->text().toStdString(),
              OwnerAndGroup("/Überblick.txt"));
    ASSERT_TRUE(ui.iSetBtn1->isEnabled());
    // The set button, pressed until the pane is idle enough to take the task.
    const auto set = [&] {
        // An ASSERT that fails in here leaves only the lambda, and the test goes on to its next
        // check.
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
            QTest::mouseClick(ui.iSetBtn1, Qt::LeftButton);
            return info->iOGSetting;
        }));
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !info->iOGSetting; }));
    };
    // The login account may give its own file to its own group: the file
    // starts in root's group.
    struct stat st {};
    // The root folder's owner and group serve as those of the login account.
    ASSERT_EQ(stat(iRoot.c_str(), &st), 0);
    const std::string file = iRoot + "/Überblick.txt";
    ASSERT_EQ(lchown(file.c_str(), st.st_uid, 0), 0);
    const std::string owner = std::to_string(st.st_uid), group = std::to_string(st.st_gid);
    // Confirms the starting point. If the file already had the wanted group, the check after the
    // button press would prove nothing.
    ASSERT_EQ(OwnerAndGroup("/Überblick.txt"), owner + ":0");
    ui.iOwnerR->setText(QString::fromStdString(owner));
    ui.iGroupR->setText(QString::fromStdString(group));
    set();
    EXPECT_EQ(OwnerAndGroup("/Überblick.txt"), owner + ":" + group);

    // The file goes back to group 0 while the form still holds the numeric group. If the failed
    // change had set the group alone, the last check would read the account's group and not 0.
    ASSERT_EQ(lchown(file.c_str(), st.st_uid, 0), 0);
    ui.iOwnerR->setText("nobody");
    set();
    // The box is waited for before the disk is read, so the attempt has been answered by then.
    const QString question = ShownQuestion(info);
    EXPECT_TRUE(question.contains(L("OGErr"))) << question.toStdString();
    EXPECT_EQ(OwnerAndGroup("/Überblick.txt"), owner + ":0");
}

// On S3 the access radio buttons set an object's canned access list.
class GetInfoS3 : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        // Availability is tested before the start, so a machine without moto_server skips the test
        // and does not fail it.
        if (!iMoto.Available()) GTEST_SKIP() << "moto_server is not installed";
        // Access-list uploads are taken only by a moto that takes any signature.
        ASSERT_TRUE(iMoto.Start(false)) << iMoto.Error();
        // The first request creates the bucket and the second an object in it; the object cannot
        // be stored before its bucket exists.
        ASSERT_EQ(iMoto.Request("PUT", "/tarvo-info", iMoto.Secret()), 200);
        ASSERT_EQ(iMoto.Request("PUT", "/tarvo-info/photo.jpg", iMoto.Secret()), 200);
        CServerInfo server;
        server.iName = CString("moto", kPStringEncodingUTF8);
        server.iAddr = iMoto.Endpoint().c_str();
        server.iProtocol = PROTOCOL_S3;
        server.iUser = iMoto.KeyId().c_str();
        server.iPass = iMoto.Secret().c_str();
        iDocument = NWindowDocument::MakeConnection(server, true);
        ASSERT_NE(iDocument, nullptr);
        WndController* window = iDocument->WC();
        window->SetActiveBrowser(window->iLTab()->SelectedTab(), 1);
        iPane = window->SelectedBrowser();
        // The pane has the keyboard, as after a click in it: the window's
        // activation later (another test's window closing) keeps it chosen.
        iPane->Browser()->setFocus(Qt::MouseFocusReason);
        // The top level of an S3 connection lists the buckets, so the bucket's row shows that the
        // connection works.
        ASSERT_TRUE(
            WindowTestSupport::PumpUntil([&] { return iPane->GetRowNamed("tarvo-info") != nullptr; }));
        // A row can be there while the pane's command is still ending, so the test starts only
        // when no command is left.
        ASSERT_TRUE(Idle());
    }
    // Finds the document's pane object that draws into iPane by trying both sides of the window.
    // Null means that neither side is a file browser pane with this view.
    NFileBrowserPane* Side() const
    {
        for (NDocumentPane* p : {iDocument->Document()->iLBrws, iDocument->Document()->iRBrws})
            if (auto* real = dynamic_cast<NFileBrowserPane*>(p); real && real->View() == iPane) return real;
        return nullptr;
    }
    bool Idle()
    {
        // The pane is looked up again on each pass, so none is held on to that has been replaced
        // meanwhile. Having no pane counts as idle.
        return WindowTestSupport::PumpUntil([&] { return Side() == nullptr || Side()->iAsyncCommand == 0; });
    }
    void TearDown() override
    {
        CloseInfoWindows();
        iPrefs.reset();
    }

    TempDir iHome{"tarvo-getinfo-s3"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    MotoPeer iMoto;
    WindowTestSupport iSupport;
    NWindowDocument* iDocument = nullptr;
    NFileBrowser* iPane = nullptr;
};

TEST_F(GetInfoS3, PublicAccessIsReadBackFromTheServer)
{
    // Opens the bucket as a folder on the pane's side of the document; its object then appears as
    // a row.
    iDocument->Document()->SwitchToVisitedRemoteFolder("/tarvo-info", Side());
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return iPane->GetRowNamed("photo.jpg") != nullptr; }));
    // The listing has to be over before the command is given, as the window is looked for below
    // without any waiting.
    ASSERT_TRUE(Idle());
    WindowTestSupport::SelectOnly(iPane, {"photo.jpg"});
    PerformWindowCommand(*iDocument, "GetInfo:", 0, false);
    NGetInfo* info = nullptr;
    // Takes a visible info window without comparing its name, which works because this test opens
    // just one and TearDown closes those of earlier tests.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = top->findChild<NGetInfo*>(QString(), Qt::FindDirectChildrenOnly))
            if (top->isVisible()) info = found;
    ASSERT_NE(info, nullptr);
    Ui::FileInfo& ui = *info->Form();
    EXPECT_TRUE(ui.iS3Perm->isVisibleTo(info->Window()));
    // The access list is read straight from the server as the starting point. AllUsers is the S3
    // group that stands for everyone, and a new object must not list it yet.
    std::string before;
    iMoto.Request("GET", "/tarvo-info/photo.jpg?acl", iMoto.Secret(), &before);
    EXPECT_EQ(before.find("AllUsers"), std::string::npos) << before;

    ui.iS3Public->click();
    // Clicking the radio button only makes the choice; SetPerm sends it. It is called again until
    // the pane is free to take it.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        info->SetPerm(1);
        return info->iAttrSetting;
    }));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !info->iAttrSetting; }));
    // The outcome of this change is shown in iSetOk2, while the other tests' changes with
    // SetPerm(0) report in iSetOk.
    EXPECT_EQ(ui.iSetOk2->text(), L("SetOk"));
    EXPECT_EQ(info->iCurrentS3Perm, 3);
    std::string after;
    // Asked of the server again and not read from the window, so a change that was only displayed
    // would not pass. The status is checked first, because an error reply is no access list.
    ASSERT_EQ(iMoto.Request("GET", "/tarvo-info/photo.jpg?acl", iMoto.Secret(), &after), 200);
    EXPECT_NE(after.find("AllUsers"), std::string::npos) << after;
}

} // namespace
} // namespace tarvo::test
