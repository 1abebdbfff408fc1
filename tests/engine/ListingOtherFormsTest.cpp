// Listing lines as servers send them beyond the common forms: dates in
// numeric, day-first, foreign and CJK forms, owner and group columns that are
// missing or glued to the size, device numbers, lines without a readable
// date, DOS four-digit years and VMS columns in other orders.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "CFileInfoList.h"
#include "FileInfoClass.h"
#include "ListingDateReader.h"
#include "ListingParser.h"
#include "TextConversion.h"

namespace {

// Month counts from 1 here but from 0 in tm, and tm_year counts from 1900. With tm_isdst at -1,
// mktime itself finds out whether summer time applies on that day.
int64_t LocalSeconds(int year, int month, int day, int hour = 12)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

// Expected times hold the numbers just as the line shows them, with no shift for a time zone:
// "03:26" is hour 3, minute 26.
UTCDateTime Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return MakeUTCDateTime({year, month, day, hour, minute, second});
}

// One line through the automatic style choice, listed on 1 March 2026 at
// noon; the entry, or null when the line gave none.
struct OneLine {
    // Each line gets a parser and a list of its own, so the style chosen for one line cannot
    // influence the next. Hidden entries and links are shown, so that no line vanishes because of
    // a setting, and the fixed time makes dates without a year come out the same on every run.
    explicit OneLine(const std::string& line)
    {
        SListingSettings s;
        s.showHidden = true;
        s.showLinks = true;
        s.converter = GetUTF8ReaderConverter();
        s.now = LocalSeconds(2026, 3, 1);
        parser.iSettings = s;
        parser.ParseListing(line.c_str(), &list);
        int32_t index = 0;
        if (!list.GetNext(&entry, &index)) entry = nullptr;
    }
    std::string Display() const
    {
        const CString display = entry->DisplayName();
        return display.GetXString().Value ? display.GetXString().Value : "";
    }
    ListingParser parser;
    CFileInfoList list;
    // Points into list and is valid only as long as this object. It is the first entry only;
    // ExpectEntries checks the count to catch further ones.
    FileInfoClass* entry = nullptr;
};

// A null user or group is not checked at all, while "" demands that the column was found to be
// missing. Size is 0 for folders, whatever number their line shows: "4096" before notas_servico is
// expected as 0.
struct Case {
    const char* line;
    const char* name; // the display name
    uint64_t size;
    UTCDateTime time; // zero: no date
    const char* user = nullptr;
    const char* group = nullptr;
};

// A line without an entry ends the whole loop through ASSERT_NE, so the cases after it are not
// run. The trace puts the listing line into each failure message.
void ExpectEntries(const Case* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.line);
        OneLine f(c.line);
        ASSERT_NE(f.entry, nullptr);
        EXPECT_EQ(f.list.GetCount(), 1);
        EXPECT_EQ(f.Display(), c.name);
        EXPECT_EQ(f.entry->iSize, c.size);
        EXPECT_EQ(f.entry->iTime, c.time);
        if (c.user) {
            EXPECT_STREQ(f.entry->iUser.Get(), c.user);
        }
        if (c.group) {
            EXPECT_STREQ(f.entry->iGroup.Get(), c.group);
        }
    }
}

// The year is worked out only when the line has a time instead of one. "3 29 03:26" would be 29
// March 2026, later than tomorrow, so it becomes 2025. "2 15:13" in March is tomorrow and stays in
// 2026, although it lies more than a day after noon on 1 March. In "29 Jul 02:27 2014 Invoices"
// the time has already settled the date, so 2014 belongs to the name.
TEST(ListingOtherForms, UnixDatesInNumericDayFirstForeignAndCjkForms)
{
    // A date given with a time and later than tomorrow (2 March 2026) is of 2025.
    const Case cases[] = {
        {"-rw-r--r--   1 root other   531 3 29 03:26 numeric month", "numeric month", 531,
         Date(2025, 3, 29, 3, 26)},
        {"-rw-r----- 1 neeme neeme 346 2005-04-08 11:22 services.vsp", "services.vsp", 346,
         Date(2005, 4, 8, 11, 22)},
        {"drwxrwxrwx 2 root root  4096 2012-02-07 00:31 notas_servico", "notas_servico", 0,
         Date(2012, 2, 7, 0, 31)},
        {"-rw-r--r-- 1 root other 531 09-26 2000 month day", "month day", 531, Date(2000, 9, 26)},
        {"-rw-r--r-- 1 root other 531 02-26 13:45 month day time", "month day time", 531,
         Date(2026, 2, 26, 13, 45)},
        {"-r-xr-xr-x 2 root other 2235 1999/10/12 17:12 slashed", "slashed", 2235,
         Date(1999, 10, 12, 17, 12)},
        {"-r-xr-xr-x 2 root other 2235 24-04-2003 17:12 day first", "day first", 2235,
         Date(2003, 4, 24, 17, 12)},
        {"-r-xr-xr-x 2 root root  96 2004.07.15   dotted file", "dotted file", 96, Date(2004, 7, 15)},
        {"-r-xr-xr-x 2 owner group 4512 01-jun-99 short month", "short month", 4512, Date(1999, 6, 1)},
        {"dr-xr-xr-x 2 root other 2235 26. Juli, 20:10 german dir", "german dir", 0,
         Date(2025, 7, 26, 20, 10)},
        {"-r-xr-xr-x 2 root other 2235 2.   Okt.  2003 german file", "german file", 2235, Date(2003, 10, 2)},
        {"drwxr-xr-x 6 user sys 1024 30. Jan., 12:40 localized", "localized", 0, Date(2026, 1, 30, 12, 40)},
        {"dr-xr-xr-x 2 root other 2235 szept 26 20:10 hungarian", "hungarian", 0, Date(2025, 9, 26, 20, 10)},
        {"drwxr-xr-x 3 user group 512 01 oct 2004 day month", "day month", 0, Date(2004, 10, 1)},
        {"-rwxrwxr-x 1 ftp ftp 123 23 \xD0\xBC\xD0\xB0\xD0\xB9 2011 utf8", "utf8", 123, Date(2011, 5, 23)},
        {"-rwxrwxr-x 1 ftp ftp 123 19 \xEE\xEA\xF2 2011 cp1251", "cp1251", 123, Date(2011, 10, 19)},
        {"-rwxrwxr-x 1 ftp ftp 123 19 \xCF\xCB\xD4 2011 koi8", "koi8", 123, Date(2011, 10, 19)},
        {"-rwxr-xr-x 2 user group 4096 3\xE6\x9C\x88 2 15:13 zxbox", "zxbox", 4096, Date(2026, 3, 2, 15, 13)},
        {"-rwxr-xr-x 2 user group 4096 3\xE6\x9C\x88 2\xE6\x97\xA5 2003\xE5\xB9\xB4 japanese", "japanese",
         4096, Date(2003, 3, 2)},
        {"-rw-r--r--   1 root   sys   8473  4\x8C\x8E 18\x93\xFA 2003\x94N shift-jis", "shift-jis", 8473,
         Date(2003, 4, 18)},
        {"drwxr-xr-x   5 root  sys  512 2005\xEB\x85\x84  1\xEC\x9B\x94  6\xEC\x9D\xBC korean", "korean", 0,
         Date(2005, 1, 6)},
        {"-rwxrwxrwx   1 root     staff          0 2003   3\xED\xEF 20 year first", "year first", 0,
         Date(2003, 3, 20)},
        {"-rwxr-xr-x    1 user group        9 Oct 08, 2002 09:47 vshell", "vshell", 9,
         Date(2002, 10, 8, 9, 47)},
        {"drwxrwxrwx   1 0        0               0 29 Jul 02:27 2014 Invoices", "2014 Invoices", 0,
         Date(2025, 7, 29, 2, 27)},
        {"-rw-------      1  99999999 0              3 Feb  4 24:00 midnight", "midnight", 3,
         Date(2026, 2, 5)},
    };
    // Some month names arrive in single-byte or CJK encodings that are not valid UTF-8, so they
    // have to be recognised from their raw bytes. A time of 24:00 rolls over to the next day: "Feb
    // 4 24:00" is expected as 5 February at 0:00.
    ExpectEntries(cases, sizeof cases / sizeof cases[0]);
}

// The columns are found from the date backwards: the number just before it is the size, and what
// stands further left is owner and group. That is why a group name with spaces, or a first column
// that is no permission string, does no harm.
TEST(ListingOtherForms, UnixColumnsMissingGluedOrOutOfPlace)
{
    // "longgroup123456" is split where the digits begin, into group and size. "33.5k" is 33.5 *
    // 1024 = 34304 bytes. The pair "109,767" is a device number and not a size, so the size is 0.
    // In "incomingFeb" the month has to be cut from the end of the group column.
    const Case cases[] = {
        {"-r-xr-xr-x longowner longgroup123456 Feb 12 17:20 concat", "concat", 123456,
         Date(2026, 2, 12, 17, 20), "longowner", "longgroup"},
        {"-r--r--r-- 0125039 12 Nov 11 2005 noownergroup", "noownergroup", 12, Date(2005, 11, 11), "", ""},
        {"-rw-r--r--   1 root     other  33.5k Oct 5 2021 named size", "named size", 34304, Date(2021, 10, 5),
         "root", "other"},
        {"crw-------   1 root     sys      109,767 Jul  2  2004 pci@1c,600000:devctl", "pci@1c,600000:devctl",
         0, Date(2004, 7, 2), "root", "sys"},
        {"crw-rw-rw-   1 root     root       1,   3 Jan  1  2020 null", "null", 0, Date(2020, 1, 1)},
        {"-C--E-----FTP B BCC3I1       7670  1294495 Jan 13 07:42 conent", "conent", 1294495,
         Date(2026, 1, 13, 7, 42)},
        {"gar bage    1 ftp      ftp           528 Nov 01  2007 README", "README", 528, Date(2007, 11, 1)},
        {"lrw-rw-rw-   1 user     group         542 /t11/member/incomingFeb  8  2007 Shortcut to "
         "incoming.lnk -> "
         "/t11/member/incoming",
         "Shortcut to incoming.lnk", 542, Date(2007, 2, 8), "user", "group"},
        {"-rw-r--r--   1 ftp      group with spaces in it   83853 Jan 22  2001 spaced.tar.gz",
         "spaced.tar.gz", 83853, Date(2001, 1, 22)},
    };
    ExpectEntries(cases, sizeof cases / sizeof cases[0]);
}

// Two situations are told apart. Text that has the shape of a date but no valid value, such as
// "Foo 5 2019" or month 30, is skipped, and the entry gets a zero time. Text without that shape,
// such as "no date here" or "3.14 pi", is the name from its first character on.
TEST(ListingOtherForms, EntriesWithoutAReadableDateKeepTheirWholeName)
{
    const Case cases[] = {
        {"drwxr-xr-x 3 slopri devlab 512 71-unix-dateless", "71-unix-dateless", 0, UTCDateTime(), "slopri",
         "devlab"},
        {"-rw-r--r-- 1 ann 512 no date here", "no date here", 512, UTCDateTime(), "ann", ""},
        {"-rw-r--r-- 1 ann staff 12 Foo 5 2019 report 1.txt", "report 1.txt", 12, UTCDateTime()},
        {"-rw-r--r-- 1 ann staff 12 Foo 5 12:34 two words", "two words", 12, UTCDateTime()},
        {"drwxrwxrwx 2 root root  4096 2012-30-07 00:31 notas_servico", "notas_servico", 0, UTCDateTime()},
        {"drwxr-xr-x   2 root     99           4096Feb 23 30:01 zzplayer", "zzplayer", 0, UTCDateTime()},
        {"-rw-r--r-- 1 ann staff 12 1.2.3", "1.2.3", 12, UTCDateTime()},
        {"-rw-r--r-- 1 ann staff 12 3.14 pi", "3.14 pi", 12, UTCDateTime()},
    };
    ExpectEntries(cases, sizeof cases / sizeof cases[0]);
    // A line that ends where its name would begin still gives no entry.
    for (const char* line : {"-rw-r--r-- 1 ann staff 12 2005-04-08 11:22", "-rw-r--r-- 1 ann staff 12 Jan 5",
                             "-rw-r--r-- 1 ann staff 12 3 29 03:26 ", "-rw-r--r-- 1 ann staff 12"}) {
        SCOPED_TRACE(line);
        // Each of these lines has a size, and three of them a good date, but no name follows. An
        // entry with an empty name must not come out of them, and neither must one named after a
        // date column.
        EXPECT_EQ(OneLine(line).entry, nullptr);
    }
}

// Two-digit years fall into a window: 79 becomes 1979 and 00 becomes 2000. Noon needs care with
// the 12-hour clock: "12:09PM" stays at hour 12, while "02:42AM" is hour 2. The comma in "9,730"
// only groups digits and is dropped.
TEST(ListingOtherForms, DosYearsInFullAndByTheWindow)
{
    const Case cases[] = {
        {"2002-09-02  18:48       <DIR>          longyear dir", "longyear dir", 0, Date(2002, 9, 2, 18, 48)},
        {"2002-09-02  19:06                9,730 longyear file", "longyear file", 9730,
         Date(2002, 9, 2, 19, 6)},
        {"01-06-79  02:42AM                  458 Corner4", "Corner4", 458, Date(1979, 1, 6, 2, 42)},
        {"04-27-00  12:09PM       <DIR>          two digits", "two digits", 0, Date(2000, 4, 27, 12, 9)},
    };
    ExpectEntries(cases, sizeof cases / sizeof cases[0]);
}

// Columns are told apart by their form, not their position. In "6/8" the first number counts, in
// blocks: 6 * 512 = 3072 bytes. A size with a unit is in bytes already, so "2KB" is 2048 and is
// not multiplied by 512. The fraction in "14:57:07.27" is dropped, and an owner in brackets keeps
// them.
TEST(ListingOtherForms, VmsColumnsInOtherOrdersUnitsAndLanguages)
{
    const Case cases[] = {
        {"NOTIME.TXT;1    6/8    15-JUI-2002    PRONAS   (RWED,RWED,RE,)", "NOTIME.TXT;1", 6 * 512,
         Date(2002, 7, 15), "PRONAS"},
        {"OWNERFIRST.TXT;1   [SUMMARY]    1/3     2-AUG-2006 13:05  (RWE,RWE,RE,)", "OWNERFIRST.TXT;1", 512,
         Date(2006, 8, 2, 13, 5), "[SUMMARY]"},
        {"DATEFIRST.TXT;1       17-JUN-1994 17:25:37     6308/13     (RWED,RWED,R,)", "DATEFIRST.TXT;1",
         6308 * 512, Date(1994, 6, 17, 17, 25, 37)},
        {"UNITS.TXT;1 2KB 23-SEP-2005 14:57:07.27", "UNITS.TXT;1", 2048, Date(2005, 9, 23, 14, 57, 7)},
        {"GERMAN.TXT;1  1/1  3-OKT-2005 10:00 [A] (R,R,R,R)", "GERMAN.TXT;1", 512, Date(2005, 10, 3, 10, 0)},
    };
    ExpectEntries(cases, sizeof cases / sizeof cases[0]);
    // A word where the size belongs, an unknown unit and a missing date each make the line
    // unusable. Unlike the Unix form, a VMS line without a date gives no entry.
    for (const char* line : {"X.TXT;1 of 3-JAN-2000", "X.TXT;1 2QB 3-JAN-2000", "X.TXT;1 2 [A]"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(OneLine(line).entry, nullptr);
    }
}

TEST(ListingOtherForms, MonthNamesAndTimes)
{
    struct Month {
        const char* name;
        // From 1 to 12, or 0 when the text is no month name.
        int32_t month;
    } months[] = {{"Jan", 1},        {"m\xC3\xA4rz", 3},
                  {"Mrz.", 3},       {"Okt.,", 10},
                  {"dez", 12},       {"juil", 7},
                  {"AOU", 8},        {"szept", 9},
                  {"\xC3\xA1pr", 4}, {"\xD0\xB4\xD0\xB5\xD0\xBA", 12},
                  {"Janet", 0},      {"", 0},
                  {"..", 0},         {"123", 0}};
    // Letter case and trailing dots and commas do not matter, so "AOU" and "Okt.," are found. The
    // rest must match as a whole: "Janet" begins like a month and still gives 0, as does text made
    // of dots only.
    for (const Month& m : months)
        EXPECT_EQ(ListingDateReader::MonthOfName(m.name, std::strlen(m.name)), m.month) << m.name;
    // Minutes need two digits and must be below 60, and hour 24 is accepted only as "24:00".
    // ReadTime hands that hour on as 24; turning it into the next day is left to the step that
    // builds the date.
    struct Time {
        const char* text;
        bool valid;
        int32_t hour, minute, second;
    } times[] = {{"9:05", true, 9, 5, 0},   {"23:59:58", true, 23, 59, 58}, {"24:00", true, 24, 0, 0},
                 {"24:01", false, 0, 0, 0}, {"12:60", false, 0, 0, 0},      {"1234", false, 0, 0, 0},
                 {"12:3", false, 0, 0, 0},  {":30", false, 0, 0, 0}};
    for (const Time& t : times) {
        // A fresh date for each text, so that no field can pass with a value left from the one
        // before.
        SListingDate date;
        EXPECT_EQ(ListingDateReader::ReadTime({t.text, std::strlen(t.text)}, date), t.valid) << t.text;
        // After a failed read the fields are not compared, so the zeros in those rows are only
        // fillers.
        if (!t.valid) continue;
        EXPECT_EQ(date.hour, t.hour) << t.text;
        EXPECT_EQ(date.minute, t.minute) << t.text;
        EXPECT_EQ(date.second, t.second) << t.text;
    }
}

} // namespace
