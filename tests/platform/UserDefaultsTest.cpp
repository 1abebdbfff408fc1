/*
 * Checks a settings store that keeps saved values on top of registered defaults and writes the
 * saved ones to a property list file. Reads try the stored value first and then the registered
 * one, and Synchronize and Load move the stored part to and from disk. Other tests cover change
 * observers, damaged and stale files, a writer killed in the middle of its work, and reads from a
 * second thread.
 */
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

// Gives each test a path in a fresh folder. The subfolder in that path is not created here, so the
// first Synchronize has to make it.
class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tarvo-defaults-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        iDir = tmpl;
        iPath = iDir + "/Tarvo FTP/UserDefaults.plist";
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + iDir + "'";
        (void)system(cmd.c_str());
    }
    std::string iDir, iPath;
};

} // namespace

TEST_F(UserDefaultsTest, RegisteredDefaultsSitUnderStoredValues)
{
    UserDefaults d(iPath);
    EXPECT_TRUE(d.Load()); // no file yet: an empty store
    d.RegisterDefaults({{"flag", PropertyValue::Bool(true)}, {"n", PropertyValue::Integer(5)}});
    EXPECT_TRUE(d.Bool("flag"));
    EXPECT_EQ(d.Integer("n"), 5);
    d.SetInteger("n", 9);
    EXPECT_EQ(d.Integer("n"), 9);
    // Remove drops only the stored 9, so the registered 5 shows through again.
    d.Remove("n");
    EXPECT_EQ(d.Integer("n"), 5);
    // A value of the wrong type gives the fallback, not a conversion.
    d.SetString("flag", "YES");
    // The stored string hides the registered true, and the result is the caller's fallback, not
    // the default underneath.
    EXPECT_FALSE(d.Bool("flag", false));
    EXPECT_EQ(d.Integer("missing", -1), -1);
    EXPECT_EQ(d.String("n", "none"), "none");
}

TEST_F(UserDefaultsTest, SaveThenLoadGivesTheSameDictionary)
{
    UserDefaults d(iPath);
    d.RegisterDefaults({{"registered", PropertyValue::Bool(true)}});
    PropertyValue prefs = PropertyValue::MakeDictionary();
    prefs.Set("SegSize6", PropertyValue::Integer(3));
    prefs.Set("Name", PropertyValue::String("x"));
    d.Set("Prefs", prefs);
    // A stored false must survive the file as a value of its own, distinct from a missing key.
    d.SetBool("b", false);
    ASSERT_TRUE(d.Synchronize());
    UserDefaults e(iPath);
    ASSERT_TRUE(e.Load());
    EXPECT_EQ(e.Stored(), d.Stored());
    EXPECT_FALSE(e.HasStored("registered")); // defaults are never written
}

TEST_F(UserDefaultsTest, ObserversHearChangesOnly)
{
    UserDefaults d(iPath);
    std::vector<std::string> heard;
    int id = d.AddObserver([&](const std::string& k) { heard.push_back(k); });
    d.SetInteger("a", 1);
    d.SetInteger("a", 1); // same value: no change
    d.Remove("a");
    d.Remove("a");
    d.RemoveObserver(id);
    d.SetInteger("a", 2);
    // The two entries come from the first set and the first removal. Setting an equal value,
    // removing a missing key and changes after RemoveObserver are not reported.
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "a"}));
}

TEST_F(UserDefaultsTest, MalformedFileLoadsAsEmptyAndFails)
{
    // An ofstream does not create folders, so the test makes this one before writing the bad file.
    ASSERT_EQ(system(("mkdir -p '" + iDir + "/Tarvo FTP'").c_str()), 0);
    std::ofstream(iPath) << "not a property list";
    UserDefaults d(iPath);
    EXPECT_FALSE(d.Load());
    EXPECT_TRUE(d.Stored().empty());
}

TEST_F(UserDefaultsTest, StaleTemporaryFileDoesNotReplaceTheStore)
{
    UserDefaults d(iPath);
    d.SetInteger("generation", 1);
    ASSERT_TRUE(d.Synchronize());
    // A writer that died before its rename leaves a partial temporary file.
    std::ofstream(iPath + ".tmpAbC123") << "bplist00\x01\x02";
    UserDefaults e(iPath);
    ASSERT_TRUE(e.Load());
    EXPECT_EQ(e.Integer("generation"), 1);
    // The next write still succeeds beside the stale file.
    e.SetInteger("generation", 2);
    ASSERT_TRUE(e.Synchronize());
    UserDefaults f(iPath);
    ASSERT_TRUE(f.Load());
    EXPECT_EQ(f.Integer("generation"), 2);
}

TEST_F(UserDefaultsTest, KilledWriterLeavesACompleteFile)
{
    {
        UserDefaults d(iPath);
        d.SetInteger("generation", 0);
        ASSERT_TRUE(d.Synchronize());
    }
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child loops until it is killed and never returns, so it cannot run on into the rest of
    // the test program.
    if (child == 0) {
        close(pipefd[0]);
        UserDefaults d(iPath);
        d.Load();
        std::string big(200000, 'x');
        for (int64_t g = 1;; ++g) {
            d.SetInteger("generation", g);
            d.SetString("payload", big + std::to_string(g));
            d.Synchronize();
            // Reports only after the third save has finished, which is why the parent may expect
            // at least generation 3.
            if (g == 3) (void)!write(pipefd[1], "r", 1);
        }
    }
    // With the parent's write end closed, read returns 0 if the child dies early instead of
    // waiting for ever.
    close(pipefd[1]);
    char c;
    ssize_t got = read(pipefd[0], &c, 1); // the child is writing in a loop now
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipefd[0]);
    // Checked only after the child has been killed and reaped, so a failure here cannot leave it
    // running.
    ASSERT_EQ(got, 1);
    UserDefaults e(iPath);
    ASSERT_TRUE(e.Load());
    int64_t g = e.Integer("generation", -1);
    EXPECT_GE(g, 3);
    // The payload ends in its generation number, so a file mixing two saves would not match.
    EXPECT_EQ(e.String("payload"), std::string(200000, 'x') + std::to_string(g));
}

TEST_F(UserDefaultsTest, ReadersOnOtherThreadsSeeWholeValues)
{
    UserDefaults d(iPath);
    // Registered before the reader starts, so a read ahead of the first SetString finds aaaa and
    // not an empty string.
    d.RegisterDefaults({{"s", PropertyValue::String("aaaa")}});
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            std::string s = d.String("s");
            // The two values differ in length as well as letters, so a half-replaced string such
            // as bbbb is counted as bad.
            if (s != "aaaa" && s != "bbbbbbbb") ++bad;
        }
    });
    for (int i = 0; i < 20000; ++i)
        d.SetString("s", i % 2 ? "aaaa" : "bbbbbbbb");
    stop = true;
    // The reader uses d and the counters by reference and must end before they are destroyed.
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}
