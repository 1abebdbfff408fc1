// Archives that are damaged, cut short, lie about their sizes or expand
// without bound: the person is told why, with the archive's name, and
// nothing of a stopped extraction stays in the destination.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "ZipTestSupport.h"
#include "foundation/UserDefaults.h"

using namespace ziptest;

namespace {

// Bytes that do not compress (deflate stores them as they are, so that a
// flipped byte changes one byte of a member and nothing else), the same
// on every run.
std::string Noise(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

void Flip(const fs::path& path, size_t offset)
{
    std::string bytes = Read(path);
    ASSERT_LT(offset, bytes.size());
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
    Write(path, bytes);
}

void Cut(const fs::path& path)
{
    const std::string bytes = Read(path);
    Write(path, bytes.substr(0, bytes.size() * 3 / 4));
}

// Puts a little-endian 32-bit value at offset.
void Put32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

class ZipDamageTest : public ZipFixture {
protected:
    void SetUp() override
    {
        ZipFixture::SetUp();
        dest = root / "dest";
        fs::create_directories(dest);
        tarvo::foundation::UserDefaults::Standard().SetBool("warnExisting", true);
    }
    // Two members of 64 KiB that do not compress.
    fs::path TwoMembers(const std::string& name, const std::string& format)
    {
        const fs::path archive = root / name;
        EXPECT_TRUE(
            MakeArchive(archive, format,
                        {{"eka.bin", 'f', Noise(65536, 1), 0644}, {"toka.bin", 'f', Noise(65536, 2), 0644}}));
        return archive;
    }
    // A zip by Debian's zip of one member of size zero bytes.
    fs::path Zeros(const std::string& name, size_t size)
    {
        Write(root / "src" / "nollat.bin", std::string(size, '\0'));
        const fs::path archive = root / name;
        Shell("cd " + Quote((root / "src").string()) + " && zip -q " + Quote(archive.string()) +
              " nollat.bin");
        return archive;
    }
    bool UnpackAll(const fs::path& archive)
    {
        zip.SetFile(archive.string());
        return Wait(zip.UnpackFile(std::nullopt, dest.string(), NZIP::kUnpackTo));
    }
    // The one message the job told, which starts with start (empty when
    // there was none).
    std::string ExpectToldOnce(const std::string& start)
    {
        EXPECT_EQ(document.asked, std::vector<int32_t>{FtpServerText});
        if (document.texts.empty()) return {};
        EXPECT_EQ(document.texts[0].rfind(start, 0), 0u) << document.texts[0];
        return document.texts[0];
    }
    void Forget()
    {
        document.asked.clear();
        document.texts.clear();
    }
    fs::path dest;
};

// A failed check, a cut archive: told with the archive's name and
// libarchive's reason; nothing extracted stays, not even the whole members.
TEST_F(ZipDamageTest, DamagedAndCutArchivesAreToldAndNothingOfThemIsPlaced)
{
    struct {
        const char* name;
        const char* format;
        bool cut;
        size_t flip;   // an offset inside the archive, or 0
        bool listTold; // the listing cannot be read whole either
        const char* reason;
    } cases[] = {
        {"crc.zip", "zip", false, 30000, false, "CRC"},
        {"flip.tgz", "tgz", false, 30000, false, ""},
        // The second member's header.
        {"header.tar", "tar", false, 512 + 65536 + 10, true, "Damaged tar archive"},
        {"cut.zip", "zip", true, 0, true, ""},
        {"cut.tar", "tar", true, 0, true, ""},
        {"cut.tgz", "tgz", true, 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = TwoMembers(c.name, c.format);
        if (c.flip != 0) Flip(archive, c.flip);
        if (c.cut) Cut(archive);
        if (c.listTold) {
            Forget();
            ASSERT_TRUE(List(archive));
            const std::string told = ExpectToldOnce(
                "“" + std::string(c.name) + "” could not be read whole; the list shows only what was read: ");
            EXPECT_GT(told.size(), 80u) << "the reason follows";
        }
        Forget();
        ASSERT_TRUE(UnpackAll(archive));
        const std::string told =
            ExpectToldOnce("“" + std::string(c.name) + "” was not extracted, and nothing of it was kept: ");
        EXPECT_NE(told.find(c.reason), std::string::npos) << told;
        EXPECT_TRUE(Tree(dest).empty()) << ::testing::PrintToString(Tree(dest));
    }
}

// The sizes a zip declares for its member are smaller than what it holds.
TEST_F(ZipDamageTest, AMemberHoldingMoreThanItDeclaresStopsTheExtraction)
{
    const fs::path archive = Zeros("valhe.zip", 300000);
    std::string bytes = Read(archive);
    ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
    Put32(bytes, 22, 1000);
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    Put32(bytes, central + 24, 1000);
    Write(archive, bytes);
    ASSERT_TRUE(UnpackAll(archive));
    ExpectToldOnce(
        "“valhe.zip” was not extracted, and nothing of it was kept: it holds more than it declares");
    EXPECT_TRUE(Tree(dest).empty()) << ::testing::PrintToString(Tree(dest));
}

// An archive that expands far beyond its size is extracted only when the
// person says so; one that does not fit the free space not at all.
TEST_F(ZipDamageTest, ABombAsksFirstAndWhatCannotFitIsRefusedBeforeAnythingIsWritten)
{
    const fs::path archive = Zeros("pommi.zip", 4 << 20);
    uint64_t free = 64 << 20;
    zip.SetExtractLimits({100, 1 << 20, [&](const std::string&) { return std::optional<uint64_t>(free); }});

    document.answers = {{WENX_ANSWER_CANCEL, {}}};
    ASSERT_TRUE(UnpackAll(archive));
    ExpectToldOnce("“pommi.zip” would expand to ");
    EXPECT_TRUE(Tree(dest).empty());

    Forget();
    document.answers = {{WENX_ANSWER_REPLACE, {}}};
    ASSERT_TRUE(UnpackAll(archive));
    EXPECT_EQ(document.asked, std::vector<int32_t>{FtpServerText});
    EXPECT_EQ(fs::file_size(dest / "pommi" / "nollat.bin"), 4u << 20);

    Forget();
    fs::remove_all(dest / "pommi");
    free = 1 << 20;
    ASSERT_TRUE(UnpackAll(archive));
    ExpectToldOnce("“pommi.zip” would need ");
    EXPECT_TRUE(Tree(dest).empty());
}

// A real file system that fills up while the free space count says there is
// room: the failed write stops the extraction, and no cut file stays.
TEST_F(ZipDamageTest, AFullDiskStopsTheExtractionAndLeavesNoCutFile)
{
    const fs::path small = root / "pieni";
    fs::create_directories(small);
    if (::mount("tarvo-test", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
        GTEST_SKIP() << "SKIP: a small tmpfs cannot be mounted here (" << std::strerror(errno) << ")";
    const auto unmount = [&] { ::umount2(small.c_str(), MNT_DETACH); };
    const fs::path archive = Zeros("iso.zip", 4 << 20);
    zip.SetExtractLimits(
        {1 << 20, 1 << 20, [](const std::string&) { return std::optional<uint64_t>(UINT64_MAX); }});
    zip.SetFile(archive.string());
    const bool done = Wait(zip.UnpackFile(std::nullopt, small.string(), NZIP::kUnpackTo));
    const std::vector<std::string> left = Tree(small);
    unmount();
    ASSERT_TRUE(done);
    const std::string told = ExpectToldOnce("“iso.zip” was not extracted, and nothing of it was kept: ");
    EXPECT_NE(told.find(std::strerror(ENOSPC)), std::string::npos) << told;
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

// Members chosen from a listing that the archive no longer holds: they are
// named, the others come out.
TEST_F(ZipDamageTest, ChosenMembersThatAreGoneAreNamedAndTheOthersExtracted)
{
    const fs::path archive = root / "vaihtuva.tar";
    ASSERT_TRUE(
        MakeArchive(archive, "tar", {{"pysyy.txt", 'f', "stays", 0644}, {"lähtee.txt", 'f', "goes", 0644}}));
    ASSERT_TRUE(List(archive));
    ASSERT_TRUE(MakeArchive(archive, "tar", {{"pysyy.txt", 'f', "stays", 0644}}));
    ASSERT_TRUE(zip.ArchiveChanged());
    const std::string list = ListFile({"pysyy.txt", "lähtee.txt"});
    ASSERT_TRUE(Wait(zip.UnpackFile(list, dest.string(), NZIP::kUnpackTo)));
    ExpectToldOnce("“vaihtuva.tar” no longer holds: lähtee.txt");
    EXPECT_EQ(Tree(dest), std::vector<std::string>{"pysyy.txt"});

    // Only gone members: nothing at all, and the same word.
    Forget();
    fs::remove(dest / "pysyy.txt");
    ASSERT_TRUE(Wait(zip.UnpackFile(ListFile({"lähtee.txt"}), dest.string(), NZIP::kUnpackTo)));
    ExpectToldOnce("“vaihtuva.tar” no longer holds: lähtee.txt");
    EXPECT_TRUE(Tree(dest).empty());
}

} // namespace
