/*
 * Checks conversion between the byte strings of a server and the text shown to the user, and the
 * decoding of percent escapes. Bytes go through a converter chosen by encoding number, or count as
 * Latin-1 when it is null. Fixed-size outputs are either a terminated char array or a counted
 * array of 16-bit units, and both fail rather than cut text short. The last tests separate single
 * names, where some escapes stay, from URL text, where they are decoded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CString.h"
#include "TextConversion.h"
#include "XString.h"

namespace {

CString Text(const char16_t* s)
{
    return CString(PStringCreate(s));
}

std::u16string Units(const CString& s)
{
    return s.HasString() ? s.Text() : u"<none>";
}

TEST(FileSystemTextConversion, ProcessConvertersExist)
{
    CreateProcessTextConverters();
    EXPECT_NE(GetUTF8ReaderConverter(), nullptr);
    EXPECT_NE(GetUTF8WriterConverter(), nullptr);
    EXPECT_NE(GetLatin1WriterConverter(), nullptr);
    EXPECT_NE(GetLatin1ReaderConverter(), nullptr);
    EXPECT_EQ(GetLatin1ReaderConverter()->From(), kTextEncodingISOLatin1);
    EXPECT_EQ(GetUTF8WriterConverter()->To(), kTextEncodingUTF8);
}

TEST(FileSystemTextConversion, ServerTextWithoutConverterIsLatin1)
{
    CString out;
    // Latin-1 bytes have the same numbers as their Unicode characters, so 0xE9 becomes U+00E9.
    EXPECT_TRUE(ConvertTextToCString("caf\xE9", out, nullptr, false));
    EXPECT_EQ(Units(out), u"caf\u00E9");

    char back[16];
    EXPECT_TRUE(ConvertCFStringToText(out.Get(), back, sizeof back, nullptr));
    EXPECT_STREQ(back, "caf\xE9");

    // A null text leaves the output alone.
    EXPECT_TRUE(ConvertTextToCString(nullptr, out, nullptr, false));
    EXPECT_EQ(Units(out), u"caf\u00E9");
}

TEST(FileSystemTextConversion, ClientConvertersRoundTripByEncodingNumber)
{
    const struct {
        PStringEncoding encoding;
        const char* serverName;
        std::u16string display;
    } cases[] = {
        {kTextEncodingUTF8, "r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5.txt", u"r\u00E9sum\u00E9 \u65E5.txt"},
        {kTextEncodingISOLatin1, "r\xE9sum\xE9.txt", u"r\u00E9sum\u00E9.txt"},
        {kTextEncodingShiftJIS, "\x93\xFA\x96\x7B\x8C\xEA.txt", u"\u65E5\u672C\u8A9E.txt"},
        {kTextEncodingEUCJP, "\xC6\xFC\xCB\xDC\xB8\xEC.txt", u"\u65E5\u672C\u8A9E.txt"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CTextConverter> from(CTextConverter::Create(c.encoding, kTextEncodingUnicode));
        std::unique_ptr<CTextConverter> to(CTextConverter::Create(kTextEncodingUnicode, c.encoding));
        ASSERT_TRUE(from && to) << std::hex << c.encoding;
        CString display;
        EXPECT_TRUE(ConvertTextToCString(c.serverName, display, from.get(), false));
        EXPECT_EQ(Units(display), c.display) << std::hex << c.encoding;
        char back[64];
        EXPECT_TRUE(ConvertCFStringToText(display.Get(), back, sizeof back, to.get()));
        EXPECT_STREQ(back, c.serverName) << std::hex << c.encoding;

        // Unit 0 holds the room in bytes on entry, 80 - 2 = 78, and the length in bytes on return.
        // The seven units of a Japanese name come back as 14, hence the division by 2.
        uint16_t counted[40] = {sizeof counted - 2};
        EXPECT_TRUE(ConvertTextToUnicode(c.serverName, counted, from.get()));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(counted + 1), counted[0] / 2), c.display);
    }
}

TEST(FileSystemTextConversion, LongNamesAreNotCutShort)
{
    std::string name(300, 'x');
    name[0] = '\xE9';
    CString out;
    EXPECT_TRUE(ConvertTextToCString(name.c_str(), out, nullptr, false));
    ASSERT_EQ(out.GetLength(), 300);
    EXPECT_EQ(out.GetAt(0), u'\u00E9');

    // The counted buffer of a fixed size fails instead of cutting.
    uint16_t counted[1 + 255] = {510};
    EXPECT_FALSE(ConvertTextToUnicode(name.c_str(), counted, nullptr));
    EXPECT_EQ(counted[0], 0);
    name.resize(255);
    // The failed call overwrote the room with 0, so it must be set again. 255 units then fill it
    // exactly.
    counted[0] = 510;
    EXPECT_TRUE(ConvertTextToUnicode(name.c_str(), counted, nullptr));
    EXPECT_EQ(counted[0], 510);
}

TEST(FileSystemTextConversion, TextThatDoesNotFitOrConvertFails)
{
    char small[4] = {'?', '?', '?', '?'};
    EXPECT_FALSE(ConvertCFStringToText(PStringCreate(u"abcdefghij"), small, sizeof small, nullptr));
    EXPECT_STREQ(small, "");

    char exact[4];
    EXPECT_TRUE(ConvertCFStringToText(PStringCreate(u"abc"), exact, sizeof exact, nullptr));
    EXPECT_STREQ(exact, "abc");

    // Japanese has no Latin-1 form; a null string converts to nothing.
    char buffer[32];
    EXPECT_FALSE(ConvertCFStringToText(PStringCreate(u"\u65E5\u672C"), buffer, sizeof buffer, nullptr));
    EXPECT_FALSE(ConvertCFStringToText(nullptr, buffer, sizeof buffer, nullptr));

    // Bytes a UTF-8 reader rejects read as Latin-1; those another converter
    // rejects fall back to ASCII: no string here.
    CString out = Text(u"old");
    // 0xC3 opens a two-byte UTF-8 sequence that "(" cannot finish, so the whole text is read as
    // Latin-1 and 0xC3 becomes U+00C3.
    EXPECT_TRUE(ConvertTextToCString("ab\xC3(", out, GetUTF8ReaderConverter(), false));
    EXPECT_EQ(Units(out), u"ab\u00C3(");
    out = Text(u"old");
    std::unique_ptr<CTextConverter> sjis(CTextConverter::Create(kTextEncodingShiftJIS, kTextEncodingUnicode));
    // 0x81 starts a two-byte character and "(" is no valid second byte; 0x81 is not ASCII either,
    // so the call fails and drops the old string.
    EXPECT_FALSE(ConvertTextToCString("ab\x81(", out, sjis.get(), false));
    EXPECT_FALSE(out.HasString());
    EXPECT_TRUE(ConvertTextToCString("plain", out, sjis.get(), false));
    EXPECT_EQ(Units(out), u"plain");
}

TEST(FileSystemTextConversion, UnescapedServerNamesStayOneComponent)
{
    // A name keeps its escapes when decoding would add a slash or a NUL, or turn it into "." or
    // "..". "%2E%2Ex" is decoded, since "..x" is an ordinary name.
    const struct {
        const char* server;
        std::u16string display;
    } cases[] = {
        {"x%41y", u"xAy"},       {"a%2Fb", u"a%2Fb"},   {"..%2f..%2fetc", u"..%2f..%2fetc"},
        {"nul%00x", u"nul%00x"}, {"%2E%2E", u"%2E%2E"}, {"%2E", u"%2E"},
        {"%2E%2Ex", u"..x"},     {"100%", u"100%"},
    };
    for (const auto& c : cases) {
        CString out;
        EXPECT_TRUE(ConvertTextToCString(c.server, out, GetUTF8ReaderConverter(), true)) << c.server;
        EXPECT_EQ(Units(out), c.display) << c.server;
    }
}

TEST(FileSystemTextConversion, DecodesUrlsAsUtf8)
{
    CString out;
    EXPECT_TRUE(DecodeURLToCString("/pub/caf%C3%A9%20menu", out));
    EXPECT_EQ(Units(out), u"/pub/caf\u00E9 menu");
}

TEST(FileSystemTextConversion, UnescapeURLText)
{
    // An escape needs two hex digits; "%2", "%4", "%zz" and a lone "%" are copied as they are, and
    // "+" does not become a space.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a%2Fb", "a/b"}, {"a%2", "a%2"},   {"100%", "100%"}, {"%zz", "%zz"},
        {"a+b", "a+b"},   {"%41%62", "Ab"}, {"%4", "%4"},     {"", ""},
    };
    for (const auto& c : cases) {
        XString out;
        UnescapeURLText(c.in, out);
        EXPECT_STREQ(out.Value, c.out) << c.in;
    }
    // Starts with text so that the null input can be seen to clear it.
    XString out("x");
    UnescapeURLText(nullptr, out);
    EXPECT_EQ(out.Value, nullptr);
}

TEST(FileSystemTextConversion, UnescapeURLCFString)
{
    PStringRef out;
    ASSERT_TRUE(UnescapeURLCFString(PStringCreate(u"x%41y"), out));
    EXPECT_EQ(*out, u"xAy");
    // Unlike the server names above, this decodes "%2f" to a slash.
    ASSERT_TRUE(UnescapeURLCFString(PStringCreate(u"x%2fy%"), out));
    EXPECT_EQ(*out, u"x/y%");
    EXPECT_FALSE(UnescapeURLCFString(nullptr, out));
    EXPECT_EQ(out, nullptr);
}

} // namespace
