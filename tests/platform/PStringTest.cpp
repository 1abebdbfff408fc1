/*
 * Checks UTF-8, numbered encodings, comparison and formatting against fixed tables of bytes and
 * UTF-16 text. Strict converters report bad input through their bool result, while the lossy ones
 * put U+FFFD in its place, and some tests give the same input to both. Creators that take bytes, a
 * C string or a format answer failure with a null string, and the comparison functions accept null
 * too. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "PString.h"

// --- UTF-8 and UTF-16 ---------------------------------------------------------

TEST(PStringTest, Utf8RoundTrip)
{
    // The four characters take 1, 2, 3 and 4 bytes, so these ten bytes cover each UTF-8 sequence
    // length once.
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a é € 😀
    std::u16string utf16;
    ASSERT_TRUE(PUTF8ToUTF16(utf8, utf16));
    EXPECT_EQ(utf16, u"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(utf16.size(), 5u); // the emoji takes two code units
    std::string back;
    ASSERT_TRUE(PUTF16ToUTF8(utf16, back));
    EXPECT_EQ(back, utf8);
}

TEST(PStringTest, IllFormedUtf8IsRejectedOrReplaced)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Some rows would decode to something plausible if the decoder skipped a check: C0 AF and E0
    // 80 AF both carry the bits of U+002F, the slash, ED A0 80 those of the surrogate U+D800, and
    // F4 90 80 80 gives U+110000, one past the last code point.
    const Case cases[] = {
        {"lone continuation", "a\x80"},        {"cut sequence", "a\xC3"},
        {"overlong slash", "\xC0\xAF"},        {"overlong three bytes", "\xE0\x80\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"}, {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"invalid lead byte", "\xFF"},
    };
    for (const Case& c : cases) {
        // Starts filled so that the empty check below proves a failed conversion clears the output
        // instead of leaving old text behind.
        std::u16string out = u"x";
        EXPECT_FALSE(PUTF8ToUTF16(c.bytes, out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        // Only the presence of a replacement is checked, so the number of U+FFFD per bad sequence
        // may change without breaking this.
        EXPECT_NE(PUTF8ToUTF16Lossy(c.bytes).find(u'\uFFFD'), std::u16string::npos) << c.name;
        EXPECT_EQ(PStringCreateWithUTF8(c.bytes.c_str()), nullptr) << c.name;
    }
}

TEST(PStringTest, LoneSurrogatesHaveNoStrictUtf8Form)
{
    std::u16string s = u"a";
    s += char16_t(0xDC00);
    std::string out;
    EXPECT_FALSE(PUTF16ToUTF8(s, out));
    // EF BF BD is U+FFFD in UTF-8; the a before the bad unit must survive.
    EXPECT_EQ(PUTF16ToUTF8Lossy(s), "a\xEF\xBF\xBD");
    std::string strict;
    EXPECT_FALSE(PStringGetUTF8(PStringCreate(s), strict));
    EXPECT_FALSE(PStringGetUTF8(nullptr, strict));
    // Null is a failure for the strict getter above but plain empty text here, so callers who must
    // tell null from empty need the strict one.
    EXPECT_EQ(PStringToUTF8(nullptr), "");
}

TEST(PStringTest, DecodesAndEncodesByEncodingNumber)
{
    struct Case {
        PStringEncoding encoding;
        std::string bytes;
        std::u16string text;
    };
    // Each row runs both ways, so its bytes must be exactly what the encoder writes for the text.
    // The letter U+00E9 appears as C3 A9, E9, 8E and 82, which makes a swapped table entry show up
    // as a wrong character.
    const Case cases[] = {
        {kPStringEncodingUTF8, "\xC3\xA9", u"\u00E9"},
        {kPStringEncodingISOLatin1, "\xE9\xFF", u"\u00E9\u00FF"},
        {kPStringEncodingMacRoman, "\x8E", u"\u00E9"},
        {kPStringEncodingWindowsLatin1, "\x80", u"\u20AC"},
        {kPStringEncodingDOSLatinUS, "\x82", u"\u00E9"},
        {kPStringEncodingASCII, "abc", u"abc"},
        {0x00000A01, "\x82\xA0", u"\u3042"}, // Shift JIS hiragana a
        {0x00000502, "\xC0", u"\u0410"},     // Windows Cyrillic
    };
    for (const Case& c : cases) {
        std::u16string text;
        ASSERT_TRUE(PDecodeBytes(c.bytes.data(), c.bytes.size(), c.encoding, text)) << std::hex << c.encoding;
        EXPECT_EQ(text, c.text) << std::hex << c.encoding;
        std::string bytes;
        ASSERT_TRUE(PEncodeText(c.text, c.encoding, bytes)) << std::hex << c.encoding;
        EXPECT_EQ(bytes, c.bytes) << std::hex << c.encoding;
    }
    std::u16string text;
    EXPECT_FALSE(PDecodeBytes("\x80", 1, kPStringEncodingASCII, text));
    EXPECT_FALSE(PDecodeBytes("a", 1, 0x7777, text)); // unknown encoding
    std::string bytes;
    // U+20AC lies above U+00FF, the last character of ISO Latin-1, so the encoder has to fail
    // rather than write a substitute.
    EXPECT_FALSE(PEncodeText(u"\u20AC", kPStringEncodingISOLatin1, bytes));
    EXPECT_FALSE(PEncodeText(u"\u3042", kPStringEncodingWindowsLatin1, bytes));
    EXPECT_EQ(PStringCreateWithCString(nullptr, kPStringEncodingUTF8), nullptr);
    EXPECT_STREQ(PStringEncodingIconvName(kPStringEncodingUTF8), "UTF-8");
    EXPECT_EQ(PStringEncodingIconvName(0x7777), nullptr);
}

// --- comparison -------------------------------------------------------------

TEST(PStringTest, Comparison)
{
    PStringRef a = PStringCreate(u"abc");
    PStringRef b = PStringCreate(u"abd");
    EXPECT_LT(PStringCompare(a, b), 0);
    EXPECT_GT(PStringCompare(b, a), 0);
    EXPECT_EQ(PStringCompare(a, PStringCreate(u"abc")), 0);
    // Null sorts before a string and equals only null; an empty string is a different value, as
    // the check on u"" below shows.
    EXPECT_LT(PStringCompare(nullptr, a), 0);
    EXPECT_EQ(PStringCompare(nullptr, nullptr), 0);
    EXPECT_TRUE(PStringEqual(nullptr, nullptr));
    EXPECT_FALSE(PStringEqual(nullptr, PStringCreate(u"")));
    EXPECT_TRUE(PStringEqual(a, PStringCreate(u"abc")));

    EXPECT_EQ(PStringCompareCaseInsensitive(u"ReadMe.TXT", u"readme.txt"), 0);
    // Case folding has to reach beyond ASCII: this line covers accented Latin letters and the next
    // one Cyrillic.
    EXPECT_EQ(PStringCompareCaseInsensitive(u"\u00C9T\u00C9", u"\u00E9t\u00E9"), 0);
    EXPECT_EQ(PStringCompareCaseInsensitive(u"\u0414\u0410", u"\u0434\u0430"), 0);
    // By raw code unit B (0x42) comes before a (0x61), so this holds only if both sides are folded
    // before they are ordered.
    EXPECT_LT(PStringCompareCaseInsensitive(u"a", u"B"), 0);
    EXPECT_LT(PStringCompareCaseInsensitive(u"ab", u"ABC"), 0);
    // The two signs lie 0x20 apart, just like the accented letter pairs around them, so folding
    // that adds 0x20 to the whole range would wrongly make them equal.
    EXPECT_NE(PStringCompareCaseInsensitive(u"\u00D7", u"\u00F7"), 0); // signs, not letters
    EXPECT_TRUE(PStringHasPrefix(u"abc", u"ab"));
    EXPECT_FALSE(PStringHasPrefix(u"a", u"ab"));
    EXPECT_TRUE(PStringHasSuffix(u"abc", u"bc"));
    EXPECT_FALSE(PStringHasSuffix(u"abc", u"ab"));
}

// --- formatting -------------------------------------------------------------

TEST(PStringFormatTest, Conversions)
{
    struct Case {
        const char16_t* format;
        std::vector<PFormatArg> args;
        const char16_t* expected;
    };
    // A null string object or null char pointer is a valid argument and prints as a question mark.
    // Positions such as %2$@ count from one and may repeat, so %1$d-%1$d with 7 gives 7-7. Width
    // and precision apply to %@ as well: %.2@ cuts xyz to xy.
    const std::vector<Case> cases = {
        {u"%@ and %@", {PStringCreate(u"a"), PStringCreate(u"\u00E9")}, u"a and \u00E9"},
        {u"%@!", {PStringRef()}, u"?!"},
        {u"%s/%s", {"x", static_cast<const char*>(nullptr)}, u"x/?"},
        {u"%s", {"caf\xC3\xA9"}, u"caf\u00E9"},
        {u"%s", {"caf\xE9"}, u"caf\u00E9"}, // not UTF-8: read as ISO Latin-1
        {u"%d|%5d|%-4d|%03d", {-7, 42, 3, 5}, u"-7|   42|3   |005"},
        {u"%u %lu %llu %qu", {1u, 2ul, 3ull, 4ull}, u"1 2 3 4"},
        {u"%x %X %o", {255, 255u, 8}, u"ff FF 10"},
        {u"%lld", {-9000000000LL}, u"-9000000000"},
        {u"%.2f %g", {3.14159, 0.5}, u"3.14 0.5"},
        {u"%c%c", {'O', 0x263A}, u"O\u263A"},
        {u"100%%", {}, u"100%"},
        {u"%2$@ %1$@", {PStringCreate(u"world"), PStringCreate(u"hello")}, u"hello world"},
        {u"%1$d-%1$d", {7}, u"7-7"},
        {u"[%5@|%-3@|%.2@]",
         {PStringCreate(u"ab"), PStringCreate(u"c"), PStringCreate(u"xyz")},
         u"[   ab|c  |xy]"},
        {u"%zu %ld", {size_t(5), long(-1)}, u"5 -1"},
    };
    for (const Case& c : cases) {
        std::u16string out;
        ASSERT_TRUE(PStringFormat(out, c.format, c.args)) << PUTF16ToUTF8Lossy(c.format);
        EXPECT_EQ(out, c.expected) << PUTF16ToUTF8Lossy(c.format);
    }
}

TEST(PStringFormatTest, Failures)
{
    struct Case {
        const char16_t* format;
        std::vector<PFormatArg> args;
    };
    // Arguments are not converted to fit: %@ with 3 fails instead of printing the number.
    // Positions must lie between one and the argument count, so both %0$@ and %3$@ fail with a
    // single argument.
    const std::vector<Case> cases = {
        {u"%@ %@", {PStringCreate(u"a")}}, // missing argument
        {u"%d", {PStringCreate(u"a")}},    // wrong kind
        {u"%@", {3}},
        {u"%s", {2.5}},
        {u"50%", {}},     // cut conversion
        {u"%k", {1}},     // unknown conversion
        {u"%*d", {3, 4}}, // star width is not supported
        {u"%0$@", {PStringCreate(u"a")}},
        {u"%3$@", {PStringCreate(u"a")}},
    };
    for (const Case& c : cases) {
        std::u16string out;
        EXPECT_FALSE(PStringFormat(out, c.format, c.args)) << PUTF16ToUTF8Lossy(c.format);
    }
    EXPECT_EQ(PStringCreateWithFormat(nullptr, {1}), nullptr);
    // Too few arguments give a null string, not the part formatted so far.
    EXPECT_EQ(PStringCreateWithFormat(PStringCreate(u"%d"), {}), nullptr);
    PStringRef ok = PStringCreateWithFormat(PStringCreate(u"%d files"), {3});
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(*ok, u"3 files");
}
