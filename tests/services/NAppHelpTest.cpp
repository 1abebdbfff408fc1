/*
 * Pins what the NAppHelp helpers return: texts for sizes, modes and times, values read from a
 * preferences dictionary with a fallback, and folders and paths. The larger format tests are
 * tables of input and exact result that print the input when a row fails. Tests that depend on
 * folders or a secret store first make an AppTestHome, which drops the folders NAppHelp has cached
 * both when it is made and when it goes, so that no test sees the home of another.
 */
#include "NAppHelp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include "AppTestHome.h"
#include "PasswordScrambler.h"
#include "SecretStore.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;

TEST(NAppHelpFormat, BytesToString)
{
    struct Case {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},          {1000, "1000 B"},    {1001, "1 kB"},          {1000000, "1000 kB"},
        {1500000, "1.5 MB"}, {2040000, "2 MB"},   {1230000000, "1.23 GB"}, {1e15, "1000 TB"},
        {1.001e15, "???"},   {1999999, "2.0 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NAppHelp::BytesToString(c.bytes), c.text) << c.bytes;
}

// The top four bits choose the first letter and the low nine bits the three triples: 0x41ED splits
// into 4, a directory, and 0x1ED, octal 755. A type of 0 falls back to "-".
TEST(NAppHelpFormat, PermissionTexts)
{
    struct Case {
        uint16_t mode;
        const char* text;
    } cases[] = {
        {0x41ED, "drwxr-xr-x"}, {0xA1FF, "lrwxrwxrwx"}, {0x81A4, "-rw-r--r--"}, {0x0000, "----------"},
        {0xC180, "srw-------"}, {0x1000, "p---------"}, {0x21B6, "crw-rw-rw-"}, {0x6000, "b---------"},
        {0x4FFF, "drwxrwxrwx"}, // set-id and sticky bits are not shown
    };
    for (const auto& c : cases)
        EXPECT_EQ(NAppHelp::GetPermString(c.mode), c.text) << std::hex << c.mode;
}

// The result holds only the nine permission bits, so the "d" of a folder adds nothing. A text that
// is not ten characters long gives 0. Capital R, W and X count like the small letters, but S and T
// leave the execute bit out: "-rwSr-Sr--" gives octal 644, which is 0x1A4.
TEST(NAppHelpFormat, PermissionCodes)
{
    struct Case {
        const char* text;
        uint16_t mode;
    } cases[] = {
        {"-rw-r--r--", 0x1A4}, {"drwxr-xr-x", 0x1ED},
        {"drwxrwxrwt", 0x1FF}, // sticky and executable
        {"drwxrwxrwT", 0x1FE}, // sticky, not executable
        {"-rwsr-sr-x", 0x1ED}, // set-id and executable
        {"-rwSr-Sr--", 0x1A4}, // set-id, not executable
        {"-RWXr-xr-x", 0x1ED}, {"-eeeeeeeee", 0x1FF},
        {"-xr-------", 0x180}, // a letter counts in any place
        {"-st------", 0},      // nine characters
        {"rwxr-xr-x", 0},      {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NAppHelp::GetPermCode(c.text), c.mode) << c.text;
    EXPECT_EQ(NAppHelp::GetPermCode(nullptr), 0);
}

// The hour shown is the UTC hour plus one, with no carry into the date: 23:30 on 31 December reads
// 24:30 of that same day, not 00:30 of the next.
TEST(NAppHelpFormat, StandardizedDateTime)
{
    EXPECT_EQ(NAppHelp::GetStandarizedDateTime(1735687800), "24:30 31.12.2024"); // 23:30 UTC
    EXPECT_EQ(NAppHelp::GetStandarizedDateTime(1735689900), "01:05 01.01.2025"); // 00:05 UTC
}

// The answer comes from the extension of the last path component, in either case. The dot in the
// folder "x.d" and the leading dot of ".hidden" do not start an extension.
TEST(NAppHelpFormat, MimeTypes)
{
    EXPECT_EQ(NAppHelp::MimeTypeForFileAtPath(""), "binary/octet-stream");
    EXPECT_EQ(NAppHelp::MimeTypeForFileAtPath("/tmp/README"), "binary/octet-stream");
    EXPECT_EQ(NAppHelp::MimeTypeForFileAtPath("/tmp/a.nosuchextension"), "binary/octet-stream");
    EXPECT_EQ(NAppHelp::MimeTypeForFileAtPath("/tmp/.hidden"), "binary/octet-stream");
    EXPECT_EQ(NAppHelp::MimeTypeForFileAtPath("/tmp/x.d/a.PNG"), "image/png");
    EXPECT_EQ(NAppHelp::MimeTypeForFileAtPath("notes.txt"), "text/plain");
    EXPECT_EQ(NAppHelp::MimeTypeForFileAtPath("/a/b.jpeg"), "image/jpeg");
}

TEST(NAppHelpMachine, FindsAnIPv4Address)
{
    in_addr a{};
    ASSERT_TRUE(NAppHelp::GetMyIPAddress(&a)); // loopback at least
    EXPECT_NE(a.s_addr, 0u);
    // A null pointer is allowed when only the yes or no matters.
    EXPECT_TRUE(NAppHelp::GetMyIPAddress(nullptr));
}

// Strings are never parsed, so "12" yields the default, but booleans and integers stand in for
// each other: true reads as 1 and -1 as true. The unsigned getter keeps the bits of -1, hence
// 0xFFFFFFFF. A value that is no dictionary behaves like one without the key.
TEST(NAppHelpValues, TypedGettersNeverConvert)
{
    PropertyValue d = PropertyValue::MakeDictionary();
    d.Set("s", PropertyValue::String("12"));
    d.Set("n", PropertyValue::Integer(-1));
    d.Set("b", PropertyValue::Bool(true));
    EXPECT_EQ(NAppHelp::GetIntFromPrefsOrSetDef(d, "s", 7), 7);
    EXPECT_EQ(NAppHelp::GetIntFromPrefsOrSetDef(d, "n", 7), -1);
    EXPECT_EQ(NAppHelp::GetUIntFromPrefsOrSetDef(d, "n", 7), 0xFFFFFFFFu);
    EXPECT_EQ(NAppHelp::GetIntFromPrefsOrSetDef(d, "b", 7), 1);
    EXPECT_TRUE(NAppHelp::GetBoolFromPrefsOrSetDef(d, "n", false));
    EXPECT_FALSE(NAppHelp::GetBoolFromPrefsOrSetDef(d, "s", false));
    EXPECT_EQ(NAppHelp::GetStringFromPrefsOrSetDef(d, "n", "def"), "def");
    EXPECT_EQ(NAppHelp::GetStringFromPrefsOrSetDef(d, "missing", std::nullopt), std::nullopt);
    EXPECT_EQ(NAppHelp::GetStringFromPrefsOrSetDef(d, "s", std::nullopt), "12");
    PropertyValue notDict = PropertyValue::Integer(3);
    EXPECT_EQ(NAppHelp::GetIntFromPrefsOrSetDef(notDict, "n", 9), 9);
}

// A colour is stored as three numbers under the name plus R, G and B. One missing or non-numeric
// part rejects the whole colour, so the default is never mixed with stored parts. Integers and
// reals both count, and the alpha comes out as 1.
TEST(NAppHelpValues, Colours)
{
    PropertyValue d = PropertyValue::MakeDictionary();
    d.Set("LinkR", PropertyValue::Real(0.5));
    d.Set("LinkG", PropertyValue::Real(0.25));
    NColor def{0.1, 0.2, 0.3, 1};
    EXPECT_EQ(NAppHelp::GetColorFromPrefsOrSetDef(d, "Link", def), def); // "B" missing
    d.Set("LinkB", PropertyValue::String("1"));
    EXPECT_EQ(NAppHelp::GetColorFromPrefsOrSetDef(d, "Link", def), def); // "B" not a number
    d.Set("LinkB", PropertyValue::Integer(1));
    EXPECT_EQ(NAppHelp::GetColorFromPrefsOrSetDef(d, "Link", std::nullopt), (NColor{0.5, 0.25, 1, 1}));
    EXPECT_EQ(NAppHelp::GetColorFromPrefsOrSetDef(d, "Other", std::nullopt), std::nullopt);
}

TEST(NAppHelpValues, PasswordsFromReferencesScramblesAndClearText)
{
    AppTestHome home;
    SecretStore store({SecretStore::Mode::FileOnly, home.Root() + "/secrets", nullptr});
    std::string id;
    ASSERT_TRUE(store.Store("svc", "acct", "s3cr\xC3\xA9t", &id));
    XString scrambled("old pass");
    ScramblePassword(scrambled);
    PropertyValue d = PropertyValue::MakeDictionary();
    d.Set("ref", PropertyValue::String(SecretStore::MakeReference(id)));
    // A reference to an entry that was never stored must end in the default, not in the reference
    // text itself.
    d.Set("gone", PropertyValue::String(SecretStore::MakeReference(std::string(32, '0'))));
    d.Set("scr", PropertyValue::String(scrambled.Value));
    d.Set("clear", PropertyValue::String("plain"));
    d.Set("num", PropertyValue::Integer(1));
    EXPECT_EQ(NAppHelp::GetPasswordFromPrefsOrSetDef(d, "ref", "def", &store), "s3cr\xC3\xA9t");
    EXPECT_EQ(NAppHelp::GetPasswordFromPrefsOrSetDef(d, "gone", "def", &store), "def");
    EXPECT_EQ(NAppHelp::GetPasswordFromPrefsOrSetDef(d, "scr", "def", &store), "old pass");
    EXPECT_EQ(NAppHelp::GetPasswordFromPrefsOrSetDef(d, "clear", "def", &store), "plain");
    EXPECT_EQ(NAppHelp::GetPasswordFromPrefsOrSetDef(d, "num", "def", &store), "def");
    XString low;
    // The literal is split because a hex escape takes every hex digit that follows, so the "b"
    // would otherwise become part of \x81.
    NAppHelp::ConvertNotBase64PassToString(low, "a\xC5\x81"
                                                "b"); // U+0141 keeps its low byte 0x41
    EXPECT_STREQ(low.Value, "aAb");
}

TEST(NAppHelpFolders, ProductFoldersFollowXdg)
{
    AppTestHome home;
    EXPECT_EQ(NAppHelp::ApplicationSupportFolder(), home.Root() + "/data/Tarvo FTP");
    EXPECT_EQ(NAppHelp::MainCacheFolder(), home.Root() + "/cache/Tarvo FTP");
    struct stat st;
    // ApplicationSupportFolder only names the folder; MainAppSuppFolder below also creates it.
    EXPECT_NE(stat(NAppHelp::ApplicationSupportFolder().c_str(), &st), 0); // not created
    std::string made = NAppHelp::MainAppSuppFolder();
    EXPECT_EQ(made, home.Root() + "/data/Tarvo FTP");
    EXPECT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(NAppHelp::GetZEMBWorkFolder(), made);
    // Cached: moving the data home later does not move the folder.
    setenv("XDG_DATA_HOME", (home.Root() + "/elsewhere").c_str(), 1);
    EXPECT_EQ(NAppHelp::MainAppSuppFolder(), made);
    EXPECT_EQ(NAppHelp::RealDirectory(0x63757372 /* 'cusr' */), home.Root());
    // An empty answer is not remembered: once the folder exists, the same call finds it without
    // ForgetCachedFolders.
    EXPECT_EQ(NAppHelp::RealDirectory(0x69737364 /* 'issd' */), ""); // no Downloads yet
    mkdir((home.Root() + "/Downloads").c_str(), 0700);
    EXPECT_EQ(NAppHelp::RealDirectory(0x69737364), home.Root() + "/Downloads");
}

TEST(NAppHelpFolders, PathHelpers)
{
    AppTestHome home;
    // Too small for the five characters of "/abcd" and the closing zero, so the call must fail
    // instead of cutting the path short.
    char small[4];
    EXPECT_FALSE(NAppHelp::NSPathToUnix("/abcd", small, sizeof small));
    char big[16];
    ASSERT_TRUE(NAppHelp::NSPathToUnix("/abc", big, sizeof big));
    EXPECT_STREQ(big, "/abc");
    EXPECT_EQ(NAppHelp::CFStringDirName("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(NAppHelp::CFStringDirName("/a"), "/");
    EXPECT_EQ(NAppHelp::CFStringFileName("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(NAppHelp::CFStringFileName("/a/b/"), "b");
    std::string real = home.Root() + "/real";
    mkdir(real.c_str(), 0700);
    ASSERT_EQ(symlink(real.c_str(), (home.Root() + "/link").c_str()), 0);
    char resolved[4096];
    // The expected path is resolved too, since the temporary home may itself lie behind a link.
    ASSERT_NE(realpath(real.c_str(), resolved), nullptr);
    EXPECT_EQ(NAppHelp::StringByResolvingSymlinksAndAliasesFor(home.Root() + "/link"), resolved);
    // Only the part that exists can be resolved; the missing rest is appended unchanged.
    EXPECT_EQ(NAppHelp::StringByResolvingSymlinksAndAliasesFor(home.Root() + "/link/not/there"),
              std::string(resolved) + "/not/there");
}

TEST(NAppHelpFacts, BundleInfoComesFromTheBuild)
{
    EXPECT_EQ(NAppHelp::BoundleInfoFor("CFBundleName"), "Tarvo FTP");
    EXPECT_EQ(NAppHelp::BoundleInfoFor("CFBundleIdentifier"), "tarvo-ftp.desktop");
    const std::string level = NAppHelp::BoundleInfoFor("CFBundleVersion");
    EXPECT_FALSE(level.empty());
    // The build level must consist of digits alone.
    EXPECT_EQ(level.find_first_not_of("0123456789"), std::string::npos) << level;
    const std::string version = NAppHelp::BoundleInfoFor("CFBundleShortVersionString");
    EXPECT_EQ(version.rfind("4.", 0), 0u) << version;
    EXPECT_EQ(NAppHelp::BoundleInfoFor("CFBundleExecutable"), "");
}
