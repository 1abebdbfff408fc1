#include "Base64.h"
#include "CCrc16.h"
#include "CStrTokenizer.h"
#include "EngineUtils.h"
#include "XTime.h"

#include "Clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kCheckInput[] = "123456789";

TEST(UtilsCrc, Crc16XmodemCheckValue)
{
    CCrc16 crc(0);
    for (const char* p = kCheckInput; *p; ++p)
        crc.Update(static_cast<uint8_t>(*p));
    EXPECT_EQ(crc.GetValue(), 0x31C3);
}

TEST(UtilsCrc, Crc32CheckValueWithCallersStartAndComplement)
{
    CCrc32 crc(0xFFFFFFFFu);
    for (const char* p = kCheckInput; *p; ++p)
        crc.Update(static_cast<uint8_t>(*p));
    EXPECT_EQ(~crc.GetValue(), 0xCBF43926u);
}

TEST(UtilsCrc, StartValueIsTheCallersAndResetClears)
{
    // Folding in two halves with SetValue in between gives the same value.
    CCrc32 whole(0xFFFFFFFFu), first(0xFFFFFFFFu);
    for (const char* p = kCheckInput; *p; ++p)
        whole.Update(static_cast<uint8_t>(*p));
    for (int i = 0; i < 4; ++i)
        first.Update(static_cast<uint8_t>(kCheckInput[i]));
    CCrc32 second(0);
    second.SetValue(first.GetValue());
    for (int i = 4; i < 9; ++i)
        second.Update(static_cast<uint8_t>(kCheckInput[i]));
    EXPECT_EQ(second.GetValue(), whole.GetValue());

    CCrc16 crc(0x1234);
    EXPECT_EQ(crc.GetValue(), 0x1234);
    crc.Reset();
    EXPECT_EQ(crc.GetValue(), 0);
}

std::string Encode(const std::string& in)
{
    int32_t length = Base64EncodedLength(static_cast<int32_t>(in.size()));
    std::vector<uint8_t> out(static_cast<size_t>(length) + 1);
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int32_t>(in.size()),
                           out.data(), &length),
              0);
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(length));
}

int32_t Decode(const std::string& in, std::string& out, int32_t capacity)
{
    std::vector<uint8_t> buffer(static_cast<size_t>(capacity) + 1, 0xEE);
    int32_t length = capacity;
    int32_t result = Base64Decode(reinterpret_cast<const uint8_t*>(in.data()),
                                  static_cast<int32_t>(in.size()), buffer.data(), &length);
    out.assign(reinterpret_cast<const char*>(buffer.data()), result == 0 ? static_cast<size_t>(length) : 0);
    EXPECT_EQ(buffer[static_cast<size_t>(capacity)], 0xEE) << "wrote past the capacity";
    return result;
}

TEST(UtilsBase64, EncodesInLinesOf64WithFinalNewline)
{
    EXPECT_EQ(Encode("Man"), "TWFu\n");
    EXPECT_EQ(Encode("Ma"), "TWE=\n");
    EXPECT_EQ(Encode("M"), "TQ==\n");
    std::string encoded = Encode(std::string(48, 'x')); // exactly one full line
    EXPECT_EQ(encoded.size(), 65u);
    EXPECT_EQ(encoded.back(), '\n');
    encoded = Encode(std::string(49, 'x'));
    ASSERT_EQ(encoded.size(), 64u + 1 + 4 + 1);
    EXPECT_EQ(encoded[64], '\n');
}

TEST(UtilsBase64, RoundTripsEveryLengthAroundLineBoundaries)
{
    for (int n = 0; n <= 100; ++n) {
        std::string in;
        for (int i = 0; i < n; ++i)
            in.push_back(static_cast<char>((i * 37 + n) & 0xFF));
        std::string encoded = Encode(in);
        EXPECT_EQ(static_cast<int32_t>(encoded.size()), Base64EncodedLength(n));
        std::string decoded;
        ASSERT_EQ(Decode(encoded, decoded, 3 * (static_cast<int32_t>(encoded.size()) / 4 + 1)), 0) << n;
        EXPECT_EQ(decoded, in) << n;
    }
}

TEST(UtilsBase64, ArgumentFaultsAndEmptyInput)
{
    uint8_t out[16];
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>("abc"), 3, out, nullptr), -1);
    EXPECT_EQ(Base64Decode(reinterpret_cast<const uint8_t*>("YWJj"), 4, out, nullptr), -1);
    int32_t length = 16;
    EXPECT_EQ(Base64Encode(nullptr, 3, out, &length), 0);
    EXPECT_EQ(length, 0);
    length = 16;
    EXPECT_EQ(Base64Decode(reinterpret_cast<const uint8_t*>("YWJj"), 0, out, &length), 0);
    EXPECT_EQ(length, 0);
}

TEST(UtilsBase64, EncodeCapacityTooSmallWritesNothing)
{
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    int32_t length = 4; // "YWJj\n" needs 5
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>("abc"), 3, out, &length), -1);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0xEE);
    length = 5;
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>("abc"), 3, out, &length), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(out[5], 0xEE); // no terminator added
}

TEST(UtilsBase64, DecodeFailsOnMalformedInputAndSmallCapacity)
{
    std::string out;
    struct Case {
        const char* input;
        const char* why;
    } bad[] = {
        {"YW!j", "a character outside the alphabet"},
        {"YWJ", "a missing padding character"},
        {"Y", "a single character"},
        {"YQ==YWJj\n", "data after the padding"},
    };
    for (const Case& c : bad)
        EXPECT_EQ(Decode(c.input, out, 32), -1) << c.why;

    EXPECT_EQ(Decode("YWJjZGVm\n", out, 5), -1) << "six bytes into a capacity of five";
    EXPECT_EQ(Decode("YWJjZGVm\n", out, 6), 0);
    EXPECT_EQ(out, "abcdef");
    EXPECT_EQ(Decode("YWJj\nZGVm", out, 6), 0) << "newlines are skipped";
    EXPECT_EQ(out, "abcdef");
}

TEST(UtilsBase64, WorksInPlace)
{
    uint8_t buffer[32] = "hello";
    int32_t length = sizeof buffer;
    ASSERT_EQ(Base64Encode(buffer, 5, buffer, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(length)), "aGVsbG8=\n");
    int32_t decoded = sizeof buffer;
    ASSERT_EQ(Base64Decode(buffer, length, buffer, &decoded), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(decoded)), "hello");
}

TEST(UtilsTokenizer, SkipsDelimiterRunsAndReportsLastLength)
{
    CStrTokenizer tokens("  a  b");
    int32_t last = -1;
    char* token = tokens.NextToken(" ", &last);
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(token, "a");
    EXPECT_EQ(last, 0);
    token = tokens.NextToken(" ", &last);
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(token, "b");
    EXPECT_EQ(last, 1);
    EXPECT_EQ(tokens.NextToken(" ", &last), nullptr);
    EXPECT_EQ(last, 0);
}

TEST(UtilsTokenizer, TokensStayValidAndDelimitersMayChange)
{
    CStrTokenizer tokens("226 Transfer complete.\r\n");
    char* code = tokens.NextToken(" ", nullptr);
    char* text = tokens.NextToken("\r\n", nullptr);
    ASSERT_NE(code, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(code, "226");
    EXPECT_STREQ(text, "Transfer complete.");
    EXPECT_EQ(tokens.NextToken("\r\n", nullptr), nullptr);
}

TEST(UtilsTokenizer, EmptyDelimitersGiveTheRestAndEmptyTextGivesNothing)
{
    CStrTokenizer tokens("a b;c");
    EXPECT_STREQ(tokens.NextToken(";", nullptr), "a b");
    int32_t last = 0;
    EXPECT_STREQ(tokens.NextToken("", &last), "c");
    EXPECT_EQ(last, 1);

    CStrTokenizer empty("");
    EXPECT_EQ(empty.NextToken(" ", nullptr), nullptr);
    CStrTokenizer none(nullptr);
    EXPECT_EQ(none.NextToken(" ", nullptr), nullptr);
    CStrTokenizer onlyDelimiters("   ");
    EXPECT_EQ(onlyDelimiters.NextToken(" ", nullptr), nullptr);
}

TEST(UtilsXTime, FormatPadsDayAndLeavesHourAndSecondBare)
{
    XTime t;
    EXPECT_EQ(t.GetTime(), 0);
    time_t value = 0;
    XTime::MakeTime(value, 2009, 3, 5, 7, 4, 9);
    t.SetTime(value);
    EXPECT_STREQ(t.Format(), " 5-03-2009 7:04.9");

    int y, mo, d, h, mi, s;
    XTime::SplitTime(value, y, mo, d, h, mi, s);
    EXPECT_EQ(y, 2009);
    EXPECT_EQ(mo, 3);
    EXPECT_EQ(d, 5);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(mi, 4);
    EXPECT_EQ(s, 9);
}

TEST(UtilsXTime, ParseReadsTheFormattedTextBack)
{
    time_t value = 0;
    XTime::MakeTime(value, 2021, 12, 31, 23, 59, 58);
    XTime t;
    t.SetTime(value);
    time_t parsed = 0;
    ASSERT_TRUE(XTime::ParseDateText(parsed, t.Format()));
    EXPECT_EQ(parsed, value);
}

TEST(UtilsXTime, ParseTakesAMissingDateFromToday)
{
    time_t before = std::time(nullptr);
    time_t parsed = 0;
    ASSERT_TRUE(XTime::ParseDateText(parsed, "13:45.30"));
    time_t after = std::time(nullptr);
    int y, mo, d, h, mi, s;
    XTime::SplitTime(parsed, y, mo, d, h, mi, s);
    EXPECT_EQ(h, 13);
    EXPECT_EQ(mi, 45);
    EXPECT_EQ(s, 30);
    // The date is today's (either side of a midnight during the call).
    bool today = false;
    for (time_t now : {before, after}) {
        int ty, tmo, td, th, tmi, ts;
        XTime::SplitTime(now, ty, tmo, td, th, tmi, ts);
        today = today || (y == ty && mo == tmo && d == td);
    }
    EXPECT_TRUE(today);
    EXPECT_FALSE(XTime::ParseDateText(parsed, "no time"));
}

TEST(UtilsClock, GetTimeSecondsReadsTheProcessClock)
{
    tarvo::foundation::FakeClock fake(1234.5);
    tarvo::foundation::Clock::Install(&fake);
    EXPECT_DOUBLE_EQ(GetTimeSeconds(), 1234.5);
    tarvo::foundation::Clock::Install(nullptr);
    EXPECT_GT(GetTimeSeconds(), 1.6e9);
}

TEST(UtilsText, UppercaseTestAndSmallHelpers)
{
    EXPECT_FALSE(StringHasUppercase("bucket"));
    EXPECT_TRUE(StringHasUppercase("Bucket"));
    EXPECT_FALSE(StringHasUppercase(nullptr));
    EXPECT_FALSE(StringHasUppercase("my-bucket.2"));

    char text[] = "abc-Def.9";
    StrToUpper(text);
    EXPECT_STREQ(text, "ABC-DEF.9");
    StrToUpper(nullptr);

    const uint8_t bytes[] = {0x12, 0x34, 0xAB, 0xCD};
    EXPECT_EQ(ReadUInt32BE(bytes), 0x1234ABCDu);

    XString first = OSTypeToText(0x54455854);  // 'TEXT'
    XString second = OSTypeToText(0x4D6F6B74); // 'Mokt'
    EXPECT_STREQ(first.Value, "TEXT") << "an earlier result is not overwritten";
    EXPECT_STREQ(second.Value, "Mokt");
}

struct Released {
    explicit Released(int* counter) : counter(counter) {}
    ~Released() { ++*counter; }
    int* counter;
};

struct TestSheetContext {
    std::shared_ptr<Released> iObject1;
    std::shared_ptr<Released> iObject2;
    Released* iOwned = nullptr;
};

TEST(UtilsSheetContext, FreeReleasesBothObjectsAndDeletesTheOwnedOne)
{
    int released = 0;
    TestSheetContext context;
    context.iObject1 = std::make_shared<Released>(&released);
    context.iObject2 = std::make_shared<Released>(&released);
    context.iOwned = new Released(&released);
    FreeSheetContext(&context);
    EXPECT_EQ(released, 3);
    EXPECT_EQ(context.iOwned, nullptr);
    FreeSheetContext(&context); // nothing left to release
    EXPECT_EQ(released, 3);
    FreeSheetContext<TestSheetContext>(nullptr);
}

} // namespace
