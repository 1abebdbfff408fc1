/*
 * Checks the listing entry and its 8-byte timestamp against values worked out by hand. The date
 * tests cover the memory layout, conversion to and from Unix seconds, the reading of short years
 * and local time in a pinned time zone. The entry tests go through construction, Set, Reset and
 * copying, and keep apart the raw name bytes, the display name and the attached object. The
 * dictionary tests build property values by hand and read them into an entry, with wrong types and
 * lengths among them.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "FileInfoClass.h"
#include "PropertyList.h"
#include "ScopedTimeZone.h"
#include "UTCDateTime.h"

using tarvo::foundation::PropertyValue;
namespace PropertyList = tarvo::foundation::PropertyList;

namespace {

PropertyValue::Bytes BytesOf(std::initializer_list<uint8_t> bytes)
{
    return PropertyValue::Bytes(bytes);
}

// The bytes go in without the terminating NUL, so the reader has to end the text itself.
PropertyValue DataOf(const char* text)
{
    return PropertyValue::Data(PropertyValue::Bytes(text, text + std::strlen(text)));
}

} // namespace

// --- UTCDateTime -------------------------------------------------------------

TEST(FileInfoUTCDateTime, HasThePlatformsEightByteLayout)
{
    // The fields take 2, 4 and 2 bytes without gaps. Default alignment would move lowSeconds to
    // offset 4 and grow the struct to 12 bytes, which would break code that copies the 8 bytes as
    // a block.
    EXPECT_EQ(sizeof(UTCDateTime), 8u);
    EXPECT_EQ(offsetof(UTCDateTime, highSeconds), 0u);
    EXPECT_EQ(offsetof(UTCDateTime, lowSeconds), 2u);
    EXPECT_EQ(offsetof(UTCDateTime, fraction), 6u);

    UTCDateTime t;
    t.highSeconds = 0x0102;
    t.lowSeconds = 0x03040506;
    t.fraction = 0x0708;
    uint8_t bytes[8];
    std::memcpy(bytes, &t, sizeof(bytes));
    // Each field is little-endian on its own: 0x0102 is stored as 02 01, and 0x03040506 as 06 05
    // 04 03.
    const uint8_t expected[8] = {0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x08, 0x07};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 8));
}

TEST(FileInfoUTCDateTime, CountsSecondsFrom1904)
{
    UTCDateTime epoch = UTCDateTimeFromUnixSeconds(0);
    EXPECT_EQ(epoch.highSeconds, 0);
    // From 1904 to 1970 there are 66 years with 17 leap days: 24107 days of 86400 seconds.
    EXPECT_EQ(epoch.lowSeconds, 2082844800u);
    EXPECT_EQ(UnixSecondsFromUTCDateTime(epoch), 0);

    // Beyond 32 bits of seconds since 1904 (after 2040) the high part is used.
    int64_t y2100 = 4102444800; // 2100-01-01 00:00:00 UTC
    UTCDateTime t = UTCDateTimeFromUnixSeconds(y2100);
    // 4102444800 + 2082844800 is 6185289600, which exceeds 2^32 once; the remaining 1890322304
    // goes into the low part.
    EXPECT_EQ(t.highSeconds, 1);
    EXPECT_EQ(UnixSecondsFromUTCDateTime(t), y2100);

    // One second before 1904 cannot be counted from there, so the result is the zero date and not
    // a wrapped number.
    EXPECT_TRUE(UTCDateTimeFromUnixSeconds(-kUTCDateTimeUnixOffset - 1).IsZero());
}

TEST(FileInfoUTCDateTime, YearMapping)
{
    // Below 50 the year counts from 2000, and from 50 to 1900 it is added to 1900, so 100 gives
    // 2000 and 1900 gives 3800. 1901 is the first value taken as a full year.
    struct Case {
        int32_t in, out;
    } cases[] = {{0, 2000},   {49, 2049},   {50, 1950},   {99, 1999},
                 {100, 2000}, {1900, 3800}, {1901, 1901}, {2024, 2024}};
    for (const Case& c : cases)
        EXPECT_EQ(MapListingYear(c.in), c.out) << c.in;
}

TEST(FileInfoUTCDateTime, MakeFromFieldsInUTC)
{
    // The fields are read as local time, so the zone is fixed to keep the expected numbers valid
    // on any machine.
    ScopedTimeZone zone("UTC");
    struct Case {
        SListingDate fields;
        int64_t unixSeconds;
    } cases[] = {
        {{49, 1, 1, 0, 0, 0}, 2493072000}, // two-digit 49 is 2049
        {{50, 1, 1, 0, 0, 0}, -631152000}, // two-digit 50 is 1950
        {{2024, 2, 29, 13, 14, 15}, 1709212455}, {{124, 2, 29, 13, 14, 15}, 1709212455}, // years since 1900
        {{2024, 0, 31, 0, 0, 0}, 1703980800}, // month 0: December of the year before
    };
    for (const Case& c : cases) {
        UTCDateTime t = MakeUTCDateTime(c.fields);
        EXPECT_EQ(UnixSecondsFromUTCDateTime(t), c.unixSeconds) << c.fields.year << "-" << c.fields.month;
        EXPECT_EQ(t.fraction, 0);
    }
}

TEST(FileInfoUTCDateTime, MakeFromFieldsReadsLocalTimeWithDaylightSaving)
{
    // The fields carry no daylight saving mark, so the offset has to come from the zone's rules
    // for that date.
    ScopedTimeZone zone("Europe/Berlin");
    // Summer: local 12:00 is 10:00 UTC; winter: local 12:00 is 11:00 UTC.
    EXPECT_EQ(UnixSecondsFromUTCDateTime(MakeUTCDateTime({2020, 7, 1, 12, 0, 0})), 1593597600);
    EXPECT_EQ(UnixSecondsFromUTCDateTime(MakeUTCDateTime({2020, 1, 1, 12, 0, 0})), 1577876400);
}

// --- FileInfoClass construction and editing ------------------------------------

TEST(FileInfoClass, DefaultsAndConstructors)
{
    FileInfoClass d;
    EXPECT_TRUE(d.iName == "");
    // An empty name is an allocated empty string, while a missing path is a null pointer. Code
    // that reads iPath has to allow for null.
    EXPECT_NE(d.iName.Value, nullptr);
    EXPECT_EQ(d.iPath.Value, nullptr);
    EXPECT_FALSE(d.HasDisplayName());
    // User and group default to a single space, the permissions to an empty string. Passing null
    // to a constructor gives the same values.
    EXPECT_STREQ(d.iUser.Get(), " ");
    EXPECT_STREQ(d.iGroup.Get(), " ");
    EXPECT_STREQ(d.iPerm.Get(), "");
    EXPECT_TRUE(d.iTime.IsZero());
    EXPECT_EQ(d.iAttrib, 0u);
    EXPECT_EQ(d.iSize, 0u);
    EXPECT_EQ(d.iFileNumber, 0u);
    EXPECT_EQ(d.iColor, 0u);
    EXPECT_EQ(d.iObject, nullptr);

    UTCDateTime t = UTCDateTimeFromUnixSeconds(1000);
    FileInfoClass remote("file.txt", 12, WENX_ATTR_LINK, t, nullptr, "staff", nullptr);
    EXPECT_STREQ(remote.iName.Value, "file.txt");
    // No display name was given; it is derived from the name, which works because the name is pure
    // ASCII.
    EXPECT_TRUE(remote.DisplayName() == PStringCreate(u"file.txt"));
    EXPECT_EQ(remote.iPath.Value, nullptr);
    EXPECT_STREQ(remote.iUser.Get(), " ");
    EXPECT_STREQ(remote.iGroup.Get(), "staff");
    EXPECT_STREQ(remote.iPerm.Get(), "");
    EXPECT_EQ(remote.iTime, t);

    FileInfoClass local("/tmp/a", "a", 5, 0, t, "-rw-r--r--", 4242);
    EXPECT_STREQ(local.iPath.Value, "/tmp/a");
    EXPECT_EQ(local.iFileNumber, 4242u);
    EXPECT_STREQ(local.iUser.Get(), " ");
    EXPECT_STREQ(local.iPerm.Get(), "-rw-r--r--");

    SListingDate fields{2021, 3, 4, 5, 6, 7};
    FileInfoClass parsed("p", 1, 0, &fields, "u", "g", "drwx------");
    EXPECT_EQ(parsed.iTime, MakeUTCDateTime(fields));
    // The cast selects the overload that takes listing fields. A null pointer there means no date,
    // which leaves the time at zero.
    FileInfoClass noDate("p", 1, 0, static_cast<const SListingDate*>(nullptr), "u", "g", nullptr);
    EXPECT_TRUE(noDate.iTime.IsZero());

    PStringRef display = PStringCreate(u"f\u00fcr");
    FileInfoClass named("f\xc3\xbcr", 1, 0, display, &fields, "u", "g");
    EXPECT_TRUE(named.DisplayName() == display);
    EXPECT_STREQ(named.iPerm.Get(), "");
    FileInfoClass named2("x", 1, 0, display, t, nullptr, nullptr);
    EXPECT_TRUE(named2.DisplayName() == display);
    EXPECT_EQ(named2.iTime, t);
}

TEST(FileInfoClass, SetDecodesTheNameAsAsciiOnly)
{
    FileInfoClass e;
    // The name's encoding is unknown at this point, so bytes above ASCII are kept as they are and
    // no display name is guessed from them.
    e.Set(nullptr, "caf\xc3\xa9", 1, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(e.iName.Value, "caf\xc3\xa9");
    EXPECT_FALSE(e.HasDisplayName());

    e.Set(nullptr, "plain", 1, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(e.DisplayName() == PStringCreate(u"plain"));

    // A null name empties iName and keeps the display name.
    e.SetColor(0x11223301);
    e.iFileNumber = 9;
    // Color, file number and object are filled here so that the checks below can show Set clearing
    // them.
    e.SetObject(std::make_shared<int>(1));
    e.Set("/p", nullptr, 2, 3, nullptr, "u", "g", "perm");
    EXPECT_STREQ(e.iName.Value, "");
    EXPECT_TRUE(e.DisplayName() == PStringCreate(u"plain"));
    EXPECT_STREQ(e.iPath.Value, "/p");
    EXPECT_EQ(e.iColor, 0u);
    EXPECT_EQ(e.iFileNumber, 0u);
    EXPECT_EQ(e.iObject, nullptr);
}

TEST(FileInfoClass, ResetKeepsTheTime)
{
    UTCDateTime t = UTCDateTimeFromUnixSeconds(123456);
    FileInfoClass e("/x", "x", 9, WENX_ATTR_FOLDER, t, "drwx", 7);
    e.SetDisplayName(PStringCreate(u"x"));
    e.SetObject(std::make_shared<int>(3));
    // Everything goes back to the defaults except the time, so a reused entry keeps its old date
    // until a new one is assigned.
    e.Reset();
    EXPECT_EQ(e.iTime, t);
    EXPECT_STREQ(e.iName.Value, "");
    EXPECT_EQ(e.iPath.Value, nullptr);
    EXPECT_FALSE(e.HasDisplayName());
    EXPECT_EQ(e.iAttrib, 0u);
    EXPECT_EQ(e.iSize, 0u);
    EXPECT_EQ(e.iFileNumber, 0u);
    EXPECT_STREQ(e.iUser.Get(), " ");
    EXPECT_EQ(e.iObject, nullptr);
}

TEST(FileInfoClass, CopiesShareTheAttachedObject)
{
    auto object = std::make_shared<std::string>("upload details");
    // Watches the object without owning it, so its count shows just the entries that hold it.
    std::weak_ptr<std::string> watch = object;
    auto* original = new FileInfoClass("a", 1, 0, UTCDateTime(), nullptr, nullptr, nullptr);
    original->SetObject(object);
    object.reset();

    FileInfoClass copy(*original);
    FileInfoClass assigned;
    assigned.SetObject(std::make_shared<int>(5));
    assigned = copy;
    // The original, the copy and the assigned entry hold it; the test's own pointer was released
    // above. The assignment also replaced the integer that the last one held before.
    EXPECT_EQ(watch.use_count(), 3);

    // From here the owners go one by one, from 3 to 2 to 1. Reset on the last holder has to
    // release the object too, or it would outlive the entries.
    delete original;
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(*static_cast<std::string*>(copy.GetObject().get()), "upload details");
    copy.SetObject(nullptr);
    EXPECT_FALSE(watch.expired());
    assigned.Reset();
    EXPECT_TRUE(watch.expired());
}

TEST(FileInfoClass, CopiesAreDeep)
{
    FileInfoClass a("/p/a", "a", 1, 0, UTCDateTime(), "perm", 3);
    FileInfoClass b(a);
    // Changes the copy's characters in place; with a shared buffer the original would change as
    // well.
    b.iName.SetAt(0, 'b');
    b.iPath.SetAt(1, 'q');
    EXPECT_STREQ(a.iName.Value, "a");
    EXPECT_STREQ(a.iPath.Value, "/p/a");
    EXPECT_NE(a.iName.Value, b.iName.Value);
}

TEST(FileInfoClass, PathSetters)
{
    FileInfoClass e;
    e.SetPath("/tmp/x");
    EXPECT_STREQ(e.iPath.Value, "/tmp/x");
    // Empty and null both clear the path to a null pointer, so an empty path string is not stored.
    e.SetPath("");
    EXPECT_EQ(e.iPath.Value, nullptr);
    e.SetPath("/y");
    e.SetPath(nullptr);
    EXPECT_EQ(e.iPath.Value, nullptr);

    e.SetPathFromCFString(PStringCreate(u"/tmp/\u00e9t\u00e9"));
    EXPECT_STREQ(e.iPath.Value, "/tmp/\xc3\xa9t\xc3\xa9");
    e.SetPathFromCFString(PStringCreate(u""));
    EXPECT_EQ(e.iPath.Value, nullptr);
    e.SetPathFromCFString(nullptr);
    EXPECT_EQ(e.iPath.Value, nullptr);
    // The limit is 2048 bytes with the terminator, so 2047 characters just fit. One more drops the
    // path completely: it is neither cut short nor left at its earlier value.
    e.SetPathFromCFString(PStringCreate(std::u16string(2047, u'a')));
    ASSERT_NE(e.iPath.Value, nullptr);
    EXPECT_EQ(e.iPath.GetLength(), 2047);
    e.SetPathFromCFString(PStringCreate(std::u16string(2048, u'a'))); // no room for the terminator
    EXPECT_EQ(e.iPath.Value, nullptr);
}

TEST(FileInfoClass, ColorWord)
{
    FileInfoClass e;
    EXPECT_FALSE(e.HasColor());
    uint32_t word = FileInfoClass::MakeColor(1.0, 0.5, 0.0);
    EXPECT_EQ(word, 0x007FFF01u); // set, red 255, green 127 (0.5 x 255 cut), blue 0
    EXPECT_EQ(word & 0xFF, 1u);
    EXPECT_EQ((word >> 8) & 0xFF, 255u);
    EXPECT_EQ((word >> 16) & 0xFF, 127u);
    EXPECT_EQ((word >> 24) & 0xFF, 0u);
    e.SetColor(word);
    EXPECT_TRUE(e.HasColor());
    EXPECT_EQ(e.GetColor(), word);
    // All three color bytes are full, but the low byte is 0 and that is the one that says a color
    // is set. This keeps black, 0x00000001, distinct from no color.
    e.SetColor(0xFFFFFF00);
    EXPECT_FALSE(e.HasColor());
}

// --- dictionary form -----------------------------------------------------------

TEST(FileInfoClassDictionary, ReadsEveryKeyWithExactBytes)
{
    PropertyValue dict = PropertyValue::MakeDictionary();
    dict.Set("pathN", PropertyValue::String("/home/u/\xc3\xa9.txt"));
    dict.Set("name", DataOf("\xe9.txt")); // server bytes, not UTF-8
    dict.Set("cname", PropertyValue::String("\xc3\xa9.txt"));
    // Numbers are stored as little-endian bytes: 24 01 02 00 reads as 0x00020124. Size and time
    // below follow the same rule.
    dict.Set("attrib", PropertyValue::Data(BytesOf({0x24, 0x01, 0x02, 0x00})));
    dict.Set("size", PropertyValue::Data(BytesOf({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01})));
    dict.Set("time", PropertyValue::Data(BytesOf({0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x08, 0x07})));
    dict.Set("user", DataOf("root"));
    dict.Set("group", DataOf("wheel"));
    dict.Set("perm", DataOf("lrwxrwxrwx"));

    // Through the binary stored form and back, as an archive would carry it.
    std::string stored;
    ASSERT_TRUE(PropertyList::Serialize(dict, PropertyList::Format::Binary, stored));
    PropertyValue parsed;
    ASSERT_TRUE(PropertyList::Parse(stored, parsed));

    FileInfoClass e(parsed);
    EXPECT_STREQ(e.iPath.Value, "/home/u/\xc3\xa9.txt");
    EXPECT_STREQ(e.iName.Value, "\xe9.txt");
    // This has to come from the "cname" key: the name's 0xE9 byte is not ASCII, so nothing could
    // be derived from it.
    EXPECT_TRUE(e.DisplayName() == PStringCreate(u"\u00e9.txt"));
    EXPECT_EQ(e.iAttrib, 0x00020124u);
    EXPECT_EQ(e.iSize, 0x0102030405060708u);
    EXPECT_EQ(e.iTime.highSeconds, 0x0102);
    EXPECT_EQ(e.iTime.lowSeconds, 0x03040506u);
    EXPECT_EQ(e.iTime.fraction, 0x0708);
    EXPECT_STREQ(e.iUser.Get(), "root");
    EXPECT_STREQ(e.iGroup.Get(), "wheel");
    EXPECT_STREQ(e.iPerm.Get(), "lrwxrwxrwx");
    EXPECT_EQ(e.iFileNumber, 0u);
}

TEST(FileInfoClassDictionary, LongDataIsCutShortDataFillsLowBytes)
{
    PropertyValue dict = PropertyValue::MakeDictionary();
    // Just the first four bytes count, giving 4, the folder attribute; the two FF bytes are
    // dropped.
    dict.Set("attrib", PropertyValue::Data(BytesOf({0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF})));
    // Two bytes fill the low end and the other six stay zero: 0x2710 is 10000.
    dict.Set("size", PropertyValue::Data(BytesOf({0x10, 0x27})));
    // The 01 lies at offset 2, the lowest byte of lowSeconds. The ninth and tenth bytes lie beyond
    // the struct and must not be copied.
    dict.Set("time", PropertyValue::Data(BytesOf({0, 0, 1, 0, 0, 0, 0, 0, 0xEE, 0xEE})));
    FileInfoClass e(dict);
    EXPECT_EQ(e.iAttrib, WENX_ATTR_FOLDER);
    EXPECT_EQ(e.iSize, 10000u);
    EXPECT_EQ(e.iTime.lowSeconds, 1u);
    EXPECT_EQ(e.iTime.fraction, 0);
}

TEST(FileInfoClassDictionary, WrongTypesAndNonDictionariesKeepDefaults)
{
    PropertyValue dict = PropertyValue::MakeDictionary();
    dict.Set("name", PropertyValue::String("not data"));
    dict.Set("cname", DataOf("not a string"));
    // A value of the wrong type is ignored, not converted: read as a number, this 4 would have
    // made the entry a folder.
    dict.Set("attrib", PropertyValue::Integer(4));
    dict.Set("pathN", PropertyValue::String(std::string(2048, 'p'))); // too long for a path
    FileInfoClass e(dict);
    EXPECT_STREQ(e.iName.Value, "");
    EXPECT_FALSE(e.HasDisplayName());
    EXPECT_EQ(e.iAttrib, 0u);
    EXPECT_EQ(e.iPath.Value, nullptr);
    EXPECT_STREQ(e.iUser.Get(), " ");

    // An entry built from something that is not a dictionary is simply a default one.
    for (const PropertyValue& notDict : {PropertyValue(), PropertyValue::MakeArray(), DataOf("x")}) {
        FileInfoClass d(notDict);
        EXPECT_STREQ(d.iName.Value, "");
        EXPECT_EQ(d.iPath.Value, nullptr);
        EXPECT_STREQ(d.iGroup.Get(), " ");
    }
}

TEST(FileInfoClass, PeekDisplayNameReadsItWhereItIsKept)
{
    struct Case {
        const char* name;
        const char16_t* display; // set after the name; null: none set
        bool has;
        bool ascii;
        std::u16string text; // when not ascii
    };
    // The last two rows differ in one point: a display name equal to the ASCII name is not kept
    // separately, while "shown" differs from "raw" and therefore is. Two bytes above ASCII with no
    // display name set leave nothing to peek at.
    const Case cases[] = {
        {"plain", nullptr, true, true, u""},
        {"caf\xc3\xa9", nullptr, false, false, u""},
        {"caf\xc3\xa9", u"caf\u00e9", true, false, u"caf\u00e9"},
        {"plain", u"plain", true, true, u""}, // the ASCII reading is not stored
        {"raw", u"shown", true, false, u"shown"},
    };
    for (const Case& c : cases) {
        FileInfoClass e(c.name, 0, 0, UTCDateTime(), nullptr, nullptr, nullptr);
        if (c.display) e.SetDisplayName(PStringCreate(std::u16string(c.display)));
        std::u16string_view text = u"x";
        // Both outputs start with wrong values, so the call has to write them. For an ASCII name
        // the text comes back empty and the flag sends the caller to iName.
        bool ascii = !c.ascii;
        EXPECT_EQ(e.PeekDisplayName(&text, &ascii), c.has) << c.name;
        if (!c.has) continue;
        EXPECT_EQ(ascii, c.ascii) << c.name;
        EXPECT_EQ(std::u16string(text), c.text) << c.name;
        // The full accessor has to agree with the peek: for ASCII the expected text is the name
        // widened byte by byte, otherwise the stored text.
        EXPECT_TRUE(e.DisplayName() ==
                    PStringCreate(c.ascii ? std::u16string(c.name, c.name + strlen(c.name)) : c.text))
            << c.name;
    }
}
