// The address book's window on the offscreen platform: entries made in the
// editor, a double click that connects a connection window to a loopback
// server, the quick-connect sheet, the lists and their drag record, and
// the trace and history windows of the connection that follows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QDropEvent>
#include <QStandardItemModel>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QTabBar>
#include <QToolButton>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>

#include "EServerProtocol.h"
#include "EngineBridges.h"
#include "FtpPeer.h"
#include "SecretStore.h"
#include "SshPeer.h"
#include "UserDefaults.h"
#include "WindowTestSupport.h"
#include "addressbook/ImageAndTextCell.h"
#include "addressbook/NFavorites.h"
#include "window/NWindowFavors.h"
#include "addressbook/NBatchGroupSource.h"
#include "addressbook/NABModels.h"
#include "addressbook/NHistoryLogWindow.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "addressbook/NPasswordTransformer.h"
#include "addressbook/NQuickConn.h"
#include "NAppRights.h"
#include "addressbook/NServerEditor.h"
#include "clients/sftp/NSshKeys.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "tests/engine/TransferListBuilder.h"
#include "ui_NNewHistoryLog.h"
#include "ui_NewAddrBook.h"
#include "ui_QConnect.h"
#include "viewers/NTrace.h"
#include "platform/ui/PAlert.h"
#include "platform/ui/PSheet.h"
#include "browser/NBatchBrowser.h"
#include "browser/NBrowserView.h"
#include "window/NBrowserTab.h"
#include "window/NTabs.h"
#include "window/WndController.h"

using tarvo::foundation::SecretStore;
using tarvo::foundation::UserDefaults;

namespace tarvo::test {
namespace {

// Reads the file in binary mode, so that the bytes compared or searched are those on the disk. A
// file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test starts with an address book shown in its own window, in a home of its own, with My
// Servers selected and its id in iMy. The tests work the widgets as a person would and then
// compare the store, the models and the connection windows.
class AddrBookWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These defaults belong to the process and not to the test's home. A selection or window
        // mode left behind by one test would otherwise change what the next one finds open.
        UserDefaults::Standard().Remove("ABGroupSelection");
        UserDefaults::Standard().Remove("QuickSelection");
        UserDefaults::Standard().Remove("ABinWindow");
        iBook = std::make_unique<NNewAddrBookWindow>(NNewAddrBook::Options{iSupport.iHome.path(), nullptr});
        // Questions asked through this hook are answered with yes at once, since nobody is there
        // to press a button.
        iBook->iConfirm = [](const QString&, const QString&) { return true; };
        iBook->ShowInWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iBook->Window()));
        iMy = iBook->Store().GetEntryFromTable(AB_GROUP_MY_SERVERS)->id;
        ASSERT_TRUE(iBook->SelectGroup(iMy));
    }
    // The book goes first, while the home folder and the rest of iSupport still stand.
    void TearDown() override { iBook.reset(); }

    Ui::NewAddrBook& Form() { return iBook->Form(); }

    // A new server filled in through the editor's fields, confirmed with OK.
    ABObjectID AddInEditor(const QString& name, int protocol, const QString& address, const QString& user,
                           const QString& password)
    {
        // The id is known before anything is typed, because a new entry is made when the editor
        // opens. OK keeps it and Cancel takes it back, so the id returned at the end belongs to
        // the same entry.
        const ABObjectID id = iBook->NewServer();
        EXPECT_TRUE(iBook->iDetails());
        EXPECT_EQ(Form().iStack->currentIndex(), 1);
        // A new entry may come with a name already filled in, and typed keys would be added to it.
        Form().iBookmarkName->clear();
        QTest::keyClicks(Form().iBookmarkName, name);
        const int index = Form().iProtocolCombo->findData(protocol);
        // Qt emits activated for a choice made by a person, not for setCurrentIndex. The signal is
        // therefore sent by hand after the index is set, so that what hangs on such a choice runs
        // too. The other tests that change the protocol do the same.
        Form().iProtocolCombo->setCurrentIndex(index);
        emit Form().iProtocolCombo->activated(index);
        QTest::keyClicks(Form().iAddress, address);
        QTest::keyClicks(Form().iUserTF, user);
        QTest::keyClicks(Form().iPasswordTF, password);
        QTest::mouseClick(Form().iOKBtn, Qt::LeftButton);
        EXPECT_FALSE(iBook->iDetails());
        return id;
    }
    // A batch group "Nightly" of servers that all point at a closed port.
    ABObjectID NightlyBatch(std::initializer_list<const char*> names)
    {
        // The servers go straight into the store, without the editor, and have no password. The
        // name "Nightly" matters: the tests compare it with the title of the tab that shows the
        // batch.
        const ABObjectID batch = iBook->Store().NewBatchWithName("Nightly");
        for (const char* name : names) {
            NServerNode s;
            s.name = name;
            s.address = "127.0.0.1:1";
            s.user = "me";
            s.rfolder = "/up";
            iBook->Store().InsertServer(s, batch);
        }
        return batch;
    }
    // A new connection window, shown.
    static WndController* NewWindow()
    {
        // Gives null when the new document is of another type or its window does not appear in
        // time, so callers check the result before they use it. They end the window with close and
        // do not delete it.
        auto* document = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
        if (document == nullptr || !QTest::qWaitForWindowExposed(document->WC())) return nullptr;
        return document->WC();
    }
    // The server must be in the group that is shown, because the click position comes from its row
    // in the list. A failed ASSERT here leaves this helper only; the calling test goes on and
    // fails at its own next check.
    void DoubleClickServer(ABObjectID id)
    {
        ASSERT_TRUE(iBook->SelectServer(id));
        QListView* list = Form().iABServers;
        const QRect rect = list->visualRect(iBook->ServerModel().index(iBook->ServerModel().RowOf(id)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Declared before iBook, so the home folder is removed after the book that stores its files
    // there.
    WindowTestSupport iSupport;
    std::unique_ptr<NNewAddrBookWindow> iBook;
    ABObjectID iMy = 0;
};

TEST_F(AddrBookWindowTest, AnFtpEntryMadeInTheEditorConnectsOnADoubleClick)
{
    std::string why;
    // Where the FTP server is not available the test is skipped with the reason, so a machine
    // without it does not report a failure.
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer(FtpPeerKind::Vsftpd);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.WriteFile("hello.txt", "hello"));
    ASSERT_TRUE(peer.MakeDir("docs"));

    // The history uses the same home as the book and must be recording before the connection is
    // made, or the login and the download checked at the end would not be in it.
    NHistoryLogWindow history(NNewHistoryLog::Options{iSupport.iHome.path()});
    history.iConfirmClearAll = [] { return true; };
    history.Form().iHL->setChecked(true); // the recording switch
    ASSERT_TRUE(history.Store().iActive());

    const QString address = QString::fromStdString(peer.Host() + ":" + std::to_string(peer.Port()));
    const ABObjectID id =
        AddInEditor("Loopback FTP", PROTOCOL_FTP, address, QString::fromStdString(peer.User()),
                    QString::fromStdString(peer.Password()));
    auto entry = iBook->Store().GetEntryForObjectID(id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Loopback FTP");
    EXPECT_EQ(entry->protocol, PROTOCOL_FTP);
    EXPECT_EQ(entry->address, address.toStdString());
    EXPECT_EQ(entry->user, peer.User());
    // The entry keeps a reference; the password is in the secret store only.
    EXPECT_TRUE(SecretStore::IsReference(NPasswordTransformer::DecodedPassword(entry->password)));
    // Searches the raw bytes of the store file as well, so a password written in plain text
    // anywhere in it would be found, not only one in the entry's own field.
    EXPECT_EQ(FileBytes(iBook->Store().StorePath()).find(peer.Password()), std::string::npos);
    EXPECT_EQ(iBook->Store().Password(id), peer.Password());
    // The list shows it with its address on the second line.
    const QString shown =
        iBook->ServerModel()
            .data(iBook->ServerModel().index(iBook->ServerModel().RowOf(id)), Qt::DisplayRole)
            .toString();
    EXPECT_EQ(shown, "Loopback FTP\n" + address);

    DoubleClickServer(id);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("hello.txt"); }))
        << "the pane never listed the server";
    // The whole list is compared, so an additional row, such as one for the parent folder, would
    // fail here too.
    EXPECT_EQ(WindowTestSupport::Names(WindowTestSupport::RightPane()),
              (std::vector<std::string>{"docs", "hello.txt"}));
    // The use is recorded in the recent connections, leading back to the entry.
    auto recent = iBook->Store().GetEntryFromTable(AB_GROUP_RECENT);
    const auto copies = iBook->Store().GetServersFromGroup(recent->id);
    ASSERT_EQ(copies.size(), 1u);
    // The recent group holds a copy with an identity of its own, so the test follows its link back
    // instead of comparing the copy's id.
    EXPECT_EQ(iBook->Store().GetOryginalOf(copies[0])->id, id);

    // A download through the pane's client.
    NWindowDocument* front = NWindowDocument::FrontWindow();
    ASSERT_NE(front, nullptr);
    NFileBrowserPane* pane = front->SelectedRemotePane();
    ASSERT_NE(pane, nullptr);
    TempDir local("tarvo-abwin-dl");
    // Describes one download: the folder to write into, and the remote file with its size. The 5
    // is the length of "hello", written to the server above.
    CFileInfoList list =
        TransferListBuilder().LocalFolder(local.path()).Type(2).RemoteFile("hello.txt", 5).Build();
    // A value of 0 means that the pane has no command running. It is awaited before the download,
    // since the listing may still be at work, and again afterwards, since BeginAsyncCommand
    // returns while the transfer goes on. The list is passed by address and stays alive on the
    // stack until that second wait is over.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return pane->iAsyncCommand == 0; }));
    ASSERT_TRUE(front->Document()->BeginAsyncCommand(WENX_CMD_GET, &list, pane));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return pane->iAsyncCommand == 0; }));
    EXPECT_EQ(FileBytes(local.File("hello.txt")), "hello");

    // The trace window shows the conversation, without the password.
    NTrace* trace = front->TraceOfSelectedPane();
    ASSERT_NE(trace, nullptr);
    trace->Open();
    trace->Show();
    const QString text = trace->WindowView()->toPlainText();
    EXPECT_TRUE(text.contains("USER " + QString::fromStdString(peer.User()))) << text.toStdString();
    EXPECT_TRUE(text.contains("PASS ********")) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromStdString(peer.Password())));
    struct stat st {};
    ASSERT_EQ(stat(trace->TracePath().c_str(), &st), 0);
    // The mask leaves the permission bits and drops the file type. 0600 lets the owner alone read
    // and write the conversation.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FileBytes(trace->TracePath()).find(peer.Password()), std::string::npos);

    // The history window shows the login and the download.
    // Kept under the user and the host the client connected to.
    const QString key = QString::fromStdString(peer.User() + "@" + peer.Host());
    // The log is written while events are processed, so each round shows the history anew and
    // looks again. SelectServer fails until the server has its first record. The text behind the
    // assertion, which lists all servers with their number of logs, is put together only when the
    // wait fails.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        history.Show(true);
        if (!history.SelectServer(key)) return false;
        for (const NLog& log : history.Model().Logs())
            if (log.cmd == WENX_CMD_GET) return true;
        return false;
    })) << "no download in the history; servers: "
        << [&] {
               std::string all;
               for (const auto& k : history.Store().Servers())
                   all += k + " (" + std::to_string(history.Store().LogsOf(k).size()) + ") ";
               return all + "wanted " + key.toStdString() + "\n" +
                      trace->WindowView()->toPlainText().toStdString();
           }();
    std::vector<QString> commands;
    for (int row = 0; row < history.Model().rowCount(); ++row)
        commands.push_back(history.Model().index(row, NHistoryTableModel::kCommand).data().toString());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "LOGIN"), commands.end());
    EXPECT_EQ(commands.front(), "GET"); // the newest first
    EXPECT_EQ(history.Model().index(0, NHistoryTableModel::kName).data().toString(), "hello.txt");
    // Searching for "ge" keeps the download only.
    QTest::keyClicks(history.Form().iSearch, "ge");
    ASSERT_EQ(history.Model().rowCount(), 1);
    EXPECT_EQ(history.Model().index(0, NHistoryTableModel::kCommand).data().toString(), "GET");
    history.Form().iSearch->clear();
    // The question before clearing is answered by iConfirmClearAll, set when the window was made.
    QTest::mouseClick(history.Form().iClearAll, Qt::LeftButton);
    EXPECT_EQ(history.Model().rowCount(), 0);
    // The recording switch lives in the defaults of the process, so it is turned off again for the
    // tests that follow.
    UserDefaults::Standard().SetBool("historyLog", false);
}

TEST_F(AddrBookWindowTest, AnSftpEntryMadeInTheEditorConnectsOnADoubleClick)
{
    std::string why;
    if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
    SshPeer peer;
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(WriteTextFile(peer.RootDir() + "/remote-notes.txt", "notes"));
    // The server's key is made known beforehand, for this port, so that the connection does not
    // stop at a question about an unknown host.
    iSupport.KnowHost(peer.Port(), peer.HostPublicKey());

    const QString address = QString::fromStdString(peer.Host() + ":" + std::to_string(peer.Port()));
    const ABObjectID id =
        AddInEditor("Loopback SFTP", PROTOCOL_SFTP, address, QString::fromStdString(peer.User()),
                    QString::fromStdString(peer.Password()));
    auto entry = iBook->Store().GetEntryForObjectID(id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->protocol, PROTOCOL_SFTP);
    // The options of FTP are off for SFTP.
    EXPECT_FALSE(Form().iPassiveBox->isEnabled());

    DoubleClickServer(id);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("remote-notes.txt"); }))
        << "the pane never listed the server";
}

TEST_F(AddrBookWindowTest, QuickConnectReachesALoopbackServer)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer(FtpPeerKind::Vsftpd);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.WriteFile("quick.txt", "q"));

    CServerInfo reached;
    bool connected = false;
    auto* sheet =
        NQuickConn::OpenForFrontWindow(iBook->Store(), [&](const CServerInfo& record, bool createNew) {
            reached = record;
            connected = true;
            NWindowDocument::MakeConnection(record, createNew);
        });
    Ui::QConnect& form = sheet->Form();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // Connect without an address keeps the sheet open.
    QTest::mouseClick(form.iOKBtn, Qt::LeftButton);
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClicks(form.iHost2, QString::fromStdString(peer.Host() + ":" + std::to_string(peer.Port())));
    QTest::keyClicks(form.iUser, QString::fromStdString(peer.User()));
    QTest::keyClicks(form.iPassword, QString::fromStdString(peer.Password()));
    form.iOKBtn->click();
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return connected; }));
    EXPECT_EQ(std::string(reached.iUser.Value), peer.User());
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("quick.txt"); }))
        << "the pane never listed the server";
    // The entry stays in the quick-connect group, its password in the secret store.
    auto group = iBook->Store().GetEntryFromTable(AB_GROUP_QUICK_CONNECT);
    // Quick connect keeps what was typed as an entry of its own group. One entry is expected, so
    // the first press without an address must not have left a second one.
    const auto entries = iBook->Store().GetServersFromGroup(group->id);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(SecretStore::IsReference(NPasswordTransformer::DecodedPassword(entries[0].password)));
}

// The services that sign in through the browser are greyed in the editor's
// and quick connect's protocol menus, each saying why and where its client
// id is set; the others are offered without a word.
TEST_F(AddrBookWindowTest, GreyedProtocolsSayWhyAndWhereTheClientIdIsSet)
{
    auto* sheet = new NQuickConn(iBook->Store(), nullptr);
    const QString settings = QString::fromStdString(UserDefaults::Standard().Path());
    // One row for each protocol: whether it can be chosen and its complete tooltip. An empty text
    // means that the item must have no tooltip at all.
    struct Case {
        int protocol;
        bool enabled;
        QString said;
    } cases[] = {
        {PROTOCOL_FTP, true, ""},
        {PROTOCOL_WEBDAV, true, ""},
        {PROTOCOL_GDRIVE, false,
         "Google Drive is not chosen here: it signs in through the web browser, with the client id set as "
         "“GoogleClientID” in " +
             settings + "."},
        {PROTOCOL_DROPBOX, false,
         "Dropbox is not chosen here: it signs in through the web browser, with the client id set as "
         "“dropboxAppKey” in " +
             settings + "."},
    };
    for (QComboBox* menu : {Form().iProtocolCombo, sheet->Form().iProtocolCombo}) {
        // The items of a combo box are reached through its standard item model, which holds the
        // enabled state and the tooltip. With another kind of model the cast gives null and the
        // test stops here.
        auto* model = qobject_cast<QStandardItemModel*>(menu->model());
        ASSERT_NE(model, nullptr);
        for (const Case& c : cases) {
            QStandardItem* item = model->item(menu->findData(c.protocol));
            ASSERT_NE(item, nullptr) << c.protocol;
            EXPECT_EQ(item->isEnabled(), c.enabled) << c.protocol;
            EXPECT_EQ(item->toolTip(), c.said) << c.protocol;
        }
    }
    // No button of this sheet was pressed, so the test removes it itself.
    delete sheet;
}

TEST_F(AddrBookWindowTest, QuickConnectTakesAnEmptyEntryAgainAndCancelForgetsNewOnes)
{
    auto* sheet = new NQuickConn(iBook->Store(), nullptr);
    // The sheet has an entry as soon as it is made, before anything is typed.
    const ABObjectID first = sheet->SelectedId();
    ASSERT_NE(first, 0);
    // Asking for a new server while the selected one is still blank gives the same id back.
    // Without this, each opened sheet would leave one more empty entry in the group.
    EXPECT_EQ(sheet->NewServer(), first); // never filled in: taken again
    // Switching to S3 fills its host in; back to FTP restores the typed address.
    QTest::keyClicks(sheet->Form().iHost2, "ftp.example.test");
    const int s3 = sheet->Form().iProtocolCombo->findData(PROTOCOL_S3);
    sheet->Form().iProtocolCombo->setCurrentIndex(s3);
    emit sheet->Form().iProtocolCombo->activated(s3);
    // The host for S3 is given by the protocol and cannot be edited. The typed address is kept
    // aside meanwhile, which the switch back to FTP proves.
    EXPECT_NE(sheet->Form().iHost2->text(), "ftp.example.test");
    EXPECT_TRUE(sheet->Form().iHost2->isReadOnly());
    const int ftp = sheet->Form().iProtocolCombo->findData(PROTOCOL_FTP);
    sheet->Form().iProtocolCombo->setCurrentIndex(ftp);
    emit sheet->Form().iProtocolCombo->activated(ftp);
    EXPECT_EQ(sheet->Form().iHost2->text(), "ftp.example.test");
    // Button 2 is Cancel. The entry had an address by now, and it is forgotten all the same
    // because it was new to this sheet.
    sheet->ButtonPressed(2);
    auto group = iBook->Store().GetEntryFromTable(AB_GROUP_QUICK_CONNECT);
    EXPECT_TRUE(iBook->Store().GetServersFromGroup(group->id).empty());
}

// Quick connect over a pane with an open session asks first: a new tab keeps
// the session (even when the new connection fails), Replace connects in its
// place, Cancel leaves it as it was.
TEST_F(AddrBookWindowTest, QuickConnectOverAnOpenSessionAsksFirst)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer(FtpPeerKind::Vsftpd);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.WriteFile("kept.txt", "k"));
    ASSERT_TRUE(peer.MakeDir("pub") && peer.WriteFile("pub/inside.txt", "s"));
    // One attempt and no pause between attempts, so the refused connection reports its error soon
    // instead of after several tries.
    struct FastFailure : IEngineProvider {
        int ConnRetry() const override { return 1; }
        int ConnRetryDelay() const override { return 0; }
    } fast;
    IEngineProvider* previous = InstallEngineProvider(&fast);
    // Puts the previous provider back when the test ends, also when a failed ASSERT leaves it
    // early. It is declared after fast and so destroyed before it: the engine does not keep a
    // pointer to a provider that is gone.
    struct Restore {
        IEngineProvider* p;
        ~Restore() { InstallEngineProvider(p); }
    } restore{previous};
    const std::string open = peer.Host() + ":" + std::to_string(peer.Port());
    // A port number that was free a moment ago, so a connection to it is refused.
    const std::string closed = peer.Host() + ":" + std::to_string(FreePort());

    // The answers are the alert's button numbers: 1 for New Tab, 2 for Cancel and 8 for Replace.
    // Example: answer 8 with folder "/pub" must leave one tab whose pane lists "inside.txt".
    // Answer 1 with the closed port must leave two tabs, the first still listing "kept.txt".
    struct Case {
        const char* name;
        int answer;          // the question's button
        std::string address; // where quick connect goes, and its folder
        std::string folder;
        int tabs;               // tabs of the strip afterwards
        std::string firstShows; // what the first tab's pane lists afterwards
    };
    const Case cases[] = {
        {"cancel", 2, open, "/pub", 1, "kept.txt"},
        {"a new tab that fails", 1, closed, "", 2, "kept.txt"},
        {"replace", 8, open, "/pub", 1, "inside.txt"},
    };
    QMenu file;
    file.addAction("one");
    file.addAction("two");
    iBook->AddMenuItems(&file, nullptr);
    // The menu command is found by its object name and triggered, so the sheet opens the way it
    // does for a person.
    QAction* quick = file.findChild<QAction*>("QuickConnectAction");
    ASSERT_NE(quick, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CServerInfo server;
        server.iAddr = open.c_str();
        server.iUser = peer.User().c_str();
        server.iPass = peer.Password().c_str();
        // Each case opens a window and a session of its own. The listing has to arrive before
        // quick connect starts, because the question is asked for an open session.
        NWindowDocument* front = NWindowDocument::MakeConnection(server, true);
        ASSERT_NE(front, nullptr);
        ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("kept.txt"); }));
        NTabs* strip = front->WC()->iLTab();
        // Kept from before the question: after New Tab another tab is selected, and the checks
        // below are about the pane that held the session.
        NFileBrowser* first = strip->SelectedTab()->FBrowser();

        quick->trigger();
        auto* sheet = front->WC()->findChild<NQuickConn*>();
        ASSERT_NE(sheet, nullptr);
        sheet->Form().iHost2->setText(QString::fromStdString(c.address));
        sheet->Form().iUser->setText(QString::fromStdString(peer.User()));
        sheet->Form().iPassword->setText(QString::fromStdString(peer.Password()));
        sheet->Form().iRemote->setText(QString::fromStdString(c.folder));
        // Button 1 connects. The question appears later, from the event loop.
        sheet->ButtonPressed(1);
        PAlert* alert = nullptr;
        // The sheet shown on the window may be another one for a moment, such as quick connect's
        // own. The cast gives null for it, and the wait goes on until an alert takes its place.
        ASSERT_TRUE(WindowTestSupport::PumpUntil(
            [&] { return (alert = dynamic_cast<PAlert*>(PSheetQueue::Current(front->WC()))) != nullptr; },
            5000))
            << "no question before the open session was replaced";
        EXPECT_TRUE(alert->text().contains(QString::fromStdString(open))) << alert->text().toStdString();
        QStringList titles;
        for (QAbstractButton* b : alert->buttons())
            titles << b->text();
        EXPECT_TRUE(titles.contains("New Tab") && titles.contains("Replace") && titles.contains("Cancel"))
            << titles.join(", ").toStdString();
        ASSERT_TRUE(alert->PressButton(c.answer));
        // Lets the answer take effect. After Cancel there is no event to wait for, so the test
        // gives a wrong change time to show itself.
        WindowTestSupport::PumpFor(300);
        if (c.answer == 1) {
            // The new tab's connection fails; the person reads why and closes the error.
            PAlert* error = nullptr;
            ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
                return (error = dynamic_cast<PAlert*>(PSheetQueue::Current(front->WC()))) != nullptr;
            })) << "no error for the refused connection";
            EXPECT_NE(strip->SelectedTab()->FBrowser(), first) << "the new tab is not the one shown";
            error->PressButton(1);
            WindowTestSupport::PumpFor(300);
        }
        EXPECT_EQ(strip->Count(), c.tabs);
        // The pane must still be a remote one and list the expected name exactly once. After
        // Replace this takes a while, since the new connection must first log in and read its
        // folder.
        EXPECT_TRUE(WindowTestSupport::PumpUntil([&] {
            const auto names = WindowTestSupport::Names(first);
            return first->Type() == BT_REMOTE && std::count(names.begin(), names.end(), c.firstShows) == 1;
        })) << "the first tab does not list "
            << c.firstShows << "; it lists " << testing::PrintToString(WindowTestSupport::Names(first))
            << " in " << first->iRemotePath;
        // Closed before the next case, so that the front window, its sheet and its tabs are those
        // of that case.
        front->WC()->close();
        WindowTestSupport::PumpFor(200);
    }
}

// The quick-connect sheet is as tall as its rows: no empty band between
// fields, and the fields end at one right edge, with or without the SSH key
// button.
TEST_F(AddrBookWindowTest, QuickConnectSheetHasNoEmptyGaps)
{
    auto* sheet = new NQuickConn(iBook->Store(), nullptr);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    Ui::QConnect& form = sheet->Form();
    // SFTP shows a key button beside the password and FTP does not, so the two protocols give the
    // two shapes of the password row.
    for (const int protocol : {PROTOCOL_FTP, PROTOCOL_SFTP}) {
        SCOPED_TRACE(protocol);
        const int index = form.iProtocolCombo->findData(protocol);
        form.iProtocolCombo->setCurrentIndex(index);
        emit form.iProtocolCombo->activated(index);
        // The layout is worked out again after the button appears or goes; the positions are read
        // once that has happened.
        WindowTestSupport::PumpFor(50);
        // The fields lie in different parent widgets, so their positions are mapped to the sheet
        // before they are compared.
        auto frame = [&](QWidget* w) { return QRect(w->mapTo(sheet, QPoint(0, 0)), w->size()); };
        const QList<QWidget*> rows = {form.iProtocolCombo, form.iHost2,  form.iUser,
                                      form.iPasswordBox,   form.iRemote, form.iPassive};
        for (int i = 1; i < rows.size(); ++i) {
            // QRect counts its bottom as the last row of pixels inside. A field at 10 that is 20
            // high has its bottom at 29, so a next field at 30 gives a gap of 1, and one at 45
            // gives 16, the most allowed.
            const int gap = frame(rows[i]).top() - frame(rows[i - 1]).bottom();
            EXPECT_LE(gap, 16) << rows[i - 1]->objectName().toStdString() << " to "
                               << rows[i]->objectName().toStdString();
        }
        const int right = frame(form.iUser).right();
        EXPECT_EQ(frame(form.iProtocolCombo).right(), right);
        EXPECT_EQ(frame(form.iRemote).right(), right);
        // The last widget of the password row has to reach the right edge: the key button when it
        // is shown, otherwise the password field itself.
        QWidget* last =
            form.iSshKeyBtn->isVisible() ? static_cast<QWidget*>(form.iSshKeyBtn) : form.iPassword;
        EXPECT_EQ(frame(last).right(), right) << "a gap beside the password";
        EXPECT_EQ(form.iSshKeyBtn->isVisible(), protocol == PROTOCOL_SFTP);
    }
    sheet->ButtonPressed(2);
}

TEST_F(AddrBookWindowTest, ProtocolRulesOfTheEditor)
{
    const ABObjectID id = iBook->NewServer();
    ASSERT_NE(id, 0);
    QTest::keyClicks(Form().iAddress, "files.example.test");
    // Chooses a protocol as a person would, with the signal sent by hand. The editor stays open
    // between the choices, so each check also depends on what the choices before it left behind.
    auto choose = [&](int protocol) {
        const int index = Form().iProtocolCombo->findData(protocol);
        Form().iProtocolCombo->setCurrentIndex(index);
        emit Form().iProtocolCombo->activated(index);
    };
    EXPECT_TRUE(Form().iPassiveBox->isEnabled());
    // S3 fixes the address and has no passive mode, and its web address begins with https. The
    // typed address must come back unchanged with the return to FTP.
    choose(PROTOCOL_S3);
    EXPECT_FALSE(Form().iAddress->isEnabled());
    EXPECT_NE(Form().iAddress->text(), "files.example.test");
    EXPECT_FALSE(Form().iPassiveBox->isEnabled());
    EXPECT_TRUE(Form().iHttpTF->text().startsWith("https://"));
    choose(PROTOCOL_FTP);
    EXPECT_EQ(Form().iAddress->text(), "files.example.test");
    choose(PROTOCOL_YOUTUBE);
    EXPECT_FALSE(Form().iUserTF->isEnabled());
    EXPECT_FALSE(Form().iRemoteTF->isEnabled());
    // The third tab is asked for and the view returns to the first.
    Form().iTabView->setCurrentIndex(2);
    EXPECT_EQ(Form().iTabView->currentIndex(), 0) << "no favourite folders for YouTube";
    choose(PROTOCOL_SFTP);
    // isVisibleTo asks whether the widget would be seen if the view were, so the answer does not
    // depend on the window itself being on the screen.
    EXPECT_TRUE(Form().iSshKeyBtn->isVisibleTo(iBook->View()));
    // Without keys in the store the key menu holds its edit item only.
    std::unique_ptr<QMenu> menu(iBook->Editor().SshKeyMenu());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 1);
    // A key reference whose key is gone becomes an empty password (the
    // entry is kept first: cancelling a new entry takes it back).
    iBook->EditServer(2);
    ASSERT_TRUE(iBook->SelectServer(id));
    iBook->EditServer(1);
    // No key has the id 424242, since the key menu above was found empty. Saving the entry must
    // then replace the reference with an empty password.
    iBook->Store().SetPass(id, NSshKeyPassword::SshKeyWithId(424242));
    iBook->EditServer(3);
    iBook->EditServer(1);
    EXPECT_TRUE(Form().iPasswordTF->isVisibleTo(iBook->View()));
    QTest::mouseClick(Form().iOKBtn, Qt::LeftButton);
    EXPECT_EQ(iBook->Store().Password(id), "");
    // The value is the number behind the octal digits: 7 * 64 + 5 * 8 + 5 is 493, shown as "755",
    // and 6 * 64 + 4 * 8 + 4 is 420, read from "644".
    EXPECT_EQ(NServerEditor::ChModText(493), "755");
    EXPECT_EQ(NServerEditor::ChModValue("644"), 420);
}

TEST_F(AddrBookWindowTest, EscapeOnTheOpenProtocolListClosesOnlyTheList)
{
    const ABObjectID id = iBook->NewServer();
    ASSERT_NE(id, 0);
    Form().iBookmarkName->clear();
    // QTest::keyClicks sends Latin-1 characters, which have no sun sign, so the name is inserted
    // as text.
    Form().iBookmarkName->insert(QStringLiteral("Järvi ☀"));
    QTest::keyClicks(Form().iAddress, "files.example.test");
    QComboBox* combo = Form().iProtocolCombo;
    combo->setFocus();
    combo->showPopup();
    QWidget* list = combo->view();
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return list->isVisible(); }, 3000));
    // The key goes to the popup's list, which has the keyboard while it is open. If the editor
    // acted on it as well, the name and address typed above would be lost.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return !list->isVisible(); }, 3000));
    EXPECT_TRUE(iBook->iDetails()) << "Escape on the list closed the editor";
    EXPECT_EQ(Form().iBookmarkName->text(), QStringLiteral("Järvi ☀"));
    EXPECT_EQ(Form().iAddress->text(), "files.example.test");
    // With the list closed, Escape discards the editor.
    QTest::keyClick(Form().iAddress, Qt::Key_Escape);
    EXPECT_FALSE(iBook->iDetails());
}

TEST_F(AddrBookWindowTest, CancellingTheEditorOfANewEntryLeavesNoEntry)
{
    // A stored entry beside the new ones: each cancel must leave exactly this one in the group.
    const ABObjectID kept = AddInEditor("Kept", PROTOCOL_FTP, "kept.example.test", "u", "p");
    struct Case {
        const char* how;
        std::function<void()> cancel;
    };
    const Case cases[] = {
        {"the Cancel button", [&] { QTest::mouseClick(Form().iCancelBtn, Qt::LeftButton); }},
        {"Escape", [&] { QTest::keyClick(Form().iAddress, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        const ABObjectID id = iBook->NewServer();
        ASSERT_NE(id, 0);
        // Something is typed first, so the cancel has to drop an entry that was already filled in,
        // not just a blank one.
        QTest::keyClicks(Form().iAddress, "gone.example.test");
        c.cancel();
        EXPECT_FALSE(iBook->iDetails()) << c.how;
        EXPECT_FALSE(iBook->Store().GetEntryForObjectID(id)) << c.how << " left the new entry behind";
        const auto servers = iBook->Store().GetServersFromGroup(iMy);
        ASSERT_EQ(servers.size(), 1u) << c.how;
        EXPECT_EQ(servers[0].id, kept);
    }
    // Cancelling the editor of an existing entry keeps the entry as it was stored.
    ASSERT_TRUE(iBook->SelectServer(kept));
    iBook->EditServer(1);
    // The field changes but the store does not, because only OK writes the fields back. The
    // address is therefore read from the store and not from the editor.
    Form().iAddress->setText("changed.example.test");
    QTest::mouseClick(Form().iCancelBtn, Qt::LeftButton);
    auto entry = iBook->Store().GetEntryForObjectID(kept);
    ASSERT_TRUE(entry);
    EXPECT_EQ(iBook->Store().GetServersFromGroup(iMy).at(0).address, "kept.example.test");
}

// polkit's authority on a bus of the test's own: it answers every
// CheckAuthorization with the grant it is given and keeps the action asked for.
class AuthorityStandIn : public QDBusVirtualObject {
public:
    explicit AuthorityStandIn(bool grant) : iGrant(grant) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // False leaves the message unhandled, so the other methods of the authority get no made-up
        // answer from here.
        if (message.member() != QLatin1String("CheckAuthorization")) return false;
        // The second argument of CheckAuthorization is the action id; the first describes who is
        // asking. With fewer arguments value(1) is empty, and the comparison in the test fails.
        iActions.append(message.arguments().value(1).toString());
        QDBusArgument result;
        // The answer is one structure of three: whether the action is authorized, whether a
        // further challenge could still allow it, and a map of details. The second is false, so a
        // refusal is final. The order and types must match what the caller unpacks.
        result.beginStructure();
        result << iGrant << false << QMap<QString, QString>();
        result.endStructure();
        connection.send(message.createReply(QVariant::fromValue(result)));
        return true;
    }
    bool iGrant;
    QStringList iActions;
};

TEST_F(AddrBookWindowTest, TheStoredPasswordShowsOnlyAfterTheOwnersOwnPassword)
{
    // The test claims the authority's name on the session bus, so it needs one to be running.
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    const ABObjectID id = AddInEditor("Vault", PROTOCOL_FTP, "files.example.test", "pekka", "typed");
    // Replaces the typed password in the store. The alert must show this one, which also has a
    // letter outside ASCII.
    ASSERT_TRUE(iBook->Store().SetPass(id, "salainen-ä"));
    ASSERT_TRUE(iBook->SelectServer(id));
    iBook->EditServer(1);
    ASSERT_TRUE(iBook->iDetails());
    // Looks for the alert by its object name and takes only a visible one, since a closed box may
    // remain a child of the window for a while. Null means that no password is on the screen.
    const auto alert = [&] {
        for (QMessageBox* box :
             iBook->Window()->findChildren<QMessageBox*>(QStringLiteral("ShowPasswordAlert")))
            if (box->isVisible()) return box;
        return static_cast<QMessageBox*>(nullptr);
    };
    // The refusal comes first, so an alert found in the second round cannot be left over from a
    // grant.
    for (const bool grant : {false, true}) {
        SCOPED_TRACE(grant);
        const QString name = QStringLiteral("tarvo-authority-%1").arg(grant);
        // The authority answers on a connection of its own, apart from the session bus connection
        // the editor asks on. The name differs for each round, because connectToBus gives back an
        // existing connection when the name is already in use.
        QDBusConnection authority = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        AuthorityStandIn standIn(grant);
        ASSERT_TRUE(authority.registerService(QStringLiteral("org.freedesktop.PolicyKit1")));
        ASSERT_TRUE(authority.registerVirtualObject(QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
                                                    &standIn));
        // Points the editor at the bus where the test's authority is registered.
        iBook->Editor().iAuthorityBus = [] { return QDBusConnection::sessionBus(); };
        QTest::mouseClick(Form().iShowPasswordBtn, Qt::LeftButton);
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !standIn.iActions.isEmpty(); }, 10000));
        // The whole list is compared, so the click must have asked exactly once and for this right
        // alone.
        EXPECT_EQ(standIn.iActions, QStringList{QString::fromLatin1(NAppRights::kRight)});
        if (grant) {
            ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return alert() != nullptr; }, 10000));
            EXPECT_TRUE(alert()->text().contains(QString::fromUtf8("salainen-ä")))
                << alert()->text().toStdString();
            EXPECT_EQ(alert()->informativeText(), QStringLiteral("pekka@files.example.test"));
            alert()->accept();
        } else {
            // After a refusal nothing is expected to happen, so there is no condition to wait for.
            // The pause gives an alert time to appear if one were opened wrongly.
            WindowTestSupport::PumpFor(300);
            EXPECT_EQ(alert(), nullptr);
        }
        // standIn ends with this round, so its path is released first. The service name has to be
        // free as well, or the next round could not claim it.
        authority.unregisterObject(QStringLiteral("/org/freedesktop/PolicyKit1/Authority"));
        authority.unregisterService(QStringLiteral("org.freedesktop.PolicyKit1"));
        QDBusConnection::disconnectFromBus(name);
    }
    QTest::mouseClick(Form().iCancelBtn, Qt::LeftButton);
}

TEST_F(AddrBookWindowTest, GroupsListsAndDragsBetweenGroups)
{
    NABGroupModel& groups = iBook->GroupModel();
    // The separator is 5 points high and cannot be selected.
    const int separator = groups.RowOf(iBook->Store().GetEntryFromTable(AB_GROUP_SEPARATOR)->id);
    ASSERT_GE(separator, 0);
    EXPECT_EQ(groups.index(separator).data(ImageAndTextCell::kRowHeightRole).toInt(), 5);
    EXPECT_FALSE(groups.flags(groups.index(separator)) & Qt::ItemIsSelectable);
    EXPECT_EQ(groups.index(groups.RowOf(iMy)).data(ImageAndTextCell::kRowHeightRole).toInt(), 22);

    NServerNode s;
    s.name = "Moved";
    s.address = "m.example.test";
    const ABObjectID server = iBook->Store().InsertServer(s, iMy);
    iBook->Store().AddPath(server, "/pub", "Pub");
    const ABObjectID user = iBook->NewGroup();
    const ABObjectID batch = iBook->NewBatch();
    // The server list holds the selected group's entries, so My Servers must be shown again before
    // the row to drag can be found in it.
    iBook->SelectGroup(iMy);
    ASSERT_TRUE(iBook->SelectServer(server));

    std::unique_ptr<QMimeData> drag(
        iBook->ServerModel().mimeData({iBook->ServerModel().index(iBook->ServerModel().RowOf(server))}));
    ASSERT_TRUE(drag);
    // The plain text is a fixed word. What a drop needs is in the book's own data type, from which
    // ServersOf reads the ids.
    EXPECT_EQ(drag->text(), "abc");
    EXPECT_EQ(NABDragInfo::ServersOf(drag.get()), std::vector<ABObjectID>{server});
    // Not onto its own group, the recent connections or between rows.
    EXPECT_EQ(groups.DropActionFor(drag.get(), groups.RowOf(iMy), false), Qt::IgnoreAction);
    EXPECT_EQ(groups.DropActionFor(
                  drag.get(), groups.RowOf(iBook->Store().GetEntryFromTable(AB_GROUP_RECENT)->id), false),
              Qt::IgnoreAction);
    // A row number with an invalid parent means a place between the groups, whereas a drop onto a
    // group has that group as its parent.
    EXPECT_FALSE(groups.canDropMimeData(drag.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    // Into a batch a drop copies (with the option key it moves); into a group it moves.
    EXPECT_EQ(groups.DropActionFor(drag.get(), groups.RowOf(batch), false), Qt::CopyAction);
    EXPECT_EQ(groups.DropActionFor(drag.get(), groups.RowOf(batch), true), Qt::MoveAction);
    EXPECT_EQ(groups.DropActionFor(drag.get(), groups.RowOf(user), false), Qt::MoveAction);
    EXPECT_EQ(groups.DropActionFor(drag.get(), groups.RowOf(user), true), Qt::CopyAction);

    // Row -1 with the group as the parent drops onto that group.
    ASSERT_TRUE(groups.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, groups.index(groups.RowOf(user))));
    WindowTestSupport::PumpFor(50);
    EXPECT_EQ(iBook->SelectedGroup()->id, user) << "the target group shows the moved server";
    // A move makes a new entry in the target and removes the old one, so the old id is no longer
    // valid. The code below takes the id from the target group's list.
    EXPECT_FALSE(iBook->Store().GetEntryForObjectID(server));
    const auto moved = iBook->Store().GetServersFromGroup(user);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].name, "Moved");
    EXPECT_EQ(iBook->Store().GetPathsOf(moved[0].id).size(), 1u) << "the favourite folders move with it";

    // Duplicating and removing.
    iBook->SelectGroup(user);
    ASSERT_TRUE(iBook->SelectServer(moved[0].id));
    const ABObjectID copy = iBook->DuplicateServer();
    ASSERT_NE(copy, 0);
    // A copy gets a number behind its name, here "Moved" and then "Moved.1".
    EXPECT_EQ(iBook->Store().GetEntryForObjectID(copy)->name, "Moved.1");
    iBook->SelectServer(copy);
    iBook->RemoveServer();
    EXPECT_FALSE(iBook->Store().GetEntryForObjectID(copy));
    iBook->SelectGroup(iMy);
    iBook->RemoveGroup(); // My Servers stays
    EXPECT_TRUE(iBook->Store().GetGroupForObjectID(iMy));
    ASSERT_TRUE(iBook->SelectGroup(batch));
    // The selection is read after the pending events have run, since removing and selecting groups
    // rebuilds rows that the view has to catch up with.
    WindowTestSupport::PumpFor(50);
    ASSERT_TRUE(iBook->SelectedGroup())
        << "selected rows: " << Form().iABGroups->selectionModel()->selectedRows().size();
    EXPECT_EQ(iBook->SelectedGroup()->id, batch);
    EXPECT_TRUE(Form().iBatchInfoView->isVisibleTo(iBook->View()));
    iBook->RemoveGroup();
    EXPECT_FALSE(iBook->Store().GetGroupForObjectID(batch));
}

TEST_F(AddrBookWindowTest, ShownInATabOverThePaneAndDetached)
{
    NWindowDocument* front = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    ASSERT_NE(front, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(front->WC()));
    // SetUp opened the book in its own window; it must be closed before the command can show it
    // over a pane.
    iBook->Close();
    EXPECT_EQ(iBook->pNABOpenState(), NNewAddrBookWindow::AB_CLOSED);
    iBook->ShowAddrBook();
    EXPECT_EQ(iBook->pNABOpenState(), NNewAddrBookWindow::AB_IN_TAB);
    QWidget* pane = front->SelectedPaneView();
    // In a tab the book's view becomes a child of the pane and covers all of it, while the pane's
    // own content stays beneath.
    EXPECT_EQ(iBook->View()->parentWidget(), pane);
    EXPECT_EQ(iBook->View()->geometry(), pane->rect());
    NTabs* strip = front->WC()->iLTab();
    const QString title = strip->TabBar()->tabText(strip->SelectedTabIndex());
    EXPECT_EQ(title, "Address Book");
    iBook->SwitchWindow();
    EXPECT_EQ(iBook->pNABOpenState(), NNewAddrBookWindow::AB_IN_WINDOW);
    EXPECT_NE(strip->TabBar()->tabText(strip->SelectedTabIndex()), "Address Book")
        << "restored when detached";
    // The fallback given to Bool is the opposite of what is expected, here and after the next
    // switch, so a key that was not written at all fails the check too.
    EXPECT_TRUE(UserDefaults::Standard().Bool("ABinWindow", false));
    iBook->SwitchWindow();
    EXPECT_EQ(iBook->pNABOpenState(), NNewAddrBookWindow::AB_IN_TAB);
    EXPECT_FALSE(UserDefaults::Standard().Bool("ABinWindow", true));
    iBook->ShowAddrBook(); // the command hides it again
    EXPECT_EQ(iBook->pNABOpenState(), NNewAddrBookWindow::AB_CLOSED);
    EXPECT_NE(strip->TabBar()->tabText(strip->SelectedTabIndex()), "Address Book")
        << "the tab's title comes back";
    // The covered tab's close button closes the address book and keeps the
    // tab, with one tab or two.
    for (const int tabs : {1, 2}) {
        SCOPED_TRACE(tabs);
        if (tabs == 2) strip->AddTab("second", true, QDir::homePath().toStdString());
        ASSERT_EQ(strip->Count(), tabs);
        iBook->ShowAddrBook();
        ASSERT_EQ(iBook->pNABOpenState(), NNewAddrBookWindow::AB_IN_TAB);
        const int covered = strip->SelectedTabIndex();
        ASSERT_EQ(strip->TabBar()->tabText(covered), "Address Book");
        // The close button sits on the tab itself. While the book covers the tab, the click must
        // reach the book and not the strip, which is why the number of tabs is checked afterwards.
        auto* close = qobject_cast<QAbstractButton*>(strip->TabBar()->tabButton(covered, QTabBar::RightSide));
        ASSERT_NE(close, nullptr);
        close->click();
        EXPECT_EQ(iBook->pNABOpenState(), NNewAddrBookWindow::AB_CLOSED);
        EXPECT_EQ(strip->Count(), tabs);
        EXPECT_NE(strip->TabBar()->tabText(covered), "Address Book");
    }
    // Closing the window it covers leaves the address book whole.
    iBook->ShowAddrBook();
    ASSERT_EQ(iBook->pNABOpenState(), NNewAddrBookWindow::AB_IN_TAB);
    // Qt deletes a widget's children with it, and in a tab the book's view is a child of this
    // window's pane. The book has to take the view out before the window is gone, or View() would
    // point to a deleted widget.
    front->WC()->close();
    WindowTestSupport::PumpFor(100);
    EXPECT_EQ(iBook->pNABOpenState(), NNewAddrBookWindow::AB_CLOSED);
    ASSERT_NE(iBook->View(), nullptr);
    iBook->ShowAddrBook();
    // No connection window is left to cover, so the book opens in its own window although the
    // remembered mode is the tab.
    EXPECT_EQ(iBook->pNABOpenState(), NNewAddrBookWindow::AB_IN_WINDOW);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST_F(AddrBookWindowTest, AServerDroppedOnAConnectionWindowConnectsThePaneUnderIt)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer(FtpPeerKind::Vsftpd);
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.WriteFile("dropped.txt", "d"));
    NServerNode s;
    s.name = "Dropped";
    s.address = peer.Host() + ":" + std::to_string(peer.Port());
    s.user = peer.User();
    // The entry goes straight into the store with the group's id; its password is set separately
    // through SetPass, which needs the id returned here.
    const ABObjectID id = iBook->Store().InsertServer(s, iMy);
    ASSERT_TRUE(iBook->Store().SetPass(id, peer.Password()));

    NWindowDocument* window = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->WC()));
    QWidget* pane = window->SelectedPaneView();
    // The events are sent to the window, so the pane's centre is expressed in the window's
    // coordinates. The window finds the pane to connect from that point.
    const QPoint at = pane->mapTo(window->WC(), pane->rect().center());
    std::unique_ptr<QMimeData> data(NABDragInfo::MakeDragData({id}));
    // A real drag is dropped only where its entering was accepted, so both steps are sent and
    // checked. The events borrow the data, which stays with the test until the drop has been
    // handled.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(window->WC(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(window->WC(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("dropped.txt"); }))
        << "the pane never listed the server";
    // Text without the address book's record is not taken.
    QMimeData text;
    text.setText("ftp://elsewhere");
    QDropEvent other(QPointF(at), Qt::CopyAction, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window->WC(), &other);
    EXPECT_FALSE(window->DropServers(&text, at));
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST_F(AddrBookWindowTest, AnSftpEntryLogsInWithAKeyOfTheKeyStore)
{
    std::string why;
    if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
    SshPeer peer;
    // With both password methods off, the login can succeed by the key alone.
    SshPeerOptions keyOnly;
    keyOnly.password = false;
    keyOnly.keyboardInteractive = false;
    ASSERT_TRUE(peer.Start(keyOnly)) << peer.Error();
    ASSERT_TRUE(WriteTextFile(peer.RootDir() + "/keyed.txt", "k"));
    iSupport.KnowHost(peer.Port(), peer.HostPublicKey());
    // Makes a key pair without a passphrase and lets the server accept it. The private key's path
    // comes back, and an empty path means that it failed.
    const std::string keyFile = peer.AuthorizeNewKey("ed25519", "");
    ASSERT_FALSE(keyFile.empty());
    // A key store inside the test's home, installed as the one in use, so the editor's menu and
    // the connection both find the key in it.
    NSshKeys keys(NSshKeys::Options{iSupport.iHome.File("keys"), nullptr});
    NSshKeys::Install(&keys);
    long keyId = 0;
    ASSERT_TRUE(keys.StoreKey(keyFile, "", "Peer key", &keyId));

    const ABObjectID id = iBook->NewServer();
    Form().iBookmarkName->setText("Keyed SFTP");
    const int index = Form().iProtocolCombo->findData(PROTOCOL_SFTP);
    Form().iProtocolCombo->setCurrentIndex(index);
    emit Form().iProtocolCombo->activated(index);
    QTest::keyClicks(Form().iAddress,
                     QString::fromStdString(peer.Host() + ":" + std::to_string(peer.Port())));
    QTest::keyClicks(Form().iUserTF, QString::fromStdString(peer.User()));
    // The key menu: the edit item, a separator and the store's key.
    std::unique_ptr<QMenu> menu(iBook->Editor().SshKeyMenu());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[2]->text(), "Peer key");
    // Choosing the key shows its name in a field of its own, and OK then stores a reference made
    // from the key's id where a password would be.
    menu->actions()[2]->trigger();
    EXPECT_TRUE(Form().iSshKeyField->isVisibleTo(iBook->View()));
    EXPECT_EQ(Form().iSshKeyField->text(), "Peer key");
    QTest::mouseClick(Form().iOKBtn, Qt::LeftButton);
    EXPECT_EQ(iBook->Store().Password(id), NSshKeyPassword::SshKeyWithId(keyId));

    DoubleClickServer(id);
    // The result is kept and checked later, because a failed ASSERT would leave the test at once.
    // The installed store is a local, so it is taken out before that can happen.
    const bool listed = WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("keyed.txt"); });
    NSshKeys::Install(nullptr);
    ASSERT_TRUE(listed) << "the pane never listed the server";
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST_F(AddrBookWindowTest, ANarrowStripIsShownAloneWhileTheBookCoversIt)
{
    // The limit lies between 459 and 460 points: a strip narrower than 460 is shown alone while
    // the book covers it. In the third case the width is below the limit too, but a book in its
    // own window covers nothing, so both sides stay.
    struct Case {
        const char* name;
        int width; // of the strip's container
        bool inWindow;
        bool alone; // the other side gives way while the book covers the tab
    };
    const Case cases[] = {
        {"459 points", 459, false, true},
        {"460 points", 460, false, false},
        {"its own window", 459, true, false},
    };
    NWindowDocument* front = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    ASSERT_NE(front, nullptr);
    WndController* window = front->WC();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Wide enough for the left side to have the tested width and the right side to keep room.
    window->resize(1200, 600);
    WindowTestSupport::PumpFor(100);
    NTabs* strip = window->iLTab();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iBook->Close();
        UserDefaults::Standard().SetBool("ABinWindow", c.inWindow);
        const int total = window->iLeftView()->width() + window->iRightView()->width();
        // The position is counted as the width of the right side. If both sides had 1190 points
        // together, 1190 - 459 = 731 would leave 459 for the left. The width is checked below,
        // because one point more would change the case.
        window->SetDividerPosition(total - c.width);
        WindowTestSupport::PumpFor(50);
        ASSERT_EQ(window->iLeftView()->width(), c.width);
        const int divider = window->DividerPosition();
        const QString title = strip->TabBar()->tabText(strip->SelectedTabIndex());

        strip->ShowAddressBook();
        // The strip only asks for the book; it opens on a later turn of the event loop.
        ASSERT_TRUE(WindowTestSupport::PumpUntil(
            [&] { return iBook->pNABOpenState() != NNewAddrBookWindow::AB_CLOSED; }, 2000));
        EXPECT_EQ(iBook->pNABOpenState(),
                  c.inWindow ? NNewAddrBookWindow::AB_IN_WINDOW : NNewAddrBookWindow::AB_IN_TAB);
        EXPECT_EQ(strip->IsABOpenInTabs(), !c.inWindow);
        EXPECT_EQ(window->iRTab()->IsABOpenInTabs(), false);
        EXPECT_EQ(window->CollapsedSide() != WndController::WndCollapsedNone, c.alone);
        // When the strip is shown alone the right side has no width left, hence 0. Otherwise the
        // divider must not have moved.
        EXPECT_EQ(window->DividerPosition(), c.alone ? 0 : divider);
        if (!c.inWindow) {
            EXPECT_EQ(strip->TabBar()->tabText(strip->SelectedTabIndex()), "Address Book");
        }

        iBook->Close();
        WindowTestSupport::PumpFor(50);
        EXPECT_FALSE(strip->IsABOpenInTabs());
        EXPECT_EQ(window->CollapsedSide(), WndController::WndCollapsedNone);
        EXPECT_EQ(window->DividerPosition(), divider) << "the other side comes back";
        EXPECT_EQ(strip->TabBar()->tabText(strip->SelectedTabIndex()), title);
    }
    UserDefaults::Standard().Remove("ABinWindow");
    window->close();
    WindowTestSupport::PumpFor(100);
}

// Chooses the pane's address-book menu item whose action and data match.
void ChooseFromPaneMenu(NBrowserView* view, const QString& action, qint64 data,
                        const QString& buttonName = QStringLiteral("ABButton"))
{
    auto* button = view->findChild<QToolButton*>(buttonName);
    ASSERT_NE(button, nullptr);
    bool chosen = false;
    QTimer::singleShot(300, view, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* item : menu->actions())
            if (!chosen && item->property("action").toString() == action &&
                item->data().toLongLong() == data) {
                chosen = true;
                item->trigger();
            }
        menu->close();
    });
    QTimer::singleShot(3000, view, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    button->click();
    EXPECT_TRUE(chosen) << "no menu item " << action.toStdString();
}

TEST_F(AddrBookWindowTest, ABatchGroupChosenInThePaneMenuTakesOverTheTab)
{
    const ABObjectID batch = NightlyBatch({"One", "Two"});
    NWindowDocument* front = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    ASSERT_NE(front, nullptr);
    WndController* window = front->WC();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    NTabs* strip = window->iLTab();
    NBrowserView* view = strip->SelectedTab();
    NFileBrowser* files = view->FilePane();
    // A pane of the right strip, used below as one that the left strip does not know.
    NFileBrowser* other = window->iRTab()->SelectedTab()->FBrowser();
    const QString folderTitle = strip->TabBar()->tabText(strip->SelectedTabIndex());
    auto title = [&] { return strip->TabBar()->tabText(strip->SelectedTabIndex()); };

    ChooseFromPaneMenu(view, QStringLiteral("ABChosenBatch:"), batch);
    ASSERT_TRUE(view->InBatchMode());
    EXPECT_EQ(title(), "Nightly");
    EXPECT_EQ(view->iBBrowser()->Servers().size(), 2u);
    // Asked about the tab's file pane, the strip answers with the pane that now stands in its
    // place.
    EXPECT_EQ(strip->CurrentFBrowser(files), view->iBBrowser());
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return window->ActiveBrowser(1) == view->iBBrowser(); }))
        << "the window's left pane is the batch pane";
    // A pane the strip does not hold is left as it is.
    EXPECT_EQ(strip->CurrentFBrowser(other), other);
    EXPECT_EQ(strip->SwitchBrowser(other, nullptr), other);

    // Without a group the switch goes the other way, from the batch pane back to the file pane,
    // and returns the pane that is shown afterwards.
    EXPECT_EQ(strip->SwitchBrowser(view->iBBrowser(), nullptr), files);
    EXPECT_FALSE(view->InBatchMode());
    EXPECT_EQ(title(), folderTitle);
    EXPECT_EQ(strip->CurrentFBrowser(files), files);

    // The delayed switch takes its arguments as a list that must hold exactly a pane and a group
    // id. Lists of one or three are ignored. The valid one comes last, because it changes the
    // state that the other two must leave alone.
    struct Case {
        const char* name;
        QVariantList objects;
        bool batchMode;
    };
    // Held as a plain QObject pointer, since fromValue stores the static type and the receiver has
    // to find the type it asks for.
    QObject* pane = files;
    const Case cases[] = {
        {"one object", {QVariant::fromValue(pane)}, false},
        {"three objects", {QVariant::fromValue(pane), qint64(batch), qint64(batch)}, false},
        {"pane and group", {QVariant::fromValue(pane), qint64(batch)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        strip->DelayedSwitchBrowser(c.objects);
        EXPECT_EQ(view->InBatchMode(), c.batchMode);
        EXPECT_EQ(title(), c.batchMode ? QString("Nightly") : folderTitle);
    }
    window->close();
    WindowTestSupport::PumpFor(100);
}

// A server chosen from the batch view's own button connects the tab's file
// pane, and the tab shows that pane again.
TEST_F(AddrBookWindowTest, AServerChosenFromTheBatchViewsButtonShowsItsPane)
{
    const ABObjectID batch = NightlyBatch({"One"});
    // The address is a closed port: the test looks at which pane is shown, not at a connection
    // that succeeds.
    NServerNode s;
    s.name = "Elsewhere";
    s.address = "127.0.0.1:1";
    s.user = "me";
    const ABObjectID server = iBook->Store().InsertServer(s, iMy);
    WndController* window = NewWindow();
    ASSERT_NE(window, nullptr);
    NTabs* strip = window->iLTab();
    NBrowserView* view = strip->SelectedTab();
    ChooseFromPaneMenu(view, QStringLiteral("ABChosenBatch:"), batch);
    ASSERT_TRUE(view->InBatchMode());

    // The second button belongs to the batch view. The item's action is the one for a server, so
    // the tab has to leave the batch before the file pane can connect.
    ChooseFromPaneMenu(view, QStringLiteral("ABChosen:"), server, QStringLiteral("ABButton2"));
    EXPECT_FALSE(view->InBatchMode());
    EXPECT_TRUE(view->iView()->isVisibleTo(view));
    EXPECT_NE(strip->TabBar()->tabText(strip->SelectedTabIndex()), "Nightly");
    EXPECT_EQ(view->FBrowser(), view->FilePane());
    window->close();
    WindowTestSupport::PumpFor(100);
}

// The commands of the window (Select All...) follow the side the keyboard is
// on: a batch group chosen from the other side's button changes that side's
// pane only.
TEST_F(AddrBookWindowTest, ABatchGroupChosenOnTheOtherSideLeavesTheKeyboardsSideSelected)
{
    const ABObjectID batch = NightlyBatch({"One"});
    NWindowDocument* front = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    ASSERT_NE(front, nullptr);
    WndController* window = front->WC();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    NBrowserView* left = window->iLTab()->SelectedTab();
    NBrowserView* right = window->iRTab()->SelectedTab();
    NFileBrowser* rightFiles = right->FilePane();
    // The keyboard on the left side's list.
    window->activateWindow();
    // Focus alone does not prove that the window has noted the side, so the test waits until the
    // left pane counts as the selected one.
    left->Browser()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return window->SelectedBrowser() == left->FBrowser(); }));

    // The menu has closed and given the keyboard back when its item acts.
    const NBatchGroup group = NBatchGroupSource::GroupOf(iBook->Store(), batch);
    // Switches the right strip directly, which leaves the keyboard where it is, on the left list.
    window->iRTab()->SwitchBrowser(rightFiles, &group);
    ASSERT_TRUE(right->InBatchMode());
    WindowTestSupport::PumpFor(100); // the window learns of the new pane on the next turn
    // Side 2 is the right one. Its active pane must become the batch pane, while the selected pane
    // stays on the left.
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return window->ActiveBrowser(2) == right->iBBrowser(); }));
    EXPECT_EQ(window->SelectedBrowser(), left->FBrowser());

    window->iRTab()->SwitchBrowser(right->iBBrowser(), nullptr);
    WindowTestSupport::PumpFor(100);
    EXPECT_EQ(window->ActiveBrowser(2), rightFiles);
    EXPECT_EQ(window->SelectedBrowser(), left->FBrowser());
    // On the side used last the new pane is the selected one.
    window->SetActiveBrowser(right, 2);
    window->iRTab()->DelayedSwitchBrowser({QVariant::fromValue<QObject*>(rightFiles), qint64(batch)});
    WindowTestSupport::PumpFor(100);
    EXPECT_EQ(window->SelectedBrowser(), right->iBBrowser());
    window->close();
    WindowTestSupport::PumpFor(100);
}

// The local-favourites group lists the favourites as the side bar does,
// newest first; the options menu reverses the order and the Delete key
// removes a chosen favourite from the favourites alone.
TEST_F(AddrBookWindowTest, TheLocalFavouritesGroupListsArrangesAndRemovesThem)
{
    // The favourites get a defaults file of their own in the test's home. SetStores keeps pointers
    // to it and to the book's store, so they are withdrawn at the end, before this local is
    // destroyed.
    foundation::UserDefaults defaults(iSupport.iHome.File("favourites.plist"));
    NFavorites::SetStores(&defaults, &iBook->Store());
    NWindowFavors::Install();
    int refreshed = 0;
    // Counts how often the side bars would be told to rebuild themselves.
    NWindowFavors::FavorsChangedHook() = [&] { ++refreshed; };
    const QString alfa = QString::fromStdString(iSupport.iHome.File("Alfa ä"));
    const QString beta = QString::fromStdString(iSupport.iHome.File("Beta"));
    for (const QString& folder : {alfa, beta}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(NFavorites::AddLocalFavor(folder, QFileInfo(folder).fileName()));
    }
    // Keeps the rows whose address begins with the test's home; rfind from position 0 matches at
    // the start only. Other favourites in the group would make the comparison depend on the
    // machine.
    const auto favourites = [this] {
        QStringList names;
        for (int row = 0; row < iBook->ServerModel().rowCount(); ++row) {
            const auto entry = iBook->ServerModel().ServerAt(row);
            if (entry && entry->address.rfind(iSupport.iHome.path(), 0) == 0)
                names << QString::fromStdString(entry->name);
        }
        return names;
    };
    ASSERT_TRUE(iBook->SelectGroup(iBook->Store().GetEntryFromTable(AB_GROUP_LOCAL_FAVORITES)->id));
    // Alfa was added first and Beta second, so newest first puts Beta on top.
    EXPECT_EQ(favourites(), (QStringList{"Beta", "Alfa ä"}));

    QAction* reverse = nullptr;
    for (QAction* item : Form().iOptions->menu()->actions())
        if (item->text() == "Reverse Server Order") reverse = item;
    ASSERT_NE(reverse, nullptr);
    reverse->trigger();
    EXPECT_EQ(favourites(), (QStringList{"Alfa ä", "Beta"}));

    QAbstractItemView* list = Form().iABServers;
    // The row is searched by name, because the order has just been reversed and rows outside the
    // test's home may come before it.
    int row = 0;
    while (row < iBook->ServerModel().rowCount() && iBook->ServerModel().ServerAt(row)->name != "Alfa ä")
        ++row;
    const QRect rect = list->visualRect(iBook->ServerModel().index(row));
    // The Delete key must reach the list as it would from a keyboard, so the window is made active
    // and the list gets the focus after the click has chosen the row.
    iBook->Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(iBook->Window()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(favourites(), QStringList{"Beta"});
    EXPECT_FALSE(NFavorites::LocalFavorExists(alfa));
    EXPECT_TRUE(NFavorites::LocalFavorExists(beta));
    EXPECT_TRUE(QFileInfo(alfa).isDir()) << "the folder itself stays";
    // Adding the two folders and reversing the list did not call the hook; the removal did, once.
    EXPECT_EQ(refreshed, 1) << "the side bars are rebuilt";
    // Undoes the installation first and then the stores it works with, so that nothing refers to
    // this test's locals later.
    NWindowFavors::Uninstall();
    NFavorites::SetStores(nullptr, nullptr);
}

} // namespace
} // namespace tarvo::test
