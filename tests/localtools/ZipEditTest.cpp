// Creating archives, adding to and deleting from the archive shown, each
// result read back by Debian's tar and unzip; the bookmarks archive.
#include <sys/stat.h>

#include <archive.h>
#include <archive_entry.h>

#include "ZipArchive.h"
#include "ZipTestSupport.h"

using namespace ziptest;

namespace {

// A wrong password that a zip's one-byte password check lets through: its
// entry then reads as damaged data.
std::string WrongPasswordPassingTheCheck(const fs::path& archive)
{
    // Tries w0, w1 and so on until a candidate's read fails for a reason other than the password.
    // With one wrong password in 256 expected to pass the check, 20000 tries give about 78
    // chances. An empty result means that none passed, and the caller has to test for it.
    for (int i = 0; i < 20000; ++i) {
        const std::string candidate = "w" + std::to_string(i);
        // Each candidate gets a reader of its own: a reader goes through the file once and keeps
        // the passphrases added to it, so a shared one would mix the candidates.
        struct archive* a = archive_read_new();
        archive_read_support_format_zip(a);
        archive_read_add_passphrase(a, candidate.c_str());
        bool passes = false;
        archive_entry* entry = nullptr;
        if (archive_read_open_filename(a, archive.c_str(), 10240) == ARCHIVE_OK &&
            archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            char buffer[4096];
            la_ssize_t got = 0;
            // Reads the member to its end, because the header can be read without the password and
            // the damage shows only while the data is unpacked or checked. The last value of got
            // decides: 0 is a proper end, as with the right password, and a negative one is a
            // failure.
            while ((got = archive_read_data(a, buffer, sizeof buffer)) > 0) {
            }
            const char* text = archive_error_string(a);
            passes = got < 0 && !tarvo::localtools::IsPassphraseError(text != nullptr ? text : "");
        }
        // Stands before the return, so that the reader is released for a match, a rejected
        // candidate and a failed open alike.
        archive_read_free(a);
        if (passes) return candidate;
    }
    return {};
}

// The tree holds both doc and docs on purpose: code that matched members by a bare name prefix
// would take docs along with doc. Packed by Make, it gives seven members: top.txt, doc, doc/a.txt,
// doc/deep, doc/deep/b.txt, docs and docs/c.txt.
class ZipEditTest : public ZipFixture {
protected:
    void SetUp() override
    {
        ZipFixture::SetUp();
        src = root / "src";
        Write(src / "top.txt", "top");
        Write(src / "doc" / "a.txt", "alpha");
        Write(src / "doc" / "deep" / "b.txt", "beta");
        Write(src / "docs" / "c.txt", "gamma");
    }
    // Packs from inside src, by cd or -C, so that members are named "doc/a.txt" and not by their
    // full path. The result is root/x.ext; zip would update an archive already there, while tar
    // writes a new one.
    fs::path Make(const std::string& ext)
    {
        const fs::path archive = root / ("x." + ext);
        const std::string names = " top.txt doc docs";
        if (ext == "zip") {
            Shell("cd " + Quote(src.string()) + " && zip -qr " + Quote(archive.string()) + names);
        } else {
            // The letter joins tar's flags: "tgz" gives -czf, "tbz" gives -cjf and any other
            // extension a plain -cf.
            const std::string filter = ext == "tgz" ? "z" : ext == "tbz" ? "j" : "";
            Shell("tar -c" + filter + "f " + Quote(archive.string()) + " -C " + Quote(src.string()) + names);
        }
        return archive;
    }
    // The names Debian's tools read from the archive, sorted, folders
    // without their final "/"; empty when the tool refuses the archive.
    static std::vector<std::string> ToolNames(const fs::path& archive, const std::string& password = "")
    {
        int status = 0;
        std::string out;
        if (archive.extension() == ".zip") {
            const std::string pass = password.empty() ? "" : " -P " + Quote(password);
            // The test run comes before the listing because unzip -Z1 reads names from the
            // directory, which needs no password. Only -t unpacks the members, so only it turns a
            // wrong password or damaged data into the empty result.
            Shell("unzip -tq" + pass + " " + Quote(archive.string()), &status);
            if (status != 0) return {};
            out = Shell("unzip -Z1 " + Quote(archive.string()), &status);
        } else {
            out = Shell("tar -tf " + Quote(archive.string()), &status);
        }
        if (status != 0) return {};
        std::vector<std::string> names;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            // Slashes go first, then the "./" prefix, then a lone dot: "./doc/" becomes "./doc"
            // and then "doc", while "./" becomes "." and is dropped.
            while (!line.empty() && line.back() == '/')
                line.pop_back();
            if (line.rfind("./", 0) == 0) line = line.substr(2);
            if (!line.empty() && line != ".") names.push_back(line);
        }
        // Sorted by bytes, so expected lists put "doc/deep" before "docs": "/" is lower than "s".
        // The order of members inside the archive is therefore not tested.
        std::sort(names.begin(), names.end());
        return names;
    }
    // One member's bytes as the tools extract it.
    static std::string Content(const fs::path& archive, const std::string& name)
    {
        // Both commands write the member to standard output and leave no file behind. No password
        // is passed, so tests of encrypted zips call unzip themselves.
        if (archive.extension() == ".zip")
            return Shell("unzip -p " + Quote(archive.string()) + " " + Quote(name));
        return Shell("tar -xOf " + Quote(archive.string()) + " " + Quote(name));
    }
    fs::path src;
};

TEST_F(ZipEditTest, CreateEachTypeReadBackByTheTools)
{
    const struct {
        int type;
        const char* file;
        // Null for a plain tar, which begins with the first member's name and has no fixed opening
        // bytes.
        const char* magic; // the first bytes
    } cases[] = {{NZIP::kTar, "n.tar", nullptr},
                 {NZIP::kTarGzip, "n.tgz", "\x1f\x8b"},
                 {NZIP::kTarBzip2, "n.tbz", "BZh"},
                 {NZIP::kZip, "n.zip", "PK"}};
    // Naming doc brings in everything below it, yet docs must stay out although its name starts
    // the same way.
    const std::vector<std::string> expected{"doc", "doc/a.txt", "doc/deep", "doc/deep/b.txt", "top.txt"};
    for (const auto& c : cases) {
        const fs::path archive = root / c.file;
        // The last argument equals the bytes of the chosen files: "top" is 3, "alpha" 5 and "beta"
        // 4, which makes 12. The other calls in these tests keep to the same rule.
        ASSERT_TRUE(
            Wait(zip.Create(ListFile({"top.txt", "doc"}), src.string(), c.type, archive.string(), {"6"}, 12)))
            << c.file;
        EXPECT_EQ(zip.iLastAction, NZIP::kCreate);
        EXPECT_EQ(ToolNames(archive), expected) << c.file;
        // Needed because tar -tf recognises the compression by itself: names alone would also
        // match if a .tgz had been written uncompressed.
        if (c.magic != nullptr) {
            EXPECT_EQ(Read(archive).rfind(c.magic, 0), 0u) << c.file;
        }
        EXPECT_EQ(Content(archive, "doc/deep/b.txt"), "beta") << c.file;
    }
    // Types outside the handler's do nothing.
    EXPECT_FALSE(zip.Create(ListFile({"top.txt"}), src.string(), 3, (root / "n3.tar").string(), {}, 0));
    // A refused call returns false without starting a job, so there is nothing to wait for, and it
    // must not leave an empty target either.
    EXPECT_FALSE(fs::exists(root / "n3.tar"));
}

TEST_F(ZipEditTest, CreateAZipWithAPassword)
{
    const fs::path archive = root / "p.zip";
    ASSERT_TRUE(Wait(
        zip.Create(ListFile({"top.txt"}), src.string(), NZIP::kZip, archive.string(), {"9", "secret"}, 3)));
    EXPECT_EQ(ToolNames(archive, "secret"), std::vector<std::string>{"top.txt"});
    // An empty list here means that unzip refused the password, not that the archive has no
    // members.
    EXPECT_TRUE(ToolNames(archive, "wrong").empty());
    EXPECT_EQ(Shell("unzip -p -P secret " + Quote(archive.string()) + " top.txt"), "top");
    // The password never reaches the archive's bytes in the clear.
    EXPECT_EQ(Read(archive).find("secret"), std::string::npos);
}

TEST_F(ZipEditTest, AddAFolderBelowTheCurrentFolder)
{
    Write(root / "local" / "newdir" / "n1.txt", "n1");
    Write(root / "local" / "newdir" / "sub" / "n2.txt", "n2");
    Write(root / "local" / "single.txt", "single");
    for (const char* ext : {"tar", "tgz", "tbz", "zip"}) {
        const fs::path archive = Make(ext);
        ASSERT_TRUE(List(archive));
        // Makes doc the current folder, so the listing checked after the addition shows doc's rows
        // and not the root's.
        ASSERT_TRUE(ListFolder("doc/"));
        const fs::path staging = root / ("staging-" + std::string(ext));
        // Staging mirrors the archive's own folders: what lies in staging/doc has a path relative
        // to staging that begins with "doc/", and that is the name the member gets.
        fs::create_directories(staging / "doc");
        NZIP::SCopyIntoZip args{
            (staging / "doc").string(),
            {(root / "local" / "newdir").string(), (root / "local" / "single.txt").string()},
            staging.string(),
            "doc/"};
        ASSERT_TRUE(Wait(zip.PrepareCopyIntoZip(args))) << ext;
        EXPECT_EQ(ToolNames(archive),
                  (std::vector<std::string>{"doc", "doc/a.txt", "doc/deep", "doc/deep/b.txt", "doc/newdir",
                                            "doc/newdir/n1.txt", "doc/newdir/sub", "doc/newdir/sub/n2.txt",
                                            "doc/single.txt", "docs", "docs/c.txt", "top.txt"}))
            << ext;
        // The archive is listed again: the finished message came from there.
        EXPECT_EQ(zip.iLastAction, NZIP::kRefresh);
        EXPECT_EQ(Names(zip.Listing()),
                  (std::vector<std::string>{"a.txt", "deep/", "newdir/", "single.txt"}));
        // The staging copy is removed once the job is over, while the person's own files, checked
        // next, stay where they were.
        EXPECT_FALSE(fs::exists(staging));
        EXPECT_EQ(Read(root / "local" / "newdir" / "sub" / "n2.txt"), "n2");
        EXPECT_EQ(Content(archive, "doc/newdir/sub/n2.txt"), "n2");
    }
}

TEST_F(ZipEditTest, AddingReplacesAnEntryOfTheSameName)
{
    const fs::path archive = Make("zip");
    Write(root / "stage" / "top.txt", "new top");
    zip.SetFile(archive.string());
    ASSERT_TRUE(Wait(zip.AppendFile(ListFile({"top.txt"}), (root / "stage").string(), 7)));
    EXPECT_EQ(Content(archive, "top.txt"), "new top");
    // Still the seven members Make packed; a second top.txt put beside the old one would give
    // eight.
    EXPECT_EQ(ToolNames(archive).size(), 7u);
}

TEST_F(ZipEditTest, DeleteAFolderAndAFileKeepsTheSiblingDocs)
{
    for (const char* ext : {"tar", "tgz", "tbz", "zip"}) {
        const fs::path archive = Make(ext);
        ASSERT_TRUE(List(archive));
        // The folder is named as the listing shows it, with its final "/". Its members are not
        // named, yet they have to go with it.
        const std::string list = ListFile({"doc/", "top.txt"});
        ASSERT_TRUE(Wait(zip.DeleteFile(list))) << ext;
        EXPECT_EQ(ToolNames(archive), (std::vector<std::string>{"docs", "docs/c.txt"})) << ext;
        EXPECT_EQ(Names(zip.Listing()), std::vector<std::string>{"docs/"}) << ext;
        // Rewriting must not change the kind of archive: the type still agrees with the extension.
        EXPECT_EQ(zip.Type(), NZIP::ZipType(QString::fromStdString(archive.string())));
    }
}

TEST_F(ZipEditTest, AddingToAPasswordZipAsksAndKeepsItEncrypted)
{
    const fs::path archive = root / "p.zip";
    Shell("cd " + Quote(src.string()) + " && zip -qr -P secret " + Quote(archive.string()) + " top.txt");
    Write(root / "stage" / "more.txt", "more");
    zip.SetFile(archive.string());
    // Answers are used in order, one for each question. The wrong password must lead to a second
    // question, not end the job, hence two entries in asked below.
    document.answers = {{WENX_ANSWER_REPLACE, "wrong"}, {WENX_ANSWER_REPLACE, "secret"}};
    ASSERT_TRUE(Wait(zip.AppendFile(ListFile({"more.txt"}), (root / "stage").string(), 4)));
    EXPECT_EQ(document.asked, (std::vector<int32_t>{FtpZipPass, FtpZipPass}));
    EXPECT_EQ(ToolNames(archive, "secret"), (std::vector<std::string>{"more.txt", "top.txt"}));
    EXPECT_EQ(Shell("unzip -p -P secret " + Quote(archive.string()) + " more.txt"), "more");
}

// One wrong password in 256 passes the archive's check byte and fails later
// as damaged data: it is asked again, as any wrong password is.
TEST_F(ZipEditTest, AWrongPasswordPassingTheCheckByteIsAskedAgain)
{
    const fs::path archive = root / "p.zip";
    Shell("cd " + Quote(src.string()) + " && zip -qr -P secret " + Quote(archive.string()) + " top.txt");
    // Which wrong passwords pass depends on the encryption header of this very archive, so one is
    // searched for here and cannot be a constant.
    const std::string lucky = WrongPasswordPassingTheCheck(archive);
    ASSERT_FALSE(lucky.empty());
    Write(root / "stage" / "more.txt", "more");
    zip.SetFile(archive.string());
    document.answers = {{WENX_ANSWER_REPLACE, lucky}, {WENX_ANSWER_REPLACE, "secret"}};
    ASSERT_TRUE(Wait(zip.AppendFile(ListFile({"more.txt"}), (root / "stage").string(), 4)));
    EXPECT_EQ(document.asked, (std::vector<int32_t>{FtpZipPass, FtpZipPass}));
    EXPECT_EQ(ToolNames(archive, "secret"), (std::vector<std::string>{"more.txt", "top.txt"}));
}

TEST_F(ZipEditTest, AFailedOrCancelledChangeLeavesTheArchiveAsItWas)
{
    // A damaged gzip tar: its old entries cannot be copied.
    const fs::path whole = Make("tgz");
    const std::string good = Read(whole);
    const fs::path cut = root / "cut.tgz";
    // A gzip file ends with 8 bytes of checksum and length, so cutting 40 also removes the end of
    // the compressed data.
    Write(cut, good.substr(0, good.size() - 40));
    const std::string damaged = Read(cut);
    Write(root / "stage" / "new.txt", "new");
    zip.SetFile(cut.string());
    // A true from Wait says that the job ended, not that it succeeded; the unchanged bytes below
    // are the real check.
    ASSERT_TRUE(Wait(zip.AppendFile(ListFile({"new.txt"}), (root / "stage").string(), 3)));
    EXPECT_EQ(Read(cut), damaged);
    zip.SetFile(cut.string());
    ASSERT_TRUE(Wait(zip.DeleteFile(ListFile({"top.txt"}))));
    EXPECT_EQ(Read(cut), damaged);

    // A cancel in the middle of a large addition.
    fs::create_directories(root / "stage2");
    // Random bytes do not compress, so 60 MB keep the job busy long enough for the cancel to reach
    // it before the end.
    Shell("head -c 60000000 /dev/urandom > " + Quote((root / "stage2" / "big.bin").string()));
    zip.SetFile(whole.string());
    ASSERT_TRUE(zip.AppendFile(ListFile({"big.bin"}), (root / "stage2").string(), 60000000));
    zip.Cancel();
    // The start was already checked above, so Wait is given a plain true and only waits for the
    // cancelled job to end.
    ASSERT_TRUE(Wait(true));
    EXPECT_EQ(Read(whole), good);
    // The archive's own folder is searched for work files: rfind with position 0 returns 0 only
    // for a name that begins with the prefix.
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_NE(entry.path().filename().string().rfind(".tarvo-zip-", 0), 0u) << entry.path();
}

TEST_F(ZipEditTest, BookmarksArchiveKeepsLastComponentsOnly)
{
    const fs::path store = root / "store";
    // Only the first two belong in the archive: "Bookmarks.plist" begins with the same word and is
    // still left out.
    Write(store / "Bookmark1", "one");
    Write(store / "Bookmark-x", "x");
    Write(store / "Bookmarks.plist", "not this");
    Write(store / "Other", "nor this");
    const fs::path archive = root / "bm.zip";
    ASSERT_TRUE(NZIP::ZZArchiveBookmarks(store.string(), archive.string()));
    EXPECT_EQ(ToolNames(archive), (std::vector<std::string>{"Bookmark-x", "Bookmark1"}));

    // Each member is reduced to its last component: "a/b/Bookmark2" and "../Bookmark3" land
    // directly in the new folder, and ".." has no usable name left and is skipped.
    const fs::path hostile = root / "hostile.zip";
    ASSERT_TRUE(
        MakeArchive(hostile, "zip",
                    {{"a/b/Bookmark2", 'f', "two"}, {"../Bookmark3", 'f', "three"}, {"..", 'f', "dots"}}));
    const std::optional<std::string> folder = NZIP::ZZUnarchiveBookmarks(hostile.string());
    // Two results mean failure to a caller: no value, and an empty string, which is what an
    // archive that does not exist gives at the end of this test.
    ASSERT_TRUE(folder && !folder->empty());
    EXPECT_EQ(Tree(*folder), (std::vector<std::string>{"Bookmark2", "Bookmark3"}));
    EXPECT_EQ(Read(fs::path(*folder) / "Bookmark2"), "two");
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    // Only the owner may enter the folder of unpacked bookmarks. It is left to the caller, who
    // removes it when done.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove_all(*folder);
    EXPECT_EQ(NZIP::ZZUnarchiveBookmarks((root / "none.zip").string()), std::string());
}

} // namespace
