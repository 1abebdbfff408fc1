// The piece tree against a plain vector over random edits.
#include "CByteArray.h"
#include "CMemorySlice.h"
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

TEST_P(ByteArrayModelTest, RandomEditsMatchAVector)
{
    std::mt19937_64 random(GetParam());
    std::vector<uint8_t> model = RandomBytes(random, 5000);
    CByteArray array(std::make_shared<CMemorySlice>(model));
    for (int step = 0; step < 4000; ++step) {
        uint64_t at = random() % (model.size() + 1);
        uint64_t length = model.size() == at ? 0 : random() % std::min<uint64_t>(64, model.size() - at + 1);
        std::vector<uint8_t> bytes = RandomBytes(random, random() % 40);
        switch (random() % 3) {
        case 0: // insert
            ASSERT_TRUE(array.InsertBytes(bytes.data(), bytes.size(), {at, 0}));
            model.insert(model.begin() + long(at), bytes.begin(), bytes.end());
            break;
        case 1: // delete
            ASSERT_TRUE(array.DeleteBytes({at, length}));
            model.erase(model.begin() + long(at), model.begin() + long(at + length));
            break;
        default: // overwrite (a replacement of any length)
            ASSERT_TRUE(array.InsertBytes(bytes.data(), bytes.size(), {at, length}));
            model.erase(model.begin() + long(at), model.begin() + long(at + length));
            model.insert(model.begin() + long(at), bytes.begin(), bytes.end());
            break;
        }
        ASSERT_EQ(array.Length(), model.size());
        if (step % 97 == 0) ExpectSame(array, model);
    }
    ExpectSame(array, model);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ByteArrayModelTest, testing::Values(1, 2, 3, 42, 977, 65537));

} // namespace
