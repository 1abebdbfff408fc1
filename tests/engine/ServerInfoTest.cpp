/*
 * Checks how a CServerInfo record becomes a property dictionary and is read back, together with
 * its defaults, its copying and its packed proxy and firewall values. Most dictionary tests start
 * from FullRecord, write it with CreateDictionary and either inspect single entries or build a new
 * record from the result. ExpectSameRecord then compares the two field by field. The expected
 * bytes are spelled out because they are the stored format: changing one means that existing data
 * would be read differently. Two entries, listla and favorid, are written but not read back, and
 * several tests depend on that.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "CServerInfo.h"
#include "PasswordScrambler.h"
#include "PropertyList.h"

using tarvo::foundation::PropertyValue;
namespace PropertyList = tarvo::foundation::PropertyList;
using Bytes = PropertyValue::Bytes;

namespace {

// Leaves out the terminating zero, as the stored text does.
Bytes TextBytes(const char* text)
{
    return Bytes(text, text + std::strlen(text));
}

// Returns a reference into dict, so the dictionary must outlive its use. A missing key is reported
// as a test failure and yields empty bytes, which lets the remaining checks run.
const Bytes& DataAt(const PropertyValue& dict, const char* key)
{
    const PropertyValue* v = dict.Find(key);
    EXPECT_NE(v, nullptr) << key;
    EXPECT_TRUE(v && v->IsData()) << key;
    // Static because a reference to it is returned.
    static const Bytes none;
    return v ? v->AsData() : none;
}

// Returns a copy, so unlike DataAt its result does not depend on the dictionary staying alive.
std::string StringAt(const PropertyValue& dict, const char* key)
{
    const PropertyValue* v = dict.Find(key);
    EXPECT_TRUE(v && v->IsString()) << key;
    return v ? v->AsString() : std::string();
}

// A record with every field away from its default.
CServerInfo FullRecord()
{
    CServerInfo s;
    s.iName = PStringCreate(u"My server \u00e9");
    s.iAddr = "ftp.example.test:2121";
    s.iUser = "alice";
    s.iPass = "s3cr\xc3\xa9t pass";
    s.iAcct = "acct-7";
    s.iRemote = PStringCreate(u"/pub/\u00fcber");
    s.iLocal = "/home/alice/Downloads";
    s.iPassive = false;
    // Low byte 255 is the type and high byte 2 the sub-value, the one type for which GetFirewall
    // also hands out the sub-value.
    s.iFire = 0x02FF;
    s.iRemember = true;
    s.iUnicode = 0x00000201;
    s.iPercent = true;
    s.iKeepAlive = true;
    // Negative, so that the round trip also covers the sign.
    s.iKeepSec = -2;
    s.iListLa = true;
    s.iProxy = "proxy.test:8021@bob:pw";
    s.iIntValue = 0x1122334455667788;
    s.iGetFile = PStringCreate(u"readme.txt");
    s.iIcon = PStringCreate(u"PABServer");
    // Four different bytes make a wrong byte order visible; 0x01020304 must be stored as 04 03 02
    // 01.
    s.iIndex = 0x01020304;
    s.iLocalSet = true;
    s.iProtocol = PROTOCOL_S3;
    s.iSetPerm = true;
    // Octal: 0755 is 0x01ED, stored as ED 01.
    s.iPermVal = 0755;
    s.iShortName = PStringCreate(u"mine");
    s.iProtC = true;
    s.iHttpUrl = "https://files.example.test/";
    s.iOSType = 0x0A0B;
    return s;
}

// A field added to the record needs a line here and a non-default value in FullRecord, or its loss
// goes unnoticed. The address book object is left out, since the dictionary does not carry it.
void ExpectSameRecord(const CServerInfo& a, const CServerInfo& b)
{
    EXPECT_TRUE(a.iName == b.iName);
    // The XString fields are compared with the other record's raw pointer, which may be null, as
    // iLocal is in a default record.
    EXPECT_TRUE(a.iAddr == b.iAddr.Value);
    EXPECT_TRUE(a.iUser == b.iUser.Value);
    EXPECT_TRUE(a.iPass == b.iPass.Value);
    EXPECT_TRUE(a.iAcct == b.iAcct.Value);
    EXPECT_TRUE(a.iRemote == b.iRemote);
    EXPECT_TRUE(a.iLocal == b.iLocal.Value);
    EXPECT_EQ(a.iPassive, b.iPassive);
    EXPECT_EQ(a.iFire, b.iFire);
    EXPECT_EQ(a.iRemember, b.iRemember);
    EXPECT_EQ(a.iUnicode, b.iUnicode);
    EXPECT_EQ(a.iPercent, b.iPercent);
    EXPECT_EQ(a.iKeepAlive, b.iKeepAlive);
    EXPECT_EQ(a.iKeepSec, b.iKeepSec);
    EXPECT_EQ(a.iListLa, b.iListLa);
    EXPECT_TRUE(a.iProxy == b.iProxy.Value);
    EXPECT_EQ(a.iIntValue, b.iIntValue);
    EXPECT_TRUE(a.iGetFile == b.iGetFile);
    EXPECT_TRUE(a.iIcon == b.iIcon);
    EXPECT_EQ(a.iIndex, b.iIndex);
    EXPECT_EQ(a.iLocalSet, b.iLocalSet);
    EXPECT_EQ(a.iProtocol, b.iProtocol);
    EXPECT_EQ(a.iSetPerm, b.iSetPerm);
    EXPECT_EQ(a.iPermVal, b.iPermVal);
    EXPECT_TRUE(a.iShortName == b.iShortName);
    EXPECT_EQ(a.iProtC, b.iProtC);
    EXPECT_TRUE(a.iHttpUrl == b.iHttpUrl.Value);
    EXPECT_EQ(a.iOSType, b.iOSType);
}

// Goes through the serialized bytes, so a round trip also proves that the values survive storage
// and not just a copy in memory.
PropertyValue ThroughBinaryPlist(const PropertyValue& v)
{
    std::string stored;
    EXPECT_TRUE(PropertyList::Serialize(v, PropertyList::Format::Binary, stored));
    PropertyValue back;
    EXPECT_TRUE(PropertyList::Parse(stored, back));
    return back;
}

} // namespace

// Absent and empty are different defaults: iName has no string at all, iRemote has one of length
// 0, and iLocal is a null pointer. The dictionary writer treats these cases differently.
TEST(ServerInfo, Defaults)
{
    CServerInfo s;
    EXPECT_EQ(s.iABObject, nullptr);
    EXPECT_FALSE(s.iName.HasString());
    EXPECT_STREQ(s.iAddr.Value, "");
    EXPECT_STREQ(s.iPass.Value, "");
    // Fatal on failure, because the next line asks this string for its length.
    ASSERT_TRUE(s.iRemote.HasString());
    EXPECT_EQ(s.iRemote.GetLength(), 0);
    EXPECT_EQ(s.iLocal.Value, nullptr);
    EXPECT_TRUE(s.iPassive);
    EXPECT_EQ(s.iFire, 0);
    EXPECT_EQ(s.iUnicode, 0x08000100u);
    EXPECT_EQ(s.iKeepSec, 90);
    EXPECT_EQ(s.iPermVal, 18);
    EXPECT_EQ(s.iProtocol, PROTOCOL_FTP);
    EXPECT_EQ(s.iOSType, 1);
    EXPECT_FALSE(s.iShortName.HasString());
    EXPECT_TRUE(s.iGetFile.HasString());
    EXPECT_TRUE(s.iIcon.HasString());
}

TEST(ServerInfoDictionary, FixedWidthFieldsAreLittleEndianBytes)
{
    PropertyValue d = FullRecord().CreateDictionary();
    // One row per entry with a fixed width. For example, iFire 0x02FF becomes FF 02, and iKeepSec
    // -2 is 0xFFFE in 16 bits and becomes FE FF. The favorid row is zero although FullRecord sets
    // iIntValue, so that value is not what gets written.
    struct Case {
        const char* key;
        Bytes bytes;
    } cases[] = {
        {"passive", {0x00}},
        {"fire", {0xFF, 0x02}},
        {"remember", {0x01}},
        {"unicode", {0x01, 0x02, 0x00, 0x00}},
        {"percent", {0x01}},
        {"alive", {0x01}},
        {"keepsec", {0xFE, 0xFF}},
        {"listla", {0x01}},
        {"favorid", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"index", {0x04, 0x03, 0x02, 0x01}},
        {"localset", {0x01}},
        {"protocol", {0x0B, 0x00}},
        {"setperm", {0x01}},
        {"permval", {0xED, 0x01}},
        {"protc", {0x01}},
        {"OSType", {0x0B, 0x0A}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataAt(d, c.key), c.bytes) << c.key;

    PropertyValue defaults = CServerInfo().CreateDictionary();
    // 0x08000100 with the low byte first. In the same way 90 becomes 5A 00 and 18 becomes 12 00
    // below.
    EXPECT_EQ(DataAt(defaults, "unicode"), (Bytes{0x00, 0x01, 0x00, 0x08}));
    EXPECT_EQ(DataAt(defaults, "keepsec"), (Bytes{0x5A, 0x00}));
    EXPECT_EQ(DataAt(defaults, "permval"), (Bytes{0x12, 0x00}));
    EXPECT_EQ(DataAt(defaults, "passive"), (Bytes{0x01}));
}

TEST(ServerInfoDictionary, TextAndStringValues)
{
    CServerInfo s = FullRecord();
    PropertyValue d = s.CreateDictionary();
    // The UTF-16 names come out as UTF-8: U+00E9 turns into the two bytes C3 A9.
    EXPECT_EQ(StringAt(d, "name"), "My server \xc3\xa9");
    // The literal is split because a hex escape takes in all hex digits that follow; the b and e
    // of "ber" would become part of it.
    EXPECT_EQ(StringAt(d, "remote"), "/pub/\xc3\xbc"
                                     "ber");
    EXPECT_EQ(StringAt(d, "getfile"), "readme.txt");
    EXPECT_EQ(StringAt(d, "icon"), "PABServer");
    EXPECT_EQ(StringAt(d, "shortname"), "mine");
    EXPECT_EQ(DataAt(d, "addr"), TextBytes("ftp.example.test:2121")); // no terminator
    EXPECT_EQ(DataAt(d, "user"), TextBytes("alice"));
    EXPECT_EQ(DataAt(d, "localN"), TextBytes("/home/alice/Downloads"));
    EXPECT_EQ(DataAt(d, "proxy"), TextBytes("proxy.test:8021@bob:pw"));
    EXPECT_EQ(DataAt(d, "HttpUrl"), TextBytes("https://files.example.test/"));

    // Comparing whole sets catches a dropped key as well as an added one, so a new entry has to be
    // listed here.
    const std::set<std::string> allKeys = {
        "name",     "addr",    "user",     "pass",      "acc",     "remote",  "localN",
        "passive",  "fire",    "remember", "unicode",   "percent", "alive",   "keepsec",
        "listla",   "proxy",   "favorid",  "getfile",   "icon",    "index",   "localset",
        "protocol", "setperm", "permval",  "shortname", "protc",   "HttpUrl", "OSType"};
    std::set<std::string> written;
    for (const auto& [key, value] : d.AsDictionary())
        written.insert(key);
    EXPECT_EQ(written, allKeys);

    // Strings that are absent are not written; an absent local folder is empty data.
    PropertyValue defaults = CServerInfo().CreateDictionary();
    // The key itself is missing here, whereas the remote folder, which is empty but present, is
    // written as an empty string.
    EXPECT_EQ(defaults.Find("name"), nullptr);
    EXPECT_EQ(defaults.Find("shortname"), nullptr);
    EXPECT_EQ(StringAt(defaults, "remote"), "");
    EXPECT_TRUE(DataAt(defaults, "localN").empty());
}

TEST(ServerInfoDictionary, RoundTripKeepsTheRecord)
{
    CServerInfo original = FullRecord();
    // Set so that the null object checked on the restored record shows a value being left out, not
    // one that was never there.
    original.SetABObject(std::make_shared<int>(1));
    CServerInfo before = original;

    CServerInfo back(ThroughBinaryPlist(original.CreateDictionary()));
    ExpectSameRecord(original, before); // writing leaves the record unchanged

    EXPECT_EQ(back.iIntValue, 0); // not carried
    EXPECT_FALSE(back.iListLa);   // written only
    EXPECT_EQ(back.iABObject, nullptr);
    // Filled in by hand because the dictionary does not bring these two back; the full comparison
    // can then cover the remaining fields.
    back.iIntValue = original.iIntValue;
    back.iListLa = original.iListLa;
    ExpectSameRecord(back, original);

    // The default record adds cases that FullRecord lacks: names without a string and a null local
    // folder.
    CServerInfo defaults;
    CServerInfo defaultsBack(ThroughBinaryPlist(defaults.CreateDictionary()));
    ExpectSameRecord(defaultsBack, defaults);
}

TEST(ServerInfoDictionary, PasswordIsNeverWrittenInTheClear)
{
    CServerInfo s = FullRecord();
    PropertyValue d = s.CreateDictionary();
    // Refers into d, which therefore has to stay alive until the bytes have been copied on the
    // next line.
    const Bytes& pass = DataAt(d, "pass");
    std::string stored(pass.begin(), pass.end());
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0], '$');
    EXPECT_EQ(stored.find("s3cr"), std::string::npos);
    XString readable(stored.c_str());
    UnscramblePassword(readable);
    // The stored text is read back in two ways, by the scrambler directly and by the record's own
    // reader, and both must give the original.
    EXPECT_STREQ(readable.Value, s.iPass.Value);
    EXPECT_STREQ(CServerInfo(d).iPass.Value, s.iPass.Value);

    // References name a secret kept elsewhere and are kept as they are.
    for (const char* reference : {"mokt.secret|0123456789abcdef0123456789abcdef", "mokt.ssh_key|12"}) {
        // The reference is stored byte for byte, without the leading mark, and the reader must
        // hand it back without trying to unscramble it.
        s.iPass = reference;
        PropertyValue r = s.CreateDictionary();
        EXPECT_EQ(DataAt(r, "pass"), TextBytes(reference));
        EXPECT_STREQ(CServerInfo(r).iPass.Value, reference);
    }

    // Plain texts that look like stored forms still come back as they were.
    for (const char* tricky : {"$abc", "#hash", "*star", ""}) {
        // The first three begin with a mark that UnscramblePassword acts on. Stored unchanged,
        // they would be decoded on reading and come back as something else.
        s.iPass = tricky;
        EXPECT_STREQ(CServerInfo(s.CreateDictionary()).iPass.Value, tricky) << tricky;
    }

    // A password the scrambled form cannot carry exactly is left out rather
    // than written in the clear or damaged.
    // Every byte value once: one of them is the scrambler's key byte.
    std::string allBytes;
    // Starts at 1 because a zero would end the C string. The 255 bytes stay below the scrambler's
    // limit of 512, so the key byte and not the length is what makes this password unfit.
    for (int b = 1; b < 256; ++b)
        allBytes.push_back(static_cast<char>(b));
    s.iPass = allBytes.c_str();
    PropertyValue lossy = s.CreateDictionary();
    // The entry is still present but holds no bytes, and it reads back as an empty password.
    EXPECT_TRUE(DataAt(lossy, "pass").empty());
    EXPECT_STREQ(CServerInfo(lossy).iPass.Value, "");
    // 600 bytes exceed the 512 that the scrambler keeps; a cut password would be wrong without
    // anyone noticing, so none is stored.
    s.iPass = std::string(600, 'p').c_str();
    PropertyValue tooLong = s.CreateDictionary();
    EXPECT_TRUE(DataAt(tooLong, "pass").empty());
}

TEST(ServerInfoDictionary, AccountIsScrambledTheSameEachTime)
{
    CServerInfo s = FullRecord();
    // Copied into a value, not bound to a reference: the dictionary is a temporary and is gone at
    // the end of this statement.
    const Bytes first = DataAt(s.CreateDictionary(), "acc");
    const Bytes second = DataAt(s.CreateDictionary(), "acc");
    // An unchanged record has to give identical bytes, so saving it again does not look like a
    // change.
    EXPECT_EQ(first, second);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0], '$');
    // Scrambling works on the stored form; the record in use keeps its readable account.
    EXPECT_STREQ(s.iAcct.Value, "acct-7");

    // An account text stored in the clear by an older writer reads as it is.
    PropertyValue d = PropertyValue::MakeDictionary();
    // Has no leading mark, which is how the reader tells clear text from a scrambled form.
    d.Set("acc", PropertyValue::Data(TextBytes("plainacct")));
    EXPECT_STREQ(CServerInfo(d).iAcct.Value, "plainacct");
}

TEST(ServerInfoDictionary, ReaderKeepsDefaultsForMissingOrMistypedValues)
{
    CServerInfo defaults;
    PropertyValue unknown = PropertyValue::MakeDictionary();
    // A key that the reader does not know is ignored and does not disturb the other fields.
    unknown.Set("colour", PropertyValue::String("blue"));
    ExpectSameRecord(CServerInfo(unknown), defaults);
    // A value that is not a dictionary at all, empty here and an array on the next line, gives a
    // default record instead of an error.
    ExpectSameRecord(CServerInfo(PropertyValue()), defaults);
    ExpectSameRecord(CServerInfo(PropertyValue::MakeArray()), defaults);

    PropertyValue wrong = PropertyValue::MakeDictionary();
    // Each entry has a known key but the wrong kind of value. The reader does not convert: the
    // integer 5 for keepsec leaves the default of 90.
    wrong.Set("passive", PropertyValue::String("no"));
    wrong.Set("name", PropertyValue::Data(TextBytes("data, not a string")));
    wrong.Set("addr", PropertyValue::String("string, not data"));
    wrong.Set("keepsec", PropertyValue::Integer(5));
    CServerInfo w(wrong);
    EXPECT_TRUE(w.iPassive);
    EXPECT_FALSE(w.iName.HasString());
    EXPECT_STREQ(w.iAddr.Value, "");
    EXPECT_EQ(w.iKeepSec, 90);

    PropertyValue listla = PropertyValue::MakeDictionary();
    // Both entries are well formed, so the unchanged fields show that the reader passes over these
    // keys on purpose and not because of a bad value.
    listla.Set("listla", PropertyValue::Data({1}));
    listla.Set("favorid", PropertyValue::Data({1, 2, 3, 4, 5, 6, 7, 8}));
    CServerInfo l(listla);
    EXPECT_FALSE(l.iListLa);
    EXPECT_EQ(l.iIntValue, 0);
}

TEST(ServerInfoDictionary, ShortDataFillsLowBytesLongDataIsCut)
{
    PropertyValue d = PropertyValue::MakeDictionary();
    // One byte for a 16-bit field: it fills the low half, and the high half keeps the default of
    // 0.
    d.Set("fire", PropertyValue::Data({0x03}));
    // Replaces just the lowest byte of the default: 0x08000100 becomes 0x08000105.
    d.Set("unicode", PropertyValue::Data({0x05}));
    // Six bytes for a 32-bit field: the first four give 1 and the two FF bytes are dropped.
    d.Set("index", PropertyValue::Data({0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF}));
    d.Set("protocol", PropertyValue::Data({0x01, 0x00, 0x09}));
    // The first byte alone decides; the 1 behind it must not turn the flag back on.
    d.Set("passive", PropertyValue::Data({0x00, 0x01}));
    CServerInfo s(d);
    EXPECT_EQ(s.iFire, 0x0003);
    EXPECT_EQ(s.GetFirewall(), 3);
    EXPECT_EQ(s.iUnicode, 0x08000105u); // the default's high bytes stay
    EXPECT_EQ(s.iIndex, 1);
    EXPECT_EQ(s.iProtocol, PROTOCOL_SFTP);
    EXPECT_FALSE(s.iPassive);
}

TEST(ServerInfo, CopiesShareTheAddressBookObject)
{
    auto node = std::make_shared<std::string>("entry");
    // Observes the object without owning it, so use_count shows the owners alone.
    std::weak_ptr<std::string> watch = node;
    CServerInfo a;
    a.SetABObject(node);
    // Drops the test's own hold; from here on the object lives through the records.
    node.reset();
    {
        CServerInfo b(a);
        CServerInfo c;
        c = a;
        // The three owners are a, the copy-constructed b and the assigned c; a copy of the object
        // itself would leave this count at 1.
        EXPECT_EQ(watch.use_count(), 3);
        EXPECT_EQ(b.GetABObject(), a.GetABObject());
    }
    EXPECT_EQ(watch.use_count(), 1);
    // Setting null gives up the last hold, so the object is destroyed at once.
    a.SetABObject(nullptr);
    EXPECT_TRUE(watch.expired());
}

TEST(ServerInfo, ProxyText)
{
    // The host ends at the first @ and the user at the first colon after it. So "host@a@b:c" gives
    // host, a@b and c, and "bob:pw:more" gives the password pw:more, while a colon before the @
    // stays in the host as its port. Both separators are needed, but the parts may be empty.
    struct Case {
        const char* proxy;
        bool ok;
        const char *host, *user, *pass;
    } cases[] = {
        {"proxy.test@bob:pw", true, "proxy.test", "bob", "pw"},
        {"proxy.test:8021@bob:pw:more", true, "proxy.test:8021", "bob", "pw:more"},
        {"@bob:pw", true, "", "bob", "pw"},
        {"host@:", true, "host", "", ""},
        {"host@a@b:c", true, "host", "a@b", "c"},
        {"host:21", false, nullptr, nullptr, nullptr},
        {"host@bob", false, nullptr, nullptr, nullptr},
        {"", false, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        CServerInfo s;
        s.iProxy = c.proxy;
        // The marker text shows whether a failed parse has written to the host, so a caller can
        // keep a preset value there.
        XString host("untouched"), user("untouched"), pass("untouched");
        EXPECT_EQ(s.GetProxy(host, user, pass), c.ok) << c.proxy;
        if (c.ok) {
            EXPECT_STREQ(host.Value, c.host) << c.proxy;
            EXPECT_STREQ(user.Value, c.user) << c.proxy;
            EXPECT_STREQ(pass.Value, c.pass) << c.proxy;
        } else {
            EXPECT_STREQ(host.Value, "untouched");
        }
    }

    CServerInfo s;
    // A null part is written as empty text while both separators stay, so the result still has the
    // form that GetProxy accepts.
    s.SetProxy("gate:8080", "bob", nullptr);
    EXPECT_STREQ(s.iProxy.Value, "gate:8080@bob:");
    s.SetProxy(nullptr, nullptr, nullptr);
    EXPECT_STREQ(s.iProxy.Value, "@:");
}

TEST(ServerInfo, FirewallWord)
{
    // The type goes into the low byte and the sub-value into the high byte: 255 + 2 * 256 =
    // 0x02FF.
    EXPECT_EQ(MakeFirewallValue(255, 2), 0x02FF);
    EXPECT_EQ(MakeFirewallValue(3, 0), 0x0003);
    // The parts are not cut to a byte each before they are joined: 0x10200 and 0x1FF combine to
    // 0x103FF, and only then are the upper bits lost. The ninth bit of the type thus ends up in
    // the sub-value, turning 2 into 3.
    EXPECT_EQ(MakeFirewallValue(0x1FF, 0x102), 0x03FF); // cut to 16 bits

    CServerInfo s;
    s.SetFire(0x02FF);
    // A value that a stored sub-value byte cannot have, so it shows whether GetFirewall wrote to
    // it.
    int sub = -1;
    EXPECT_EQ(s.GetFirewall(&sub), 255);
    EXPECT_EQ(sub, 2);

    // The high byte is set here as well, yet the type is read from the low byte alone and the
    // sub-value is not reported.
    s.SetFire(0x0203);
    sub = -1;
    EXPECT_EQ(s.GetFirewall(&sub), 3);
    EXPECT_EQ(sub, -1); // left untouched for a type other than 255
    EXPECT_EQ(s.GetFirewall(), 3);

    // Packs both parts the way MakeFirewallValue does: 7 in the high byte and 255 in the low byte.
    s.SetFirewall(255, 7);
    EXPECT_EQ(s.iFire, 0x07FF);
}
