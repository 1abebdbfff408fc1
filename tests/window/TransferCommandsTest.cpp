// The window's copy, upload, download, duplicate and link commands in a
// real window whose right pane is connected to a loopback vsftpd and whose
// left pane shows a local folder: what reaches the transfer queue, the
// default-folder notices, Download Here through the pane's own client,
// links and duplicates beside local items, and the pane duplicated into a
// new window.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLineEdit>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "Localization.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "platform/ui/PAlert.h"
#include "platform/ui/PSheet.h"
#include "services/NDownloadItem.h"
#include "window/NMainToolbar.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "window/NWindowCommands.h"
#include "window/NWindowHooks.h"

namespace fs = std::filesystem;

namespace tarvo::test {
namespace {

// A transfer queue that records what it is given and runs nothing.
class RecordingQueue : public ITransferManager {
public:
    // The server and the remote path that AddTasks receives are not kept, so a test can check the
    // kind, the names and the local path, but not where on the server a task points.
    struct Call {
        int kind = 0;
        std::vector<std::string> names; // the items after the list's header
        std::string local;
    };
    void Show(QObject*) override {}
    // The state answers are constants: idle, unlocked and without a window, whatever was added
    // before. A caller therefore sees the same queue on its second request as on its first.
    int MainState() const override { return kIdle; }
    QWidget* Window() override { return nullptr; }
    bool IsWindowVisible() const override { return false; }
    bool IsLocked() const override { return false; }
    void SetLocked(bool) override {}
    // Walks the linked list through iNext and stores one record for the whole call. The names are
    // copied into strings, so a record stays readable after the caller's list is gone. The empty
    // optional is returned because no row was made.
    std::optional<NMTMRowList> AddTasks(int kind, const CFileInfoList& list, const CServerInfo&,
                                        const std::string&, const std::string& localPath,
                                        NQueuePane*) override
    {
        Call call{kind, {}, localPath};
        // The first node is the list's header and carries no item. A list of header, "Ordner" and
        // "Überblick.txt" thus records two names; without the flag it would record three.
        bool header = true;
        for (SFileInfo* node = list.iList; node != nullptr; node = node->iNext) {
            // A node without a name is recorded as an empty string, because building a std::string
            // from a null pointer is undefined.
            if (!header) call.names.push_back(node->iEntry->iName.Value ? node->iEntry->iName.Value : "");
            header = false;
        }
        // The record is stored even when it holds no names, so calls.size() counts requests and
        // not items.
        calls.push_back(call);
        return std::nullopt;
    }
    void StartAddedTasks(const NMTMRowList&) override {}
    std::vector<Call> calls;
};

// SetUp builds a local folder, a server and a connected window, and the tests then drive the
// window through the helpers below. The queue, the preferences hook and the URL opener are reached
// through statics, so the fixture replaces them and TearDown takes them back.
class TransferCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        // The static points at a member of this fixture, so it must be cleared before the fixture
        // goes. It is set before the window is made, so the window's commands find the recording
        // queue from the start.
        NDocument::sTransferManagerOverride = &iQueue;
        NWindowHooks::Shared().showPreferences = [this](int panel) { iPrefsPanels.push_back(panel); };
        // This flag lives in the standard defaults and not in iDefaults, which is new for each
        // test. A flag left there by an earlier run would suppress the notice that the
        // default-folder test waits for.
        foundation::UserDefaults::Standard().Remove("dontWarnDefDown");
        iLocal = iLocalDir.File("Lokal");
        fs::create_directories(iLocal + "/Ordner");
        ASSERT_TRUE(WriteTextFile(iLocal + "/Überblick.txt", "1234567"));

        std::string why;
        // A skip here returns from SetUp: the test body is not run, but TearDown still is. That is
        // why TearDown touches nothing that depends on iWindow, which is still null in this case.
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iFtp.Start()) << iFtp.Error();
        const std::string root = iFtp.RootDir();
        fs::create_directories(root + "/Bücher");
        ASSERT_TRUE(WriteTextFile(root + "/Bücher/a.txt", std::string(100, 'a')));
        ASSERT_TRUE(WriteTextFile(root + "/Überblick.txt", "1234567"));
        // The files were written by the account running the test. They are handed to the owner of
        // the server's root folder, read here with stat, so that the server's account can use
        // them.
        struct stat st {};
        ASSERT_EQ(stat(root.c_str(), &st), 0);
        // lchown changes a link itself and not its target. Its result is dropped on purpose, so a
        // refused change does not end the setup here.
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
            (void)lchown(e.path().c_str(), st.st_uid, st.st_gid);
        iServer = WindowTestSupport::FtpServer(iFtp);
        iWindow = NWindowDocument::MakeConnection(iServer, true);
        ASSERT_NE(iWindow, nullptr);
        // The connection is made asynchronously, so events are pumped until the row appears. The
        // file is written before the window is opened and is therefore part of the first listing.
        ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("Überblick.txt"); }))
            << "the pane never listed the server";
        // The listing may show before the pane's command has ended. Waiting for idle keeps the
        // first command of a test from meeting one still running.
        ASSERT_TRUE(Idle(Remote()));
        ASSERT_TRUE(Local()->Delegate()->FillFileListFromDir(Local(), iLocal));
    }
    void TearDown() override
    {
        // The first two statics refer to members of this fixture, the queue and the panel list,
        // and would dangle once it is destroyed.
        NDocument::sTransferManagerOverride = nullptr;
        NWindowHooks::Shared().showPreferences = nullptr;
        // Set by the mail test with a lambda that refers to a local list. Clearing it here also
        // covers a test that ended early on a failed assertion.
        NWindowDocument::sOpenUrl = nullptr;
        // As a member, iPrefs would be destroyed only after iSupport and iFtp, which are declared
        // later. The explicit reset makes it go first.
        iPrefs.reset();
    }

    WndController* WC() const { return iWindow->WC(); }
    // The connected pane is reached through iLTab and the local one through iRTab. Both look up
    // the selected tab on each call, so the result follows a change of tab.
    NFileBrowser* Remote() const { return WC()->iLTab()->SelectedTab()->FBrowser(); }
    NFileBrowser* Local() const { return WC()->iRTab()->SelectedTab()->FBrowser(); }
    NFileBrowserPane* Side(NFileBrowser* pane) const
    {
        // Finds the document's half of a view by comparing View() with the browser. The
        // dynamic_cast gives null for an empty slot or another kind of pane, so both are passed
        // over; without a match the result is null.
        for (NDocumentPane* p : {iWindow->Document()->iLBrws, iWindow->Document()->iRBrws})
            if (auto* real = dynamic_cast<NFileBrowserPane*>(p); real && real->View() == pane) return real;
        return nullptr;
    }
    void Choose(NFileBrowser* pane, const QStringList& names)
    {
        // The pane is made active before its rows are selected, since the window's commands work
        // from the active pane. Side 1 goes with iLTab and side 2 with iRTab. An empty list of
        // names leaves the pane active with nothing chosen.
        WC()->SetActiveBrowser(pane == Remote() ? WC()->iLTab()->SelectedTab() : WC()->iRTab()->SelectedTab(),
                               pane == Remote() ? 1 : 2);
        WindowTestSupport::SelectOnly(pane, names);
    }
    bool Idle(NFileBrowser* pane)
    {
        // The pane's side is looked up again on each poll, so a replaced side is not read through
        // an old pointer. A browser without a matching side counts as idle.
        return WindowTestSupport::PumpUntil([&] {
            NFileBrowserPane* side = Side(pane);
            return side == nullptr || side->iAsyncCommand == 0;
        });
    }
    bool Queued(size_t n)
    {
        // Waits for at least n calls and then demands exactly n. With Queued(1), two recorded
        // calls end the wait but give false, so a doubled request fails the test instead of
        // passing unnoticed.
        return WindowTestSupport::PumpUntil([&] { return iQueue.calls.size() >= n; }, 10000) &&
               iQueue.calls.size() == n;
    }
    template <class Sheet> Sheet* Shown()
    {
        // The predicate assigns the pointer while it polls, so the sheet that ended the wait is
        // the one returned. A sheet of another type does not end it. On a timeout the result is
        // null, which callers must check.
        Sheet* sheet = nullptr;
        WindowTestSupport::PumpUntil(
            [&] { return (sheet = dynamic_cast<Sheet*>(PSheetQueue::Current(WC()))) != nullptr; }, 5000);
        return sheet;
    }

    // Members are destroyed in reverse order, so the temporary folders, declared first, outlast
    // the objects that keep files in them.
    TempDir iHome{"tarvo-xfercmds"};
    TempDir iLocalDir{"tarvo-xfercmds-local"};
    std::string iLocal;
    // The preferences hold a plain pointer to the secrets and are built over the defaults, so both
    // are declared before iPrefs and destroyed after it.
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    RecordingQueue iQueue;
    std::vector<int> iPrefsPanels;
    FtpPeer iFtp{FtpPeerKind::Vsftpd};
    CServerInfo iServer;
    WindowTestSupport iSupport;
    // The fixture keeps this pointer without owning it; nothing here deletes the window. It is
    // null until the connection has been made.
    NWindowDocument* iWindow = nullptr;
};

TEST_F(TransferCommands, CopyToTheOtherSideGoesByThePanesKinds)
{
    // Local to remote: an upload of the local path.
    Choose(Local(), {"Überblick.txt"});
    // The first copy goes by the command's string and the next one calls the method directly, so
    // both ways in are covered.
    ASSERT_TRUE(PerformWindowCommand(*iWindow, "UpDownCopy:", 0));
    ASSERT_TRUE(Queued(1));
    EXPECT_EQ(iQueue.calls[0].kind, ITransferManager::kUpload);
    // Asserted, not just expected: reading names[0] of an empty vector on the next line would be
    // undefined.
    ASSERT_EQ(iQueue.calls[0].names.size(), 1u);
    EXPECT_EQ(iQueue.calls[0].names[0], "Überblick.txt");

    // Remote to local: a download into the local pane's folder.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !iWindow->Document()->iAddingDnDItems; }));
    Choose(Remote(), {"Bücher"});
    EXPECT_TRUE(iWindow->UpDownCopy());
    ASSERT_TRUE(Queued(2));
    EXPECT_EQ(iQueue.calls[1].kind, ITransferManager::kDownload);
    EXPECT_EQ(iQueue.calls[1].local, iLocal);
    // The folder is handed over as one item. Its file "a.txt" must not appear as a name of its own
    // at this stage.
    EXPECT_EQ(iQueue.calls[1].names, std::vector<std::string>{"Bücher"});

    // A local pane without a folder (the volumes) takes nothing.
    Local()->Delegate()->FillVolumeList(Local());
    Choose(Remote(), {"Überblick.txt"});
    // The refusal is checked twice: by the return value at once, and by the count after some
    // pumping, since a request could also arrive late through the event loop.
    EXPECT_FALSE(iWindow->UpDownCopy());
    WindowTestSupport::PumpFor(300);
    EXPECT_EQ(iQueue.calls.size(), 2u);
}

TEST_F(TransferCommands, UploadFromALocalPaneOnlyToAConnectedRemotePane)
{
    // A file and a folder chosen together must give a single call with two names, not two calls.
    Choose(Local(), {"Überblick.txt", "Ordner"});
    ASSERT_TRUE(PerformWindowCommand(*iWindow, "UploadItems", 0));
    ASSERT_TRUE(Queued(1));
    EXPECT_EQ(iQueue.calls[0].kind, ITransferManager::kUpload);
    EXPECT_EQ(iQueue.calls[0].names.size(), 2u);

    // The local pane is still active here, so the first stop applies to it. The remote pane is
    // then made active and stopped with true, and the wait below accepts either a missing client
    // or one that is no longer connected.
    iWindow->StopSelectedPane(false);
    WC()->SetActiveBrowser(WC()->iLTab()->SelectedTab(), 1);
    iWindow->StopSelectedPane(true);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        NFileBrowserPane* side = Side(Remote());
        return side->iFtp == nullptr || !side->iFtp->iConnected.Get();
    }));
    Choose(Local(), {"Überblick.txt"});
    iWindow->UploadItems();
    // Nothing can be awaited when nothing should happen, so events are pumped for a while and the
    // count must still be the 1 from the first upload.
    WindowTestSupport::PumpFor(300);
    EXPECT_EQ(iQueue.calls.size(), 1u) << "the remote pane is disconnected";
}

// The toolbar's Upload on the remote pane: its panel chooses a folder and
// a file together, and both go up into the pane's folder.
TEST_F(TransferCommands, TheUploadButtonsPanelChoosesFoldersAndFilesTogether)
{
    NMainToolbar* toolbar = WC()->Toolbar();
    toolbar->SetItemIdentifiers({"-*MFUpld^"}, false);
    // The button's state depends on the active pane, so the remote pane is activated, with no rows
    // chosen, before the toolbar is refreshed.
    Choose(Remote(), {});
    toolbar->RefreshToolbar();
    auto* button =
        qobject_cast<QToolButton*>(toolbar->widgetForAction(toolbar->ItemWithIdentifier("-*MFUpld^")));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    auto* panel = Shown<QFileDialog>();
    ASSERT_NE(panel, nullptr) << "no upload panel";
    panel->setDirectory(QString::fromStdString(iLocal));
    // "listView" is the object name inside Qt's own file dialog. A native dialog would have no
    // such child.
    auto* list = panel->findChild<QListView*>("listView");
    ASSERT_NE(list, nullptr);
    // Searches the rows under the list's root by their shown text and returns an invalid index for
    // a missing name. The dialog fills its model in the background and rows can move, so the
    // lookup is repeated and no index is kept.
    auto index = [&](const QString& name) {
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            if (list->model()->index(row, 0, root).data().toString() == name)
                return list->model()->index(row, 0, root);
        return QModelIndex();
    };
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return index("Ordner").isValid() && index("Überblick.txt").isValid(); }, 5000));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index("Ordner")).center());
    // Control adds the file to the selection. A plain click would replace the folder chosen just
    // before, and only one name would reach the queue.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualRect(index("Überblick.txt")).center());
    QPushButton* accept = panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    ASSERT_NE(accept, nullptr);
    EXPECT_TRUE(accept->isEnabled());
    EXPECT_EQ(accept->text(), QString::fromStdString(PLocalization::LookupUTF8("MenuUpload")));
    QTest::mouseClick(accept, Qt::LeftButton);
    ASSERT_TRUE(Queued(1)) << "the panel did not take the folder and the file";
    EXPECT_EQ(iQueue.calls[0].kind, ITransferManager::kUpload);
    std::vector<std::string> names = iQueue.calls[0].names;
    // The order in which the panel returns its choice does not matter, so it is sorted. By bytes
    // "O" (0x4F) comes before the first byte of "Ü" (0xC3).
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ordner", "Überblick.txt"}));
}

TEST_F(TransferCommands, DownloadToTheDefaultFolderAsksOnceAndOffersThePreferences)
{
    // Without a usable folder: the preferences on panel 3.
    iPrefs->SetDefDownPath(iLocalDir.File("missing"));
    Choose(Remote(), {"Überblick.txt"});
    iWindow->UploadDownload();
    PAlert* alert = Shown<PAlert>();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->PressButton(kAnswerNo));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !iPrefsPanels.empty(); }));
    // Answering No must lead to exactly one request for the preferences, with panel 3, and leave
    // the queue empty.
    EXPECT_EQ(iPrefsPanels, std::vector<int>{3});
    EXPECT_TRUE(iQueue.calls.empty());

    // With one: the notice; OK with the box ticked downloads and stops asking.
    const std::string folder = iLocalDir.File("Downloads");
    fs::create_directories(folder);
    iPrefs->SetDefDownPath(folder);
    // The first alert has to be gone before the next request. Otherwise Shown<PAlert>() could
    // return the old one again.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return PSheetQueue::Current(WC()) == nullptr; }));
    iWindow->UploadDownload();
    alert = Shown<PAlert>();
    ASSERT_NE(alert, nullptr);
    ASSERT_NE(alert->SuppressionButton(), nullptr);
    alert->SuppressionButton()->setChecked(true);
    EXPECT_TRUE(alert->PressButton(kAnswerOK));
    ASSERT_TRUE(Queued(1));
    EXPECT_EQ(iQueue.calls[0].local, folder);
    EXPECT_TRUE(foundation::UserDefaults::Standard().Bool("dontWarnDefDown"));
    // The sheet must be closed and the first request fully handed over before the command is
    // repeated, so that the second call is a separate one.
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return PSheetQueue::Current(WC()) == nullptr && !iWindow->Document()->iAddingDnDItems; }));
    iWindow->UploadDownload();
    EXPECT_TRUE(Queued(2));
    EXPECT_EQ(PSheetQueue::Current(WC()), nullptr);
}

TEST_F(TransferCommands, DownloadHereFetchesOneItemByNameIntoTheFolder)
{
    const std::string folder = iLocalDir.File("hier");
    fs::create_directories(folder);
    struct Case {
        const char* typed;
        bool fetched;
    };
    // A path with a folder, a plain name, and names that are no local name.
    const Case cases[] = {
        {"/Bücher/a.txt", true}, {"Überblick.txt", true}, {"/Bücher/..", false}, {".", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The folder is emptied for each case. Otherwise "Überblick.txt" or "a.txt" from an
        // earlier case would make is_empty fail for the refused names.
        fs::remove_all(folder);
        fs::create_directories(folder);
        WC()->SetActiveBrowser(WC()->iLTab()->SelectedTab(), 1);
        iWindow->DownloadFileOrFolder();
        auto* sheet = Shown<NDownloadItem>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->iDstPath(), QString::fromStdString(iLocal)) << "the local pane's folder";
        sheet->setIDstPath(QString::fromStdString(folder));
        sheet->iSrcItem->setText(QString::fromUtf8(c.typed));
        // The first button is taken as the one that accepts; the fetched cases depend on that.
        sheet->findChild<QDialogButtonBox*>()->buttons().front()->click();
        if (!c.fetched) {
            // A name that is no item is told, not dropped in silence.
            QMessageBox* told = nullptr;
            ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
                // Message boxes that were closed may still exist as hidden children, so only a
                // visible one counts as the message for this case.
                for (QMessageBox* box : WC()->findChildren<QMessageBox*>())
                    if (box->isVisible()) told = box;
                return told != nullptr;
            }));
            EXPECT_TRUE(told->text().contains(QString::fromUtf8(c.typed))) << told->text().toStdString();
            told->accept();
        }
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return PSheetQueue::Current(WC()) == nullptr; }));
        // A fetch may begin a moment after the sheet closes. Without this pause Idle could see no
        // command yet and return before the download had started.
        WindowTestSupport::PumpFor(100);
        ASSERT_TRUE(Idle(Remote()));
        // The file is saved under the last part of the typed path: "/Bücher/a.txt" gives "a.txt".
        // For "/Bücher/.." the last part is "..", which names no file.
        const std::string leaf = fs::path(c.typed).filename().string();
        if (c.fetched) {
            EXPECT_TRUE(fs::is_regular_file(folder + "/" + leaf));
        } else {
            EXPECT_TRUE(fs::is_empty(folder));
            EXPECT_TRUE(fs::is_regular_file(iLocal + "/Überblick.txt"))
                << "nothing beside the folder changed";
        }
    }
}

// Several chosen rows are shown as they are and go to the queue towards
// the chosen folder; one chosen row is the item the prompt starts with.
TEST_F(TransferCommands, DownloadToFolderTakesTheChosenRows)
{
    const std::string folder = iLocalDir.File("Ziel");
    fs::create_directories(folder);
    Choose(Remote(), {"Überblick.txt"});
    iWindow->DownloadFileOrFolder();
    auto* sheet = Shown<NDownloadItem>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->iSrcItem->text(), QStringLiteral("/Überblick.txt"));
    EXPECT_FALSE(sheet->iSrcItem->isReadOnly());
    auto* box = sheet->findChild<QDialogButtonBox*>();
    // The cancelling button is found by its role, since its place in the box depends on the
    // platform's button order. Nothing is queued by this first sheet, so Queued(1) below counts
    // the second one alone.
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QDialogButtonBox::RejectRole) button->click();
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return PSheetQueue::Current(WC()) == nullptr; }));

    Choose(Remote(), {"Überblick.txt", "Bücher"});
    iWindow->DownloadFileOrFolder();
    sheet = Shown<NDownloadItem>();
    ASSERT_NE(sheet, nullptr);
    // The field joins the paths with a comma and a space. Splitting and sorting them makes the
    // check independent of the order of the rows.
    QStringList shown = sheet->iSrcItem->text().split(", ");
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"/Bücher", "/Überblick.txt"}));
    EXPECT_TRUE(sheet->iSrcItem->isReadOnly());
    sheet->setIDstPath(QString::fromStdString(folder));
    sheet->findChild<QDialogButtonBox*>()->buttons().front()->click();
    ASSERT_TRUE(Queued(1));
    EXPECT_EQ(iQueue.calls[0].kind, ITransferManager::kDownload);
    EXPECT_EQ(iQueue.calls[0].local, folder);
    std::vector<std::string> names = iQueue.calls[0].names;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Bücher", "Überblick.txt"}));
}

TEST_F(TransferCommands, LinksAndDuplicatesLandBesideTheLocalItems)
{
    Choose(Local(), {"Überblick.txt", "Ordner"});
    ASSERT_TRUE(PerformWindowCommand(*iWindow, "MakeAlias:", 0));
    for (const char* name : {"Überblick.txt", "Ordner"}) {
        // The suffix follows the whole name, extension included: "Überblick.txt" becomes
        // "Überblick.txt alias". The link holds the absolute path of its item.
        const std::string alias = iLocal + "/" + name + " alias";
        ASSERT_TRUE(fs::is_symlink(alias)) << name;
        EXPECT_EQ(fs::read_symlink(alias).string(), iLocal + "/" + name);
    }
    EXPECT_TRUE(
        WindowTestSupport::PumpUntil([&] { return Local()->GetRowNamed("Ordner alias") != nullptr; }));

    // Again: the links exist, the failure is told and the loop goes on.
    Choose(Local(), {"Überblick.txt"});
    iWindow->MakeAlias();
    PAlert* alert = Shown<PAlert>();
    ASSERT_NE(alert, nullptr);
    // The message and its detail are joined with a line break, which supplies the one that the
    // expected opening ends with.
    const QString told = alert->text() + "\n" + alert->informativeText();
    EXPECT_TRUE(told.startsWith("Cannot create the alias. Error:\n")) << told.toStdString();
    alert->PressButton(kAnswerOK);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return PSheetQueue::Current(WC()) == nullptr; }));

    // Duplicate: one more file with the same bytes in the folder.
    Local()->Delegate()->FillFileListFromDir(Local(), iLocal);
    Choose(Local(), {"Überblick.txt"});
    // Counts the direct entries, links included. The folder and the file with their two links make
    // 4, so the duplicate must bring it to 5.
    const auto count = [&] {
        return std::distance(fs::directory_iterator(iLocal), fs::directory_iterator());
    };
    const auto before = count();
    ASSERT_TRUE(PerformWindowCommand(*iWindow, "MakeDuplicate:", 0));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return count() == before + 1; }));
    int same = 0;
    // is_regular_file follows links, so the file's alias would pass it and read the same bytes.
    // The is_symlink check leaves the original and its duplicate, which makes 2.
    for (const fs::directory_entry& e : fs::directory_iterator(iLocal))
        if (e.is_regular_file() && !e.is_symlink() && ReadTextFile(e.path().string()) == "1234567") ++same;
    EXPECT_EQ(same, 2);
}

TEST_F(TransferCommands, MailWithLinksPutsTheLinksInTheBodyOnce)
{
    // The body is encoded exactly once. A "%20" already in the link has its percent sign encoded
    // and becomes "%2520", and "&" becomes "%26", since a bare one would end the body. Letters
    // beyond ASCII go out as their UTF-8 bytes.
    const struct {
        const char* text;
        const char* url;
    } cases[] = {
        {"ftp://h/a%20b.txt", "mailto:?body=ftp%3A%2F%2Fh%2Fa%2520b.txt"},
        {"x&y\nz", "mailto:?body=x%26y%0Az"},
        {"Grüße", "mailto:?body=Gr%C3%BC%C3%9Fe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NWindowDocument::MailUrlWithBody(QString::fromUtf8(c.text)).toEncoded().toStdString(),
                  c.url);

    QList<QUrl> opened;
    NWindowDocument::sOpenUrl = [&](const QUrl& url) { opened.append(url); };
    Choose(Remote(), {"Überblick.txt"});
    ASSERT_TRUE(PerformWindowCommand(*iWindow, "SendMailWithLink:", 0));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "mailto");
    EXPECT_TRUE(QUrl::fromPercentEncoding(opened[0].query(QUrl::FullyEncoded).toUtf8()).contains("ftp://"))
        << opened[0].toString().toStdString();
}

TEST_F(TransferCommands, ADuplicatedRemotePaneLogsInInTheFolderItShows)
{
    // In the folder, its file the one selection.
    iWindow->Document()->ChangeDirectory(Side(Remote()), "/Bücher");
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Remote()->GetRowNamed("a.txt") != nullptr; }));
    ASSERT_TRUE(Idle(Remote()));
    Choose(Remote(), {"a.txt"});

    // The count is taken just before the command, since the shared controller may hold documents
    // from elsewhere. The new window must add exactly one.
    const auto before = MyDocumentController::Shared().documents().size();
    ASSERT_TRUE(PerformWindowCommand(*iWindow, "DuplicateBrowser:", 0));
    ASSERT_EQ(MyDocumentController::Shared().documents().size(), before + 1);
    NWindowDocument* added = NWindowDocument::FrontWindow();
    ASSERT_NE(added, iWindow);
    NFileBrowser* pane = added->WC()->iLTab()->SelectedTab()->FBrowser();
    // Finding "a.txt" proves that the new window logged in and opened the folder around the
    // selected file, not the server's root, which has no such row.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return pane->GetRowNamed("a.txt") != nullptr; }))
        << "the new window never listed the file's folder";
    EXPECT_EQ(pane->Type(), BT_REMOTE);
    EXPECT_TRUE(pane->iRemotePath.ends_with("Bücher")) << pane->iRemotePath;
}

} // namespace
} // namespace tarvo::test
