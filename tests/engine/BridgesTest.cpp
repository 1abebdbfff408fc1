/*
 * Checks the free functions that give the engine its preferences, default names, cache folders,
 * permission texts and path pieces. Most preference and folder answers come from one installed
 * IEngineProvider. InstallEngineProvider swaps it and returns the one it replaced, and without a
 * provider fixed defaults apply. That pointer is shared by the whole process, so a test that
 * changes it must put the old one back before it ends. The permission and path tests at the end
 * install no provider and work from tables of cases or a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "EngineBridges.h"
#include "XString.h"

namespace fs = std::filesystem;

namespace {

// A null reference becomes a visible text, so a failed comparison prints "<null>" and the helper
// never dereferences null.
std::string Utf8(const PStringRef& s)
{
    return s ? PStringToUTF8(s) : std::string("<null>");
}

// Many answers differ on purpose from the defaults checked below, such as 1 retry against 3 and
// 'o' against 'B', so a test can tell whether the provider or the default replied.
class FakeProvider : public IEngineProvider {
public:
    bool ShowHidden() const override { return true; }
    bool DSStore() const override { return true; }
    int ConnRetry() const override { return 1; }
    int ConnRetryDelay() const override { return 0; }
    int LineEnd() const override { return 1; }
    char16_t ThSep() const override { return u'.'; }
    char16_t ByteUnitLetter() const override { return u'o'; }
    std::string AsText() const override { return "txt html \xC3\xA9t\xC3\xA9"; }
    bool LinkErrors() const override { return true; }
    std::string DefaultS3HostNameSetting() const override { return s3Setting; }
    std::string DefaultS3Endpoint() const override { return "127.0.0.1:9000"; }
    std::string UserEmail() const override { return "user@example.org"; }
    std::string MimeTypeForPath(const std::string& path) const override
    {
        // The length test comes first because size() - 4 would wrap around for a shorter path. For
        // "/a/b.png", 8 characters, the comparison starts at 4. The empty answer for other paths
        // makes GetMimeTypeForPath fall back to its general type.
        return path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0 ? "image/png" : "";
    }
    std::string CachesFolder() const override { return caches; }
    void ClearGeneralPasteboard() override { ++pasteboardCleared; }

    // Public and read anew on each call, so a test can change an answer while the provider stays
    // installed.
    std::string caches;
    std::string s3Setting;
    int pasteboardCleared = 0;
};

// A private caches folder and a fake provider for each test.
class BridgesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so the pattern must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/bridges-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // Only the path is set. The folder does not exist yet, so the functions that use it must
        // create the missing parents as well.
        provider.caches = root + "/cache";
        previous = InstallEngineProvider(&provider);
    }
    void TearDown() override
    {
        // The provider is a member of the fixture and dies with it, so the installed pointer has
        // to be replaced before then.
        InstallEngineProvider(previous);
        // With an error code remove_all reports failure there and does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string root;
    FakeProvider provider;
    IEngineProvider* previous = nullptr;
};

TEST(BridgesDefaults, WithoutProviderAnswerTheProgramDefaults)
{
    // The checks that follow are EXPECT and not ASSERT, so even after a failure the last line is
    // reached and the former provider comes back.
    IEngineProvider* installed = InstallEngineProvider(nullptr);
    EXPECT_EQ(PrefConnRetry(), 3);
    EXPECT_EQ(PrefConnRetryDelay(), 20);
    EXPECT_TRUE(PrefLineEndIsCRLF());
    EXPECT_EQ(GetByteUnitLetter(), u'B');
    EXPECT_TRUE(PrefPreCalcSize());
    EXPECT_FALSE(PrefMakeDefAct());
    EXPECT_FALSE(PrefOptTextFiles());
    EXPECT_FALSE(PrefLinkErrors());
    EXPECT_FALSE(PrefShowHidden());
    EXPECT_FALSE(PrefFalse());
    EXPECT_EQ(GetFolderTransferMode(), 2);
    EXPECT_STREQ(PrefAsText().Value, "");
    EXPECT_STREQ(GetDefaultS3HostName().Value, "s3.amazonaws.com");
    EXPECT_EQ(Utf8(GetMimeTypeForPath(PStringCreate(u"/a/b.png"))), "binary/octet-stream");
    EXPECT_EQ(GetUserEmail(), nullptr);
    in_addr address{};
    EXPECT_FALSE(GetMyIPAddress(&address));
    ClearGeneralPasteboard(); // nothing to empty, must not fail
    InstallEngineProvider(installed);
}

TEST_F(BridgesFixture, InstalledProviderAnswers)
{
    // Installing the provider that is already in place returns that same provider, which also
    // proves that SetUp installed it.
    EXPECT_EQ(InstallEngineProvider(&provider), &provider);
    EXPECT_EQ(&GetEngineProvider(), &provider);
    EXPECT_TRUE(PrefShowHidden());
    EXPECT_TRUE(PrefDSStore());
    EXPECT_EQ(PrefConnRetry(), 1);
    EXPECT_EQ(PrefConnRetryDelay(), 0);
    // The fake's line end is 1, which does not mean CRLF, while the default without a provider
    // does.
    EXPECT_FALSE(PrefLineEndIsCRLF());
    EXPECT_EQ(PrefThSep(), u'.');
    EXPECT_EQ(GetByteUnitLetter(), u'o');
    EXPECT_STREQ(PrefAsText().Value, "txt html \xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(PrefLinkErrors());
    EXPECT_EQ(Utf8(GetUserEmail()), "user@example.org");
    EXPECT_EQ(Utf8(GetMimeTypeForPath(PStringCreate(u"/a/b.png"))), "image/png");
    EXPECT_EQ(Utf8(GetMimeTypeForPath(PStringCreate(u"/a/b.xyz"))), "binary/octet-stream");
    EXPECT_EQ(Utf8(GetMimeTypeForPath(PStringCreate(u""))), "binary/octet-stream");
    ClearGeneralPasteboard();
    EXPECT_EQ(provider.pasteboardCleared, 1);
    // Fixed answers stay fixed whatever the provider says.
    EXPECT_FALSE(PrefFalse());
    EXPECT_EQ(GetFolderTransferMode(), 2);
}

TEST_F(BridgesFixture, DefaultS3HostName)
{
    // The host name is worked out on each call, so a changed setting shows at once: first the
    // endpoint answers, then the setting itself.
    provider.s3Setting = "";
    EXPECT_STREQ(GetDefaultS3HostName().Value, "127.0.0.1:9000");
    provider.s3Setting = "s3.eu.example.net";
    EXPECT_STREQ(GetDefaultS3HostName().Value, "s3.eu.example.net");
}

TEST_F(BridgesFixture, OfflineCacheFolder)
{
    const std::string offline = provider.caches + "/Tarvo FTP/Offline";
    // A new temporary folder needs the offline folder to exist already.
    EXPECT_STREQ(GetOfflineCacheFolder(true).Value, "");
    EXPECT_FALSE(fs::exists(offline));

    // Unlike the call with true, this one creates the folder, along with the caches folder above
    // it. A second call finds it and returns the same path.
    XString made = GetOfflineCacheFolder(false);
    EXPECT_EQ(std::string(made.Value), offline);
    EXPECT_TRUE(fs::is_directory(offline));
    EXPECT_EQ(std::string(GetOfflineCacheFolder(false).Value), offline);

    // Each call with true makes a new folder under the offline folder, so two calls must give two
    // names.
    XString a = GetOfflineCacheFolder(true);
    XString b = GetOfflineCacheFolder(true);
    ASSERT_GT(a.GetLength(), 0);
    ASSERT_GT(b.GetLength(), 0);
    EXPECT_STRNE(a.Value, b.Value);
    // rfind with start 0 can match only at the beginning, so this is a prefix test that gives 0 or
    // npos.
    EXPECT_EQ(std::string(a.Value).rfind(offline + "/mokt", 0), 0u);
    struct stat st;
    ASSERT_EQ(::stat(a.Value, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits from st_mode and leaves the permissions: 0700 is access
    // for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Without a caches folder there is nothing.
    provider.caches = "";
    EXPECT_STREQ(GetOfflineCacheFolder(false).Value, "");
}

TEST_F(BridgesFixture, TemporaryFolderIsPrivate)
{
    XString tmp = GetTemporaryFolderPath();
    EXPECT_EQ(std::string(tmp.Value), provider.caches + "/Tarvo FTP/Temporary");
    struct stat st;
    ASSERT_EQ(::stat(tmp.Value, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder someone opened up is made private again.
    ::chmod(tmp.Value, 0777);
    // Called for its effect on the existing folder; the path it returns is already known.
    GetTemporaryFolderPath();
    ASSERT_EQ(::stat(tmp.Value, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted in its place is not used.
    fs::remove(tmp.Value);
    // The link leads to a real folder, so a check that follows links would accept it. The empty
    // path shows that the link itself was examined.
    fs::create_directory(root + "/elsewhere");
    fs::create_directory_symlink(root + "/elsewhere", tmp.Value);
    EXPECT_STREQ(GetTemporaryFolderPath().Value, "");
}

TEST_F(BridgesFixture, RemovePathIfExists)
{
    EXPECT_FALSE(RemovePathIfExists(nullptr));
    EXPECT_FALSE(RemovePathIfExists(""));
    // A path that is not there counts as removed, even when its parent is missing too. Only a null
    // or empty path is an error here.
    EXPECT_TRUE(RemovePathIfExists((root + "/missing").c_str()));
    EXPECT_TRUE(RemovePathIfExists((root + "/missing/below").c_str()));

    fs::create_directories(root + "/tree/sub");
    // The temporary stream closes at the end of the statement, so the file is written before the
    // removal starts.
    std::ofstream(root + "/tree/sub/f") << "data";
    fs::create_directory(root + "/keep");
    std::ofstream(root + "/keep/k") << "keep";
    fs::create_directory_symlink(root + "/keep", root + "/tree/link");
    EXPECT_TRUE(RemovePathIfExists((root + "/tree").c_str()));
    EXPECT_FALSE(fs::exists(root + "/tree"));
    // The link went, not what it pointed at.
    EXPECT_TRUE(fs::exists(root + "/keep/k"));
}

TEST(BridgesPermissions, PermCodeAndPermString)
{
    // The leading type character does not affect the code. In "-rwsr-xr-t" neither s nor t counts
    // as execute, so the groups give 6, 5 and 4. Nine characters are enough, as in "-rw-r--r-",
    // but eight or fewer give 0.
    const struct {
        const char* text;
        uint16_t mode;
    } codes[] = {
        {"-rwxr-xr-x", 0755}, {"drw-------", 0600}, {"-RWXRWXRWX", 0777},
        {"-rwsr-xr-t", 0654}, {"-ree------", 0700}, {"-rw-r--r-", 0644},
        {"-rw-r--r", 0},      {"-rw-r--", 0},       {"", 0},
    };
    for (const auto& c : codes)
        EXPECT_EQ(GetPermCode(c.text), c.mode) << c.text;
    EXPECT_EQ(GetPermCode(nullptr), 0);

    // The first character comes from the file type bits and is '-' when there are none, so 0751
    // gives "-rwxr-x--x".
    const struct {
        uint16_t mode;
        const char* text;
    } texts[] = {
        {S_IFREG | 0644, "-rw-r--r--"}, {S_IFDIR | 0755, "drwxr-xr-x"},
        {S_IFLNK | 0777, "lrwxrwxrwx"}, {0, "----------"},
        {0751, "-rwxr-x--x"},
    };
    for (const auto& t : texts)
        EXPECT_STREQ(GetPermString(t.mode).Value, t.text) << std::oct << t.mode;
}

TEST(BridgesPaths, LastComponentAndParent)
{
    // Trailing slashes are ignored before the path is split, so "/a/b//" gives "b" and "/a". The
    // root is its own last part and its own parent, and a bare name has an empty parent.
    const struct {
        const char16_t* path;
        const char16_t* last;
        const char16_t* parent;
    } cases[] = {
        {u"/tmp/a.txt", u"a.txt", u"/tmp"},
        {u"/tmp/", u"tmp", u"/"},
        {u"/", u"/", u"/"},
        {u"a.txt", u"a.txt", u""},
        {u"/a", u"a", u"/"},
        {u"/a/b//", u"b", u"/a"},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        PStringRef path = PStringCreate(c.path);
        // Dereferenced to compare the text and not the reference, so every path in the table must
        // yield a string that is not null.
        EXPECT_EQ(*CopyLastPathComponent(path), c.last) << Utf8(path);
        EXPECT_EQ(*CopyPathByDeletingLastComponent(path), c.parent) << Utf8(path);
    }
    EXPECT_EQ(CopyLastPathComponent(nullptr), nullptr);
}

TEST(BridgesPaths, NSPathToUnixAndResolve)
{
    // Chosen to fit exactly: the first path takes 5 bytes for "/tmp/", 2 for the accented letter
    // and 1 for the terminator.
    char buffer[8];
    EXPECT_TRUE(NSPathToUnix(PStringCreate(u"/tmp/\u00E9"), buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/tmp/\xC3\xA9");
    EXPECT_FALSE(NSPathToUnix(PStringCreate(u"/tmp/abc"), buffer, sizeof buffer)); // 9 bytes with NUL
    EXPECT_FALSE(NSPathToUnix(nullptr, buffer, sizeof buffer));

    char pattern[] = "/tmp/bridges-resolve-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    fs::create_directory(root + "/real");
    // The target is relative, so it has to be resolved against the folder that holds the link and
    // not the working directory.
    fs::create_directory_symlink("real", root + "/link");
    // "x" does not exist, so a missing last part must not stop the link before it from being
    // resolved.
    EXPECT_EQ(Utf8(ResolveSymlinksAndAliasesOfPath((root + "/link/x").c_str())), root + "/real/x");
    EXPECT_EQ(ResolveSymlinksAndAliasesOfPath(nullptr), nullptr);
    fs::remove_all(root);
}

} // namespace
