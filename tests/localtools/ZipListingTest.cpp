// Listing archives made by Debian's tar and zip, the tree and folder sizes.
#include <QString>

#include "ZipTestSupport.h"

using namespace ziptest;

namespace {

// The sizes are powers of ten, so a folder's total shows which files were counted: doc is 100 +
// 1000 = 1100, and 11100 would mean that docs had been taken for a part of it.
class ZipListingTest : public ZipFixture {
protected:
    void SetUp() override
    {
        ZipFixture::SetUp();
        src = root / "src";
        Write(src / "top.txt", "top");
        Write(src / "doc" / "a.txt", std::string(100, 'a'));
        Write(src / "doc" / "deep" / "b.txt", std::string(1000, 'b'));
        Write(src / "docs" / "c.txt", std::string(10000, 'c'));
        Write(src / ".hidden", "h");
    }
    fs::path src;
};

TEST(ZipTypes, ByExtensionCaseIncluded)
{
    // Type 0 stands for a name that is not taken as an archive. A bare ".gz" or ".bz" is not
    // enough without ".tar" before it, "tar" without a dot is no extension, and ".tar.bz" counts
    // while ".tar.bz2" does not.
    const struct {
        const char* name;
        int type;
    } cases[] = {{"x.tar", 1}, {"x.tar.gz", 2}, {"x.tgz", 2},    {"y.gz", 0}, {"z.TAR", 0}, {"a.zip", 4},
                 {"a.ZIP", 0}, {"b.tbz", 5},    {"b.tar.bz", 5}, {"c.bz", 0}, {"tar", 0},   {"d.tar.bz2", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(NZIP::ZipType(QString::fromUtf8(c.name)), c.type) << c.name;
}

TEST(ZipNames, OctalEscapesDecodeAndEncode)
{
    // The escapes stand for bytes, not characters: octal 303 and 251 are C3 and A9, which only
    // together form one accented letter, so decoding to bytes has to come before reading them as
    // UTF-8.
    EXPECT_EQ(NZIP::ConvertName("a\\303\\251.txt"), QString::fromUtf8("a\xC3\xA9.txt"));
    // A backslash without three characters after it stays.
    EXPECT_EQ(NZIP::ConvertName("ab\\12"), QStringLiteral("ab\\12"));
    EXPECT_EQ(NZIP::DecodeName("x\\1234"), std::string("x\123") + "4"); // never a fourth digit
    // Three characters follow the backslash, but they are not all octal digits, so the text stays
    // as it is.
    EXPECT_EQ(NZIP::DecodeName("x\\q12"), "x\\q12");
    const std::string odd = "line\nbreak\\and\x7f";
    // Newline is 10, octal 012; the backslash is 92, octal 134; delete is 127, octal 177. The
    // backslash has to be escaped too, or a name that really contains "\012" would come back with
    // a newline in it.
    EXPECT_EQ(NZIP::EscapeName(odd), "line\\012break\\134and\\177");
    EXPECT_EQ(NZIP::DecodeName(NZIP::EscapeName(odd)), odd);
}

TEST(ZipNames, SafeEntryPaths)
{
    // Empty and "." components vanish, but the final "/" stays, since it marks a folder.
    EXPECT_EQ(NZIP::SafeEntryPath("./a//b/"), "a/b/");
    EXPECT_EQ(NZIP::SafeEntryPath("/etc/passwd"), "etc/passwd");
    // Goes into a, back out and then one level above the start, so there is no value at all rather
    // than a shortened path. A name that merely begins with two dots, as in the last case, is
    // ordinary.
    EXPECT_EQ(NZIP::SafeEntryPath("a/../../x"), std::nullopt);
    EXPECT_EQ(NZIP::SafeEntryPath(".."), std::nullopt);
    EXPECT_EQ(NZIP::SafeEntryPath("a/..b"), "a/..b");
}

TEST_F(ZipListingTest, TarKindsListTheSameTree)
{
    const struct {
        const char* file;
        const char* flags;
    } kinds[] = {{"t.tar", "-cf"}, {"t.tgz", "-czf"}, {"t.tbz", "-cjf"}};
    for (const auto& kind : kinds) {
        const fs::path archive = root / kind.file;
        Shell("tar " + std::string(kind.flags) + " " + Quote(archive.string()) + " -C " +
              Quote(src.string()) + " top.txt doc docs .hidden");
        ASSERT_TRUE(List(archive)) << kind.file;
        // Names leaves out the ".." row, which Find still returns, and marks folders with a final
        // "/" that Find does not want.
        EXPECT_EQ(Names(zip.Listing()), (std::vector<std::string>{".hidden", "doc/", "docs/", "top.txt"}))
            << kind.file;
        FileInfoClass* up = Find(zip.Listing(), "..");
        ASSERT_NE(up, nullptr);
        // Going up from the root leaves the archive.
        EXPECT_EQ(up->iAttrib, WENX_ATTR_FOLDER);
        EXPECT_STREQ(up->iPath.Value, archive.c_str());
        EXPECT_EQ(Find(zip.Listing(), "doc")->iSize, 1100u); // not docs' 10000
        EXPECT_EQ(Find(zip.Listing(), "docs")->iSize, 10000u);
        EXPECT_NE(Find(zip.Listing(), ".hidden")->iAttrib & WENX_ATTR_HIDDEN, 0u);
        EXPECT_EQ(Find(zip.Listing(), "top.txt")->iAttrib, WENX_ATTR_PACKED);
        // Tar records an owner for each member; for a zip the same column holds a single space, as
        // the next test shows.
        EXPECT_STRNE(Find(zip.Listing(), "top.txt")->iUser.Get(), " ");
        EXPECT_EQ(zip.iListingFor, archive.string());
        EXPECT_EQ(zip.iLastAction, NZIP::kListRoot);

        // Inside a folder, served from the tree.
        ASSERT_TRUE(ListFolder("doc/"));
        EXPECT_EQ(zip.iLastAction, NZIP::kListFolder);
        // The current folder is kept without the final "/" it was asked with, and a request
        // without one, as for "doc/deep" below, works as well.
        EXPECT_EQ(zip.CFolder(), "doc");
        EXPECT_EQ(Names(zip.Listing()), (std::vector<std::string>{"a.txt", "deep/"}));
        EXPECT_EQ(Find(zip.Listing(), "deep")->iSize, 1000u);
        // Unlike the ".." row at the root, this one is also marked as packed, because going up
        // from doc stays inside the archive.
        EXPECT_EQ(Find(zip.Listing(), "..")->iAttrib, WENX_ATTR_PACKED | WENX_ATTR_FOLDER);
        EXPECT_STREQ(Find(zip.Listing(), "a.txt")->iPath.Value, "doc/");
        ASSERT_TRUE(ListFolder("doc/deep"));
        EXPECT_EQ(Names(zip.Listing()), std::vector<std::string>{"b.txt"});
        // An outline row being expanded keeps its name.
        ASSERT_TRUE(Wait(zip.GetListingForFolderForExpanding("docs/", "docs")));
        EXPECT_EQ(zip.iLastAction, NZIP::kListExpand);
        // The parent's name is kept beside the rows, so that they can be matched to the outline
        // row that was opened.
        EXPECT_EQ(zip.iListing3Parent, "docs");
        EXPECT_EQ(Names(zip.Listing()), std::vector<std::string>{"c.txt"});
        // The raw listing reads like tar -tv.
        EXPECT_NE(Read(zip.RawListing()).find(" doc/deep/b.txt\n"), std::string::npos);
    }
}

TEST_F(ZipListingTest, ZipWithoutFolderLinesShowsEachFolderOnce)
{
    const fs::path archive = root / "n.zip";
    // -D: no folder entries.
    Shell("cd " + Quote(src.string()) + " && zip -qrD " + Quote(archive.string()) + " top.txt doc docs");
    ASSERT_TRUE(List(archive));
    EXPECT_EQ(Names(zip.Listing()), (std::vector<std::string>{"doc/", "docs/", "top.txt"}));
    // No member named doc exists here: the folder and its size come from the paths "doc/a.txt" and
    // "doc/deep/b.txt", which must share one row.
    EXPECT_EQ(Find(zip.Listing(), "doc")->iSize, 1100u);
    EXPECT_STREQ(Find(zip.Listing(), "top.txt")->iUser.Get(), " ");
    ASSERT_TRUE(ListFolder("doc/"));
    EXPECT_EQ(Names(zip.Listing()), (std::vector<std::string>{"a.txt", "deep/"}));
    ASSERT_TRUE(ListFolder("doc/deep/"));
    EXPECT_EQ(Names(zip.Listing()), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(Find(zip.Listing(), "b.txt")->iSize, 1000u);
}

TEST_F(ZipListingTest, AccentedNamesAndDotPrefix)
{
    Write(src / "acc" / "a\xC3\xA9.txt", "x");
    const fs::path archive = root / "dot.tar";
    // "./" in front of every name, as "tar -C dir ." writes.
    Shell("tar -cf " + Quote(archive.string()) + " -C " + Quote((src / "acc").string()) + " .");
    ASSERT_TRUE(List(archive));
    // The archive also has an entry for "./" itself; with the prefix gone nothing is left of it,
    // and it must not appear as a nameless row.
    EXPECT_EQ(Names(zip.Listing()), std::vector<std::string>{"a\xC3\xA9.txt"});
    EXPECT_EQ(PStringToUTF8(Find(zip.Listing(), "a\xC3\xA9.txt")->DisplayName().Get()), "a\xC3\xA9.txt");
}

TEST_F(ZipListingTest, RefreshReadsTheArchiveAgain)
{
    const fs::path archive = root / "r.zip";
    Shell("cd " + Quote(src.string()) + " && zip -qr " + Quote(archive.string()) + " top.txt");
    ASSERT_TRUE(List(archive));
    EXPECT_EQ(Names(zip.Listing()), std::vector<std::string>{"top.txt"});
    // Changes the archive behind the handler's back. Moving between folders is answered from the
    // tree read earlier and still shows the old state; only GetListing goes to the file again.
    Shell("cd " + Quote(src.string()) + " && zip -qr " + Quote(archive.string()) + " doc");
    ASSERT_TRUE(ListFolder(""));
    EXPECT_EQ(Names(zip.Listing()), std::vector<std::string>{"top.txt"}); // the tree
    ASSERT_TRUE(Wait(zip.GetListing()));
    EXPECT_EQ(zip.iLastAction, NZIP::kRefresh);
    EXPECT_EQ(Names(zip.Listing()), (std::vector<std::string>{"doc/", "top.txt"}));
}

TEST_F(ZipListingTest, AHundredThousandEntries)
{
    const fs::path archive = root / "big.zip";
    const fs::path many = root / "many";
    for (int folder = 0; folder < 100; ++folder) {
        const fs::path dir = many / ("d" + std::to_string(folder));
        fs::create_directories(dir);
        // The unnamed stream creates an empty file and closes it at once, so no descriptors pile
        // up over 100 folders of 1000 files.
        for (int file = 0; file < 1000; ++file)
            std::ofstream(dir / ("f" + std::to_string(file)));
    }
    // With -D no folder entries are written, which leaves exactly 100 × 1000 members, and -0
    // stores them without compression.
    Shell("cd " + Quote(many.string()) + " && zip -qr0D " + Quote(archive.string()) + " .");
    // A cancelled read leaves no tree behind.
    zip.SetFile(archive.string());
    // Starts reading the whole archive without waiting; its size is what gives the cancel on the
    // next line a running job to stop.
    ASSERT_TRUE(zip.GetListingForFolder(std::nullopt, kZipRootMarker));
    zip.Cancel();
    ASSERT_TRUE(Wait(true));
    EXPECT_TRUE(zip.iCanceled);
    // Without a value here no tree counts as read for the archive, so the listing that follows has
    // to read it from the start instead of showing a part.
    EXPECT_FALSE(zip.iListingFor.has_value());
    ASSERT_TRUE(List(archive));
    // 100 folders and the ".." row; inside d42 it is 1000 files and "..", so 1001.
    EXPECT_EQ(zip.Listing().GetCount(), 101);
    ASSERT_TRUE(ListFolder("d42/"));
    EXPECT_EQ(zip.Listing().GetCount(), 1001);
    EXPECT_NE(Find(zip.Listing(), "f999"), nullptr);
}

} // namespace
