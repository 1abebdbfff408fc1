// A connection window's side bar over the real favourites store: a favourite
// added anywhere shows first, its buttons add (through the pane's naming
// sheet), remove and take drops, and the batch view's connection button
// leaves the batch view. The window's right pane lists a loopback vsftpd.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <filesystem>

#include "FtpPeer.h"
#include "PeerUtil.h"
#include "SecretStore.h"
#include "TestPrefs.h"
#include "UserDefaults.h"
#include "addressbook/NFavorites.h"
#include "addressbook/NNewAddrBook.h"
#include "browser/NFavorButton.h"
#include "browser/NFavorEntry.h"
#include "browser/NFavorHost.h"
#include "tests/window/WindowTestSupport.h"
#include "window/NSideBarView.h"
#include "window/NWindowFavors.h"

using tarvo::foundation::SecretStore;
using tarvo::foundation::UserDefaults;

namespace tarvo::test {
namespace {

// Each test runs a real connection window: one pane lists a loopback FTP server, the other a local
// folder, and the address-book drawer holds the side bar under test. SetUp builds the chain in
// order, from settings and favourites stores through the server, the window and the local pane to
// the drawer, and stops at the first link that fails. Tests then act on the bar or the pane and
// poll the bar's nodes, because changes arrive through the event loop. The stores are handed out
// as raw pointers to fixture members, so TearDown withdraws them before those members die.
class WindowSideBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the override so TearDown can put it back. The variable belongs to the whole
        // process, and later tests in the same binary read it too.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) iConfigHome = old;
        ::setenv("XDG_CONFIG_HOME", iHome.File("config").c_str(), 1);
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        iPrefs->SetSideBarDisc(false);
        std::string why;
        // A skip here keeps the test body from running, but TearDown still runs, so it has to cope
        // with a half-built fixture.
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iPeer.Start()) << iPeer.Error();
        // The wait after the window is made looks for this name, so seeing it means that login and
        // the first listing are both done.
        ASSERT_TRUE(iPeer.WriteFile("etä.txt", "x"));
        iBook = std::make_unique<NNewAddrBook>(NNewAddrBook::Options{iHome.path(), iSecrets.get()});
        ASSERT_TRUE(iBook->Open());
        iBook->PrepareDB();
        // Set before the window exists, so that the side bar finds these stores when it first
        // fills.
        NFavorites::SetStores(iDefaults.get(), iBook.get());
        NWindowFavors::Install();
        // The drawer opened below starts closed, whatever earlier windows left.
        WindowTestSupport::ForgetDrawers();
        for (const char* folder : {"Alfa", "Beta", "Gamma"})
            std::filesystem::create_directories(iHome.File(folder));

        iDocument = NWindowDocument::MakeConnection(WindowTestSupport::FtpServer(iPeer), true);
        ASSERT_NE(iDocument, nullptr);
        ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("etä.txt"); }));
        WndController* window = iDocument->WC();
        // The local pane sits in iRTab here; the remote one is in iLTab, which is where
        // WindowTestSupport::RightPane looks. The type check below guards that assumption.
        iLocalView = window->iRTab()->SelectedTab();
        window->SetActiveBrowser(iLocalView, 2);
        ASSERT_EQ(Local()->Type(), BT_LOCAL);
        Show(Folder("Alfa"));
        window->ToggleDrawer(WndController::WndDrawerAddressBook);
        iBar = window->findChild<NSideBarView*>();
        ASSERT_NE(iBar, nullptr);
        // Even without favourites the bar holds one info row, so an empty node list means that it
        // has not been filled yet.
        ASSERT_TRUE(WindowTestSupport::PumpUntil([this] { return !iBar->Nodes().empty(); }, 5000));
    }
    void TearDown() override
    {
        // The standard defaults outlive the test. The host test switches this on and may stop at a
        // failed check before switching it off again.
        UserDefaults::Standard().SetBool("sideBarRdv", false);
        NWindowFavors::Uninstall();
        // Must come before the members are destroyed, as the favourites hold plain pointers to
        // iDefaults and iBook.
        NFavorites::SetStores(nullptr, nullptr);
        ::setenv("XDG_CONFIG_HOME", iConfigHome.c_str(), 1);
    }

    NFileBrowser* Local() const { return iLocalView->FBrowser(); }
    QString Folder(const char* name) const { return QString::fromStdString(iHome.File(name)); }
    // Waits up to five seconds for the pane to arrive. A failed assertion here returns only from
    // this helper; the calling test goes on with the failure recorded.
    void Show(const QString& folder)
    {
        iDocument->ShowLocalPath(Local(), folder, true);
        ASSERT_TRUE(WindowTestSupport::PumpUntil(
            [&] { return Local()->iCurrentPathString().value_or("") == folder.toStdString(); }, 5000));
    }
    // Headings are nodes as well, so a title's index is its row number: in {"-Tarvo", "Beta",
    // "Alfa"} Alfa is row 2.
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        for (const NSideBarNode& node : iBar->Nodes())
            titles.push_back(node.title.toStdString());
        return titles;
    }
    // Compares the whole list, order and headings included, and gives up with false after three
    // seconds.
    bool BarShows(const std::vector<std::string>& titles) const
    {
        return WindowTestSupport::PumpUntil([&] { return Titles() == titles; }, 3000);
    }
    // Returns -1 when nothing is selected. Selected items are cells, so the row is taken from the
    // first of them.
    int SelectedRow() const
    {
        const QList<QTableWidgetItem*> items = iBar->Table()->selectedItems();
        return items.isEmpty() ? -1 : items.front()->row();
    }
    // Asks the button for its sheet on every poll, since the sheet appears only after the action.
    // Visibility is checked again after the wait so that a timeout gives null and not a hidden
    // sheet.
    NFavorEntry* Sheet() const
    {
        NFavorEntry* sheet = nullptr;
        WindowTestSupport::PumpUntil(
            [&] {
                sheet = iLocalView->FavorButton()->NamingSheet();
                return sheet != nullptr && sheet->isVisible();
            },
            3000);
        return sheet != nullptr && sheet->isVisible() ? sheet : nullptr;
    }
    void Drop(const QStringList& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        // The data lives on the stack, so both events are sent and not posted: sendEvent returns
        // only after the handler has run.
        data.setUrls(urls);
        QWidget* target = iBar->Table()->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Qt delivers a drop to the widget that accepted the drag entering it, so the drop depends
        // on this event coming first.
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    // Declared first, so its dispatcher is installed before the other members are built, and it is
    // destroyed last; its destructor closes the windows still open.
    WindowTestSupport iSupport;
    std::string iConfigHome;
    TempDir iHome{"tarvo-window-sidebar"};
    std::unique_ptr<SecretStore> iSecrets;
    std::unique_ptr<UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    FtpPeer iPeer{FtpPeerKind::Vsftpd};
    // Declared after iSecrets, whose raw pointer it is given, so it is destroyed before the
    // secrets.
    std::unique_ptr<NNewAddrBook> iBook;
    // This pointer and the two below are borrowed, not owned, and stay null when SetUp stops
    // early.
    NWindowDocument* iDocument = nullptr;
    NBrowserView* iLocalView = nullptr;
    NSideBarView* iBar = nullptr;
};

TEST_F(WindowSideBarTest, AnAddedFavouriteShowsFirstAndARemovedOneGoes)
{
    ASSERT_EQ(iBar->Nodes().size(), 1u);
    EXPECT_TRUE(iBar->Nodes()[0].IsInfo());

    // Added through the store, announced as the favourites button does.
    for (const char* name : {"Alfa", "Beta"}) {
        ASSERT_TRUE(NFavorites::AddLocalFavor(Folder(name), name));
        NFavorButton::Host()->FavorsChanged();
    }
    ASSERT_TRUE(BarShows({"-Tarvo", "Beta", "Alfa"}));
    EXPECT_EQ(SelectedRow(), 2) << "the pane's folder";
    EXPECT_TRUE(iBar->FavorSelected());

    // Without a row argument the selected favourite is removed, here Alfa on row 2.
    iBar->SidebarActions(NSideBarView::kRemoveFavor);
    EXPECT_FALSE(NFavorites::LocalFavorExists(Folder("Alfa")));
    EXPECT_TRUE(NFavorites::LocalFavorExists(Folder("Beta")));
    EXPECT_TRUE(BarShows({"-Tarvo", "Beta"}));
    // The pane still shows Alfa, which is no longer a favourite, so no row matches its folder.
    EXPECT_EQ(SelectedRow(), -1);

    // From the row's menu the clicked row goes, with no row selected.
    iBar->SidebarActions(NSideBarView::kRemoveFavor, true, 1);
    EXPECT_FALSE(NFavorites::LocalFavorExists(Folder("Beta")));
    // The heading goes with the last favourite, leaving just the info row.
    EXPECT_TRUE(WindowTestSupport::PumpUntil([this] { return iBar->Nodes().size() == 1; }, 3000));
    EXPECT_TRUE(iBar->Nodes()[0].IsInfo());
}

TEST_F(WindowSideBarTest, AddAndDropsGoThroughThePanesNamingSheet)
{
    // The add button names the pane's folder.
    iBar->SidebarActions(NSideBarView::kAddFavor);
    NFavorEntry* sheet = Sheet();
    ASSERT_NE(sheet, nullptr);
    sheet->iFavorName->setText("Oma");
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(BarShows({"-Tarvo", "Oma"}));
    // The typed name is only the title; the favourite is still found by the folder's path.
    EXPECT_TRUE(NFavorites::LocalFavorExists(Folder("Alfa")));
    EXPECT_EQ(SelectedRow(), 1);

    // One dropped folder is named like one dropped on the button; two are refused.
    Drop({Folder("Beta"), Folder("Gamma")});
    // Nothing signals that a sheet will not come, so the test gives it a fixed time to appear
    // before checking that there is none.
    WindowTestSupport::PumpFor(300);
    EXPECT_EQ(iLocalView->FavorButton()->NamingSheet(), nullptr);
    Drop({Folder("Gamma")});
    sheet = Sheet();
    ASSERT_NE(sheet, nullptr);
    sheet->iFavorName->setText("Pudotettu");
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(BarShows({"-Tarvo", "Pudotettu", "Oma"}));

    // Oma and Pudotettu only: neither folder of the refused double drop got in.
    EXPECT_EQ(NFavorites::GetLocalFavorArray()->size(), 2u);
}

TEST_F(WindowSideBarTest, ALauncherPlaceShowsItsFolderWithItChosen)
{
    // What a click on a place that is a file does: its folder, the file chosen.
    const std::string launcher = iHome.File("Beta/editor.desktop");
    ASSERT_TRUE(WriteTextFile(launcher, "[Desktop Entry]\n"));
    // A second file makes the check below mean something: one chosen row out of two, not the only
    // row there is.
    ASSERT_TRUE(WriteTextFile(iHome.File("Beta/other.txt"), "o"));
    iDocument->ShowLocalPath(Local(), QString::fromStdString(launcher), false);
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return Local()->iCurrentPathString().value_or("") == iHome.File("Beta"); }, 5000));
    // Waited for separately from the folder, because the row can be chosen only once the folder's
    // listing is in.
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] {
            const std::vector<NFileBrowserRow*> chosen = Local()->ChosenRows(false);
            return chosen.size() == 1 && chosen.front()->iName == QString("editor.desktop");
        },
        5000));
    EXPECT_EQ(Local()->Type(), BT_LOCAL);
}

TEST_F(WindowSideBarTest, HostBrowsingFollowsItsSettingWhileTheBarIsOpen)
{
    UserDefaults& standard = UserDefaults::Standard();
    const NBonjourHost nas{"nas", "local.", "", "192.168.1.20", 22};
    iBar->SetHostDelay(0.05);
    // Hosts are handed to the bar directly, so the test does not depend on what the network
    // announces.
    iBar->AddFoundHost(nas, "_ssh._tcp.");
    WindowTestSupport::PumpFor(300);
    EXPECT_EQ(iBar->Nodes().size(), 1u) << "not browsing while the setting is off";

    standard.SetBool("sideBarRdv", true);
    WindowTestSupport::PumpFor(200);
    // Announced again, because the first announcement came while the setting was off and was not
    // kept.
    iBar->AddFoundHost(nas, "_ssh._tcp.");
    EXPECT_TRUE(BarShows({"-SFTP", "nas"}));

    standard.SetBool("sideBarRdv", false);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([this] { return iBar->Nodes().size() == 1; }, 3000))
        << "the hosts went with the setting";
    iBar->AddFoundHost(nas, "_ssh._tcp.");
    WindowTestSupport::PumpFor(300);
    // An assertion, not an expectation, because the next line indexes the first node.
    ASSERT_EQ(iBar->Nodes().size(), 1u);
    EXPECT_TRUE(iBar->Nodes()[0].IsInfo());
}

TEST_F(WindowSideBarTest, TheBatchViewsConnectionButtonLeavesTheBatchView)
{
    iLocalView->SwitchToBatchBrowser(true);
    ASSERT_TRUE(iLocalView->InBatchMode());
    QToolButton* button = iLocalView->BatchABButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->property("tag").toInt(), 21) << "the right pane's";

    // Its menu's first item goes back to the files.
    QString first;
    // Chosen once the menu is up (it may be slow to come on a loaded machine).
    QTimer poll;
    poll.setInterval(50);
    // Polling starts before the click because click() does not return until the menu is done; the
    // check of the first item's text right after it relies on that. A tick that finds no visible,
    // filled menu just waits for the next.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible() || menu->actions().isEmpty()) return;
        // Stopped before the item is triggered, so that a later tick cannot choose a second time.
        poll.stop();
        first = menu->actions()[0]->text();
        menu->actions()[0]->trigger();
        // Triggering an action from code does not dismiss the menu; closing it lets click()
        // return.
        menu->close();
    });
    poll.start();
    button->click();
    EXPECT_EQ(first, "Disconnect");
    EXPECT_TRUE(WindowTestSupport::PumpUntil([this] { return !iLocalView->InBatchMode(); }, 3000));
}

} // namespace
} // namespace tarvo::test
