/*
 * Checks the text converter and its table of encoding numbers against known byte sequences. Text
 * on the Unicode side travels as raw bytes of UTF-16 units, so small helpers turn literals into
 * bytes and back. ConvertAll fills a growing string and answers yes or no, while ConvertComplete
 * writes into a fixed buffer and says why it stopped. Both start a new conversion on each call,
 * which the tests for reuse, stateful encodings and shared converters depend on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TextEncoding.h"

namespace {

// Takes ints because a value such as 0xC3 in a braced list of signed chars would be a narrowing
// error.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// Gives two bytes per unit in the byte order of the machine. The converter has to use the same
// order and add no byte order mark, or the comparisons fail.
std::string UnitsAsBytes(std::u16string_view units)
{
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

// Copies the bytes instead of casting the pointer, since a char buffer need not be aligned for
// char16_t. An odd last byte is dropped: five bytes give two units.
std::u16string BytesAsUnits(const std::string& bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

// One row serves both directions, so serverBytes must be the exact form the encoder writes,
// closing escape sequences included.
struct RoundTripCase {
    const char* label;
    PStringEncoding encoding;
    std::string serverBytes;
    std::u16string text;
};

class TextEncodingRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TextEncodingRoundTrip, DecodesAndEncodesBack)
{
    const RoundTripCase& c = GetParam();
    // A converter works in one direction only, so the round trip needs two. Create hands over
    // ownership, hence the unique_ptr.
    std::unique_ptr<CTextConverter> reader(CTextConverter::Create(c.encoding, kTextEncodingUnicode));
    std::unique_ptr<CTextConverter> writer(CTextConverter::Create(kTextEncodingUnicode, c.encoding));
    ASSERT_NE(reader, nullptr) << c.label;
    ASSERT_NE(writer, nullptr) << c.label;

    std::string unicode;
    ASSERT_TRUE(reader->ConvertAll(c.serverBytes.data(), c.serverBytes.size(), unicode)) << c.label;
    EXPECT_EQ(BytesAsUnits(unicode), c.text) << c.label;

    std::string back;
    std::string units = UnitsAsBytes(c.text);
    ASSERT_TRUE(writer->ConvertAll(units.data(), units.size(), back)) << c.label;
    // For ISO-2022-JP this also proves that the closing ESC ( B is written, although no character
    // in the text stands for it.
    EXPECT_EQ(back, c.serverBytes) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    TextEncoding, TextEncodingRoundTrip,
    ::testing::Values(
        RoundTripCase{"UTF-8", kTextEncodingUTF8, Bytes({'c', 'a', 'f', 0xC3, 0xA9, 0xE6, 0x97, 0xA5}),
                      u"caf\u00E9\u65E5"},
        RoundTripCase{"ISO Latin-1", kTextEncodingISOLatin1, Bytes({'r', 0xE9, 's', 'u', 'm', 0xE9, 0xFF}),
                      u"r\u00E9sum\u00E9\u00FF"},
        RoundTripCase{"Shift-JIS", kTextEncodingShiftJIS, Bytes({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA, 'A'}),
                      u"\u65E5\u672C\u8A9EA"},
        RoundTripCase{"EUC-JP", kTextEncodingEUCJP, Bytes({0xC6, 0xFC, 0xCB, 0xDC, 0xB8, 0xEC}),
                      u"\u65E5\u672C\u8A9E"},
        RoundTripCase{"ISO-2022-JP", kTextEncodingISO2022JP,
                      Bytes({0x1B, '$', 'B', 0x46, 0x7C, 0x4B, 0x5C, 0x1B, '(', 'B'}), u"\u65E5\u672C"},
        RoundTripCase{"Mac Roman", kTextEncodingMacRoman, Bytes({0x8E, 'x'}), u"\u00E9x"},
        RoundTripCase{"Windows-1252", kTextEncodingWindowsLatin1, Bytes({0x80, 'x'}), u"\u20ACx"}));

TEST(TextEncodingTable, KnownNumbersHaveIconvNames)
{
    const struct {
        PStringEncoding encoding;
        const char* name;
    } cases[] = {
        {0x08000100, "UTF-8"},       {0x00000000, "MACINTOSH"}, {0x00000201, "ISO-8859-1"},
        {0x00000A01, "SHIFT_JIS"},   {0x00000920, "EUC-JP"},    {0x00000420, "CP932"},
        {0x00000500, "CP1252"},      {0x00000502, "CP1251"},    {0x00000600, "ASCII"},
        {0x00000A02, "KOI8-R"},      {0x00000A03, "BIG5"},      {0x0000020F, "ISO-8859-15"},
        {0x00000820, "ISO-2022-JP"}, {0x00000632, "GB18030"},
    };
    for (const auto& c : cases) {
        const char* name = TextEncodingIconvName(c.encoding);
        ASSERT_NE(name, nullptr) << std::hex << c.encoding;
        // The spelling must match exactly, case included, even where iconv knows other names for
        // the same encoding.
        EXPECT_STREQ(name, c.name) << std::hex << c.encoding;
    }
    // Every name in the table is one iconv can convert from and to.
    std::vector<PStringEncoding> numbers;
    for (PStringEncoding e = 0; e <= 0xFFFF; ++e)
        numbers.push_back(e);
    // These numbers lie above 0xFFFF, out of reach of the loop before, so they are listed one by
    // one; 0x08000100 is UTF-8.
    for (PStringEncoding e :
         {0x04000100u, 0x08000100u, 0x0C000100u, 0x10000100u, 0x14000100u, 0x18000100u, 0x1C000100u})
        numbers.push_back(e);
    int named = 0;
    for (PStringEncoding e : numbers) {
        if (!TextEncodingIconvName(e)) continue;
        ++named;
        std::unique_ptr<CTextConverter> in(CTextConverter::Create(e, kTextEncodingUnicode));
        std::unique_ptr<CTextConverter> out(CTextConverter::Create(kTextEncodingUnicode, e));
        EXPECT_NE(in, nullptr) << std::hex << e << " " << TextEncodingIconvName(e);
        EXPECT_NE(out, nullptr) << std::hex << e << " " << TextEncodingIconvName(e);
    }
    // Numbers without a name are skipped above, so an empty table would pass the loop unnoticed.
    // This lower bound catches that.
    EXPECT_GT(named, 50);
    EXPECT_EQ(TextEncodingIconvName(0x7777), nullptr);
    EXPECT_EQ(CTextConverter::Create(0x7777, kTextEncodingUnicode), nullptr);
}

TEST(TextEncodingConverter, RejectsWhatTheEncodingCannotHold)
{
    std::unique_ptr<CTextConverter> toLatin1(
        CTextConverter::Create(kTextEncodingUnicode, kTextEncodingISOLatin1));
    ASSERT_NE(toLatin1, nullptr);
    // The a converts before U+65E5 fails, so ConvertAll has output in hand at that point. It must
    // drop both that and the earlier content of out.
    std::string units = UnitsAsBytes(u"a\u65E5b");
    std::string out = "left over";
    EXPECT_FALSE(toLatin1->ConvertAll(units.data(), units.size(), out));
    EXPECT_TRUE(out.empty());

    char buffer[8];
    size_t used = 99;
    // Eight bytes would be plenty for three characters, so the status can only come from the
    // input, not from lack of room.
    EXPECT_EQ(toLatin1->ConvertComplete(units.data(), units.size(), buffer, sizeof buffer, &used),
              ETextConversionStatus::kInvalidInput);

    // Ill-formed UTF-8 and a truncated Shift-JIS character.
    std::unique_ptr<CTextConverter> fromUtf8(CTextConverter::Create(kTextEncodingUTF8, kTextEncodingUnicode));
    // C3 opens a two-byte sequence, but 28 is an ordinary bracket and not a continuation byte.
    std::string bad = Bytes({'a', 0xC3, 0x28});
    EXPECT_FALSE(fromUtf8->ConvertAll(bad.data(), bad.size(), out));
    std::unique_ptr<CTextConverter> fromSjis(
        CTextConverter::Create(kTextEncodingShiftJIS, kTextEncodingUnicode));
    // 93 is the first half of the pair 93 FA used further down. Cut off at the end it counts as
    // incomplete, not invalid, so a caller can tell that more bytes may help.
    std::string cut = Bytes({'a', 0x93});
    char16_t units16[8];
    EXPECT_EQ(fromSjis->ConvertComplete(cut.data(), cut.size(), units16, sizeof units16, &used),
              ETextConversionStatus::kIncompleteInput);

    // The converter is usable again after a failure.
    std::string good = Bytes({0x93, 0xFA});
    ASSERT_TRUE(fromSjis->ConvertAll(good.data(), good.size(), out));
    EXPECT_EQ(BytesAsUnits(out), u"\u65E5");
}

TEST(TextEncodingConverter, OutputThatDoesNotFitIsReportedFull)
{
    std::unique_ptr<CTextConverter> toUtf8(CTextConverter::Create(kTextEncodingUnicode, kTextEncodingUTF8));
    ASSERT_NE(toUtf8, nullptr);
    std::string units = UnitsAsBytes(u"abcdefghij");
    char buffer[4];
    size_t used = 0;
    EXPECT_EQ(toUtf8->ConvertComplete(units.data(), units.size(), buffer, sizeof buffer, &used),
              ETextConversionStatus::kOutputFull);
    // Four of the ten letters fit, and used reports them even though the conversion did not
    // finish.
    EXPECT_EQ(used, 4u);

    // A stateful encoding whose closing shift sequence does not fit is full too.
    std::unique_ptr<CTextConverter> toJis(
        CTextConverter::Create(kTextEncodingUnicode, kTextEncodingISO2022JP));
    ASSERT_NE(toJis, nullptr);
    std::string jp = UnitsAsBytes(u"\u65E5");
    char jis[7]; // ESC $ B + two bytes fit, the closing ESC ( B does not
    EXPECT_EQ(toJis->ConvertComplete(jp.data(), jp.size(), jis, sizeof jis, &used),
              ETextConversionStatus::kOutputFull);
    char roomy[16];
    // The whole result takes 3 + 2 + 3 = 8 bytes, one more than the buffer before. The same
    // converter is used again, so it must have returned to its initial shift state, or the leading
    // ESC $ B would be missing.
    EXPECT_EQ(toJis->ConvertComplete(jp.data(), jp.size(), roomy, sizeof roomy, &used),
              ETextConversionStatus::kDone);
    EXPECT_EQ(std::string(roomy, used), Bytes({0x1B, '$', 'B', 0x46, 0x7C, 0x1B, '(', 'B'}));
}

TEST(TextEncodingConverter, SharedConverterKeepsConversionsApart)
{
    // Two threads share one stateful converter: each complete conversion
    // runs under the lock, so no shift state leaks from one into the other.
    std::unique_ptr<CTextConverter> toJis(
        CTextConverter::Create(kTextEncodingUnicode, kTextEncodingISO2022JP));
    ASSERT_NE(toJis, nullptr);
    // The kanji followed by a letter forces a shift in and a shift out within each conversion, so
    // a state left over from another thread would change the escape sequences.
    const std::string jp = UnitsAsBytes(u"\u65E5a");
    const std::string expected = Bytes({0x1B, '$', 'B', 0x46, 0x7C, 0x1B, '(', 'B', 'a'});
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    // Four threads with 500 rounds each make 2000 conversions. The workers only count mismatches,
    // and the total is checked once they have ended.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                std::string out;
                if (!toJis->ConvertAll(jp.data(), jp.size(), out) || out != expected) ++wrong;
            }
        });
    // The threads hold references to the locals here, so they must be joined before those go out
    // of scope.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
