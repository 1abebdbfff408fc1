// The connection window's small commands in a real window whose right pane
// is connected to a loopback vsftpd or sshd and whose left pane shows a
// local folder with names beyond ASCII: folder sizes, the bookmark's default
// folders, new folders, tabs, the folder listing, revealing items in the
// file manager, deleting a given list, and the edit commands.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <filesystem>
#include <fstream>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "Localization.h"
#include "MenuValidation.h"
#include "NFormat.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "SshPeer.h"
#include "UserDefaults.h"
#include "XdgFolders.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "browser/NBrowserModel.h"
#include "browser/NTypeHeadOutline.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "platform/ui/PAlert.h"
#include "platform/ui/PSheet.h"
#include "tests/services/IdleTransferManager.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "document/NExtEditor.h"
#include "services/NSheet.h"
#include "tests/document/TestEditor.h"
#include "viewers/NExtensionsManager.h"
#include "viewers/NTextViewer.h"
#include "window/NWindowCommands.h"

namespace fs = std::filesystem;

namespace tarvo::test {
namespace {

// The file manager's bus interface as a stand-in: it records what it is asked to show.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry for each call, holding that call's addresses. The number of entries therefore
    // tells how often the file manager was asked.
    QList<QStringList> iShown;
    QStringList iStartupIds;
public slots:
    // The slot is exported through ExportAllSlots, so its name and its parameters, a string list
    // and a string, form the method seen on the bus. Changing either would make the call miss it.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        iShown.append(uris);
        iStartupIds.append(startupId);
    }
};

enum class Peer { Vsftpd, Sshd };

QString Text(const char* key)
{
    return QString::fromStdString(PLocalization::LookupUTF8(key));
}

// SetUp prepares only the preferences and the local folder. The server and the window come from
// Open, which each test calls itself, so that it can choose the peer and whether a bookmark is
// used.
class WindowCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        iPrefs->SetOfflineBrws(true);
        // The local side: a folder, a link to it and a file, names beyond ASCII.
        iLocal = iLocalDir.File("Lokal Ärger");
        // The two files below this folder hold 100 and 23 bytes, one directly and one a level
        // deeper. The folder sizes in the tests are their sum, 123, which is reached only if the
        // count goes into subfolders.
        fs::create_directories(iLocal + "/Bücher/tief");
        ASSERT_TRUE(WriteTextFile(iLocal + "/Bücher/a.txt", std::string(100, 'a')));
        ASSERT_TRUE(WriteTextFile(iLocal + "/Bücher/tief/b.txt", std::string(23, 'b')));
        ASSERT_TRUE(WriteTextFile(iLocal + "/Überblick.txt", "1234567"));
        // The link holds the absolute path of the folder, so it has the same 123 bytes behind it.
        fs::create_directory_symlink(iLocal + "/Bücher", iLocal + "/Verknüpfung");
    }
    void TearDown() override
    {
        // The address book and the preferences are released here, in this order, ahead of the
        // fixture's other members. Both may be null when a test was skipped, which reset()
        // accepts.
        iBook.reset();
        iPrefs.reset();
    }

    // Starts the peer with a folder of 123 bytes and a plain file, and
    // connects a new window's right pane to it (through the address book
    // when withBookmark).
    void Open(Peer kind, bool withBookmark = false)
    {
        // A skip or a fatal failure in here returns from Open alone, not from the test that called
        // it. Callers must therefore check IsSkipped() and HasFatalFailure() before they touch
        // iWindow, which may still be null.
        std::string why;
        CServerInfo server;
        if (kind == Peer::Vsftpd) {
            if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
            ASSERT_TRUE(iFtp.Start()) << iFtp.Error();
            iRoot = iFtp.RootDir();
            // The port is passed as part of the address, in the form "host:port".
            server.iAddr = (iFtp.Host() + ":" + std::to_string(iFtp.Port())).c_str();
            server.iUser = iFtp.User().c_str();
            server.iPass = iFtp.Password().c_str();
            server.iProtocol = PROTOCOL_FTP;
            server.iPassive = true;
        } else {
            if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
            ASSERT_TRUE(iSsh.Start()) << iSsh.Error();
            // The server's key is made known before the window connects, so that the connection
            // does not run into a question about an unknown host.
            iSupport.KnowHost(iSsh.Port(), iSsh.HostPublicKey());
            iRoot = iSsh.RootDir();
            server.iAddr = (iSsh.Host() + ":" + std::to_string(iSsh.Port())).c_str();
            server.iUser = iSsh.User().c_str();
            server.iPass = iSsh.Password().c_str();
            server.iProtocol = PROTOCOL_SFTP;
        }
        server.iName = CString("127.0.0.1", kPStringEncodingUTF8);
        // The server gets the same names and sizes as the local folder, without the link, so the
        // same numbers serve for both panes.
        fs::create_directories(iRoot + "/Bücher/tief");
        ASSERT_TRUE(WriteTextFile(iRoot + "/Bücher/a.txt", std::string(100, 'a')));
        ASSERT_TRUE(WriteTextFile(iRoot + "/Bücher/tief/b.txt", std::string(23, 'b')));
        ASSERT_TRUE(WriteTextFile(iRoot + "/Überblick.txt", "1234567"));
        // Must follow the writes above, since it changes the owner only of what already exists.
        Chown(iRoot);
        // With a bookmark, the connection data is built from the stored entry and replaces what
        // was filled in above. The window is then tied to iEntry, which the default-folder test
        // reads back.
        if (withBookmark) {
            iBook = std::make_unique<NNewAddrBookWindow>(NNewAddrBook::Options{iHome.path(), nullptr});
            NServerNode node;
            node.name = "Loopback";
            node.address = server.iAddr.Value;
            node.user = server.iUser.Value;
            node.protocol = server.iProtocol;
            iEntry =
                iBook->Store().InsertServer(node, iBook->Store().GetEntryFromTable(AB_GROUP_MY_SERVERS)->id);
            // An id of 0 is taken as a failed insert. iEntry also starts at 0, so it doubles as
            // the sign that no bookmark was made.
            ASSERT_NE(iEntry, 0);
            // The password is stored by a call of its own, as the node above carries only the
            // name, address, user and protocol.
            ASSERT_TRUE(iBook->Store().SetPass(iEntry, server.iPass.Value));
            server = iBook->Store().CServerInfoOfOryginal(iEntry);
        }
        iWindow = NWindowDocument::MakeConnection(server, true);
        ASSERT_NE(iWindow, nullptr);
        ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("Überblick.txt"); }))
            << "the pane never listed the server";
        ASSERT_TRUE(Idle(Remote()));
        NFileBrowser* local = Local();
        ASSERT_NE(local, nullptr);
        // The local pane is listed only after the remote one has settled, so a test starts with
        // both panes filled and no remote command running.
        ASSERT_TRUE(local->Delegate()->FillFileListFromDir(local, iLocal));
        // Every successful Open ends with the remote pane active. Tests of the local side have to
        // call SelectLocal() first.
        SelectRemote();
    }
    // The test files of the servers belong to the account the servers log in as.
    void Chown(const std::string& root)
    {
        // The root's owner is applied to everything below it. The iterator does not enter linked
        // folders, and lchown changes a link itself, so nothing outside the root is touched. Tests
        // that add folders on the server later have to call this again.
        struct stat st {};
        ASSERT_EQ(stat(root.c_str(), &st), 0);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
            (void)lchown(e.path().c_str(), st.st_uid, st.st_gid);
    }

    WndController* WC() const { return iWindow->WC(); }
    NFileBrowser* Remote() const { return WC()->iLTab()->SelectedTab()->FBrowser(); }
    NFileBrowser* Local() const
    {
        // The right side may have no selected tab, in which case the result is null. Open asserts
        // that it is not, so tests can use the pane without a check of their own.
        return WC()->iRTab()->SelectedTab() ? WC()->iRTab()->SelectedTab()->FBrowser() : nullptr;
    }
    NFileBrowserPane* PaneSide(NFileBrowser* pane) const
    {
        // Finds the document's half of a browser by comparing views. Empty slots and other kinds
        // of panes fail the cast and are passed over; without a match the result is null.
        for (NDocumentPane* p : {iWindow->Document()->iLBrws, iWindow->Document()->iRBrws})
            if (auto* real = dynamic_cast<NFileBrowserPane*>(p); real && real->View() == pane) return real;
        return nullptr;
    }
    void SelectRemote() { WC()->SetActiveBrowser(WC()->iLTab()->SelectedTab(), 1); }
    void SelectLocal() { WC()->SetActiveBrowser(WC()->iRTab()->SelectedTab(), 2); }
    bool Idle(NFileBrowser* pane)
    {
        // The side is looked up anew on each poll, and a browser without one counts as idle. A
        // true result says that no command is running now, not that one has run.
        return WindowTestSupport::PumpUntil([&] {
            NFileBrowserPane* side = PaneSide(pane);
            return side == nullptr || side->iAsyncCommand == 0;
        });
    }
    // A zip of the members (name, content) in the local folder, listed in
    // the local pane, which is selected.
    std::string MakeZip(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& members)
    {
        // The archive is made with Python's zipfile, in mode 'w', which replaces an existing file
        // of that name.
        const std::string archive = iLocal + "/" + name;
        // The script is passed to the shell in double quotes and its strings stand in single
        // quotes. Names and contents must therefore hold no quotes, backslashes, dollar signs or
        // backticks.
        std::string script = "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n";
        for (const auto& [member, content] : members)
            script += "    z.writestr('" + member + "', '" + content + "')\n";
        EXPECT_EQ(std::system(("python3 -c \"" + script + "\" '" + archive + "'").c_str()), 0);
        NFileBrowser* local = Local();
        // The pane is listed again after the archive has been written; otherwise it would have no
        // row for OpenArchive to find.
        EXPECT_TRUE(local->Delegate()->FillFileListFromDir(local, iLocal));
        SelectLocal();
        return archive;
    }
    // Opens the local pane's archive row as a folder and waits for its listing.
    bool OpenArchive(const QString& name)
    {
        NFileBrowser* local = Local();
        NFileBrowserRow* row = local->GetRowNamed(name);
        auto* link = dynamic_cast<NPaneLink*>(local->Delegate());
        // Without the row, or with a delegate that cannot take a double click, nothing is opened
        // and the result is false.
        if (row == nullptr || link == nullptr) return false;
        link->DoubleClickRow(local, row, 0);
        return WindowTestSupport::PumpUntil([&] {
            // Showing the archive is not enough: the reading must be finished and the pane
            // unlocked as well, or the members might not all be listed when the test looks for
            // them.
            return local->ShowsArchive() && !PaneSide(local)->iLocalZipInProgress && !local->Locked();
        });
    }
    // Commits the open name editor of the pane with text.
    bool CommitEditor(NFileBrowser* pane, const QString& text)
    {
        // The name editor is a child of the view's viewport and appears some time after the
        // command. Both the widget and the editing state are awaited, since a closed editor may
        // still exist for a while.
        QLineEdit* editor = nullptr;
        WindowTestSupport::PumpUntil([&] {
            editor = pane->Browser()->viewport()->findChild<QLineEdit*>();
            return editor != nullptr && pane->Browser()->IsEditing();
        });
        if (editor == nullptr) return false;
        editor->setText(text);
        // The text is put in whole and then confirmed with a real Return key. The true result says
        // that the name was entered, not that it was accepted; a refused name gives true too.
        QTest::keyClick(editor, Qt::Key_Return);
        return true;
    }
    bool ShowsRow(NFileBrowser* pane, const QString& name)
    {
        return WindowTestSupport::PumpUntil([&] { return pane->GetRowNamed(name) != nullptr; });
    }
    // The question sheet the window shows, or none.
    QString SheetText()
    {
        // Waits for an alert to become the current sheet and returns its main text. Without one in
        // time the result is an empty string, which fails the checks that look for a text.
        PAlert* alert = nullptr;
        WindowTestSupport::PumpUntil(
            [&] { return (alert = dynamic_cast<PAlert*>(PSheetQueue::Current(WC()))) != nullptr; }, 5000);
        return alert != nullptr ? alert->text() : QString();
    }

    // Declared first and so destroyed last: the folders must outlast the stores that keep their
    // files in them.
    TempDir iHome{"tarvo-wincmds"};
    TempDir iLocalDir{"tarvo-wincmds-local"};
    std::string iLocal;
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    FtpPeer iFtp{FtpPeerKind::Vsftpd};
    SshPeer iSsh;
    // The server's root as a path on this machine. Open fills it in, and the tests look there
    // directly to see what a command did on the server.
    std::string iRoot;
    WindowTestSupport iSupport;
    std::unique_ptr<NNewAddrBookWindow> iBook;
    ABObjectID iEntry = 0;
    NWindowDocument* iWindow = nullptr;
};

// ---- folder sizes ----

TEST_F(WindowCommands, FolderSizesAreCountedForFoldersAndLinksOnly)
{
    // A case names the rows to choose and the subset that must take a size. Chosen plain files are
    // in the first list but not in the second.
    struct Case {
        const char* name;
        Peer peer;
        bool local;
        QStringList chosen;
        QStringList counted; // the rows that take the folder's 123 bytes
    };
    const Case cases[] = {
        {"ftp", Peer::Vsftpd, false, {"Bücher", "Überblick.txt"}, {"Bücher"}},
        {"sftp", Peer::Sshd, false, {"Bücher", "Überblick.txt"}, {"Bücher"}},
        {"local", Peer::Vsftpd, true, {"Bücher", "Verknüpfung", "Überblick.txt"}, {"Bücher", "Verknüpfung"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window is opened for the first case and again for the sftp one. The local case keeps
        // the sftp window, since its local pane is the same with either server; its peer value is
        // then not used.
        if (!iWindow || c.peer == Peer::Sshd) {
            if (iWindow) WC()->close();
            // Lets the close and what follows from it be handled before the next window is made.
            WindowTestSupport::PumpFor(100);
            Open(c.peer);
            if (IsSkipped() || HasFatalFailure()) return;
        }
        NFileBrowser* pane = c.local ? Local() : Remote();
        c.local ? SelectLocal() : SelectRemote();
        // The size shown for the plain file is kept, to prove at the end of the case that counting
        // the folders did not change it.
        const QString fileSize = pane->GetRowNamed("Überblick.txt")->iSize;

        // Plain files alone ask nothing.
        WindowTestSupport::SelectOnly(pane, {"Überblick.txt"});
        iWindow->CalcDirSize();
        EXPECT_EQ(pane->CounterListSize(), 0u);
        EXPECT_EQ(pane->iCounterTimer, nullptr);
        EXPECT_EQ(PaneSide(pane)->iAsyncCommand, 0);

        WindowTestSupport::SelectOnly(pane, c.chosen);
        iWindow->CalcDirSize();
        // Checked without pumping in between: the folders must be in the counter list, and show
        // the indicator, as soon as the command returns.
        EXPECT_EQ(pane->CounterListSize(), static_cast<size_t>(c.counted.size()));
        for (const QString& name : c.counted)
            EXPECT_EQ(pane->GetRowNamed(name)->iSize, Text("CalcIndicator"));
        // A finished folder leaves the counter list, so an empty list means that the results have
        // arrived.
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return pane->CounterListSize() == 0; }));
        ASSERT_TRUE(Idle(pane));
        for (const QString& name : c.counted) {
            // The size is checked as shown and as stored: 100 bytes in the folder and 23 one level
            // down make 123. The link must give the same, so it is counted through to its target.
            EXPECT_EQ(pane->GetRowNamed(name)->iSize, ConvertSize(123)) << name.toStdString();
            EXPECT_EQ(pane->GetRowNamed(name)->iItemID()->iSize, 123u);
        }
        EXPECT_EQ(pane->GetRowNamed("Überblick.txt")->iSize, fileSize);
        EXPECT_EQ(pane->iCounterTimer, nullptr);
    }
    // A local count the user stops marks the folders "-".
    SelectLocal();
    NFileBrowser* local = Local();
    WindowTestSupport::SelectOnly(local, {"Bücher", "Verknüpfung"});
    iWindow->CalcDirSize();
    // Nothing is pumped between the start and the stop, so both folders are still waiting here and
    // the stop has something to end.
    ASSERT_EQ(local->CounterListSize(), 2u);
    local->Delegate()->StopLocal(local);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return local->CounterListSize() == 0; }));
    EXPECT_EQ(local->GetRowNamed("Bücher")->iSize, QString("-"));
    EXPECT_EQ(local->GetRowNamed("Verknüpfung")->iSize, QString("-"));
    EXPECT_EQ(local->iCounterTimer, nullptr);
}

// ---- default folders ----

TEST_F(WindowCommands, DefaultFoldersGoToTheBookmark)
{
    // The bookmark is needed here, since the command writes to the address book entry the window
    // was opened from.
    Open(Peer::Vsftpd, true);
    if (IsSkipped() || HasFatalFailure()) return;
    NFileBrowserPane* remote = PaneSide(Remote());
    iWindow->Document()->SwitchToVisitedRemoteFolder("/Bücher", remote);
    // The remote folder has to be listed and the pane idle before the command reads it as the
    // current one.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Remote()->GetRowNamed("a.txt") != nullptr; }));
    ASSERT_TRUE(Idle(Remote()));
    const std::string local = iLocal + "/Bücher";
    ASSERT_TRUE(Local()->Delegate()->FillFileListFromDir(Local(), local));

    // Tag 2: the remote folder and the opposite local one.
    SelectLocal(); // a local selected pane still names the remote one
    iWindow->DefaultFolder(2);
    // The entry is a copy taken at this moment. It does not follow later changes, which is why it
    // is read again after the second command.
    std::optional<NServerNode> entry = iBook->Store().GetEntryForObjectID(iEntry);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->rfolder, "/Bücher");
    EXPECT_EQ(entry->lfolder, local);
    // The pane's own connection data must take the new folders too, not only the stored bookmark.
    EXPECT_EQ(PStringToUTF8(remote->iConnectInfo.iRemote.Get()), "/Bücher");
    EXPECT_STREQ(remote->iConnectInfo.iLocal.Value, local.c_str());

    // Another tag: the local folder only.
    ASSERT_TRUE(Local()->Delegate()->FillFileListFromDir(Local(), iLocal));
    // The remote pane is moved to "/" on purpose. If the other tag wrote the remote folder as
    // well, the bookmark would now say "/" and not the earlier "/Bücher".
    iWindow->Document()->SwitchToVisitedRemoteFolder("/", remote);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Remote()->GetRowNamed("Bücher") != nullptr; }));
    ASSERT_TRUE(Idle(Remote()));
    iWindow->DefaultFolder(1);
    entry = iBook->Store().GetEntryForObjectID(iEntry);
    EXPECT_EQ(entry->rfolder, "/Bücher");
    EXPECT_EQ(entry->lfolder, iLocal);
}

// ---- new folders ----

TEST_F(WindowCommands, NewRemoteFoldersAreMadeWhenTheirNamesAreConfirmed)
{
    for (const Peer peer : {Peer::Vsftpd, Peer::Sshd}) {
        SCOPED_TRACE(peer == Peer::Vsftpd ? "ftp" : "sftp");
        // The previous window is closed, its closing is pumped and the pointer is cleared, so that
        // a skipped Open cannot leave the loop with the old window.
        if (iWindow) WC()->close();
        WindowTestSupport::PumpFor(100);
        iWindow = nullptr;
        Open(peer);
        if (IsSkipped() || HasFatalFailure()) return;
        NFileBrowser* pane = Remote();
        const QString base = Text("NewFold");

        // The offered name, kept as it is.
        iWindow->NewFolder();
        // The row is there as soon as the command returns, with the name offered for editing. The
        // folder on the server is awaited only after the name has been confirmed.
        ASSERT_NE(pane->GetRowNamed(base), nullptr);
        ASSERT_TRUE(CommitEditor(pane, base));
        ASSERT_TRUE(
            WindowTestSupport::PumpUntil([&] { return fs::is_directory(iRoot + "/" + base.toStdString()); }));
        // Each round waits for the pane to be idle and listed again, because the next offered name
        // depends on the rows the pane shows.
        ASSERT_TRUE(Idle(pane));
        ASSERT_TRUE(ShowsRow(pane, base));

        // The next one is numbered; a name beyond ASCII is taken.
        iWindow->NewFolder();
        // The plain name is now taken, so " 1" is added to it. Confirming another text must create
        // just that folder and not the numbered one.
        ASSERT_NE(pane->GetRowNamed(base + " 1"), nullptr);
        ASSERT_TRUE(CommitEditor(pane, "Neuer Ördner"));
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return fs::is_directory(iRoot + "/Neuer Ördner"); }));
        ASSERT_TRUE(Idle(pane));

        // A name that is no single item is refused before the server sees it.
        iWindow->NewFolder();
        ASSERT_TRUE(CommitEditor(pane, "../ausserhalb"));
        // The sheet has to quote the refused name, so the user can see what was wrong.
        EXPECT_TRUE(SheetText().contains("../ausserhalb"));
        // The server's root has a parent on this machine, and that is where "../ausserhalb" would
        // land if the name were passed on.
        EXPECT_FALSE(fs::exists(fs::path(iRoot).parent_path() / "ausserhalb"));
        // The numbered name was offered but replaced by other text, so it must not have been
        // created along the way.
        EXPECT_FALSE(fs::exists(iRoot + "/" + (base + " 1").toStdString()));
    }
}

TEST_F(WindowCommands, TheRemoteNameCountsToNinetySeven)
{
    Open(Peer::Vsftpd);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string base = Text("NewFold").toStdString();
    fs::create_directory(iRoot + "/" + base);
    // Makes " 1" to " 96", which with the plain name are 97 folders. The only name left to offer
    // is then the one ending in 97.
    for (int n = 1; n <= 96; ++n)
        fs::create_directory(iRoot + "/" + base + " " + std::to_string(n));
    // The new folders belong to the account running the test, so the owner is set again before the
    // server lists them.
    Chown(iRoot);
    // The row ending in 96 is awaited because the free name is worked out from the pane's rows.
    // With an older listing a lower number would seem free.
    auto refreshed = [&] {
        iWindow->Document()->RefreshBrowser(PaneSide(Remote()), true);
        return Idle(Remote()) && ShowsRow(Remote(), QString::fromStdString(base + " 96"));
    };
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(NWindowDocument::GetRemoteNewFolderName(*Remote()), QString::fromStdString(base + " 97"));
    fs::create_directory(iRoot + "/" + base + " 97");
    Chown(iRoot);
    iWindow->Document()->RefreshBrowser(PaneSide(Remote()), true);
    ASSERT_TRUE(Idle(Remote()));
    ASSERT_TRUE(ShowsRow(Remote(), QString::fromStdString(base + " 97")));
    // With 97 taken as well there is no 98: the result is an empty optional, and the command below
    // must add no row.
    EXPECT_EQ(NWindowDocument::GetRemoteNewFolderName(*Remote()), std::nullopt);
    const size_t rows = Remote()->Nodes().size();
    iWindow->NewFolder(); // no free name: nothing
    EXPECT_EQ(Remote()->Nodes().size(), rows);
}

TEST_F(WindowCommands, NewLocalFoldersAreMadeAndNamedInPlace)
{
    Open(Peer::Vsftpd);
    if (IsSkipped() || HasFatalFailure()) return;
    SelectLocal();
    NFileBrowser* pane = Local();
    const QString base = Text("NewFold");

    iWindow->NewFolder();
    // A local folder is made at once, so it is checked without waiting. A remote one exists only
    // after its name has been confirmed.
    EXPECT_TRUE(fs::is_directory(iLocal + "/" + base.toStdString()));
    ASSERT_NE(pane->GetRowNamed(base), nullptr);
    ASSERT_TRUE(CommitEditor(pane, "Ordner für Fotos"));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return fs::is_directory(iLocal + "/Ordner für Fotos"); }));
    // The old name must be gone: confirming a new one renames the folder already made and does not
    // add a second.
    EXPECT_FALSE(fs::exists(iLocal + "/" + base.toStdString()));

    // A folder that cannot hold a new one: the error is shown, no row is added.
    pane->setICurrentPathString(std::string("/proc"));
    // Only the path was changed, not the listing, so the pane still shows the rows of the earlier
    // folder. Creating a folder in "/proc" fails even for root, which makes this case work under
    // either account.
    const size_t rows = pane->Nodes().size();
    iWindow->NewFolder();
    EXPECT_TRUE(SheetText().startsWith(Text("MsgCreateErr") + " - "));
    EXPECT_EQ(pane->Nodes().size(), rows);
}

TEST_F(WindowCommands, NewFolderInTheVolumeListDoesNothing)
{
    Open(Peer::Vsftpd);
    if (IsSkipped() || HasFatalFailure()) return;
    SelectLocal();
    NFileBrowser* pane = Local();
    // A pane without a current path is in the state of the volume list. The rows stay as they
    // were, so an added one would show in the count.
    pane->setICurrentPathString(std::nullopt);
    const size_t rows = pane->Nodes().size();
    iWindow->NewFolder();
    EXPECT_EQ(pane->Nodes().size(), rows);
    EXPECT_EQ(PSheetQueue::Current(WC()), nullptr);
}

// ---- tabs ----

TEST_F(WindowCommands, NewTabOpensAtThePaneFolderAndCloseTabKeepsTheLast)
{
    Open(Peer::Vsftpd);
    if (IsSkipped() || HasFatalFailure()) return;
    SelectLocal();
    NTabs* strip = WC()->iRTab();
    // Counts are compared with this start value. Starting from one tab, the steps give 2 after the
    // new tab, 1 after the first close, and 1 again for the two closes that follow.
    const int before = strip->Count();
    iWindow->NewTab();
    ASSERT_EQ(strip->Count(), before + 1);
    EXPECT_EQ(strip->SelectedTab()->FBrowser()->Type(), BT_LOCAL);
    // The new tab must take over the folder of the pane that was active, not start at a default
    // one.
    EXPECT_EQ(strip->SelectedTab()->FBrowser()->iCurrentPathString(), std::optional<std::string>(iLocal));

    SelectLocal();
    ASSERT_TRUE(PerformWindowCommand(*iWindow, "CloseTab", 0));
    EXPECT_EQ(strip->Count(), before);
    WC()->CloseTab(); // the window's own route
    // The max covers a strip that began with more tabs: the count drops by one, but not below 1.
    EXPECT_EQ(strip->Count(), std::max(before - 1, 1));
    iWindow->CloseTab();
    EXPECT_EQ(strip->Count(), 1); // the last tab stays

    NWindowDocument unshown; // no window, no pane: nothing
    unshown.CloseTab();
    unshown.NewTab();
    unshown.NewFolder();
}

// ---- drawers, the transfer queue and the batches ----

TEST_F(WindowCommands, TogglePreviewOpensAndClosesTheDrawerOfItsTag)
{
    Open(Peer::Vsftpd);
    if (IsSkipped() || HasFatalFailure()) return;
    // Pairs a menu tag with the drawer it must open. The tags do not follow the order of the
    // drawers, so the mapping is spelled out here.
    const struct {
        int tag;
        int drawer;
    } cases[] = {{8, WndController::WndDrawerAddressBook},
                 {7, WndController::WndDrawerPreview},
                 {1, WndController::WndDrawerTransfers}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        ASSERT_EQ(WC()->iWndDrawerState() & c.drawer, 0);
        ASSERT_TRUE(PerformWindowCommand(*iWindow, "TogglePreview:", c.tag));
        // Compared for equality and not with a mask, so a second drawer opened by the same tag
        // would fail the test. The next call with the tag must close it again.
        EXPECT_EQ(WC()->iWndDrawerState(), c.drawer);
        iWindow->TogglePreview(c.tag);
        EXPECT_EQ(WC()->iWndDrawerState(), 0);
    }
    // A tag that belongs to no drawer changes nothing.
    iWindow->TogglePreview(9);
    EXPECT_EQ(WC()->iWndDrawerState(), 0);
}

TEST_F(WindowCommands, TheQueueAndTheBatchesShowThemselves)
{
    // The queue is local to this test and counts how often it is shown. It is set before Open, so
    // the window's commands already find it.
    tarvo::test::IdleTransferManager queue;
    NDocument::sTransferManagerOverride = &queue;
    Open(Peer::Vsftpd, true);
    // The checks are nested here where other tests return early, so that the override is still
    // cleared when Open was skipped.
    if (!IsSkipped() && !HasFatalFailure()) {
        ASSERT_TRUE(PerformWindowCommand(*iWindow, "ShowTM:", 0));
        EXPECT_EQ(queue.iShown, 1);

        const ABObjectID batch = iBook->NewBatch();
        // Another group is selected and the address book closed before the command. That the batch
        // is selected and the book shown afterwards must then be the command's doing.
        ASSERT_TRUE(iBook->SelectGroup(iBook->Store().GetEntryFromTable(AB_GROUP_MY_SERVERS)->id));
        iBook->Close();
        ASSERT_TRUE(PerformWindowCommand(*iWindow, "ShowBatch:", 0));
        EXPECT_EQ(iBook->pNABOpenState(), NNewAddrBookWindow::AB_IN_TAB);
        // The address book has to sit inside the pane that was selected, not in a window of its
        // own.
        EXPECT_EQ(iBook->View()->parentWidget(), iWindow->SelectedPaneView());
        ASSERT_TRUE(iBook->SelectedGroup());
        EXPECT_EQ(iBook->SelectedGroup()->id, batch);
    }
    NDocument::sTransferManagerOverride = nullptr;
}

// ---- folder listing ----

TEST_F(WindowCommands, TheFolderListingShowsWhatLsPrintsAndLeavesNoFile)
{
    Open(Peer::Vsftpd);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string cache = foundation::XdgFolders::ProductCacheFolder();
    // Counts the cache entries whose names begin with "lst-"; rfind with position 0 matches only
    // at the start. The error code keeps a missing folder from throwing, and the count is then 0.
    auto listingFiles = [&] {
        int n = 0;
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(cache, ec))
            n += e.path().filename().string().rfind("lst-", 0) == 0;
        return n;
    };
    SelectLocal();
    // The viewer belongs to the pane's side and is kept by reference, so the same one is checked
    // while the pane's folder changes.
    NTextViewer& viewer = PaneSide(Local())->TextViewer();
    iWindow->ShowFileListing(true); // a refresh while the viewer is closed
    EXPECT_FALSE(viewer.IsOpen());

    iWindow->ShowFileListing();
    ASSERT_TRUE(viewer.IsOpen());
    EXPECT_EQ(viewer.Window()->windowTitle(), QString::fromStdString(iLocal));
    const QString text = viewer.View()->toPlainText();
    // The arrow shows that a link is listed with its target, and ".." that the special entries are
    // listed too.
    for (const char* name : {"Überblick.txt", "Bücher", "Verknüpfung -> ", ".."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name << "\n" << text.toStdString();
    EXPECT_EQ(listingFiles(), 0);

    // A refresh follows the pane; the volume list has no listing.
    ASSERT_TRUE(Local()->Delegate()->FillFileListFromDir(Local(), iLocal + "/Bücher"));
    // The viewer is open by now, so the refresh must replace its text. "tief" exists only inside
    // "Bücher" and proves that the new folder was read.
    iWindow->ShowFileListing(true);
    EXPECT_TRUE(viewer.View()->toPlainText().contains("tief"));
    Local()->setICurrentPathString(std::nullopt);
    iWindow->ShowFileListing();
    // Without a folder the viewer must show the text for an empty listing; the listing of the
    // folder before must not stay.
    EXPECT_EQ(viewer.View()->toPlainText(), Text("FLEmpty"));
    EXPECT_EQ(listingFiles(), 0);

    // A remote folder: the client's cached raw listing.
    SelectRemote();
    iWindow->ShowFileListing();
    NTextViewer& remote = PaneSide(Remote())->TextViewer();
    ASSERT_TRUE(remote.IsOpen());
    // Read without pumping after the command, so the text must be available at once and not after
    // another exchange with the server.
    const QString raw = remote.View()->toPlainText();
    EXPECT_TRUE(raw.contains("Überblick.txt")) << raw.toStdString();
    EXPECT_TRUE(raw.contains(" 7 ")) << raw.toStdString(); // the file's size, as LIST gave it
}

// An archive pane's listing is the archive's own, not its folder's.
TEST_F(WindowCommands, TheFolderListingOfAnArchivePaneListsItsMembers)
{
    Open(Peer::Vsftpd);
    if (IsSkipped() || HasFatalFailure()) return;
    // One member lies at the top and one in a folder. The second must appear with its whole path,
    // which an ordinary listing of the top level would not show.
    MakeZip("Paketti ö.zip", {{"Sisältö ä.txt", "abc"}, {"kansio/syvä.txt", "de"}});
    NFileBrowser* local = Local();
    ASSERT_TRUE(OpenArchive(QStringLiteral("Paketti ö.zip")));

    ASSERT_TRUE(PerformWindowCommand(*iWindow, "ShowFileListing:", 0));
    NTextViewer& viewer = PaneSide(local)->TextViewer();
    ASSERT_TRUE(viewer.IsOpen());
    const QString text = viewer.View()->toPlainText();
    for (const char* name : {"Sisältö ä.txt", "kansio/syvä.txt"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name << "\n" << text.toStdString();
    // This file lies beside the archive. Finding it would mean that the folder around the archive
    // was listed in place of its members.
    EXPECT_FALSE(text.contains(QString::fromUtf8("Überblick.txt"))) << text.toStdString();
}

// An archive row can be expanded from the menu; a member of the zip a pane
// shows is removed from it by Delete, after its question.
TEST_F(WindowCommands, ExpandAndDeleteInAnArchiveFromTheMenu)
{
    Open(Peer::Vsftpd);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string archive = MakeZip("Paketti ö.zip", {{"Sisältö ä.txt", "abc"}, {"jää.txt", "de"}});
    NFileBrowser* local = Local();
    WindowTestSupport::SelectOnly(local, {QStringLiteral("Bücher")});
    // The menu's answer follows the selection: a plain folder cannot be expanded, while the
    // archive chosen next can.
    EXPECT_FALSE(ValidateMenuAction("Unpack:", 0, iWindow->MenuFacts()).enabled);
    WindowTestSupport::SelectOnly(local, {QString::fromUtf8("Paketti ö.zip")});
    EXPECT_TRUE(ValidateMenuAction("Unpack:", 0, iWindow->MenuFacts()).enabled);

    ASSERT_TRUE(OpenArchive(QString::fromUtf8("Paketti ö.zip")));
    ASSERT_TRUE(ShowsRow(local, QString::fromUtf8("jää.txt")));
    WindowTestSupport::SelectOnly(local, {QString::fromUtf8("jää.txt")});
    // The title is checked along with the enabled state, because the same command is offered as an
    // eject for a mounted volume.
    const SMenuAnswer answer = ValidateMenuAction("DeleteItem:", 0, iWindow->MenuFacts());
    EXPECT_TRUE(answer.enabled);
    ASSERT_NE(answer.titleKey, nullptr);
    EXPECT_STREQ(answer.titleKey, "MenuDelete");
    ASSERT_TRUE(PerformWindowCommand(*iWindow, "DeleteItem:", 0));
    PAlert* alert = nullptr;
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return (alert = dynamic_cast<PAlert*>(PSheetQueue::Current(WC()))) != nullptr; }));
    // Button 1 is the answer that lets the deletion go ahead. Until it is pressed, the member must
    // stay in the archive.
    ASSERT_TRUE(alert->PressButton(1));
    // The names are read from the archive on disk and not from the pane. The exit status is that
    // of grep, the last command of the pipe: 0 while the member is found and not 0 once it is
    // gone.
    const std::string names =
        "python3 -c \"import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist())\" '" + archive +
        "' | grep 'jää' >/dev/null";
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return std::system(names.c_str()) != 0; }, 20000));
    // The other member must survive the removal of the first.
    EXPECT_TRUE(ShowsRow(local, QString::fromUtf8("Sisältö ä.txt")));
}

// ---- volumes ----

// An ext2 image mounted on a loop device under /media for one test; unmounted
// and its folder removed when the test ends.
class LoopVolume {
public:
    // The steps are joined with &&, so each runs only when the one before it worked. Both paths
    // stand in single quotes and must contain none themselves.
    LoopVolume(const std::string& image, const std::string& point) : iPoint(point)
    {
        const std::string commands = "truncate -s 8M '" + image + "' && mkfs.ext2 -q -L Levy '" + image +
                                     "' && mkdir -p '" + point + "' && mount -o loop '" + image + "' '" +
                                     point + "'";
        // The account is tested first, so without root no command runs at all. The flag is true
        // only if the whole chain, down to the mount, succeeded.
        iMounted = geteuid() == 0 && std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) == 0;
    }
    // Runs whether or not the volume is still mounted, since a test may have ejected it; a failing
    // umount is ignored. rmdir removes only an empty folder, so a mount point still in use is left
    // alone.
    ~LoopVolume()
    {
        (void)std::system(("umount '" + iPoint + "' >/dev/null 2>&1").c_str());
        ::rmdir(iPoint.c_str());
    }
    bool Mounted() const { return iMounted; }
    // Asks the system's own mount table, so the answer does not depend on what the pane shows.
    bool StillMounted() const
    {
        std::ifstream mounts("/proc/mounts");
        std::string device, point;
        // The first two words of a line are the device and the mount point, and the rest is
        // skipped. Spaces in a mount point are written there as escapes, so a point with a space
        // in its name would not match.
        while (mounts >> device >> point) {
            if (point == iPoint) return true;
            mounts.ignore(4096, '\n');
        }
        return false;
    }

private:
    std::string iPoint;
    bool iMounted = false;
};

TEST_F(WindowCommands, AMountedVolumeOffersEjectAndRenameNotDelete)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting an image needs root";
    // The process number keeps the mount points of two runs at the same time apart.
    const std::string name = "Tarvo-levy-" + std::to_string(getpid());
    LoopVolume volume(iLocalDir.File("levy.img"), "/media/" + name);
    if (!volume.Mounted()) GTEST_SKIP() << "no loop device could be mounted here";
    Open(Peer::Vsftpd);
    if (IsSkipped() || HasFatalFailure()) return;
    NFileBrowser* local = Local();
    // The parent folder is listed, so the mounted volume appears as an ordinary row that can be
    // chosen.
    ASSERT_TRUE(local->Delegate()->FillFileListFromDir(local, "/media"));
    SelectLocal();
    WindowTestSupport::SelectOnly(local, {QString::fromStdString(name)});
    SMenuAnswer answer = ValidateMenuAction("DeleteItem:", 0, iWindow->MenuFacts());
    EXPECT_TRUE(answer.enabled);
    ASSERT_NE(answer.titleKey, nullptr);
    EXPECT_STREQ(answer.titleKey, "MenuEject");

    // Renaming the volume changes its label, never its mount point; with no
    // disk service to take the label the sheet says so.
    ASSERT_TRUE(PerformWindowCommand(*iWindow, "RenameItem:", 0));
    ASSERT_TRUE(CommitEditor(local, QString::fromUtf8("Uusi levy ä")));
    // The sheet is checked only when no disk service is registered, as only then is the failure
    // certain. The first test covers a machine without a system bus, where interface() is null.
    if (!QDBusConnection::systemBus().interface() ||
        !QDBusConnection::systemBus().interface()->isServiceRegistered("org.freedesktop.UDisks2")) {
        EXPECT_EQ(SheetText(), Text("RenErr1").replace("%@", QString::fromUtf8("Uusi levy ä")));
    }
    EXPECT_TRUE(volume.StillMounted());
    // A folder by the new name would mean that the mount point had been renamed and not the
    // volume's label.
    EXPECT_FALSE(fs::exists("/media/Uusi levy ä"));

    ASSERT_TRUE(ShowsRow(local, QString::fromStdString(name)));
    WindowTestSupport::SelectOnly(local, {QString::fromStdString(name)});
    ASSERT_TRUE(PerformWindowCommand(*iWindow, "DeleteItem:", 0));
    // The unmounting runs outside this process, so it is awaited with a longer limit than the
    // default.
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return !volume.StillMounted(); }, 20000));
    EXPECT_TRUE(fs::exists("/media/" + name)); // ejected, not moved to the Trash

    // A plain folder beside it is still deleted.
    WindowTestSupport::SelectOnly(local, {});
    ASSERT_TRUE(local->Delegate()->FillFileListFromDir(local, iLocal));
    WindowTestSupport::SelectOnly(local, {QStringLiteral("Bücher")});
    // Only the menu's answer is checked here: the title must change back for a plain folder. The
    // folder itself is not deleted.
    answer = ValidateMenuAction("DeleteItem:", 0, iWindow->MenuFacts());
    ASSERT_NE(answer.titleKey, nullptr);
    EXPECT_STREQ(answer.titleKey, "MenuDelete");
}

// ---- revealing in the file manager ----

TEST_F(WindowCommands, ShowInFinderHandsTheChosenLocalItemsToTheFileManager)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
    FileManagerStandIn standIn;
    // The name can have one owner on the session bus, so this fails when a real file manager
    // already holds it.
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(
        bus.registerObject("/org/freedesktop/FileManager1", &standIn, QDBusConnection::ExportAllSlots));
    Open(Peer::Vsftpd);
    if (!IsSkipped() && !HasFatalFailure()) {
        // A remote pane reveals nothing; the first call is the local one.
        WindowTestSupport::SelectOnly(Remote(), {"Bücher"});
        // The remote pane is tried first. Had it revealed anything, the first recorded call would
        // be its own, and the comparison and the count of 1 below would fail.
        iWindow->ShowInFinder();
        SelectLocal();
        WindowTestSupport::SelectOnly(Local(), {"Bücher", "Überblick.txt"});
        iWindow->ShowInFinder();
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !standIn.iShown.isEmpty(); }));
        // The expected addresses are built with the same encoding: the folder "Lokal Ärger"
        // becomes "Lokal%20%C3%84rger".
        const QString folder =
            QString::fromLatin1(QUrl::fromLocalFile(QString::fromStdString(iLocal)).toEncoded());
        QStringList shown = standIn.iShown.front();
        // The order of the items is free, so they are sorted. "%" comes before "B", which puts the
        // encoded "Überblick.txt" ahead of "Bücher".
        shown.sort();
        EXPECT_EQ(shown.join("\n").toStdString(),
                  (folder + "/%C3%9Cberblick.txt\n" + folder + "/B%C3%BCcher").toStdString());
        EXPECT_EQ(standIn.iStartupIds.front(), QString());
        EXPECT_TRUE(folder.startsWith("file:///"));
        EXPECT_TRUE(folder.contains("%C3%84rger"));
        EXPECT_EQ(standIn.iShown.size(), 1);

        // From the context menu of a row outside the selection: that row only.
        Local()->Browser()->SetClickedRow(Local()->GetRowNamed("Verknüpfung"));
        // Two rows are still selected when the link's row is the clicked one. The call must name
        // the link alone, and by its own path, not by that of the folder it points to.
        iWindow->ShowInFinder(true);
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return standIn.iShown.size() == 2; }));
        EXPECT_EQ(standIn.iShown.back(), QStringList{folder + "/Verkn%C3%BCpfung"});
    }
    bus.unregisterObject("/org/freedesktop/FileManager1");
    bus.unregisterService("org.freedesktop.FileManager1");
}

// ---- deleting a given list ----

TEST_F(WindowCommands, DeleteItemsFromListDeletesWithoutAsking)
{
    Open(Peer::Vsftpd);
    if (IsSkipped() || HasFatalFailure()) return;
    CFileInfoList list;
    // The list gets a copy of the row's item and not the row's own object, which the pane goes on
    // using.
    list.Add(new FileInfoClass(*Remote()->GetRowNamed("Überblick.txt")->iItemID()));
    iWindow->Document()->DeleteItemsFromList(list, PaneSide(Remote()));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !fs::exists(iRoot + "/Überblick.txt"); }));
    // The file is gone and no sheet is open, so the deletion did not stop for a question.
    EXPECT_EQ(PSheetQueue::Current(WC()), nullptr);
    // An item that was not in the list must still be on the server.
    EXPECT_TRUE(fs::exists(iRoot + "/Bücher/a.txt"));
}

} // namespace
} // namespace tarvo::test

#include "WindowCommandsTest.moc"

namespace tarvo::test {
namespace {

// The edit commands: the toolbar's Edit button (no tag) and the menu's item
// edit the chosen remote file; the new-file item asks for a name and hands a
// private copy of the pane's folder to the editor.
TEST_F(WindowCommands, TheEditCommandsOfTheToolbarAndTheMenu)
{
    Open(Peer::Vsftpd);
    if (IsSkipped() || HasFatalFailure()) return;
    TestEditor editor;
    // The program is asked for through a callback that refers to the test's editor, which is
    // therefore declared before this object and outlives it.
    NExtensionsManager editors{*iDefaults, [&] { return std::optional<std::string>(editor.Program()); }};
    std::vector<BBEditInfo> saved;
    // The callback stores a copy of the edit's data each time the editor saves. It sends nothing
    // to the server, which matters for the loop below.
    NExtEditor watcher{[&](NExtEditorData& data) { saved.push_back(*data.EditorInfo()); }};
    NExtEditor::SetShared(&watcher);
    NExtensionsManager::SetShared(&editors);
    WindowTestSupport::SelectOnly(Remote(), {"Überblick.txt"});

    for (int tag : {0, 4}) {
        SCOPED_TRACE(tag);
        // Emptied before each round, so that the wait ends on this round's save and not on the one
        // before.
        saved.clear();
        ASSERT_TRUE(PerformWindowCommand(*iWindow, "BBEdit:", tag));
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !saved.empty(); }));
        // The editor adds its line to the 7 bytes of the file. Both rounds expect the same text:
        // each begins with the unchanged server file, or the second would hold the added line
        // twice.
        EXPECT_EQ(ReadTextFile(saved.front().iLocalPath), "1234567local edit\n");
        EXPECT_NE(saved.front().iRemoteName.find("/Überblick.txt"), std::string::npos);
        ASSERT_TRUE(Idle(Remote()));
    }

    saved.clear();
    ASSERT_TRUE(PerformWindowCommand(*iWindow, "BBEdit:", 5));
    NNewEntry* sheet = nullptr;
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        // The sheet may exist before it is shown, so its visibility is awaited as well as its
        // presence.
        sheet = WC()->findChild<NNewEntry*>();
        return sheet && sheet->isVisible();
    }));
    sheet->iNewEntryField->setText("Uusi ö.txt");
    // Ends the sheet as confirmed, so that the name typed above is used.
    sheet->EndSheet(1);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !saved.empty(); }));
    // The new file starts empty, so the editor's line is its whole content, unlike the edited file
    // above.
    EXPECT_EQ(ReadTextFile(saved.front().iLocalPath), "local edit\n");
    EXPECT_NE(saved.front().iRemoteName.find("/Uusi ö.txt"), std::string::npos) << saved.front().iRemoteName;
    EXPECT_NE(saved.front().iLocalPath.find("/MOKT."), std::string::npos);
    // Both shared pointers refer to objects local to this test and must not remain set after it.
    NExtEditor::SetShared(nullptr);
    NExtensionsManager::SetShared(nullptr);
}

} // namespace
} // namespace tarvo::test
