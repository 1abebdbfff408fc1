// Readers on other threads: a locked array read at once by several threads,
// and a copy read while the original is edited (they share the tree).
#include "CByteArray.h"
#include "CFileReference.h"
#include "CFileSlice.h"
#include "CMemorySlice.h"
#include "CProgressTracker.h"
#include "HexTestFiles.h"
#include <random>
#include <thread>

namespace {

TEST(ByteArrayThreadTest, ReadersShareTheTreeWithAnEditor)
{
    HexTempFolder folder;
    std::string path = folder.File("threads.bin");
    std::vector<uint8_t> model = PatternBytes(1 << 20, 8);
    WriteWholeFile(path, model);
    CByteArray array(std::make_shared<CFileSlice>(CFileReference::Open(path)));
    std::mt19937_64 random(5);
    for (int i = 0; i < 2000; ++i) {
        uint8_t byte = uint8_t(random());
        uint64_t at = random() % model.size();
        ASSERT_TRUE(array.InsertBytes(&byte, 1, {at, 1}));
        model[at] = byte;
    }
    CByteArray copy = array;
    copy.IncrementChangeLock();

    std::vector<std::thread> readers;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            std::mt19937_64 mine{uint64_t(t)};
            for (int i = 0; i < 300; ++i) {
                uint64_t at = mine() % model.size();
                uint64_t length = mine() % (model.size() - at) % 5000;
                std::vector<uint8_t> bytes = copy.BytesInRange({at, length});
                if (!std::equal(bytes.begin(), bytes.end(), model.begin() + long(at))) ++mismatches;
                // Opening and dropping the same file races with the others.
                auto again = CFileReference::Open(path);
                if (!again || again->Length() != model.size()) ++mismatches;
            }
        });
    }
    // Meanwhile the original is edited and its old nodes let go.
    for (int i = 0; i < 3000; ++i) {
        uint8_t byte = uint8_t(i);
        ASSERT_TRUE(array.InsertBytes(&byte, 1, {random() % array.Length(), uint64_t(i % 2)}));
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    copy.DecrementChangeLock();
}

// A search in a locked array goes on while another document's save makes it
// let go of the file: it keeps finding the same bytes.
TEST(ByteArrayThreadTest, SearchGoesOnWhileDependenciesAreCleared)
{
    HexTempFolder folder;
    std::string path = folder.File("search.bin");
    std::vector<uint8_t> model = PatternBytes(4 << 20, 9);
    const std::vector<uint8_t> needle = {0xC0, 0xFF, 0xEE, 0x00, 0x11};
    std::copy(needle.begin(), needle.end(), model.end() - 5);
    WriteWholeFile(path, model);
    auto file = CFileReference::Open(path);
    CByteArray array(std::make_shared<CFileSlice>(file));
    array.IncrementChangeLock();
    CByteArray pattern(std::make_shared<CMemorySlice>(needle));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread searcher([&] {
        while (!stop.load()) {
            if (array.IndexOfBytes(pattern, {0, array.Length()}, true) != model.size() - 5) ++wrong;
        }
    });
    for (uint64_t at = 0; at < model.size(); at += 256 << 10)
        ASSERT_TRUE(array.ClearDependenciesOnRangesOfFile({{at, 1000}}, *file));
    stop.store(true);
    searcher.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(array.BytesInRange({0, model.size()}), model);
    array.DecrementChangeLock();
}

} // namespace
