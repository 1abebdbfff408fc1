// The plain decisions of an extraction's bounds and the gzip check, without
// the archive handler (they also run under AddressSanitizer).
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "localtools/ExtractBudget.h"
#include "localtools/GzipCheck.h"

namespace {

namespace fs = std::filesystem;

TEST(ExtractBudget, StopsPastTheDeclaredSizesAndTheFreeSpace)
{
    const uint64_t none = UINT64_MAX;
    struct {
        const char* title;
        std::optional<uint64_t> total;
        uint64_t free;
        std::optional<uint64_t> entry;
        // One entry receives these blocks in turn; only the last may bring a stop, so {50, 51}
        // against an entry of 100 passes at 50 and stops at 101.
        std::vector<uint64_t> blocks; // sizes written one after the other
        EExtractStop last;
    } cases[] = {
        {"within everything", 100, 1000, 100, {50, 50}, EExtractStop::kNone},
        {"past the entry's size", 1000, 1000, 100, {50, 51}, EExtractStop::kOverDeclared},
        {"past the archive's total", 100, 1000, std::nullopt, {60, 41}, EExtractStop::kOverDeclared},
        {"past the free space", std::nullopt, 100, std::nullopt, {60, 41}, EExtractStop::kNoSpace},
        {"nothing declared, room enough",
         std::nullopt,
         none,
         std::nullopt,
         {1 << 30, 1 << 30},
         EExtractStop::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ExtractBudget budget(c.total, c.free);
        budget.StartEntry(c.entry);
        uint64_t end = 0;
        EExtractStop stop = EExtractStop::kNone;
        for (const uint64_t size : c.blocks) {
            // Looks at the answer to the previous block, so a stop that comes too early fails here
            // and not only at the end.
            EXPECT_EQ(stop, EExtractStop::kNone) << "a block after a stop";
            end += size;
            // Add gets the block's size and the position where it ends in the entry: 60 then 100,
            // 41 then 101.
            stop = budget.Add(size, end);
        }
        EXPECT_EQ(stop, c.last);
    }
    // The ratio is 100 and the size bound 1000, and both must be passed: 1001 from 10 is 100.1
    // times, 100000 from 1001 only 99.9 times. A packed size of 0 still asks.
    const SExtractLimits limits{100, 1000, {}};
    EXPECT_FALSE(AsksBeforeExpanding(limits, 1000, 1)) << "not beyond the size bound";
    EXPECT_TRUE(AsksBeforeExpanding(limits, 1001, 10));
    EXPECT_FALSE(AsksBeforeExpanding(limits, 100000, 1001)) << "within the ratio";
    EXPECT_TRUE(AsksBeforeExpanding(limits, 2000, 0));
}

// A gzip file written by zlib: whole, with a flipped byte in its data or in
// its check, cut short.
TEST(GzipCheck, TellsADamagedOrCutStreamFromAWholeOne)
{
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("tarvo-gzip-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path path = folder / "tieto.gz";
    std::string data;
    for (int i = 0; i < 20000; ++i)
        data += std::to_string(i * 7919 % 10007) + ' ';
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
    // Closing writes the last data and the trailer, so the file is whole only after this.
    ASSERT_EQ(gzclose(out), Z_OK);
    std::stringstream read;
    read << std::ifstream(path, std::ios::binary).rdbuf();
    const std::string whole = read.str();
    const std::atomic<bool> canceled{false};
    struct {
        const char* title;
        std::string bytes;
        bool damaged;
    } cases[] = {
        {"whole", whole, false},
        {"a byte of its data", whole, true},
        {"its check", whole, true},
        {"cut short", whole.substr(0, whole.size() / 2), true},
    };
    // The middle of the file lies in the compressed data, well past the header.
    cases[1].bytes[whole.size() / 2] ^= 0x10;
    // A gzip file ends with four bytes of CRC and four of length, so the sixth byte from the end
    // is the third of the CRC.
    cases[2].bytes[whole.size() - 6] ^= 0x01;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // GzipDamage opens the path.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        const std::optional<std::string> damage = GzipDamage(path.string(), canceled);
        EXPECT_EQ(damage.has_value(), c.damaged) << damage.value_or("");
        if (damage) {
            EXPECT_FALSE(damage->empty());
        }
    }
    // A file that cannot be opened is reported as damage too, not as a whole one.
    EXPECT_TRUE(GzipDamage((folder / "puuttuu.gz").string(), canceled).has_value());
    fs::remove_all(folder);
}

} // namespace
