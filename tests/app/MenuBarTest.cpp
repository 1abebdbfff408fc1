// The menu bar built from its table: every item against every kind of pane
// (enabled, title and check mark as validation says; commands still to come
// disabled), the table's actions against the commands that exist, the
// controller's own items, and real connection windows (a local pane, a
// loopback vsftpd pane) reached through the menus and their shortcuts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QLabel>
#include <QTreeView>
#include <QMenu>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>

#include "EServerProtocol.h"
#include "FileInfoClass.h"
#include "FtpPeer.h"
#include "Localization.h"
#include "MenuValidation.h"
#include "NAbout.h"
#include "NCrashLog.h"
#include "NMain.h"
#include "NMenuTable.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "addressbook/NQuickConn.h"
#include "addressbook/NRendezvous.h"
#include "platform/ui/PSheet.h"
#include "services/NDownloadItem.h"
#include "browser/NTypeHeadOutline.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "tests/platformui/UiTestApp.h"
#include "tests/services/FtpDesktop.h"
#include "tests/services/IdleTransferManager.h"
#include "tests/window/WindowTestSupport.h"
#include "ui_Bonjour.h"
#include "ui_QConnect.h"
#include "window/NWindowCommands.h"
#include "transfers/NMTM.h"
#include "transfers/NMTMWindow.h"
#include "transfers/NObservedFolders.h"

namespace tarvo::test {
namespace {

using foundation::UserDefaults;

// The two entries live as long as the program, because the facts built below keep only pointers to
// them in their list of chosen rows.
const FileInfoClass kFile("a.txt", 3, 0, UTCDateTime{}, nullptr, nullptr, nullptr);
const FileInfoClass kLocalFile("/tmp/a.txt", "a.txt", 3, 0, UTCDateTime{}, nullptr, 0);

// Looks up a title in the same way as the program and fills in the application's name, so the
// tests compare with the localized text and do not repeat it.
QString Text(const char* key)
{
    return QString::fromStdString(PLocalization::LookupUTF8(key))
        .replace("#AppName", QGuiApplication::applicationDisplayName());
}

// The command name is stored on the item as a dynamic property. Items without one, such as
// separators, give an empty string, and the helpers use that to leave them out.
std::string ActionOf(const QAction* item)
{
    return item->property("menuAction").toString().toStdString();
}

// Every item of the bar that runs a command, submenus included.
std::vector<QAction*> Items(const QList<QMenu*>& menus)
{
    std::vector<QAction*> items;
    // A list of menus still to be visited, taken from the end, so the items do not come in the
    // order of the bar. An item that opens a submenu and also has a command is both followed and
    // collected.
    std::vector<QMenu*> open(menus.begin(), menus.end());
    while (!open.empty()) {
        QMenu* menu = open.back();
        open.pop_back();
        for (QAction* item : menu->actions()) {
            if (item->menu()) open.push_back(item->menu());
            if (!ActionOf(item).empty()) items.push_back(item);
        }
    }
    return items;
}

// Walks up the parents to the nearest menu. An item in a submenu gives that submenu and not the
// title above it, which matters because validation works on one menu at a time. Null means that no
// menu owns the item.
QMenu* MenuOf(const QAction* item)
{
    for (QObject* p = item->parent(); p; p = p->parent())
        if (auto* menu = qobject_cast<QMenu*>(p)) return menu;
    return nullptr;
}

// The name ties a row of the case table to its facts and labels failures.
struct SPaneKind {
    const char* name;
    SMenuFacts facts;
};

// Describes a connected server pane with one chosen row out of three, a local pane opposite and a
// folder to download into. Callers vary only the protocol and the path.
SMenuFacts Remote(int32_t protocol, const char* path)
{
    SMenuFacts f;
    f.pane.type = 1;
    f.pane.protocol = protocol;
    f.hasServerRecord = true;
    f.rows = {&kFile};
    f.rowCount = 3;
    f.deleteFunction = 1;
    f.remotePath = path;
    // True only for S3 at "/", where the entries are buckets. YouTube is also built with "/" and
    // stays false, as does a deeper S3 path.
    f.s3AtRoot = protocol == PROTOCOL_S3 && std::string(path) == "/";
    f.leftRemote = true;
    f.oppositeLocal = true;
    f.defDownPath = "/tmp";
    f.upEnabled = true;
    return f;
}

// Five panes with different abilities and one set of facts without a pane. The local pane has a
// current folder and no server record; the last one leaves the other facts at their initial
// values.
std::vector<SPaneKind> PaneKinds()
{
    SMenuFacts local;
    local.pane.type = 2;
    local.rows = {&kLocalFile};
    local.rowCount = 3;
    local.deleteFunction = 1;
    local.hasCurrentFolder = true;
    local.upEnabled = true;
    local.oppositeLocal = true;
    SMenuFacts none;
    none.hasPane = false;
    return {{"local", local},
            {"FTP", Remote(PROTOCOL_FTP, "/pub")},
            {"SFTP", Remote(PROTOCOL_SFTP, "/home")},
            {"S3 root", Remote(PROTOCOL_S3, "/")},
            {"YouTube", Remote(PROTOCOL_YOUTUBE, "/")},
            {"no pane", none}};
}

using FakeTransferManager = tarvo::test::IdleTransferManager;

// Builds the application controller with preferences, a file-based secret store and an idle
// transfer manager, then takes the menus from it. Tests can hand in facts of their own or open
// real windows.
class MenuBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is made first, since the secret store is told to keep its file there.
        mkdir(iSupport.iHome.File("data").c_str(), 0700);
        iSecrets = std::make_unique<foundation::SecretStore>(foundation::SecretStore::Options{
            foundation::SecretStore::Mode::FileOnly, iSupport.iHome.File("data"), nullptr});
        UserDefaults& defaults = UserDefaults::Standard();
        // Other tests keep their own values in the shared defaults file.
        for (const char* key :
             {"manualPage", "productPage", "supportPage", "transferType", "ReportMailHost", "SupportMailbox"})
            defaults.Remove(key);
        NPrefs::Initialize(defaults);
        NPrefs::Options options;
        options.secrets = iSecrets.get();
        iPrefs = std::make_unique<NPrefs>(defaults, options);
        NMainServices services;
        // The plain pointer is taken before ownership passes to the services and then to the
        // controller. It is valid only as long as that controller lives.
        auto tm = std::make_unique<FakeTransferManager>();
        iTM = tm.get();
        services.transferManager = std::move(tm);
        iMain = std::make_unique<NMain>(defaults, std::move(services));
        // Set by hand because the normal start does not run here. While it is false, validation
        // disables all the items and nothing could be tried.
        iMain->iStarted = true;
        // Collects the addresses as text in place of opening them, so the pages used in the tests
        // are not fetched and no browser starts.
        iMain->iOpenUrlHook = [this](const QUrl& url) { iOpened.push_back(url.toString()); };
        iMenus = iMain->MainMenus();
    }
    void TearDown() override
    {
        // Windows are closed and given time to finish their pending work while the controller, the
        // preferences and the secret store still exist. Only then does the controller go, followed
        // by the preferences.
        for (MyDocument* document : MyDocumentController::Shared().documents())
            if (QWidget* window = document->Window()) window->close();
        WindowTestSupport::PumpFor(200);
        NDocument::sTransferManagerOverride = nullptr;
        iMain.reset();
        iPrefs.reset();
    }

    // Searches the submenus too, because findChild goes down through all children. It returns null
    // when no menu has the name.
    QAction* Item(const char* objectName) const
    {
        for (QMenu* menu : iMenus)
            if (auto* item = menu->findChild<QAction*>(objectName)) return item;
        return nullptr;
    }
    // Several items share one command and differ only by tag, such as the two transfer modes. An
    // item without a tag reads as 0, so 0 is the tag to ask for when a command has a single item.
    QAction* Item(std::string_view action, int tag) const
    {
        for (QAction* item : Items(iMenus))
            if (ActionOf(item) == action && item->data().toInt() == tag) return item;
        return nullptr;
    }
    // Validates the item's menu (with the facts given, else the window's).
    QAction* Validated(QAction* item, const SMenuFacts* facts = nullptr)
    {
        // The whole menu that holds the item is validated, so its neighbours change state as well.
        // A null item passes through unchanged, which leaves the caller to assert on it.
        if (item) iMain->ValidateMenu(MenuOf(item), facts);
        return item;
    }
    // A real connection window made the program's way, with its menu bar.
    WndController* OpenWindow()
    {
        // Goes through the document controller, so the window is registered as one made by the
        // user would be. It is then activated, because the front window decides which pane the
        // menus act on. Null means that no connection window came up.
        MyDocumentController::Shared().newDocument();
        NWindowDocument* front = NWindowDocument::FrontWindow();
        if (!front || !front->WC()) return nullptr;
        WndController* window = front->WC();
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
        return window;
    }

    WindowTestSupport iSupport;
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<NPrefs> iPrefs;
    std::unique_ptr<NMain> iMain;
    FakeTransferManager* iTM = nullptr;
    QList<QMenu*> iMenus;
    std::vector<QString> iOpened;
};

TEST_F(MenuBar, HasTheMenusALinuxUserExpectsInOrder)
{
    QStringList titles;
    for (QMenu* menu : iMenus)
        titles << menu->title();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "&Go", "&Commands", "&Window", "&Help"}));
    // The tags the commands and the check marks read.
    EXPECT_EQ(iMenus[2]->menuAction()->data().toInt(), 3);
    EXPECT_EQ(iMenus[3]->menuAction()->data().toInt(), 4);
    auto* type = iMenus[4]->findChild<QMenu*>("TransferTypeMenu");
    ASSERT_NE(type, nullptr) << "no transfer-mode submenu in Commands";
    EXPECT_EQ(type->menuAction()->data().toInt(), 7);
    EXPECT_EQ(iMenus[4]->menuAction()->data().toInt(), 6);
    EXPECT_TRUE(iMenus[4]->actions().contains(type->menuAction()));
    ASSERT_NE(Item("NewFolder:", 17), nullptr);
    // These two commands must have no item in this bar, even though the others around them do.
    EXPECT_EQ(Item("BurnFiles:", 0), nullptr);
    EXPECT_EQ(Item("AddWF:", 0), nullptr);
    // "#AppName" became the display name.
    for (QAction* item : Items(iMenus))
        EXPECT_FALSE(item->text().contains("#AppName")) << item->text().toStdString();
    EXPECT_EQ(Item("QuitAction")->text(), "&Quit " + QGuiApplication::applicationDisplayName());
}

// An item whose command neither the controller nor the window table knows would do nothing when
// chosen, so a new entry in the menu table needs a command in one of the two.
TEST_F(MenuBar, EveryActionHasACommand)
{
    for (QAction* item : Items(iMenus)) {
        const std::string action = ActionOf(item);
        EXPECT_TRUE(NMain::HasMainCommand(action) || FindWindowCommand(action) != nullptr)
            << action << " has no command";
    }
}

// Every item against every kind of pane: the bar shows what validation says.
TEST_F(MenuBar, EveryItemFollowsValidationForEveryKindOfPane)
{
    for (const SPaneKind& kind : PaneKinds()) {
        // Validates the titles of the bar first. The transfer-mode submenu is a menu of its own
        // and is validated separately below, when one of its items comes up.
        for (QMenu* menu : iMenus)
            iMain->ValidateMenu(menu, &kind.facts);
        for (QAction* item : Items(iMenus)) {
            if (QMenu* sub = MenuOf(item);
                sub && sub->menuAction()->data().toInt() == NMenuTable::kTransferType)
                iMain->ValidateMenu(sub, &kind.facts);
            const std::string action = ActionOf(item);
            const int tag = item->data().toInt();
            SCOPED_TRACE(std::string(kind.name) + ": " + action + " " + std::to_string(tag));
            // The answer is taken from the validation function directly, so the test compares what
            // the bar shows with the rule and holds no second list of expected states.
            const SMenuAnswer answer = ValidateMenuAction(action, tag, kind.facts);
            const bool own = NMain::HasMainCommand(action);
            const bool offered = own || FindWindowCommand(action);
            // An item needs a command before anything else. The controller's own commands are then
            // enabled when there is no pane, whatever the answer says; in the other cases the
            // answer decides. "Terminate:" without a pane is therefore enabled, and a pane command
            // is not.
            bool enabled = offered && (own && !kind.facts.hasPane ? true : answer.enabled);
            if (action == "ZEMBonline:" || action == "AskForSupport:" || action == "ReportBugs:")
                enabled = false; // no page address or report relay is set
            EXPECT_EQ(item->isEnabled(), enabled);
            // A title is compared only when validation names one; otherwise the item keeps the
            // title from the table.
            if (answer.titleKey) {
                EXPECT_EQ(item->text(), Text(answer.titleKey));
            }
            if (action == "SynchroBrowse:") {
                EXPECT_EQ(item->isChecked(), answer.checked);
            }
        }
    }
}

// What a user sees on each kind of pane, item by item.
TEST_F(MenuBar, ItemsOnEachKindOfPane)
{
    struct SCase {
        const char* kind;
        std::string_view action;
        int tag;
        bool enabled;
        const char* title; // the title key shown, or null
    };
    // Fixed expectations, independent of the validation function used above. The same item can
    // change its title with the pane: "GoToFolder:" with tag 2 reads one way on a local pane and
    // another on FTP.
    const SCase cases[] = {
        {"local", "DeleteItem:", 0, true, "MenuDelete"},
        {"local", "DisconnectFtp:", 0, false, nullptr},
        {"local", "RenameItem:", 0, true, nullptr},
        {"local", "GoToFolder:", 2, true, "CompCombo"},
        {"local", "SelectItems:", 3, true, nullptr},
        {"FTP", "DisconnectFtp:", 0, true, nullptr},
        {"FTP", "GoToFolder:", 2, true, "RootFoldName"},
        {"FTP", "GoToFolder:", 4, false, nullptr}, // standard folders: local panes only
        {"FTP", "RenameItem:", 0, true, nullptr},
        {"SFTP", "DeleteItem:", 0, true, "MenuDelete"},
        {"S3 root", "RenameItem:", 0, false, nullptr},
        {"S3 root", "NewFolder:", 17, true, "NewBucket1"},
        {"YouTube", "DeleteItem:", 0, false, nullptr},
        {"YouTube", "DisconnectFtp:", 0, true, nullptr},
        {"no pane", "DeleteItem:", 0, false, nullptr},
        {"no pane", "ShowTrace:", 4, true, nullptr},
        {"no pane", "ShowTM:", 0, true, nullptr},
        {"no pane", "NewDocument:", 0, true, nullptr},
        {"no pane", "Terminate:", 0, true, nullptr},
        {"no pane", "SetTransferType:", 2, true, nullptr},
    };
    // Kept in a variable for the whole loop, because the cases below refer to its elements and to
    // the facts inside them.
    const std::vector<SPaneKind> kinds = PaneKinds();
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + ": " + std::string(c.action));
        // The result is used without a check, so the kind in each row has to be spelled exactly as
        // in PaneKinds.
        const SPaneKind& kind = *std::find_if(
            kinds.begin(), kinds.end(), [&](const SPaneKind& k) { return k.name == std::string(c.kind); });
        QAction* item = Validated(Item(c.action, c.tag), &kind.facts);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isEnabled(), c.enabled);
        if (c.title) {
            EXPECT_EQ(item->text(), Text(c.title));
        }
    }
}

// Covers the controller's own items too. Quit and New are enabled without a pane once the start is
// over, but not before.
TEST_F(MenuBar, NothingBeforeTheStartFinished)
{
    iMain->iStarted = false;
    SMenuFacts none;
    none.hasPane = false;
    for (QAction* item : Items(iMenus)) {
        iMain->ValidateMenu(MenuOf(item), &none);
        EXPECT_FALSE(item->isEnabled()) << ActionOf(item);
    }
}

// Without a manual the help items open the README installed with the
// program (F1 among them); an item with nothing to open is not shown.
TEST_F(MenuBar, PageItemsOpenTheirSettingTheReadmeOrAreNotShown)
{
    SMenuFacts none;
    none.hasPane = false;
    // The canonical path resolves the ".." and is empty when the file does not exist. The
    // assertion that follows then stops the test, so a missing README is not mistaken for a wrong
    // address.
    const QString readme =
        QUrl::fromLocalFile(QFileInfo(QString::fromStdString(PLocalization::ResourcesDir() + "/../README.md"))
                                .canonicalFilePath())
            .toString();
    ASSERT_TRUE(readme.endsWith("/README.md")) << readme.toStdString();
    EXPECT_EQ(Item("ShowHelp:", 0)->shortcut(), QKeySequence(Qt::Key_F1));
    for (std::string_view action : {"ShowManual:", "ShowHelp:", "OpenHelpAnchor:"}) {
        QAction* item = Validated(Item(action, 0), &none);
        ASSERT_TRUE(item && item->isEnabled() && item->isVisible()) << action;
        item->trigger();
    }
    // All three help items fall back to the same file, one opening for each trigger. The list is
    // cleared afterwards so the second half counts only its own pages.
    EXPECT_EQ(iOpened, (std::vector<QString>{readme, readme, readme}));
    iOpened.clear();
    for (std::string_view action : {"ZEMBonline:", "AskForSupport:", "ReportBugs:"}) {
        QAction* item = Validated(Item(action, 0), &none);
        ASSERT_TRUE(item) << action;
        EXPECT_FALSE(item->isVisible()) << action;
    }
    // One setting brings one item back. It is removed again at once, because the same item must be
    // hidden later although the manual's address is set by then.
    iMain->Defaults().SetString("productPage", "http://127.0.0.1:9/product.html");
    EXPECT_TRUE(Validated(Item("ZEMBonline:", 0), &none)->isVisible());
    iMain->Defaults().Remove("productPage");

    iMain->Defaults().SetString("manualPage", "http://127.0.0.1:9/manual.html");
    for (std::string_view action : {"ShowManual:", "ShowHelp:", "OpenHelpAnchor:"}) {
        QAction* item = Validated(Item(action, 0), &none);
        ASSERT_TRUE(item && item->isEnabled()) << action;
        item->trigger();
    }
    EXPECT_FALSE(Validated(Item("ZEMBonline:", 0), &none)->isEnabled()); // its own setting is empty
    EXPECT_FALSE(Item("ZEMBonline:", 0)->isVisible());
    // The first two items open the page as it is set. The third adds an anchor to it, which shows
    // that the anchor is joined to the address and does not replace it.
    EXPECT_EQ(iOpened,
              (std::vector<QString>{"http://127.0.0.1:9/manual.html", "http://127.0.0.1:9/manual.html",
                                    "http://127.0.0.1:9/manual.html#Bqconn"}));
    iMain->Defaults().Remove("manualPage");
}

// Help > Report a Problem opens the report window once a relay and a
// mailbox are set; a second time brings the same window to the front.
TEST_F(MenuBar, ReportItemOpensTheReportWindowOnceARelayIsSet)
{
    SMenuFacts none;
    none.hasPane = false;
    UserDefaults& defaults = iMain->Defaults();
    QAction* item = Validated(Item("ReportBugs:", 0), &none);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->isEnabled());
    defaults.SetString("ReportMailHost", "127.0.0.1");
    // The relay alone is not enough: with no mailbox the report would have no recipient. Both
    // settings are removed at the end, since the defaults are shared between tests.
    EXPECT_FALSE(Validated(item, &none)->isEnabled()); // no mailbox yet
    defaults.SetString("SupportMailbox", "support@tarvo.test");
    ASSERT_TRUE(Validated(item, &none)->isEnabled());
    item->trigger();
    // The current window is remembered here and compared after the second trigger, so a second
    // window would be noticed even if it looked the same.
    NCrashLog* window = NCrashLog::Current();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->Window()->isVisible());
    item->trigger();
    EXPECT_EQ(NCrashLog::Current(), window);
    EXPECT_TRUE(iOpened.empty()); // no page opens
    delete window;
    defaults.Remove("ReportMailHost");
    defaults.Remove("SupportMailbox");
}

namespace {

// Finds an alert by object name among all widgets, since it may be a child of another window.
// Hidden ones are passed over, so null also means that the alert was closed.
QMessageBox* ShownBox(const char* name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<QMessageBox*>(w);
    return nullptr;
}

} // namespace

// Help > Check for Updates without an update address says so and where it
// is set; About's "Legal notices" shows what the program is built on.
TEST_F(MenuBar, HelpItemsAnswerWithoutAnUpdateAddressAndShowTheLegalNotices)
{
    SMenuFacts none;
    none.hasPane = false;
    // Removes any address left in the shared defaults, which would otherwise start a real check.
    iMain->Defaults().Remove("UpdateFolderURL");
    QAction* check = Validated(Item("CheckForUpdate:", 0), &none);
    ASSERT_TRUE(check && check->isEnabled());
    check->trigger();
    QMessageBox* alert = nullptr;
    // The pointer is assigned inside the condition, so the box found in the last round is the one
    // used below. The same pattern serves the other alerts in this file.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return (alert = ShownBox("NoUpdateAddressAlert")) != nullptr; }));
    EXPECT_TRUE(alert->text().contains("No update address is set"));
    EXPECT_TRUE(alert->text().contains("UpdateFolderURL"));
    EXPECT_TRUE(alert->text().contains("~/.config/Tarvo FTP/UserDefaults.plist"));
    alert->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(UiTestApp::WaitFor([] { return ShownBox("NoUpdateAddressAlert") == nullptr; }));

    // The function returns a reference to the path, and this assignment points it at the file in
    // the resources folder, so the notices can be read without an installed program.
    NAbout::CopyrightPath() = QString::fromStdString(PLocalization::ResourcesDir() + "/Copyright");
    QAction* about = Validated(Item("ShowAbout:", 0), &none);
    ASSERT_TRUE(about && about->isEnabled());
    about->trigger();
    QLabel* legal = nullptr;
    ASSERT_TRUE(UiTestApp::WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                if (auto* label = w->findChild<QLabel*>("iCopyright")) legal = label;
        return legal != nullptr;
    }));
    EXPECT_TRUE(legal->text().contains("href=\"#copyright\""));
    emit legal->linkActivated("#copyright"); // what a click on the link sends
    QMessageBox* notices = nullptr;
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return (notices = ShownBox("CopyrightAlert")) != nullptr; }));
    EXPECT_TRUE(notices->informativeText().contains("Qt 6"));
    EXPECT_TRUE(notices->informativeText().contains("OpenSSL"));
    notices->close();
    legal->window()->close();
}

TEST_F(MenuBar, TransferModeIsStoredAndChecked)
{
    // The tag is also the stored value: 2 for binary and 3 for text. Choosing an item stores it,
    // and the check marks change only when the menu is validated again, so each trigger is
    // followed by a validation.
    QAction* binary = Item("SetTransferType:", 2);
    QAction* text = Item("SetTransferType:", 3);
    ASSERT_TRUE(binary && text);
    binary->trigger();
    EXPECT_EQ(NDocument::TransferType(), 2);
    iMain->ValidateMenu(binary->menu() ? binary->menu() : MenuOf(binary));
    EXPECT_TRUE(binary->isChecked());
    EXPECT_FALSE(text->isChecked());
    text->trigger();
    iMain->ValidateMenu(MenuOf(text));
    EXPECT_TRUE(text->isChecked());
    EXPECT_FALSE(binary->isChecked());
    EXPECT_EQ(iMain->Defaults().Integer("transferType"), 3);
}

// The Help menu's ftp-link item shows whether this program opens ftp links;
// choosing it switches that, and off gives the earlier handler back.
TEST_F(MenuBar, FtpLinksItemSwitchesTheHandler)
{
    // Returns early unless the test has a process to itself, since it changes the desktop's
    // handler settings.
    if (!RunsInOwnProcess()) return;
    FtpDesktop desktop(true);
    // Another program is made the handler first, so that switching off has something to return to.
    // The last checks expect exactly this one back.
    desktop.ChooseDefault("other-ftp.desktop");
    QAction* item = Validated(Item("SetHelper:", 0));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_EQ(desktop.XdgMimeDefault(), "tarvo-ftp.desktop");
    EXPECT_TRUE(Validated(item)->isChecked());
    item->trigger();
    EXPECT_EQ(desktop.XdgMimeDefault(), "other-ftp.desktop");
    EXPECT_FALSE(Validated(item)->isChecked());
}

// Window > Bonjour opens on the type chosen last; a double click on an FTP
// host opens quick connect for FTP at the host's address and port.
TEST_F(MenuBar, BonjourItemOpensTheLastTypeAndAnFtpHostOpensQuickConnect)
{
    NNewAddrBookWindow book(NNewAddrBook::Options{iSupport.iHome.File("data"), nullptr});
    // The type chosen last is stored before the window opens, and the SSH service type that the
    // window then shows proves that it was read.
    UserDefaults::Standard().SetInteger("RdvLast", NRendezvous::kTagSsh);
    QAction* item = Validated(Item("Rendezvous:", 0));
    ASSERT_NE(item, nullptr);
    item->trigger();
    NRendezvous* bonjour = NRendezvous::Shared();
    ASSERT_NE(bonjour, nullptr);
    EXPECT_EQ(bonjour->ServiceType(), "_ssh._tcp.");

    QComboBox* types = bonjour->Form().iMenu;
    // The type is found by the data of the entry and not by its position or text. It is changed to
    // FTP before the host is added, because the quick connect sheet takes its protocol from it.
    types->setCurrentIndex(types->findData(NRendezvous::kTagFtp));
    bonjour->AddFoundHost({"lab files", "local", NBonjour::DefaultServiceText(), "10.1.0.8", 2121}, {});
    QTreeView* outline = bonjour->Form().iOutline;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bonjour->Window()));
    const QPoint at = outline->visualRect(outline->model()->index(0, 0)).center();
    // A plain click comes first, as with a real mouse, where the first press of a double click
    // already selects the row.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, at);
    NQuickConn* sheet = nullptr;
    ASSERT_TRUE(UiTestApp::WaitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<NQuickConn*>(top); found && found->isVisible()) sheet = found;
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->Form().iProtocolCombo->currentData().toInt(), PROTOCOL_FTP);
    EXPECT_EQ(sheet->Form().iHost2->text(), "10.1.0.8:2121");
    sheet->reject();
    bonjour->Window()->close();
    // Lets the closed windows finish their pending work before the address book window at the top
    // of the test goes out of scope.
    WindowTestSupport::PumpFor(200);
}

// Quit from the File menu leaves the menu alive until its click is over:
// the program ends on the next pass of the event loop.
TEST_F(MenuBar, QuitFromTheMenuEndsAfterTheMenuIsDone)
{
    int exits = 0;
    // Counts the exit in place of ending the process, so the test can see when it happens.
    iMain->SetExitHook([&] { ++exits; });
    QAction* quit = Item("QuitAction");
    ASSERT_NE(quit, nullptr);
    // A guarded pointer, which becomes null by itself if the menu is deleted during the trigger. A
    // plain pointer could not show that.
    QPointer<QMenu> file = MenuOf(quit);
    quit->trigger();
    EXPECT_TRUE(file) << "the menu was deleted while it was still sending the click";
    // Still 0 directly after the trigger and 1 after the event loop has run. Ending inside the
    // click would delete the menu that is sending it.
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return exits == 1; }));
    // Dropped so that nothing after the exit uses pointers to the menus.
    iMenus.clear();
}

// A real window on a local folder: facts from its pane, the View check
// marks from its drawers, and the shortcuts reach the commands.
TEST_F(MenuBar, LocalWindowThroughMenusAndShortcuts)
{
    const std::string folder = iSupport.iHome.File("local");
    mkdir(folder.c_str(), 0700);
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        std::ofstream(folder + "/" + name) << "x";
    WndController* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->menuBar()->actions().size(), iMenus.size());
    NFileBrowser* pane = window->SelectedBrowser();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->Type(), BT_LOCAL);
    ASSERT_TRUE(pane->Delegate());
    pane->Delegate()->SwitchToVisitedLocalFolder(folder, pane);
    // The folder is read in the background, so the rows are awaited before anything is chosen. The
    // files made above are exactly three.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return pane->NumberOfRows() >= 3; }));

    // Facts taken from the live window, to show that a real pane gives what the hand-made facts
    // above assume.
    const SMenuFacts facts = NWindowDocument::FrontWindow()->MenuFacts();
    EXPECT_TRUE(facts.hasPane);
    EXPECT_EQ(facts.pane.type, BT_LOCAL);
    EXPECT_TRUE(facts.hasCurrentFolder);
    EXPECT_FALSE(facts.leftRemote || facts.rightRemote);
    EXPECT_FALSE(Validated(Item("DisconnectAction"))->isEnabled());
    EXPECT_EQ(Validated(Item("GoToFolder:", 2))->text(), Text("CompCombo"));
    EXPECT_TRUE(Validated(Item("SelectAllAction"))->isEnabled());

    // The keys go to the window itself, not to the pane's list: only the
    // menu bar's shortcuts can carry them to the commands. Ctrl+A selects
    // every row.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return pane->AreAllSelected(); }, 3000))
        << "Ctrl+A did not select all";
    EXPECT_FALSE(Validated(Item("SelectAllAction"))->isEnabled()); // all are selected now
    // Once the menu closed, its shortcut works again.
    emit MenuOf(Item("SelectAllAction"))->aboutToHide();
    // In Qt a disabled action does not answer its shortcut. Validation had disabled Select All
    // because all rows were chosen, so the signal sent when a menu closes must enable it again or
    // the key would stay dead.
    EXPECT_TRUE(Item("SelectAllAction")->isEnabled());

    // Ctrl+Alt+T opens the trace drawer, and View checks its item.
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return (window->iWndDrawerState() & WndController::WndDrawerTransfers) != 0; }, 3000));
    // Validating this item updates the entire View menu, so the next line can read the check mark
    // of its neighbour without another call.
    EXPECT_TRUE(Validated(Item("TraceAction"))->isChecked());
    EXPECT_TRUE(Item("ShowBothSides:", 5)->isChecked()); // neither side is collapsed

    // F2 renames the one selected row in place.
    pane->SelectName(QStringLiteral("one.txt"));
    QTest::keyClick(window, Qt::Key_F2);
    NTypeHeadOutline* outline = nullptr;
    // The pane may be on either side, so both strips are searched for the tab that shows it. The
    // rename editor appears as a child of that tab's list.
    for (NTabs* tabs : {window->iLTab(), window->iRTab()})
        if (tabs->SelectedTab() && tabs->SelectedTab()->FBrowser() == pane)
            outline = tabs->SelectedTab()->Browser();
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(WindowTestSupport::PumpUntil(
        [&] {
            auto* editor = outline->findChild<QLineEdit*>();
            return editor && editor->isVisible();
        },
        3000))
        << "F2 did not start renaming";
    // Sent to the widget with the focus, which is the editor, to end the renaming without a
    // change. Otherwise the Delete key below would edit the name and not remove the file.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    // Delete moves the selected local file to the Trash.
    QTest::keyClick(window, Qt::Key_Delete);
    struct stat st;
    // A failing stat means that the file has left the folder. The check on two.txt shows that only
    // the chosen row was removed.
    EXPECT_TRUE(
        WindowTestSupport::PumpUntil([&] { return stat((folder + "/one.txt").c_str(), &st) != 0; }, 3000))
        << "Delete left the file";
    EXPECT_EQ(stat((folder + "/two.txt").c_str(), &st), 0);

    // Ctrl+N opens another connection window.
    const int before = iMain->NumberOfMainWindows();
    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(
        WindowTestSupport::PumpUntil([&] { return iMain->NumberOfMainWindows() == before + 1; }, 3000));
}

// Edit > Cut, Copy and Paste act on the selected pane as its keys do, with
// the keys shown; Cut and Copy need chosen rows, Paste something to paste.
TEST_F(MenuBar, EditMenuCutsCopiesAndPastesWithTheirKeys)
{
    // The keys come from Qt's standard keys, so the comparison follows the platform's own
    // bindings.
    struct {
        const char* action;
        const char* title;
        QKeySequence keys;
    } const items[] = {{"cut:", "Cut", QKeySequence::Cut},
                       {"copy:", "Copy", QKeySequence::Copy},
                       {"paste:", "Paste", QKeySequence::Paste}};
    for (const auto& item : items) {
        QAction* action = Item(item.action, 0);
        ASSERT_NE(action, nullptr) << item.action;
        EXPECT_EQ(MenuOf(action)->objectName(), "EditMenu");
        EXPECT_EQ(action->text(), item.title);
        EXPECT_EQ(action->shortcut(), item.keys);
    }

    // The folder and file names hold letters outside ASCII, so selection, clipboard and copying
    // are all tried with names of several bytes per letter.
    const std::string folder = iSupport.iHome.File("Leikepöytä");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/Kohde").c_str(), 0700), 0);
    std::ofstream(folder + "/muistiö.txt") << "sisältö";
    WndController* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    NFileBrowser* pane = window->SelectedBrowser();
    ASSERT_TRUE(pane && pane->Delegate());
    pane->Delegate()->SwitchToVisitedLocalFolder(folder, pane);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return pane->GetRowNamed("muistiö.txt") != nullptr; }));
    QGuiApplication::clipboard()->clear();
    // A row is selected first so that Select None has something to clear. With no row chosen and
    // an empty clipboard, all three items must be disabled.
    pane->SelectName(QStringLiteral("Kohde"));
    Validated(Item("SelectItems:", 4))->trigger(); // Select None
    ASSERT_TRUE(pane->SelectedRowIndexes().empty());
    EXPECT_FALSE(Validated(Item("cut:", 0))->isEnabled()); // nothing chosen
    EXPECT_FALSE(Validated(Item("copy:", 0))->isEnabled());
    EXPECT_FALSE(Validated(Item("paste:", 0))->isEnabled()); // nothing to paste

    pane->SelectName(QStringLiteral("muistiö.txt"));
    EXPECT_TRUE(Validated(Item("cut:", 0))->isEnabled());
    ASSERT_TRUE(Validated(Item("copy:", 0))->isEnabled());
    emit MenuOf(Item("copy:", 0))->aboutToHide();
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasUrls()) << "Ctrl+C copied nothing";
    // value(0) gives an empty URL when the list is empty, so a wrong clipboard fails the
    // comparison and does not read past the end.
    EXPECT_EQ(copied->urls().value(0).toLocalFile(), QString::fromStdString(folder + "/muistiö.txt"));

    // Pasted into the other pane through the menu item: a copy is made there.
    const int otherSide = pane == window->ActiveBrowser(1) ? 2 : 1;
    // Side 1 is the left strip and side 2 the right. The target is the side that does not hold the
    // source pane, whichever one the window selected at the start.
    NTabs* otherTabs = otherSide == 1 ? window->iLTab() : window->iRTab();
    NFileBrowser* target = otherTabs->SelectedTab()->FBrowser();
    ASSERT_TRUE(target && target->Type() == BT_LOCAL && target->Delegate());
    target->Delegate()->SwitchToVisitedLocalFolder(folder + "/Kohde", target);
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return target->iCurrentPathString().value_or("") == folder + "/Kohde"; }));
    // Paste acts on the selected pane, so the target must become active before the menu is
    // validated and the item triggered.
    window->SetActiveBrowser(otherTabs->SelectedTab(), otherSide);
    ASSERT_EQ(window->SelectedBrowser(), target);
    QAction* paste = Validated(Item("paste:", 0));
    ASSERT_TRUE(paste->isEnabled());
    paste->trigger();
    struct stat st;
    // The new file can exist before its content is written, so the wait also asks for a size above
    // 0.
    EXPECT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return stat((folder + "/Kohde/muistiö.txt").c_str(), &st) == 0 && st.st_size > 0; }, 5000))
        << "Paste made no copy";
    EXPECT_EQ(stat((folder + "/muistiö.txt").c_str(), &st), 0); // a copy, not a move
}

// The program's own transfer manager behind the menus: Commands > Observe
// on a local folder's row observes it and shows the manager's observed-
// folders tab, as Window > Observed Folders does; View > Both Sides gives
// the selected side the whole window and brings the other back.
TEST_F(MenuBar, ObserveObservedFoldersAndBothSidesThroughTheirItems)
{
    // The list is emptied first because its menus belong to the controller destroyed on the next
    // line. The old controller is gone before the new one, with the real transfer manager, is
    // made.
    iMenus.clear();
    iMain.reset();
    NMainServices services;
    auto owned = std::make_unique<NMTM>();
    NMTM* queue = owned.get();
    services.transferManager = std::move(owned);
    iMain = std::make_unique<NMain>(UserDefaults::Standard(), std::move(services));
    iMain->iStarted = true;
    iMenus = iMain->MainMenus();
    NObservedFolders folders({nullptr, iSupport.iHome.File("ObservedFolders.dat"), iSecrets.get()});
    queue->SetObservedFolders(&folders);
    // Declared after the folder list and so destroyed before it, also when an assertion leaves the
    // test early. The manager was given only a pointer to that list.
    struct Release {
        NMTM* queue;
        ~Release() { queue->FreeAll(); } // the window and its view go before the list
    } release{queue};

    const std::string folder = iSupport.iHome.File("Käyttö");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/Kuvat").c_str(), 0700), 0);
    std::ofstream(folder + "/muistio.txt") << "x";
    WndController* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    NFileBrowser* pane = window->SelectedBrowser();
    ASSERT_EQ(pane->Type(), BT_LOCAL);
    pane->Delegate()->SwitchToVisitedLocalFolder(folder, pane);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return pane->GetRowNamed("Kuvat") != nullptr; }));

    // A file chosen: nothing is observed.
    pane->SelectName(QStringLiteral("muistio.txt"));
    QAction* observe = Validated(Item("AddObservedFolder:", 0));
    ASSERT_NE(observe, nullptr);
    ASSERT_TRUE(observe->isEnabled());
    observe->trigger();
    // The item is enabled for a file, but the command accepts only a folder. Nothing is added and
    // the manager's window does not open.
    EXPECT_TRUE(folders.iFolders().empty());
    EXPECT_FALSE(queue->IsWindowVisible());

    pane->SelectName(QStringLiteral("Kuvat"));
    Validated(observe)->trigger();
    ASSERT_EQ(folders.iFolders().size(), 1u);
    EXPECT_EQ(folders.iFolders()[0]->iFolder, folder + "/Kuvat");
    ASSERT_TRUE(queue->IsWindowVisible());
    // The cast is valid because this test installed an NMTM, whose window is of this type. The
    // idle manager of the other tests would not allow it.
    auto* manager = static_cast<NMTMWindow*>(queue->Window());
    EXPECT_TRUE(manager->ObservedFoldersTab()->isVisible());

    // Back on the task list, then Window > Observed Folders.
    manager->SelectTab(0);
    manager->hide();
    QAction* observed = Validated(Item("OpenObservedFolders:", 0));
    ASSERT_NE(observed, nullptr);
    ASSERT_TRUE(observed->isEnabled());
    observed->trigger();
    EXPECT_TRUE(queue->IsWindowVisible());
    EXPECT_TRUE(manager->ObservedFoldersTab()->isVisible());

    // View > Both Sides, twice.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
    // The item is checked while both sides are open, so the first trigger collapses a side and the
    // second opens it again.
    QAction* both = Validated(Item("ShowBothSides:", 5));
    ASSERT_NE(both, nullptr);
    ASSERT_TRUE(both->isEnabled());
    ASSERT_TRUE(both->isChecked());
    both->trigger();
    EXPECT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return window->CollapsedSide() != WndController::WndCollapsedNone; }, 3000));
    EXPECT_EQ(window->SelectedBrowser(), pane);
    // Tells the two sides apart: the selected pane keeps its width, so the other side must be the
    // one that was collapsed.
    EXPECT_GT(pane->Browser()->width(), 0) << "the selected side was the one collapsed";
    EXPECT_FALSE(Validated(both)->isChecked());
    both->trigger();
    EXPECT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return window->CollapsedSide() == WndController::WndCollapsedNone; }, 3000));
    EXPECT_TRUE(Validated(both)->isChecked());
}

// A real window on a loopback vsftpd: the remote pane's facts and items.
// A queue that keeps the remote folder and the names of every upload.
class UploadRecorder : public FakeTransferManager {
public:
    std::optional<NMTMRowList> AddTasks(int kind, const CFileInfoList& list, const CServerInfo&,
                                        const std::string& remote, const std::string&, NQueuePane*) override
    {
        // Refuses anything but uploads without noting it, so the recorded list cannot be filled by
        // another kind of transfer.
        if (kind != kUpload) return std::nullopt;
        std::vector<std::string> names;
        // Starts after the first node, because that one describes the target and not a file to
        // send. A list without nodes gives no names, and an entry without a name counts as an
        // empty string.
        for (SFileInfo* node = list.iList ? list.iList->iNext : nullptr; node != nullptr; node = node->iNext)
            names.push_back(node->iEntry->iName.Value ? node->iEntry->iName.Value : "");
        uploads.emplace_back(remote, names);
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> uploads;
};

// Writes separators as "-", so the order of entries and separators can be compared as one list.
QStringList Titles(QMenu* menu)
{
    QStringList titles;
    for (QAction* entry : menu->actions())
        titles.append(entry->isSeparator() ? QString("-") : entry->text());
    return titles;
}

TEST_F(MenuBar, UploadToOffersTheRemotePanesOfEveryWindowAndUploadsThere)
{
    std::string why;
    // Skips the test with the reason where no vsftpd can be run, so a machine without it does not
    // report a failure.
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer{FtpPeerKind::Vsftpd};
    ASSERT_TRUE(peer.Start()) << peer.Error();
    struct stat root {};
    ASSERT_EQ(stat(peer.RootDir().c_str(), &root), 0);
    for (const char* name : {"Bücher", "Ärsyke"}) {
        const std::string path = peer.RootDir() + "/" + name;
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        // The new folders get the owner of the server's root folder. Created by the test's own
        // user, they could otherwise be closed to the account that the server works under.
        ASSERT_EQ(chown(path.c_str(), root.st_uid, root.st_gid), 0);
    }
    ASSERT_TRUE(peer.WriteFile("Bücher/a.txt", "a"));
    UploadRecorder queue;
    NDocument::sTransferManagerOverride = &queue;
    // The windows close after this body, when the recorder is gone.
    struct OverrideReset {
        // TearDown also clears the override, but only after it has closed the windows. The
        // recorder is a local object and is gone by then, so the pointer must be cleared as this
        // body ends, also after a failed assertion.
        ~OverrideReset() { NDocument::sTransferManagerOverride = nullptr; }
    } overrideReset;
    CServerInfo server = WindowTestSupport::FtpServer(peer);
    server.iName = CString("Järvi", kPStringEncodingUTF8);
    server.iRemote = CString("/Bücher", kPStringEncodingUTF8);
    NWindowDocument* document = NWindowDocument::MakeConnection(server, true);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("a.txt"); }));
    WndController* window = document->WC();
    // The connection opens with the server on the left and a local folder on the right. The test
    // keeps both panes to move the selection between them.
    NFileBrowser* remote = window->iLTab()->SelectedTab()->FBrowser();
    NFileBrowser* local = window->iRTab()->SelectedTab()->FBrowser();
    ASSERT_EQ(remote->Type(), BT_REMOTE);
    const std::string folder = iSupport.iHome.File("Lokal");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/Überblick.txt") << "1234567";
    ASSERT_TRUE(local->Delegate()->FillFileListFromDir(local, folder));
    window->SetActiveBrowser(window->iRTab()->SelectedTab(), 2);
    WindowTestSupport::SelectOnly(local, {"Überblick.txt"});
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);

    // Only this window's pane: one entry, no separator.
    QAction* item = Validated(Item("UploadDownload:", 0));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->text(), Text("MenuUploadTo"));
    ASSERT_NE(item->menu(), nullptr) << "the upload item has no menu of remote panes";
    // The submenu is filled when it is about to open, so the signal stands for the user opening
    // it. An entry reads as the last folder, '@' and the server's name: "Bücher@Järvi".
    emit item->menu()->aboutToShow();
    EXPECT_EQ(Titles(item->menu()), QStringList{"Bücher@Järvi"});

    // A second remote tab on another folder, shown: it is the opposite pane
    // now and comes first, then a separator and the tab behind it; the menu
    // is filled anew.
    server.iRemote = CString("/Ärsyke", kPStringEncodingUTF8);
    NFileBrowser* other = NWindowDocument::CreateNewTab("Ärsyke", window->iLTab(), false);
    ASSERT_NE(other, nullptr);
    document->ConnectPane(other, server);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return other->iRemotePath == "/Ärsyke"; }));
    // Both remote panes are listed, without a separator, because the pane asked about is local and
    // is not one of them. The menu below is arranged around the opposite pane and does have one.
    EXPECT_EQ(NMain::RemoteConnections(local).size(), 2u) << "a pane not among them gets no separator";
    window->SetActiveBrowser(window->iRTab()->SelectedTab(), 2);
    // The menu object is the same as before and only its entries change, so the pointer taken from
    // the item earlier stays usable.
    ASSERT_EQ(Validated(Item("UploadDownload:", 0))->menu(), item->menu());
    emit item->menu()->aboutToShow();
    ASSERT_EQ(Titles(item->menu()), (QStringList{"Ärsyke@Järvi", "-", "Bücher@Järvi"}));

    // The hidden tab's entry uploads the chosen file into its folder.
    item->menu()->actions().at(2)->trigger();
    // Index 2 is the entry after the separator, the tab now hidden behind the other. The upload
    // must go to the folder of that tab, not to the one on view.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !queue.uploads.empty(); }, 10000));
    EXPECT_EQ(queue.uploads.front().first, "/Bücher");
    EXPECT_EQ(queue.uploads.front().second, std::vector<std::string>{"Überblick.txt"});

    // A remote pane's item downloads: no menu of remote panes.
    window->SetActiveBrowser(window->iLTab()->SelectedTab(), 1);
    EXPECT_EQ(Validated(Item("UploadDownload:", 0))->menu(), nullptr);

    // The left strip of another window is offered too, after this window's.
    NWindowDocument* second = NWindowDocument::MakeConnection(server, true);
    ASSERT_NE(second, nullptr);
    NFileBrowser* far = second->WC()->iLTab()->SelectedTab()->FBrowser();
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return far->iRemotePath == "/Ärsyke"; }));
    // Three remote panes and one separator give four entries. The pane asked about comes first,
    // and the pane of the second window comes last.
    const auto entries = NMain::RemoteConnections(remote);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].brws, remote);
    EXPECT_EQ(entries[3].brws, far);
}

TEST_F(MenuBar, FtpWindowItems)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer{FtpPeerKind::Vsftpd};
    ASSERT_TRUE(peer.Start()) << peer.Error();
    ASSERT_TRUE(peer.WriteFile("report.txt", "x"));
    CServerInfo server = WindowTestSupport::FtpServer(peer);
    NWindowDocument* document = NWindowDocument::MakeConnection(server, true);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("report.txt"); }));
    WndController* window = document->WC();
    // The left side holds the remote pane, and it has to be selected before the facts are taken,
    // since they describe the selected pane.
    window->SetActiveBrowser(window->iLTab()->SelectedTab(), 1);
    NFileBrowser* pane = window->SelectedBrowser();
    ASSERT_EQ(pane->Type(), BT_REMOTE);
    pane->SelectName(QStringLiteral("report.txt"));

    const SMenuFacts facts = document->MenuFacts();
    EXPECT_EQ(facts.pane.type, BT_REMOTE);
    EXPECT_EQ(facts.pane.protocol, PROTOCOL_FTP);
    EXPECT_TRUE(facts.hasServerRecord);
    EXPECT_EQ(facts.rows.size(), 1u);
    EXPECT_TRUE(facts.leftRemote || facts.rightRemote);

    EXPECT_TRUE(Validated(Item("DisconnectAction"))->isEnabled());
    EXPECT_TRUE(Validated(Item("DeleteAction"))->isEnabled());
    EXPECT_EQ(Item("DeleteAction")->text(), Text("MenuDelete"));
    EXPECT_EQ(Validated(Item("GoToFolder:", 2))->text(), Text("RootFoldName"));
    EXPECT_TRUE(Validated(Item("RenameAction"))->isEnabled());

    // Delete asks before anything leaves the server; No keeps the file.
    QTest::keyClick(window, Qt::Key_Delete);
    // The question is found among the window's children by being visible, as other message boxes
    // may exist hidden. Rejecting it answers No.
    QMessageBox* question = nullptr;
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] {
            for (QMessageBox* box : window->findChildren<QMessageBox*>())
                if (box->isVisible()) question = box;
            return question != nullptr;
        },
        5000))
        << "Delete asked nothing";
    question->reject();
    // Leaves time for a deletion that was started by mistake to reach the list, so the check that
    // follows is not passed merely by being early.
    WindowTestSupport::PumpFor(300);
    EXPECT_TRUE(WindowTestSupport::Lists("report.txt"));

    // Disconnect from the menu ends the session.
    Item("DisconnectAction")->trigger();
    // The pane object stays after the session ends. Disconnecting takes a while, so the test asks
    // again until the pane can no longer be disconnected.
    NFileBrowserPane* side = document->SelectedRemotePane();
    ASSERT_NE(side, nullptr);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] {
        return !document->Document()->BrowserCanBeDisconnected(side);
    })) << "the pane is still connected";
}

// Commands > Download to Folder on a remote pane: the prompt names the
// chosen file, OK puts its bytes in the chosen folder, and a folder that
// takes no new files is told, with nothing fetched.
TEST_F(MenuBar, DownloadToFolderFetchesTheChosenFileOrSaysWhyNot)
{
    namespace fs = std::filesystem;
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    FtpPeer peer{FtpPeerKind::Vsftpd};
    ASSERT_TRUE(peer.Start()) << peer.Error();
    const std::string bytes = "Grüße aus dem Überblick\n";
    ASSERT_TRUE(peer.WriteFile("Überblick.txt", bytes));
    ASSERT_TRUE(peer.WriteFile("other.txt", "x"));
    NWindowDocument* document = NWindowDocument::MakeConnection(WindowTestSupport::FtpServer(peer), true);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("Überblick.txt"); }));
    WndController* window = document->WC();
    window->SetActiveBrowser(window->iLTab()->SelectedTab(), 1);
    NFileBrowser* pane = window->SelectedBrowser();
    ASSERT_EQ(pane->Type(), BT_REMOTE);
    TempDir local{"tarvo-downfolder"};
    const std::string target = local.File("Ziel ä");
    fs::create_directories(target);
    // Mode bits do not stop root, so a folder of mode 0555 would still take files from it. In that
    // case /proc is used, where new files cannot be created; other users get a folder of their own
    // without write permission.
    const std::string readOnly = ::geteuid() == 0 ? "/proc" : local.File("Nur lesen");
    if (::geteuid() != 0) {
        fs::create_directories(readOnly);
        ::chmod(readOnly.c_str(), 0555);
    }

    struct Case {
        const char* label;
        std::string folder;
        bool fetched;
    };
    const Case cases[] = {
        {"a folder that takes new files", target, true},
        {"a read-only folder", readOnly, false},
        {"a missing folder", local.File("fehlt"), false},
    };
    // All the cases run over one connection, so each round has to leave the pane idle and the
    // window without a sheet. The file is chosen anew each time because the list may have been
    // refreshed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pane->SelectName(QStringLiteral("Überblick.txt"));
        QAction* item = Validated(Item("DownloadFileOrFolder:", 0));
        ASSERT_TRUE(item && item->isEnabled());
        item->trigger();
        NDownloadItem* sheet = nullptr;
        ASSERT_TRUE(WindowTestSupport::PumpUntil(
            [&] { return (sheet = dynamic_cast<NDownloadItem*>(PSheetQueue::Current(window))) != nullptr; },
            5000));
        EXPECT_EQ(sheet->iSrcItem->text(), QStringLiteral("/Überblick.txt")) << "the chosen file";
        sheet->setIDstPath(QString::fromStdString(c.folder));
        // Clicks the first button of the sheet, which confirms it, after the destination was set
        // in place of the folder dialog.
        sheet->findChild<QDialogButtonBox*>()->buttons().front()->click();
        if (c.fetched) {
            const std::string file = c.folder + "/Überblick.txt";
            // Compares the content and not just the presence of the file, so a download still in
            // progress does not end the wait.
            ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return ReadTextFile(file) == bytes; }, 10000))
                << "the file never arrived";
            // The file can be complete before the command has ended and the sheet has closed.
            // Starting the next case earlier would meet a busy pane.
            ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
                return document->SelectedRemotePane()->iAsyncCommand == 0 &&
                       PSheetQueue::Current(window) == nullptr;
            }));
            continue;
        }
        QMessageBox* told = nullptr;
        ASSERT_TRUE(WindowTestSupport::PumpUntil(
            [&] {
                for (QMessageBox* box : window->findChildren<QMessageBox*>())
                    if (box->isVisible()) told = box;
                return told != nullptr;
            },
            5000))
            << "nothing was told";
        // The message has to name the folder that was refused, so the user can see which choice to
        // change. The absence of the file then shows that nothing was put there.
        EXPECT_TRUE(told->text().contains(QString::fromStdString(c.folder))) << told->text().toStdString();
        EXPECT_FALSE(fs::exists(c.folder + "/Überblick.txt"));
        told->accept();
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return PSheetQueue::Current(window) == nullptr; }));
    }
    // Gives the folder its write permission back before the temporary folder goes. For root
    // nothing was changed, and /proc must be left alone.
    if (::geteuid() != 0) ::chmod(readOnly.c_str(), 0755);
}

} // namespace
} // namespace tarvo::test
