/*
 * Checks how an error code becomes a key, how the key finds its text in the localisation table,
 * and how the host name or the server's reply gets into the result. The first tests use the table
 * as it is loaded by default. The fixture at the end writes a small table of its own, loads it
 * instead and reloads the usual one afterwards. That table is shared by the whole process, so
 * without the reload later tests would read the wrong texts.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "EFtpErrors.h"
#include "Localization.h"

namespace {

std::string Utf8(const CString& s)
{
    return PStringToUTF8(s.Get());
}

std::string TableText(const char* key)
{
    return PLocalization::LookupUTF8(key);
}

} // namespace

TEST(FtpErrors, KeysByCode)
{
    // Two codes may share a key, as FtpSetSize2 does with FtpSetSize. Named codes without a key of
    // their own and numbers outside the range, such as -1, fall back to FtpUnknownErr.
    struct Case {
        int32_t code;
        const char* key;
    } cases[] = {
        {FtpNoErr, "FtpNoErr"},
        {FtpReplyErr, "FtpReplyErr"},
        {FtpUnknownErr, "FtpUnknownErr"},
        {FtpSetSize, "FtpSetSize"},
        {FtpSetSize2, "FtpSetSize"},
        {FtpAbortErr, "FtpAbortErr"},
        {FtpAbortErr2, "FtpAbortErr"},
        {MsgDirSubDir, "MsgDirSubDir"},
        {FtpAborArr, "FtpAborArr"},
        {FtpServerText, "FtpUnknownErr"},
        {FtpFileRemoved, "FtpUnknownErr"},
        {69, "FtpUnknownErr"},
        {-1, "FtpUnknownErr"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetFtpErrorKey(c.code), c.key) << c.code;
    // Ties the count to the last code; a code added after FtpFileRemoved makes this fail.
    EXPECT_EQ(FtpFileRemoved + 1, kFtpErrorCount);
}

TEST(FtpErrors, EveryKeyHasAnEnglishText)
{
    for (int32_t code = 0; code < kFtpErrorKeyCount; ++code) {
        const char* key = GetFtpErrorKey(code);
        // Asked apart from the text, since a missing key can show as the key itself, which is not
        // empty.
        EXPECT_TRUE(PLocalization::Contains(PUTF8ToUTF16Lossy(key))) << key;
        EXPECT_NE(TableText(key), "") << key;
    }
}

TEST(FtpErrors, TextsByCode)
{
    const CString noReply;
    // Codes that share a key share the text.
    EXPECT_EQ(Utf8(GetFtpErrorText(FtpSetSize2, noReply, "h")),
              Utf8(GetFtpErrorText(FtpSetSize, noReply, "h")));
    EXPECT_EQ(Utf8(GetFtpErrorText(FtpAbortErr2, noReply, "h")),
              Utf8(GetFtpErrorText(FtpAbortErr, noReply, "h")));

    // Codes above 61 (and other numbers outside 0-61) show the unknown-error text.
    const std::string unknown = TableText("FtpUnknownErr");
    // A reply is passed along to show that it does not get into the text of these codes.
    for (int32_t code : {62, 63, 64, 65, 66, 67, 68, 100, -5})
        EXPECT_EQ(Utf8(GetFtpErrorText(code, CString(PStringCreate(u"reply")), "h")), unknown) << code;

    // A text naming the server gets the host name; a missing one shows "?".
    ASSERT_NE(TableText("FtpConnErr").find("%@"), std::string::npos);
    std::string connect = Utf8(GetFtpErrorText(FtpConnErr, noReply, "ftp.example.test"));
    EXPECT_NE(connect.find("ftp.example.test"), std::string::npos);
    EXPECT_EQ(connect.find('%'), std::string::npos);
    std::string noHost = Utf8(GetFtpErrorText(FtpConnErr, noReply, nullptr));
    EXPECT_NE(noHost.find('?'), std::string::npos);
    EXPECT_EQ(Utf8(GetFtpErrorText(FtpConnErr, noReply, "")), noHost);
}

TEST(FtpErrors, ReplyErrorShowsTheServersReply)
{
    CString reply(PStringCreate(u"550 No such file \u00e9"));
    EXPECT_EQ(Utf8(GetFtpErrorText(FtpReplyErr, reply, "h")), "550 No such file \xc3\xa9");
    // Never the localised text, not even for an empty reply.
    CString text = GetFtpErrorText(FtpReplyErr, CString(), "h");
    // A missing reply gives an empty string, not an absent one.
    EXPECT_TRUE(text.HasString());
    EXPECT_EQ(text.GetLength(), 0);
    EXPECT_EQ(Utf8(GetFtpErrorText(FtpReplyErr, CString(PStringCreate(u"")), "h")), "");
}

// Texts of a private table, to check how the host name takes its place.
class FtpErrorsFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the real name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/ftperrorsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        iFolder = pattern;
        iFile = iFolder + "/test.strings";
        FILE* f = std::fopen(iFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // One line per case: a %s, a %@, a percent sign that is plain text, and no percent sign.
        std::fputs("\"FtpConnErr\" = \"No route to %s.\";\n"
                   "\"FtpTimeoutErr\" = \"Timed out at %@.\";\n"
                   "\"FtpAuthErr\" = \"Failed 100% of the time\";\n"
                   "\"FtpSrvErr\" = \"No server\";\n",
                   f);
        std::fclose(f);
        ASSERT_TRUE(PLocalization::LoadFolder(iFolder));
    }
    void TearDown() override
    {
        std::remove(iFile.c_str());
        // rmdir removes only an empty folder, so the file has to go first.
        rmdir(iFolder.c_str());
        PLocalization::Reload();
    }

    std::string iFolder, iFile;
};

TEST_F(FtpErrorsFormatTest, HostTakesThePlaceOfPercentSOrObjectPlace)
{
    EXPECT_EQ(Utf8(GetFtpErrorText(FtpConnErr, CString(), "h1")), "No route to h1.");
    EXPECT_EQ(Utf8(GetFtpErrorText(FtpConnErr, CString(), nullptr)), "No route to ?.");
    EXPECT_EQ(Utf8(GetFtpErrorText(FtpTimeoutErr, CString(), "h2")), "Timed out at h2.");
    EXPECT_EQ(Utf8(GetFtpErrorText(FtpTimeoutErr, CString(), "")), "Timed out at ?.");
    // A text that is no usable format, or holds no "%", stands as it is.
    EXPECT_EQ(Utf8(GetFtpErrorText(FtpAuthErr, CString(), "h3")), "Failed 100% of the time");
    EXPECT_EQ(Utf8(GetFtpErrorText(FtpSrvErr, CString(), "")), "No server");
    // A key missing from the table shows the key itself.
    EXPECT_EQ(Utf8(GetFtpErrorText(FtpListErr, CString(), "h")), "FtpListErr");
}
