// The desktop's places come from the GTK bookmarks file, and the favourites
// menu of a local pane lists the stored favourites, the places and the
// devices as the preferences allow, told apart by their tags.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <cstdlib>
#include <filesystem>

#include "NPrefs.h"
#include "PeerUtil.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "XdgFolders.h"
#include "browser/NFavoritesMenu.h"
#include "browser/NSideBar.h"
#include "browser/NSpec.h"

namespace {

using tarvo::test::TempDir;
using tarvo::test::WriteTextFile;

// Points the configuration folder at a temporary directory, so the tests read and write their own
// bookmarks, preferences and secrets and not those of the user running them.
class SideBarPlacesTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) configHome = old;
        ::setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
        std::filesystem::create_directories(home.File("config/gtk-3.0"));
        defaults = std::make_unique<tarvo::foundation::UserDefaults>(home.File("UserDefaults.plist"));
        // The defaults are initialized before an NPrefs is built on them, and the secret store
        // exists before its address goes into the options.
        NPrefs::Initialize(*defaults);
        std::filesystem::create_directories(home.File("data"));
        secrets = std::make_unique<tarvo::foundation::SecretStore>(tarvo::foundation::SecretStore::Options{
            tarvo::foundation::SecretStore::Mode::FileOnly, home.File("data"), nullptr});
        NPrefs::Options options;
        options.secrets = secrets.get();
        prefs = std::make_unique<NPrefs>(*defaults, options);
    }
    void TearDown() override
    {
        // The source set by a test may hold a reference to that test's local data, so it is
        // dropped before the next test can call it.
        NFavoritesMenu::SetLocalFavorSource(nullptr);
        prefs.reset();
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    }
    // Writes to the path NSideBar itself reports, so writer and reader agree on the place. That
    // path depends on XDG_CONFIG_HOME, which SetUp has already changed.
    void Bookmarks(const std::string& text) { ASSERT_TRUE(WriteTextFile(NSideBar::BookmarksFile(), text)); }

    std::string configHome;
    // Members are destroyed in reverse order, so the directory outlives the store and the defaults
    // kept in it, and prefs goes before the objects it was built on.
    TempDir home{"tarvo-sidebar"};
    std::unique_ptr<tarvo::foundation::SecretStore> secrets;
    std::unique_ptr<tarvo::foundation::UserDefaults> defaults;
    std::unique_ptr<NPrefs> prefs;
};

TEST_F(SideBarPlacesTest, LocalBookmarksBecomePlacesWithTheirLabels)
{
    // Text after the first space is the label, so "Work stuff" stays whole, and %20 in the address
    // is decoded. Without a label the last folder names the place, and the root is called "/". The
    // sftp line, the blank line and the malformed one give no place.
    Bookmarks("file:///srv/My%20Files Work stuff\n"
              "file:///home/someone/Music/\n"
              "sftp://example.org/pub Remote\n"
              "\n"
              "not a uri at all\n"
              "file:///\n");
    NSideBar bar;
    ASSERT_TRUE(bar.ReadSideBarItems());
    EXPECT_EQ(bar.Names(), (QStringList{"Work stuff", "Music", "/"}));
    EXPECT_EQ(bar.Paths(), (QStringList{"/srv/My Files", "/home/someone/Music", "/"}));
    EXPECT_EQ(bar.GetAliasHandleForIndex(1), "/home/someone/Music");
    // Three places have the indexes 0 to 2, so -1 and 3 lie just outside on either side and give
    // an empty path.
    for (int outside : {-1, 3})
        EXPECT_TRUE(bar.GetAliasHandleForIndex(outside).isEmpty()) << outside;
    EXPECT_FALSE(bar.GetIcon(0).isNull());
    EXPECT_TRUE(bar.GetIcon(3).isNull());

    // The file changes: the next reading shows it; no file, no places.
    Bookmarks("file:///tmp\n");
    ASSERT_TRUE(bar.ReadSideBarItems());
    EXPECT_EQ(bar.Paths(), QStringList{"/tmp"});
    std::filesystem::remove(NSideBar::BookmarksFile());
    // A missing file is still a successful reading: it returns true and empties the list instead
    // of keeping the old places.
    ASSERT_TRUE(bar.ReadSideBarItems());
    EXPECT_TRUE(bar.Names().isEmpty());
}

TEST_F(SideBarPlacesTest, TheReaderThreadAndTheMenuTakeTurns)
{
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "file:///place/" + std::to_string(i) + "\n";
    Bookmarks(lines);
    NSideBar bar;
    // The reading started here may still be running during the rounds below.
    bar.InitializeSideBaritems();
    for (int round = 0; round < 20; ++round) {
        // Names and paths are two lists, and they are compared under one lock so that the reader
        // cannot change them between the two calls. Their sizes must agree whether the reading is
        // done or not.
        bar.Lock();
        EXPECT_EQ(bar.Names().size(), bar.Paths().size());
        bar.Unlock();
    }
}

TEST_F(SideBarPlacesTest, WellKnownFoldersHaveTheirIcons)
{
    NSideBar bar;
    const QString documents = QString::fromStdString(tarvo::foundation::XdgFolders::UserFolder("DOCUMENTS"));
    EXPECT_FALSE(bar.PathIsWellKnown(documents).isNull());
    // A trailing slash makes no difference, but the match is for the folder itself: a folder
    // inside it gets no icon.
    EXPECT_FALSE(bar.PathIsWellKnown(documents + "/").isNull());
    EXPECT_TRUE(bar.PathIsWellKnown(documents + "/inside").isNull());
    EXPECT_TRUE(bar.PathIsWellKnown("/usr").isNull());
}

// The stored favourites and preferences of one case, and the menu they must give. "none" means a
// null menu, which differs from a menu that exists with no items, written as empty titles.
struct MenuCase {
    const char* name;
    bool favors; // stored local favourites
    bool zemb, places, devices;
    bool none;          // no menu at all
    const char* titles; // the items' titles, "|" between; separators as "-..."
};

std::string Titles(const QMenu& menu)
{
    std::string out;
    for (const QAction* item : menu.actions()) {
        // The devices depend on the machine: only their first one is told.
        if (NFavoritesMenu::Tag(item) > NFavoritesMenu::kDeviceTag &&
            NFavoritesMenu::Tag(item) < NFavoritesMenu::kPlaceTag)
            continue;
        if (!out.empty()) out += "|";
        // The first device is written as the fixed word "device", because its real title varies
        // between machines. Separators appear under their own text, such as "-Places".
        out +=
            NFavoritesMenu::Tag(item) == NFavoritesMenu::kDeviceTag ? "device" : item->text().toStdString();
    }
    return out;
}

TEST_F(SideBarPlacesTest, TheFavouritesMenuFollowsThePreferences)
{
    Bookmarks("file:///srv/a A\nfile:///srv/b B\n");
    NSideBar bar;
    // A section gets its separator only when something stands above it: places alone give "A|B",
    // places after a favourite give "Home|-Places|A|B". With nothing to list, the zemb flag
    // decides between no menu and an empty one.
    const MenuCase cases[] = {
        {"nothing to show", false, true, false, false, true, ""},
        {"favourites off, sections off", false, false, false, false, false, ""},
        {"favourites alone", true, true, false, false, false, "Home"},
        {"places first without a title", false, true, true, false, false, "A|B"},
        {"places after favourites", true, true, true, false, false, "Home|-Places|A|B"},
        {"devices after places", false, false, true, true, false, "A|B|-Devices|device"},
        {"devices first", false, false, false, true, false, "device"},
    };
    for (const MenuCase& c : cases) {
        // The source refers to the case of the current round and is replaced at the start of the
        // next.
        NFavoritesMenu::SetLocalFavorSource([&c]() -> std::vector<NFavoritesMenu::LocalFavor> {
            if (!c.favors) return {};
            return {{"Home", "/home"}};
        });
        prefs->SetZembFavor(c.zemb);
        prefs->SetSideBarFavor(c.places);
        prefs->SetSideBarDisc(c.devices);
        const std::unique_ptr<QMenu> menu = NFavoritesMenu::FavoritesMenuFor(true, &bar);
        ASSERT_EQ(menu == nullptr, c.none) << c.name;
        // A null menu was expected here, as the assertion above has just confirmed, so there are
        // no titles to compare.
        if (!menu) continue;
        EXPECT_EQ(menu->title(), "FVL");
        EXPECT_EQ(Titles(*menu), c.titles) << c.name;
    }
    // The first argument selects the side: true gives "FVL", false "FVR".
    EXPECT_EQ(NFavoritesMenu::FavoritesMenuFor(false, &bar)->title(), "FVR");
}

TEST_F(SideBarPlacesTest, PlacesAndDevicesAreToldApartByTheirTags)
{
    Bookmarks("file:///srv/a A\nfile:///srv/b B\n");
    NSideBar bar;
    prefs->SetSideBarFavor(true);
    prefs->SetSideBarDisc(true);
    const std::unique_ptr<QMenu> menu = NFavoritesMenu::FavoritesMenuFor(true, &bar);
    ASSERT_NE(menu, nullptr);
    std::vector<int> places;
    int devices = 0;
    for (const QAction* item : menu->actions()) {
        const int tag = NFavoritesMenu::Tag(item);
        // Separators carry no action and no folder, so they are left out of the checks below.
        if (item->isSeparator()) continue;
        EXPECT_EQ(item->property("action").toString(), "ABChosen:") << "chosen, it takes the pane there";
        const NSpec spec = item->data().value<NSpec>();
        if (tag >= NFavoritesMenu::kPlaceTag) {
            places.push_back(tag);
            // The distance from kPlaceTag is the place's index in the side bar: tag 1001 is index
            // 1, which is /srv/b.
            EXPECT_EQ(spec.iPath, bar.GetAliasHandleForIndex(tag - NFavoritesMenu::kPlaceTag));
        } else {
            // Devices are numbered without gaps from kDeviceTag in menu order, below the range of
            // the places.
            EXPECT_EQ(tag, NFavoritesMenu::kDeviceTag + devices++);
            EXPECT_FALSE(spec.iPath.isEmpty());
        }
    }
    EXPECT_EQ(places, (std::vector<int>{1000, 1001}));
    EXPECT_GT(devices, 0) << "the root file system is a device";
}

} // namespace
