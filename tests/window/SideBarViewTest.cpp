// The side bar lists the places of the selected pane and takes the pane
// there: local favourites, desktop places, devices and SSH hosts for a local
// pane, the server's favourite folders for a remote one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PeerUtil.h"
#include "TestPrefs.h"
#include "browser/NBrowserView.h"
#include "browser/NFavoritesMenu.h"
#include "browser/NSideBar.h"
#include "tests/browser/PaneTestDocument.h"
#include "window/NSideBarView.h"

namespace {

using tarvo::test::TempDir;
using tarvo::test::WriteTextFile;

// Stands in for the window: the public fields set what the side bar is told, and the calls it
// makes are recorded instead of carried out.
class FakeHost : public NSideBarHost {
public:
    // Not owned; the fixture points it at the browser of its own view.
    NFileBrowser* pane = nullptr;
    bool left = true;
    std::vector<NSideBarNode> remote;
    // Returned by RemoteFavors as its success flag, apart from the list, so a test can tell an
    // empty list from one that cannot be read.
    bool remoteReadable = true;
    std::vector<std::pair<QString, bool>> shown; // path, folder
    QStringList connected;
    QStringList chosen;

    NFileBrowser* SideBarPane() const override { return pane; }
    bool SideBarPaneIsLeft() const override { return left; }
    void ShowLocalPath(NFileBrowser*, const QString& path, bool folder) override
    {
        shown.emplace_back(path, folder);
    }
    void ChooseRemoteFavor(NFileBrowser*, const QString&, const QString& typedPath) override
    {
        // Keeps the path with its type letter in front, such as D/var/log for a folder or
        // F/pub/notes.txt for a file.
        chosen << typedPath;
    }
    void QuickConnectTo(const QString& address) override { connected << address; }
    void FocusPane(NFileBrowser*) override {}
    bool RemoteFavors(NFileBrowser*, std::vector<NSideBarNode>* favors) override
    {
        *favors = remote;
        return remoteReadable;
    }
    bool favorButton = true;
    bool FavorButtonEnabled(NFileBrowser*) const override { return favorButton; }
};

// Gives each test a bookmarks file in a temporary config folder and a side bar on a local pane.
// Tests change the host, the pane's type or the preferences and then call RefreshSidebar, since
// the rows are built there.
class SideBarViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The old value is copied into a string first, because the pointer from getenv may no
        // longer hold after setenv.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) configHome = old;
        ::setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
        std::filesystem::create_directories(home.File("config/gtk-3.0"));
        std::filesystem::create_directories(home.File("places/Work"));
        std::filesystem::create_directories(home.File("places/Tool.app"));
        std::ofstream(home.File("places/editor.desktop")) << "[Desktop Entry]\n";
        // The four bookmarks cover a folder, a launcher file, a folder with a bundle's name and a
        // path that is never created. The config folder must already be redirected here, or the
        // user's own bookmarks would be overwritten.
        ASSERT_TRUE(WriteTextFile(NSideBar::BookmarksFile(),
                                  "file://" + home.File("places/Work") + " Work\n" + "file://" +
                                      home.File("places/editor.desktop") + " Editor\n" + "file://" +
                                      home.File("places/Tool.app") + " Tool\n" + "file://" +
                                      home.File("places/gone") + " Gone\n"));
        tarvo::test::MakeTestPrefs(home, secrets, defaults, prefs);
        // Devices differ from machine to machine; without them the expected titles can be written
        // out in full.
        prefs->SetSideBarDisc(false);
        view = std::make_unique<NBrowserView>(1, &doc);
        host.pane = view->FBrowser();
        host.pane->SetType(BT_LOCAL);
        bar = std::make_unique<NSideBarView>(&host);
        bar->resize(200, 400);
    }
    void TearDown() override
    {
        // The favourites source is static and would otherwise stay set for the next test. The bar
        // goes before the view, because its host points at the view's browser.
        NFavoritesMenu::SetLocalFavorSource(nullptr);
        bar.reset();
        view.reset();
        prefs.reset();
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    }
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        for (const NSideBarNode& node : bar->Nodes())
            titles.push_back(node.title.toStdString());
        return titles;
    }
    // Returns the first match, or -1 when no row has the title. The index serves for the table
    // too, as nodes and table rows share one numbering.
    int RowOf(const QString& title) const
    {
        for (size_t i = 0; i < bar->Nodes().size(); ++i)
            if (bar->Nodes()[i].title == title) return static_cast<int>(i);
        return -1;
    }
    int SelectedRow() const
    {
        const QList<QTableWidgetItem*> items = bar->Table()->selectedItems();
        return items.isEmpty() ? -1 : items.front()->row();
    }
    // No mouse event is sent: the row is selected and the click handler is called directly.
    void Click(const QString& title)
    {
        bar->Table()->selectRow(RowOf(title));
        bar->TableClicked();
    }

    std::string configHome;
    TempDir home{"tarvo-sidebar-view"};
    std::unique_ptr<tarvo::foundation::SecretStore> secrets;
    std::unique_ptr<tarvo::foundation::UserDefaults> defaults;
    std::unique_ptr<NPrefs> prefs;
    NSideBar places;
    PaneTestDocument doc;
    std::unique_ptr<NBrowserView> view;
    FakeHost host;
    std::unique_ptr<NSideBarView> bar;
};

TEST_F(SideBarViewTest, TheTarvoSectionShowsOnlyWithStoredFavourites)
{
    // With no stored favourites even the Places heading is left out, and the bookmarks stand alone
    // in file order.
    bar->RefreshSidebar();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Work", "Editor", "Tool", "Gone"}));

    const QString work = QString::fromStdString(home.File("places/Work"));
    NFavoritesMenu::SetLocalFavorSource([] {
        return std::vector<NFavoritesMenu::LocalFavor>{{"Home", "/home"}};
    });
    bar->RefreshSidebar();
    EXPECT_EQ(Titles(),
              (std::vector<std::string>{"-Tarvo", "Home", "-Places", "Work", "Editor", "Tool", "Gone"}));
    // A leading minus marks a section heading. Here the headings are rows 0 and 2, around Home in
    // row 1, and neither can be selected.
    EXPECT_FALSE(bar->RowSelectable(0));
    EXPECT_FALSE(bar->RowSelectable(2));
    // Only a stored favourite can be removed.
    for (const auto& [title, removable] : {std::pair{"Home", true}, std::pair{"Work", false}}) {
        bar->Table()->selectRow(RowOf(title));
        EXPECT_EQ(bar->FavorSelected(), removable) << title;
    }
}

TEST_F(SideBarViewTest, AnEmptySideBarShowsOneGreyInfoRowExceptForAVideoServer)
{
    // With the favourites switched off and the devices already off, a local pane has nothing to
    // list, which brings up the info row.
    prefs->SetSideBarFavor(false);
    bar->RefreshSidebar();
    ASSERT_EQ(bar->Nodes().size(), 1u);
    EXPECT_TRUE(bar->Nodes()[0].IsInfo());
    EXPECT_FALSE(bar->RowSelectable(0));
    EXPECT_FALSE(bar->Table()->item(0, 0)->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(bar->Table()->item(0, 0)->foreground().color(), QColor(Qt::gray));

    // A remote pane without favourites, then one whose favourites cannot be read.
    host.pane->SetType(BT_REMOTE);
    // An empty list and a failed read look alike in row count: one info row each, with the buttons
    // still there.
    for (const bool readable : {true, false}) {
        host.remoteReadable = readable;
        bar->RefreshSidebar();
        ASSERT_EQ(bar->Nodes().size(), 1u);
        EXPECT_TRUE(bar->Nodes()[0].IsInfo());
        // isHidden is asked because the bar is never shown in this test, and isVisible would be
        // false for its children in any case.
        EXPECT_FALSE(bar->ButtonRow()->isHidden());
    }
    CServerInfo video;
    video.iProtocol = 12;
    host.pane->SetConnectInfo(video);
    host.remote = {{"Clips", {}, "D/clips"}};
    bar->RefreshSidebar();
    // With this connect info not even the info row remains, and the button row goes as well.
    EXPECT_TRUE(bar->Nodes().empty());
    EXPECT_EQ(bar->Table()->rowCount(), 0);
    EXPECT_TRUE(bar->ButtonRow()->isHidden());
}

TEST_F(SideBarViewTest, ARemoteFavouriteIsChosenOnlyWhileTheFavouritesButtonIsEnabled)
{
    host.pane->SetType(BT_REMOTE);
    host.remote = {{"Logs", {}, "D/var/log"}};
    for (const bool enabled : {true, false}) {
        host.favorButton = enabled;
        host.chosen.clear();
        bar->RefreshSidebar();
        // Disabling the button does not take the favourite out of the list; the row stays and only
        // stops being selectable.
        ASSERT_EQ(bar->Nodes().size(), 1u);
        EXPECT_EQ(bar->RowSelectable(0), enabled);
        EXPECT_EQ(bool(bar->Table()->item(0, 0)->flags() & Qt::ItemIsSelectable), enabled);
        Click("Logs");
        EXPECT_EQ(host.chosen, enabled ? QStringList{"D/var/log"} : QStringList{}) << enabled;
    }
    // A local pane's places do not depend on it.
    host.pane->SetType(BT_LOCAL);
    // favorButton is still false from the last pass, yet Work can be selected.
    bar->RefreshSidebar();
    EXPECT_TRUE(bar->RowSelectable(RowOf("Work")));
}

TEST_F(SideBarViewTest, AFolderWithOrWithoutItsSeparatorSelectsOneRow)
{
    bar->RefreshSidebar();
    const QString work = QString::fromStdString(home.File("places/Work"));
    for (const QString& path : {work, work + "/"}) {
        bar->SelectSidebarPath(path);
        EXPECT_EQ(SelectedRow(), RowOf("Work")) << path.toStdString();
    }
    // Work is still selected from the loop above, so a path without a match has to clear the
    // selection. The path ending in Works rules out a plain prefix comparison, the parent folder
    // rules out a match from above, and the empty path must select nothing.
    for (const QString& other : {work + "s", QString::fromStdString(home.path()), QString()}) {
        bar->SelectSidebarPath(other);
        EXPECT_EQ(SelectedRow(), -1) << other.toStdString();
    }

    // A remote favourite carries its type letter.
    host.pane->SetType(BT_REMOTE);
    host.remote = {{"Pub", {}, "D/pub/"}, {"Notes", {}, "F/pub/notes.txt"}};
    bar->RefreshSidebar();
    // Both forms must find D/pub/ in row 0: the letter D is left out of the comparison and a
    // separator at the end makes no difference.
    for (const QString& path : {QString("/pub"), QString("/pub/")}) {
        bar->SelectSidebarPath(path);
        EXPECT_EQ(SelectedRow(), 0) << path.toStdString();
    }
    EXPECT_TRUE(bar->FavorSelected());
    Click("Notes");
    // The host receives the typed path whole, with its letter F.
    EXPECT_EQ(host.chosen, QStringList{"F/pub/notes.txt"});
}

TEST_F(SideBarViewTest, RowsStandApartByTheSpacingAndTheChosenOneIsGrey)
{
    bar->show();
    // The pixels are read from the table's viewport, so the bar must be on screen and laid out
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    bar->RefreshSidebar();
    QTableWidget* table = bar->Table();
    // A local pane's rows are 3 points apart down.
    EXPECT_EQ(table->rowHeight(RowOf("Work")), 21 + 3);
    bar->SelectSidebarPath(QString::fromStdString(home.File("places/Work")));
    const QRect row = table->visualRect(table->model()->index(RowOf("Work"), 0));
    const QImage image = table->viewport()->grab().toImage();
    const QColor grey = NSideBarTableView::SelectionColor(false);
    // The fill: the row's rectangle one point lower, never the style's blue.
    EXPECT_NE(image.pixelColor(1, row.top()), grey);
    // Work is row 0 here. If its rectangle spans y 0 to 23, then y 1 and y 24 must be grey while y
    // 0 and y 25 must not. The samples near the left and right edges show that the fill crosses
    // the full width.
    EXPECT_EQ(image.pixelColor(1, row.top() + 1), grey);
    EXPECT_EQ(image.pixelColor(table->viewport()->width() - 2, row.bottom() + 1), grey);
    EXPECT_NE(image.pixelColor(1, row.bottom() + 2), grey);
    const QColor blue = QApplication::palette().color(QPalette::Highlight);
    // Each pixel of the row is compared, since the style could paint its highlight in just a part
    // of the cell.
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixelColor(x, y), blue) << x << "," << y;

    // A remote pane's rows touch.
    host.pane->SetType(BT_REMOTE);
    host.remote = {{"Logs", {}, "D/var/log"}, {"Pub", {}, "D/pub"}};
    bar->RefreshSidebar();
    // The same table served the local pane with rows of 24, so the rebuild has to set the height
    // anew for the pane's type.
    EXPECT_EQ(table->rowHeight(0), 21);
    EXPECT_EQ(table->rowHeight(1), 21);
}

TEST_F(SideBarViewTest, AClickShowsAFolderOrSelectsAFileOrBundleInItsFolder)
{
    bar->RefreshSidebar();
    const struct {
        const char* title;
        const char* path;
        bool folder;
    } cases[] = {
        {"Work", "places/Work", true},
        {"Editor", "places/editor.desktop", false}, // a launcher: its folder, it selected
        {"Tool", "places/Tool.app", false},         // a bundle is not opened
    };
    for (const auto& c : cases) {
        host.shown.clear();
        Click(c.title);
        // One click must lead to exactly one call, which is why the record is cleared before each
        // click.
        ASSERT_EQ(host.shown.size(), 1u) << c.title;
        EXPECT_EQ(host.shown[0].first.toStdString(), home.File(c.path));
        EXPECT_EQ(host.shown[0].second, c.folder) << c.title;
    }
    host.shown.clear();
    // Gone is listed like the other bookmarks although its path does not exist; the click is where
    // that is noticed.
    Click("Gone");
    EXPECT_TRUE(host.shown.empty()) << "a place that does not exist does nothing";
}

TEST_F(SideBarViewTest, HostsOnTheNetworkAreListedOnceAndGoToQuickConnect)
{
    // This switch is in the shared standard defaults, so the test turns it off again at its end.
    tarvo::foundation::UserDefaults::Standard().SetBool("sideBarRdv", true);
    prefs->SetSideBarFavor(false);
    // Found hosts do not enter the list at once but after this delay; a small value keeps the wait
    // below short.
    bar->SetHostDelay(0.05);
    bar->StartRdv();
    const std::string ssh = "_ssh._tcp.";
    bar->AddFoundHost({"nas", "local.", "", "192.168.1.20", 22}, ssh);
    bar->AddFoundHost({"nas", "local.", "", "192.168.1.20", 22}, ssh); // announced again
    bar->AddFoundHost({"ghost", "local.", "", "0.0.0.0", 22}, ssh);
    bar->AddFoundHost({"pi", "local.", "", "192.168.1.30", 22}, ssh);
    // pi was added last, so once it has a row the repeated nas and the ghost have been dealt with
    // too, and the exact list can be compared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowOf("pi") >= 0; }, 3000));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"-SFTP", "nas", "pi"}));

    Click("nas");
    // Quick connect gets the numeric address, not the announced name.
    EXPECT_EQ(host.connected, QStringList{"192.168.1.20"});

    // A host that went away is gone at the next rebuild.
    bar->AddFoundHost({"nas", "local.", NBonjourHost::kRemoved, "", 0}, ssh);
    // Row 0 is the SFTP heading, so nas is still in row 1 after its removal was announced. That
    // notice has an empty address and port 0, so the host has to be recognised without them.
    EXPECT_EQ(RowOf("nas"), 1);
    bar->RefreshSidebar();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"-SFTP", "pi"}));
    bar->StopRdv();
    tarvo::foundation::UserDefaults::Standard().SetBool("sideBarRdv", false);
}

// Plain descending order would put the empty title last, after a; the comparison moves it to the
// front and leaves c, b, a behind it. std::sort needs a strict order, so two equal titles,
// untitled ones included, must both compare as false.
TEST(SideBarHosts, CompareRdvOrdersByDescendingTitleUntitledFirst)
{
    std::vector<NSideBarNode> hosts{{"b"}, {"c"}, {""}, {"a"}};
    std::sort(hosts.begin(), hosts.end(), CompareRdv);
    std::vector<QString> titles;
    for (const NSideBarNode& node : hosts)
        titles.push_back(node.title);
    EXPECT_EQ(titles, (std::vector<QString>{"", "c", "b", "a"}));
}

} // namespace
