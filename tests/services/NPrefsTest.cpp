/*
 * Runs NPrefs against a defaults file and a file-based secret store, both under a test home. A
 * test typically puts a dictionary under "Prefs", lets an NPrefs read it, and then checks what was
 * written. An NPrefs writes its values back when it is destroyed, so many tests hold it in an
 * inner block and look at the file only after that block ends. Calling MakeDefaults again loads
 * the same file afresh and stands for the next run of the program.
 */
#include "NPrefs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>

#include "AppTestHome.h"
#include "PasswordScrambler.h"
#include "SecretStore.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;
using tarvo::foundation::UserDefaults;

namespace {

// Holds what outlives a single NPrefs: the home, the secret store and the defaults. The NPrefs
// objects are locals of the test bodies, so they are destroyed, and have written back, before
// these members go.
class NPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FileOnly keeps the passwords in files under the test home, so a test can look them up
        // there and leaves nothing behind in the user's own store.
        iSecrets = std::make_unique<SecretStore>(
            SecretStore::Options{SecretStore::Mode::FileOnly, iHome.Root() + "/data/Tarvo FTP", nullptr});
        // Made before any NPrefs exists, since the fresh user's download folder is expected to be
        // this one.
        mkdir((iHome.Root() + "/Downloads").c_str(), 0700);
        iDefaults = MakeDefaults();
    }
    // Builds the defaults from the file as a starting program would. The result of Load is not
    // checked because the first call comes before any file is written. Assigning the result to
    // iDefaults destroys the previous object, so no NPrefs built over that one may still be alive.
    std::unique_ptr<UserDefaults> MakeDefaults()
    {
        auto d = std::make_unique<UserDefaults>(iHome.Root() + "/config/Tarvo FTP/UserDefaults.plist");
        d->Load();
        NPrefs::Initialize(*d);
        return d;
    }
    // The store is lent, not given: iSecrets stays the owner. The fixed anonymous password keeps
    // the expected value the same on every machine.
    NPrefs::Options Opts()
    {
        NPrefs::Options o;
        o.secrets = iSecrets.get();
        o.defaultAnonPass = "anon@test.invalid";
        return o;
    }
    // Replaces the whole "Prefs" dictionary, so keys from an earlier call are gone and a key not
    // listed here counts as never stored.
    void StorePrefs(std::initializer_list<std::pair<const std::string, PropertyValue>> entries)
    {
        iDefaults->Set("Prefs", PropertyValue::MakeDictionary(PropertyValue::Dictionary(entries)));
    }
    // Reads through a second UserDefaults, so it sees what reached the disk and not what iDefaults
    // holds in memory. It uses EXPECT_TRUE because the ASSERT macros return without a value and
    // cannot stand in a function that returns one.
    PropertyValue SavedPrefs()
    {
        UserDefaults reread(iDefaults->Path());
        EXPECT_TRUE(reread.Load());
        return reread.Object("Prefs");
    }
    // The raw text of the file, for tests that a password appears nowhere in it, whatever key it
    // might sit under.
    std::string FileBytes()
    {
        std::ifstream in(iDefaults->Path());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Members are destroyed in reverse order, so the home, declared first, outlasts the store and
    // the defaults that keep their files in it.
    AppTestHome iHome;
    std::unique_ptr<SecretStore> iSecrets;
    std::unique_ptr<UserDefaults> iDefaults;
};

} // namespace

TEST_F(NPrefsTest, RegistersFiftyFiveDefaults)
{
    auto reg = NPrefs::RegisteredDefaults();
    EXPECT_EQ(reg.size(), 55u);
    // All 32 bits are set, one for each tip still to be shown; SetDontShowDemo clears them.
    EXPECT_EQ(reg.at("showDemo").AsUInt64(), 4294967295ULL);
    EXPECT_EQ(iDefaults->String("geoDisplay"), "country_code");
    // The fallback passed here is the opposite of the registered value, so false can only come
    // from the registration.
    EXPECT_FALSE(iDefaults->Bool("historyLog", true));
    EXPECT_TRUE(iDefaults->Bool("showTitlebar"));
    EXPECT_EQ(iDefaults->Integer("picturePreview"), 2);
}

TEST_F(NPrefsTest, FreshUserGetsEveryDefaultAndFixedAnswer)
{
    NPrefs p(*iDefaults, Opts());
    // The constructor makes the new object the shared one.
    EXPECT_EQ(NPrefs::Shared(), &p);
    // The getters return flags, numbers and characters; int64_t holds them all, so one table can
    // compare them.
    struct Case {
        const char* name;
        std::function<int64_t()> get;
        int64_t expected;
    } cases[] = {
        {"ResolveLinks", [&] { return p.ResolveLinks(); }, 0},
        {"QuitOnLast", [&] { return p.QuitOnLast(); }, 1},
        {"ForceAscii", [&] { return p.ForceAscii(); }, 0},
        {"FollowLinks", [&] { return p.FollowLinks(); }, 0},
        {"LocalLinks", [&] { return p.LocalLinks(); }, 1},
        {"ShowAlias", [&] { return p.ShowAlias(); }, 1},
        {"ShowHidden", [&] { return p.ShowHidden(); }, 1},
        {"ShowPer", [&] { return p.ShowPer(); }, 1},
        {"FolderFirst", [&] { return p.FolderFirst(); }, 1},
        {"OfflineBrws", [&] { return p.OfflineBrws(); }, 1},
        {"Col2", [&] { return p.Col2(); }, 1},
        {"Col3R", [&] { return p.Col3R(); }, 0},
        {"CFU", [&] { return p.CFU(); }, 1},
        {"PresDate", [&] { return p.PresDate(); }, 1},
        {"DefPerm", [&] { return p.DefPerm(); }, 0},
        {"DSStore", [&] { return p.DSStore(); }, 0},
        {"CacheLimit", [&] { return p.CacheLimit(); }, 1},
        {"AutoMacB", [&] { return p.AutoMacB(); }, 1},
        {"CtCSsl", [&] { return p.CtCSsl(); }, 1},
        {"IgnoreDate", [&] { return p.IgnoreDate(); }, 1},
        {"SubDirs", [&] { return p.SubDirs(); }, 1},
        {"DblClickFile", [&] { return p.DblClickFile(); }, 2},
        {"SynchroType", [&] { return p.SynchroType(); }, 1},
        {"CtCPort", [&] { return p.CtCPort(); }, 3822},
        {"PABPort", [&] { return p.PABPort(); }, 3823},
        {"CtC1Port", [&] { return p.CtC1Port(); }, 0},
        {"MinSegmentSize", [&] { return p.MinSegmentSize(); }, 52428800},
        {"TxtCre", [&] { return p.TxtCre(); }, 0x74747874},
        {"TxtTyp", [&] { return p.TxtTyp(); }, 0x54455854},
        {"ShowDemo(1)", [&] { return p.ShowDemo(1); }, 1},
        {"ShowDemo(64)", [&] { return p.ShowDemo(64); }, 1},
        {"OnStartup", [&] { return p.OnStartup(); }, 1},
        {"LastTab", [&] { return p.LastTab(); }, -1},
        {"ByteUnitLetter", [&] { return p.ByteUnitLetter(); }, 'B'},
        {"ThSep", [&] { return p.ThSep(); }, ' '},
        {"DecSep", [&] { return p.DecSep(); }, '.'},
        // the long-standing answers, now the defaults of settings
        {"PreCalcSize", [&] { return p.PreCalcSize(); }, 1},
        {"OptTextFiles", [&] { return p.OptTextFiles(); }, 0},
        {"EnableSD", [&] { return p.EnableSD(); }, 1},
        {"SplitLeftView", [&] { return p.SplitLeftView(); }, -2},
        {"AutoClose", [&] { return p.AutoClose(); }, 0},
        {"ToolSelect", [&] { return p.ToolSelect(); }, 1},
        {"StartWith", [&] { return p.StartWith(); }, 2},
        {"ShowQuick", [&] { return p.ShowQuick(); }, 0},
        {"LeoSelect", [&] { return p.LeoSelect(); }, 1},
        {"ConnRetry", [&] { return p.ConnRetry(); }, 3},
        {"ConnRetryDelay", [&] { return p.ConnRetryDelay(); }, 20},
        {"SetTxt", [&] { return p.SetTxt(); }, 0},
        {"MakeDefAct", [&] { return p.MakeDefAct(); }, 0},
        {"MoveToTrash", [&] { return p.MoveToTrash(); }, 1},
        {"RemoveDoneFromTM", [&] { return p.RemoveDoneFromTM(); }, 0},
        {"SegmentsInTM", [&] { return p.SegmentsInTM(); }, 0},
        {"DownDefFolder", [&] { return p.DownDefFolder(); }, 1},
        {"MaxNumOfAutoTransfer", [&] { return p.MaxNumOfAutoTransfer(); }, 4}, // the stepper's
        {"LineEnd", [&] { return p.LineEnd(); }, 2},
        {"CtCAllow", [&] { return p.CtCAllow(); }, 0},
        {"TMUploadServer", [&] { return p.TMUploadServer().has_value(); }, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.get(), c.expected) << c.name;
    EXPECT_EQ(p.DefDownPath(), iHome.Root() + "/Downloads");
    EXPECT_EQ(p.LastSel(), "*");
    EXPECT_EQ(p.DefActionFor(), "*.sit *.dmg");
    EXPECT_EQ(p.Editor(), std::nullopt);
    EXPECT_EQ(p.CurrDirSpecL(), std::nullopt);
    EXPECT_EQ(p.AnonPass(), "anon@test.invalid");
    EXPECT_EQ(p.LBrwsFont(), NPrefs::DesktopFont());
    EXPECT_EQ(p.LinkColor(), (NColor{0.64, 0, 0, 1}));
    int32_t c1, c2, c3, c4;
    p.SynchroCombosSR(c1, c2, c3, c4);
    EXPECT_EQ((std::vector<int32_t>{c1, c2, c3, c4}), (std::vector<int32_t>{0, 0, 1, 1}));
    std::string host, user, pass;
    int32_t method = 0;
    p.GetProxy(host, user, pass, method);
    // The joined text is empty only if host, user and password are each empty.
    EXPECT_EQ(host + user + pass, "");
    EXPECT_EQ(method, 1);
    // The default list is sorted, duplicates kept.
    std::string asText = p.AsText();
    // With a start position of 0, rfind can match only at the very beginning, so this tests for a
    // prefix.
    EXPECT_EQ(asText.rfind("as, asm, asp, atom, atomcat, c, cc,", 0), 0u) << asText;
    EXPECT_NE(asText.find("js, js, json"), std::string::npos);
    // The one-time clean-up of the list is marked as done even for a user who had no stored list.
    EXPECT_TRUE(iDefaults->Bool("DownAsTxtConverted"));
}

TEST_F(NPrefsTest, StoredValuesAreReadAndWrittenBack)
{
    // Mixes usable values, values of the wrong type, numbers outside the choices and a key NPrefs
    // does not know, to show what each turns into on reading and on writing back.
    StorePrefs({{"SegSize6", PropertyValue::Integer(3)},
                {"ConnRetry", PropertyValue::Integer(7)},
                {"SynchroCombo1M", PropertyValue::Integer(5)},
                {"SynchroCombo2M", PropertyValue::Integer(2)},
                {"SynchroCombo3M", PropertyValue::Integer(-1)},
                {"ShowHidden", PropertyValue::String("NO")}, // wrong type: default
                {"DispGroup", PropertyValue::Integer(0)},
                {"OnStartup", PropertyValue::Integer(0)},
                {"LastSel", PropertyValue::Integer(4)}, // wrong type: default
                {"AlternatingBrowser", PropertyValue::Bool(false)},
                {"Unknown", PropertyValue::String("kept")}});
    {
        NPrefs p(*iDefaults, Opts());
        // The file holds a count of 524288-byte steps: 3 * 524288 = 1572864.
        EXPECT_EQ(p.MinSegmentSize(), 1572864);
        EXPECT_EQ(p.ConnRetry(), 7);
        int32_t c1, c2, c3, c4;
        p.SynchroCombosM(c1, c2, c3, c4);
        // The stored 5 and -1 are no valid choices and read as 1, the stored 2 stands, and the
        // fourth, never stored, is 1.
        EXPECT_EQ((std::vector<int32_t>{c1, c2, c3, c4}), (std::vector<int32_t>{1, 2, 1, 1}));
        EXPECT_TRUE(p.ShowHidden());
        EXPECT_FALSE(p.FolderFirst());
        EXPECT_EQ(p.LastSel(), "*");
        // The old "AlternatingBrowser" value has moved to a key of its own outside "Prefs". The
        // fallback is true, so false shows that the value really was carried over.
        EXPECT_FALSE(iDefaults->Bool("brwsAlternateRows", true));
        EXPECT_FALSE(p.Alternating());
    }
    // The block above has ended, so the file now holds what the destructor wrote.
    PropertyValue saved = SavedPrefs();
    EXPECT_EQ(saved.Find("SegSize6")->AsInt64(), 3);
    EXPECT_EQ(saved.Find("ConnRetry")->AsInt64(), 7);
    // Reading 5 as 1 does not alter the file: the number goes back as it was stored.
    EXPECT_EQ(saved.Find("SynchroCombo1M")->AsInt64(), 5);
    // Stored as 0, this one is written back as 2.
    EXPECT_EQ(saved.Find("OnStartup")->AsInt64(), 2);
    EXPECT_EQ(saved.Find("DispGroup")->AsInt64(), 0);
    EXPECT_EQ(saved.Find("Unknown")->AsString(), "kept");
    // The moved key is dropped from the dictionary, while the unknown one above is kept.
    EXPECT_EQ(saved.Find("AlternatingBrowser"), nullptr);
    EXPECT_EQ(saved.Find("MacNewsAdded")->AsInt64(), 1);
    EXPECT_EQ(saved.Find("v3Started")->AsInt64(), 1);
    EXPECT_EQ(saved.Find("CtCPort")->AsInt64(), 3822); // sharing keys are written too
}

// A file written before every window setting took effect: a value its
// exits wrote for an untouched setting gives way to the long-standing answer,
// any other value is the person's choice. Once saved again, every value
// stands as stored.
TEST_F(NPrefsTest, EarlierFilesKeepOnlyWhatThePersonChose)
{
    // The getter takes the NPrefs as an argument because each case asks two objects. The first
    // seven rows hold values that give way, the last five hold choices that stand: ConnRetry 30
    // becomes 3, but ConnRetry 8 stays 8.
    struct Case {
        const char* key;
        int64_t stored;
        std::function<int64_t(const NPrefs&)> get;
        int64_t expected;
    } cases[] = {
        {"ConnRetry", 30, [](const NPrefs& p) { return p.ConnRetry(); }, 3},
        {"ConnRetryDelay", 15, [](const NPrefs& p) { return p.ConnRetryDelay(); }, 20},
        {"NumOfTMAuto6", 6, [](const NPrefs& p) { return p.MaxNumOfAutoTransfer(); }, 4},
        {"ToolSelect", 0, [](const NPrefs& p) { return p.ToolSelect(); }, 1},
        {"AutoClose", 1, [](const NPrefs& p) { return p.AutoClose(); }, 0},
        {"RemoveFromTM", 1, [](const NPrefs& p) { return p.RemoveDoneFromTM(); }, 0},
        {"OnStartup", 2, [](const NPrefs& p) { return p.OnStartup(); }, 1},
        {"ConnRetry", 8, [](const NPrefs& p) { return p.ConnRetry(); }, 8},
        {"ToolSelect", 2, [](const NPrefs& p) { return p.ToolSelect(); }, 2},
        {"MoveToTrash", 0, [](const NPrefs& p) { return p.MoveToTrash(); }, 0},
        {"StartWith", 1, [](const NPrefs& p) { return p.StartWith(); }, 1},
        {"ShowQuick", 1, [](const NPrefs& p) { return p.ShowQuick(); }, 1},
    };
    for (const Case& c : cases) {
        // With "v3Started" and nothing newer beside it, the dictionary looks like one from an
        // earlier exit.
        StorePrefs({{c.key, PropertyValue::Integer(c.stored)}, {"v3Started", PropertyValue::Integer(1)}});
        {
            NPrefs p(*iDefaults, Opts());
            EXPECT_EQ(c.get(p), c.expected) << c.key << " " << c.stored;
        }
        // Saved by this version, the old default is a choice like any other.
        PropertyValue saved = SavedPrefs();
        // The value goes into the dictionary just saved, not into a new one, because the sign that
        // this version wrote it is among the saved keys. So ConnRetry 30, read as 3 above, is now
        // read as 30.
        saved.Set(c.key, PropertyValue::Integer(c.stored));
        iDefaults->Set("Prefs", saved);
        NPrefs again(*iDefaults, Opts());
        EXPECT_EQ(c.get(again), c.stored) << c.key << " " << c.stored << " after a save";
    }
}

// The list fonts start as the desktop's own. The font every earlier exit
// wrote back (a family no desktop here has) counts as untouched; any other
// stored font is the person's choice, on each side on its own.
TEST_F(NPrefsTest, ListFontsStartAsTheDesktopsOwn)
{
    // Neither the name nor the size matches the earlier default of Lucida Grande 12, so the two
    // cannot be confused. The name also carries a letter outside ASCII through the save.
    const NFont desktop{"Überschrift Sans", 11};
    using Entries = std::vector<std::pair<const std::string, PropertyValue>>;
    // Family and size are judged together: Lucida Grande at 12 counts as untouched, the same
    // family at 15 as chosen. An empty name gives the desktop's font too.
    struct Case {
        const char* name;
        Entries stored;
        NFont left, right;
    } cases[] = {
        {"nothing stored", {}, desktop, desktop},
        {"the earlier default",
         {{"FontName", PropertyValue::String("Lucida Grande")},
          {"FontSize", PropertyValue::Integer(12)},
          {"Font2Name", PropertyValue::String("Lucida Grande")},
          {"Font2Size", PropertyValue::Integer(12)}},
         desktop,
         desktop},
        {"chosen fonts",
         {{"FontName", PropertyValue::String("DejaVu Serif")},
          {"FontSize", PropertyValue::Integer(14)},
          {"Font2Name", PropertyValue::String("Lucida Grande")},
          {"Font2Size", PropertyValue::Integer(15)}},
         {"DejaVu Serif", 14},
         {"Lucida Grande", 15}},
        {"an empty name", {{"FontName", PropertyValue::String("")}}, desktop, desktop},
    };
    for (const Case& c : cases) {
        // StorePrefs takes an initializer list, which cannot be made from a vector, so the
        // dictionary is built from iterators here.
        iDefaults->Set("Prefs", PropertyValue::MakeDictionary(
                                    PropertyValue::Dictionary(c.stored.begin(), c.stored.end())));
        NPrefs::Options o = Opts();
        // Set through the options, so the result does not depend on the fonts of the machine the
        // test runs on.
        o.desktopFont = desktop;
        {
            NPrefs p(*iDefaults, o);
            EXPECT_EQ(p.LBrwsFont(), c.left) << c.name;
            EXPECT_EQ(p.RBrwsFont(), c.right) << c.name;
        }
        // What this run writes back is read as it stands.
        NPrefs again(*iDefaults, o);
        EXPECT_EQ(again.LBrwsFont(), c.left) << c.name << " after a save";
    }
}

// Until the person chooses "Transfers at once", it is the number the
// transfer window's stepper left; a chosen number stands.
TEST_F(NPrefsTest, TransfersAtOnceFollowTheStepperUntilChosen)
{
    // The stepper's number lives outside "Prefs", so the StorePrefs call below leaves it in place.
    iDefaults->SetInteger("mtmTasks", 7);
    {
        NPrefs p(*iDefaults, Opts());
        EXPECT_EQ(p.MaxNumOfAutoTransfer(), 7);
    }
    StorePrefs({{"NumOfTMAuto6", PropertyValue::Integer(6)}, {"v3Started", PropertyValue::Integer(1)}});
    {
        NPrefs p(*iDefaults, Opts());
        EXPECT_EQ(p.MaxNumOfAutoTransfer(), 7) << "an earlier exit wrote 6 for an untouched setting";
        // From here on the number is a choice. "mtmTasks" still says 7, so reading 2 afterwards
        // shows that the choice wins over the stepper.
        p.SetMaxNumOfAutoTransfer(2);
        p.Save();
    }
    NPrefs again(*iDefaults, Opts());
    EXPECT_EQ(again.MaxNumOfAutoTransfer(), 2);
}

// Settings the preferences window changes outlive the run: the sharing
// keys (the password through the secret store), "AutoMacB", "DefActionFor"
// and the address book's last selection.
TEST_F(NPrefsTest, SharingActionPatternsAndListSelectionAreWrittenBack)
{
    // The default is on, so finding it off after the reload shows that the stored 0 was written
    // back and not just left out.
    StorePrefs({{"AutoMacB", PropertyValue::Integer(0)}});
    {
        NPrefs p(*iDefaults, Opts());
        EXPECT_FALSE(p.AutoMacB());
        p.SetCtCIP("127.0.0.1");
        p.SetCtCHomeDir("/srv/share");
        p.SetCtCChroot(true);
        p.SetCtCAllow(true);
        // The three ports differ from their defaults of 3822, 0 and 3823, so a value that was lost
        // would show.
        p.SetCtCPort(4021);
        p.SetCtC1Port(4022);
        p.SetPABPort(4023);
        p.SetCtCUser("sharer");
        p.SetCtCPass("share-secret");
        p.SetDefActionFor("*.zip");
        p.SetABDefItem("server-7");
    }
    // Loads the file the block above wrote on its way out; no Save was called.
    iDefaults = MakeDefaults();
    {
        NPrefs p(*iDefaults, Opts());
        EXPECT_FALSE(p.AutoMacB());
        EXPECT_EQ(p.CtCIP(), "127.0.0.1");
        EXPECT_EQ(p.CtCHomeDir(), "/srv/share");
        EXPECT_TRUE(p.CtCChroot());
        EXPECT_TRUE(p.Stored(NPrefs::B::kCtCAllow));
        EXPECT_TRUE(p.CtCAllow());
        EXPECT_EQ(p.CtCPort(), 4021);
        EXPECT_EQ(p.CtC1Port(), 4022);
        EXPECT_EQ(p.PABPort(), 4023);
        EXPECT_EQ(p.CtCUser(), "sharer");
        EXPECT_EQ(p.CtCPass(), "share-secret");
        EXPECT_EQ(p.DefActionFor(), "*.zip");
        EXPECT_EQ(p.ABDefItem(), "server-7");
    }
    // The file keeps only a reference in place of the password, and the search of the raw bytes
    // makes sure the clear text is in no other key either.
    EXPECT_TRUE(SecretStore::IsReference(SavedPrefs().Find("CtCPass")->AsString()));
    EXPECT_EQ(FileBytes().find("share-secret"), std::string::npos);
}

TEST_F(NPrefsTest, TextExtensionListCleanUpAndSort)
{
    // The clean-up takes the text "nib" out wherever it occurs, drops entries left empty, then
    // sorts. So "xnibz,nib,c" becomes "xz", nothing and "c", giving "c, xz". Once the converted
    // flag is set, "nib, txt" is left alone. Duplicates stay, as with the two "txt".
    struct Case {
        const char* stored;
        bool converted;
        const char* expected;
    } cases[] = {
        {"nib, txt", false, "txt"},      {"txt, htm , txt", false, "htm, txt, txt"},
        {"xnibz,nib,c", false, "c, xz"}, {"nib, txt", true, "nib, txt"},
        {"nib", false, "nib"}, // an empty clean-up result keeps the list
    };
    for (const auto& c : cases) {
        iDefaults = MakeDefaults();
        StorePrefs({{"DownAsTxt34", PropertyValue::String(c.stored)}});
        // The case before left the flag set, and it was saved with the rest, so it has to be
        // removed for the clean-up to run again.
        if (c.converted)
            iDefaults->SetBool("DownAsTxtConverted", true);
        else
            iDefaults->Remove("DownAsTxtConverted");
        NPrefs p(*iDefaults, Opts());
        EXPECT_EQ(p.AsText(), c.expected) << c.stored;
        EXPECT_TRUE(iDefaults->Bool("DownAsTxtConverted"));
    }
    // Spaces around an entry are trimmed and the empty one between the two commas is dropped.
    EXPECT_EQ(NPrefs::SortedAsText(" b ,a,, c"), "a, b, c");
}

TEST_F(NPrefsTest, SaveThenLoadGivesTheSameDictionary)
{
    {
        NPrefs p(*iDefaults, Opts());
        p.SetShowHidden(false);
        // A whole number of 524288-byte steps, because the file stores only the count.
        p.SetMinSegmentSize(5 * 524288);
        p.SetLastSel("*.c");
        p.SetCurrDirSpecL("/home/x");
        p.SetDontShowDemo(1);
        p.SetIgnoreDate(false);
        p.SetLBrwsFont("Mono", 14.7, NColor{0, 0, 0, 1});
        ASSERT_TRUE(p.Save());
    }
    PropertyValue first = SavedPrefs();
    // The size 14.7 is cut to 14, not rounded to 15.
    EXPECT_EQ(first.Find("FontSize")->AsInt64(), 14);
    // Tip 1 is the lowest bit, so 4294967295 becomes 4294967294 and tip 2 is still shown below.
    EXPECT_EQ(first.Find("showDemo")->AsUInt64(), 4294967294ULL);
    UserDefaults reread(iDefaults->Path());
    ASSERT_TRUE(reread.Load());
    // This setting is kept in the "Synchro" dictionary, outside "Prefs", so it needs a check of
    // its own.
    EXPECT_FALSE(reread.Dictionary("Synchro").at("IgnoreDate").AsBool());
    EXPECT_TRUE(reread.Dictionary("MainWnd").empty());

    iDefaults = MakeDefaults();
    {
        NPrefs p(*iDefaults, Opts());
        EXPECT_FALSE(p.ShowHidden());
        EXPECT_EQ(p.MinSegmentSize(), 5 * 524288);
        EXPECT_EQ(p.CurrDirSpecL(), "/home/x");
        EXPECT_FALSE(p.ShowDemo(1));
        EXPECT_TRUE(p.ShowDemo(2));
        EXPECT_FALSE(p.IgnoreDate());
        ASSERT_TRUE(p.Save());
        ASSERT_TRUE(p.Save()); // twice in a row
    }
    // Comparing the whole dictionary catches any key that changes merely by being loaded and
    // saved, after two saves and the one on destruction.
    EXPECT_EQ(SavedPrefs(), first);
}

TEST_F(NPrefsTest, PasswordsGoToTheSecretStoreNeverToTheFile)
{
    XString scrambled("anon-old");
    // The anonymous password is stored scrambled and the other two in clear text, the forms an
    // existing file may hold. All three must read back as plain text.
    ScramblePassword(scrambled);
    StorePrefs({{"PxPass", PropertyValue::String("proxy-clear-pw")},
                {"AnonPass", PropertyValue::String(scrambled.Value)},
                {"CtCPass", PropertyValue::String("share-clear-pw")}});
    // Puts the old passwords on the disk first, so that their absence later shows the file was
    // rewritten without them.
    ASSERT_TRUE(iDefaults->Synchronize());
    {
        NPrefs p(*iDefaults, Opts());
        std::string host, user, pass;
        int32_t method;
        p.GetProxy(host, user, pass, method);
        EXPECT_EQ(pass, "proxy-clear-pw");
        EXPECT_EQ(p.AnonPass(), "anon-old");
        EXPECT_EQ(p.CtCPass(), "share-clear-pw");
        p.SetAnonPass("anon-new");
    }
    PropertyValue saved = SavedPrefs();
    for (const char* key : {"PxPass", "AnonPass", "CtCPass"})
        EXPECT_TRUE(SecretStore::IsReference(saved.Find(key)->AsString())) << key;
    std::string bytes = FileBytes();
    for (const char* secret : {"proxy-clear-pw", "anon-new", "share-clear-pw"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    std::string stored;
    // In the store a password is filed under the name of its preference key.
    ASSERT_TRUE(iSecrets->Lookup(NPrefs::kSecretService, "AnonPass", stored));
    EXPECT_EQ(stored, "anon-new");

    iDefaults = MakeDefaults();
    {
        NPrefs p(*iDefaults, Opts());
        EXPECT_EQ(p.AnonPass(), "anon-new");
        EXPECT_EQ(p.CtCPass(), "share-clear-pw");
        p.SetProxy("h", "u", "", 2); // an emptied password leaves the store
    }
    // Checked after the block, when the emptied password has been written back: the entry is gone
    // from the store, and the file holds an empty string instead of a reference.
    EXPECT_FALSE(iSecrets->Lookup(NPrefs::kSecretService, "PxPass", stored));
    EXPECT_EQ(SavedPrefs().Find("PxPass")->AsString(), "");
}

// Saving the preferences of a new user stores no password, so nobody is
// asked where passwords go; the default anonymous password comes back.
TEST_F(NPrefsTest, DefaultsStoreNoPasswordAndAskNothing)
{
    int asked = 0;
    // The hook agrees to everything, so a password sent to the store would go through and only the
    // count would tell.
    iSecrets->SetConsentHook([&](const std::string&) {
        ++asked;
        return true;
    });
    // The second run loads what the first one saved, so a default password kept by mistake would
    // show up there.
    for (int run = 0; run < 2; ++run) {
        {
            NPrefs p(*iDefaults, Opts());
            EXPECT_EQ(p.AnonPass(), "anon@test.invalid");
            p.Save();
        }
        iDefaults = MakeDefaults();
    }
    EXPECT_EQ(asked, 0);
}

TEST_F(NPrefsTest, ChangeMask)
{
    NPrefs p(*iDefaults, Opts());
    // The rows run in order on one NPrefs and build on each other: "same editor" gives 0 only
    // because the row before it set that editor. Bit 0x1 goes with the left side and 0x2 with the
    // right, so a setting for both gives 0x3, and the left font gives 0x201, its own bit 0x200
    // with 0x1.
    struct Case {
        const char* name;
        std::function<void()> change;
        uint32_t bits;
    } cases[] = {
        {"same value", [&] { p.SetShowHidden(true); }, 0},
        {"ShowHidden", [&] { p.SetShowHidden(false); }, 0x3},
        {"ResolveLinks", [&] { p.SetResolveLinks(true); }, 0x2},
        {"left column", [&] { p.SetCol4(true); }, 0x4},
        {"right column", [&] { p.SetSecondsR(true); }, 0x8},
        {"editor", [&] { p.SetEditor("/usr/bin/vi"); }, 0x10},
        {"same editor", [&] { p.SetEditor("/usr/bin/vi"); }, 0},
        {"left font", [&] { p.SetLBrwsFont("Lucida Grande", 13, p.LocalTColor()); }, 0x201},
        {"right font colour",
         [&] {
             p.SetRBrwsFont("Lucida Grande", 12, NColor{1, 0, 0, 1});
         },
         0x402},
        {"sharing", [&] { p.SetCtCAllow(true); }, 0x800},
        {"zip colour",
         [&] {
             p.SetZipColor(NColor{1, 1, 1, 1});
         },
         0x1},
        {"remote background",
         [&] {
             p.SetRemoteBColor(NColor{1, 1, 1, 1});
         },
         0x2},
        {"link colour",
         [&] {
             p.SetLinkColor(NColor{1, 1, 1, 1});
         },
         0x3},
        {"plain setter", [&] { p.SetQuitOnLast(false); }, 0},
    };
    for (const auto& c : cases) {
        // Bits add up until cleared, so without this a row would also see those of the rows before
        // it.
        p.ClearRefresh();
        c.change();
        EXPECT_EQ(p.Refresh(), c.bits) << c.name;
    }
    EXPECT_TRUE(p.CtCAllow());
    EXPECT_EQ(p.Editor(), "/usr/bin/vi");
}

TEST_F(NPrefsTest, SynchroBrowsingIsWrittenAtOnce)
{
    NPrefs p(*iDefaults, Opts());
    p.SetSynchroBrowsing(true);
    EXPECT_TRUE(p.SynchroBrowsing());
    // Asked while the NPrefs is still alive and without a Save, so the setter itself must have
    // written it.
    EXPECT_TRUE(iDefaults->Bool("synchroBrowsing"));
}

TEST_F(NPrefsTest, WorkersReadWhileTheMainThreadSets)
{
    NPrefs p(*iDefaults, Opts());
    // Set before the workers start, because the long default list would count as a bad answer.
    p.SetAsText("c");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([&] {
            while (!stop) {
                std::string t = p.AsText();
                // "b,a" is sorted on the way in, so "a, b" and "c" are the only right answers.
                // Anything else is a half-written or unsorted list. The workers only count; the
                // check is made on the main thread.
                if (t != "a, b" && t != "c") ++bad;
                (void)p.ShowHidden();
                (void)p.ThSep();
            }
        });
    for (int i = 0; i < 5000; ++i) {
        p.SetAsText(i % 2 ? "b,a" : "c");
        p.SetShowHidden(i % 2);
    }
    p.SetAsText("c");
    // The workers use p and the two atomics by reference, so they must be stopped and joined
    // before these go. Destroying a thread that is still joinable ends the program, so no ASSERT
    // may return early between the start and the joins.
    stop = true;
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(bad.load(), 0);
}
