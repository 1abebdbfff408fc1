/*
 * Runs one store, replace, look up and remove sequence against both backends of the secret store,
 * the session's secret service and a fallback file. The fixture gives each test its own folder and
 * service name. The other tests cover what only the file needs: private modes, a warning, a
 * consent question before it is first made, and refusal to overwrite a damaged file.
 */
#include "SecretStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <vector>

using tarvo::foundation::SecretStore;

namespace {

// Owns a temporary folder for one test and removes it afterwards. Entries in the secret service
// live outside that folder, so a test must remove those through the store.
class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tarvo-secrets-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The name takes the part from the last dash on, so a folder ending in -Ab12Cd gives the
        // service tarvo-test-Ab12Cd.
        iDir = tmpl;
        // A service name of our own per run, so parallel runs never meet.
        iService = "tarvo-test" + iDir.substr(iDir.rfind('-'));
    }
    void TearDown() override { (void)system(("rm -rf '" + iDir + "'").c_str()); }

    // Store, replace, look up by both keys, remove: the same for every backend.
    void Exercise(SecretStore& store)
    {
        // The ASSERT macros below leave only this helper on failure; the calling test carries on
        // after it.
        std::string id1, id2, secret;
        ASSERT_TRUE(store.Store(iService, "alice", "first pw", &id1));
        ASSERT_TRUE(store.Store(iService, "bob", "bob pw", &id2));
        EXPECT_NE(id1, id2);
        ASSERT_TRUE(store.Lookup(iService, "alice", secret));
        EXPECT_EQ(secret, "first pw");
        std::string id1b;
        ASSERT_TRUE(store.Store(iService, "alice", "second pw", &id1b));
        EXPECT_EQ(id1b, id1); // replacing keeps the reference valid
        ASSERT_TRUE(store.LookupById(id1, secret));
        EXPECT_EQ(secret, "second pw");
        EXPECT_FALSE(store.Lookup(iService, "carol", secret));
        // A service name that is one letter longer must not match, so names are compared whole.
        EXPECT_FALSE(store.Lookup(iService + "x", "alice", secret));
        EXPECT_TRUE(store.RemoveById(id1));
        EXPECT_FALSE(store.LookupById(id1, secret));
        // Removing the same id twice reports false the second time, which lets a caller tell that
        // nothing was there.
        EXPECT_FALSE(store.RemoveById(id1));
        // Takes out the last entry this sequence made, so a full run leaves nothing behind in a
        // real secret service.
        EXPECT_TRUE(store.Remove(iService, "bob"));
        EXPECT_FALSE(store.Lookup(iService, "bob", secret));
        EXPECT_FALSE(store.LookupById("not an id", secret));
    }

    std::string iDir, iService;
};

} // namespace

TEST_F(SecretStoreTest, RealSecretService)
{
    // Without a session bus there is no service to reach, so the test is skipped rather than
    // failed.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    SecretStore store({SecretStore::Mode::SecretServiceOnly, iDir, nullptr});
    ASSERT_EQ(store.GetBackend(), SecretStore::Backend::SecretService);
    Exercise(store);
    struct stat st;
    EXPECT_NE(stat((iDir + "/" + SecretStore::kFileName).c_str(), &st), 0); // nothing on disk
}

TEST_F(SecretStoreTest, FallbackFileIsPrivateAndWarns)
{
    std::string warning;
    // The data folder does not exist yet. The store has to create it, which is why its 0700 mode
    // is checked below along with the file's 0600.
    SecretStore store(
        {SecretStore::Mode::FileOnly, iDir + "/data", [&](const std::string& w) { warning = w; }});
    ASSERT_EQ(store.GetBackend(), SecretStore::Backend::File);
    EXPECT_NE(warning.find("secrets.plist"), std::string::npos);
    std::string id, secret;
    ASSERT_TRUE(store.Store(iService, "alice", "pw", &id));
    struct stat st;
    ASSERT_EQ(stat((iDir + "/data/" + SecretStore::kFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((iDir + "/data").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second store over the same folder (the next run) finds it.
    SecretStore again({SecretStore::Mode::FileOnly, iDir + "/data", nullptr});
    ASSERT_TRUE(again.LookupById(id, secret));
    EXPECT_EQ(secret, "pw");
    // Takes the entry out again so that Exercise starts without it.
    again.RemoveById(id);
    Exercise(store);
}

TEST_F(SecretStoreTest, AutomaticPrefersTheServiceAndWarnsOnFallback)
{
    int warnings = 0;
    SecretStore store({SecretStore::Mode::Automatic, iDir, [&](const std::string&) { ++warnings; }});
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        EXPECT_EQ(store.GetBackend(), SecretStore::Backend::SecretService);
        EXPECT_EQ(warnings, 0);
    } else {
        EXPECT_EQ(store.GetBackend(), SecretStore::Backend::File);
        // A further call on the same store must not raise the warning count.
        store.GetBackend();
        EXPECT_EQ(warnings, 1); // once, not per call
    }
}

// Before the first secret makes the fallback file the person is asked once;
// a no keeps every secret out of the file for the rest of the run.
TEST_F(SecretStoreTest, FallbackFileIsAskedForOnceAndANoStoresNothing)
{
    const std::string file = iDir + "/data/" + SecretStore::kFileName;
    struct stat st;
    // The order matters: the folder is wiped before each round, and the yes round comes last so
    // that its file is still there for the next store below.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        (void)system(("rm -rf '" + iDir + "/data'").c_str());
        std::vector<std::string> asked;
        SecretStore store({SecretStore::Mode::FileOnly, iDir + "/data", nullptr});
        store.SetConsentHook([&](const std::string& path) {
            asked.push_back(path);
            return yes;
        });
        std::string id, secret;
        EXPECT_EQ(store.Store(iService, "alice", "pw", &id), yes);
        EXPECT_EQ(store.Store(iService, "bob", "pw2"), yes);
        // Two stores lead to one question in both rounds. After a yes the file exists, and after a
        // no the answer is remembered.
        ASSERT_EQ(asked.size(), 1u) << "asked more than once";
        EXPECT_EQ(asked[0], file);
        EXPECT_EQ(store.FileDeclined(), !yes);
        EXPECT_EQ(stat(file.c_str(), &st) == 0, yes) << "a no left a file behind";
        EXPECT_EQ(store.Lookup(iService, "bob", secret), yes);
    }
    // The next run finds the file the person agreed to and asks nothing.
    int asked = 0;
    SecretStore next({SecretStore::Mode::FileOnly, iDir + "/data", nullptr});
    // The hook would refuse, so a successful Store shows that an existing file counts as consent.
    next.SetConsentHook([&](const std::string&) {
        ++asked;
        return false;
    });
    EXPECT_TRUE(next.Store(iService, "carol", "pw3"));
    EXPECT_EQ(asked, 0);
}

TEST_F(SecretStoreTest, CorruptFallbackFileIsNotOverwritten)
{
    SecretStore store({SecretStore::Mode::FileOnly, iDir, nullptr});
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // Store looks at them.
    std::ofstream(iDir + "/" + SecretStore::kFileName) << "garbage";
    std::string secret;
    // Store must fail instead of starting a new file, since the unreadable one may still hold
    // earlier secrets.
    EXPECT_FALSE(store.Store(iService, "a", "pw"));
    EXPECT_FALSE(store.Lookup(iService, "a", secret));
    std::ifstream in(iDir + "/" + SecretStore::kFileName);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "garbage");
}

TEST(SecretStoreReference, FormAndParse)
{
    std::string id(32, 'a'), out;
    std::string ref = SecretStore::MakeReference(id);
    EXPECT_EQ(ref, "mokt.secret|" + id);
    ASSERT_TRUE(SecretStore::IdFromReference(ref, out));
    EXPECT_EQ(out, id);
    // The rejected forms are an empty id, one that is too short, another prefix, no prefix at all,
    // and an id in capitals, although lower-case letters pass above.
    for (const char* bad : {"mokt.secret|", "mokt.secret|abc", "mokt.ssh_key|12", "plain password",
                            "mokt.secret|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})
        EXPECT_FALSE(SecretStore::IsReference(bad)) << bad;
}
