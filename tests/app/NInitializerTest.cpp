/*
 * Checks the steps that run before the program proper: moving the folders of the old edition,
 * upgrading stored settings, dropping a broken column layout and installing signal handlers. The
 * fixture's AppTestHome supplies the root under which the configuration, data and cache folders
 * lie, and the tests prepare files or UserDefaults there before calling the NInitializer function
 * in question. The order matters in two places: settings can be loaded from the new folder only
 * after the move, and the stored version decides whether an upgrade runs again.
 */
#include "NInitializer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "../services/AppTestHome.h"
#include "UserDefaults.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

bool IsDir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeDir(const std::string& path)
{
    (void)system(("mkdir -p '" + path + "'").c_str());
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next step looks at it.
    std::ofstream(path) << text;
}

class NInitializerTest : public ::testing::Test {
protected:
    std::string Config() const { return iHome.Root() + "/config"; }
    std::string Data() const { return iHome.Root() + "/data"; }
    std::string Cache() const { return iHome.Root() + "/cache"; }
    // Gives a new object loaded from the new edition's path, so it sees what lies on disk at the
    // time of the call.
    std::unique_ptr<UserDefaults> Defaults()
    {
        auto d = std::make_unique<UserDefaults>(Config() + "/Tarvo FTP/UserDefaults.plist");
        d->Load();
        return d;
    }
    void Start(UserDefaults& d)
    {
        // The argument vector has the shape main receives: writable characters and a null pointer
        // after the last entry.
        char name[] = "/opt/tarvo/tarvo-ftp";
        char* argv[] = {name, nullptr};
        NInitializer::RunStartSteps(1, argv, d);
    }
    AppTestHome iHome;
};

TEST_F(NInitializerTest, OldEditionFoldersMoveOnlyWhereTheNewNameIsFree)
{
    // Data and configuration of the old edition, a cache folder of both.
    MakeDir(Data() + "/Sorvel");
    WriteFile(Data() + "/Sorvel/Bookmarks.db", "old bookmarks");
    MakeDir(Config() + "/Sorvel");
    MakeDir(Cache() + "/Sorvel");
    MakeDir(Cache() + "/Tarvo FTP");
    WriteFile(Cache() + "/Tarvo FTP/keep", "new");

    NInitializer::ConvertFromSorvel20();

    EXPECT_FALSE(IsDir(Data() + "/Sorvel"));
    std::ifstream moved(Data() + "/Tarvo FTP/Bookmarks.db");
    std::string text;
    std::getline(moved, text);
    EXPECT_EQ(text, "old bookmarks");
    EXPECT_FALSE(IsDir(Config() + "/Sorvel"));
    EXPECT_TRUE(IsDir(Config() + "/Tarvo FTP"));
    // Both present: neither is touched.
    EXPECT_TRUE(IsDir(Cache() + "/Sorvel"));
    EXPECT_TRUE(std::ifstream(Cache() + "/Tarvo FTP/keep").good());
}

TEST_F(NInitializerTest, OldSettingsAreReadAfterTheMove)
{
    MakeDir(Config() + "/Sorvel");
    {
        UserDefaults old(Config() + "/Sorvel/UserDefaults.plist");
        old.SetInteger("OpenedWindows", 2);
        // The value has to be on disk before the move, since the move works on folders and knows
        // nothing of this object.
        ASSERT_TRUE(old.Synchronize());
    }
    NInitializer::ConvertFromSorvel20();
    auto d = Defaults();
    EXPECT_EQ(d->Integer("OpenedWindows"), 2);
}

TEST_F(NInitializerTest, FirstStartRecordsTheStartAndMakesTheFolders)
{
    auto d = Defaults();
    Start(*d);
    EXPECT_EQ(d->String("LastStartPath"), "/opt/tarvo/tarvo-ftp");
    EXPECT_TRUE(d->Object("LastStartDate").IsDate());
    EXPECT_EQ(d->Integer("Version"), NInitializer::kVersion);
    EXPECT_EQ(d->Integer("mtmGroupSize"), 1);
    EXPECT_FALSE(d->HasStored("Prefs")); // no old list: nothing written
    EXPECT_TRUE(IsDir(Data() + "/Tarvo FTP"));
    EXPECT_TRUE(IsDir(Cache() + "/Tarvo FTP/SORVELDB"));
}

TEST_F(NInitializerTest, GroupSizeUpgradeRunsOnceByVersion)
{
    struct Case {
        int64_t version; // -1: none stored
        int64_t group;
        int64_t expected;
    };
    const Case cases[] = {
        {-1, 100, 1},    {400, 100, 1},
        {422, 0, 1}, // old versions: 0 and 100 become 1
        {400, 2, 2},     {400, 99, 99},
        {400, 101, 101}, {NInitializer::kVersion, 100, 100}, // after the upgrade: left alone
    };
    for (const Case& c : cases) {
        UserDefaults d(iHome.Root() + "/case.plist");
        if (c.version >= 0) d.SetInteger("Version", c.version);
        d.SetInteger("mtmGroupSize", c.group);
        NInitializer::UpgradeStoredValues(d);
        EXPECT_EQ(d.Integer("mtmGroupSize"), c.expected) << c.version << " " << c.group;
        // The version is brought up to date in each case, also where the group size was left
        // alone; this is what keeps a later start from upgrading again.
        EXPECT_EQ(d.Integer("Version"), NInitializer::kVersion);
    }
    // A user who sets 100 after the upgrade keeps it at the next start.
    auto d = Defaults();
    // The first start stores the current version and a group size of 1. The 100 set after it meets
    // that version at the second start and therefore stays, while the same 100 under version 400
    // would become 1.
    Start(*d);
    d->SetInteger("mtmGroupSize", 100);
    Start(*d);
    EXPECT_EQ(d->Integer("mtmGroupSize"), 100);
}

TEST_F(NInitializerTest, OldTextExtensionListIsMergedOnce)
{
    UserDefaults d(iHome.Root() + "/case.plist");
    d.Set("Prefs",
          PropertyValue::MakeDictionary({{"DownAsTxt", PropertyValue::String("log;*.foo bar.baz,TXT")},
                                         {"Other", PropertyValue::Integer(7)}}));
    NInitializer::UpgradeStoredValues(d);
    const PropertyValue::Dictionary prefs = d.Dictionary("Prefs");
    const std::string list = prefs.at("DownAsTxt34").AsString();
    // The last place of the suffix equals the list's length minus the suffix's, so the list ends
    // with it. From "log;*.foo bar.baz,TXT" come log, foo, baz and TXT: semicolon, blank and comma
    // separate, and what stands before a dot is dropped. TXT is added although txt is there, so
    // case counts.
    EXPECT_EQ(list.rfind(", webapp, foo, baz, TXT"),
              list.size() - std::string(", webapp, foo, baz, TXT").size());
    EXPECT_EQ(list.find("txt, htm, html, "), 0u);
    EXPECT_EQ(list.find("log, c"), list.find("log"));                     // log was there already
    EXPECT_EQ(prefs.at("DownAsTxt").AsString(), "log;*.foo bar.baz,TXT"); // the old key stays
    EXPECT_EQ(prefs.at("Other").AsInt64(), 7);

    // Version above 339: the list is left alone.
    d.Set("Prefs", PropertyValue::MakeDictionary({{"DownAsTxt", PropertyValue::String("zzz")}}));
    // The first call has raised the stored version, so this one must not merge. Setting "Prefs"
    // anew threw away the merged list, and its absence now shows that none was written.
    NInitializer::UpgradeStoredValues(d);
    EXPECT_FALSE(d.Dictionary("Prefs").count("DownAsTxt34"));
}

TEST_F(NInitializerTest, TransferQueueLayoutIsDroppedWhenInconsistent)
{
    // Builds a column layout from key and id pairs. The id 99 for "XCol8Id" differs from the ids
    // used in the cases, so it never causes a repeat by itself.
    auto layout = [](std::initializer_list<std::pair<const std::string, int>> ids, bool with8) {
        PropertyValue::Dictionary dict;
        for (const auto& [k, v] : ids)
            dict[k] = PropertyValue::Integer(v);
        if (with8) dict["XCol8Id"] = PropertyValue::Integer(99);
        return PropertyValue::MakeDictionary(dict);
    };
    struct Case {
        PropertyValue value;
        bool kept;
    };
    const Case cases[] = {
        {layout({{"XCol0Id", 3}, {"XCol1Id", 5}, {"XCol2Id", 3}}, true), false}, // repeated id
        {layout({{"XCol0Id", 3}, {"XCol1Id", 5}}, false), false},                // no XCol8Id
        {layout({{"XCol0Id", 3}, {"XCol1Id", 5}, {"XCol2Id", 4}}, true), true},
        {layout({{"XCol1Id", 1}, {"XCol2Id", 1}}, true), true}, // no key for 0: the check ends
        {PropertyValue::String("junk"), false},
    };
    for (const Case& c : cases) {
        UserDefaults d(iHome.Root() + "/case.plist");
        d.Set("TMBrowser", c.value);
        NInitializer::CheckTransferQueueLayout(d);
        EXPECT_EQ(d.HasStored("TMBrowser"), c.kept);
    }
}

TEST_F(NInitializerTest, PipeAndUserSignalLeaveTheProcessRunning)
{
    NInitializer::InstallSignalHandlers();
    // By default either signal would end the process. raise returns after a handler has run, so
    // reaching the next line is already part of the proof.
    EXPECT_EQ(raise(SIGPIPE), 0);
    EXPECT_EQ(raise(SIGUSR1), 0);
    SUCCEED(); // still here
}

} // namespace
