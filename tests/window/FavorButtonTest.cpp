// The favourites button of a pane view with the program's host: its command
// menu, the naming sheet, drops of local folders, and refused duplicates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

#include "NPrefs.h"
#include "PeerUtil.h"
#include "SecretStore.h"
#include "TestPrefs.h"
#include "UserDefaults.h"
#include "WindowTestSupport.h"
#include "addressbook/NFavorites.h"
#include "addressbook/NNewAddrBook.h"
#include "browser/EBrowserType.h"
#include "browser/NBrowserView.h"
#include "browser/NFavorButton.h"
#include "browser/NFavorEntry.h"
#include "browser/NFileBrowser.h"
#include "platform/ui/PAlert.h"
#include "platform/ui/PPasteboardTypes.h"
#include "platform/ui/PSheet.h"
#include "tests/browser/PaneTestDocument.h"
#include "window/NWindowFavors.h"

using tarvo::foundation::SecretStore;
using tarvo::foundation::UserDefaults;

namespace tarvo::test {
namespace {

// Exercises the favourites button inside a real pane view: menus, the naming sheet, drags and the
// stores behind them. The fixture builds an address book and preferences in a temporary home,
// hands them to the static favourites code and shows a window holding the view. Tests point the
// pane at a local or remote folder, act on the button, answer the sheet through Answer() and then
// read the stores. OpenMenu() pumps events for up to five seconds until a popup is active and
// returns null if none appears.
QMenu* OpenMenu()
{
    QMenu* menu = nullptr;
    WindowTestSupport::PumpUntil(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000);
    return menu;
}

class FavorButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        iBook = std::make_unique<NNewAddrBook>(NNewAddrBook::Options{iHome.path(), iSecrets.get()});
        ASSERT_TRUE(iBook->Open());
        iBook->PrepareDB();
        // NFavorites gets raw pointers here while the fixture keeps ownership, so TearDown
        // detaches them before the members are destroyed.
        NFavorites::SetStores(iDefaults.get(), iBook.get());
        NWindowFavors::Install();
        // Counts change notices, so a test can tell that one addition is announced once.
        NWindowFavors::FavorsChangedHook() = [this] { ++iChanged; };
        iWindow = std::make_unique<QWidget>();
        iWindow->resize(600, 400);
        // The layout makes the view a child of iWindow, which then deletes it; iView and iButton
        // are plain observers.
        iView = new NBrowserView(1, &iDoc, iWindow.get());
        (new QVBoxLayout(iWindow.get()))->addWidget(iView);
        iWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iWindow.get()));
        iButton = iView->FavorButton();
        ASSERT_NE(iButton, nullptr);
    }
    void TearDown() override
    {
        // The window goes first, taking view and button with it, while the hooks and stores they
        // may use are still in place.
        iWindow.reset();
        NWindowFavors::FavorsChangedHook() = nullptr;
        NWindowFavors::Uninstall();
        NFavorites::SetStores(nullptr, nullptr);
    }
    // Sets type and path directly on the view's browser, so the button sees a local folder without
    // any navigation.
    NFileBrowser* LocalPane(const std::string& folder)
    {
        NFileBrowser* pane = iView->FBrowser();
        pane->SetType(BT_LOCAL);
        pane->setICurrentPathString(folder);
        return pane;
    }
    // The naming sheet, answered: name given (empty: the path as name), or cancelled.
    void Answer(const QString& name, bool ok)
    {
        // The sheet must already have been created by the action before; only its becoming visible
        // is waited for.
        NFavorEntry* sheet = iButton->NamingSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return sheet->isVisible(); }, 5000));
        if (name.isEmpty())
            sheet->iRadioPath->click();
        else
            sheet->iFavorName->setText(name);
        // Return confirms and Escape cancels. The pumping afterwards lets the sheet close and its
        // result be handled before the caller checks the stores.
        QTest::keyClick(sheet, ok ? Qt::Key_Return : Qt::Key_Escape);
        WindowTestSupport::PumpFor(200);
    }
    // Sends the drag events straight to the button. With drop false the result is whether the
    // enter event was accepted; with drop true a refused enter ends the drag early, otherwise the
    // drop's own acceptance is returned.
    bool Drag(const QList<QUrl>& urls, bool drop)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = iButton->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(iButton, &enter);
        if (!enter.isAccepted() || !drop) return enter.isAccepted();
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(iButton, &dropped);
        return dropped.isAccepted();
    }

    // Declared first and so destroyed last, after the address book that was opened on its path.
    TempDir iHome;
    std::unique_ptr<SecretStore> iSecrets;
    std::unique_ptr<UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    std::unique_ptr<NNewAddrBook> iBook;
    PaneTestDocument iDoc;
    std::unique_ptr<QWidget> iWindow;
    NBrowserView* iView = nullptr;
    NFavorButton* iButton = nullptr;
    int iChanged = 0;
};

TEST_F(FavorButtonTest, AClickOpensThePanesFavouritesAndARightClickTheCommands)
{
    const std::string folder = iHome.File("src");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    LocalPane(folder);
    int asked = -1;
    NBrowserView::SetButtonMenuMaker([&asked](int tag, NFileBrowser*) {
        asked = tag;
        auto menu = std::make_unique<QMenu>();
        menu->addAction(QStringLiteral("Suosikki ★"));
        return menu;
    });
    QStringList shown;
    // Queued before the click, so the menu is read and closed even if the click does not return
    // until the menu is gone. If no menu opens, shown stays empty and the comparison below fails.
    QTimer::singleShot(0, [&shown] {
        if (QMenu* menu = OpenMenu()) {
            for (QAction* a : menu->actions())
                shown << a->text();
            menu->close();
        }
    });
    QTest::mouseClick(iButton, Qt::LeftButton);
    // The maker is static and refers to the local variable asked, so it is removed before that
    // goes out of scope.
    NBrowserView::SetButtonMenuMaker(nullptr);
    EXPECT_EQ(asked, 2) << "the left pane's favourites menu";
    EXPECT_EQ(shown, QStringList{QStringLiteral("Suosikki ★")});

    QTest::mouseClick(iButton, Qt::RightButton);
    QMenu* commands = OpenMenu();
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(commands->actions().size(), 2);
    commands->close();
}

TEST_F(FavorButtonTest, TheMenuAddsTheFolderAndRefusesItTwice)
{
    const std::string folder = iHome.File("src");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    LocalPane(folder);

    QTest::mouseClick(iButton, Qt::LeftButton);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    // The size is asserted because the next lines index entries 0 and 1.
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* add = menu->actions().at(0);
    QAction* arrange = menu->actions().at(1);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(arrange->isEnabled()) << "no local favourite yet";
    add->trigger();
    menu->close();
    ASSERT_NE(iButton->NamingSheet(), nullptr);
    EXPECT_EQ(iButton->NamingSheet()->iFavorName->text(), "src") << "the folder's name is proposed";
    Answer("Sources", true);
    ASSERT_TRUE(NFavorites::GetLocalFavorArray());
    EXPECT_EQ(NFavorites::LocalFavorItems().front().title, "Sources");
    // The title is free text, so the full path is checked through the tool tip.
    EXPECT_EQ(NFavorites::LocalFavorItems().front().toolTip, QString::fromStdString(folder));
    // Waits for exactly one notice; the count starts at zero in each test's fresh fixture.
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return iChanged == 1; }, 2000)) << "side bars rebuilt";
    EXPECT_TRUE(iButton->ValidateCommand(NFavorButton::kArrangeFavors));

    // The same folder again: a warning, no sheet, nothing stored.
    EXPECT_FALSE(iButton->AddLocalFavor(QString::fromStdString(folder)));
    // Also shows that the sheet from the first addition is gone, not merely that no new one was
    // opened.
    EXPECT_EQ(iButton->NamingSheet(), nullptr);
    PAlert* alert = nullptr;
    // The warning is looked up in the window's sheet queue, and the cast makes sure it is an alert
    // and not another sheet.
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return (alert = dynamic_cast<PAlert*>(PSheetQueue::Current(iWindow.get()))) != nullptr; },
        5000));
    alert->done(1);
    // Still one entry after the alert is dismissed, so the refusal left the first favourite alone.
    EXPECT_EQ(NFavorites::LocalFavorItems().size(), 1u);
}

TEST_F(FavorButtonTest, OneDroppedFolderIsNamedByItsPathOrCancelled)
{
    const std::string a = iHome.File("a"), b = iHome.File("b");
    ASSERT_EQ(mkdir(a.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
    LocalPane(iHome.path());
    const QUrl ua = QUrl::fromLocalFile(QString::fromStdString(a));
    const QUrl ub = QUrl::fromLocalFile(QString::fromStdString(b));

    // The enter event alone decides here; no drop is sent.
    EXPECT_FALSE(Drag({ua, ub}, false)) << "two folders are refused";
    EXPECT_FALSE(Drag({QUrl("http://127.0.0.1/x")}, false)) << "not a local file";

    // Cancelled: nothing is added.
    ASSERT_TRUE(Drag({ua}, true));
    // A name is typed before Escape, so the test shows that cancelling discards it.
    Answer("A", false);
    EXPECT_FALSE(NFavorites::LocalFavorExists(QString::fromStdString(a)));

    // The path as the title; the choice is remembered for the next sheet.
    ASSERT_TRUE(Drag({ua}, true));
    // An empty name makes Answer() click the path radio button and leave the name field alone.
    Answer(QString(), true);
    ASSERT_EQ(NFavorites::LocalFavorItems().size(), 1u);
    EXPECT_EQ(NFavorites::LocalFavorItems().front().title, QString::fromStdString(a));
    // Confirming with the path chosen sets this preference, which the next sheet reads to
    // preselect its radio button.
    EXPECT_TRUE(iPrefs->FavorPrefStatic());
    ASSERT_TRUE(Drag({ub}, true));
    ASSERT_NE(iButton->NamingSheet(), nullptr);
    EXPECT_TRUE(iButton->NamingSheet()->iRadioPath->isChecked());
    // The name field is enabled only while the name choice is active, so the test switches to it
    // before "B" is entered.
    EXPECT_FALSE(iButton->NamingSheet()->iFavorName->isEnabled());
    iButton->NamingSheet()->iRadioName->click();
    EXPECT_TRUE(iButton->NamingSheet()->iFavorName->isEnabled());
    Answer("B", true);
    EXPECT_EQ(NFavorites::LocalFavorItems().front().title, "B") << "the newest first";
    // Confirming with a name turns the preference back off.
    EXPECT_FALSE(iPrefs->FavorPrefStatic());
}

TEST_F(FavorButtonTest, ARemotePaneAddsItsFolderToTheServersEntry)
{
    NServerNode s;
    s.name = "peer";
    s.address = "127.0.0.1";
    // The server is stored in the book first, because the remote favourite is saved as a path
    // under this id.
    const ABObjectID id = iBook->InsertServer(s, iBook->GetEntryFromTable(AB_GROUP_MY_SERVERS)->id);
    NFileBrowser* pane = iView->FBrowser();
    pane->SetType(BT_REMOTE);
    // Connection info is built from the stored entry, which ties the pane to that server; nothing
    // is connected in this test.
    pane->SetConnectInfo(iBook->CServerInfoOfOryginal(id));
    pane->iRemotePath = "/pub/incoming";

    // A promised drag from another pane (none of this one) is refused.
    QMimeData promised;
    promised.setData(PPasteboardTypes::MimeTypeFor(PPasteboardTypes::kPromiseDraggingType), "1:1");
    uint32_t attrib = 0;
    EXPECT_FALSE(iButton->GetPromisedPath(&promised, &attrib));
    EXPECT_FALSE(Drag({QUrl::fromLocalFile("/tmp")}, false)) << "a local folder on a remote pane";

    // Arranging is allowed here although the server has no path yet, unlike the local pane, where
    // it stays disabled until a favourite exists.
    EXPECT_TRUE(iButton->ValidateCommand(NFavorButton::kArrangeFavors));
    iButton->AddFavorFolder();
    ASSERT_NE(iButton->NamingSheet(), nullptr);
    // The last part of "/pub/incoming" is proposed as the name.
    EXPECT_EQ(iButton->NamingSheet()->iFavorName->text(), "incoming");
    Answer("In", true);
    const std::vector<NPathNode> paths = iBook->GetPathsOf(id);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].path, "/pub/incoming");
    EXPECT_EQ(paths[0].name, "In");
    EXPECT_EQ(paths[0].type, "D");
    // The trailing slash does not make a different folder: "/pub/incoming/" is matched with the
    // stored "/pub/incoming".
    EXPECT_FALSE(iButton->AddRemoteFavor("/pub/incoming/", WENX_ATTR_FOLDER)) << "the same folder";
    // Dismisses the warning if one is showing, so that it does not stay open over the checks
    // below.
    if (auto* alert = dynamic_cast<PAlert*>(PSheetQueue::Current(iWindow.get()))) alert->done(1);

    // A YouTube pane offers nothing.
    CServerInfo tube = *pane->ConnectInfo();
    // Works on a copy of the connection info: only the protocol differs from the pane that
    // accepted the commands above.
    tube.iProtocol = PROTOCOL_YOUTUBE;
    pane->SetConnectInfo(tube);
    EXPECT_FALSE(iButton->ValidateCommand(NFavorButton::kAddFavorFolder));
    EXPECT_FALSE(iButton->ValidateCommand(NFavorButton::kArrangeFavors));
}

} // namespace
} // namespace tarvo::test
