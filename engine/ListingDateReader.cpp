// Dates of UNIX listing lines in numeric, day-first, foreign and CJK forms.
#include "ListingDateReader.h"

#include <cstring>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsHigh(char c)
{
    // Plain char may be signed, and then a byte such as 0xE6 would be negative and never reach
    // 0x80; the cast makes the test hold either way.
    return static_cast<unsigned char>(c) >= 0x80;
}

// Month names other than the English three letters, lower case (ASCII
// letters are folded before the comparison).
struct SMonthName {
    // Bytes beyond ASCII are compared exactly as written here, so each spelling needs its own
    // entry per encoding.
    const char* text;
    int32_t month;
};
// A name matches by its whole length, so "mar" does not cover "mars" and the order of entries with
// different text is free. A new name must have 3 to 11 bytes (bytes, not letters), or MonthOfName
// refuses it before it looks here.
const SMonthName kMonthNames[] = {
    {"jan", 1},
    {"feb", 2},
    {"mar", 3},
    {"apr", 4},
    {"may", 5},
    {"jun", 6},
    {"jul", 7},
    {"aug", 8},
    {"sep", 9},
    {"sept", 9},
    {"oct", 10},
    {"nov", 11},
    {"dec", 12},
    // German
    {"j\xC3\xA4n", 1},
    {"januar", 1},
    {"februar", 2},
    {"m\xC3\xA4r", 3},
    {"m\xC3\xA4rz", 3},
    {"mrz", 3},
    {"april", 4},
    {"mai", 5},
    {"juni", 6},
    {"juli", 7},
    {"august", 8},
    {"september", 9},
    {"okt", 10},
    {"oktober", 10},
    {"november", 11},
    {"dez", 12},
    {"dezember", 12},
    // French (VMS prints JUI for July, AOU for August)
    {"janv", 1},
    {"f\xC3\xA9v", 2},
    {"f\xC3\xA9vr", 2},
    {"fev", 2},
    {"fevr", 2},
    {"mars", 3},
    {"avr", 4},
    {"juin", 6},
    {"juil", 7},
    {"jui", 7},
    {"ao\xC3\xBB", 8},
    {"ao\xC3\xBBt", 8},
    {"aou", 8},
    {"d\xC3\xA9"
     "c",
     12},
    // Hungarian
    {"febr", 2},
    {"m\xC3\xA1r", 3},
    {"m\xC3\xA1rc", 3},
    {"\xC3\xA1pr", 4},
    {"m\xC3\xA1j", 5},
    {"j\xC3\xBAn", 6},
    {"j\xC3\xBAl", 7},
    {"szept", 9},
    {"szep", 9},
    // Russian, UTF-8
    {"\xD1\x8F\xD0\xBD\xD0\xB2", 1},
    {"\xD1\x84\xD0\xB5\xD0\xB2", 2},
    {"\xD0\xBC\xD0\xB0\xD1\x80", 3},
    {"\xD0\xB0\xD0\xBF\xD1\x80", 4},
    {"\xD0\xBC\xD0\xB0\xD0\xB9", 5},
    {"\xD0\xBC\xD0\xB0\xD1\x8F", 5},
    {"\xD0\xB8\xD1\x8E\xD0\xBD", 6},
    {"\xD0\xB8\xD1\x8E\xD0\xBB", 7},
    {"\xD0\xB0\xD0\xB2\xD0\xB3", 8},
    {"\xD1\x81\xD0\xB5\xD0\xBD", 9},
    {"\xD0\xBE\xD0\xBA\xD1\x82", 10},
    {"\xD0\xBD\xD0\xBE\xD1\x8F", 11},
    {"\xD0\xB4\xD0\xB5\xD0\xBA", 12},
    // Russian, CP1251
    {"\xFF\xED\xE2", 1},
    {"\xF4\xE5\xE2", 2},
    {"\xEC\xE0\xF0", 3},
    {"\xE0\xEF\xF0", 4},
    {"\xEC\xE0\xE9", 5},
    {"\xEC\xE0\xFF", 5},
    {"\xE8\xFE\xED", 6},
    {"\xE8\xFE\xEB", 7},
    {"\xE0\xE2\xE3", 8},
    {"\xF1\xE5\xED", 9},
    {"\xEE\xEA\xF2", 10},
    {"\xED\xEE\xFF", 11},
    {"\xE4\xE5\xEA", 12},
    // Russian, KOI8-R
    {"\xD1\xCE\xD7", 1},
    {"\xC6\xC5\xD7", 2},
    {"\xCD\xC1\xD2", 3},
    {"\xC1\xD0\xD2", 4},
    {"\xCD\xC1\xCA", 5},
    {"\xCD\xC1\xD1", 5},
    {"\xC9\xC0\xCE", 6},
    {"\xC9\xC0\xCC", 7},
    {"\xC1\xD7\xC7", 8},
    {"\xD3\xC5\xCE", 9},
    {"\xCF\xCB\xD4", 10},
    {"\xCE\xCF\xD1", 11},
    {"\xC4\xC5\xCB", 12},
};

// The number the column begins with, at most six digits, and what follows
// the digits: nothing, '.' or ',', bytes beyond ASCII (a CJK mark), or else.
enum class ESuffix { kNone, kPoint, kMark, kOther };
struct SNumberColumn {
    int32_t value = 0;
    size_t digits = 0;
    // Starts as kOther so that an early return from NumberColumn is refused by the callers that
    // look at the suffix.
    ESuffix suffix = ESuffix::kOther;
};

SNumberColumn NumberColumn(const SLineToken& token)
{
    SNumberColumn n;
    // The limit of six digits keeps the value within int32_t whatever the line holds.
    while (n.digits < token.length && IsDigit(token.text[n.digits]) && n.digits < 6)
        n.value = n.value * 10 + (token.text[n.digits++] - '0');
    const char* rest = token.text + n.digits;
    const size_t restLength = token.length - n.digits;
    // No digits, or a seventh one: "1234567" leaves here with 123456 and kOther, so the cut value
    // is not taken for a day or a year.
    if (n.digits == 0 || (restLength > 0 && IsDigit(rest[0]))) return n;
    // A mark is one character of a double-byte encoding or of UTF-8: a byte
    // beyond ASCII first (the second byte of a double-byte one may be ASCII).
    if (restLength == 0)
        n.suffix = ESuffix::kNone;
    else if (restLength == 1 && (rest[0] == '.' || rest[0] == ','))
        n.suffix = ESuffix::kPoint;
    else if (IsHigh(rest[0]) && restLength <= 3)
        n.suffix = ESuffix::kMark;
    return n;
}

bool IsDay(const SNumberColumn& n, bool markAllowed)
{
    // "08," and "26." pass in any form, while "2日" passes only where the caller reads marked
    // numbers. The digit count refuses "008", whose value alone would fit.
    return n.digits <= 2 && n.value >= 1 && n.value <= 31 &&
           (n.suffix == ESuffix::kNone || n.suffix == ESuffix::kPoint ||
            (markAllowed && n.suffix == ESuffix::kMark));
}

bool IsYear(const SNumberColumn& n, bool markAllowed)
{
    // Stricter than ReadYearOrTime, which also takes a year with a '.' or ',' after it.
    return n.digits == 4 && n.value >= 1900 &&
           (n.suffix == ESuffix::kNone || (markAllowed && n.suffix == ESuffix::kMark));
}

// A year column ("2003", "2003,", "2003年") or a time into the date; false
// when the column is neither.
bool ReadYearOrTime(const SLineToken& token, SReadDate& read)
{
    const SNumberColumn n = NumberColumn(token);
    // "2003," has four digits and kPoint and is a year; "20:10" gives two digits and kOther and
    // goes on to ReadTime.
    if (n.digits == 4 && n.value >= 1900 && n.suffix != ESuffix::kOther) {
        read.date.year = n.value;
        read.hasYear = true;
        return true;
    }
    // hasYear stays false here, which tells the caller that the year is still to be worked out.
    return ListingDateReader::ReadTime(token, read.date);
}

// One of '-', '/' and '.' splits a column into at most three parts.
struct SParts {
    // The parts point into the column's own text, so they last only as long as the line does.
    SLineToken part[3];
    size_t count = 0;
};

// Gives a count of 0 for an empty part or a fourth one. "26." has nothing after its point and so
// counts 0, which leaves it to ReadDayFirst; a column without a separator counts 1.
SParts SplitDate(const SLineToken& token)
{
    SParts parts;
    const char* start = token.text;
    const char* end = token.text + token.length;
    // The loop runs on to the end itself, which closes the last part like a separator; p < end is
    // tested first, so the byte there is not read.
    for (const char* p = start; p <= end; ++p) {
        if (p < end && *p != '-' && *p != '/' && *p != '.') continue;
        if (parts.count == 3 || p == start) return SParts{};
        parts.part[parts.count++] = {start, static_cast<size_t>(p - start)};
        start = p + 1;
    }
    return parts;
}

bool AllDigits(const SLineToken& token, size_t minimum, size_t maximum)
{
    if (token.length < minimum || token.length > maximum) return false;
    for (size_t i = 0; i < token.length; ++i)
        if (!IsDigit(token.text[i])) return false;
    return true;
}

// Callers check the part with AllDigits first, for four digits at most, so the cut at six digits
// in NumberColumn does not matter here.
int32_t ValueOf(const SLineToken& token)
{
    return NumberColumn(token).value;
}

// Refuses month 0, so callers can hand over the result of MonthOfName without a check of their
// own. Nothing is written on failure.
bool SetDay(SReadDate& read, int32_t month, int32_t day)
{
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    read.date.month = month;
    read.date.day = day;
    return true;
}

// "2005-04-08", "1999/10/12", "2004.07.15", "24-04-2003", "01-jun-99"
// (each perhaps with a time after it) and "09-26" with a year or time.
size_t ReadSeparated(const SLineToken* tokens, size_t count, size_t first, SReadDate& read)
{
    const SParts parts = SplitDate(tokens[first]);
    // Null when the date is the line's last column: the two-part form then fails, the three-part
    // forms just have no time.
    const SLineToken* next = first + 1 < count ? &tokens[first + 1] : nullptr;
    const SLineToken* p = parts.part;
    if (parts.count == 2) {
        // Two parts are month then day, "09-26" being 26 September, and count as a date only with
        // a year or time in the next column.
        if (!AllDigits(p[0], 1, 2) || !AllDigits(p[1], 1, 2) || !next) return 0;
        if (!SetDay(read, ValueOf(p[0]), ValueOf(p[1])) || !ReadYearOrTime(*next, read)) return 0;
        return 2;
    }
    if (parts.count != 3) return 0;
    // Four digits in front mean year, month, day; one or two in front mean day, month, year, so
    // "24-04-2003" is 24 April.
    if (AllDigits(p[0], 4, 4) && AllDigits(p[1], 1, 2) && AllDigits(p[2], 1, 2)) {
        if (!SetDay(read, ValueOf(p[1]), ValueOf(p[2]))) return 0;
        read.date.year = ValueOf(p[0]);
    } else if (AllDigits(p[0], 1, 2) && (AllDigits(p[2], 4, 4) || AllDigits(p[2], 2, 2))) {
        const int32_t month =
            AllDigits(p[1], 1, 2) ? ValueOf(p[1]) : ListingDateReader::MonthOfName(p[1].text, p[1].length);
        if (!SetDay(read, month, ValueOf(p[0]))) return 0;
        read.date.year = ValueOf(p[2]);
    } else {
        return 0;
    }
    read.hasYear = true;
    // ReadTime leaves the date alone when it fails, so a following column that is no time is not
    // counted and stays for the caller: "2005-04-08 10:30" takes 2 columns, "2005-04-08 notes"
    // takes 1.
    return next && ListingDateReader::ReadTime(*next, read.date) ? 2 : 1;
}

// An English month name at the end of a column glued to what comes before
// it ("/t11/member/incomingFeb").
int32_t GluedMonth(const SLineToken& token)
{
    // A longer column than the month itself is needed, or tail[-1] would lie before the column.
    if (token.length <= 3) return 0;
    const char* tail = token.text + token.length - 3;
    const char before = tail[-1];
    // The change from a small letter or '/' to a capital marks the seam: "incomingFeb" has 'g'
    // before "Feb" and gives 2, while "incomingfeb" gives 0.
    const bool glued = (before >= 'a' && before <= 'z') || before == '/';
    return glued && tail[0] >= 'A' && tail[0] <= 'Z' ? ListingDateReader::MonthOfName(tail, 3) : 0;
}

// "Oct 08, 2002 09:47", "szept 26 20:10", "Feb 8 2007".
size_t ReadMonthFirst(const SLineToken* tokens, size_t count, size_t first, SReadDate& read)
{
    if (first + 2 >= count) return 0;
    const SLineToken& m = tokens[first];
    int32_t month = ListingDateReader::MonthOfName(m.text, m.length);
    if (month == 0) month = GluedMonth(m);
    // Day 1 is a placeholder that lets SetDay refuse month 0 at once; the real day replaces it
    // below.
    if (!SetDay(read, month, 1)) return 0;
    const SNumberColumn day = NumberColumn(tokens[first + 1]);
    if (!IsDay(day, false) || !SetDay(read, month, day.value) || !ReadYearOrTime(tokens[first + 2], read))
        return 0;
    // Only a year can have a time after it. "Oct 08, 2002 09:47" takes 4 columns, "szept 26 20:10"
    // takes 3, and the column after that time is not looked at.
    if (read.hasYear && first + 3 < count && ListingDateReader::ReadTime(tokens[first + 3], read.date))
        return 4;
    return 3;
}

// "26. Juli, 20:10", "2.   Okt.  2003", "01 oct 2004", "29 Jul 02:27".
size_t ReadDayFirst(const SLineToken* tokens, size_t count, size_t first, SReadDate& read)
{
    if (first + 2 >= count) return 0;
    const SNumberColumn day = NumberColumn(tokens[first]);
    const SLineToken& m = tokens[first + 1];
    // The '.' or ',' after the day is allowed by IsDay, the one after the month is dropped by
    // MonthOfName, so "26. Juli, 20:10" gives day 26 and month 7.
    if (!IsDay(day, false) || !SetDay(read, ListingDateReader::MonthOfName(m.text, m.length), day.value))
        return 0;
    return ReadYearOrTime(tokens[first + 2], read) ? 3 : 0;
}

// "3月 2日 2003年", "4月 18日 15:13", "8<mark> 17 08:52".
size_t ReadMarkedMonthFirst(const SLineToken* tokens, size_t count, size_t first, SReadDate& read)
{
    if (first + 2 >= count) return 0;
    const SNumberColumn month = NumberColumn(tokens[first]);
    const SNumberColumn day = NumberColumn(tokens[first + 1]);
    // The mark on the month is what tells this form from ReadNumbersFirst; the day may carry one
    // or not.
    if (month.suffix != ESuffix::kMark || month.digits > 2 || !IsDay(day, true)) return 0;
    if (!SetDay(read, month.value, day.value)) return 0;
    return ReadYearOrTime(tokens[first + 2], read) ? 3 : 0;
}

// "2005년 1월 6일", "2003 3<mark> 20".
size_t ReadMarkedYearFirst(const SLineToken* tokens, size_t count, size_t first, SReadDate& read)
{
    if (first + 2 >= count) return 0;
    const SNumberColumn year = NumberColumn(tokens[first]);
    const SNumberColumn month = NumberColumn(tokens[first + 1]);
    const SNumberColumn day = NumberColumn(tokens[first + 2]);
    // Again only the month must be marked. Without that, three bare numbers such as "2003 3 20"
    // would pass for a date.
    if (!IsYear(year, true) || month.suffix != ESuffix::kMark || month.digits > 2 || !IsDay(day, true))
        return 0;
    if (!SetDay(read, month.value, day.value)) return 0;
    read.date.year = year.value;
    read.hasYear = true;
    return 3;
}

// "3 29 03:26": month and day as numbers, then a time or a year.
size_t ReadNumbersFirst(const SLineToken* tokens, size_t count, size_t first, SReadDate& read)
{
    if (first + 2 >= count) return 0;
    // Bare digits only, month first: "3 29 03:26" is 29 March, and "29 3 03:26" fails in SetDay
    // because there is no month 29.
    if (!AllDigits(tokens[first], 1, 2) || !AllDigits(tokens[first + 1], 1, 2)) return 0;
    if (!SetDay(read, ValueOf(tokens[first]), ValueOf(tokens[first + 1]))) return 0;
    return ReadYearOrTime(tokens[first + 2], read) ? 3 : 0;
}

} // namespace

// Drops trailing points and commas, folds the ASCII capitals and looks the result up as a whole:
// "Okt." becomes "okt" and gives 10.
int32_t ListingDateReader::MonthOfName(const char* text, size_t length)
{
    if (!text) return 0;
    while (length > 0 && (text[length - 1] == '.' || text[length - 1] == ','))
        --length;
    char folded[12];
    // The upper bound keeps the loop below inside the buffer. The copy gets no closing zero, which
    // is why the comparison goes by length.
    if (length < 3 || length >= sizeof folded) return 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        folded[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
    }
    for (const SMonthName& m : kMonthNames)
        if (std::strlen(m.text) == length && std::memcmp(m.text, folded, length) == 0) return m.month;
    return 0;
}

// Writes to the date only once the whole column has proved to be a time; ReadSeparated and
// ReadMonthFirst rely on this when they try a column that may be something else.
bool ListingDateReader::ReadTime(const SLineToken& token, SListingDate& date)
{
    const char* t = token.text;
    const size_t n = token.length;
    // A colon in second place means a one-digit hour: "9:05" has length 1 + 3, "09:47" 2 + 3 and
    // "20:10:05" 2 + 6.
    const size_t hourDigits = n > 1 && t[1] == ':' ? 1 : 2;
    // Must come before the characters are read, since the lengths let through here keep the later
    // indexes inside the column.
    if (n != hourDigits + 3 && n != hourDigits + 6) return false;
    if (!IsDigit(t[0]) || (hourDigits == 2 && !IsDigit(t[1])) || t[hourDigits] != ':') return false;
    const char* m = t + hourDigits + 1;
    if (!IsDigit(m[0]) || !IsDigit(m[1])) return false;
    const int32_t hour = hourDigits == 1 ? t[0] - '0' : (t[0] - '0') * 10 + (t[1] - '0');
    const int32_t minute = (m[0] - '0') * 10 + (m[1] - '0');
    int32_t second = 0;
    if (n == hourDigits + 6) {
        if (m[2] != ':' || !IsDigit(m[3]) || !IsDigit(m[4])) return false;
        second = (m[3] - '0') * 10 + (m[4] - '0');
    }
    // Hour 24 passes only as exactly 24:00 and is stored as 24; ListingParser::TimeOf turns such a
    // date into the next day's midnight.
    if (minute > 59 || second > 59 || hour > 24 || (hour == 24 && (minute != 0 || second != 0))) return false;
    date.hour = hour;
    date.minute = minute;
    date.second = second;
    return true;
}

SReadDate ListingDateReader::Read(const SLineToken* tokens, size_t count, size_t first)
{
    using Form = size_t (*)(const SLineToken*, size_t, size_t, SReadDate&);
    // Each form returns the number of columns it took, or 0 when the columns are not in its form;
    // the first that takes any wins.
    static const Form kForms[] = {ReadSeparated,        ReadMonthFirst,      ReadDayFirst,
                                  ReadMarkedMonthFirst, ReadMarkedYearFirst, ReadNumbersFirst};
    // The forms read tokens[first] on the strength of this check and test only for the columns
    // after it.
    if (!tokens || first >= count) return SReadDate{};
    for (Form form : kForms) {
        // A fresh result for each form, because one that fails late may already have set the month
        // and day: "Feb 8 notes" is refused only at its third column.
        SReadDate read;
        read.columns = form(tokens, count, first, read);
        if (read.columns > 0) return read;
    }
    return SReadDate{};
}
