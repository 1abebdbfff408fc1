#include "Base64.h"
#include "PasswordScrambler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string S(const XString& x)
{
    return x.Value != nullptr ? x.Value : "<null>";
}

std::string RoundTrip(const std::string& plain)
{
    XString text(plain.c_str());
    ScramblePassword(text);
    EXPECT_EQ(text.GetAt(0), '$');
    EXPECT_TRUE(IsScrambledPassword(text.GetAt(0)));
    EXPECT_EQ(S(text).find(plain.empty() ? std::string("\x01") : plain), std::string::npos)
        << "the scrambled form shows the text";
    UnscramblePassword(text);
    return S(text);
}

TEST(ScramblerRoundTrip, ReturnsTheInput)
{
    std::string allAscii;
    for (int ch = 1; ch < 128; ++ch)
        allAscii.push_back(static_cast<char>(ch));
    for (const std::string& plain : std::vector<std::string>{
             "secret", "p@ss w0rd!", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", allAscii, std::string(200, 'z')})
        EXPECT_EQ(RoundTrip(plain), plain);
}

TEST(ScramblerRoundTrip, EmptyTextScramblesToTheMarkAlone)
{
    XString text("");
    ScramblePassword(text);
    EXPECT_EQ(S(text), "$");
    UnscramblePassword(text);
    EXPECT_EQ(S(text), "");

    XString absent;
    absent = static_cast<const char*>(nullptr);
    ScramblePassword(absent);
    EXPECT_EQ(S(absent), "$");
}

TEST(ScramblerRoundTrip, KeepsAtMost512Bytes)
{
    std::string longText;
    for (int i = 0; i < 700; ++i)
        longText.push_back(static_cast<char>('a' + i % 26)); // letters: every one gets a filler byte
    EXPECT_EQ(RoundTrip(longText), longText.substr(0, 512));
}

TEST(ScramblerRoundTrip, TheKeyByteEndsTheText)
{
    // Exactly one byte value scrambles to zero; find it by scrambling each
    // byte once, then check that it cuts the text when read back.
    int keyByte = -1;
    for (int b = 1; b < 256 && keyByte < 0; ++b) {
        std::string plain = "ab" + std::string(1, static_cast<char>(b)) + "cd";
        if (RoundTrip(plain) != plain) keyByte = b;
    }
    ASSERT_GT(keyByte, 0);
    EXPECT_EQ(RoundTrip("ab" + std::string(1, static_cast<char>(keyByte)) + "cd"), "ab");
}

TEST(ScramblerForms, OlderFormsAreRead)
{
    // The "#" form holds the scrambled bytes themselves: the decoded body of
    // the "$" form behind a "#".
    XString current("hunter2");
    ScramblePassword(current);
    std::string body = S(current).substr(1);
    std::vector<uint8_t> raw(body.size());
    int32_t rawLength = static_cast<int32_t>(raw.size());
    ASSERT_EQ(Base64Decode(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int32_t>(body.size()),
                           raw.data(), &rawLength),
              0);
    XString older(("#" + std::string(raw.begin(), raw.begin() + rawLength)).c_str());
    UnscramblePassword(older);
    EXPECT_EQ(S(older), "hunter2");

    // The "*" form is a plain byte-wise combination with one key: two texts
    // that differ in one byte differ in that byte only, and the mark alone is
    // the empty text.
    XString star("*");
    UnscramblePassword(star);
    EXPECT_EQ(S(star), "");
    XString a("*ABCD"), b("*ABCE");
    UnscramblePassword(a);
    UnscramblePassword(b);
    ASSERT_EQ(a.GetLength(), 4);
    ASSERT_EQ(b.GetLength(), 4);
    EXPECT_EQ(S(a).substr(0, 3), S(b).substr(0, 3));
    EXPECT_NE(a.GetAt(3), b.GetAt(3));
}

TEST(ScramblerForms, PlainTextAndBrokenTextsAreHandled)
{
    for (const char* plain : {"password", "", "%percent", "x$y"}) {
        XString text(plain);
        UnscramblePassword(text);
        EXPECT_EQ(S(text), plain);
    }
    XString absent;
    absent = static_cast<const char*>(nullptr);
    UnscramblePassword(absent);
    EXPECT_EQ(absent.Value, nullptr);

    // A damaged "$" body gives no password rather than garbage.
    XString broken("$@@@@");
    UnscramblePassword(broken);
    EXPECT_EQ(S(broken), "");

    EXPECT_FALSE(IsScrambledPassword('#'));
    EXPECT_FALSE(IsScrambledPassword('*'));
    EXPECT_FALSE(IsScrambledPassword('p'));
}

} // namespace
