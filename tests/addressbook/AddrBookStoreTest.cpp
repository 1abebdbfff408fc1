// The address book's store: groups, entries, lookups, copies, secrets and
// the migration of a store that still holds scrambled passwords.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <memory>

#include "Clock.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NPasswordTransformer.h"
#include "addressbook/SqliteDb.h"
#include "ftp/ROzoClient.h"
#include "SecretStore.h"

using tarvo::foundation::Clock;
using tarvo::foundation::FakeClock;
using tarvo::foundation::SecretStore;

namespace {

// Each test gets a fresh temporary folder, a clock that stands still until the test moves it, a
// secret store and an opened book with its fixed groups; iMy is the id of My Servers. The tests
// work through the book's methods, and go past them to the file itself where its stored form
// matters: the book lets go of the file first and is then opened again by Reopen on the same
// folder and secrets.
class AddrBookStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        // The installed clock is a member of this object, so TearDown has to take it out again
        // before the members are destroyed.
        Clock::Install(&iClock);
        iSecrets = std::make_unique<SecretStore>(
            SecretStore::Options{SecretStore::Mode::Automatic, Folder() + "/secrets", {}});
        Reopen();
        iBook->PrepareDB();
        iMy = iBook->GetEntryFromTable(AB_GROUP_MY_SERVERS)->id;
    }
    void TearDown() override { Clock::Install(nullptr); }

    std::string Folder() const { return iDir.path().toStdString(); }
    void Reopen()
    {
        // Closes the old book first. Without this the new one would be opened on the file while
        // the old one still held it.
        iBook.reset();
        iBook = std::make_unique<NNewAddrBook>(NNewAddrBook::Options{Folder(), iSecrets.get()});
        ASSERT_TRUE(iBook->Open()) << iBook->LastError();
    }
    ABObjectID AddServer(const std::string& name, const std::string& address, const std::string& user = "joe",
                         ABObjectID group = 0)
    {
        NServerNode s;
        s.name = name;
        s.address = address;
        s.user = user;
        // Group 0 stands for My Servers. The answer is the new id, or 0 when the group takes no
        // servers.
        return iBook->InsertServer(s, group ? group : iMy);
    }
    std::string StoreBytes() const
    {
        std::ifstream in(Folder() + "/Bookmark", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string StoredPasswordText(ABObjectID id)
    {
        // Gives what the entry itself holds, such as a reference or an SSH key text; Password()
        // would look the secret up instead.
        return NPasswordTransformer::DecodedPassword(iBook->GetEntryForObjectID(id)->password);
    }

    QTemporaryDir iDir;
    FakeClock iClock{1'700'000'000.0};
    // Declared before iBook and so destroyed after it, because the book is given a raw pointer to
    // this store.
    std::unique_ptr<SecretStore> iSecrets;
    std::unique_ptr<NNewAddrBook> iBook;
    ABObjectID iMy = 0;
};

} // namespace

TEST_F(AddrBookStoreTest, AFreshStoreGetsTheSevenFixedGroupsOnce)
{
    struct Expected {
        int sortIndex;
        const char* name;
        bool special;
        bool editable;
        bool deletable;
    };
    const Expected table[] = {
        {10, "Local Network", true, false, false},       {20, "Bonjour", true, false, false},
        {30, "Recent Connections", false, false, false}, {33, "Quick Connect", false, false, false},
        {34, "Local Favorites", true, false, false},     {35, "-wenx-sep-", true, false, false},
        {40, "My Servers", false, false, false},
    };
    auto groups = iBook->Groups();
    ASSERT_EQ(groups.size(), std::size(table));
    for (size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(table[i].sortIndex);
        EXPECT_EQ(groups[i].sortIndex, table[i].sortIndex);
        EXPECT_EQ(groups[i].name, table[i].name);
        EXPECT_EQ(groups[i].isSpecialGroup, table[i].special);
        EXPECT_EQ(groups[i].isEditable, table[i].editable);
        EXPECT_EQ(groups[i].canDelete(), table[i].deletable);
        // The local favorites, 34, are special yet let their children go; the other special
        // groups, such as 20, do not.
        EXPECT_EQ(groups[i].childrenRemovable(), table[i].sortIndex == 34 || !table[i].special);
    }
    // False says that nothing was added, as SetUp already prepared this store; the same holds
    // after reopening.
    EXPECT_FALSE(iBook->PrepareDB());
    Reopen();
    EXPECT_TRUE(iBook->iDBExists);
    EXPECT_FALSE(iBook->PrepareDB());
    EXPECT_EQ(iBook->Groups().size(), std::size(table));
    EXPECT_FALSE(iBook->RemoveEntry(iMy));
}

TEST_F(AddrBookStoreTest, UserAndBatchGroupsHoldServersAndGoWithThem)
{
    ABObjectID user = iBook->NewGroupWithName("Work");
    ABObjectID batch = iBook->NewBatchWithName("Nightly");
    EXPECT_EQ(iBook->GetGroupForObjectID(user)->sortIndex, AB_GROUP_USER);
    EXPECT_EQ(iBook->GetGroupForObjectID(batch)->sortIndex, AB_GROUP_BATCH);
    EXPECT_TRUE(iBook->GetGroupForObjectID(user)->canDelete());

    // Servers go into the user groups only.
    for (int fixed : {AB_GROUP_RECENT, AB_GROUP_QUICK_CONNECT, AB_GROUP_LOCAL_FAVORITES, AB_GROUP_BONJOUR})
        EXPECT_EQ(AddServer("x", "h", "u", iBook->GetEntryFromTable(fixed)->id), 0) << fixed;
    ABObjectID inUser = AddServer("A", "a.test", "joe", user);
    ABObjectID inBatch = AddServer("B", "b.test", "joe", batch);
    ASSERT_TRUE(inUser && inBatch);
    EXPECT_TRUE(iBook->SetPass(inUser, "s3cret"));
    ASSERT_EQ(iBook->GetServersFromGroup(user).size(), 1u);

    EXPECT_TRUE(iBook->RenameGroup(user, "Office"));
    EXPECT_EQ(iBook->GetGroupForObjectID(user)->name, "Office");
    EXPECT_FALSE(iBook->RenameGroup(iBook->GetEntryFromTable(AB_GROUP_RECENT)->id, "Mine"));

    // Read before the removal: once the entry is gone, its reference can no longer be found to
    // check the secret.
    std::string ref = StoredPasswordText(inUser);
    std::string id, secret;
    ASSERT_TRUE(SecretStore::IdFromReference(ref, id));
    // Removing a group takes its servers and their secrets along; the batch is a group of its own
    // and keeps B.
    EXPECT_TRUE(iBook->RemoveEntry(user));
    EXPECT_FALSE(iBook->GetEntryForObjectID(inUser));
    EXPECT_FALSE(iSecrets->LookupById(id, secret)) << "a removed entry's secret stays behind";
    EXPECT_TRUE(iBook->GetEntryForObjectID(inBatch));
    EXPECT_EQ(iBook->AllServerIds(), std::vector<ABObjectID>{inBatch});
}

// The entry's encoding reaches the client made from its record: its file
// names are converted in that encoding; an entry stored without one (an
// older store) has the default, UTF-8.
TEST_F(AddrBookStoreTest, TheEntrysEncodingIsTheClientsFileNameEncoding)
{
    const ABObjectID latin = AddServer("latin", "latin.example.test");
    NServerNode s = *iBook->GetEntryForObjectID(latin);
    s.encoding = 0x0201;
    ASSERT_TRUE(iBook->UpdateServer(s));
    const ABObjectID plain = AddServer("plain", "plain.example.test");
    const std::string store = iBook->StorePath();
    // Lets go of the file so that the raw connection below can change it; the block then closes
    // that connection before Reopen.
    iBook->ReleaseDB();
    {
        SqliteDb db;
        ASSERT_TRUE(db.Open(store));
        ASSERT_TRUE(db.Exec("UPDATE TreeNode SET encoding = NULL WHERE id = ?", {SqlValue::Int(plain)}));
    }
    Reopen();
    for (const auto& [id, encoding] : {std::pair{latin, 0x0201u}, std::pair{plain, 0x08000100u}}) {
        const CServerInfo info = iBook->CServerInfoOfOryginal(id);
        EXPECT_EQ(info.iUnicode, encoding);
        ROzoClient client;
        client.SetServerInfo(&info);
        ASSERT_NE(client.iNames.Reader(), nullptr);
        ASSERT_NE(client.iNames.Writer(), nullptr);
        // The reader converts from the entry's encoding and the writer to it, so names survive the
        // way in and out alike.
        EXPECT_EQ(client.iNames.Reader()->From(), encoding);
        EXPECT_EQ(client.iNames.Writer()->To(), encoding);
    }
}

TEST_F(AddrBookStoreTest, ANewEntryGivesTheDefaultEngineRecord)
{
    ABObjectID id = AddServer("", "ftp.example.test:2121");
    CServerInfo info = iBook->CServerInfoOfOryginal(id);
    EXPECT_TRUE(info.iPassive);
    EXPECT_FALSE(info.iKeepAlive);
    EXPECT_EQ(info.iKeepSec, 90);
    EXPECT_EQ(info.iPermVal, 0755);
    EXPECT_FALSE(info.iSetPerm);
    EXPECT_EQ(info.iOSType, 1);
    EXPECT_EQ(info.iUnicode, 0x08000100u);
    EXPECT_EQ(info.iProtocol, PROTOCOL_FTP);
    EXPECT_STREQ(info.iAddr.Value, "ftp.example.test:2121");
    EXPECT_EQ(PStringToUTF8(info.iName.Get()), "ftp.example.test:2121"); // no name: the address
    EXPECT_STREQ(info.iPass.Value, "");
    // The record carries the entry's id as an untyped shared pointer, so the cast below must name
    // the very type that was stored, ABObjectID.
    ASSERT_TRUE(info.GetABObject());
    EXPECT_EQ(*std::static_pointer_cast<ABObjectID>(info.GetABObject()), id);

    // The proxy type counts only while the proxy is used; non-ASCII text is dropped.
    NServerNode s = *iBook->GetEntryForObjectID(id);
    s.proxy = 3;
    // The type 3 stays in the entry but the engine gets 0; once proxySet is true below, the same
    // entry gives 3.
    s.proxySet = false;
    s.user = "j\xc3\xb6rg";
    ASSERT_TRUE(iBook->UpdateServer(s));
    info = iBook->CServerInfoOfOryginal(id);
    EXPECT_EQ(info.iFire, 0);
    // The user name with an ö becomes empty as a whole, not shortened to its ASCII letters.
    EXPECT_STREQ(info.iUser.Value, "");
    s.proxySet = true;
    iBook->UpdateServer(s);
    EXPECT_EQ(iBook->CServerInfoOfOryginal(id).iFire, 3);

    // An unknown id gives an empty record without an attached id, not an error.
    EXPECT_FALSE(iBook->CServerInfoOfOryginal(9999).GetABObject());
    EXPECT_STREQ(iBook->CServerInfoOfOryginal(9999).iAddr.Value, "");
}

TEST_F(AddrBookStoreTest, EditedEntriesAreFoundByIdUriAndName)
{
    ABObjectID id = AddServer("Old", "old.test");
    NServerNode s = *iBook->GetEntryForObjectID(id);
    s.name = "New";
    s.address = "new.test";
    s.rfolder = "/pub";
    s.protocol = PROTOCOL_SFTP;
    ASSERT_TRUE(iBook->UpdateServer(s));
    iBook->AddPath(id, "/pub/b", "B");
    // Ten seconds apart, so the two paths have different dates. /pub/b is the older and comes
    // first below, although /pub/a would lead by name.
    iClock.Set(iClock.Now() + 10);
    iBook->AddPath(id, "/pub/a", "A");

    std::string uri = NNewAddrBook::URIForObjectID(id);
    ASSERT_TRUE(iBook->GetEntryForObjectURL(uri));
    EXPECT_EQ(iBook->GetEntryForObjectURL(uri)->address, "new.test");
    // The number must be the whole rest of the URI: without digits, or with text after p1, nothing
    // is found.
    for (const char* bad : {"", "x-tarvo-ab://Bookmark/TreeNode/p",
                            "x-tarvo-ab://Bookmark/TreeNode/p1 OR 1=1", "file:///etc/passwd"})
        EXPECT_FALSE(iBook->GetEntryForObjectURL(bad)) << bad;
    auto paths = iBook->GetPathsOf(id);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].path, "/pub/b"); // oldest first

    CServerInfo info;
    info.iAddr = "untouched";
    // The rename took the old name out of use, and a failed lookup leaves the caller's record as
    // it was.
    EXPECT_FALSE(iBook->LoadServer(&info, "Old"));
    EXPECT_STREQ(info.iAddr.Value, "untouched");
    EXPECT_FALSE(iBook->LoadServer(nullptr, "New"));
    ASSERT_TRUE(iBook->LoadServer(&info, "New"));
    EXPECT_STREQ(info.iAddr.Value, "new.test");
    EXPECT_EQ(info.iProtocol, PROTOCOL_SFTP);

    // A name with SQL in it is only a name.
    ABObjectID odd = AddServer("x' OR '1'='1", "odd.test");
    EXPECT_TRUE(iBook->LoadServer(&info, "x' OR '1'='1"));
    EXPECT_STREQ(info.iAddr.Value, "odd.test");
    EXPECT_EQ(iBook->AllServerNames(), (std::vector<std::string>{"New", "x' OR '1'='1"}));
    EXPECT_TRUE(iBook->RemoveEntry(odd));
    EXPECT_TRUE(iBook->RemoveEntry(paths[0].id));
    EXPECT_EQ(iBook->GetPathsOf(id).size(), 1u);
}

TEST_F(AddrBookStoreTest, DuplicatesGetTheNextFreeNameAndSecretsOfTheirOwn)
{
    ABObjectID n = AddServer("N", "n.test");
    AddServer("N.1", "n.test");
    AddServer("N.2", "n.test");
    ASSERT_TRUE(iBook->SetPass(n, "pw"));
    iBook->AddPath(n, "/home", "home");
    // N.1 and N.2 are taken, so the next number is 3. Without a group there is nothing to compare
    // with and the name is empty.
    EXPECT_EQ(iBook->NextUniqueNameFrom("N", iMy), "N.3");
    EXPECT_EQ(iBook->NextUniqueNameFrom("N", 0), "");

    ABObjectID copy = iBook->DuplicateServer(n, iMy);
    ASSERT_NE(copy, 0);
    EXPECT_EQ(iBook->GetEntryForObjectID(copy)->name, "N.3");
    EXPECT_EQ(iBook->GetPathsOf(copy).size(), 1u);
    EXPECT_EQ(iBook->Password(copy), "pw");
    // Same password but different references: the copy has a secret of its own. That is why
    // removing N below leaves the copy's password readable.
    EXPECT_NE(StoredPasswordText(copy), StoredPasswordText(n));
    EXPECT_EQ(iBook->DuplicateServer(n, 0), 0);
    EXPECT_EQ(iBook->GetServersFromGroup(iMy).size(), 4u);

    ASSERT_TRUE(iBook->RemoveEntry(n));
    EXPECT_EQ(iBook->Password(copy), "pw");
}

TEST_F(AddrBookStoreTest, RecentConnectionsKeepOneCopyPerServerAndLeadBack)
{
    ABObjectID recent = iBook->GetEntryFromTable(AB_GROUP_RECENT)->id;
    ABObjectID a = AddServer("A", "same.test");
    ABObjectID b = AddServer("B", "same.test");
    iBook->StoreRecentConnection(a);
    iClock.Set(iClock.Now() + 60);
    // The second visit renews the copy of A rather than adding one; B has the same address and
    // user but another name and gets its own copy; id 0 is ignored. That makes 2 copies.
    iBook->StoreRecentConnection(a);
    iBook->StoreRecentConnection(b);
    iBook->StoreRecentConnection(0);
    auto copies = iBook->GetServersFromGroup(recent);
    ASSERT_EQ(copies.size(), 2u);
    auto copyOfA = iBook->GetServer(*iBook->GetEntryForObjectID(a), recent);
    ASSERT_TRUE(copyOfA);
    EXPECT_EQ(copyOfA->date, iClock.Now());

    // The source was renamed: the copy still leads back by address and user.
    NServerNode source = *iBook->GetEntryForObjectID(a);
    source.name = "A renamed";
    iBook->UpdateServer(source);
    // B matches the copy by address and user too, but A must be the answer.
    auto back = iBook->GetOryginalOf(*copyOfA);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, a);
    // The record made for a copy carries the id of the entry it leads back to, not the copy's own.
    CServerInfo info = iBook->CServerInfoOfOryginal(copyOfA->id);
    EXPECT_NE(*std::static_pointer_cast<ABObjectID>(info.GetABObject()), copyOfA->id);
    // Copies are no user servers.
    EXPECT_EQ(iBook->AllServerIds().size(), 2u);
}

TEST_F(AddrBookStoreTest, SecretsGoToTheSecretStoreAndTheEntryKeepsAReference)
{
    ABObjectID id = AddServer("S", "sftp.test");
    // The spaces at both ends are trimmed before storing, so "correct horse" is what comes back;
    // the space inside stays.
    ASSERT_TRUE(iBook->SetPass(id, "  correct horse  "));
    ASSERT_TRUE(iBook->SetProxyVal(id, "proxy.test@pu:proxy-pass"));
    iBook.reset(); // the file is complete
    std::string bytes = StoreBytes();
    Reopen();
    EXPECT_EQ(bytes.find("correct horse"), std::string::npos);

    std::string ref = StoredPasswordText(id), refId, secret;
    ASSERT_TRUE(SecretStore::IdFromReference(ref, refId)) << ref;
    ASSERT_TRUE(iSecrets->LookupById(refId, secret));
    EXPECT_EQ(secret, "correct horse");
    EXPECT_EQ(iBook->Password(id), "correct horse");
    EXPECT_EQ(iBook->ProxyVal(id), "proxy.test@pu:proxy-pass");

    CServerInfo info = iBook->CServerInfoOfOryginal(id);
    // The password goes into the record as a reference, while the proxy value on the next line
    // goes in resolved.
    EXPECT_EQ(std::string(info.iPass.Value), ref); // resolved when logging in
    EXPECT_STREQ(info.iProxy.Value, "proxy.test@pu:proxy-pass");

    // An SSH key reference is no secret: it stays in the entry.
    ASSERT_TRUE(iBook->SetPass(id, NSshKeyPassword::SshKeyWithId(3)));
    EXPECT_EQ(StoredPasswordText(id), "mokt.ssh_key|3");
    // refId belongs to the password just replaced: setting a new value deletes the old secret from
    // the store.
    EXPECT_FALSE(iSecrets->LookupById(refId, secret));
    ASSERT_TRUE(iBook->SetPass(id, ""));
    EXPECT_EQ(iBook->GetEntryForObjectID(id)->password, "");
}

TEST_F(AddrBookStoreTest, AnOldStoreWithScrambledPasswordsIsMigrated)
{
    ABObjectID a = AddServer("A", "a.test");
    ABObjectID k = AddServer("K", "k.test");
    iBook.reset();
    {
        // The older form: the scrambled secrets themselves in the entries.
        SqliteDb raw;
        ASSERT_TRUE(raw.Open(Folder() + "/Bookmark"));
        // Written by SQL, because SetPass would put the secret in the secret store and leave a
        // reference here.
        ASSERT_TRUE(raw.Exec("UPDATE TreeNode SET password = ?, proxyVal = ? WHERE id = ?",
                             {SqlValue::Blob(NPasswordTransformer::EncodedPassword("hunter2")),
                              SqlValue::Blob(NPasswordTransformer::EncodedPassword("p.test@u:pp")),
                              SqlValue::Int(a)}));
        ASSERT_TRUE(raw.Exec("UPDATE TreeNode SET password = ? WHERE id = ?",
                             {SqlValue::Blob(NSshKeyPassword::SshKeyForPasswordSave(7)), SqlValue::Int(k)}));
    }
    // Opening moves the scrambled password and proxy value of A into the secret store and leaves
    // references in the entry; the SSH key text of K is kept.
    Reopen();
    EXPECT_TRUE(SecretStore::IsReference(StoredPasswordText(a)));
    EXPECT_TRUE(SecretStore::IsReference(
        NPasswordTransformer::DecodedPassword(iBook->GetEntryForObjectID(a)->proxyVal)));
    EXPECT_EQ(iBook->Password(a), "hunter2");
    EXPECT_EQ(iBook->ProxyVal(a), "p.test@u:pp");
    EXPECT_EQ(StoredPasswordText(k), "mokt.ssh_key|7");

    // Opening again changes nothing more.
    std::string ref = StoredPasswordText(a);
    // The same reference after another opening shows that a migrated entry is not stored a second
    // time.
    Reopen();
    EXPECT_EQ(StoredPasswordText(a), ref);
    EXPECT_EQ(iBook->Password(a), "hunter2");
}
