/*
 * Checks how translated texts are found, parsed, cached and chosen by language. The fixture gives
 * each test an empty temporary resources folder, points the environment variable at it and calls
 * Reload, so the next lookup reads whatever files the test has written by then. The tables, the
 * language order and the environment are shared by the whole process, which is why changes to them
 * are undone at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Localization.h"

namespace {

// Empties the folder before removing it, since rmdir refuses one with entries. A symbolic link is
// not reported as a folder, so it is unlinked and not followed.
void RemoveTree(const std::string& dir)
{
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // Without this skip the recursion would go back into the same folder or up into its
            // parent.
            if (name == "." || name == "..") continue;
            std::string path = dir + "/" + name;
            if (e->d_type == DT_DIR)
                RemoveTree(path);
            else
                unlink(path.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

// A resources folder of its own, made the one in use through the environment.
class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the final name in place of the X characters.
        char tmpl[] = "/tmp/l10n-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        iRoot = tmpl;
        ASSERT_EQ(mkdir((iRoot + "/strings").c_str(), 0700), 0);
        const char* old = getenv("TARVO_RESOURCES_DIR");
        iHadOld = old != nullptr;
        // Copied before setenv, which may invalidate the pointer from getenv. iHadOld keeps an
        // unset variable apart from one set to an empty value.
        if (old) iOld = old;
        setenv("TARVO_RESOURCES_DIR", iRoot.c_str(), 1);
        PLocalization::Reload();
    }
    void TearDown() override
    {
        if (iHadOld)
            setenv("TARVO_RESOURCES_DIR", iOld.c_str(), 1);
        else
            unsetenv("TARVO_RESOURCES_DIR");
        // Drops the tables read from the temporary folder, so later tests don't see its texts.
        PLocalization::Reload();
        RemoveTree(iRoot);
    }
    void Write(const std::string& name, const std::string& content)
    {
        // The temporary stream is closed at the end of the statement, so the content is in the
        // file before the next lookup.
        std::ofstream(iRoot + "/strings/" + name, std::ios::binary) << content;
    }

    std::string iRoot;
    std::string iOld;
    bool iHadOld = false;
};

} // namespace

TEST_F(LocalizationTest, ReadsEveryStringsFileOfTheFolder)
{
    Write("a.strings", "\"One\" = \"first\";\n\"Shared\" = \"from a\";\n");
    Write("b.strings", "\"Two\" = \"second\";\n\"Shared\" = \"from b\";\n");
    // Only the .strings ending is read, so the key in this file must come back as its own text.
    Write("c.txt", "\"Three\" = \"not read\";\n");
    EXPECT_EQ(PLocalization::ResourcesDir(), iRoot);
    EXPECT_EQ(PLocalization::Lookup(u"One"), u"first");
    EXPECT_EQ(PLocalization::Lookup(u"Two"), u"second");
    EXPECT_EQ(PLocalization::Lookup(u"Shared"), u"from b"); // later file wins
    EXPECT_EQ(PLocalization::Lookup(u"Three"), u"Three");
    EXPECT_TRUE(PLocalization::Contains(u"One"));
    EXPECT_FALSE(PLocalization::Contains(u"Three"));
}

TEST_F(LocalizationTest, ParsesEscapesAndSkipsOtherLines)
{
    // The text opens with a UTF-8 byte order mark, has one line ending in CR LF and ends without a
    // newline. The broken lines sit before "Last" to show that a bad line is skipped without
    // losing those after it.
    Write("x.strings", "\xEF\xBB\xBF\"Bom\" = \"after mark\";\n"
                       "// a comment\n"
                       "\n"
                       "  \"Spaced\"\t=   \"v\" ;\r\n"
                       "\"Quote\" = \"say \\\"hi\\\"\";\n"
                       "\"Back\\\\slash\" = \"a\\\\b\";\n"
                       "\"Lines\" = \"one\\ntwo\";\n"
                       "\"Unicode\" = \"caf\xC3\xA9 \xE2\x86\x92\";\n"
                       "\"Empty\" = \"\";\n"
                       "\"Broken\" = \"no end;\n"
                       "\"NoValue\";\n"
                       "garbage line\n"
                       "\"Last\" = \"no newline\";");
    EXPECT_EQ(PLocalization::Lookup(u"Bom"), u"after mark");
    EXPECT_EQ(PLocalization::Lookup(u"Spaced"), u"v");
    EXPECT_EQ(PLocalization::Lookup(u"Quote"), u"say \"hi\"");
    EXPECT_EQ(PLocalization::Lookup(u"Back\\slash"), u"a\\b");
    EXPECT_EQ(PLocalization::Lookup(u"Lines"), u"one\ntwo");
    EXPECT_EQ(PLocalization::Lookup(u"Unicode"), u"caf\u00E9 \u2192");
    // Contains tells an entry with an empty value from a missing key, for which Lookup returns the
    // key itself.
    EXPECT_TRUE(PLocalization::Contains(u"Empty"));
    EXPECT_EQ(PLocalization::Lookup(u"Empty"), u"");
    EXPECT_FALSE(PLocalization::Contains(u"Broken"));
    EXPECT_FALSE(PLocalization::Contains(u"NoValue"));
    EXPECT_EQ(PLocalization::Lookup(u"Last"), u"no newline");
}

TEST_F(LocalizationTest, MissingKeysAndFolders)
{
    EXPECT_EQ(PLocalization::Lookup(u"Nothing"), u"Nothing");
    EXPECT_EQ(PLocalization::LookupUTF8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(PLocalization::LookupUTF8(nullptr), "");
    // A null reference gives null back, whereas a null char pointer above gives an empty string.
    EXPECT_EQ(PLocalization::Lookup(PStringRef()), nullptr);
    ASSERT_NE(PLocalization::Lookup(PStringCreate(u"K")), nullptr);
    EXPECT_EQ(*PLocalization::Lookup(PStringCreate(u"K")), u"K");
    EXPECT_FALSE(PLocalization::LoadFolder(iRoot + "/no-such-folder"));
    EXPECT_EQ(PLocalization::Lookup(u"Nothing"), u"Nothing");
}

TEST_F(LocalizationTest, ReadsTheFilesOnFirstUseAfterReload)
{
    Write("a.strings", "\"K\" = \"old\";\n");
    EXPECT_EQ(PLocalization::Lookup(u"K"), u"old");
    Write("a.strings", "\"K\" = \"new\";\n");
    // The file has changed on disk, but the table in memory is kept until Reload.
    EXPECT_EQ(PLocalization::Lookup(u"K"), u"old"); // read once
    PLocalization::Reload();
    EXPECT_EQ(PLocalization::Lookup(u"K"), u"new");
}

// The first language of the order that has a table is read over English;
// an order without one, or one that puts English first, stays English.
TEST_F(LocalizationTest, TheLanguageOrderPicksTheFirstTableOverEnglish)
{
    // "Only" is absent from the German table, so it shows the fall back to English for single
    // keys.
    Write("a.strings", "\"Hello\" = \"Hello\";\n\"Only\" = \"English only\";\n");
    ASSERT_EQ(mkdir((iRoot + "/strings/de").c_str(), 0700), 0);
    std::ofstream(iRoot + "/strings/de/a.strings") << "\"Hello\" = \"Hallo\";\n";
    ASSERT_EQ(mkdir((iRoot + "/strings/fr").c_str(), 0700), 0); // a folder without a table

    struct Case {
        std::vector<std::string> order;
        std::string language;
        std::u16string hello;
    };
    // The "../strings" entry joined to the strings folder would lead back to the English table; it
    // must be passed over, so "de" is picked.
    const Case cases[] = {
        {{}, "en", u"Hello"},
        {{"de", "fr", "en"}, "de", u"Hallo"},
        {{"fr", "de", "en"}, "de", u"Hallo"},
        {{"en", "de", "fr"}, "en", u"Hello"},
        {{"fr", "pt"}, "en", u"Hello"},
        {{"../strings", "de"}, "de", u"Hallo"},
    };
    for (const Case& c : cases) {
        PLocalization::SetLanguageOrder(c.order);
        EXPECT_EQ(PLocalization::Language(), c.language) << c.order.size();
        EXPECT_EQ(PLocalization::Lookup(u"Hello"), c.hello) << c.language;
        EXPECT_EQ(PLocalization::Lookup(u"Only"), u"English only");
    }
    // The order is global and not reset by the fixture, so it is put back to empty here.
    PLocalization::SetLanguageOrder({});
}

TEST_F(LocalizationTest, LookupsFromManyThreads)
{
    Write("a.strings", "\"K\" = \"v\";\n");
    // No lookup has happened since the fixture's Reload, so the threads also compete for the first
    // reading of the files.
    std::vector<std::thread> threads;
    // One slot per thread, so the counts need no lock; they are compared only after the joins.
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&good, t] {
            for (int i = 0; i < 200; ++i)
                good[t] += PLocalization::Lookup(u"K") == u"v";
        });
    for (std::thread& t : threads)
        t.join();
    for (int g : good)
        EXPECT_EQ(g, 200);
}

// Stays outside the fixture, whose SetUp would set the very variable that has to be absent here.
TEST(LocalizationDefaultTest, UsesTheBuiltInFolderWithoutTheVariable)
{
    const char* old = getenv("TARVO_RESOURCES_DIR");
    std::string saved = old ? old : "";
    unsetenv("TARVO_RESOURCES_DIR");
    EXPECT_EQ(PLocalization::ResourcesDir(), std::string(TARVO_SOURCE_DIR) + "/resources");
    if (old) setenv("TARVO_RESOURCES_DIR", saved.c_str(), 1);
}
