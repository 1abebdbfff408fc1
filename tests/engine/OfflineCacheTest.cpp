// The offline listing cache: store and look up, endpoints kept apart,
// replacement, all-or-nothing stores, expiry, broken files and the folder.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "Clock.h"
#include "DBOfflineBrowser.h"
#include "EServerProtocol.h"
#include "EngineBridges.h"
#include "FileInfoClass.h"
#include "ftp/ROzoClient.h"

namespace fs = std::filesystem;
using tarvo::foundation::Clock;
using tarvo::foundation::FakeClock;

namespace {

// Hands the cache whatever folder the test has put in caches at the time of the call, so a test
// can change the string after SetUp, as the last one does with an empty string.
class CacheProvider : public IEngineProvider {
public:
    std::string CachesFolder() const override { return caches; }
    std::string caches;
};

// Start time in seconds. The expiry test adds hours times 3600 to it, and because the clock stands
// still between calls to Set, ages there are exact.
constexpr double kStart = 1.8e9;

class OfflineCacheTest : public ::testing::Test {
protected:
    // The provider and the fake clock go in before any cache is opened, so no test touches the
    // real cache folder or depends on real time. The offline path is only worked out here, not
    // created.
    void SetUp() override
    {
        char pattern[] = "/tmp/offline-cache-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        provider.caches = root + "/cache";
        previous = InstallEngineProvider(&provider);
        Clock::Install(&clock);
        offline = provider.caches + "/Tarvo FTP/Offline";
    }
    // The clock and the provider are members of the fixture, so the global pointers to them have
    // to be reset here, before the fixture is destroyed. The error_code form of remove_all keeps a
    // failed clean-up from throwing.
    void TearDown() override
    {
        Clock::Install(nullptr);
        InstallEngineProvider(previous);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // A listing of one entry per name.
    static CFileInfoList Listing(std::initializer_list<const char*> names)
    {
        CFileInfoList list;
        uint64_t size = 0;
        // Sizes count up from 1 and the time, owner and group are fixed, so the entries differ in
        // name and size only. Two names give sizes 1 and 2.
        for (const char* name : names)
            list.Add(
                new FileInfoClass(name, ++size, 0, UTCDateTimeFromUnixSeconds(1700000000), "owner", "g", ""));
        return list;
    }

    // The client's order: look up, then write a new file and store it.
    bool Store(DBOfflineBrowser& cache, const char* server, const char* user, const char* path,
               std::initializer_list<const char*> names)
    {
        // The look-up is made for its side effect: it is the only place where the cache learns
        // which folder the next StoreListing belongs to, and it does so on a miss too. A hit
        // returns an open file that must be closed here.
        if (FILE* old = cache.OpenListingFile(server, user, path)) std::fclose(old);
        FILE* file = cache.CreateListingFile();
        if (file == nullptr) return false;
        CFileInfoList list = Listing(names);
        // The file is not closed here on either path: both RemoveFolder and StoreListing take it
        // over, and it must not be used after them.
        if (!client.WriteOfflineListing(&list, file)) {
            cache.RemoveFolder(file);
            return false;
        }
        return cache.StoreListing(file);
    }

    // The names of the cached listing, or {"<miss>"}.
    std::vector<std::string> Names(DBOfflineBrowser& cache, const char* server, const char* user,
                                   const char* path)
    {
        // This is the same look-up as in Store, so calling Names also changes the folder that the
        // cache would store for next.
        FILE* file = cache.OpenListingFile(server, user, path);
        if (file == nullptr) return {"<miss>"};
        CFileInfoList list;
        const bool complete = client.ReadOfflineListing(&list, file);
        std::fclose(file);
        // A file that opens but does not read to its end is told apart from a miss, so a test
        // expecting one fails on the other.
        if (!complete) return {"<broken>"};
        std::vector<std::string> names;
        FileInfoClass* entry = nullptr;
        int32_t index = 0;
        while (list.GetNext(&entry, &index))
            names.push_back(entry->iName.Value);
        return names;
    }

    // The listing files in a cache folder (the database's files left out).
    static std::set<std::string> ListingFiles(const std::string& folder)
    {
        std::set<std::string> files;
        for (const auto& item : fs::directory_iterator(folder)) {
            const std::string name = item.path().filename().string();
            // A match of rfind at position 0 is a prefix test, so it also leaves out companion
            // files that SQLite puts beside the database under the same name plus a suffix, such
            // as a journal.
            if (name.rfind("offline.Index", 0) != 0) files.insert(name);
        }
        return files;
    }

    // Runs one statement on the index through a connection of the test's own.
    void Sql(const std::string& statement)
    {
        sqlite3* db = nullptr;
        // A cache must have been opened before this is called: sqlite3_open would otherwise create
        // an empty database or fail for want of the folder, and the statement would find no
        // tables.
        ASSERT_EQ(sqlite3_open((offline + "/offline.Index").c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    int64_t SqlNumber(const std::string& query)
    {
        sqlite3* db = nullptr;
        sqlite3_open((offline + "/offline.Index").c_str(), &db);
        sqlite3_stmt* st = nullptr;
        // The value stays -1 when the query fails or gives no row, so a test that expects a count
        // of 0 cannot pass because of a failed query.
        int64_t value = -1;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return value;
    }

    std::string root;
    std::string offline;
    CacheProvider provider;
    IEngineProvider* previous = nullptr;
    FakeClock clock{kStart};
    ROzoClient client;
};

using Names_ = std::vector<std::string>;

} // namespace

TEST_F(OfflineCacheTest, StoredListingIsFoundAgain)
{
    DBOfflineBrowser cache(false);
    ASSERT_TRUE(cache.Open());
    EXPECT_EQ(Names(cache, "ftp.example.org", "anna", "/pub"), Names_{"<miss>"});
    // The names are chosen to strain the file format: a backtick, which separates fields, a
    // newline, which ends an entry's line, and bytes ending in 0xFF, which is not valid UTF-8.
    // Each must come back byte for byte and in order.
    ASSERT_TRUE(
        Store(cache, "ftp.example.org", "anna", "/pub/", {"a`b", "new\nline", "caf\xC3\xA9\xFF", "plain"}));

    // With or without the trailing slash, from this and from another
    // connection to the same index.
    const Names_ expected{"a`b", "new\nline", "caf\xC3\xA9\xFF", "plain"};
    EXPECT_EQ(Names(cache, "ftp.example.org", "anna", "/pub"), expected);
    DBOfflineBrowser other(false);
    other.Open();
    EXPECT_EQ(Names(other, "ftp.example.org", "anna", "/pub/"), expected);
    // Neither the parent folder nor the same path under another user may be answered from the
    // stored listing.
    EXPECT_EQ(Names(other, "ftp.example.org", "anna", "/"), Names_{"<miss>"});
    EXPECT_EQ(Names(other, "ftp.example.org", "bert", "/pub"), Names_{"<miss>"});

    // Quotes and separators in keys are plain data.
    const char* odd = "/it's \"odd\"; DROP TABLE FOLDERS; --/`x`";
    ASSERT_TRUE(Store(cache, "h'o\"st", "us'er", odd, {"one"}));
    EXPECT_EQ(Names(other, "h'o\"st", "us'er", odd), Names_{"one"});
    // The first listing is still found, so the DROP TABLE text in the path was kept as a value and
    // not run as SQL.
    EXPECT_EQ(Names(other, "ftp.example.org", "anna", "/pub"), expected);

    // Listing files have generated names only, never a remote name.
    for (const std::string& name : ListingFiles(offline)) {
        EXPECT_EQ(name.size(), 6u) << name;
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
                  std::string::npos)
            << name;
    }
    // Two stores leave two files; the look-ups and misses in between added none.
    EXPECT_EQ(ListingFiles(offline).size(), 2u);
}

TEST_F(OfflineCacheTest, ProtocolsAndPortsOfOneHostAreKeptApart)
{
    // The four overlap on purpose: FTP and SFTP share port 0, FTP and FTPS share port 2121, and
    // FTP occurs with both ports. A key without the protocol or without the port would mix up at
    // least two of them.
    struct Endpoint {
        int32_t protocol;
        int32_t port;
        const char* entry;
    } endpoints[] = {
        {PROTOCOL_FTP, 0, "ftp default"},
        {PROTOCOL_FTP, 2121, "ftp 2121"},
        {PROTOCOL_SFTP, 0, "sftp default"},
        {PROTOCOL_FTPS, 2121, "ftps 2121"},
    };
    DBOfflineBrowser cache(false);
    cache.Open();
    for (const Endpoint& e : endpoints) {
        // The endpoint is part of the key, so it has to be set before the look-up inside Store.
        cache.SetEndpoint(e.protocol, e.port);
        ASSERT_TRUE(Store(cache, "host", "user", "/home", {e.entry}));
    }
    DBOfflineBrowser other(false);
    other.Open();
    for (const Endpoint& e : endpoints) {
        other.SetEndpoint(e.protocol, e.port);
        EXPECT_EQ(Names(other, "host", "user", "/home"), Names_{e.entry});
    }
    // Nothing was stored for this protocol, so a miss shows that the look-up does not fall back to
    // another endpoint of the same host.
    other.SetEndpoint(PROTOCOL_WEBDAV, 0);
    EXPECT_EQ(Names(other, "host", "user", "/home"), Names_{"<miss>"});

    // A change on the server drops what every endpoint of it showed.
    EXPECT_TRUE(other.RemoveFolders("host", "user", "/home/"));
    for (const Endpoint& e : endpoints) {
        // The check runs through the first connection, so the removal must be visible outside the
        // instance that made it.
        cache.SetEndpoint(e.protocol, e.port);
        EXPECT_EQ(Names(cache, "host", "user", "/home"), Names_{"<miss>"});
    }
    EXPECT_TRUE(ListingFiles(offline).empty());
}

TEST_F(OfflineCacheTest, StoringAgainReplacesTheListing)
{
    DBOfflineBrowser cache(false);
    cache.Open();
    ASSERT_TRUE(Store(cache, "s", "u", "/d", {"old"}));
    // Kept to show that the second store reuses the folder's row: the id must stay the same
    // although the path is then given with a trailing slash.
    const int32_t id = cache.iFolderId;
    const std::set<std::string> before = ListingFiles(offline);
    ASSERT_TRUE(Store(cache, "s", "u", "/d/", {"new", "newer"}));

    EXPECT_EQ(cache.iFolderId, id);
    EXPECT_EQ(Names(cache, "s", "u", "/d"), (Names_{"new", "newer"}));
    EXPECT_EQ(SqlNumber("SELECT COUNT(*) FROM FOLDERS"), 1);
    // The old file went with the old listing.
    const std::set<std::string> after = ListingFiles(offline);
    ASSERT_EQ(after.size(), 1u);
    // The name must be a new one. Writing over the old file would show readers a half-written
    // listing under the row they already know.
    EXPECT_EQ(before.count(*after.begin()), 0u);
}

TEST_F(OfflineCacheTest, StoreIsAllOrNothing)
{
    DBOfflineBrowser cache(false);
    cache.Open();
    ASSERT_TRUE(Store(cache, "s", "u", "/d", {"complete"}));

    // A new listing being written is not seen until it is stored.
    if (FILE* f = cache.OpenListingFile("s", "u", "/d")) std::fclose(f);
    FILE* file = cache.CreateListingFile();
    ASSERT_NE(file, nullptr);
    // This is written straight into the file and never finished, as if a transfer were still
    // running. The row still names the old file, so the second connection goes on reading that.
    std::fputs("`partial`u`0`1`0`\n", file);
    DBOfflineBrowser reader(false);
    reader.Open();
    EXPECT_EQ(Names(reader, "s", "u", "/d"), Names_{"complete"});

    // The database is locked by someone else for longer than the retries:
    // the store fails and leaves the old listing and no new file behind.
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open((offline + "/offline.Index").c_str(), &lock), SQLITE_OK);
    // BEGIN EXCLUSIVE keeps other connections from writing until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The cache disposes of the file even when the store fails, which is why it is not closed here
    // and why just the old listing's file is counted afterwards.
    EXPECT_FALSE(cache.StoreListing(file));
    // The lock is given up before the reader looks again, so the next check sees what is stored
    // and not an effect of the lock.
    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
    EXPECT_EQ(Names(reader, "s", "u", "/d"), Names_{"complete"});
    EXPECT_EQ(ListingFiles(offline).size(), 1u);

    // An incomplete listing is thrown away instead of stored.
    if (FILE* f = cache.OpenListingFile("s", "u", "/d")) std::fclose(f);
    file = cache.CreateListingFile();
    std::fputs("`partial`u`0`1`0`\n", file);
    // RemoveFolder drops the unfinished file and the folder's earlier, complete listing as well,
    // so the next look-up misses instead of showing the old state.
    cache.RemoveFolder(file);
    EXPECT_EQ(Names(reader, "s", "u", "/d"), Names_{"<miss>"});
    EXPECT_TRUE(ListingFiles(offline).empty());

    // A store without a folder to store for records nothing.
    DBOfflineBrowser fresh(false);
    fresh.Open();
    // Creating the file works without a preceding look-up; StoreListing is the step that refuses,
    // and it removes the file.
    file = fresh.CreateListingFile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(fresh.StoreListing(file));
    EXPECT_TRUE(ListingFiles(offline).empty());
}

TEST_F(OfflineCacheTest, ExpiryDropsOldFoldersAndTheirFiles)
{
    // The ages lie an hour on either side of the two limits, 40 hours for the short one and 400
    // for the other. The 41-hour case appears under both, so the flag alone decides between
    // dropped and kept.
    struct Case {
        bool shortLimit;
        double ageHours;
        bool kept;
    } cases[] = {
        {true, 39, true}, {true, 41, false}, {false, 41, true}, {false, 399, true}, {false, 401, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "short " << c.shortLimit << ", " << c.ageHours << " h");
        // The cases share one folder and one clock, so each starts again from the same time with
        // an empty cache.
        clock.Set(kStart);
        {
            DBOfflineBrowser cache(false);
            cache.Open();
            ASSERT_TRUE(Store(cache, "s", "u", "/old", {"x"}));
            // The second folder is stored one hour before the check. With an age of 41 hours, /old
            // is stored at kStart, /recent at kStart + 144000 and the check runs at kStart +
            // 147600, so /recent is never old enough to expire.
            clock.Set(kStart + c.ageHours * 3600 - 3600);
            ASSERT_TRUE(Store(cache, "s", "u", "/recent", {"y"}));
        }
        clock.Set(kStart + c.ageHours * 3600);
        // As at start-up: a short-lived instance drops what expired.
        {
            DBOfflineBrowser sweeper(false);
            sweeper.Open();
            EXPECT_TRUE(sweeper.RemoveExpired(c.shortLimit));
        }
        DBOfflineBrowser cache(false);
        cache.Open();
        EXPECT_EQ(Names(cache, "s", "u", "/old"), c.kept ? Names_{"x"} : Names_{"<miss>"});
        EXPECT_EQ(Names(cache, "s", "u", "/recent"), Names_{"y"});
        EXPECT_EQ(ListingFiles(offline).size(), c.kept ? 2u : 1u);
        // An empty path stands for all folders of this server and user. It also clears the cache
        // for the next case.
        EXPECT_TRUE(cache.RemoveFolders("s", "u", ""));
        EXPECT_TRUE(ListingFiles(offline).empty());
    }
}

TEST_F(OfflineCacheTest, MissingOrBrokenListingFileIsAMiss)
{
    DBOfflineBrowser cache(false);
    cache.Open();
    ASSERT_TRUE(Store(cache, "s", "u", "/gone", {"a"}));
    ASSERT_TRUE(Store(cache, "s", "u", "/broken", {"a", "b"}));
    // This returns the path of the listing file without opening it, which lets the test damage the
    // file behind the cache's back.
    XString gone = cache.LookupListingFile("s", "u", "/gone", 0);
    ASSERT_GT(gone.GetLength(), 0);
    ASSERT_EQ(::unlink(gone.Value), 0);
    // The row is still in the index at this point, so the missing file alone has to turn the
    // look-up into a miss.
    EXPECT_EQ(Names(cache, "s", "u", "/gone"), Names_{"<miss>"});

    // A broken file reads as incomplete; the client drops it and the next
    // look-up misses.
    XString broken = cache.LookupListingFile("s", "u", "/broken", 0);
    ASSERT_GT(broken.GetLength(), 0);
    // Five bytes end inside the first entry. The file is not empty and still opens, so the damage
    // shows only when it is read.
    ASSERT_EQ(::truncate(broken.Value, 5), 0);
    FILE* file = cache.OpenListingFile("s", "u", "/broken");
    ASSERT_NE(file, nullptr);
    CFileInfoList list;
    EXPECT_FALSE(client.ReadOfflineListing(&list, file));
    cache.RemoveFolder(file);
    EXPECT_EQ(Names(cache, "s", "u", "/broken"), Names_{"<miss>"});
    EXPECT_FALSE(fs::exists(broken.Value));

    // A row that names something outside the cache folder is never used.
    const std::string victim = root + "/victim";
    {
        std::FILE* v = std::fopen(victim.c_str(), "w");
        std::fputs("keep", v);
        std::fclose(v);
    }
    ASSERT_TRUE(Store(cache, "s", "u", "/tampered", {"a"}));
    // The three steps up lead from Offline through Tarvo FTP and cache to root, so the name points
    // exactly at the victim file.
    Sql("UPDATE FOLDERS SET file_name = '../../../victim' WHERE path = '/tampered'");
    EXPECT_EQ(Names(cache, "s", "u", "/tampered"), Names_{"<miss>"});
    // Two million seconds are about 555 hours, beyond the 400-hour limit, so the tampered row is
    // due for removal. Dropping it must not delete the file it names.
    clock.Set(kStart + 2e6);
    EXPECT_TRUE(cache.RemoveExpired(false));
    EXPECT_TRUE(fs::exists(victim));
}

TEST_F(OfflineCacheTest, SecondListing)
{
    DBOfflineBrowser cache(false);
    cache.Open();
    // As with the first listing, the look-up selects the folder even when it misses; the create
    // and store calls below take no path.
    EXPECT_EQ(cache.OpenSecondListingFile("s", "u", "/d", false), nullptr);
    FILE* file = cache.CreateSecondListingFile();
    ASSERT_NE(file, nullptr);
    std::fputs("first\n", file);
    ASSERT_TRUE(cache.StoreSecondListing(file));

    // Updates go to a copy, seen only once stored.
    file = cache.OpenSecondListingFile("s", "u", "/d", true);
    // With true as the last argument the file comes back open for reading and writing, placed at
    // the start of a copy of the stored text.
    ASSERT_NE(file, nullptr);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "first\n");
    // C requires a repositioning call between reading and writing on one stream. This one also
    // moves to the end, so the new line is added after the first.
    std::fseek(file, 0, SEEK_END);
    std::fputs("second\n", file);
    {
        DBOfflineBrowser reader(false);
        reader.Open();
        FILE* seen = reader.OpenSecondListingFile("s", "u", "/d", false);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(std::fgets(line, sizeof line, seen), line);
        // Only the stored line is there: the second one is still in the copy.
        EXPECT_EQ(std::fgets(line, sizeof line, seen), nullptr);
        std::fclose(seen);
    }
    ASSERT_TRUE(cache.StoreSecondListing(file));
    file = cache.OpenSecondListingFile("s", "u", "/d", false);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "second\n");
    std::fclose(file);
    // Rows with link = 1 hold second listings. One row after two stores means the update replaced
    // the first.
    EXPECT_EQ(SqlNumber("SELECT COUNT(*) FROM FOLDERS WHERE link = 1"), 1);

    // An empty second listing is no listing: row and files go.
    file = cache.CreateSecondListingFile();
    // Storing still reports success for an empty file. The table is empty afterwards because this
    // folder has no first listing yet.
    ASSERT_TRUE(cache.StoreSecondListing(file));
    EXPECT_EQ(cache.OpenSecondListingFile("s", "u", "/d", false), nullptr);
    EXPECT_EQ(SqlNumber("SELECT COUNT(*) FROM FOLDERS"), 0);
    EXPECT_TRUE(ListingFiles(offline).empty());

    // Dropping a folder drops its second listing with it.
    ASSERT_TRUE(Store(cache, "s", "u", "/d", {"a"}));
    // No look-up is needed here, since Store has just selected this folder.
    file = cache.CreateSecondListingFile();
    std::fputs("link\n", file);
    ASSERT_TRUE(cache.StoreSecondListing(file));
    cache.RemoveFolder(cache.OpenListingFile("s", "u", "/d"));
    EXPECT_EQ(SqlNumber("SELECT COUNT(*) FROM FOLDERS"), 0);
    EXPECT_TRUE(ListingFiles(offline).empty());
}

TEST_F(OfflineCacheTest, RemoveFoldersNeedsServerAndUser)
{
    DBOfflineBrowser cache(false);
    cache.Open();
    ASSERT_TRUE(Store(cache, "s", "u", "/a", {"x"}));
    ASSERT_TRUE(Store(cache, "s", "u", "/b", {"y"}));
    // An empty path means all folders, but an empty server or user is refused, so an incomplete
    // key cannot clear more than was meant.
    EXPECT_FALSE(cache.RemoveFolders("s", "", "/a"));
    EXPECT_FALSE(cache.RemoveFolders("", "u", "/a"));
    EXPECT_EQ(Names(cache, "s", "u", "/a"), Names_{"x"});
    EXPECT_TRUE(cache.RemoveFolders("s", "u", "/a"));
    EXPECT_EQ(Names(cache, "s", "u", "/a"), Names_{"<miss>"});
    EXPECT_EQ(Names(cache, "s", "u", "/b"), Names_{"y"});
}

TEST_F(OfflineCacheTest, FolderIsPrivate)
{
    // Made by someone else with an open mode: the cache closes it.
    fs::create_directories(offline);
    ::chmod(offline.c_str(), 0755);
    DBOfflineBrowser cache(false);
    cache.Open();
    struct stat st;
    ASSERT_EQ(::stat(offline.c_str(), &st), 0);
    // The mask leaves the nine permission bits: the folder made with 0755 must end up open to its
    // owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::string(cache.GetFolder().Value), offline + "/");

    std::string temporaryFolder;
    {
        // A temporary cache works in a folder of its own below the normal one, and the folder
        // disappears with the instance. The inner block ends its life before the checks that
        // follow.
        DBOfflineBrowser temporary(true);
        temporary.Open();
        temporaryFolder = temporary.GetFolder().Value;
        ASSERT_EQ(temporaryFolder.rfind(offline + "/mokt", 0), 0u);
        ASSERT_EQ(::stat(temporaryFolder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_TRUE(Store(temporary, "s", "u", "/t", {"x"}));
        EXPECT_EQ(Names(temporary, "s", "u", "/t"), Names_{"x"});
        // Its listings are its own.
        EXPECT_EQ(Names(cache, "s", "u", "/t"), Names_{"<miss>"});
    }
    EXPECT_FALSE(fs::exists(temporaryFolder));
    EXPECT_TRUE(fs::exists(offline + "/offline.Index"));
}

TEST_F(OfflineCacheTest, IndexSurvivesReopening)
{
    {
        DBOfflineBrowser cache(false);
        cache.Open();
        ASSERT_TRUE(Store(cache, "s", "u", "/", {"root entry"}));
        // Opening an instance that is already open must keep it usable and its listings in place.
        cache.Open();
        EXPECT_EQ(Names(cache, "s", "u", "/"), Names_{"root entry"});
    }
    DBOfflineBrowser again(false);
    again.Open();
    EXPECT_EQ(Names(again, "s", "u", "/"), Names_{"root entry"});
    // Neither reopening nor looking up adds a second row for a server already known.
    EXPECT_EQ(SqlNumber("SELECT COUNT(*) FROM SERVERS"), 1);
}

TEST_F(OfflineCacheTest, WithoutCacheFolderNothingIsCached)
{
    provider.caches = "";
    DBOfflineBrowser cache(false);
    // Having no folder is not an error when opening: Open succeeds without a database, and the
    // calls below then give no file, a miss or false.
    EXPECT_TRUE(cache.Open());
    EXPECT_EQ(cache.iDb, nullptr);
    EXPECT_EQ(cache.CreateListingFile(), nullptr);
    EXPECT_EQ(Names(cache, "s", "u", "/"), Names_{"<miss>"});
    EXPECT_FALSE(cache.RemoveExpired(true));
}
