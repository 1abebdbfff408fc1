// The window's Go commands, its Go To Folder sheet and the raw command, on a
// connection window whose right pane lists a loopback vsftpd and whose left
// pane is local; the roots of Windows-style and VMS servers and a home
// reported without "/" through the scripted fake server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "EServerProtocol.h"
#include "FakeFtpServer.h"
#include "FtpPeer.h"
#include "Localization.h"
#include "SshPeer.h"
#include "browser/NBackFwd.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "services/NGoToFolder.h"
#include "tests/window/WindowTestSupport.h"
#include "viewers/NTrace.h"

// Folders in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tarvo::test {
namespace {

// HOME is read afresh at each call. It must be set: from a null pointer fromUtf8 makes a null
// string, and QDir(Home()) would then mean the working folder.
QString Home()
{
    return QString::fromUtf8(getenv("HOME"));
}

CServerInfo LoopbackRecord(int port, const std::string& user, const std::string& password)
{
    CServerInfo server;
    const std::string address = "127.0.0.1:" + std::to_string(port);
    server.iAddr = address.c_str();
    server.iName = CString("127.0.0.1", kPStringEncodingUTF8);
    server.iUser = user.c_str();
    server.iPass = password.c_str();
    server.iProtocol = PROTOCOL_FTP;
    server.iPassive = true;
    return server;
}

// The sheet the window shows, once it is up; null when none comes.
NGoToFolder* WaitForSheet(QWidget* window)
{
    NGoToFolder* sheet = nullptr;
    // The search is repeated on each pass because the sheet may be created while events are
    // pumped. A sheet that exists but is still hidden does not count, which is why visibility is
    // tested again after the wait.
    WindowTestSupport::PumpUntil(
        [&] {
            sheet = window->findChild<NGoToFolder*>();
            return sheet && sheet->isVisible();
        },
        5000);
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

// Presses a sheet's button and lets the ended sheet free itself.
void Press(QPushButton* button)
{
    button->click();
    // A later WaitForSheet depends on this pause: findChild returns a single match, so an ended
    // sheet that still hangs on the window could be found in place of the new one.
    WindowTestSupport::PumpFor(700);
}

// Starts a server, fills it and the home folder, then opens one connection window on them. Tests
// begin with the remote pane at "/" and the local pane selected and showing Home(). Local moves
// are checked right after the call, while remote ones are asynchronous and go through
// WaitForRemote.
class GoToFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        // A skip or a failed assertion here keeps the test body from running, but TearDown still
        // runs, so it must not touch iDocument or the panes.
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iPeer.Start()) << iPeer.Error();
        ASSERT_TRUE(iPeer.MakeDir("Kansio_äö"));
        ASSERT_TRUE(iPeer.WriteFile("Kansio_äö/sisältö.txt", "x"));
        // This file in the login folder has two uses: its name in the pane shows that the first
        // listing has arrived, and its content proves later that a refused DELE was not carried
        // out.
        ASSERT_TRUE(iPeer.WriteFile("Überblick.txt", "x"));
        // mkpath also returns true for a folder that already exists, so folders left by an earlier
        // test do no harm. The nested syvä gives the Up and history tests a second level.
        for (const char* folder :
             {"Kotikansio_ä", "Kotikansio_ä/syvä", "Kuvat_ö", "Asiakirjat_å", "Työpöytä", "Lataukset_ü"})
            ASSERT_TRUE(QDir(Home()).mkpath(QString::fromUtf8(folder)));
        ASSERT_TRUE(QDir(Home()).mkpath("config"));
        // $HOME goes into the file literally, for whoever reads the file to expand. The stream is
        // a temporary, so the file is flushed and closed at the end of this statement, before the
        // window is made.
        std::ofstream(Home().toStdString() + "/config/user-dirs.dirs")
            << "XDG_PICTURES_DIR=\"$HOME/Kuvat_ö\"\nXDG_DOCUMENTS_DIR=\"$HOME/Asiakirjat_å\"\n"
               "XDG_DESKTOP_DIR=\"$HOME/Työpöytä\"\nXDG_DOWNLOAD_DIR=\"$HOME/Lataukset_ü\"\n";
        iDocument = NWindowDocument::MakeConnection(
            LoopbackRecord(iPeer.Port(), iPeer.User(), iPeer.Password()), true);
        ASSERT_NE(iDocument, nullptr);
        // The panes are fetched after the listing has appeared, so the tests start from a finished
        // login.
        ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("Überblick.txt"); }))
            << "the pane never listed the server";
        iRemote = WindowTestSupport::RightPane();
        // The tab names run against the sides on screen: iRTab holds the local left pane, and
        // iLTab the remote right one.
        iLocal = iDocument->WC()->iRTab()->SelectedTab()->FBrowser();
        ASSERT_EQ(iLocal->Type(), BT_LOCAL);
        // This also selects the local pane and makes Home() the history entry that a test reaches
        // when it goes back past its own first folder.
        ShowLocal(Home());
    }
    // Takes the folder mapping away again so that it does not outlast the test. If SetUp stopped
    // before writing the file, remove just fails and its result is ignored.
    void TearDown() override { std::remove((Home().toStdString() + "/config/user-dirs.dirs").c_str()); }

    // The pane becomes the window's selected pane.
    void Select(NFileBrowser* pane)
    {
        // The tab and the number passed with it must agree: iLTab goes with 1 for the remote pane,
        // iRTab with 2 for the local one.
        WndController* window = iDocument->WC();
        window->SetActiveBrowser(pane == iRemote ? window->iLTab()->SelectedTab()
                                                 : window->iRTab()->SelectedTab(),
                                 pane == iRemote ? 1 : 2);
        // In a helper, a fatal assertion leaves the helper and not the test that called it; the
        // failure is recorded and the test runs on.
        ASSERT_EQ(window->SelectedBrowser(), pane);
    }
    void ShowLocal(const QString& folder)
    {
        // Selecting the local pane is a side effect callers must allow for: a test that wants the
        // remote pane selected has to call Select(iRemote) after ShowLocal.
        Select(iLocal);
        iDocument->Document()->ChangeDirectory(Side(iLocal), folder);
        ASSERT_EQ(LocalFolder(), folder);
    }
    // Finds the document's pane object behind a view by comparing View() on both sides. A side of
    // another type, or a null one, fails the cast and is passed over. The callers use the result
    // unchecked, so the view must belong to this window.
    NFileBrowserPane* Side(NFileBrowser* pane) const
    {
        NDocument* document = iDocument->Document();
        for (NDocumentPane* side : {document->iLBrws, document->iRBrws})
            if (auto* real = dynamic_cast<NFileBrowserPane*>(side); real && real->View() == pane) return real;
        return nullptr;
    }
    // A pane without a current path yields an empty string, which is how the tests recognise the
    // volume list.
    QString LocalFolder() const { return QString::fromStdString(iLocal->iCurrentPathString().value_or("")); }
    QString RemoteFolder() const { return QString::fromStdString(iRemote->iRemotePath); }
    bool RemoteIdle() const { return Side(iRemote)->iAsyncCommand == 0; }
    bool WaitForRemote(const QString& folder) const
    {
        // The path alone is not enough, since it changes before the listing arrives; the pane must
        // also have no command running. Otherwise the next Go command could start in the middle of
        // the last one.
        return WindowTestSupport::PumpUntil([&] { return RemoteIdle() && RemoteFolder() == folder; }, 10000);
    }
    std::string TraceText() const
    {
        // The trace is read from its file at each call, so a condition that polls this text sees
        // records added since the last pass.
        std::string text;
        for (const NTrace::Record& record : NTrace::ReadRecords(Side(iRemote)->Trace().TracePath()))
            text += record.text + "\n";
        return text;
    }

    // Members are destroyed in reverse order, so iSupport goes while the server object still
    // exists. Keep iPeer declared first. The raw pointers below are not freed by the fixture.
    FtpPeer iPeer{FtpPeerKind::Vsftpd};
    WindowTestSupport iSupport;
    NWindowDocument* iDocument = nullptr;
    NFileBrowser* iRemote = nullptr;
    NFileBrowser* iLocal = nullptr;
};

TEST_F(GoToFolder, TheLocalSheetOffersBrowseAndCompletesTheTypedFolder)
{
    // The numbers are command tags. In these tests 1 goes up, 2 to the root, 3 home, 5 to
    // pictures, 6 to documents, 7 to the desktop, 10 to downloads, 8 opens the sheet, and 100 and
    // 101 go back and forward.
    iDocument->GoToFolder(8);
    NGoToFolder* sheet = WaitForSheet(iDocument->WC());
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->iBrowse, nullptr);
    EXPECT_EQ(sheet->iPrompt->text(), QString::fromStdString(PLocalization::LookupUTF8("MsgChDir1")));
    EXPECT_EQ(sheet->iNewEntryField->text(), Home());
    // Focus arrives through the event loop, so it is polled instead of checked at once.
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return sheet->iNewEntryField->hasFocus(); }, 2000));
    // A name is completed against the pane's folder.
    sheet->iNewEntryField->setText("Kotikansio_ä");
    Press(sheet->iGo);
    EXPECT_EQ(LocalFolder(), Home() + "/Kotikansio_ä");
    EXPECT_TRUE(WindowTestSupport::Names(iLocal) == std::vector<std::string>{"syvä"});

    // A path that cannot be completed leaves the pane, and so does a name
    // that only the program's working folder holds: the sheet stays open
    // and says so until the text is edited.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(elsewhere.path()).mkpath("vain_täällä"));
    const QString working = QDir::currentPath();
    // The name vain_täällä now exists relative to the process but not relative to the pane.
    // Completion that leaned on the working folder would accept it and fail the loop below.
    QDir::setCurrent(elsewhere.path());
    iDocument->GoToFolder(8);
    sheet = WaitForSheet(iDocument->WC());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->iMessage->text().isEmpty());
    for (const char* typed : {"puuttuu_ö", "vain_täällä", ""}) {
        sheet->iNewEntryField->setText(QString::fromUtf8(typed));
        Press(sheet->iGo);
        EXPECT_EQ(LocalFolder(), Home() + "/Kotikansio_ä") << typed;
        EXPECT_TRUE(sheet->isVisible()) << typed;
        EXPECT_EQ(sheet->iMessage->text(), QString::fromStdString(PLocalization::LookupUTF8("MsgFoldNotFnd")))
            << typed;
        // A real key press is sent because QLineEdit emits textEdited for a user's edits but not
        // for setText.
        QTest::keyClick(sheet->iNewEntryField, Qt::Key_X);
        EXPECT_TRUE(sheet->iMessage->text().isEmpty()) << typed;
    }
    // Restored before elsewhere goes out of scope and deletes the folder the process is standing
    // in.
    QDir::setCurrent(working);

    // Cancel changes nothing either.
    sheet->iNewEntryField->setText(Home());
    // The field holds an existing folder other than the pane's, so a cancel that still moved the
    // pane would show.
    sheet->EndSheet(0);
    WindowTestSupport::PumpFor(700);
    EXPECT_EQ(LocalFolder(), Home() + "/Kotikansio_ä");
}

TEST_F(GoToFolder, BrowseChoosesAFolderForTheLocalPane)
{
    iDocument->GoToFolder(8);
    NGoToFolder* sheet = WaitForSheet(iDocument->WC());
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->iBrowse, nullptr);
    Press(sheet->iBrowse);
    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        // The chooser is found by its object name among the window's children, so renaming it in
        // the program breaks this search.
        chooser = iDocument->WC()->findChild<QFileDialog*>("GoToFolderChooser");
        return chooser && chooser->isVisible();
    }));
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(chooser->directory().absolutePath(), Home());
    chooser->setDirectory(Home() + "/Kuvat_ö");
    // QFileDialog declares accept as protected, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(chooser, "accept");
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return LocalFolder() == Home() + "/Kuvat_ö"; }));

    // A cancelled chooser keeps the folder.
    iDocument->BrowseGotoFolder(iLocal);
    // Visibility rules out the chooser that was accepted before, and the directory test shows that
    // the new one opens at the pane's present folder.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        chooser = iDocument->WC()->findChild<QFileDialog*>("GoToFolderChooser");
        return chooser && chooser->isVisible() && chooser->directory().absolutePath() == Home() + "/Kuvat_ö";
    }));
    // Moving the chooser elsewhere first makes the check meaningful: if reject still applied its
    // folder, the pane would land in Home().
    chooser->setDirectory(Home());
    chooser->reject();
    WindowTestSupport::PumpFor(300);
    EXPECT_EQ(LocalFolder(), Home() + "/Kuvat_ö");
}

TEST_F(GoToFolder, TheRemoteSheetHasNoBrowseAndEntersTheTypedFolder)
{
    Select(iRemote);
    iDocument->GoToFolder(8);
    NGoToFolder* sheet = WaitForSheet(iDocument->WC());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->iBrowse, nullptr);
    EXPECT_EQ(sheet->iPrompt->text(), QString::fromStdString(PLocalization::LookupUTF8("MsgChDir")));
    // The field starts with the pane's folder, which after login is "/" on this server.
    EXPECT_EQ(sheet->iNewEntryField->text(), QString("/"));
    sheet->iNewEntryField->setText("/Kansio_äö");
    Press(sheet->iGo);
    ASSERT_TRUE(WaitForRemote("/Kansio_äö")) << TraceText();
    EXPECT_TRUE(WindowTestSupport::Lists("sisältö.txt"));

    // Home goes back to the login folder; the Browse chooser is for local panes only.
    iDocument->GoToFolder(3);
    ASSERT_TRUE(WaitForRemote("/")) << TraceText();
    // Called directly because the remote sheet has no button that leads here. The pause gives a
    // wrongly opened chooser time to appear before the search.
    iDocument->BrowseGotoFolder(iRemote);
    WindowTestSupport::PumpFor(200);
    EXPECT_EQ(iDocument->WC()->findChild<QFileDialog*>("GoToFolderChooser"), nullptr);
}

TEST_F(GoToFolder, StandardFoldersShowInTheLocalPaneOrTheLocalOppositePane)
{
    struct Case {
        int tag;
        QString folder;
    };
    const Case cases[] = {
        {5, Home() + "/Kuvat_ö"},
        {6, Home() + "/Asiakirjat_å"},
        {7, Home() + "/Työpöytä"},
        {10, Home() + "/Lataukset_ü"},
        {3, Home()},
        {2, ""}, // the volume list shows no folder
    };
    // The local pane must end in the same folder whichever pane is selected. That makes ten
    // rounds: six tags with the local pane selected, and four with the remote one, whose own
    // folder must stay "/".
    for (NFileBrowser* selected : {iLocal, iRemote}) {
        for (const Case& c : cases) {
            if (selected == iRemote && (c.tag == 2 || c.tag == 3)) continue; // the server's own root and home
            // Each round starts from a folder that no case expects, so a command that did nothing
            // cannot pass. Select has to come second because ShowLocal selects the local pane.
            ShowLocal(Home() + "/Kotikansio_ä");
            Select(selected);
            iDocument->GoToFolder(c.tag);
            EXPECT_EQ(LocalFolder(), c.folder)
                << "tag " << c.tag << (selected == iRemote ? " from remote" : "");
            EXPECT_EQ(RemoteFolder(), QString("/"));
        }
    }
    // Tags without a move (9, unknown) leave the pane.
    ShowLocal(Home() + "/Kotikansio_ä");
    for (int tag : {9, 0, 42}) {
        iDocument->GoToFolder(tag);
        EXPECT_EQ(LocalFolder(), Home() + "/Kotikansio_ä") << tag;
    }
}

TEST_F(GoToFolder, TheRootOfALocalPaneIsTheVolumeListInItsHistory)
{
    ShowLocal(Home() + "/Kotikansio_ä");
    // Tag 2 puts the local pane above "/" itself: it lists volumes, has no path, and cannot go up
    // further.
    iDocument->GoToFolder(2);
    EXPECT_EQ(LocalFolder(), QString());
    EXPECT_FALSE(Side(iLocal)->iCanGoUp);
    bool root = false;
    for (const NRowPtr& row : iLocal->Nodes()) {
        const FileInfoClass* record = row->iItemID();
        ASSERT_NE(record, nullptr);
        // Masking and comparing with both bits demands that a row be a folder and a volume at
        // once; a plain non-zero test would accept either one.
        EXPECT_EQ(record->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_VOLUME),
                  WENX_ATTR_FOLDER | WENX_ATTR_VOLUME);
        root = root || xstring::Text(record->iPath) == "/";
    }
    // This also catches an empty list, for which the loop would check nothing and root would stay
    // false.
    EXPECT_TRUE(root);
    // Back and then Forward show that the volume list is a history entry of its own, although its
    // path is empty. The last check makes sure the rows come back too.
    iDocument->GoToFolder(100);
    EXPECT_EQ(LocalFolder(), Home() + "/Kotikansio_ä");
    iDocument->GoToFolder(101);
    EXPECT_EQ(LocalFolder(), QString());
    EXPECT_FALSE(iLocal->Nodes().empty());
}

TEST_F(GoToFolder, WithTwoRemotePanesAStandardFolderDoesNothing)
{
    // The local side is turned into a second session on the same server, which leaves no local
    // pane for a standard folder to appear in.
    iDocument->ConnectPane(iLocal, LoopbackRecord(iPeer.Port(), iPeer.User(), iPeer.Password()));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        return iLocal->Type() == BT_REMOTE && Side(iLocal)->iAsyncCommand == 0 && iLocal->iRemotePath == "/";
    }));
    Select(iRemote);
    for (int tag : {4, 5, 6, 7, 10}) {
        iDocument->GoToFolder(tag);
        // Gives a command started by mistake time to show itself before both panes are checked.
        WindowTestSupport::PumpFor(100);
        EXPECT_EQ(iLocal->Type(), BT_REMOTE) << tag;
        EXPECT_EQ(iLocal->iRemotePath, "/") << tag;
        EXPECT_EQ(RemoteFolder(), QString("/")) << tag;
        EXPECT_TRUE(RemoteIdle()) << tag;
    }
}

TEST_F(GoToFolder, UpBackAndForwardMoveThroughTheVisitedFolders)
{
    ShowLocal(Home() + "/Kotikansio_ä/syvä");
    // Up counts as a new visit, not as a step back. The history is then Home, syvä, Kotikansio_ä,
    // so the first Back returns to syvä, the second reaches Home, and Forward leads to syvä again.
    iDocument->GoToFolder(1);
    EXPECT_EQ(LocalFolder(), Home() + "/Kotikansio_ä");
    iDocument->GoToFolder(100);
    EXPECT_EQ(LocalFolder(), Home() + "/Kotikansio_ä/syvä");
    iDocument->GoToFolder(100);
    EXPECT_EQ(LocalFolder(), Home());
    iDocument->GoToFolder(101);
    EXPECT_EQ(LocalFolder(), Home() + "/Kotikansio_ä/syvä");

    // The remote pane goes up and comes back the same way.
    Select(iRemote);
    iDocument->Document()->ChangeDirectory(Side(iRemote), "/Kansio_äö");
    ASSERT_TRUE(WaitForRemote("/Kansio_äö")) << TraceText();
    // Here the history is "/", "/Kansio_äö", "/": Back returns to the folder and Forward to the
    // root. Each step is awaited so that the next one starts from an idle pane.
    iDocument->GoToFolder(1);
    ASSERT_TRUE(WaitForRemote("/")) << TraceText();
    iDocument->GoToFolder(100);
    ASSERT_TRUE(WaitForRemote("/Kansio_äö")) << TraceText();
    iDocument->GoToFolder(101);
    ASSERT_TRUE(WaitForRemote("/")) << TraceText();
}

TEST_F(GoToFolder, TheRawCommandReachesTheServerAndItsReplyTheTrace)
{
    // A local pane has no prompt.
    iDocument->RawCommand();
    WindowTestSupport::PumpFor(200);
    EXPECT_EQ(iDocument->WC()->findChild<NGoToFolder*>(), nullptr);

    Select(iRemote);
    iDocument->RawCommand();
    NGoToFolder* sheet = WaitForSheet(iDocument->WC());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->iBrowse, nullptr);
    EXPECT_EQ(sheet->iPrompt->text(), QString::fromStdString(PLocalization::LookupUTF8("RawCmd")));
    EXPECT_TRUE(sheet->iNewEntryField->text().isEmpty());
    sheet->iNewEntryField->setText("SITE HELP");
    Press(sheet->iGo);
    // 214 is the FTP reply code for a help message, so finding it in the trace shows that the
    // server's answer was recorded, not just the command.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return TraceText().find("214") != std::string::npos; }))
        << TraceText();
    EXPECT_NE(TraceText().find("SITE HELP"), std::string::npos);
    // The pane must be idle before the refused lines follow, so that they are judged on their
    // content and not met by a command still running.
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return RemoteIdle(); }));

    // A line with CR, LF or NUL is refused; the pane's session goes on.
    const std::string refused = PLocalization::LookupUTF8("RawCmdRefused");
    // The NUL sits inside the array. Passing sizeof minus 1, here 20 bytes, keeps it and drops the
    // terminator; without a length, fromUtf8 would stop after "NOOP".
    const char withNul[] = "NOOP\0RMD Kansio_äö";
    for (const QString& line : {QString("NOOP\r\nDELE Überblick.txt"), QString("NOOP\nMKD x"),
                                QString::fromUtf8(withNul, sizeof withNul - 1)}) {
        // The line goes straight to the document instead of through the sheet's field, so its
        // control characters arrive unchanged.
        iDocument->Document()->DoRawCommand(Side(iRemote), 1, line);
        WindowTestSupport::PumpFor(200);
    }
    std::string trace = TraceText();
    size_t count = 0;
    // Counts the refusals in the whole trace, one for each of the three lines. The searches that
    // follow also require that the hidden second commands appear nowhere in it, not even quoted in
    // a refusal.
    for (size_t at = trace.find(refused); at != std::string::npos; at = trace.find(refused, at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << trace;
    EXPECT_EQ(trace.find("DELE"), std::string::npos);
    EXPECT_EQ(trace.find("MKD"), std::string::npos);
    EXPECT_EQ(trace.find("RMD"), std::string::npos);
    EXPECT_EQ(iPeer.ReadFile("Überblick.txt"), "x");

    // A cancelled prompt sends nothing.
    iDocument->RawCommand();
    sheet = WaitForSheet(iDocument->WC());
    ASSERT_NE(sheet, nullptr);
    sheet->iNewEntryField->setText("STAT");
    sheet->EndSheet(0);
    WindowTestSupport::PumpFor(700);
    EXPECT_EQ(TraceText().find("STAT"), std::string::npos);
}

// Over SFTP the sheet, the root, the home and the history move the pane as over FTP.
TEST(GoToFolderSftp, TheSheetRootHomeAndBackMoveAnSftpPane)
{
    std::string why;
    if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
    WindowTestSupport support;
    SshPeer peer;
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.MakeDir("Kansio_äö"));
    ASSERT_TRUE(peer.WriteFile("Kansio_äö/sisältö.txt", "x"));
    ASSERT_TRUE(peer.WriteFile("muistiinpanot_ä.txt", "x"));
    // The host key is registered before the connection is made, so that it is already known when
    // the server presents it.
    support.KnowHost(peer.Port(), peer.HostPublicKey());
    CServerInfo server = LoopbackRecord(peer.Port(), peer.User(), peer.Password());
    server.iProtocol = PROTOCOL_SFTP;
    NWindowDocument* window = NWindowDocument::MakeConnection(server, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("muistiinpanot_ä.txt"); }));
    NFileBrowser* pane = WindowTestSupport::RightPane();
    NFileBrowserPane* side = window->SelectedRemotePane();
    // The login folder is taken from the pane because the SSH server decides it; unlike in the FTP
    // fixture, it is not assumed to be "/". An empty value would make the paths built below wrong.
    const QString home = QString::fromStdString(pane->iRemotePath);
    ASSERT_FALSE(home.isEmpty());
    // A move has ended when the pane shows a new listing of the folder and
    // runs no command: the folder changes before its listing arrives.
    int listings = 0;
    QObject::connect(window->Document(), &NDocument::ListingShown, [&](NDocumentPane* shown) {
        if (shown == side) ++listings;
    });
    auto moves = [&](const std::function<void()>& go, const QString& folder) {
        // The count is taken before go() runs, because Press pumps events itself and the new
        // listing may arrive inside it. Taken afterwards, the count could already include that
        // listing and the wait would run out.
        const int before = listings;
        go();
        return WindowTestSupport::PumpUntil([&] {
            return listings > before && side->iAsyncCommand == 0 &&
                   QString::fromStdString(pane->iRemotePath) == folder;
        });
    };
    window->WC()->SetActiveBrowser(window->WC()->iLTab()->SelectedTab(), 1);

    window->GoToFolder(8);
    NGoToFolder* sheet = WaitForSheet(window->WC());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->iBrowse, nullptr);
    EXPECT_EQ(sheet->iNewEntryField->text(), home);
    sheet->iNewEntryField->setText(home + "/Kansio_äö");
    ASSERT_TRUE(moves([&] { Press(sheet->iGo); }, home + "/Kansio_äö"));
    EXPECT_TRUE(WindowTestSupport::Lists("sisältö.txt"));
    ASSERT_TRUE(moves([&] { window->GoToFolder(2); }, "/"));
    ASSERT_TRUE(moves([&] { window->GoToFolder(3); }, home));
    EXPECT_TRUE(WindowTestSupport::Lists("muistiinpanot_ä.txt"));
    // The visits were home, Kansio_äö, "/" and home again, so one step back leads to "/".
    ASSERT_TRUE(moves([&] { window->GoToFolder(100); }, "/"));
}

// Servers whose root or home no real server on loopback gives: the fake
// server's login reports the system and the login folder, the pane lists
// it, and the Go command's folder change is the next command.
TEST(GoToFolderFakeServer, RootAndHomeFollowTheServersPathForm)
{
    struct Case {
        const char* system;
        const char* loginFolder;
        int tag;
        const char* change;
    };
    // The system reply and the login folder together set the path form. A Windows server gets "\"
    // as its root, a VMS server "[000000]", and a home reported as "home" is entered as "/home".
    const Case cases[] = {
        {"215 Windows_NT", "257 \"C:\\data\" is current directory.", 2, "CWD \\"},
        {"215 VMS OpenVMS V8.4", "257 \"DISK$USER:[ANON]\" is current directory.", 2, "CWD [000000]"},
        {"215 UNIX Type: L8", "257 \"home\" is current directory.", 3, "CWD /home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        WindowTestSupport support;
        FakeFtpServer fake;
        // Login and first listing are scripted as seven commands: USER, PASS, SYST, PWD, FEAT,
        // PASV and LIST. The folder change is the eighth, and what follows it gets the 550
        // fallback.
        fake.Expect("USER ", "331 password please");
        fake.Expect("PASS ", "230 in");
        fake.Expect("SYST", c.system);
        fake.Expect("PWD", c.loginFolder);
        fake.Expect("FEAT", "211 no features");
        fake.ExpectPasv();
        fake.ExpectTransfer("LIST", "");
        fake.Expect(c.change, "250 changed");
        fake.SetFallback("550 not scripted");
        ASSERT_TRUE(fake.Start());
        NWindowDocument* window =
            NWindowDocument::MakeConnection(LoopbackRecord(fake.Port(), "u", "p"), true);
        ASSERT_NE(window, nullptr);
        NFileBrowser* pane = WindowTestSupport::RightPane();
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
            NFileBrowserPane* side = window->SelectedRemotePane();
            // Waiting for seven commands and an idle pane keeps the Go command from overlapping
            // the first listing.
            return pane->Type() == BT_REMOTE && fake.Commands().size() >= 7 && side->iFtp &&
                   side->iAsyncCommand == 0;
        })) << fake.Commands().size();
        window->WC()->SetActiveBrowser(window->WC()->iLTab()->SelectedTab(), 1);
        window->GoToFolder(c.tag);
        ASSERT_TRUE(fake.WaitForCommands(8, 5000));
        // Index 7 is the eighth command. A further command at login would shift it, so the script,
        // the 7 above and the 8 in the wait must change together.
        EXPECT_EQ(fake.Commands()[7], c.change);
        // The streamed part is evaluated when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(fake.Errors().empty()) << fake.Errors().front();
    }
}

} // namespace
} // namespace tarvo::test
