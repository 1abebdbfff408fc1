// Every key that the engine looks up for its traces, questions, status texts
// and error texts has an English text in the shipped string tables.
#include <gtest/gtest.h>

#include <string>

#include "EFtpErrors.h"
#include "Localization.h"
#include "PString.h"

namespace {

struct KeyCase {
    const char* key;
    const char* placeholder; // a format place the text must keep, or null
    int places;              // how many of them
};

// Keys looked up by name in the connect/login traces, the download and
// upload walks and the move clean-up.
const KeyCase kTraceKeys[] = {
    {"ConnFailed1", nullptr, 0}, {"NoFtpServer", nullptr, 0},  {"ConnFailed", nullptr, 0},
    {"ConnAgain", nullptr, 0},   {"ConnRetry", "%d", 1},       {"FtpServerDisc", nullptr, 0},
    {"MsgDCrErr", "%@", 2},      {"RootFoldName", nullptr, 0}, {"StatRMV", nullptr, 0},
};

int CountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class LocalizedKeysTest : public ::testing::Test {
protected:
    void SetUp() override { PLocalization::Reload(); }
};

TEST_F(LocalizedKeysTest, TraceAndStatusKeysHaveEnglishTexts)
{
    for (const KeyCase& c : kTraceKeys) {
        SCOPED_TRACE(c.key);
        const std::u16string key = PUTF8ToUTF16Lossy(c.key);
        ASSERT_TRUE(PLocalization::Contains(key)) << "missing in " << PLocalization::ResourcesDir();
        const std::string text = PLocalization::LookupUTF8(c.key);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, c.key);
        if (c.placeholder != nullptr) {
            EXPECT_EQ(CountOf(text, c.placeholder), c.places) << text;
        }
        EXPECT_EQ(CountOf(text, "%"), c.places) << "no stray format places: " << text;
    }
}

TEST_F(LocalizedKeysTest, EveryErrorCodeKeyHasAnEnglishText)
{
    for (int32_t code = 0; code < kFtpErrorKeyCount; ++code) {
        const char* key = GetFtpErrorKey(code);
        SCOPED_TRACE(std::to_string(code) + " " + key);
        EXPECT_TRUE(PLocalization::Contains(PUTF8ToUTF16Lossy(key)));
        EXPECT_NE(PLocalization::LookupUTF8(key), key);
    }
    // Codes outside the table fall back to the unknown-error text.
    EXPECT_TRUE(PLocalization::Contains(PUTF8ToUTF16Lossy(GetFtpErrorKey(kFtpErrorKeyCount + 5))));
}

} // namespace
