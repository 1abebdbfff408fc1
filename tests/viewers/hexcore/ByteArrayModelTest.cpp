// The piece tree against a plain vector over random edits, and what edits
// cost in slices.
#include "CByteArray.h"
#include "CMemorySlice.h"
#include "CRandomDataSlice.h"
#include <gtest/gtest.h>
#include <random>

namespace {

std::vector<uint8_t> RandomBytes(std::mt19937_64& random, size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

void ExpectSame(const CByteArray& array, const std::vector<uint8_t>& model)
{
    ASSERT_EQ(array.Length(), model.size());
    EXPECT_EQ(array.BytesInRange({0, model.size()}), model);
}

class ByteArrayModelTest : public testing::TestWithParam<uint64_t> {};

// Inserts, deletes, overwrites and pastes of copied parts, with random reads
// along the way; a copy taken half-way must keep its bytes.
TEST_P(ByteArrayModelTest, RandomEditsMatchAVector)
{
    std::mt19937_64 random(GetParam());
    std::vector<uint8_t> model = RandomBytes(random, 5000);
    CByteArray array(std::make_shared<CMemorySlice>(model));
    CByteArray snapshot;
    std::vector<uint8_t> snapshotModel;
    for (int step = 0; step < 5000; ++step) {
        uint64_t at = random() % (model.size() + 1);
        uint64_t length = random() % (std::min<uint64_t>(64, model.size() - at) + 1);
        std::vector<uint8_t> bytes = RandomBytes(random, random() % 40);
        switch (random() % 4) {
        case 0: // insert
            ASSERT_TRUE(array.InsertBytes(bytes.data(), bytes.size(), {at, 0}));
            model.insert(model.begin() + long(at), bytes.begin(), bytes.end());
            break;
        case 1: // delete
            ASSERT_TRUE(array.DeleteBytes({at, length}));
            model.erase(model.begin() + long(at), model.begin() + long(at + length));
            break;
        case 2: // overwrite, with a replacement of any length
            ASSERT_TRUE(array.InsertBytes(bytes.data(), bytes.size(), {at, length}));
            model.erase(model.begin() + long(at), model.begin() + long(at + length));
            model.insert(model.begin() + long(at), bytes.begin(), bytes.end());
            break;
        default: { // copy a part and paste it elsewhere
            CByteArray part = array.SubArray({at, length});
            std::vector<uint8_t> copied(model.begin() + long(at), model.begin() + long(at + length));
            uint64_t to = random() % (model.size() + 1);
            ASSERT_TRUE(array.InsertByteArray(part, {to, 0}));
            model.insert(model.begin() + long(to), copied.begin(), copied.end());
            break;
        }
        }
        ASSERT_EQ(array.Length(), model.size());
        if (step == 2500) {
            snapshot = array;
            snapshotModel = model;
        }
        if (step % 97 == 0) {
            uint64_t from = random() % (model.size() + 1);
            uint64_t count = random() % (model.size() - from + 1);
            ASSERT_EQ(array.BytesInRange({from, count}),
                      std::vector<uint8_t>(model.begin() + long(from), model.begin() + long(from + count)))
                << "step " << step;
        }
    }
    ExpectSame(array, model);
    ExpectSame(snapshot, snapshotModel);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ByteArrayModelTest, testing::Values(1, 2, 3, 42, 977, 65537, 0xDEADBEEF));

// A large array of many slices keeps its edits in step with a vector.
TEST(ByteArrayTreeTest, ManySlicesStayInOrder)
{
    std::vector<uint8_t> model;
    CByteArray array;
    for (uint32_t i = 0; i < 20000; ++i) {
        // Alternating kinds, so that neighbours are never merged.
        auto slice = std::make_shared<CRandomDataSlice>(i, 3);
        std::vector<uint8_t> bytes(3);
        slice->CopyBytes(bytes.data(), {0, 3}, nullptr);
        uint64_t at = (uint64_t(i) * 7919) % (model.size() / 3 + 1) * 3;
        ASSERT_TRUE(array.InsertByteSlice(slice, {at, 0}));
        model.insert(model.begin() + long(at), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(array.SliceCount(), 20000u);
    ExpectSame(array, model);
}

// Typing merges into one memory slice; scattered edits in a large slice
// add a bounded number of slices each.
TEST(ByteArrayTreeTest, EditsAddSlicesInProportion)
{
    CByteArray typed(std::make_shared<CRandomDataSlice>(7, 1 << 20));
    for (uint8_t i = 0; i < 200; ++i)
        ASSERT_TRUE(typed.InsertBytes(&i, 1, {1000u + i, 0}));
    EXPECT_EQ(typed.SliceCount(), 3u); // head, typed bytes, tail
    for (uint8_t i = 0; i < 200; ++i)
        ASSERT_TRUE(typed.InsertBytes(&i, 1, {1000u + i, 1}));
    EXPECT_EQ(typed.SliceCount(), 3u); // overwriting the typed bytes stays one slice

    CByteArray scattered(std::make_shared<CRandomDataSlice>(7, 1ull << 32));
    for (uint64_t i = 0; i < 10000; ++i) {
        uint8_t byte = uint8_t(i);
        ASSERT_TRUE(scattered.InsertBytes(&byte, 1, {(i * 2654435761u) % (1ull << 32), 1}));
    }
    EXPECT_LE(scattered.SliceCount(), 2u * 10000 + 1);
    EXPECT_EQ(scattered.Length(), 1ull << 32);
}

TEST(ByteArrayTreeTest, ChangeLockRefusesEdits)
{
    uint8_t byte = 1;
    CByteArray array(std::make_shared<CMemorySlice>(std::vector<uint8_t>{1, 2, 3}));
    array.IncrementChangeLock();
    array.IncrementChangeLock();
    EXPECT_FALSE(array.InsertBytes(&byte, 1, {0, 0}));
    EXPECT_FALSE(array.DeleteBytes({0, 1}));
    EXPECT_FALSE(array.InsertByteArray(array, {0, 0}));
    array.DecrementChangeLock();
    EXPECT_FALSE(array.DeleteBytes({0, 1}));
    array.DecrementChangeLock();
    array.DecrementChangeLock(); // below zero: refused, the lock stays at 0
    EXPECT_FALSE(array.ChangesLocked());
    EXPECT_TRUE(array.DeleteBytes({0, 1}));
    EXPECT_EQ(array.BytesInRange({0, 2}), (std::vector<uint8_t>{2, 3}));
}

TEST(ByteArrayTreeTest, RangesOutsideAreRefused)
{
    CByteArray array(std::make_shared<CMemorySlice>(std::vector<uint8_t>{1, 2, 3}));
    uint8_t out[4] = {};
    for (CByteRange range : {CByteRange{4, 0}, CByteRange{2, 2}, CByteRange{1, UINT64_MAX}}) {
        EXPECT_FALSE(array.DeleteBytes(range));
        EXPECT_FALSE(array.InsertBytes(out, 1, range));
        EXPECT_FALSE(array.CopyBytes(out, range));
        EXPECT_EQ(array.SubArray(range).Length(), 0u);
    }
    EXPECT_EQ(array.Length(), 3u);
    EXPECT_TRUE(array.InsertByteArray(array, {3, 0})); // itself, at its end
    EXPECT_EQ(array.BytesInRange({0, 6}), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
}

} // namespace
