// The address book as a whole file: the export archive, the import of a
// store or an archive (same computer, another computer, hostile archives),
// and the conversion of the old property-list address book.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "PasswordScrambler.h"
#include "PeerUtil.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "addressbook/NABExchange.h"
#include "addressbook/NImportAB.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NPasswordTransformer.h"
#include "platform/foundation/PropertyList.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;
using tarvo::foundation::UserDefaults;

namespace {

// A book together with the secret store it may own. The book is given a raw pointer to the store,
// so secrets is declared first: members are destroyed in reverse order and the book goes before
// the store. With a shared store secrets stays null, and the store's owner must outlive this book.
struct SBook {
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<NNewAddrBook> book;
};

// A book in folder with its own secret store (shared: the same computer).
SBook MakeBook(const std::string& folder, SecretStore* shared = nullptr)
{
    ::mkdir(folder.c_str(), 0700);
    SBook b;
    if (!shared) {
        // Without a shared store the book gets its own, in files under folder. That stands for
        // another computer: references made elsewhere lead to nothing here.
        b.secrets = std::make_unique<SecretStore>(
            SecretStore::Options{SecretStore::Mode::FileOnly, folder + "/secrets", {}});
        shared = b.secrets.get();
    }
    b.book = std::make_unique<NNewAddrBook>(NNewAddrBook::Options{folder, shared});
    EXPECT_TRUE(b.book->Open());
    b.book->PrepareDB();
    return b;
}

// "group/server" names of a book's user and batch groups, "*" marking a batch.
std::set<std::string> Contents(NNewAddrBook& book)
{
    std::set<std::string> names;
    for (const NGroupNode& g : book.Groups()) {
        // Leaves out the fixed groups that a prepared book has anyway. A "My Servers" that does
        // show up was therefore made by an import, as a user group.
        if (g.sortIndex < AB_GROUP_USER) continue;
        const std::string group = g.name + (g.sortIndex == AB_GROUP_BATCH ? "*" : "");
        names.insert(group);
        for (const NServerNode& s : book.GetServersFromGroup(g.id))
            names.insert(group + "/" + s.name);
    }
    return names;
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command and gathers what it writes to standard output. The exit status is dropped,
// so a command that fails shows only by its missing output.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// Each test starts with a source book, iFrom, in a temporary folder of its own. It holds four
// servers: alpha, beta and gamma in the group Team, each with a password, and mirror in the batch
// Nightly without one. The counts in the tests follow from this: 4 servers, 3 passwords. A test
// exports iFrom or takes its store file, imports that into further books from MakeBook, and
// compares.
class ABExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        iFrom = MakeBook(Path("from"));
        NNewAddrBook& b = *iFrom.book;
        iTeam = b.NewGroupWithName("Team");
        iBatch = b.NewBatchWithName("Nightly");
        for (const char* name : {"alpha", "beta", "gamma"}) {
            NServerNode s;
            s.name = name;
            s.address = std::string(name) + ".test";
            s.user = "joe";
            const ABObjectID id = b.InsertServer(s, iTeam);
            iIds.push_back(id);
            ASSERT_TRUE(b.SetPass(id, std::string("pw-") + name));
        }
        b.AddPath(iIds[0], "/pub/", "pub", "D");
        b.AddPath(iIds[0], "/pub/x.gz", "x.gz", "F");
        NServerNode nightly;
        nightly.name = "mirror";
        nightly.address = "mirror.test";
        b.InsertServer(nightly, iBatch);
    }
    std::string Path(const std::string& name) const { return iDir.path().toStdString() + "/" + name; }
    std::string Export()
    {
        const std::string archive = Path("export");
        std::string error;
        EXPECT_TRUE(NABExchange::Export(*iFrom.book, archive, &error)) << error;
        return archive;
    }
    void MakeZip(const std::string& archive, const std::string& script)
    {
        const std::string py =
            "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n" + script +
            "\nz.close()\n";
        // The unnamed stream is destroyed at the end of this statement, so the script is complete
        // on disk before Python reads it.
        std::ofstream(Path("make.py")) << py;
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + Path("make.py") + "' '" + archive + "'").c_str()), 0);
    }

    // Declared before iFrom and so destroyed after it: the book is closed before its folder is
    // deleted.
    QTemporaryDir iDir;
    SBook iFrom;
    ABObjectID iTeam = 0, iBatch = 0;
    std::vector<ABObjectID> iIds;
};

TEST_F(ABExchangeTest, AnExportRoundTripsOnTheSameComputer)
{
    const std::string archive = Export();
    EXPECT_EQ(Output("zipinfo -1 '" + archive + "'"), "Bookmark\n") << "the store's copy, nothing else";
    const std::string before = Bytes(iFrom.book->StorePath());

    // The archive and the store file itself import the same books.
    SBook viaArchive = MakeBook(Path("a"), iFrom.secrets.get());
    // Both books use the secret store of iFrom, as on one computer, so the references in the
    // copied entries can be resolved.
    SBook viaStore = MakeBook(Path("b"), iFrom.secrets.get());
    NImportAB fromArchive(*viaArchive.book), fromStore(*viaStore.book);
    ASSERT_TRUE(fromArchive.SetFile(archive)) << fromArchive.LastError();
    ASSERT_TRUE(fromStore.SetFile(iFrom.book->StorePath())) << fromStore.LastError();
    EXPECT_EQ(fromArchive.MissingPasswords(), 0);
    // 2 imports everything and needs no selection, so both lists are empty. The four servers are
    // three from Team and one from Nightly; My Servers counts as a group although it is empty.
    const NImportAB::SResult all = fromArchive.ImportDone(2, {}, {});
    EXPECT_EQ(all.groups, 3) << "My Servers, Team and Nightly";
    EXPECT_EQ(all.servers, 4);
    EXPECT_EQ(all.withoutPassword, 0);
    fromStore.ImportDone(2, {}, {});
    const std::set<std::string> expected = {"My Servers", "Team",     "Team/alpha",     "Team/beta",
                                            "Team/gamma", "Nightly*", "Nightly*/mirror"};
    EXPECT_EQ(Contents(*viaArchive.book), expected);
    EXPECT_EQ(Contents(*viaStore.book), expected);

    // Passwords and paths come along; the copies are on disk at once.
    viaArchive.book.reset();
    // The first book was closed above, so what this one reads comes from the file and not from
    // memory.
    NNewAddrBook reopened(NNewAddrBook::Options{Path("a"), iFrom.secrets.get()});
    ASSERT_TRUE(reopened.Open());
    for (const NGroupNode& g : reopened.Groups())
        for (const NServerNode& s : reopened.GetServersFromGroup(g.id)) {
            if (s.name == "mirror") continue;
            EXPECT_EQ(reopened.Password(s.id), "pw-" + s.name);
            if (s.name != "alpha") continue;
            const std::vector<NPathNode> paths = reopened.GetPathsOf(s.id);
            ASSERT_EQ(paths.size(), 2u);
            EXPECT_EQ(paths[1].type, "F");
        }
    EXPECT_EQ(Bytes(iFrom.book->StorePath()), before) << "the chosen store is never written";
}

TEST_F(ABExchangeTest, TheSelectionOfOneGroupCopiesItsChosenServers)
{
    SBook into = MakeBook(Path("into"), iFrom.secrets.get());
    NImportAB importer(*into.book);
    ASSERT_TRUE(importer.SetFile(Export()));
    std::vector<ABObjectID> team;
    // The ids are those of the source book: the archive holds a copy of its store, so iTeam from
    // SetUp is valid in the importer too.
    for (const NServerNode& s : importer.ServersOf(iTeam))
        if (s.name != "beta") team.push_back(s.id);
    // With 0 nothing is copied, even with a selection given, and the importer can still be used
    // for the call below.
    EXPECT_EQ(importer.ImportDone(0, {iTeam}, team).servers, 0) << "cancelled";
    // With exactly one group selected the server list decides, so alpha and gamma arrive and beta
    // does not.
    const NImportAB::SResult result = importer.ImportDone(1, {iTeam}, team);
    EXPECT_EQ(result.groups, 1);
    EXPECT_EQ(Contents(*into.book), (std::set<std::string>{"Team", "Team/alpha", "Team/gamma"}));
    // Two groups selected: each group whole.
    SBook other = MakeBook(Path("other"), iFrom.secrets.get());
    NImportAB whole(*other.book);
    ASSERT_TRUE(whole.SetFile(iFrom.book->StorePath()));
    // The same list without beta is passed, but with two groups it does not count: 3 servers of
    // Team and 1 of Nightly make 4.
    EXPECT_EQ(whole.ImportDone(1, {iTeam, iBatch}, team).servers, 4);
}

TEST_F(ABExchangeTest, AnotherComputerGetsNoPasswords)
{
    const std::string archive = Export();
    SBook elsewhere = MakeBook(Path("elsewhere"));
    NImportAB importer(*elsewhere.book);
    ASSERT_TRUE(importer.SetFile(archive));
    // The new book has a secret store of its own that knows none of the references. Three servers
    // had a password; mirror has none to miss.
    EXPECT_EQ(importer.MissingPasswords(), 3);
    const NImportAB::SResult result = importer.ImportDone(2, {}, {});
    EXPECT_EQ(result.servers, 4);
    EXPECT_EQ(result.withoutPassword, 3);
    for (const NGroupNode& g : elsewhere.book->Groups())
        for (const NServerNode& s : elsewhere.book->GetServersFromGroup(g.id))
            EXPECT_EQ(elsewhere.book->Password(s.id), "") << s.name;
    // The archive itself carries no password, scrambled or not.
    const std::string listing = Output("unzip -p '" + archive + "' Bookmark | strings");
    EXPECT_EQ(listing.find("pw-alpha"), std::string::npos);
}

TEST_F(ABExchangeTest, TheSheetSaysHowManyServersArriveWithoutPasswords)
{
    // A second book with a single server behind a password.
    SBook single = MakeBook(Path("single"));
    NServerNode lone;
    lone.name = "lone";
    lone.address = "lone.test";
    ASSERT_TRUE(
        single.book->SetPass(single.book->InsertServer(lone, single.book->NewGroupWithName("Solo")), "pw"));
    std::string error;
    ASSERT_TRUE(NABExchange::Export(*single.book, Path("single-export"), &error)) << error;

    struct Case {
        std::string file;
        SecretStore* secrets; // the importing computer's store (none: its own)
        QString says;
    };
    // One archive is imported twice, with and without the secrets it refers to, to show that the
    // importing side decides the note. The second export has one server, for the singular wording.
    const std::vector<Case> cases = {
        {Export(), iFrom.secrets.get(), QString()},
        {Export(), nullptr, QStringLiteral("3 servers arrive without passwords")},
        {Path("single-export"), nullptr, QStringLiteral("1 server arrives without its password")},
    };
    QWidget window;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        SBook into = MakeBook(Path("sheet" + std::to_string(n++)), c.secrets);
        NImportAB importer(*into.book);
        ASSERT_TRUE(importer.SetFile(c.file)) << importer.LastError();
        importer.ShowWindow(&window, nullptr);
        const QString title = importer.iLabel->text();
        if (c.says.isEmpty())
            EXPECT_FALSE(title.contains(QStringLiteral(" — "))) << title.toStdString();
        else
            EXPECT_TRUE(title.endsWith(QStringLiteral(" — ") + c.says)) << title.toStdString();
    }
}

TEST_F(ABExchangeTest, HostileArchivesWriteNothingOutsideTheirFolder)
{
    const std::string store = iFrom.book->StorePath();
    const std::string outside = Path("outside");
    ::mkdir(outside.c_str(), 0700);
    struct Case {
        const char* what;
        std::string script;
        bool imports;
    };
    // The first two entries name a place outside but hold a real store, so they import while the
    // named places stay empty. In the third, create_system 3 marks a Unix entry and the upper 16
    // bits of external_attr hold its file mode, 0o120777, a symbolic link, whose content is the
    // path it leads to. The fourth holds 65<<20 = 68157440 zero bytes, which deflate packs into a
    // small archive, so the size of the archive file says little about it.
    const std::vector<Case> cases = {
        {"parent name",
         "z.writestr(zipfile.ZipInfo('../Bookmark'),open('" + store +
             "','rb').read())\n"
             "z.writestr(zipfile.ZipInfo('../x'),'x')",
         true},
        {"absolute name",
         "z.writestr(zipfile.ZipInfo('" + outside + "/Bookmark'),open('" + store + "','rb').read())", true},
        {"symlink",
         "i=zipfile.ZipInfo('Bookmark')\ni.create_system=3\ni.external_attr=0o120777<<16\n"
         "z.writestr(i,'" +
             store + "')",
         false},
        {"over-size", "z.writestr('Bookmark', b'\\0'*(65<<20))", false},
        {"no Bookmark", "z.write('" + store + "','Other')", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = Path("hostile.zip");
        std::remove(archive.c_str());
        MakeZip(archive, c.script);
        // The folder is the same in each round, so the store keeps the servers of earlier rounds;
        // the check below therefore uses the count of this import, not the contents of the book.
        SBook into = MakeBook(Path("into"), iFrom.secrets.get());
        NImportAB importer(*into.book);
        EXPECT_EQ(importer.SetFile(archive), c.imports) << importer.LastError();
        EXPECT_EQ(importer.ImportDone(2, {}, {}).servers, c.imports ? 4 : 0);
        struct stat st {};
        EXPECT_NE(::stat((outside + "/Bookmark").c_str(), &st), 0);
        // Nothing beside the unpacking folder either.
        const std::string& db = importer.iDBPath();
        if (db.empty()) continue;
        for (const char* name : {"/../x", "/../Bookmark"}) {
            // Cuts the file name off: with a db of /tmp/u/Bookmark the first name gives
            // /tmp/u/../x, which is /tmp/x.
            const std::string above = db.substr(0, db.rfind('/')) + name;
            // lstat looks at the name itself, so even a symbolic link that leads nowhere would be
            // found.
            EXPECT_NE(::lstat(above.c_str(), &st), 0) << above;
        }
    }
}

TEST_F(ABExchangeTest, TheOldAddressBookIsConvertedOnce)
{
    const std::string old = Path("old");
    ::mkdir(old.c_str(), 0700);
    // The two escaped bytes are an é in UTF-8, so the test also covers a password beyond ASCII.
    // ScramblePassword works on the string in place.
    XString scrambled("s3cr\xc3\xa9t");
    ScramblePassword(scrambled);
    auto server = [](PropertyValue::Dictionary d) { return PropertyValue::MakeDictionary(std::move(d)); };
    PropertyValue root = PropertyValue::MakeDictionary();
    // Favorites is a key into the favorites file: 3 stands for the list stored there under "3".
    root.Set("alpha", server({{"Addr", PropertyValue::String("alpha.test")},
                              {"User", PropertyValue::String("joe")},
                              {"Pass", PropertyValue::String(scrambled.Value)},
                              {"Local", PropertyValue::String("Computer")},
                              {"Remote", PropertyValue::String("/pub")},
                              {"Passive", PropertyValue::Integer(0)},
                              {"Favorites", PropertyValue::Integer(3)}}));
    root.Set("beta", server({{"Addr", PropertyValue::String("beta.test")},
                             {"Local", PropertyValue::String("/home/joe")},
                             {"Favorites", PropertyValue::Integer(0)}}));
    ASSERT_TRUE(tarvo::foundation::PropertyList::WriteFile(old + "/" + NABExchange::kOldBookmarks, root,
                                                           tarvo::foundation::PropertyList::Format::Xml));
    PropertyValue favors = PropertyValue::MakeDictionary();
    auto favor = [](const char* type, const char* path, const char* name) {
        return PropertyValue::MakeDictionary({{"Type", PropertyValue::String(type)},
                                              {"PathN", PropertyValue::String(path)},
                                              {"Name", PropertyValue::String(name)}});
    };
    favors.Set("3", PropertyValue::MakeArray({favor("D", "/pub/", "pub"), favor("F", "/r.txt", "r")}));
    // A list under "0" does exist, so beta's empty paths at the end come from the rule that 0
    // means none, not from a failed lookup.
    favors.Set("0", PropertyValue::MakeArray({favor("D", "/zero/", "zero")}));
    const std::string favorsFile = Path("favors.plist");
    ASSERT_TRUE(tarvo::foundation::PropertyList::WriteFile(favorsFile, favors,
                                                           tarvo::foundation::PropertyList::Format::Binary));

    SBook into = MakeBook(Path("into"));
    NServerNode existing;
    existing.name = "alpha";
    existing.address = "old.test";
    into.book->InsertServer(existing, into.book->GetEntryFromTable(AB_GROUP_MY_SERVERS)->id);
    UserDefaults defaults(Path("defaults.plist"));
    EXPECT_TRUE(NABExchange::ConversionDue(*into.book, defaults));
    // The folder none does not exist and is passed over for old. The 2 are alpha and beta.
    EXPECT_EQ(NABExchange::ConvertFrom650(*into.book, defaults, {Path("none"), old}, favorsFile), 2);
    EXPECT_TRUE(defaults.Bool(NABExchange::kConvertedKey));

    std::vector<NServerNode> my =
        into.book->GetServersFromGroup(into.book->GetEntryFromTable(AB_GROUP_MY_SERVERS)->id);
    ASSERT_EQ(my.size(), 3u) << "a name already there still makes its entry";
    // The list starts with the entry that was there before, then the converted ones: index 0 is
    // old.test.
    const NServerNode& alpha = my[1];
    const NServerNode& beta = my[2];
    EXPECT_EQ(alpha.name, "alpha");
    EXPECT_EQ(alpha.address, "alpha.test");
    EXPECT_EQ(alpha.lfolder, "") << "Computer means no local folder";
    EXPECT_EQ(alpha.rfolder, "/pub");
    // New entries are passive by default, so false shows that the old value 0 was read.
    EXPECT_FALSE(alpha.passive);
    EXPECT_EQ(into.book->Password(alpha.id), "s3cr\xc3\xa9t");
    // rfind with position 0 can only match at the start, so a result of 0 means the text begins
    // with the prefix.
    EXPECT_EQ(NPasswordTransformer::DecodedPassword(alpha.password).rfind(SecretStore::kReferencePrefix, 0),
              0u)
        << "the store keeps a reference only";
    const std::vector<NPathNode> paths = into.book->GetPathsOf(alpha.id);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].path, "/pub/");
    EXPECT_EQ(paths[1].type, "F");
    EXPECT_EQ(beta.lfolder, "/home/joe");
    EXPECT_TRUE(into.book->GetPathsOf(beta.id).empty()) << "Favorites 0 gives no paths";

    // A missing old file converts nothing and counts as done.
    UserDefaults fresh(Path("fresh.plist"));
    EXPECT_EQ(NABExchange::ConvertFrom650(*into.book, fresh, {Path("none")}), 0);
    EXPECT_TRUE(fresh.Bool(NABExchange::kConvertedKey));
}

} // namespace
