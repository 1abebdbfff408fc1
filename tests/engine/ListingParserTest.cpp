// Listing lines of the four server styles, their dates, and lines that no
// style understands.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "Clock.h"
#include "FileInfoClass.h"
#include "ListingParser.h"
#include "ScopedTimeZone.h"
#include "TextConversion.h"

namespace {

// Seconds since 1970 of a local date and time.
int64_t LocalTime(int year, int month, int day, int hour = 12, int minute = 0)
{
    // mktime wants years counted from 1900 and months from 0, so 1 March 2026 goes in as 126 and
    // 2. With tm_isdst at -1 the C library decides whether summer time applies. The result depends
    // on the time zone in force at the call.
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

// Years are passed in full here, while the parser leaves short ones such as 19 or 98 in
// SListingDate. Both go through MakeUTCDateTime, so expected and parsed times can be compared
// directly.
UTCDateTime Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    SListingDate d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    return MakeUTCDateTime(d);
}

std::string Display(const FileInfoClass& e)
{
    // A std::string must not be built from a null pointer, so a display name without text comes
    // back as "". A failed check then prints a mismatch instead of crashing the test.
    return e.DisplayName().GetXString().Value ? e.DisplayName().GetXString().Value : "";
}

// Listed on 1 March 2026, noon.
const int64_t kMarch1 = LocalTime(2026, 3, 1);

// Pairs one parser with the list it fills, so that style, status, pending name and parent date
// carry over from line to line as in a real listing. Tests that need a clean start make a new
// Fixture.
struct Fixture {
    explicit Fixture(bool hidden = true, bool links = true, const char* system = "UNIX Type: L8")
    {
        SListingSettings s;
        s.showHidden = hidden;
        s.showLinks = links;
        s.systemType = system;
        s.converter = GetUTF8ReaderConverter();
        // A fixed listing time keeps dates without a year stable. Read against 1 March 2026, "Jan
        // 5 12:34" is 2026 and "Dec 31 23:59" is 2025, whatever day the tests run.
        s.now = kMarch1;
        parser.iSettings = s;
    }
    // Feeds lines as the raw reader does: a refused line sends the style back
    // to automatic choice; a pending VMS name keeps its status.
    int Feed(const std::vector<std::string>& lines)
    {
        // Counts accepted lines, which is not the number of entries. Lines for "..", hidden names
        // or links that are switched off return true and add nothing, so the tests check this
        // count and the size of the list separately.
        int accepted = 0;
        for (const auto& line : lines) {
            if (parser.ParseListing(line.c_str(), &list)) {
                ++accepted;
                continue;
            }
            // Without this reset a refused first line, such as "total 12", could leave its mark on
            // the choice of style for the next line.
            parser.iStyle = WENX_LIST_AUTO;
            // FtpListLineErr means that a VMS name waits for the rest of its entry on the next
            // line. Clearing it here would break the pair apart, so every other status is reset
            // and this one stays.
            if (parser.iStatus != FtpListLineErr) parser.iStatus = FtpNoErr;
        }
        return accepted;
    }
    // GetNext moves the index it is given, so it works on a copy. The pointer starts as null,
    // which is why tests assert the count of the list before they dereference the result.
    FileInfoClass* At(int i)
    {
        FileInfoClass* e = nullptr;
        int index = i;
        list.GetNext(&e, &index);
        return e;
    }
    ListingParser parser;
    CFileInfoList list;
};

// ---------------------------------------------------------------- UNIX

struct UnixCase {
    // Each row holds a raw line and what must come out of it. The name is compared with both the
    // stored and the display name, which agree for entries that are not links.
    const char* line;
    const char* name;
    uint64_t size;
    const char* user;
    const char* group;
    UTCDateTime time;
    uint32_t attrib;
};

// The column before the month is the size, and what stands between owner and size is the group.
// "ann 1234 Jan" gives an empty group, "ann 100 1234 Jan" gives group "100". In "ann -1 Jan" the
// -1 is taken as the group and the size stays 0. Folders report size 0 although the line says
// 4096.
TEST(ListingParserUnix, ColumnsAndDates)
{
    const UnixCase cases[] = {
        {"-rw-r--r-- 1 ann staff 1234 Jan 5 12:34 a b.txt", "a b.txt", 1234, "ann", "staff",
         Date(2026, 1, 5, 12, 34), 0},
        {"-rw-r--r-- 1 ann 1234 Jan 5 2019 x", "x", 1234, "ann", "", Date(2019, 1, 5), 0},
        {"-rw-r--r-- 1 ann 100 1234 Jan 5 2019 x", "x", 1234, "ann", "100", Date(2019, 1, 5), 0},
        {"-rw-r--r-- 1 ann staff 1234 5 Jan 2019 x", "x", 1234, "ann", "staff", Date(2019, 1, 5), 0},
        {"drwxr-xr-x   2 ann  staff   4096 Feb 28 09:05 sub", "sub", 0, "ann", "staff",
         Date(2026, 2, 28, 9, 5), WENX_ATTR_FOLDER},
        {"-rw-r--r--\t1\tann\tstaff\t7\tMar\t1\t1998\ttabbed", "tabbed", 7, "ann", "staff", Date(1998, 3, 1),
         0},
        {"-rw-r--r-- 1 ann -1 Jan 5 2019 odd", "odd", 0, "ann", "-1", Date(2019, 1, 5), 0},
        {"-rw-r--r-- 1 ann staff 9 jan 5 2019 lower", "lower", 9, "ann", "staff", Date(2019, 1, 5), 0},
        {"-rw-r--r-- 1 ann staff 5000000000 Jan 5 2019 big", "big", 5000000000ULL, "ann", "staff",
         Date(2019, 1, 5), 0},
        {"-rw-r--r-- 1 ann staff 3 Jan 5 12:34 \xc3\xa9t\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.txt", 3, "ann",
         "staff", Date(2026, 1, 5, 12, 34), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A new parser for each row makes every line go through the choice of style by itself, and
        // the entry under test sits at index 0.
        Fixture f;
        ASSERT_EQ(f.Feed({c.line}), 1);
        ASSERT_EQ(f.list.GetCount(), 1);
        const FileInfoClass* e = f.At(0);
        EXPECT_STREQ(e->iName.Value, c.name);
        EXPECT_EQ(Display(*e), c.name);
        EXPECT_EQ(e->iSize, c.size);
        EXPECT_STREQ(e->iUser.Get(), c.user);
        EXPECT_STREQ(e->iGroup.Get(), c.group);
        EXPECT_EQ(e->iTime, c.time);
        EXPECT_EQ(e->iAttrib, c.attrib);
        EXPECT_EQ(f.parser.iStyle, WENX_LIST_UNIX);
    }
}

// Feed clears the refusal of "total 12", so the file line after it is still parsed and the count
// is 1. The second half calls the parser directly to show the state that Feed would have reset.
TEST(ListingParserUnix, TotalLineIsPassedOverAndTheNextLineParsed)
{
    Fixture f;
    EXPECT_EQ(f.Feed({"total 12", "-rw-r--r-- 1 ann staff 3 Jan 5 2019 a"}), 1);
    ASSERT_EQ(f.list.GetCount(), 1);
    EXPECT_STREQ(f.At(0)->iName.Value, "a");

    ListingParser p;
    CFileInfoList list;
    EXPECT_FALSE(p.ParseListing("total 12", &list));
    EXPECT_EQ(p.iStatus, FtpListErr);
}

// All three lines are accepted, but just "a" becomes an entry. The ".." line leaves its date in
// iParentDate, with 2021 stored as 21, so that a caller can give that date to a parent entry it
// adds itself.
TEST(ListingParserUnix, DotEntriesGiveNoEntryAndTheParentDate)
{
    Fixture f;
    EXPECT_EQ(f.Feed({"drwxr-xr-x 2 ann staff 4096 Jan 7 2020 .", "drwxr-xr-x 9 ann staff 4096 Feb 3 2021 ..",
                      "-rw-r--r-- 1 ann staff 3 Jan 5 2019 a"}),
              3);
    EXPECT_EQ(f.list.GetCount(), 1);
    EXPECT_EQ(f.parser.iParentDate.year, 21);
    EXPECT_EQ(f.parser.iParentDate.month, 2);
    EXPECT_EQ(f.parser.iParentDate.day, 3);

    CFileInfoList withParent;
    // The parent entry starts with an empty time. SetParentEntryTime finds it in the list and
    // turns the short year 21 into 2021.
    withParent.Add(new FileInfoClass("..", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, nullptr, nullptr));
    withParent.SetParentEntryTime(f.parser.iParentDate);
    FileInfoClass* e = nullptr;
    int i = 0;
    withParent.GetNext(&e, &i);
    EXPECT_EQ(e->iTime, Date(2021, 2, 3));
}

// With hidden entries off the line still counts as accepted. Were it refused, the caller would
// take it for a line of a foreign style and start choosing again.
TEST(ListingParserUnix, HiddenEntries)
{
    Fixture shown(true);
    EXPECT_EQ(shown.Feed({"-rw-r--r-- 1 ann staff 3 Jan 5 2019 .profile"}), 1);
    ASSERT_EQ(shown.list.GetCount(), 1);
    EXPECT_EQ(shown.At(0)->iAttrib, WENX_ATTR_HIDDEN);

    Fixture hidden(false);
    EXPECT_EQ(hidden.Feed({"-rw-r--r-- 1 ann staff 3 Jan 5 2019 .profile"}), 1);
    EXPECT_EQ(hidden.list.GetCount(), 0);
}

// The stored name keeps the whole "docs -> /var/docs", and the display name ends before the arrow.
// With links switched off the line is accepted, but no entry is added.
TEST(ListingParserUnix, Links)
{
    const char* line = "lrwxrwxrwx 1 a b 9 Jan 5 12:34 docs -> /var/docs";
    Fixture shown(true, true);
    EXPECT_EQ(shown.Feed({line}), 1);
    ASSERT_EQ(shown.list.GetCount(), 1);
    const FileInfoClass* e = shown.At(0);
    EXPECT_STREQ(e->iName.Value, "docs -> /var/docs");
    EXPECT_EQ(Display(*e), "docs");
    EXPECT_EQ(e->iAttrib, WENX_ATTR_LINK);
    EXPECT_EQ(e->iSize, 9u);

    Fixture hidden(true, false);
    EXPECT_EQ(hidden.Feed({line}), 1);
    EXPECT_EQ(hidden.list.GetCount(), 0);
}

// Both style functions are called directly on the same list, past the automatic choice. The Unix
// call accepts the line and adds nothing, so the entry at index 0 must come from the Mac call.
TEST(ListingParserUnix, SocketLinesAreSkippedInUnixButListedInMacStyle)
{
    Fixture f;
    EXPECT_TRUE(f.parser.ParseUnixListingLine("srwxrwxrwx 1 ann staff 0 Jan 5 2019 sock", &f.list));
    EXPECT_EQ(f.list.GetCount(), 0);
    EXPECT_TRUE(f.parser.ParseMacListingLine("srwxrwxrwx 1 ann 0 Jan 5 2019 sock", &f.list));
    ASSERT_EQ(f.list.GetCount(), 1);
    EXPECT_STREQ(f.At(0)->iName.Value, "sock");
    EXPECT_EQ(f.At(0)->iAttrib, 0u);
}

// A line with a time instead of a year gets the year of the listing, less one if that lies too far
// ahead. Dec 31 23:59 seen on 1 March 2026 would be ten months away, so it becomes 2025. Seen at
// noon on 31 December it is twelve hours away and stays 2026.
TEST(ListingParserUnix, YearFixOfDatesLaterThanTomorrow)
{
    const char* line = "-rw-r--r-- 1 ann staff 0 Dec 31 23:59 x";
    Fixture march;
    march.parser.iSettings.now = LocalTime(2026, 3, 1);
    ASSERT_EQ(march.Feed({line}), 1);
    EXPECT_EQ(march.At(0)->iTime, Date(2025, 12, 31, 23, 59));

    Fixture december;
    december.parser.iSettings.now = LocalTime(2026, 12, 31);
    ASSERT_EQ(december.Feed({line}), 1);
    EXPECT_EQ(december.At(0)->iTime, Date(2026, 12, 31, 23, 59));

    // Tomorrow still counts as this year.
    Fixture eve;
    // Listed at noon on 1 March, an entry of 2 March 08:00 is 20 hours ahead. A server in another
    // time zone can send such a date, so it must not fall back by a year.
    eve.parser.iSettings.now = LocalTime(2026, 3, 1);
    ASSERT_EQ(eve.Feed({"-rw-r--r-- 1 ann staff 0 Mar 2 08:00 y"}), 1);
    EXPECT_EQ(eve.At(0)->iTime, Date(2026, 3, 2, 8, 0));
}

// One parser converts the dates of a whole listing: days come in any order,
// come back, and some have a change of the clock.
TEST(ListingParserUnix, TimesOfManyDaysInAnyOrderAndAcrossClockChanges)
{
    // Central European time: UTC+1, and UTC+2 from the last Sunday of March to the last Sunday of
    // October. It is set before the table and holds to the end of the test, so expected dates,
    // parsing and reading back share one zone.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct DayCase {
        const char* when;
        UTCDateTime time;
        int utcMinutes; // of the day, where a clock change shows; -1 not checked
    };
    // The days around the clock changes have no year and lie after 1 March, so they become 2025.
    // On 30 March 01:30 is still UTC+1, giving 00:30 or 30 minutes, while 03:30 is UTC+2, giving
    // 01:30 or 90. On 26 October 01:30 is UTC+2 and falls on 23:30 of the day before in UTC. An
    // offset remembered for a whole day would fail these rows.
    const DayCase cases[] = {
        {"Jan  5 12:34", Date(2026, 1, 5, 12, 34), 11 * 60 + 34},
        {"Jan  6 12:34", Date(2026, 1, 6, 12, 34), -1},
        {"Jan  5 23:59", Date(2026, 1, 5, 23, 59), -1}, // a day seen before, after another
        {"Jan  6  2019", Date(2019, 1, 6), -1},
        {"Mar 30 01:30", Date(2025, 3, 30, 1, 30), 30},
        {"Mar 30 03:30", Date(2025, 3, 30, 3, 30), 90}, // after the clock went forward
        {"Oct 26 01:30", Date(2025, 10, 26, 1, 30), 23 * 60 + 30},
        {"Oct 26 12:00", Date(2025, 10, 26, 12, 0), 11 * 60}, // after the clock went back
        {"Oct 25 12:00", Date(2025, 10, 25, 12, 0), 10 * 60},
        {"Mar 30 12:00", Date(2025, 3, 30, 12, 0), 10 * 60},
        {"Jan  6 00:00", Date(2026, 1, 6), -1},
        {"Jan  5 12:34", Date(2026, 1, 5, 12, 34), 11 * 60 + 34},
    };
    Fixture f;
    std::vector<std::string> lines;
    // The names n0, n1 and so on tell the entries apart, since the lines differ otherwise just in
    // their dates.
    for (const auto& c : cases)
        lines.push_back(std::string("-rw-r--r-- 1 ann staff 1 ") + c.when + " n" +
                        std::to_string(lines.size()));
    // All lines go through one parser in one call, so anything it keeps from an earlier date is
    // put to the test. The assert also guards the loop below, where At would give null for a
    // missing entry.
    ASSERT_EQ(f.Feed(lines), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const DayCase& c = cases[i];
        SCOPED_TRACE(c.when);
        const UTCDateTime time = f.At(static_cast<int>(i))->iTime;
        EXPECT_EQ(time, c.time);
        if (c.utcMinutes >= 0) {
            // The remainder of 86400 is the second of the UTC day. For 12:34 at UTC+1 that is 694
            // minutes, or 41640 seconds.
            EXPECT_EQ(UnixSecondsFromUTCDateTime(time) % 86400, c.utcMinutes * 60);
        }
    }
}

// After a time, one blank separates and the others belong to the name: three blanks before "two"
// leave "  two". After a year one more blank is dropped, so three leave " one". For the same
// reason "2019  .." is the parent folder and adds no entry, which makes four accepted lines but
// three entries.
TEST(ListingParserUnix, LeadingBlanksOfNames)
{
    Fixture f;
    ASSERT_EQ(
        f.Feed({"-rw-r--r-- 1 ann staff 1 Jan 5 12:34   two", "-rw-r--r-- 1 ann staff 1 Jan 5 2019   one",
                "-rw-r--r-- 1 ann staff 1 Jan 5 2019  ..", "-rw-r--r-- 1 ann staff 1 Jan 5 12:34  .."}),
        4);
    ASSERT_EQ(f.list.GetCount(), 3);
    EXPECT_STREQ(f.At(0)->iName.Value, "  two");
    EXPECT_STREQ(f.At(1)->iName.Value, " one");
    // After a time column the blank stays, and " .." is a name of its own.
    EXPECT_STREQ(f.At(2)->iName.Value, " ..");
}

// A slash in the entry's own name refuses the line, also for a link such as "x/y -> /tmp". The
// target after the arrow may hold slashes and "..", because it is not part of the name, so one of
// the four lines passes.
TEST(ListingParserUnix, NamesThatWouldLeaveTheFolderAreRefused)
{
    Fixture f;
    EXPECT_EQ(
        f.Feed({"-rw-r--r-- 1 ann staff 3 Jan 5 2019 ../../etc/passwd",
                "-rw-r--r-- 1 ann staff 3 Jan 5 2019 a/b", "lrwxrwxrwx 1 ann staff 3 Jan 5 2019 x/y -> /tmp",
                "lrwxrwxrwx 1 ann staff 3 Jan 5 2019 ok -> ../up/there"}),
        1);
    ASSERT_EQ(f.list.GetCount(), 1);
    EXPECT_STREQ(f.At(0)->iName.Value, "ok -> ../up/there");
}

// ---------------------------------------------------------------- style choice

TEST(ListingParserStyle, DetectListingStyle)
{
    // A null system means that the server's type is not known. Style 0 means that no style was
    // recognised. The same line with numeric owner and group gives Unix or Mac depending on the
    // system text alone.
    struct Case {
        const char* line;
        const char* system;
        int32_t style;
    } cases[] = {
        {"-rw-r--r-- 1 ann staff 3 Jan 5 2019 a", nullptr, WENX_LIST_UNIX},
        {"drwxrwxr-x      folder       2 May 10  1996 network", nullptr, WENX_LIST_MACOS},
        {"-rw-r--r-- 1 1000 1000 3 Jan 5 2019 a", "UNIX Type: L8", WENX_LIST_UNIX},
        {"-rw-r--r-- 1 1000 1000 3 Jan 5 2019 a", "MACOS Peter's Server", WENX_LIST_MACOS},
        // A wide line is the old Mac form only with the month where that form has it.
        {"-------r--         326  1391972  1392298 Nov 22  1995 f", nullptr, WENX_LIST_MACOS},
        {"-rw-r--r--      1 1000 1000 3 Jan 5 2019 a", nullptr, WENX_LIST_UNIX},
        // A word second is the Mac 'folder' only before a size and a month.
        {"-r-xr-xr-x longowner longgroup123456 Feb 12 17:20 f", nullptr, WENX_LIST_UNIX},
        {"-C--E-----FTP B BCC3I1       7670  1294495 Jan 13 07:42 f", nullptr, WENX_LIST_UNIX},
        {"-rw-r--r-- 1 1000 1000 3 Jan 5 2019 a", nullptr, WENX_LIST_UNIX},
        {"total 12", nullptr, 0},
        {"-rw", nullptr, 0},
        {"-rw 1 2", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SListingSettings s;
        s.systemType = c.system;
        // Detection is called by itself here, without parsing the line, so a line can be given a
        // style even if a later parse would refuse it.
        ListingParser p(s);
        EXPECT_EQ(p.DetectListingStyle(c.line), c.style);
    }
}

// These parsers have default settings and no system type, so the text of the line alone decides.
// After an accepted line iStyle holds the chosen style.
TEST(ListingParserStyle, FirstTokenChoosesTheStyle)
{
    struct Case {
        const char* line;
        int32_t style;
    } cases[] = {
        {"-rw-r--r-- 1 ann staff 3 Jan 5 2019 a", WENX_LIST_UNIX},
        {"01-05-19  12:34PM       <DIR>          sub", WENX_LIST_DOS},
        {"LOGIN.COM;3   2/3   21-JUN-1999 10:13:03  [SMITH]  (RWED,RWED,RE,)", WENX_LIST_VMS},
        {"drwxrwxr-x      folder       2 May 10  1996 network", WENX_LIST_MACOS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ListingParser p;
        CFileInfoList list;
        EXPECT_TRUE(p.ParseListing(c.line, &list));
        EXPECT_EQ(p.iStyle, c.style);
        EXPECT_EQ(list.GetCount(), 1);
    }
}

// ---------------------------------------------------------------- old Mac

TEST(ListingParserMac, OwnerColumn)
{
    Fixture f;
    ASSERT_TRUE(f.parser.ParseMacListingLine("drwxrwxr-x      folder       2 May 10  1996 network", &f.list));
    ASSERT_TRUE(
        f.parser.ParseMacListingLine("-rw-r--r--    1 owner   1234 May 10 12:00  two blanks", &f.list));
    ASSERT_TRUE(f.parser.ParseMacListingLine("-rw-r--r--    0 owner   5 May 10 1996 zero", &f.list));
    ASSERT_EQ(f.list.GetCount(), 3);
    const FileInfoClass* folder = f.At(0);
    EXPECT_STREQ(folder->iName.Value, "network");
    EXPECT_EQ(folder->iAttrib, WENX_ATTR_FOLDER);
    EXPECT_EQ(folder->iSize, 0u);
    EXPECT_STREQ(folder->iUser.Get(), " "); // no owner
    EXPECT_EQ(folder->iTime, Date(1996, 5, 10));
    const FileInfoClass* file = f.At(1);
    EXPECT_STREQ(file->iName.Value, " two blanks"); // nothing dropped
    EXPECT_STREQ(file->iUser.Get(), "  ");
    EXPECT_EQ(file->iSize, 1234u);
    EXPECT_STREQ(file->iPerm.Get(), "-rw-r--r--");
    EXPECT_STREQ(f.At(2)->iUser.Get(), " ");
}

// Unlike the Unix style, this one leaves the attributes of ".x" at 0. The setting for hidden
// entries still applies, so with it off the line is accepted and the list stays empty.
TEST(ListingParserMac, HiddenNamesGetNoHiddenBit)
{
    Fixture shown(true);
    ASSERT_TRUE(shown.parser.ParseMacListingLine("-rw-r--r-- folder 5 May 10 1996 .x", &shown.list));
    ASSERT_EQ(shown.list.GetCount(), 1);
    EXPECT_EQ(shown.At(0)->iAttrib, 0u);
    Fixture hidden(false);
    ASSERT_TRUE(hidden.parser.ParseMacListingLine("-rw-r--r-- folder 5 May 10 1996 .x", &hidden.list));
    EXPECT_EQ(hidden.list.GetCount(), 0);
}

// ---------------------------------------------------------------- DOS

TEST(ListingParserDos, Lines)
{
    Fixture f;
    ASSERT_EQ(f.Feed({"01-05-19  12:34PM  <DIR>  sub", "12-31-98  12:10AM            1024 My File.txt",
                      "07-04-2021  01:02PM     77 four digit", "01-05-19  12:34PM  <DIR>  ..",
                      "03-01-20  09:15  5 plain"}),
              5);
    ASSERT_EQ(f.list.GetCount(), 4);
    const FileInfoClass* sub = f.At(0);
    EXPECT_STREQ(sub->iName.Value, "sub");
    EXPECT_EQ(sub->iAttrib, WENX_ATTR_FOLDER);
    EXPECT_EQ(sub->iSize, 0u);
    EXPECT_EQ(sub->iTime, Date(2019, 1, 5, 12, 34));
    EXPECT_STREQ(sub->iUser.Get(), " ");
    EXPECT_STREQ(sub->iPerm.Get(), "");
    const FileInfoClass* file = f.At(1);
    EXPECT_STREQ(file->iName.Value, "My File.txt");
    EXPECT_EQ(file->iSize, 1024u);
    EXPECT_EQ(file->iTime, Date(1998, 12, 31, 0, 10));
    EXPECT_EQ(f.At(2)->iTime, Date(2021, 7, 4, 13, 2));
    EXPECT_EQ(f.At(3)->iTime, Date(2020, 3, 1, 9, 15));
    // DOS lines leave the parent year counted from 1900, so 2019 is 119. Unix lines leave 21 for
    // 2021, so code that reads this field must cope with both forms.
    EXPECT_EQ(f.parser.iParentDate.year, 119);
    EXPECT_EQ(f.parser.iStyle, WENX_LIST_DOS);
}

TEST(ListingParserDos, MissingPiecesAreRefused)
{
    // The lines break off one piece later each time, and a name made of blanks counts as missing.
    // Both slash and backslash are refused in a name, since either can separate folders on such a
    // server.
    for (const char* line :
         {"01-05-19", "01-05-19  12", "01-05-19  12:34PM", "01-05-19  12:34PM  <DIR>",
          "01-05-19  12:34PM  <DIR>   ", "01-05-19  12:34PM  3 a\\b", "01-05-19  12:34PM  3 a/b"}) {
        SCOPED_TRACE(line);
        ListingParser p;
        CFileInfoList list;
        EXPECT_FALSE(p.ParseDosListingLine(line, &list));
        EXPECT_EQ(p.iStatus, FtpListErr);
        EXPECT_EQ(list.GetCount(), 0);
    }
}

// ---------------------------------------------------------------- VMS

TEST(ListingParserVms, OneLineEntries)
{
    Fixture f;
    ASSERT_EQ(f.Feed({"LOGIN.COM;3   2/3   21-JUN-1999 10:13:03  [SMITH]  (RWED,RWED,RE,)",
                      "SUBDIR.DIR;1  1/3   2-JAN-2001 08:00  [SMITH]  (RWE,RWE,,)",
                      "NOPROT.TXT;1  4  3-feb-2002 07:06"}),
              3);
    ASSERT_EQ(f.list.GetCount(), 3);
    const FileInfoClass* login = f.At(0);
    EXPECT_STREQ(login->iName.Value, "LOGIN.COM;3");
    EXPECT_EQ(login->iSize, 2u * 512);
    EXPECT_EQ(login->iTime, Date(1999, 6, 21, 10, 13, 3));
    EXPECT_STREQ(login->iUser.Get(), "[SMITH]");
    EXPECT_STREQ(login->iPerm.Get(), "-rwxrwxr-x");
    const FileInfoClass* sub = f.At(1);
    EXPECT_STREQ(sub->iName.Value, "SUBDIR.DIR;1");
    EXPECT_EQ(sub->iAttrib, WENX_ATTR_FOLDER);
    EXPECT_EQ(sub->iSize, 0u);
    EXPECT_EQ(sub->iTime, Date(2001, 1, 2, 8, 0));
    EXPECT_STREQ(sub->iPerm.Get(), "-rwxrwx---");
    EXPECT_STREQ(f.At(2)->iPerm.Get(), "----------");
    EXPECT_EQ(f.At(2)->iTime, Date(2002, 2, 3, 7, 6));
}

TEST(ListingParserVms, NameOnItsOwnLine)
{
    // The return value of Feed is not checked, because a name alone on its line counts as refused
    // until its columns arrive. The second line of the pair starts with blanks and supplies
    // "10/12", which gives 10 blocks or 5120 bytes. Heading and total lines must add nothing.
    Fixture f;
    f.Feed({"Directory DISK$USER:[SMITH]", "", "A_VERY_LONG_FILE_NAME_THAT_FILLS_THE_COLUMN.TXT;12",
            "     10/12   21-JUN-1999 10:13  [SMITH]  (RWED,RWED,RE,)",
            "SHORT.TXT;1  1/1  1-JAN-2000 00:00 [X] (R,R,R,R)", "Total of 2 files, 11/13 blocks."});
    ASSERT_EQ(f.list.GetCount(), 2);
    EXPECT_STREQ(f.At(0)->iName.Value, "A_VERY_LONG_FILE_NAME_THAT_FILLS_THE_COLUMN.TXT;12");
    EXPECT_EQ(f.At(0)->iSize, 10u * 512);
    EXPECT_EQ(f.At(0)->iTime, Date(1999, 6, 21, 10, 13));
    EXPECT_STREQ(f.At(1)->iName.Value, "SHORT.TXT;1");
    EXPECT_STREQ(f.At(1)->iPerm.Get(), "-r--r--r--");
}

// Walks through the states that Feed hides. A heading is an error, while a name with a version but
// no columns after it is kept in iPendingName with status FtpListLineErr.
TEST(ListingParserVms, HeadingLinesAndPendingNames)
{
    ListingParser p;
    CFileInfoList list;
    EXPECT_FALSE(p.ParseVmsListingLine("DISK$USER:[SMITH]", &list));
    EXPECT_EQ(p.iStatus, FtpListErr);
    // Done by hand here, since the parser is called without Feed and the status of the heading
    // would otherwise remain.
    p.iStatus = FtpNoErr;
    EXPECT_FALSE(p.ParseVmsListingLine("LONGNAME.TXT;1", &list));
    EXPECT_EQ(p.iStatus, FtpListLineErr);
    EXPECT_EQ(p.iPendingName, "LONGNAME.TXT;1");
    // With the status pending, the automatic choice goes to VMS.
    p.iStyle = WENX_LIST_AUTO;
    EXPECT_TRUE(p.ParseListing("  3/3  4-MAR-2003 11:11 [A] (RWED,,,)", &list));
    EXPECT_EQ(p.iStyle, WENX_LIST_VMS);
    EXPECT_EQ(p.iStatus, FtpNoErr);
    ASSERT_EQ(list.GetCount(), 1);
    // The name must be gone once it is used, or it could be joined to the columns of a later line.
    EXPECT_TRUE(p.iPendingName.empty());
}

// The groups fill three triples from left to right: E becomes x, D has no letter, and a fourth
// group finds no place. An empty first group takes up no triple, so "(,RW,R)" gives rw-, then r--,
// then nothing. Text without brackets is read the same way.
TEST(ListingParserVms, ProtectionText)
{
    EXPECT_EQ(ListingParser::VmsProtectionToString("(RWED,RWED,RE,)"), "-rwxrwxr-x");
    EXPECT_EQ(ListingParser::VmsProtectionToString("(,RW,R)"), "-rw-r-----");
    EXPECT_EQ(ListingParser::VmsProtectionToString("RWED,RWED,RWED,RWED"), "-rwxrwxrwx");
    EXPECT_EQ(ListingParser::VmsProtectionToString("()"), "----------");
    EXPECT_EQ(ListingParser::VmsProtectionToString(""), "----------");
}

// ---------------------------------------------------------------- helpers

TEST(ListingParserHelpers, MonthsDigitsAndDates)
{
    EXPECT_EQ(ListingParser::MonthFromName("Jan", 3), 1);
    EXPECT_EQ(ListingParser::MonthFromName("dEC", 3), 12);
    EXPECT_EQ(ListingParser::MonthFromName("Janet", 5), 0);
    EXPECT_EQ(ListingParser::MonthFromName("Ja", 2), 0);
    // An empty text counts as all digits, so a caller that needs a number has to check the length
    // as well.
    EXPECT_TRUE(ListingParser::IsAllDigits("", 0));
    EXPECT_TRUE(ListingParser::IsAllDigits("0123", 4));
    EXPECT_FALSE(ListingParser::IsAllDigits("12a", 3));

    // The same d is used throughout, so each call must overwrite what the last one left. Four
    // digits are a year, stored by its last two: 2019 gives 19. "19" is neither a year nor a time
    // and sets the year to 0. A time takes the year of the listing, so 2026 gives 26 and 1999
    // gives 99, and ":07" is read as hour 0.
    SListingDate d;
    ListingParser::ParseListingDate("2019", 4, d, kMarch1);
    EXPECT_EQ(d.year, 19);
    ListingParser::ParseListingDate("1998", 4, d, kMarch1);
    EXPECT_EQ(d.year, 98);
    ListingParser::ParseListingDate("19", 2, d, kMarch1);
    EXPECT_EQ(d.year, 0);
    ListingParser::ParseListingDate(":07", 3, d, kMarch1);
    EXPECT_EQ(d.year, 26);
    EXPECT_EQ(d.hour, 0);
    EXPECT_EQ(d.minute, 7);
    ListingParser::ParseListingDate("9:30", 4, d, LocalTime(1999, 6, 1));
    EXPECT_EQ(d.year, 99);
    EXPECT_EQ(d.hour, 9);
    EXPECT_EQ(d.minute, 30);
}

// Any run of CR and LF ends one line and gives no empty lines. What follows the last line end
// moves to the front of the buffer, and its length is returned, to be passed as the start for the
// next chunk.
TEST(ListingParserHelpers, SplitListingChunkAtEveryLineEnd)
{
    struct SplitCase {
        std::string buffer;
        int32_t from; // the bytes before are the unfinished line of the last chunk
        std::vector<std::string> lines;
        std::string rest;
    };
    const SplitCase cases[] = {
        {"a\r\nb\r\n", 0, {"a", "b"}, ""},
        {"a\nb\rc\n\r\nd", 0, {"a", "b", "c"}, "d"},
        {"\r\n\n\r", 0, {}, ""},
        {"no end", 0, {}, "no end"},
        {"one\r", 0, {"one"}, ""},
        {"ab"
         "c\r\nd",
         2,
         {"abc"},
         "d"},
        {"long line without end, then\n", 10, {"long line without end, then"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buffer);
        std::vector<char> buffer(c.buffer.begin(), c.buffer.end());
        // The rest is read below as a zero-terminated text. For "no end", where nothing is split
        // off, the terminator sits one byte past the counted size, so the buffer needs this extra
        // byte.
        buffer.push_back(0);
        std::vector<std::string> lines;
        const int32_t rest =
            SplitListingChunk(buffer.data(), c.from, static_cast<int32_t>(c.buffer.size()), [&](char* line) {
                // The line is copied at once, because the rest is moved to the front of the same
                // buffer before the results are compared.
                lines.emplace_back(line);
                return true;
            });
        EXPECT_EQ(lines, c.lines);
        ASSERT_EQ(rest, static_cast<int32_t>(c.rest.size()));
        EXPECT_EQ(std::string(buffer.data()), c.rest);
    }
    // A refused line ends the split.
    char text[] = "a\nb\nc\n";
    int seen = 0;
    // The callback accepts "a" and refuses "b", so "c" is not delivered. The result is then -1,
    // which cannot be mistaken for the length of a rest.
    EXPECT_EQ(SplitListingChunk(text, 0, 6, [&](char*) { return ++seen < 2; }), -1);
    EXPECT_EQ(seen, 2);
}

// December 2000 listed in February 2000 lies ten months ahead and has to go back one year. The
// short year is already 0, so the step must cross into 1999 rather than end in a wrong century.
TEST(ListingParserHelpers, FixListingYearAcrossTheCentury)
{
    SListingDate d;
    d.year = 0; // 2000
    d.month = 12;
    d.day = 1;
    ListingParser::FixListingYear(d, LocalTime(2000, 2, 1));
    EXPECT_EQ(MakeUTCDateTime(d), Date(1999, 12, 1));
}

// Whole lines must match, so "doc" is not found in "docs". After the writing the file stands at
// its end, so the search has to go back to the start by itself. "last" has no line end and still
// counts.
TEST(ListingParserHelpers, FindLineInFile)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // Long enough that a reader with a small buffer gets the line in pieces; the last piece,
    // "docs2", must then not pass for a line of its own.
    const std::string longLine(300, 'x');
    std::fprintf(f, "docs\nmusic\n%sdocs2\nlast", longLine.c_str());
    EXPECT_TRUE(ListingParser::FindLineInFile(f, "docs"));
    EXPECT_TRUE(ListingParser::FindLineInFile(f, "music"));
    EXPECT_TRUE(ListingParser::FindLineInFile(f, "last"));
    EXPECT_FALSE(ListingParser::FindLineInFile(f, "doc"));
    EXPECT_FALSE(ListingParser::FindLineInFile(f, "docs2")); // tail of a long line
    EXPECT_FALSE(ListingParser::FindLineInFile(nullptr, "docs"));
    std::fclose(f);
}

// ---------------------------------------------------------------- bad input

TEST(ListingParserMalformed, NoLineCrashesOrAddsAnEntry)
{
    const std::string longName(20000, 'n');
    const std::string longLine = "-rw-r--r-- 1 a b 1 Jan 1 2019 " + longName;
    const std::vector<std::string> lines = {
        "",
        " ",
        "\t\t",
        "-",
        "d",
        "l",
        "s",
        "-rw",
        "-rw 1",
        "-rw 1 a",
        "-rw 1 a b",
        "-rw 1 a b 3",
        "-rw 1 a b 3 Jan",
        "-rw 1 a b 3 Jan 5",
        "drwx 1 a b c d",
        "0",
        "01-",
        "01-05",
        "01-05-",
        "01-05-19",
        "01-05-19 :",
        "99-99-99 99:99ZZ",
        "X",
        "X;1",
        "X;1 ",
        "X;1 a",
        "X;1 1/",
        "X;1 1/2",
        "X;1 1/2 3",
        "X;1 1/2 3-",
        "X;1 1/2 3-FOO-",
        "X;1 99999999999999999999999/2 3-JAN-2000",
        "-rw-r--r-- 1 a b 99999999999999999999999 Jan 99999999999 99999:99999 n",
        "-rw-r--r-- 1 a b 1 Jan 1 2019 ",
        "$",
        ".",
        "[",
        ";",
        "\xff\xfe\xfd",
        "-rw-r--r-- 1 a b 1 Jan 1 2019 \xff\xfe",
    };
    for (bool hidden : {false, true}) {
        for (bool links : {false, true}) {
            Fixture f(hidden, links, nullptr);
            for (const auto& line : lines) {
                SCOPED_TRACE(line);
                f.Feed({line});
                // The automatic choice would keep most of these lines away from most styles, so
                // each style function also gets every line directly.
                f.parser.ParseUnixListingLine(line.c_str(), &f.list);
                f.parser.ParseMacListingLine(line.c_str(), &f.list);
                f.parser.ParseDosListingLine(line.c_str(), &f.list);
                f.parser.ParseVmsListingLine(line.c_str(), &f.list);
                // The VMS call can leave a name pending, and that status would send the next line
                // to VMS instead of the automatic choice.
                f.parser.iStatus = FtpNoErr;
            }
            // Only lines that hold every column may add an entry.
            FileInfoClass* e = nullptr;
            // GetNext advances i itself and returns false at the end, so the loop has no increment
            // of its own.
            for (int i = 0; f.list.GetNext(&e, &i);)
                EXPECT_NE(e->iName.GetLength(), 0);
            f.Feed({longLine});
            // The columns before the name take up 30 characters, so the pointer starts at the
            // name. All 20000 characters must have been kept for the search to succeed.
            EXPECT_NE(f.list.FindByName(longLine.c_str() + 30), nullptr);
        }
    }
}

} // namespace

namespace {

// Lines real servers send that must neither lose their file nor invent one.
TEST(ListingParserServerLines, EntriesKeptWithWhatTheLineTells)
{
    struct Case {
        const char* line;
        const char* name; // null: no entry
        uint64_t size;    // 0 also where the line gives no size we can read
        UTCDateTime time;
    } cases[] = {
        // 32-bit servers print files over 2 GiB with a negative size.
        {"-rw-r--r--    1 ftp      ftp           -528 Nov 01  2007 README", "README", 0, Date(2007, 11, 1)},
        {"-rw-r--r-- 1 ann staff -2147483648 Jan 5 12:34 big.iso", "big.iso", 0, Date(2026, 1, 5, 12, 34)},
        // A VMS block count too wide for its column.
        {"VMS721.ISO;2 ******  6-MAY-2008 09:29 [ANONY,ANONYMOUS] (RWED,RWED,,)", "VMS721.ISO;2", 0,
         Date(2008, 5, 6, 9, 29)},
        {"BIG.BCK;1 ****/**** 6-MAY-2008 09:29 [ANONY] (RWED,RWED,,)", "BIG.BCK;1", 0,
         Date(2008, 5, 6, 9, 29)},
        // Nothing after the time or year: no name, no entry.
        {"drwxr-xr-x 2 root root 4096 Jan 5 12:34", nullptr, 0, {}},
        {"-rw-r--r-- 1 root root 4096 Jan 5 2019", nullptr, 0, {}},
        {"-rw-r--r-- 1 root root 4096 Jan 5 12:34 ", nullptr, 0, {}},
        // A year in the line stands, even later in the year than tomorrow.
        {"-rw-r--r-- 1 ann staff 5 Dec 24 2026 plan.txt", "plan.txt", 5, Date(2026, 12, 24)},
        {"-rw-r--r-- 1 ann staff 5 Jun 1 2026 soon.txt", "soon.txt", 5, Date(2026, 6, 1)},
        // Thousands separators in a DOS size.
        {"01-05-19  12:34PM              9,730 report.doc", "report.doc", 9730, Date(2019, 1, 5, 12, 34)},
        {"01-05-19  12:34PM      1,234,567,890 disk.img", "disk.img", 1234567890, Date(2019, 1, 5, 12, 34)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Fixture f; // listed on 1 March 2026
        f.Feed({c.line});
        // For these rows it matters just that nothing is added; whether the line was accepted or
        // refused is left open.
        if (!c.name) {
            EXPECT_EQ(f.list.GetCount(), 0);
            continue;
        }
        ASSERT_EQ(f.list.GetCount(), 1);
        const FileInfoClass* e = f.At(0);
        EXPECT_STREQ(e->iName.Value, c.name);
        EXPECT_EQ(e->iSize, c.size);
        EXPECT_EQ(e->iTime, c.time);
    }
}

// The year fix reads the engine's clock when no time is given to the parser.
TEST(ListingParserServerLines, YearFixReadsTheEngineClock)
{
    tarvo::foundation::FakeClock clock(static_cast<double>(LocalTime(2026, 3, 1)));
    tarvo::foundation::Clock::Install(&clock);
    Fixture f;
    f.parser.iSettings.now = 0;
    f.Feed({"-rw-r--r-- 1 ann staff 0 Dec 31 23:59 x"});
    clock.Set(static_cast<double>(LocalTime(2027, 1, 2)));
    f.Feed({"-rw-r--r-- 1 ann staff 0 Dec 31 23:59 y"});
    // The clock is a local object, and a failed ASSERT leaves the function at once. Uninstalling
    // it before the checks keeps later tests from reaching a destroyed clock.
    tarvo::foundation::Clock::Install(nullptr);
    ASSERT_EQ(f.list.GetCount(), 2);
    EXPECT_EQ(f.At(0)->iTime, Date(2025, 12, 31, 23, 59));
    EXPECT_EQ(f.At(1)->iTime, Date(2026, 12, 31, 23, 59));
}

} // namespace
