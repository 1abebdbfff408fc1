// Favourite folders: the local list in the user defaults, the remote ones
// as Path entries of a server's source entry, the menus filled from both,
// and the favourites file of an earlier edition.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <memory>

#include "SecretStore.h"
#include "UserDefaults.h"
#include "addressbook/NFavorites.h"
#include "addressbook/NNewAddrBook.h"
#include "browser/EBrowserType.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "tests/browser/PaneTestDocument.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;
using tarvo::foundation::UserDefaults;
using tarvo::foundation::PropertyList::Format;

namespace {

// Exercises NFavorites on real stores in a temporary folder: a user defaults file for the local
// favourites and an address book for the remote ones. NFavorites is called without an object, so
// the fixture hands it both stores before a test and takes them back afterwards. Local favourites
// are dictionaries of name and path, compared whole on removal. Remote ones are found by path,
// under the address-book entry that a pane's connect info leads to. Menus are checked through
// their titles and by triggering their actions, and a plist written on the spot stands for the old
// favourites file.
PropertyValue::Dictionary Favor(const std::string& name, const std::string& path)
{
    return {{"Name", PropertyValue::String(name)}, {"PathN", PropertyValue::String(path)}};
}

// Keeps the order of the actions, so a comparison also checks the order of the favourites.
QStringList Titles(const QMenu& menu)
{
    QStringList titles;
    for (const QAction* a : menu.actions())
        titles << a->text();
    return titles;
}

class FavoritesTest : public ::testing::Test {
protected:
    // The book borrows the secret store and NFavorites borrows the defaults and the book, all as
    // raw pointers, so each is created before its user.
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        iDefaults = std::make_unique<UserDefaults>(Folder() + "/UserDefaults.plist");
        iSecrets = std::make_unique<SecretStore>(
            SecretStore::Options{SecretStore::Mode::FileOnly, Folder() + "/secrets", {}});
        iBook = std::make_unique<NNewAddrBook>(NNewAddrBook::Options{Folder(), iSecrets.get()});
        ASSERT_TRUE(iBook->Open());
        iBook->PrepareDB();
        NFavorites::SetStores(iDefaults.get(), iBook.get());
        iView = std::make_unique<NBrowserView>(1, &iDoc);
    }
    void TearDown() override
    {
        // The view goes while the stores are still set, and NFavorites lets go of them before the
        // members are destroyed; otherwise it would keep dangling pointers into the next test.
        iView.reset();
        NFavorites::SetStores(nullptr, nullptr);
    }
    std::string Folder() const { return iDir.path().toStdString(); }

    // Puts the server into the My Servers group and returns the id under which its paths are kept.
    ABObjectID AddServer(const std::string& name)
    {
        NServerNode s;
        s.name = name;
        s.address = "127.0.0.1";
        s.user = "joe";
        return iBook->InsertServer(s, iBook->GetEntryFromTable(AB_GROUP_MY_SERVERS)->id);
    }
    // The remote pane of a connection to that address-book entry.
    NFileBrowser* RemotePane(ABObjectID id)
    {
        // The pane belongs to the view, so tests never delete it. Its connect info is taken from
        // the book by id, and that is what lets SourceEntryOf find the entry again.
        NFileBrowser* pane = iView->FBrowser();
        pane->SetType(BT_REMOTE);
        pane->SetConnectInfo(iBook->CServerInfoOfOryginal(id));
        pane->iRemotePath = "/pub";
        return pane;
    }

    // Declared first and so destroyed last: the folder outlives the stores that keep their files
    // in it.
    QTemporaryDir iDir;
    std::unique_ptr<UserDefaults> iDefaults;
    std::unique_ptr<SecretStore> iSecrets;
    std::unique_ptr<NNewAddrBook> iBook;
    PaneTestDocument iDoc;
    std::unique_ptr<NBrowserView> iView;
};

TEST_F(FavoritesTest, LocalFavoritesAreNewestFirstAndRemovedOneAtATime)
{
    QMenu menu;
    // A missing array gives false and an untouched menu, not an empty list.
    EXPECT_FALSE(NFavorites::GetLocalFavorList(&menu, nullptr)) << "no array yet";
    EXPECT_FALSE(NFavorites::GetLocalFavorArray());
    EXPECT_TRUE(menu.actions().isEmpty());
    // A null path or a null name is refused, and nothing is stored.
    EXPECT_FALSE(NFavorites::AddLocalFavor(QString(), "x"));
    EXPECT_FALSE(NFavorites::AddLocalFavor("/tmp", QString()));

    // New entries go to the front and duplicates are kept: home, then tmp, home, then home, tmp,
    // home.
    ASSERT_TRUE(NFavorites::AddLocalFavor(iDir.path(), "home"));
    ASSERT_TRUE(NFavorites::AddLocalFavor("/tmp", "tmp"));
    ASSERT_TRUE(NFavorites::AddLocalFavor(iDir.path(), "home"));
    EXPECT_TRUE(NFavorites::LocalFavorExists("/tmp"));
    // The whole path must match; a leading part of a stored one does not count.
    EXPECT_FALSE(NFavorites::LocalFavorExists("/tm"));

    NSpec chosen;
    ASSERT_TRUE(NFavorites::GetLocalFavorList(&menu, [&](const NSpec& s) { chosen = s; }));
    EXPECT_EQ(Titles(menu), QStringList({"home", "tmp", "home"}));
    // The entry at index 1 of home, tmp, home is tmp, and its tag is that same index.
    QAction* second = menu.actions().at(1);
    EXPECT_EQ(second->toolTip(), "/tmp");
    EXPECT_EQ(second->property("tag").toInt(), 1);
    second->trigger();
    EXPECT_EQ(chosen.iPath, "/tmp");

    // Only the first equal dictionary goes; the store keeps the rest.
    EXPECT_TRUE(NFavorites::RemoveLocalFavor(Favor("home", iDir.path().toStdString())));
    // The path is stored but under another name, so the dictionaries differ and nothing is
    // removed.
    EXPECT_FALSE(NFavorites::RemoveLocalFavor(Favor("other", "/tmp")));
    // A second object loads the file itself, which shows that the change reached the disk and not
    // only the memory of iDefaults.
    UserDefaults reread(iDefaults->Path());
    ASSERT_TRUE(reread.Load());
    const PropertyValue::Array stored = reread.Array("LocalFavors");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], PropertyValue::MakeDictionary(Favor("tmp", "/tmp")));
    EXPECT_EQ(stored[1], PropertyValue::MakeDictionary(Favor("home", iDir.path().toStdString())));

    // Entries without a name or a path are not offered.
    NFavorites::SaveLocalFavors({PropertyValue::MakeDictionary({{"PathN", PropertyValue::String("/x")}}),
                                 PropertyValue::MakeDictionary(Favor("tmp", "/tmp"))});
    // The first entry has no name and is skipped, but it still counts: the only item offered has
    // tag 1, so a tag can be used on the stored array.
    const std::vector<SFavorItem> items = NFavorites::LocalFavorItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].tag, 1) << "the tag is the index in the array";
}

TEST_F(FavoritesTest, RemoteFavoritesBelongToTheSourceEntry)
{
    const ABObjectID id = AddServer("peer");
    NFileBrowser* pane = RemotePane(id);
    ASSERT_TRUE(NFavorites::SourceEntryOf(pane));
    EXPECT_EQ(NFavorites::SourceEntryOf(pane)->id, id);

    // D, F and L are the types accepted here. Q is refused without leaving an entry, hence three
    // paths below.
    ASSERT_TRUE(NFavorites::AddRemoteFavor("/pub/", "pub", "D", pane));
    ASSERT_TRUE(NFavorites::AddRemoteFavor("/pub/a.tar.gz", "a.tar.gz", "F", pane));
    ASSERT_TRUE(NFavorites::AddRemoteFavor("/pub/current", "current", "L", pane));
    EXPECT_FALSE(NFavorites::AddRemoteFavor("/x", "x", "Q", pane)) << "unknown type";
    const std::vector<NPathNode> paths = iBook->GetPathsOf(id);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[1].type, "F");
    EXPECT_EQ(paths[2].type, "L");

    // A final slash is added on both sides before comparing.
    EXPECT_TRUE(NFavorites::RemoteFavorExists("/pub", pane));
    EXPECT_TRUE(NFavorites::RemoteFavorExists("/pub/", pane));
    EXPECT_TRUE(NFavorites::RemoteFavorExists("/pub/current", pane));
    // With the slash added this is /pu/, which differs from /pub/; a plain prefix test would have
    // matched.
    EXPECT_FALSE(NFavorites::RemoteFavorExists("/pu", pane));

    QMenu all, folders;
    QString chosen;
    ASSERT_TRUE(NFavorites::GetRemoteFavorList(
        &all, [&](const QString& p) { chosen = p; }, id, false));
    EXPECT_EQ(Titles(all), QStringList({"pub", "a.tar.gz", "current"}));
    EXPECT_EQ(all.actions().at(0)->toolTip(), "/pub/");
    // The handler receives one string, so the type travels as its first letter and must be cut off
    // before the path is used.
    all.actions().at(1)->trigger();
    EXPECT_EQ(chosen, "F/pub/a.tar.gz") << "the type letter, then the path";
    // No handler is needed when the menu is only read.
    ASSERT_TRUE(NFavorites::GetRemoteFavorList(&folders, nullptr, id, true));
    EXPECT_EQ(Titles(folders), QStringList({"pub"})) << "files and links are left out";

    EXPECT_TRUE(NFavorites::RemoveRemoteFavor("/pub/current", pane));
    // The first call took the entry away, so the second finds nothing and says so; the other two
    // paths stay.
    EXPECT_FALSE(NFavorites::RemoveRemoteFavor("/pub/current", pane));
    EXPECT_EQ(iBook->GetPathsOf(id).size(), 2u);
}

TEST_F(FavoritesTest, ARecentCopyUsesTheBookmarksFavorites)
{
    const ABObjectID id = AddServer("peer");
    // The path is added to the bookmark only. The recent copy made next gets an id of its own, so
    // its favourites cannot be found by that id alone.
    iBook->AddPath(id, "/srv/", "srv", "D");
    iBook->StoreRecentConnection(id);
    const auto recent = iBook->GetServersFromGroup(iBook->GetEntryFromTable(AB_GROUP_RECENT)->id);
    ASSERT_EQ(recent.size(), 1u);
    ASSERT_NE(recent[0].id, id);

    std::vector<NPathNode> paths;
    // Leads from the copy back to the bookmark and fills paths with the bookmark's favourites.
    const auto source = NFavorites::GetOrgServerEqualTo(recent[0], &paths);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->id, id);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].path, "/srv/");
    QMenu menu;
    // The id of the copy is passed, and the menu still shows what belongs to the bookmark.
    EXPECT_TRUE(NFavorites::GetRemoteFavorList(&menu, nullptr, recent[0].id, false));
    EXPECT_EQ(Titles(menu), QStringList({"srv"}));
}

TEST_F(FavoritesTest, APaneWithoutAnEntryHasNoRemoteFavorites)
{
    NFileBrowser* pane = iView->FBrowser();
    pane->SetType(BT_REMOTE);
    // Connect info made by hand has an address but comes from no address-book entry, so there is
    // nowhere to keep a favourite and each call returns false.
    CServerInfo loose;
    loose.iAddr = "127.0.0.1";
    pane->SetConnectInfo(loose);
    EXPECT_FALSE(NFavorites::SourceEntryOf(pane));
    EXPECT_FALSE(NFavorites::AddRemoteFavor("/pub", "pub", "D", pane));
    EXPECT_FALSE(NFavorites::RemoteFavorExists("/pub", pane));
    EXPECT_FALSE(NFavorites::RemoveRemoteFavor("/pub", pane));
    // A null pane is refused in the same way as one without an entry.
    EXPECT_FALSE(NFavorites::AddRemoteFavor("/pub", "pub", "D", nullptr));
    QMenu menu;
    // An id that is not in the book gives false, not an empty menu reported as success.
    EXPECT_FALSE(NFavorites::GetRemoteFavorList(&menu, nullptr, 9999, false));
}

TEST_F(FavoritesTest, TheOldFavoritesFileIsRead)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // The extension is replaced or added. A dot in a folder name is not taken for one, as /x.d/y
    // shows, and a name of a single character is returned unchanged.
    for (const Case& c : {Case{"a", "a"}, Case{"ab", "ab.plist"}, Case{"/x/y.txt", "/x/y.plist"},
                          Case{"/x.d/y", "/x.d/y.plist"}, Case{"f.plist", "f.plist"}})
        EXPECT_EQ(NFavorites::CorrectFilePath(c.in), c.out) << c.in;

    auto entry = [](const char* type, const char* path, const char* name) {
        return PropertyValue::MakeDictionary({{"Type", PropertyValue::String(type)},
                                              {"PathN", PropertyValue::String(path)},
                                              {"Name", PropertyValue::String(name)}});
    };
    PropertyValue root = PropertyValue::MakeDictionary();
    // The file maps an entry id, written as a string, to the array of its favourites. The four
    // entries cover a folder, a file, one with an empty name and one with nothing but a name.
    root.Set("7", PropertyValue::MakeArray({entry("D", "/pub/", "pub"), entry("F", "/r.txt", "r.txt"),
                                            entry("D", "/nameless/", ""), entry("", "", "bare")}));
    const std::string file = Folder() + "/old.plist";
    ASSERT_TRUE(tarvo::foundation::PropertyList::WriteFile(file, root, Format::Xml));
    // The path ends in .txt but old.plist is read, because the extension is corrected first. The
    // size is 1 as the root has the single key 7.
    EXPECT_EQ(NFavorites::GetABFavorsFrom(QString::fromStdString(Folder() + "/old.txt")).size(), 1u);
    EXPECT_TRUE(NFavorites::GetABFavorsFrom(QString::fromStdString(Folder() + "/none")).empty());

    const QString name = QString::fromStdString(file);
    const std::vector<SFavorItem> items = NFavorites::OldRemoteFavorItems(7, false, name);
    ASSERT_EQ(items.size(), 3u) << "an entry without a name is skipped";
    EXPECT_EQ(items[0].data.toString(), "D/pub/");
    EXPECT_EQ(items[1].data.toString(), "F/r.txt");
    EXPECT_EQ(items[2].title, "bare");
    EXPECT_FALSE(items[2].data.isValid()) << "no type or path: nothing to go to";
    // Only pub is left: r.txt is a file, and bare has no type that would make it a folder.
    const std::vector<SFavorItem> folders = NFavorites::OldRemoteFavorItems(7, true, name);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].title, "pub");
    // Neither id 0 nor id 8 has an array in the file, and both give an empty list.
    EXPECT_TRUE(NFavorites::OldRemoteFavorItems(0, false, name).empty());
    EXPECT_TRUE(NFavorites::OldRemoteFavorItems(8, false, name).empty());
}

} // namespace
