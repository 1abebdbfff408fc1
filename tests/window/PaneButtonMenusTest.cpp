// The pane buttons' menus: the connection menu lists the address book's
// bookmarks when it opens (the servers of the only ordinary group, or one
// submenu per group), and the favourites menu the pane's favourites.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "EServerProtocol.h"
#include "PeerUtil.h"
#include "google/CYouTube.h"
#include "SecretStore.h"
#include "TestPrefs.h"
#include "addressbook/NNewAddrBook.h"
#include "browser/NBrowserView.h"
#include "tests/browser/PaneTestDocument.h"
#include "window/NPaneButtonMenus.h"

namespace {

using tarvo::test::TempDir;

// The starting point of each test is an address book with one ordinary group of two servers, one
// of them nameless, and two batch groups, plus two local panes. The tests then add groups or
// connect panes to change what the menus show.
class PaneButtonMenusTest : public testing::Test {
protected:
    void SetUp() override
    {
        tarvo::test::MakeTestPrefs(home, secrets, defaults, prefs);
        book = std::make_unique<NNewAddrBook>(NNewAddrBook::Options{home.File("book"), secrets.get()});
        ::mkdir(home.File("book").c_str(), 0700);
        // The book was given its path above, but the folder is made only just before this call.
        ASSERT_TRUE(book->Open());
        book->PrepareDB();
        // The entry is dereferenced without a check, so the built-in group has to be in the book
        // by now; hence PrepareDB comes first.
        myServers = book->GetEntryFromTable(AB_GROUP_MY_SERVERS)->id;
        ftp = Server("Files", 0, myServers);
        Server("", 0, myServers); // no name: the item keeps its default title
        book->NewBatchWithName("Nightly");
        book->NewBatchWithName("Weekly");
        // Goes over the addresses of the two pointers, so that the loop fills the members
        // themselves and not copies.
        for (auto* view : {&leftView, &rightView}) {
            *view = std::make_unique<NBrowserView>(1, &doc);
            (*view)->FBrowser()->SetType(BT_LOCAL);
        }
        menus = std::make_unique<NPaneButtonMenus>(book.get());
    }
    // Adds a bookmark to the group and returns its id, which the tests later compare with a menu
    // item's data or use to store favourite folders.
    ABObjectID Server(const std::string& name, int protocol, ABObjectID group)
    {
        NServerNode server;
        server.name = name;
        server.address = "127.0.0.1";
        server.protocol = protocol;
        return book->InsertServer(server, group);
    }
    NFileBrowser* Left() { return leftView->FBrowser(); }
    NFileBrowser* Right() { return rightView->FBrowser(); }
    // Does what opening the menu by hand would: GetMenuFor makes it, then FillMenu adds the
    // bookmarks. The result is null when the tag has no menu, so callers check it first.
    std::unique_ptr<QMenu> Opened(int tag)
    {
        std::unique_ptr<QMenu> menu = menus->GetMenuFor(tag, Left(), Right());
        if (menu) menus->FillMenu(menu.get());
        return menu;
    }
    // Flattens one level of a menu for comparison, with "-" for a separator. An item with a
    // submenu gives only its own text.
    static std::vector<std::string> Texts(const QMenu& menu)
    {
        std::vector<std::string> texts;
        for (const QAction* item : menu.actions())
            texts.push_back(item->isSeparator() ? "-" : item->text().toStdString());
        return texts;
    }

    TempDir home{"tarvo-pane-menus"};
    std::unique_ptr<tarvo::foundation::SecretStore> secrets;
    std::unique_ptr<tarvo::foundation::UserDefaults> defaults;
    std::unique_ptr<NPrefs> prefs;
    std::unique_ptr<NNewAddrBook> book;
    ABObjectID myServers = 0;
    ABObjectID ftp = 0;
    // Declared before the views, which are given its address, so it is destroyed after them. The
    // same holds for the book and the menus made with it.
    PaneTestDocument doc;
    std::unique_ptr<NBrowserView> leftView, rightView;
    std::unique_ptr<NPaneButtonMenus> menus;
};

TEST_F(PaneButtonMenusTest, OneOrdinaryGroupListsItsServersThenTheBatchGroups)
{
    const std::unique_ptr<QMenu> menu = Opened(3);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->title().startsWith("ABL"));
    // The ending tells the two forms apart: S when the servers stand directly in the menu, G in
    // the next test, where each group has its own item.
    EXPECT_TRUE(menu->title().endsWith("S"));
    EXPECT_EQ(Texts(*menu), (std::vector<std::string>{"Quick Connect", "Address Book", "-", "Files",
                                                      "Untitled", "Nightly", "Weekly"}));
    const QList<QAction*> items = menu->actions();
    // Places 0 to 2 are the fixed items and the separator, 3 and 4 the servers, 5 and 6 the
    // batches. A server's item carries its bookmark id, and its action differs from a batch's.
    EXPECT_EQ(items[3]->data().toLongLong(), ftp);
    EXPECT_EQ(items[3]->property("action").toString(), "ABChosen:");
    EXPECT_EQ(items[5]->property("action").toString(), "ABChosenBatch:");
    // This is the item's own tag, not the menu's, though both are 3 here: the first item of menu 8
    // on a connected pane has tag 2.
    EXPECT_EQ(items[0]->property("tag").toInt(), 3);
    EXPECT_EQ(items[0]->data().value<QObject*>(), Left());
    EXPECT_EQ(menus->iBatchs().size(), 2u);

    // Opened again: the bookmarks are made anew, not added twice.
    menus->FillMenu(menu.get());
    // Three fixed entries and four bookmarks. Had the second filling only added, there would be
    // 11.
    EXPECT_EQ(menu->actions().size(), 7);
}

TEST_F(PaneButtonMenusTest, SeveralOrdinaryGroupsBecomeSubmenusAndBatchGroupsItems)
{
    // A second ordinary group is enough to change the form of the menu; the batch groups in the
    // book don't count towards that.
    const ABObjectID work = book->NewGroupWithName("Work");
    Server("Build box", 0, work);
    Server("Mirror", 0, work);
    const std::unique_ptr<QMenu> menu = Opened(8);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->title().startsWith("ABR"));
    EXPECT_TRUE(menu->title().endsWith("G"));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3 + 4); // the groups: My Servers, Work, two batches
    std::vector<std::string> groups;
    for (int i = 3; i < items.size(); ++i)
        groups.push_back(items[i]->text().toStdString());
    EXPECT_EQ(groups, (std::vector<std::string>{"My Servers", "Work", "Nightly", "Weekly"}));
    // Place 4 is "Work", the second group after the three fixed entries.
    QAction* workItem = items[4];
    ASSERT_NE(workItem->menu(), nullptr);
    EXPECT_EQ(workItem->menu()->property("menuTitle").toString(), "ABRG*");
    // A batch stays a plain item that can be chosen, even where the ordinary groups have become
    // submenus.
    EXPECT_EQ(items[5]->menu(), nullptr);
    EXPECT_EQ(items[5]->property("action").toString(), "ABChosenBatch:");

    // A submenu is filled by its own call, through the same method as the whole menu, and lists
    // just the servers of its group.
    menus->FillMenu(workItem->menu());
    EXPECT_EQ(Texts(*workItem->menu()), (std::vector<std::string>{"Build box", "Mirror"}));
}

TEST_F(PaneButtonMenusTest, TheFirstItemsFollowThePaneAndACloudPaneSignsInAgain)
{
    CServerInfo cloud;
    cloud.iProtocol = 14;
    // Only the right pane is connected; the left stays local, which is why menu 3 still begins
    // with "Quick Connect".
    Right()->SetType(BT_REMOTE);
    Right()->SetConnectInfo(cloud);
    const struct {
        int tag;
        std::vector<std::string> head;
        // Tag of the menu's first item. "Disconnect" has 2 in menu 8 but 5 in menu 20, so the same
        // text doesn't mean the same tag.
        int firstTag;
    } cases[] = {
        {3, {"Quick Connect", "Address Book", "-", "Files"}, 3},
        {8, {"Disconnect", "Sign In Again", "Address Book", "-", "Files"}, 2},
        {20, {"Disconnect", "Address Book", "-", "Files"}, 5},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<QMenu> menu = Opened(c.tag);
        ASSERT_NE(menu, nullptr);
        std::vector<std::string> texts = Texts(*menu);
        // Cuts the list to the part under test. A menu that is too short would be padded with
        // empty strings, so the comparison fails instead of reading past the end.
        texts.resize(c.head.size());
        EXPECT_EQ(texts, c.head) << c.tag;
        EXPECT_EQ(menu->actions()[0]->property("tag").toInt(), c.firstTag) << c.tag;
        // Every bookmark is there, one place further with the sign-in item.
        EXPECT_EQ(menu->actions().size(), static_cast<int>(c.head.size()) + 3) << c.tag;
    }
}

TEST_F(PaneButtonMenusTest, TheFavouritesMenuOfAPane)
{
    // A tag that belongs to no menu gives null, not an empty menu.
    EXPECT_EQ(menus->GetMenuFor(9, Left(), Right()), nullptr);
    const std::unique_ptr<QMenu> local = menus->GetMenuFor(7, Left(), Right());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->title(), "FVR");

    // A remote pane: its server's favourite folders, none without any.
    CServerInfo record = book->CServerInfoOfOryginal(ftp);
    // The connection carries the bookmark's id, the same one the favourite folder is stored under
    // below.
    record.SetABObject(std::make_shared<ABObjectID>(ftp));
    Left()->SetType(BT_REMOTE);
    Left()->SetConnectInfo(record);
    // Null because the bookmark has no folder yet. The same call after AddPath gives a menu, so
    // the favourites are looked up again each time.
    EXPECT_EQ(menus->GetMenuFor(2, Left(), Right()), nullptr);
    book->AddPath(ftp, "/pub", "Pub");
    const std::unique_ptr<QMenu> remote = menus->GetMenuFor(2, Left(), Right());
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->title(), "FVReL");
    // The favourites are there without FillMenu, unlike the bookmarks of a connection menu.
    ASSERT_EQ(remote->actions().size(), 1);
    EXPECT_EQ(remote->actions()[0]->text(), "Pub");
    // The data is the letter D followed by the stored path, so the path itself begins at the
    // second character.
    EXPECT_EQ(remote->actions()[0]->data().toString(), "D/pub");
}

TEST_F(PaneButtonMenusTest, AYouTubePaneHasNoFavouritesMenu)
{
    // The same bookmark with a stored favourite folder on both sides: the
    // pane whose client is the video service's has no favourites menu.
    const ABObjectID video = Server("Videos", PROTOCOL_YOUTUBE, myServers);
    book->AddPath(video, "/Uploads", "Uploads");
    CServerInfo record = book->CServerInfoOfOryginal(video);
    record.SetABObject(std::make_shared<ABObjectID>(video));
    // Both panes get the same record, so that the client set below is the only difference between
    // them.
    for (NFileBrowser* pane : {Left(), Right()}) {
        pane->SetType(BT_REMOTE);
        pane->SetConnectInfo(record);
    }
    Left()->SetFtp(new CYouTube);
    EXPECT_EQ(menus->GetMenuFor(2, Left(), Right()), nullptr);
    // The right pane's record names the same protocol, yet its menu is there: the pane's client
    // decides, not the bookmark's protocol.
    const std::unique_ptr<QMenu> other = menus->GetMenuFor(7, Left(), Right());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Texts(*other), std::vector<std::string>{"Uploads"});
}

} // namespace
