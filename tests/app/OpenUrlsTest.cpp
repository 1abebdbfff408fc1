// ftp URLs handed to the program, the stored URL of a script, observer mode
// and the upload of a file saved in an external editor, with real
// connection windows, the real transfer queue and a loopback vsftpd.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTimer>
#include <QUrl>

#include <fstream>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "Localization.h"
#include "NMain.h"
#include "NPrefs.h"
#include "PString.h"
#include "SecretStore.h"
#include "TransferList.h"
#include "UserDefaults.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "platform/ui/PSheet.h"
#include "services/NSheet.h"
#include "tests/services/IdleTransferManager.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "viewers/BBEditInfo.h"

namespace tarvo::test {
namespace {

constexpr const char* kAnonPass = "guest@tarvo.test";

struct UrlCase {
    const char* url;
    bool taken;
    const char* address = "";
    const char* user = "";
    const char* password = "";
    const char* folder = "";
};

TEST(ServerOfUrl, FtpUrlsBecomeRecordsOthersAreIgnored)
{
    const UrlCase cases[] = {
        {"ftp://127.0.0.1:2121/pub/K%C3%A4s%C3%A4%20kuvat", true, "127.0.0.1:2121", "anonymous", kAnonPass,
         "pub/Käsä kuvat"},
        {"ftp://ftp.example.test", true, "ftp.example.test", "anonymous", kAnonPass, ""},
        {"ftp://anonymous@ftp.example.test/", true, "ftp.example.test", "anonymous", kAnonPass, ""},
        // A named user without a password: the login asks for it.
        {"ftp://anna@ftp.example.test/home", true, "ftp.example.test", "anna", "", "home"},
        {"ftp://anna:s%40lasana@ftp.example.test:21/", true, "ftp.example.test:21", "anna", "s@lasana", ""},
        {"FTP://ftp.example.test/", false},
        {"Ftp://ftp.example.test/", false},
        {"ftps://ftp.example.test/", false},
        {"sftp://ftp.example.test/", false},
        {"http://ftp.example.test/", false},
        {"ftp:///pub", false},
        {"ftp://ftp.example.test/a%00b", false},
        {"", false},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<CServerInfo> server = NMain::ServerOfURL(QString::fromUtf8(c.url), kAnonPass);
        ASSERT_EQ(server.has_value(), c.taken);
        if (!server) continue;
        EXPECT_EQ(server->iProtocol, PROTOCOL_FTP);
        EXPECT_STREQ(server->iAddr.Value, c.address);
        EXPECT_EQ(PStringToUTF8(server->iName.Get()),
                  std::string(c.address).substr(0, std::string(c.address).find(':')));
        EXPECT_STREQ(server->iUser.Value, c.user);
        EXPECT_STREQ(server->iPass.Value, c.password);
        EXPECT_EQ(PStringToUTF8(server->iRemote.Get()), c.folder);
    }
}

class OpenUrls : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iPeer.Start()) << iPeer.Error();
        ASSERT_TRUE(iPeer.MakeDir("Käsä kuvat") && iPeer.WriteFile("Käsä kuvat/sauna.jpg", "s"));
        ASSERT_TRUE(iPeer.MakeDir("other") && iPeer.WriteFile("other/no.txt", "n"));
        ASSERT_TRUE(iPeer.WriteFile("top.txt", "t"));
        MakeTestPrefs(iSupport.iHome, iSecrets, iDefaults, iPrefs);
        iPrefs->SetAnonPass(kAnonPass);
        NMainServices services;
        services.transferManager = TransferManagerForTest();
        auto icon = std::make_unique<RecordingIcon>();
        iIcon = icon.get();
        services.statusIcon = std::move(icon);
        iMain = std::make_unique<NMain>(*iDefaults, std::move(services));
        iMain->SetExitHook([] {});
        iMain->TransferManager().Init();
    }
    void TearDown() override
    {
        for (MyDocument* document : MyDocumentController::Shared().documents())
            if (QWidget* window = document->Window()) window->close();
        WindowTestSupport::PumpFor(200);
        iMain.reset();
        iPrefs.reset();
    }

    // The real transfer queue unless a test puts its own.
    virtual std::unique_ptr<ITransferManager> TransferManagerForTest() { return nullptr; }

    struct RecordingIcon : IStatusIcon {
        void SetToObserver(bool on) override { observer.push_back(on); }
        std::vector<bool> observer;
    };

    std::string Address() const { return iPeer.Host() + ":" + std::to_string(iPeer.Port()); }
    QString Url(const std::string& path, bool withPassword = true) const
    {
        return QString::fromStdString("ftp://" + iPeer.User() + (withPassword ? ":" + iPeer.Password() : "") +
                                      "@" + Address() + "/" + path);
    }
    // The panes of every strip of every connection window.
    static std::vector<NFileBrowser*> Panes()
    {
        std::vector<NFileBrowser*> panes;
        for (MyDocument* document : MyDocumentController::Shared().documents())
            if (auto* window = dynamic_cast<NWindowDocument*>(document); window && window->WC())
                for (NTabs* tabs : {window->WC()->iLTab(), window->WC()->iRTab()})
                    for (NFileBrowser* pane : tabs->Browsers())
                        panes.push_back(pane);
        return panes;
    }
    static NFileBrowser* RemotePane()
    {
        for (NFileBrowser* pane : Panes())
            if (pane->Type() == BT_REMOTE) return pane;
        return nullptr;
    }
    static bool Lists(const std::string& name)
    {
        return WindowTestSupport::PumpUntil([&] {
            NFileBrowser* pane = RemotePane();
            const auto names = WindowTestSupport::Names(pane);
            return pane && std::find(names.begin(), names.end(), name) != names.end();
        });
    }
    static NFileBrowserPane* SideOf(NFileBrowser* view)
    {
        NWindowDocument* window = NWindowDocument::WindowOf(view);
        for (NDocumentPane* pane : {window->Document()->LeftBrowser(), window->Document()->RightBrowser()})
            if (auto* side = dynamic_cast<NFileBrowserPane*>(pane); side && side->View() == view) return side;
        return nullptr;
    }

    WindowTestSupport iSupport;
    FtpPeer iPeer{FtpPeerKind::Vsftpd};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    std::unique_ptr<NMain> iMain;
    RecordingIcon* iIcon = nullptr;
};

// Only the first URL counts, and only with the scheme "ftp": it opens a new
// tab of the front window at the URL's port and path.
TEST_F(OpenUrls, FirstFtpUrlOpensANewTabAtItsPortAndPath)
{
    iMain->StartFirstNewDocument("");
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return !Panes().empty(); }));
    const size_t before = Panes().size();
    iMain->OpenURLs({QStringLiteral("http://127.0.0.1/"), Url("other/")});
    iMain->OpenURLs({Url("other/").replace("ftp://", "FTP://")});
    iMain->OpenURLs({Url("other/").replace("ftp://", "sftp://")});
    iMain->OpenURLs({});
    WindowTestSupport::PumpFor(300);
    EXPECT_EQ(Panes().size(), before) << "a URL that is not ftp opened a tab";

    iMain->OpenURLs({Url("K%C3%A4s%C3%A4%20kuvat/"), Url("other/")});
    ASSERT_TRUE(Lists("sauna.jpg")) << "the URL's folder was never listed";
    EXPECT_EQ(Panes().size(), before + 1);
    NFileBrowser* pane = RemotePane();
    EXPECT_EQ(pane->iRemotePath, "/Käsä kuvat");
    EXPECT_EQ(static_cast<NTabs*>(pane->iTabs)->SelectedTab()->FBrowser(), pane);
    EXPECT_EQ(MyDocumentController::Shared().documents().size(), 1);
}

// Local files, as absolute paths or file URLs, open as documents; other
// names do not, and no connection comes of them.
TEST_F(OpenUrls, LocalFilesOpenAsDocuments)
{
    iMain->StartFirstNewDocument("");
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return !Panes().empty(); }));
    const size_t panes = Panes().size();
    TempDir dir("tarvo-open-files");
    const QString file = QString::fromStdString(dir.File("Päivä ☀.bin"));
    std::ofstream(file.toStdString()) << "bytes";
    QStringList opened;
    MyDocumentController::Shared().SetFileDocumentMaker(
        [&](const QString& path, QString* error) -> MyDocument* {
            opened << path;
            *error = QStringLiteral("not here");
            return nullptr;
        });
    iMain->OpenURLs({file, QUrl::fromLocalFile(file).toString(), QStringLiteral("Päivä ☀.bin"),
                     QString::fromStdString(dir.File("missing.bin")), QString::fromStdString(dir.path())});
    MyDocumentController::Shared().SetFileDocumentMaker(nullptr);
    EXPECT_EQ(opened, (QStringList{file, file}));
    WindowTestSupport::PumpFor(200);
    EXPECT_EQ(Panes().size(), panes);
}

// A named user without a password is asked for it by the login sheet.
TEST_F(OpenUrls, UserWithoutPasswordIsAsked)
{
    iMain->StartFirstNewDocument("");
    iMain->OpenURLs({Url("", false)});
    QDialog* sheet = nullptr;
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        NWindowDocument* front = NWindowDocument::FrontWindow();
        return front && (sheet = PSheetQueue::Current(front->WC())) != nullptr;
    })) << "no login sheet";
    EXPECT_NE(dynamic_cast<NLoginFailed*>(sheet), nullptr);
    NFileBrowser* pane = RemotePane();
    ASSERT_NE(pane, nullptr);
    EXPECT_STREQ(SideOf(pane)->iConnectInfo.iUser.Value, iPeer.User().c_str());
    EXPECT_STREQ(SideOf(pane)->iConnectInfo.iPass.Value, "");
}

// A named user without a password logs in with the one the address book
// keeps for that user, host and port; other users and ports lend none.
TEST_F(OpenUrls, UserWithoutPasswordLogsInWithTheSavedOne)
{
    TempDir bookHome("tarvo-url-book");
    NNewAddrBookWindow book(NNewAddrBook::Options{bookHome.path(), nullptr});
    const ABObjectID group = book.Store().GetEntryFromTable(AB_GROUP_MY_SERVERS)->id;
    const struct {
        std::string address;
        std::string user;
        std::string password;
    } entries[] = {
        {iPeer.Host() + ":" + std::to_string(iPeer.Port() + 1), iPeer.User(), "another port's"},
        {Address(), "someone-else", "another user's"},
        {Address(), iPeer.User(), iPeer.Password()},
    };
    for (const auto& e : entries) {
        NServerNode node;
        node.name = "Säved " + e.user;
        node.address = e.address;
        node.user = e.user;
        node.protocol = PROTOCOL_FTP;
        const ABObjectID id = book.Store().InsertServer(node, group);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(book.Store().SetPass(id, e.password));
    }
    iMain->StartFirstNewDocument("");
    iMain->OpenURLs({Url("", false)});
    ASSERT_TRUE(Lists("top.txt")) << "no login with the saved password";
    NWindowDocument* front = NWindowDocument::FrontWindow();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(PSheetQueue::Current(front->WC()), nullptr) << "a login sheet asked";
    EXPECT_STREQ(SideOf(RemotePane())->iConnectInfo.iPass.Value, iPeer.Password().c_str());
}

// A URL that comes before the start finished waits for the first window.
TEST_F(OpenUrls, UrlBeforeTheStartWaitsForIt)
{
    iMain->OpenURLs({Url("")});
    WindowTestSupport::PumpFor(200);
    EXPECT_TRUE(Panes().empty());
    iMain->StartFirstNewDocument("");
    ASSERT_TRUE(Lists("top.txt"));
    EXPECT_EQ(MyDocumentController::Shared().documents().size(), 1);
}

// A stored folder URL connects at its folder; a stored file URL does not;
// both are forgotten.
TEST_F(OpenUrls, StoredUrlConnectsOnlyAFolder)
{
    iMain->StartFirstNewDocument("");
    auto record = [&] { return std::make_unique<CServerInfo>(*NMain::ServerOfURL(Url(""), "")); };
    iMain->SetURLParameters(record(), "/other/no.txt", false);
    ConnectFromStoredURL();
    EXPECT_EQ(iMain->GetServerInfo(), nullptr);
    WindowTestSupport::PumpFor(300);
    EXPECT_EQ(RemotePane(), nullptr);

    iMain->SetURLParameters(record(), "/other", true);
    EXPECT_EQ(iMain->GetPath(), "/other");
    EXPECT_TRUE(iMain->DownloadURLAsFolder());
    ConnectFromStoredURL();
    EXPECT_EQ(iMain->GetServerInfo(), nullptr);
    ASSERT_TRUE(Lists("no.txt"));
    EXPECT_EQ(RemotePane()->iRemotePath, "/other");
}

TEST_F(OpenUrls, ObserverModeHidesTheWindowsUntilTarvoOpensAgain)
{
    iMain->StartFirstNewDocument("");
    QWidget* window = NWindowDocument::FrontWindow()->WC();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    iMain->SoftTerminate();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(iMain->iObserverMode);
    EXPECT_EQ(iIcon->observer, std::vector<bool>{true});
    // The last window going does not quit in observer mode.
    EXPECT_FALSE(iMain->applicationShouldTerminateAfterLastWindowClosed());

    iMain->OpenTarvo();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(iMain->iObserverMode);
    EXPECT_EQ(iIcon->observer, (std::vector<bool>{true, false}));
    EXPECT_EQ(MyDocumentController::Shared().documents().size(), 1);
    EXPECT_EQ(iMain->WasLaunchedByProcess(), "");
}

// The question before observer mode: OK agrees, the other button does not;
// the suppression box is stored and then the question is not asked again.
TEST_F(OpenUrls, ObserverQuestionAndItsSuppression)
{
    struct Case {
        int button;
        bool suppress;
        bool agreed;
    };
    const Case cases[] = {{kAnswerCancel, false, false}, {kAnswerOK, true, true}};
    for (const Case& c : cases) {
        QString shown;
        QTimer::singleShot(100, [&] {
            auto* alert = dynamic_cast<PAlert*>(QApplication::activeModalWidget());
            if (!alert) return;
            shown = alert->text() + "|" + alert->informativeText();
            for (QAbstractButton* b : alert->buttons())
                shown += "|" + b->text();
            alert->SuppressionButton()->setChecked(c.suppress);
            alert->PressButton(c.button);
        });
        EXPECT_EQ(iMain->AgreeToObserverMode(), c.agreed);
        const auto text = [](const char* key) {
            return QString::fromStdString(PLocalization::LookupUTF8(key));
        };
        EXPECT_EQ(shown, text("foActive1") + "|" + text("foActive2") + "|" + text("BtnOK") + "|" +
                             text("foActive3"));
        EXPECT_EQ(iDefaults->Bool("dontShowObsMsg"), c.suppress);
    }
    // Suppressed: agreed at once, no alert.
    bool asked = false;
    QTimer::singleShot(100, [&] {
        if (auto* alert = dynamic_cast<PAlert*>(QApplication::activeModalWidget())) {
            asked = true;
            alert->PressButton(kAnswerCancel);
        }
    });
    EXPECT_TRUE(iMain->AgreeToObserverMode());
    WindowTestSupport::PumpFor(200);
    EXPECT_FALSE(asked);
}

// A saved file goes up to the record's server and folder through the
// transfer queue, replacing the older copy without a question; a record
// without a server, or a file that is gone, queues nothing.
TEST_F(OpenUrls, SavedFileOfTheExternalEditorIsUploaded)
{
    ASSERT_TRUE(iPeer.WriteFile("other/muistio.txt", "old"));
    TempDir local("tarvo-edited");
    const std::string path = local.File("muistio.txt");
    ASSERT_TRUE(WriteTextFile(path, "saved in the editor"));

    BBEditInfo none;
    none.iRemoteFolder = "/other";
    none.iLocalPath = path;
    iMain->ExternalEditorCallback(&none);
    iMain->ExternalEditorCallback(nullptr);
    BBEditInfo gone;
    gone.iServer = std::make_unique<CServerInfo>(*NMain::ServerOfURL(Url(""), ""));
    gone.iRemoteFolder = "/other";
    gone.iLocalPath = local.File("missing.txt");
    iMain->ExternalEditorCallback(&gone);
    WindowTestSupport::PumpFor(1000);
    EXPECT_EQ(iPeer.ReadFile("other/muistio.txt"), "old");

    BBEditInfo saved;
    saved.iServer = std::make_unique<CServerInfo>(*NMain::ServerOfURL(Url(""), ""));
    saved.iRemoteFolder = "/other";
    saved.iLocalPath = path;
    iMain->ExternalEditorCallback(&saved);
    EXPECT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return iPeer.ReadFile("other/muistio.txt") == "saved in the editor"; }, 30000))
        << iPeer.LogText();
}

// The queued upload names the pane that fetched the file (by its client),
// else a pane connected to the server at the folder, else none; the list is
// the folder's header and the saved file.
class EditorUpload : public OpenUrls {
protected:
    struct Queued {
        int kind;
        std::string header;
        uint64_t headerSize;
        uint32_t headerBits;
        std::string itemPath;
        uint64_t itemSize;
        std::string server, remote, local;
        NQueuePane* pane;
    };
    struct RecordingQueue : tarvo::test::IdleTransferManager {
        std::optional<NMTMRowList> AddTasks(int kind, const CFileInfoList& list, const CServerInfo& server,
                                            const std::string& remote, const std::string& local,
                                            NQueuePane* pane) override
        {
            FileInfoClass* header = nullptr;
            FileInfoClass* item = nullptr;
            int32_t at = 0;
            CFileInfoList copy(list);
            copy.GetNext(&header, &at);
            copy.GetNext(&item, &at);
            queued->push_back({kind, header->iName.Value, header->iSize, header->iAttrib, item->iPath.Value,
                               item->iSize, server.iAddr.Value, remote, local, pane});
            return NMTMRowList{};
        }
        std::vector<Queued>* queued = nullptr;
    };
    std::unique_ptr<ITransferManager> TransferManagerForTest() override
    {
        auto queue = std::make_unique<RecordingQueue>();
        queue->queued = &iQueued;
        return queue;
    }
    std::vector<Queued> iQueued;
};

TEST_F(EditorUpload, QueuedForThePaneThatFetchedTheFileElseOneAtTheFolder)
{
    iMain->StartFirstNewDocument("");
    iMain->OpenURLs({Url("other/")});
    ASSERT_TRUE(Lists("no.txt"));
    NFileBrowserPane* pane = SideOf(RemotePane());
    ASSERT_TRUE(pane && pane->iFtp);
    TempDir local("tarvo-edited");
    const std::string path = local.File("muistio.txt");
    ASSERT_TRUE(WriteTextFile(path, "12345"));
    const CServerInfo server = *NMain::ServerOfURL(Url(""), "");
    CServerInfo elsewhere = server;
    elsewhere.iAddr = (iPeer.Host() + ":" + std::to_string(iPeer.Port() + 1)).c_str();

    struct Case {
        const char* name;
        const CServerInfo* server;
        const char* folder;
        const ROzoClient* client;
        NQueuePane* pane;
    };
    const Case cases[] = {
        // Found by its client alone: the record names another port.
        {"its client", &elsewhere, "/Käsä kuvat", pane->iFtp.get(), pane},
        {"the folder", &server, "/other", nullptr, pane},
        {"no pane", &elsewhere, "/other", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iQueued.clear();
        BBEditInfo record;
        record.iServer = std::make_unique<CServerInfo>(*c.server);
        record.iRemoteFolder = c.folder;
        record.iLocalPath = path;
        record.iClient = c.client;
        iMain->ExternalEditorCallback(&record);
        ASSERT_EQ(iQueued.size(), 1u);
        const Queued& q = iQueued.front();
        EXPECT_EQ(q.kind, ITransferManager::kUpload);
        EXPECT_EQ(q.header, c.folder);
        EXPECT_EQ(q.headerSize, WENX_LIST_TYPE_AUTO);
        EXPECT_EQ(q.headerBits, WENX_LIST_TARGET_FOLDER | WENX_LIST_REPLACE_INTO);
        EXPECT_EQ(q.itemPath, path);
        EXPECT_EQ(q.itemSize, 5u);
        EXPECT_EQ(q.server, std::string(c.server->iAddr.Value));
        EXPECT_EQ(q.remote, c.folder);
        EXPECT_EQ(q.local, local.path());
        EXPECT_EQ(q.pane, c.pane);
    }
}

} // namespace
} // namespace tarvo::test
