#include "EngineBridges.h"
#include "OverwriteQuestion.h"
#include "ServerURL.h"
#include "UTCDateTime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string S(const XString& x)
{
    return x.Value != nullptr ? x.Value : "<null>";
}

struct UrlCase {
    const char* text;
    uint8_t protocolIn;
    bool result;
    uint8_t protocol;
    const char* host;
    const char* user;
    const char* password;
    const char* port;
    const char* path;
};

class UrlDecompose : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlDecompose, SplitsIntoItsParts)
{
    const UrlCase& c = GetParam();
    XString host, user, password, path, port;
    uint8_t protocol = c.protocolIn;
    ASSERT_EQ(DecomposeServerUrl(c.text, &host, &protocol, &user, &password, &path, &port), c.result);
    EXPECT_EQ(protocol, c.protocol);
    EXPECT_EQ(S(host), c.host);
    EXPECT_EQ(S(user), c.user);
    EXPECT_EQ(S(password), c.password);
    EXPECT_EQ(S(port), c.port);
    EXPECT_EQ(S(path), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Url, UrlDecompose,
    ::testing::Values(
        UrlCase{"ftp://user:secret@ftp.example.org:2121/pub/dir", 1, true, 0, "ftp.example.org", "user",
                "secret", "2121", "pub/dir"},
        UrlCase{"sftp://me@host.example/home/me", 0, true, 1, "host.example", "me", "", "", "home/me"},
        // Without a scheme the incoming protocol chooses the prefix.
        UrlCase{"host.example", 1, true, 1, "host.example", "", "", "", ""},
        UrlCase{"host.example", 0, true, 0, "host.example", "", "", "", ""},
        UrlCase{"host.example:21/incoming/", 0, true, 0, "host.example", "", "", "21", "incoming/"},
        UrlCase{"ftp://host.example", 0, true, 0, "host.example", "", "", "", ""},
        // Escapes are decoded in every part the URL reader returns.
        UrlCase{"ftp://us%40er:p%3Ass@h.example/a%20b", 0, true, 0, "h.example", "us@er", "p:ss", "", "a b"},
        // A space makes the text no URL: the fallback still splits it.
        UrlCase{"ftp://user:pa ss@host.example:21/dir/file", 0, true, 0, "host.example", "user", "pa ss",
                "21", "dir/file"},
        // The fallback keeps the protocol that the prefix named.
        UrlCase{"sftp://user:pa ss@host.example:22/x", 0, true, 1, "host.example", "user", "pa ss", "22",
                "x"},
        // The fallback decodes host, user and path but not the password.
        UrlCase{"ftp://a%20b:p%20w d@host.example/my%20dir", 0, true, 0, "host.example", "a b", "p%20w d", "",
                "my dir"},
        // An escaped NUL in any part, or no host before the path, is no
        // address: nothing is guessed from it.
        UrlCase{"ftp://host.example/pub%00/x", 0, false, 0, "ftp://host.example/pub%00/x", "", "", "", ""},
        UrlCase{"ftp://us%00er:pw@host.example/", 0, false, 0, "ftp://us%00er:pw@host.example/", "", "", "",
                ""},
        UrlCase{"ftp://user:p%00w@host.example/", 0, false, 0, "ftp://user:p%00w@host.example/", "", "", "",
                ""},
        UrlCase{"ftp://ho%00st.example/", 0, false, 0, "ftp://ho%00st.example/", "", "", "", ""},
        UrlCase{"ftp://user:pa ss@host.example/a%00", 0, false, 0, "ftp://user:pa ss@host.example/a%00", "",
                "", "", ""},
        UrlCase{"ftp:///pub", 0, false, 0, "ftp:///pub", "", "", "", ""},
        UrlCase{"sftp:///home/me", 0, false, 1, "sftp:///home/me", "", "", "", ""}));

TEST(UrlDecompose, NullTextAndMissingOutputs)
{
    uint8_t protocol = 0;
    EXPECT_FALSE(DecomposeServerUrl(nullptr, nullptr, &protocol, nullptr, nullptr, nullptr, nullptr));
    // Every output is optional, the protocol too.
    EXPECT_TRUE(
        DecomposeServerUrl("ftp://u:p@h.example/x", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    XString host;
    EXPECT_TRUE(DecomposeServerUrl("h.example", &host, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(S(host), "h.example");
}

TEST(UrlSplitAddress, FallbackWithoutPrefix)
{
    XString host, user, password, path, port;
    uint8_t protocol = 1;
    SplitServerAddress("me@files.example/a/b", &host, &protocol, &user, &password, &path, &port);
    EXPECT_EQ(protocol, 0);
    EXPECT_EQ(S(host), "files.example");
    EXPECT_EQ(S(user), "me");
    EXPECT_EQ(S(password), "");
    EXPECT_EQ(S(port), "");
    EXPECT_EQ(S(path), "a/b");
}

TEST(UrlWithoutUserInfo, TheAddressIsRebuiltFromItsPartsWithoutUserOrPassword)
{
    const std::pair<const char*, const char*> cases[] = {
        // Nothing to take away: the text as it stands.
        {"", ""},
        {"ftp.example.test:2121", "ftp.example.test:2121"},
        {"https://dav.example.test", "https://dav.example.test"},
        {"https://h:8080/files/joe@example.test/?a=b@c#d@e",
         "https://h:8080/files/joe@example.test/?a=b@c#d@e"},
        {"h:8080/a@b", "h:8080/a@b"},
        // User information goes, user and password alike, in every scheme.
        {"https://u:pw@h/p", "https://h/p"},
        {"https://u@h/p", "https://h/p"},
        {"davs://u:pw@h:8443", "davs://h:8443"},
        {"sftp://u:p%2Fw%3F%23@h/x?y#z", "sftp://h/x?y#z"},
        {"https://u:pw@[::1]:8080/x", "https://[::1]:8080/x"},
        {"u:pw@h:21/pub", "h:21/pub"},
        {"u;type=a:pw@h", "h"},
        // A password that is no URL's: nothing before the last '@' stays.
        {"https://u:p/w@h/x", "https://h/x"},
        {"https://u:p?w@h/x", "https://h/x"},
        {"https://u:p#w@h/x", "https://h/x"},
        {"http://u:p@w@h/", "http://h/"},
        {"https://u:p w@h/x", "https://h/x"},
        {"u:p/w?x#y@h", "h"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(AddressWithoutUserInfo(in), out) << in;
}

class FixedPreferences : public IEngineProvider {
public:
    FixedPreferences(char16_t separator, char16_t unit) : iSeparator(separator), iUnit(unit) {}
    char16_t ThSep() const override { return iSeparator; }
    char16_t ByteUnitLetter() const override { return iUnit; }

private:
    char16_t iSeparator;
    char16_t iUnit;
};

class OverwriteRecordTest : public ::testing::Test {
protected:
    void SetUp() override { iPrevious = InstallEngineProvider(&iPrefs); }
    void TearDown() override { InstallEngineProvider(iPrevious); }

    FixedPreferences iPrefs{u',', u'B'};
    IEngineProvider* iPrevious = nullptr;
};

TEST_F(OverwriteRecordTest, ByteCountsAreGroupedByThree)
{
    EXPECT_EQ(FormatByteCount(1234567).Text(), u"1,234,567 B");
    EXPECT_EQ(FormatByteCount(0).Text(), u"0 B");
    EXPECT_EQ(FormatByteCount(999).Text(), u"999 B");
    EXPECT_EQ(FormatByteCount(1000).Text(), u"1,000 B");
    EXPECT_EQ(FormatByteCount(18446744073709551615ull).Text(), u"18,446,744,073,709,551,615 B");

    FixedPreferences other(u'.', u'o');
    InstallEngineProvider(&other);
    EXPECT_EQ(FormatByteCount(65536).Text(), u"65.536 o");
    InstallEngineProvider(&iPrefs);
}

TEST_F(OverwriteRecordTest, RecordReadsBackWithItsKind)
{
    UTCDateTime t1 = UTCDateTimeFromUnixSeconds(1236236649);
    UTCDateTime t2 = UTCDateTimeFromUnixSeconds(1600000000);
    CString name(PStringCreate(u"report.pdf"));

    struct {
        uint32_t kind;
        const char16_t* letter;
        int32_t readBack;
    } kinds[] = {{1, u"D", 1}, {2, u"U", 2}, {3, u"L", 3}, {4, u"R", 4},
                 {5, u"A", 5}, {7, u"A", 5}, {0, u"A", 5}};
    for (const auto& k : kinds) {
        std::optional<COverwriteRecord> record = MakeOverwriteRecord(name, 1234567, 10, t1, t2, k.kind);
        ASSERT_TRUE(record.has_value());
        ASSERT_EQ(record->size(), 6u);
        EXPECT_EQ((*record)[5].Text(), k.letter);

        CString n, s1, s2, d1, d2;
        int32_t kind = 0;
        ASSERT_TRUE(ReadOverwriteRecord(&*record, &n, &s1, &s2, &d1, &d2, &kind));
        EXPECT_EQ(kind, k.readBack);
        EXPECT_EQ(n.Text(), u"report.pdf");
        EXPECT_EQ(s1.Text(), u"1,234,567 B");
        EXPECT_EQ(s2.Text(), u"10 B");
        EXPECT_EQ(d1, FormatRecordDate(t1));
        EXPECT_EQ(d2, FormatRecordDate(t2));
        EXPECT_NE(d1, d2);
    }
}

TEST_F(OverwriteRecordTest, DatesShowLocalDateAndTime)
{
    SListingDate fields;
    fields.year = 2009;
    fields.month = 3;
    fields.day = 5;
    fields.hour = 7;
    fields.minute = 4;
    fields.second = 9;
    std::string text = PStringToUTF8(FormatRecordDate(MakeUTCDateTime(fields)).Get());
    EXPECT_NE(text.find("2009"), std::string::npos) << text;
    EXPECT_NE(text.find("07:04:09"), std::string::npos) << text;
}

TEST_F(OverwriteRecordTest, ReadingRefusesShortRecordsAndFillsAbsentElements)
{
    CString n;
    int32_t kind = 0;
    EXPECT_FALSE(ReadOverwriteRecord(nullptr, &n, nullptr, nullptr, nullptr, nullptr, &kind));
    COverwriteRecord shortRecord(5, CString(PStringCreate(u"x")));
    EXPECT_FALSE(ReadOverwriteRecord(&shortRecord, &n, nullptr, nullptr, nullptr, nullptr, &kind));

    COverwriteRecord record(6); // six absent texts
    record[5] = CString(PStringCreate(u"U"));
    CString s1;
    ASSERT_TRUE(ReadOverwriteRecord(&record, &n, &s1, nullptr, nullptr, nullptr, &kind));
    EXPECT_EQ(n.Text(), u"?");
    EXPECT_EQ(s1.Text(), u"?");
    EXPECT_EQ(kind, 2);
}

} // namespace
