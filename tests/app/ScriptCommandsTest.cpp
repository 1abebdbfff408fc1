// Script commands: the kinds of commands, the servers they name, the windows
// and pending requests they leave, location files, and the command-line
// client over the session bus.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "EServerProtocol.h"
#include "NAppBusService.h"
#include "NAppHelp.h"
#include "NScriptBus.h"
#include "NScriptCommands.h"
#include "PString.h"
#include "SecretStore.h"
#include "addressbook/NNewAddrBook.h"
#include "document/NDocument.h"
#include "document/NDocumentPane.h"
#include "viewers/BBEditInfo.h"
#include "window/NWindowDocument.h"

using tarvo::foundation::SecretStore;

namespace {

std::string Text(const XString& s)
{
    return xstring::Text(s);
}

std::string Text(const CString& s)
{
    return PStringToUTF8(s.Get());
}

void EnsureApplication()
{
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

struct SConnection {
    CServerInfo server;
    QString favor;
    bool folder = false;
    bool createNew = false;
    bool scriptRequest = false; // gScriptRequest while the window was chosen
};

class ScriptCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(iDir.isValid());
        iSecrets = std::make_unique<SecretStore>(
            SecretStore::Options{SecretStore::Mode::FileOnly, Folder() + "/secrets", {}});
        iBook = std::make_unique<NNewAddrBook>(NNewAddrBook::Options{Folder(), iSecrets.get()});
        ASSERT_TRUE(iBook->Open());
        iBook->PrepareDB();
        NServerNode s;
        s.name = "Work";
        s.address = "files.example.test:2121";
        s.user = "joe";
        s.rfolder = "/srv/work";
        iWork = iBook->InsertServer(s, iBook->GetEntryFromTable(AB_GROUP_MY_SERVERS)->id);

        NScriptCommands::Options o;
        o.book = [this] { return iBook.get(); };
        o.connect = [this](const CServerInfo& server, const QString& favor, bool folder, bool createNew) {
            iConnections.push_back({server, favor, folder, createNew, gScriptRequest});
            return iWindowReady ? &iPane : nullptr;
        };
        o.later = [this](std::function<void()> work) { iLater.push_back(std::move(work)); };
        o.anonPass = [] { return std::string("guest@example.test"); };
        o.indexFolder = Folder();
        o.log = [this](const std::string& text) { iLog.push_back(text); };
        o.reply = [this](uint16_t code) { iReplies.push_back(code); };
        iCommands = std::make_unique<NScriptCommands>(o);
    }
    void TearDown() override { gScriptRequest = false; }

    std::string Folder() const { return iDir.path().toStdString(); }
    // Runs the retries the commands asked for, one round.
    void RunLater()
    {
        std::vector<std::function<void()>> work;
        work.swap(iLater);
        for (auto& w : work)
            w();
    }

    QTemporaryDir iDir;
    std::unique_ptr<SecretStore> iSecrets;
    std::unique_ptr<NNewAddrBook> iBook;
    ABObjectID iWork = 0;
    NDocumentPane iPane;
    bool iWindowReady = true;
    std::vector<SConnection> iConnections;
    std::vector<std::function<void()>> iLater;
    std::vector<std::string> iLog;
    std::vector<uint16_t> iReplies;
    std::unique_ptr<NScriptCommands> iCommands;
};

} // namespace

TEST_F(ScriptCommandsTest, TheKindOfACommandFollowsItsArguments)
{
    struct Case {
        QVariantMap arguments;
        int kind;
    } cases[] = {
        {{{"index", "A#"}, {"host", "ftp://h"}}, 0},
        {{{"index", "A#"}, {"Bookmarks", "Work"}}, 0},
        {{{"index", "A#"}}, 3},
        {{{"host", "ftp://h"}}, 1},
        {{{"host", "ftp://h"}, {"Bookmarks", "Work"}}, 3},
        {{{"Bookmarks", "Work"}}, 2},
        {{{"Elements", QStringList{"x"}}}, 3},
        {{}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NScriptCommands::AnalizeRecivedCommand(&c.arguments), c.kind)
            << c.arguments.keys().join(",").toStdString();
    EXPECT_EQ(NScriptCommands::AnalizeRecivedCommand(nullptr), -1);
    EXPECT_EQ(NScriptCommands::DropletVersionHandler(), "4.0");
}

TEST_F(ScriptCommandsTest, RawArgumentsNameTheProtocolPassiveModeAndTheFolder)
{
    const char* noval = NScriptCommands::kNoValue;
    struct Case {
        QStringList elements;
        bool made;
        int16_t protocol;
        bool passive;
        std::string address, user, password, folder;
    };
    // clang-format off
    const Case cases[] = {
        {{"SFTP", "sftp://host.test", "ann", "pw", noval, "/tmp/a"}, true, PROTOCOL_SFTP, false, "host.test", "ann", "pw", ""},
        {{"FTPp", "ftp://host.test:2121/pub", "ann", "pw", "/other"}, true, PROTOCOL_FTP, true, "host.test:2121", "ann", "pw", "pub"}, // the URL's path: from the login folder, as ftp URLs name it
        {{"SSL", "host.test", noval, noval, "/x"}, true, PROTOCOL_FTPS, false, "host.test", "anonymous", "guest@example.test", "/x"},
        // The URL's user and password come first; a named user without a
        // password keeps it empty, so that the login asks.
        {{"FTP", "ftp://bob:secret@host.test", "ann", "pw", noval}, true, PROTOCOL_FTP, false, "host.test", "bob", "secret", ""},
        {{"FTP", "ftp://host.test", "ann", noval, noval}, true, PROTOCOL_FTP, false, "host.test", "ann", "", ""},
        // "SFTPp": SFTP in passive mode, never plain FTP.
        {{"SFTPp", "sftp://host.test", "ann", "pw", noval}, true, PROTOCOL_SFTP, true, "host.test", "ann", "pw", ""},
        {{"WEBDAV", "host.test", "ann", "pw", noval}, false, 0, false, "", "", "", ""},
        {{"ftp", "host.test", "ann", "pw", noval}, false, 0, false, "", "", "", ""},
        {{"FTP", "host.test", "ann", "pw"}, false, 0, false, "", "", "", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string folder = "unset";
        const auto server = NScriptCommands::ServerOfRawArgs(c.elements, "guest@example.test", &folder);
        const std::string what = c.elements.join(" ").toStdString();
        ASSERT_EQ(server.has_value(), c.made) << what;
        if (!server) continue;
        EXPECT_EQ(server->iProtocol, c.protocol) << what;
        EXPECT_EQ(server->iPassive, c.passive) << what;
        EXPECT_EQ(Text(server->iAddr), c.address) << what;
        EXPECT_EQ(Text(server->iName), c.address) << what;
        EXPECT_EQ(Text(server->iUser), c.user) << what;
        EXPECT_EQ(Text(server->iPass), c.password) << what;
        EXPECT_EQ(folder, c.folder) << what;
        EXPECT_FALSE(server->iKeepAlive);
        EXPECT_TRUE(server->iPercent);
    }
}

TEST_F(ScriptCommandsTest, AnUploadByRawArgumentsLeavesItsFilesInTheNewPane)
{
    iCommands->DropletHandler({{"Elements", QStringList{"FTPp", "ftp://127.0.0.1:2121", "joe", "pw", "/in",
                                                        "/tmp/a.txt", "/tmp/b.txt"}}});
    ASSERT_EQ(iConnections.size(), 1u);
    EXPECT_TRUE(iConnections[0].createNew);
    EXPECT_TRUE(iConnections[0].scriptRequest);
    EXPECT_EQ(iConnections[0].favor, "/in");
    ASSERT_TRUE(iPane.iBBEditInfo);
    const BBEditInfo& request = *iPane.iBBEditInfo;
    EXPECT_FALSE(request.iFlag);
    ASSERT_TRUE(request.iItems);
    EXPECT_EQ(*request.iItems, (std::vector<std::string>{"/tmp/a.txt", "/tmp/b.txt"}));
    EXPECT_EQ(request.iRemoteFolder, "/in");
    ASSERT_TRUE(request.iServer);
    EXPECT_STREQ(request.iServer->iAddr.Value, "127.0.0.1:2121");

    // An unknown protocol word is refused and logged.
    iPane.iBBEditInfo.reset();
    iCommands->DropletHandler({{"Elements", QStringList{"SCP", "h", "u", "p", "/in", "/tmp/a"}}});
    EXPECT_EQ(iConnections.size(), 1u);
    EXPECT_EQ(iLog, std::vector<std::string>{"There is no such an addressbook session"});
}

TEST_F(ScriptCommandsTest, AnIndexNameUpToItsHashNamesTheDropletIndexEntry)
{
    const std::string name = NDocument::GetIndexName(0x6001F00Du);
    NAppHelp::SaveDroplet(name, NNewAddrBook::URIForObjectID(iWork), "/srv/drop", Folder());
    const QString index = QString::fromStdString(name) + "more text";
    iCommands->DropletHandler({{"index", index}, {"host", "ignored"}, {"Elements", QStringList{"/tmp/a"}}});
    ASSERT_EQ(iConnections.size(), 1u);
    EXPECT_STREQ(iConnections[0].server.iAddr.Value, "files.example.test:2121");
    EXPECT_EQ(Text(iConnections[0].server.iRemote), "/srv/drop");
    EXPECT_TRUE(iConnections[0].createNew);
    ASSERT_TRUE(iPane.iBBEditInfo);
    EXPECT_EQ(iPane.iBBEditInfo->iRemoteFolder, "/srv/drop");

    // An index the address book no longer has is logged.
    iBook->RemoveEntry(iWork);
    iCommands->DropletHandler({{"index", index}, {"host", "x"}, {"Elements", QStringList{"/tmp/a"}}});
    EXPECT_EQ(iConnections.size(), 1u);
    EXPECT_EQ(iLog, std::vector<std::string>{"Server not found in Address Book"});
}

TEST_F(ScriptCommandsTest, ABrowseByBookmarkOpensItsFolderTitledWithTheAddress)
{
    iCommands->DropletBrowseHandler({{"Bookmarks", "Work"}});
    ASSERT_EQ(iConnections.size(), 1u);
    const SConnection& c = iConnections[0];
    EXPECT_EQ(Text(c.server.iName), "files.example.test:2121");
    EXPECT_EQ(c.favor, "/srv/work");
    EXPECT_TRUE(c.folder);
    EXPECT_FALSE(c.createNew);
    EXPECT_FALSE(c.scriptRequest);
    EXPECT_FALSE(iPane.iBBEditInfo);

    iCommands->DropletBrowseHandler({{"Bookmarks", "Work"}, {"folder", "/srv/other"}});
    ASSERT_EQ(iConnections.size(), 2u);
    EXPECT_EQ(iConnections[1].favor, "/srv/other");
    iCommands->DropletBrowseHandler({{"Bookmarks", "Nobody"}});
    EXPECT_EQ(iLog, std::vector<std::string>{"There is no such a session"});
}

TEST_F(ScriptCommandsTest, ADownloadKeepsTheRemoteFolderAndNamesTheLocalOne)
{
    iCommands->DownloadHandler(
        {{"Bookmarks", "Work"}, {"Folder", "/tmp/into"}, {"Elements", QStringList{"a.txt", "sub/b.txt"}}});
    ASSERT_EQ(iConnections.size(), 1u);
    EXPECT_TRUE(iConnections[0].createNew);
    EXPECT_TRUE(iConnections[0].scriptRequest);
    EXPECT_TRUE(iConnections[0].favor.isEmpty());
    ASSERT_TRUE(iPane.iBBEditInfo);
    const BBEditInfo& request = *iPane.iBBEditInfo;
    EXPECT_TRUE(request.iFlag);
    EXPECT_EQ(*request.iItems, (std::vector<std::string>{"a.txt", "sub/b.txt"}));
    ASSERT_TRUE(request.iServer);
    EXPECT_EQ(Text(request.iServer->iRemote), "/srv/work");
    EXPECT_EQ(Text(request.iServer->iLocal), "/tmp/into");

    // By URL: the URL's path is not used.
    iPane.iBBEditInfo.reset();
    iCommands->DownloadHandler(
        {{"host", "ftp://127.0.0.1:2121/pub"}, {"Folder", "/tmp/into"}, {"Elements", QStringList{"a.txt"}}});
    ASSERT_EQ(iConnections.size(), 2u);
    EXPECT_EQ(Text(iConnections[1].server.iRemote), "");
    EXPECT_EQ(Text(iConnections[1].server.iUser), "anonymous");
    EXPECT_EQ(Text(iConnections[1].server.iPass), "guest@example.test");
    ASSERT_TRUE(iPane.iBBEditInfo);
    EXPECT_TRUE(iPane.iBBEditInfo->iFlag);
}

TEST_F(ScriptCommandsTest, AnUploadWhoseWindowIsNotReadyIsRetriedABoundedNumberOfTimes)
{
    iWindowReady = false;
    const QVariantMap upload{{"Bookmarks", "Work"}, {"Elements", QStringList{"/tmp/a"}}};
    iCommands->DropletHandler(upload);
    EXPECT_FALSE(gScriptRequest);
    for (int round = 0; round < 30 && !iLater.empty(); ++round)
        RunLater();
    EXPECT_EQ(iConnections.size(), size_t(NScriptCommands::kMaxUploadTries));
    EXPECT_EQ(iReplies, std::vector<uint16_t>{2});
    EXPECT_EQ(iLog.size(), 2u); // given up, then the handler's own line

    // A window that becomes ready on a retry takes the request.
    iConnections.clear();
    iReplies.clear();
    iCommands->DropletHandler(upload);
    iWindowReady = true;
    RunLater();
    EXPECT_EQ(iConnections.size(), 2u);
    ASSERT_TRUE(iPane.iBBEditInfo);
    EXPECT_EQ(*iPane.iBBEditInfo->iItems, std::vector<std::string>{"/tmp/a"});
    EXPECT_TRUE(iReplies.empty());
}

TEST_F(ScriptCommandsTest, LocationFilesConnectToTheFolderTheyName)
{
    struct Case {
        std::string name, text;
        std::optional<std::string> url;
    } cases[] = {
        {"a.desktop", "[Desktop Entry]\nType=Link\nName=x\nURL=ftp://h.test/pub/\n", "ftp://h.test/pub/"},
        {"b.url", "[InternetShortcut]\r\nURL=ftp://h.test/x\r\n", "ftp://h.test/x"},
        {"c.desktop", "[Desktop Entry]\nType=Application\nURL=ftp://h.test/\nExec=true\n", std::nullopt},
        {"d.txt", "ftp://h.test/\n", std::nullopt},
        {"e.url", "[InternetShortcut]\nURL=ftp://h.test/" + std::string(2000, 'a') + "\n",
         "ftp://h.test/" + std::string(999 - 13, 'a')},
    };
    for (const Case& c : cases) {
        const std::string path = Folder() + "/" + c.name;
        std::ofstream(path) << c.text;
        EXPECT_EQ(NScriptCommands::LocationFileURL(path), c.url) << c.name;
    }
    // A folder connects; the path is percent-decoded once.
    const std::string folder = Folder() + "/f.desktop";
    std::ofstream(folder) << "[Desktop Entry]\nType=Link\nURL=ftp://ann@h.test:2121/a%2541/\n";
    EXPECT_FALSE(iCommands->ReadURLFromResAndConnect(folder));
    ASSERT_EQ(iConnections.size(), 1u);
    EXPECT_EQ(iConnections[0].favor, "a%41/");
    EXPECT_TRUE(iConnections[0].folder);
    EXPECT_STREQ(iConnections[0].server.iAddr.Value, "h.test:2121");
    EXPECT_EQ(Text(iConnections[0].server.iUser), "ann");
    EXPECT_EQ(Text(iConnections[0].server.iPass), "");
    // A file opens nothing.
    const std::string file = Folder() + "/g.url";
    std::ofstream(file) << "[InternetShortcut]\nURL=ftp://h.test/readme.txt\n";
    EXPECT_TRUE(iCommands->ReadURLFromResAndConnect(file));
    EXPECT_EQ(iConnections.size(), 1u);
    EXPECT_FALSE(iCommands->ReadURLFromResAndConnect(Folder() + "/d.txt"));
}

#ifdef TARVO_SCRIPT_CLIENT
namespace {

// Runs the client while the event loop serves the bus; its exit code and output.
std::pair<int, QString> RunClient(const QStringList& arguments, const QProcessEnvironment& env = {})
{
    QProcess client;
    if (!env.isEmpty()) client.setProcessEnvironment(env);
    client.start(QStringLiteral(TARVO_SCRIPT_CLIENT), arguments);
    if (!client.waitForStarted(10000)) return {-1, QString()};
    (void)QTest::qWaitFor([&client] { return client.state() == QProcess::NotRunning; }, 30000);
    return {client.exitCode(), QString::fromUtf8(client.readAllStandardOutput()).trimmed()};
}

// The program's name on the shared session bus, once the test beside this
// one that holds it has let it go.
NAppBusService::EClaim ClaimWhenFree(NAppBusService& app, const QDBusConnection& bus)
{
    NAppBusService::EClaim claim = app.Claim(bus);
    for (int wait = 0; claim == NAppBusService::kTaken && wait < 600; ++wait) {
        QTest::qWait(200);
        claim = app.Claim(bus);
    }
    return claim;
}

} // namespace

TEST_F(ScriptCommandsTest, TheClientDrivesTheProgramOverTheSessionBus)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
    NAppBusService app({});
    NScriptBus& script = *new NScriptBus(
        iCommands.get(), [] {}, &app);
    ASSERT_EQ(ClaimWhenFree(app, bus), NAppBusService::kOwned);
    script.SetBus(bus);

    auto [code, out] = RunClient({"version"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "4.0");

    // The password comes from the environment; the caller waits for the reply.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARVO_FTP_PASSWORD", "s3cret");
    QProcess client;
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(TARVO_SCRIPT_CLIENT), {"upload", "--raw", "FTPp", "ftp://127.0.0.1:2121",
                                                       "joe", "/in", "--wait", "--timeout", "20", "rel.txt"});
    ASSERT_TRUE(client.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return iPane.iBBEditInfo != nullptr; }, 20000));
    EXPECT_FALSE(script.WaitingCaller().isEmpty());
    ASSERT_EQ(iConnections.size(), 1u);
    EXPECT_EQ(Text(iConnections[0].server.iPass), "s3cret");
    EXPECT_TRUE(iConnections[0].server.iPassive);
    const std::string expected = QDir::current().absoluteFilePath("rel.txt").toStdString();
    EXPECT_EQ(*iPane.iBBEditInfo->iItems, std::vector<std::string>{expected});
    script.ReplyToDropletProcess(3);
    script.ReplyToDropletProcess(2); // one reply per caller
    EXPECT_TRUE(QTest::qWaitFor([&client] { return client.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(client.exitCode(), 3);
    EXPECT_EQ(QString::fromUtf8(client.readAllStandardOutput()).trimmed(), "3");
    EXPECT_TRUE(script.WaitingCaller().isEmpty());

    // A name with a line break is refused with its own message and the rest
    // goes on; with one item left out, done becomes failed.
    iPane.iBBEditInfo.reset();
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(TARVO_SCRIPT_CLIENT),
                 {"upload", "--raw", "FTPp", "ftp://127.0.0.1:2121", "joe", "/in", "--wait", "--timeout",
                  "20", "bad\r\nDELE x", "rel.txt"});
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return iPane.iBBEditInfo != nullptr; }, 20000));
    EXPECT_EQ(*iPane.iBBEditInfo->iItems, std::vector<std::string>{expected});
    script.ReplyToDropletProcess(3);
    EXPECT_TRUE(QTest::qWaitFor([&second] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), "2");
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError())
                    .contains("\"bad\\r\\nDELE x\" was not transferred: a name that holds a line break"));
}

// A bookmark or index name that no record carries: the waiting client hears
// "no connection" at once, with a message, and no window is opened.
TEST_F(ScriptCommandsTest, TheClientHearsAtOnceThatNoRecordCarriesTheName)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
    NScriptBus* script = nullptr;
    NScriptCommands::Options o;
    o.book = [this] { return iBook.get(); };
    o.connect = [this](const CServerInfo& server, const QString&, bool, bool) {
        iConnections.push_back({server, QString(), false, false, false});
        return &iPane;
    };
    o.indexFolder = Folder();
    o.reply = [&script](uint16_t code) { script->ReplyToDropletProcess(code); };
    NScriptCommands commands(o);
    NAppBusService app({});
    script = new NScriptBus(
        &commands, [] {}, &app);
    ASSERT_EQ(ClaimWhenFree(app, bus), NAppBusService::kOwned);
    script->SetBus(bus);

    const QString nameless = QString::fromUtf8("Ei t\xC3\xA4ll\xC3\xA4ist\xC3\xA4");
    const std::vector<QStringList> cases = {
        {"upload", "--bookmark", nameless, "--wait", "--timeout", "25", "a.txt"},
        {"upload", "--index", nameless, "--wait", "--timeout", "25", "a.txt"},
        {"download", "--bookmark", nameless, "--folder", Folder().c_str(), "--wait", "--timeout", "25", "x"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess client;
        client.start(QStringLiteral(TARVO_SCRIPT_CLIENT), arguments);
        ASSERT_TRUE(client.waitForStarted(10000));
        // Well before the client's own timeout gives up.
        EXPECT_TRUE(QTest::qWaitFor([&client] { return client.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(client.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(client.readAllStandardOutput()).trimmed(), "1");
        EXPECT_TRUE(QString::fromUtf8(client.readAllStandardError()).contains("no connection"));
        EXPECT_TRUE(script->WaitingCaller().isEmpty());
    }
    EXPECT_TRUE(iConnections.empty());

    // The record that exists still connects.
    QProcess known;
    known.start(QStringLiteral(TARVO_SCRIPT_CLIENT), {"upload", "--bookmark", "Work", "a.txt"});
    ASSERT_TRUE(known.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([&known] { return known.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(known.exitCode(), 0);
    ASSERT_EQ(iConnections.size(), 1u);
    EXPECT_EQ(Text(iConnections[0].server.iAddr), "files.example.test:2121");
}
#endif
