// The observed-folders tab: the folder list and its right-hand views, the
// folder editor's action buttons, the server popup's protocol rules, the SSH
// key menu over a key store on disk, the address-book menu over a store of
// its own, and the summary line.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

#include <fstream>

#include "EServerProtocol.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NObservedFoldersView.h"
#include "addressbook/NPasswordTransformer.h"
#include "addressbook/NServiceHosts.h"
#include "sftp/NSshKeys.h"
#include "ui_FolderObserver.h"

using tarvo::foundation::SecretStore;

namespace {

class ObservedFoldersViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        iSecrets = std::make_unique<SecretStore>(
            SecretStore::Options{SecretStore::Mode::FileOnly, Path("secrets"), {}});
        iKeys = std::make_unique<NSshKeys>(NSshKeys::Options{Path("keys"), iSecrets.get()});
        NSshKeys::Install(iKeys.get());
        iBook = std::make_unique<NNewAddrBook>(NNewAddrBook::Options{Path("book"), iSecrets.get()});
        ASSERT_TRUE(iBook->Open());
        iBook->PrepareDB();
        iFolders = std::make_unique<NObservedFolders>(
            NObservedFolders::Options{nullptr, Path("ObservedFolders.dat"), iSecrets.get()});
        iParent = std::make_unique<QWidget>();
        iView = std::make_unique<NObservedFoldersView>(*iFolders, iBook.get(), iParent.get());
        iView->iBeep = [this] { ++iBeeps; };
    }
    void TearDown() override
    {
        iView.reset();
        iParent.reset();
        NSshKeys::Install(nullptr);
    }
    std::string Path(const std::string& name) const { return iDir.path().toStdString() + "/" + name; }
    std::string MakeDir(const std::string& name) const
    {
        QDir().mkpath(QString::fromStdString(Path(name)));
        return Path(name);
    }
    Ui::FolderObserver& ui() { return iView->Form(); }
    // A folder with one server, opened in the popup.
    NObsFolderServer& EditedServer()
    {
        iView->AddEmptyFolder();
        iView->FolderChosen(0, QString::fromStdString(MakeDir("out")));
        iFolders->iFolders().back()->iServers.emplace_back();
        iView->Servers().Rearrange();
        iView->EditServer(0);
        return *iView->PopoverServer();
    }
    long StoreKey(const std::string& name)
    {
        const std::string file = Path(name + ".key");
        std::ofstream(file)
            << "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n";
        long id = 0;
        EXPECT_TRUE(iKeys->StoreKey(file, "", name, &id));
        return id;
    }
    ABObjectID AddServer(ABObjectID group, const std::string& name, int protocol, const std::string& pass)
    {
        NServerNode s;
        s.name = name;
        s.address = name + ".test";
        s.user = "joe";
        s.rfolder = "/in";
        s.protocol = protocol;
        s.passive = false;
        ABObjectID id = iBook->InsertServer(s, group);
        iBook->SetPass(id, pass);
        return id;
    }
    static std::vector<QAction*> Items(QMenu* menu)
    {
        std::vector<QAction*> out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) out.push_back(a);
        return out;
    }

    QTemporaryDir iDir;
    std::unique_ptr<SecretStore> iSecrets;
    std::unique_ptr<NSshKeys> iKeys;
    std::unique_ptr<NNewAddrBook> iBook;
    std::unique_ptr<NObservedFolders> iFolders;
    std::unique_ptr<QWidget> iParent;
    std::unique_ptr<NObservedFoldersView> iView;
    int iBeeps = 0;
};

TEST_F(ObservedFoldersViewTest, NewRowOpensEditorChosenFolderNamesItRemovingLastShowsMessage)
{
    EXPECT_EQ(ui().iOFMessage->text(),
              QStringLiteral("Add a folder with the + button: its new files are uploaded to "
                             "the servers you give it."));
    iView->AddEmptyFolder();
    ASSERT_EQ(iView->Folders().rowCount(), 1);
    EXPECT_EQ(iView->SelectedRow(), 0);
    EXPECT_FALSE(ui().iEditOFView->isHidden());
    EXPECT_TRUE(ui().iOFMessage->isHidden());

    const std::string out = MakeDir("outgoing");
    iView->FolderChosen(0, QString::fromStdString(out));
    EXPECT_EQ(iFolders->iFolders()[0]->iName.value_or(""), "outgoing");
    EXPECT_EQ(iFolders->iFolders()[0]->iFolder.value_or(""), out);
    EXPECT_EQ(iView->Folders().index(0, NOFFolderModel::kName).data().toString(), QStringLiteral("outgoing"));
    // A record already named keeps its name.
    iFolders->iFolders()[0]->iName = "Photos";
    iView->FolderChosen(0, QString::fromStdString(MakeDir("other")));
    EXPECT_EQ(iFolders->iFolders()[0]->iName.value_or(""), "Photos");
    // The move-to folder takes the path without renaming.
    iView->FolderChosen(9, QString::fromStdString(MakeDir("done")));
    EXPECT_EQ(iFolders->iFolders()[0]->iMovetoFolder.value_or(""), Path("done"));
    EXPECT_EQ(iFolders->iFolders()[0]->iName.value_or(""), "Photos");

    // Closing the editor shows the log over it; removing the row closes both.
    iView->CloseEditView();
    EXPECT_TRUE(ui().iEditOFView->isHidden());
    EXPECT_FALSE(ui().iLogOFView->isHidden());
    iView->RemoveFolder(0);
    EXPECT_EQ(iView->Folders().rowCount(), 0);
    EXPECT_EQ(iView->SelectedRow(), -1);
    EXPECT_TRUE(ui().iLogOFView->isHidden());
    EXPECT_TRUE(ui().iEditOFView->isHidden());
    EXPECT_FALSE(ui().iOFMessage->isHidden());
    EXPECT_EQ(iView->SummaryText(),
              QStringLiteral("Add a folder with the + button: its new files are uploaded to "
                             "the servers you give it."));
    EXPECT_EQ(ui().iOFMessage->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

TEST_F(ObservedFoldersViewTest, RemovingMovesSelectionToNextThenPrevious)
{
    for (const char* name : {"a", "b", "c"}) {
        iView->AddEmptyFolder();
        iView->FolderChosen(0, QString::fromStdString(MakeDir(name)));
    }
    iView->RemoveFolder(1);
    EXPECT_EQ(iView->SelectedRow(), 1);
    EXPECT_EQ(iView->Folders().FolderAt(1)->iName.value_or(""), "c");
    iView->RemoveFolder(1);
    EXPECT_EQ(iView->SelectedRow(), 0);
    EXPECT_EQ(iView->Folders().FolderAt(0)->iName.value_or(""), "a");
    // The menu's remove item (tag 1) needs a row.
    QMenu* menu = iView->ActionsMenu();
    EXPECT_TRUE(Items(menu)[0]->isEnabled());
    iView->RemoveFolder(0);
    menu = iView->ActionsMenu();
    EXPECT_EQ(Items(menu)[0]->data().toInt(), 1);
    EXPECT_FALSE(Items(menu)[0]->isEnabled());
}

TEST_F(ObservedFoldersViewTest, ActionButtonsSetActionAndMoveToControls)
{
    iView->AddEmptyFolder();
    NObsFolder& f = *iFolders->iFolders()[0];
    struct Case {
        int tag;
        int64_t action;
        bool moveTo;
    };
    for (const Case c :
         {Case{3, OF_ACTION_MOVE, true}, Case{2, OF_ACTION_TRASH, false}, Case{1, OF_ACTION_NONE, false}}) {
        SCOPED_TRACE(c.tag);
        iView->CheckboxPressed(c.tag);
        EXPECT_EQ(f.iAction.value_or(-1), c.action);
        EXPECT_EQ(ui().iMovetoBtn->isEnabled(), c.moveTo);
        EXPECT_EQ(ui().iMovetoField->isEnabled(), c.moveTo);
        EXPECT_EQ(ui().iMovetoBtn->property("tag").toInt(), 9);
        EXPECT_EQ(ui().iMovetoField->property("tag").toInt(), 10);
        // Opening the editor again shows the record's action.
        iView->Edit(0);
        EXPECT_TRUE(ui().iLeaveBtn->isChecked() == (c.tag == 1) &&
                    ui().iTrashBtn->isChecked() == (c.tag == 2) &&
                    ui().iMoveBtn->isChecked() == (c.tag == 3));
        EXPECT_EQ(ui().iMovetoBtn->isEnabled(), c.moveTo);
    }
}

TEST_F(ObservedFoldersViewTest, ProtocolRules)
{
    tarvo::foundation::UserDefaults::Standard().SetString("s3Host", "");
    NObsFolderServer& server = EditedServer();
    struct Case {
        int protocol;
        bool passive, keyButton, user, path, addressEditable;
        std::string host; // empty: the typed address stays
        const char* label;
    };
    const Case cases[] = {
        {PROTOCOL_FTP, true, false, true, true, true, "", "Password:"},
        {PROTOCOL_SFTP, false, true, true, true, true, "", "Password:"},
        {PROTOCOL_FTPS, true, false, true, true, true, "", "Password:"},
        {PROTOCOL_WEBDAV, false, false, true, true, true, "", "Password:"},
        {PROTOCOL_IDISK, false, false, true, true, true, NServiceHosts::PresetHost(PROTOCOL_IDISK),
         "Password:"},
        {PROTOCOL_S3, false, false, true, true, false, NServiceHosts::PresetHost(PROTOCOL_S3), "Secret key:"},
        {PROTOCOL_YOUTUBE, false, false, false, false, false, NServiceHosts::PresetHost(PROTOCOL_YOUTUBE),
         "Password:"},
        {PROTOCOL_GDRIVE, false, false, false, true, false, NServiceHosts::PresetHost(PROTOCOL_GDRIVE),
         "Password:"},
        {PROTOCOL_DROPBOX, false, false, false, true, false, NServiceHosts::PresetHost(PROTOCOL_DROPBOX),
         "Password:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        ui().iHost2->setText(QStringLiteral("typed.test"));
        ui().iPath->setText(QStringLiteral("/upload"));
        ui().iProtocolCombo->setCurrentIndex(ui().iProtocolCombo->findData(c.protocol));
        iView->ProtocolSet();
        EXPECT_EQ(ui().iPassive->isEnabled(), c.passive);
        EXPECT_EQ(ui().iUser->isEnabled(), c.user);
        EXPECT_EQ(ui().iPassword->isEnabled(), c.user);
        EXPECT_EQ(ui().iPath->isEnabled(), c.path);
        EXPECT_EQ(ui().iPath->text().isEmpty(), c.protocol == PROTOCOL_YOUTUBE);
        EXPECT_EQ(!ui().iHost2->isReadOnly(), c.addressEditable);
        EXPECT_EQ(ui().iHost2->text().toStdString(), c.host.empty() ? "typed.test" : c.host);
        EXPECT_EQ(ui().iPasswordLabel->text().toStdString(), c.label);
        bool keyButton = false;
        for (QAction* a : ui().iPassword->actions())
            if (a->data().toInt() == NObservedFoldersView::kKeyButton) keyButton = a->isVisible();
        EXPECT_EQ(keyButton, c.keyButton);
        // The entry follows what the popup shows.
        EXPECT_EQ(server.iProt, c.protocol);
        EXPECT_EQ(server.iAddress, ui().iHost2->text().toStdString());
    }
}

TEST_F(ObservedFoldersViewTest, KeyMenuListsStoredKeysAndKeyButtonDropsAShownKey)
{
    NObsFolderServer& server = EditedServer();
    ui().iProtocolCombo->setCurrentIndex(ui().iProtocolCombo->findData(PROTOCOL_SFTP));
    iView->ProtocolSet();

    // Without keys: only the edit item.
    std::unique_ptr<QMenu> empty(iView->GetButtonMenuFor(NObservedFoldersView::kKeyButton));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title(), QStringLiteral("sshKeyMenu2"));
    ASSERT_EQ(empty->actions().size(), 1);
    EXPECT_EQ(empty->actions()[0]->text(), QStringLiteral("Edit Keys…"));

    const long first = StoreKey("deploy");
    const long second = StoreKey("backup");
    std::unique_ptr<QMenu> menu(iView->GetButtonMenuFor(NObservedFoldersView::kKeyButton));
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("deploy"));
    EXPECT_EQ(menu->actions()[2]->data().toLongLong(), first);
    EXPECT_EQ(menu->actions()[3]->text(), QStringLiteral("backup"));

    menu->actions()[3]->trigger();
    EXPECT_TRUE(iView->ShowsSshKey());
    EXPECT_EQ(ui().iSshKeyField->text(), QStringLiteral("backup"));
    EXPECT_EQ(server.iPassword, NSshKeyPassword::SshKeyWithId(second));
    EXPECT_EQ(ui().iPasswordLabel->text(), QStringLiteral("SSH key:"));
    EXPECT_TRUE(ui().iPassword->isHidden());

    // The popup opened again on that entry shows the key.
    iView->ClosePopover();
    iView->EditServer(0);
    EXPECT_TRUE(iView->ShowsSshKey());
    EXPECT_EQ(ui().iSshKeyField->text(), QStringLiteral("backup"));

    // The key button while a key shows: no menu, an empty password.
    EXPECT_EQ(iView->GetButtonMenuFor(NObservedFoldersView::kKeyButton), nullptr);
    EXPECT_FALSE(iView->ShowsSshKey());
    EXPECT_TRUE(iView->PopoverServer()->iPassword.empty());
    EXPECT_TRUE(ui().iPassword->text().isEmpty());
    EXPECT_EQ(ui().iPasswordLabel->text(), QStringLiteral("Password:"));

    // A key marker whose key is gone shows the password field.
    iView->PopoverServer()->iPassword = NSshKeyPassword::SshKeyWithId(first + 1000);
    iView->ProtocolSet();
    EXPECT_FALSE(iView->ShowsSshKey());
}

TEST_F(ObservedFoldersViewTest, AddressBookMenuWithOneGroupAndWithSeveral)
{
    NObsFolderServer& server = EditedServer();
    const ABObjectID my = iBook->GetEntryFromTable(AB_GROUP_MY_SERVERS)->id;
    const ABObjectID ftp = AddServer(my, "alpha", PROTOCOL_FTP, "s3cret");
    AddServer(my, "beta", PROTOCOL_SFTP, "other");

    // One user group: its servers directly.
    std::unique_ptr<QMenu> menu(iView->GetButtonMenuFor(NObservedFoldersView::kAddressButton));
    EXPECT_EQ(menu->title(), QStringLiteral("oFoldersMenuS"));
    auto items = Items(menu.get());
    ASSERT_EQ(items.size(), 2u);
    QAction* alpha = items[0]->text() == QStringLiteral("alpha") ? items[0] : items[1];
    EXPECT_EQ(alpha->data().toLongLong(), ftp);

    // Choosing one copies its record, the password as its reference.
    alpha->trigger();
    EXPECT_EQ(server.iAddress, "alpha.test");
    EXPECT_EQ(server.iUser, "joe");
    EXPECT_EQ(server.iPath, "/in");
    EXPECT_EQ(server.iProt, PROTOCOL_FTP);
    EXPECT_FALSE(server.iPassive);
    EXPECT_TRUE(SecretStore::IsReference(server.iPassword)) << server.iPassword;
    EXPECT_EQ(ui().iPassword->text().toStdString(), server.iPassword);
    EXPECT_NE(server.iPassword, "s3cret");
    EXPECT_EQ(ui().iProtocolCombo->currentData().toInt(), PROTOCOL_FTP);
    EXPECT_TRUE(ui().iPassive->isEnabled());

    // Several groups (batch groups left out): one submenu per group.
    const ABObjectID work = iBook->NewGroupWithName("Work");
    AddServer(work, "gamma", PROTOCOL_WEBDAV, "x");
    iBook->NewBatchWithName("Batch");
    menu.reset(iView->GetButtonMenuFor(NObservedFoldersView::kAddressButton));
    EXPECT_EQ(menu->title(), QStringLiteral("oFoldersMenuG"));
    items = Items(menu.get());
    ASSERT_EQ(items.size(), 2u);
    QMenu* workMenu = nullptr;
    for (QAction* a : items) {
        ASSERT_NE(a->menu(), nullptr);
        if (a->text() == QStringLiteral("Work")) workMenu = a->menu();
    }
    ASSERT_NE(workMenu, nullptr);
    ASSERT_EQ(Items(workMenu).size(), 1u);
    Items(workMenu)[0]->trigger();
    EXPECT_EQ(server.iAddress, "gamma.test");
    EXPECT_EQ(server.iProt, PROTOCOL_WEBDAV);
    EXPECT_FALSE(ui().iPassive->isEnabled());
}

TEST(ObservedFoldersLog, WhyAServerDidNotGetAFileFollowsItsStatus)
{
    std::deque<NOFLogFile> log{NOFLogFile::LogFilename("a.dat", 2, 'N', 1),
                               NOFLogFile::LogFilename("b.dat", 3, 'N', 1)};
    log[0].iStatus = OF_LOG_ERROR;
    log[0].iProblem = "The secret store refused the password of me@host";
    NOFLogModel model;
    model.SetLog(&log);
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(),
              QStringLiteral("Error: The secret store refused the password of me@host"));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ToolTipRole).toString(),
              QStringLiteral("The secret store refused the password of me@host"));
    EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), QStringLiteral("Waiting"));
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::ToolTipRole).isValid());
}

// A folder added is observed from the moment it has a ready server, without
// a separate press of Observe; the button shows it.
TEST_F(ObservedFoldersViewTest, AnAddedFolderIsObservedOnceItHasAServer)
{
    tarvo::foundation::UserDefaults::Standard().SetBool("isObserverActive", false);
    iView->AddEmptyFolder();
    const std::string out = MakeDir("lähtevät");
    iView->FolderChosen(0, QString::fromStdString(out));
    NObsFolderServer s;
    s.iAddress = "127.0.0.1";
    s.iUser = "u";
    s.iPassword = "p";
    iFolders->iFolders()[0]->iServers.push_back(s);
    iView->CloseEditView();
    EXPECT_TRUE(iFolders->IsActive());
    EXPECT_EQ(iFolders->WatchedPaths(), std::vector<std::string>{out});
    EXPECT_TRUE(ui().iOFBtn->isChecked());
    // Switched off by hand, it stays off.
    ui().iOFBtn->click();
    EXPECT_FALSE(iFolders->IsActive());
    iView->Edit(0);
    iView->CloseEditView();
    EXPECT_FALSE(iFolders->IsActive());
    EXPECT_TRUE(iFolders->WatchedPaths().empty());
}

TEST_F(ObservedFoldersViewTest, SummaryTexts)
{
    iView->AddEmptyFolder();
    iFolders->iFolders()[0]->iFolder.reset();
    iFolders->UpdateFolders();
    iView->UpdateSummary();
    EXPECT_EQ(iView->SummaryText(), QStringLiteral("No Observed Folders"));
    EXPECT_EQ(ui().iOFMessage->alignment() & Qt::AlignLeft, Qt::AlignLeft);

    // Watched folders are listed, one or several.
    iFolders->SetActive(true);
    std::vector<std::string> paths;
    for (const char* name : {"one", "two"}) {
        NObsFolder* f = iFolders->AddFolder(MakeDir(name));
        ASSERT_NE(f, nullptr);
        NObsFolderServer s;
        s.iAddress = "127.0.0.1";
        s.iUser = "u";
        s.iPassword = "p";
        f->iServers.push_back(s);
        paths.push_back(*f->iFolder);
        iFolders->UpdateFolders();
        iView->UpdateSummary();
        if (paths.size() == 1) {
            EXPECT_EQ(iView->SummaryText(),
                      QStringLiteral("1 Observed Folder:\n\n%1").arg(QString::fromStdString(paths[0])));
        }
    }
    if (iFolders->CanWatchFolders()) {
        EXPECT_EQ(iView->SummaryText(),
                  QStringLiteral("2 Observed Folders:\n\n%1\n%2")
                      .arg(QString::fromStdString(paths[0]), QString::fromStdString(paths[1])));
    }
    iFolders->SetActive(false);
}

} // namespace
