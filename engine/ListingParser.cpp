// The four listing styles: line parsers, style choice and their date and
// permission helpers.
#include "ListingParser.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>

#include "foundation/Clock.h"
#include "FileInfoClass.h"
#include "TextConversion.h"

namespace {

// One token of a line: a pointer into the line and a length.
struct Token {
    const char* text = nullptr;
    size_t length = 0;
    const char* End() const { return text + length; }
    bool Equals(const char* s) const { return std::strlen(s) == length && std::memcmp(text, s, length) == 0; }
    std::string Str() const { return std::string(text, length); }
    std::string_view View() const { return std::string_view(text, length); }
};

bool IsIn(char c, const char* delimiters)
{
    if (c == 0) return false;
    for (; *delimiters != 0; ++delimiters)
        if (*delimiters == c) return true;
    return false;
}

// The next token at or after pos, skipping delimiters; pos moves past it
// (onto the delimiter that ends it). False at the end of the line.
bool NextToken(const char*& pos, Token& token, const char* delimiters = " \t")
{
    while (IsIn(*pos, delimiters))
        ++pos;
    if (*pos == 0) return false;
    token.text = pos;
    while (*pos != 0 && !IsIn(*pos, delimiters))
        ++pos;
    token.length = static_cast<size_t>(pos - token.text);
    return true;
}

// The text from pos up to the delimiter (which must follow); pos moves past
// the delimiter.
bool TakeUntil(const char*& pos, char delimiter, Token& token)
{
    const char* end = std::strchr(pos, delimiter);
    if (!end) return false;
    token.text = pos;
    token.length = static_cast<size_t>(end - pos);
    pos = end + 1;
    return true;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A size column: "-1" and sizes that overflow read as all ones.
uint64_t SizeOf(const Token& token)
{
    if (token.length > 0 && token.text[0] == '-') return UINT64_MAX;
    return LeadingListingNumber(token.text, token.length);
}

// A size column as some servers print it: digits, or a '-' and digits (a
// 32-bit server prints a file over 2 GiB with a negative size).
bool IsSizeText(const char* text, size_t length)
{
    if (length > 1 && text[0] == '-') return ListingParser::IsAllDigits(text + 1, length - 1);
    return ListingParser::IsAllDigits(text, length);
}
bool IsSizeText(const Token& token)
{
    return IsSizeText(token.text, token.length);
}

// A DOS size column, with or without thousands separators ("9,730").
uint64_t DosSizeOf(const Token& token)
{
    uint64_t value = 0;
    for (size_t i = 0; i < token.length; ++i) {
        const char c = token.text[i];
        if (c == ',' && i > 0 && i + 1 < token.length && IsDigit(token.text[i - 1]) &&
            IsDigit(token.text[i + 1]))
            continue;
        if (!IsDigit(c)) break;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

// A small field (day, hour, year ...), bounded so that date arithmetic stays
// in range whatever the line says.
int32_t SmallNumber(const char* text, size_t length)
{
    const uint64_t value = LeadingListingNumber(text, length);
    return value > 99999 ? 99999 : static_cast<int32_t>(value);
}
int32_t SmallNumber(const Token& token)
{
    return SmallNumber(token.text, token.length);
}

bool IsDotName(std::string_view name)
{
    return name == "." || name == "..";
}

bool IsAscii(const char* text)
{
    for (; *text != 0; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

// A "." or ".." line is taken with nothing added; ".." gives the parent
// folder's date. True when the name is one of them.
bool TakeDotName(ListingParser& parser, std::string_view name, const SListingDate& date)
{
    if (!IsDotName(name)) return false;
    if (name == "..") parser.iParentDate = date;
    parser.iStatus = FtpNoErr;
    return true;
}

// The rest of the line after a token and the one blank that ends it.
const char* RestAfter(const Token& token)
{
    const char* rest = token.End();
    if (*rest == ' ' || *rest == '\t') ++rest;
    return rest;
}

// A day column: one or two digits, 1 to 31.
bool IsDayColumn(const Token& token)
{
    if (token.length == 0 || token.length > 2 || !ListingParser::IsAllDigits(token.text, token.length))
        return false;
    const int32_t day = SmallNumber(token);
    return day >= 1 && day <= 31;
}

// A year (digits) or a time 'hh:mm' as the grammar's last date column.
bool IsYearOrTimeColumn(const Token& token)
{
    const char* colon = static_cast<const char*>(std::memchr(token.text, ':', token.length));
    if (!colon) return ListingParser::IsAllDigits(token.text, token.length);
    const size_t hour = static_cast<size_t>(colon - token.text);
    const size_t minute = token.length - hour - 1;
    return hour <= 2 && minute >= 1 && minute <= 2 && ListingParser::IsAllDigits(token.text, hour) &&
           ListingParser::IsAllDigits(colon + 1, minute);
}

// Days kept by TimeOf; a listing of more distinct days starts the table afresh.
constexpr size_t kMaxDays = 16384;

// The fields are bounded (SmallNumber), so 21 bits each keep them apart.
uint64_t DayKey(const SListingDate& date)
{
    auto field = [](int32_t value) { return static_cast<uint64_t>(value + (1 << 20)) & 0x1FFFFF; };
    return field(date.year) << 42 | field(date.month) << 21 | field(date.day);
}

int64_t ClockNow()
{
    return static_cast<int64_t>(tarvo::foundation::Clock::Current().Now());
}

void LocalDateOf(int64_t seconds, struct tm& out)
{
    const time_t t = static_cast<time_t>(seconds);
    localtime_r(&t, &out);
}

} // namespace

uint64_t LeadingListingNumber(const char* text, size_t length)
{
    uint64_t value = 0;
    for (size_t i = 0; i < length && IsDigit(text[i]); ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

bool IsAcceptableListedName(std::string_view name, bool isLink)
{
    std::string_view own = name;
    if (isLink) {
        const size_t mark = name.find('>');
        if (mark != std::string_view::npos) {
            size_t last = mark;
            while (last > 0 && (name[last - 1] == ' ' || name[last - 1] == '-'))
                --last;
            own = own.substr(0, last);
        }
    }
    return !own.empty() && own != "." && own != ".." && own.find('/') == std::string_view::npos;
}

int32_t SplitListingChunk(char* buffer, int32_t from, int32_t end, const std::function<bool(char*)>& onLine)
{
    char* const stop = buffer + end;
    char* lineStart = buffer;
    for (char* p = buffer + from; p < stop; ++p) {
        // Most lines end in CR LF: find the LF, then a CR before it.
        char* lf = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
        char* const limit = lf ? lf : stop;
        char* cr = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(limit - p)));
        p = cr ? cr : lf;
        if (!p) break;
        *p = 0;
        if (p > lineStart && !onLine(lineStart)) return -1;
        lineStart = p + 1;
    }
    const int32_t rest = static_cast<int32_t>(stop - lineStart);
    std::memmove(buffer, lineStart, static_cast<size_t>(rest));
    buffer[rest] = 0;
    return rest;
}

ListingParser::ListingParser(const SListingSettings& settings) : iSettings(settings) {}

int64_t ListingParser::Now() const
{
    return iSettings.now != 0 ? iSettings.now : ClockNow();
}

bool ListingParser::Refuse(EFtpErrors status)
{
    iStatus = status;
    return false;
}

bool ListingParser::AddEntry(CFileInfoList* list, const std::string& name, uint64_t size, uint32_t attrib,
                             const SListingDate& date, const char* user, const char* group, const char* perm)
{
    return AddEntry(list, name.c_str(), size, attrib, date, iTexts.Get(user), iTexts.Get(group),
                    iTexts.Get(perm));
}

bool ListingParser::AddEntry(CFileInfoList* list, const char* name, uint64_t size, uint32_t attrib,
                             const SListingDate& date, const SharedText& owner, const SharedText& team,
                             const SharedText& mode)
{
    // ASCII reads the same in every encoding that the readers below stand
    // for: such a name is its own display name (the entry makes it when
    // asked), and only a link's, cut at its target, is made here.
    CTextConverter* converter = iSettings.converter;
    const bool asciiReader = converter == nullptr || converter->From() == kTextEncodingUTF8 ||
                             converter->From() == kTextEncodingISOLatin1;
    const bool plain =
        asciiReader && IsAscii(name) && !(iSettings.percentDecode && std::strchr(name, '%') != nullptr);
    const bool link = (attrib & WENX_ATTR_LINK) != 0;
    CString display;
    if (!plain) {
        ConvertTextToCString(name, display, converter, iSettings.percentDecode);
    } else if (link) {
        const std::string_view text(name);
        display = PStringCreate(std::u16string(text.begin(), text.end()));
    }
    if (link) display.CutLinkTarget();
    const UTCDateTime time = TimeOf(date);
    std::unique_ptr<FileInfoClass> entry(
        plain && !link ? new (std::nothrow) FileInfoClass(name, size, attrib, time, owner, team, mode)
                       : new (std::nothrow)
                             FileInfoClass(name, size, attrib, time, owner, team, mode, display));
    if (!entry || !list || !list->Add(std::move(entry))) return Refuse(FtpMemErr);
    iStatus = FtpNoErr;
    return true;
}

// ---------------------------------------------------------------- helpers

int32_t ListingParser::MonthFromName(const char* token, size_t length)
{
    static const char kMonths[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    if (!token || length != 3) return 0;
    // ASCII letters only, compared without case.
    char folded[3];
    for (int i = 0; i < 3; ++i) {
        if (!IsLetter(token[i])) return 0;
        folded[i] = static_cast<char>(token[i] | 0x20);
    }
    for (int i = 0; i < 12; ++i)
        if (std::memcmp(folded, kMonths + 3 * i, 3) == 0) return i + 1;
    return 0;
}

bool ListingParser::IsMonthName(const char* token, size_t length)
{
    return MonthFromName(token, length) != 0;
}

bool ListingParser::IsAllDigits(const char* token, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (!IsDigit(token[i])) return false;
    return true;
}

namespace {

// ParseListingDate with today's local date known.
void ReadListingDate(const char* token, size_t length, SListingDate& date, const struct tm& today)
{
    const char* colon = static_cast<const char*>(std::memchr(token, ':', length));
    if (colon) {
        const int32_t year = today.tm_year + 1900;
        date.year = year >= 2000 ? year - 2000 : year - 1900;
        date.hour = SmallNumber(token, static_cast<size_t>(colon - token));
        date.minute = SmallNumber(colon + 1, length - static_cast<size_t>(colon - token) - 1);
        date.second = 0;
        return;
    }
    date.year = length < 3 ? 0 : SmallNumber(token + 2, length - 2);
    date.hour = 0;
    date.minute = 0;
    date.second = 0;
}

// FixListingYear with tomorrow's local date known.
void FixYear(SListingDate& date, const struct tm& tomorrow)
{
    const int32_t year = date.year <= 50 ? 2000 + date.year : 1900 + date.year;
    if (year != tomorrow.tm_year + 1900) return;
    const int32_t month = tomorrow.tm_mon + 1;
    if (date.month > month || (date.month == month && date.day > tomorrow.tm_mday)) date.year -= 1;
}

} // namespace

void ListingParser::ParseListingDate(const char* token, size_t length, SListingDate& date, int64_t now)
{
    struct tm today {};
    if (std::memchr(token, ':', length)) LocalDateOf(now != 0 ? now : ClockNow(), today);
    ReadListingDate(token, length, date, today);
}

void ListingParser::FixListingYear(SListingDate& date, int64_t now)
{
    struct tm tomorrow {};
    LocalDateOf((now != 0 ? now : ClockNow()) + 86400, tomorrow);
    FixYear(date, tomorrow);
}

void ListingParser::SetListingDate(const char* token, size_t length, SListingDate& date)
{
    const int64_t now = Now();
    if (now != iDatesOf) {
        iDatesOf = now;
        LocalDateOf(now, iToday);
        LocalDateOf(now + 86400, iTomorrow);
    }
    ReadListingDate(token, length, date, iToday);
    // A year in the line is the year; only a date given with a time (and
    // so without its year) may belong to the year before.
    if (std::memchr(token, ':', length)) FixYear(date, iTomorrow);
}

UTCDateTime ListingParser::TimeOf(const SListingDate& date)
{
    // A date without a month or day that the line told is no date.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return UTCDateTime();
    if (date.hour == 24 && date.minute == 0 && date.second == 0) {
        // 24:00 is the midnight that ends the day.
        SListingDate start = date;
        start.hour = 0;
        return UTCDateTimeFromUnixSeconds(UnixSecondsFromUTCDateTime(TimeOf(start)) + 86400);
    }
    const bool inDay = date.hour >= 0 && date.hour < 24 && date.minute >= 0 && date.minute < 60 &&
                       date.second >= 0 && date.second < 60;
    if (!inDay) return MakeUTCDateTime(date);
    const uint64_t key = DayKey(date);
    if (key != iLastDayKey) {
        auto found = iDays.find(key);
        if (found == iDays.end()) {
            // The local day's first and last second; a day without a change
            // of the clock (nearly all) takes every time of it by addition.
            const UTCDateTime start = MakeUTCDateTime({date.year, date.month, date.day, 0, 0, 0});
            const UTCDateTime end = MakeUTCDateTime({date.year, date.month, date.day, 23, 59, 59});
            SDayStart day;
            day.start = UnixSecondsFromUTCDateTime(start);
            day.plain =
                !start.IsZero() && !end.IsZero() && UnixSecondsFromUTCDateTime(end) - day.start == 86399;
            if (iDays.size() >= kMaxDays) iDays.clear();
            found = iDays.emplace(key, day).first;
        }
        iLastDayKey = key;
        iLastDay = found->second;
    }
    if (!iLastDay.plain) return MakeUTCDateTime(date);
    return UTCDateTimeFromUnixSeconds(iLastDay.start + date.hour * 3600 + date.minute * 60 + date.second);
}

void ListingParser::ForgetDays()
{
    iDays.clear();
    iLastDayKey = UINT64_MAX;
}

std::string ListingParser::VmsProtectionToString(const char* text)
{
    std::string result(10, '-');
    if (!text) return result;
    const char* p = text;
    if (*p == '(') ++p;
    int group = 0; // 0 System, 1 Owner, 2 Group
    while (*p != 0 && group < 3) {
        const char* start = p;
        while (*p != 0 && *p != ',' && *p != ')')
            ++p;
        if (p > start) {
            const size_t base = 1 + static_cast<size_t>(group) * 3;
            for (const char* c = start; c < p; ++c) {
                if (*c == 'R')
                    result[base] = 'r';
                else if (*c == 'W')
                    result[base + 1] = 'w';
                else if (*c == 'E')
                    result[base + 2] = 'x';
            }
            ++group;
        }
        if (*p == ')' || *p == 0) break;
        ++p; // the ','
    }
    return result;
}

bool ListingParser::FindLineInFile(FILE* file, const char* line)
{
    if (!file || !line) return false;
    std::rewind(file);
    char buffer[256];
    bool lineStart = true;
    while (std::fgets(buffer, sizeof buffer, file)) {
        const size_t length = std::strlen(buffer);
        const bool complete = length > 0 && buffer[length - 1] == '\n';
        if (complete) buffer[length - 1] = 0;
        // The rest of a line longer than the buffer is not a line of its own.
        if (lineStart && std::strncmp(buffer, line, 255) == 0) return true;
        lineStart = complete;
    }
    return false;
}

// ---------------------------------------------------------------- style choice

int32_t ListingParser::DetectListingStyle(const char* line) const
{
    if (!line) return 0;
    const char* p = line;
    Token t[4];
    int count = 0;
    while (count < 4 && NextToken(p, t[count]))
        ++count;
    if (count < 2) return 0;
    // The old Mac forms have the month in the fourth column after a word
    // ('folder') and a size, and in the fifth after three numbers; a UNIX
    // line whose owner or group looks otherwise has it elsewhere.
    if (IsLetter(t[1].text[0])) {
        if (count < 4 || (IsDigit(t[2].text[0]) && IsMonthName(t[3].text, t[3].length)))
            return WENX_LIST_MACOS;
        return WENX_LIST_UNIX;
    }
    const bool wide = t[1].End() - t[0].text > 16;
    if (count < 3) return 0;
    if (IsLetter(t[2].text[0])) return WENX_LIST_UNIX;
    if (count < 4) return 0;
    if (IsLetter(t[3].text[0])) return WENX_LIST_UNIX;
    const char* system = iSettings.systemType;
    if (system && std::strstr(system, "UNIX")) return WENX_LIST_UNIX;
    if (system && std::strstr(system, "MACOS")) return WENX_LIST_MACOS;
    if (!wide) return WENX_LIST_UNIX;
    Token fifth;
    if (!NextToken(p, fifth)) return WENX_LIST_MACOS;
    return IsMonthName(fifth.text, fifth.length) ? WENX_LIST_MACOS : WENX_LIST_UNIX;
}

bool ListingParser::ParseListing(const char* line, CFileInfoList* list)
{
    if (!line) return Refuse(FtpListErr);
    if (iStyle == WENX_LIST_AUTO) {
        if (iStatus == FtpListLineErr) {
            iStyle = WENX_LIST_VMS;
        } else {
            const char* p = line;
            Token first;
            if (NextToken(p, first)) {
                const char c = first.text[0];
                if (std::memchr(first.text, ';', first.length))
                    iStyle = WENX_LIST_VMS;
                else if (IsDigit(c))
                    iStyle = WENX_LIST_DOS;
                else if (c == '-' || (c >= 'a' && c <= 'z'))
                    iStyle = DetectListingStyle(line);
                else if ((c >= 'A' && c <= 'Z') || c == '.' || c == '$')
                    iStyle = WENX_LIST_VMS;
            }
        }
    }
    switch (iStyle) {
    case WENX_LIST_UNIX:
        return ParseUnixListingLine(line, list);
    case WENX_LIST_DOS:
        return ParseDosListingLine(line, list);
    case WENX_LIST_VMS:
        return ParseVmsListingLine(line, list);
    case WENX_LIST_MACOS:
        return ParseMacListingLine(line, list);
    default:
        iStyle = WENX_LIST_AUTO;
        return Refuse(FtpListErr);
    }
}

// ---------------------------------------------------------------- UNIX

bool ListingParser::ParseUnixListingLine(const char* line, CFileInfoList* list)
{
    if (!line) return Refuse(FtpListErr);
    const char* p = line;
    Token perm, links, owner, a;
    if (!NextToken(p, perm)) return Refuse(FtpListErr);
    uint32_t attrib = 0;
    switch (perm.text[0]) {
    case 'd':
        attrib = WENX_ATTR_FOLDER;
        break;
    case 's':
        iStatus = FtpNoErr;
        return true; // sockets are not listed
    case 'l':
        if (!iSettings.showLinks) {
            iStatus = FtpNoErr;
            return true;
        }
        attrib = WENX_ATTR_LINK;
        break;
    default:
        break;
    }
    if (!NextToken(p, links) || !NextToken(p, owner) || !NextToken(p, a))
        return ParseUnixOtherForms(line, list, attrib);

    uint64_t size = 0;
    uint64_t keptSize = 0;
    bool shifted = false; // the month came one column late
    Token group;          // none, the column after the owner, or that before the month
    Token x, month;
    bool haveMonth = false;
    if (IsAllDigits(a.text, a.length)) {
        size = SizeOf(a);
        if (!NextToken(p, x)) return ParseUnixOtherForms(line, list, attrib);
    } else {
        group = a;
        Token b;
        if (!NextToken(p, b)) return ParseUnixOtherForms(line, list, attrib);
        if (IsMonthName(b.text, b.length)) {
            size = SizeOf(a);
            month = b;
            haveMonth = true;
        } else {
            Token sizeToken = b;
            if (!IsSizeText(b) && !NextToken(p, sizeToken)) return ParseUnixOtherForms(line, list, attrib);
            size = SizeOf(sizeToken);
            if (!NextToken(p, x)) return ParseUnixOtherForms(line, list, attrib);
        }
    }
    if (!haveMonth) {
        if (IsMonthName(x.text, x.length)) {
            month = x;
        } else {
            shifted = true;
            keptSize = size;
            size = SizeOf(x);
            group = a;
            if (!NextToken(p, month)) return ParseUnixOtherForms(line, list, attrib);
        }
    }

    SListingDate date;
    date.month = MonthFromName(month.text, month.length);
    Token day, yearOrTime;
    if (!NextToken(p, day) || !NextToken(p, yearOrTime)) return ParseUnixOtherForms(line, list, attrib);
    date.day = SmallNumber(day);
    Token dateToken = yearOrTime;
    Token dayToken = day;
    // The name is the rest of the line, or in the shifted form the last column.
    std::string lastColumn;
    const char* name = RestAfter(yearOrTime);
    if (*name == 0) {
        // Read one column shifted: size, day, month, year, name. A line
        // whose month came where it belongs has no name at all: the last
        // column is its time or year, never a name.
        if (!shifted) return Refuse(FtpListErr);
        lastColumn = yearOrTime.Str();
        name = lastColumn.c_str();
        dateToken = day;
        dayToken = x;
        date.day = size > 99999 ? 99999 : static_cast<int32_t>(size);
        size = keptSize;
    }
    // A month, a day and a year or time where the grammar found them, or
    // the line has its date in another form.
    if (date.month == 0 || !IsDayColumn(dayToken) || !IsYearOrTimeColumn(dateToken))
        return ParseUnixOtherForms(line, list, attrib);
    SetListingDate(dateToken.text, dateToken.length, date);
    if (perm.text[0] == 'c' || perm.text[0] == 'b') size = 0; // 'major, minor' of a device
    return AddUnixEntry(list, name, dateToken.length, size, attrib, date, owner.View(), group.View(),
                        perm.View());
}

bool ListingParser::AddUnixEntry(CFileInfoList* list, const char* name, size_t lastLength, uint64_t size,
                                 uint32_t attrib, const SListingDate& date, std::string_view owner,
                                 std::string_view group, std::string_view perm)
{
    if (TakeDotName(*this, name, date)) return true;
    if (name[0] == '.') {
        if (!iSettings.showHidden) return true;
        attrib |= WENX_ATTR_HIDDEN;
    }
    const size_t maxBlanks = lastLength == 4 ? 1 : lastLength == 5 ? 0 : 99;
    for (size_t blanks = 0; blanks < maxBlanks && *name == ' '; ++blanks)
        ++name;
    if (TakeDotName(*this, name, date)) return true;
    if (!IsAcceptableListedName(name, (attrib & WENX_ATTR_LINK) != 0)) return Refuse(FtpListErr);

    if ((attrib & WENX_ATTR_FOLDER) || size == UINT64_MAX) size = 0;
    return AddEntry(list, name, size, attrib, date, iTexts.Get(owner), iTexts.Get(group), iTexts.Get(perm));
}

// ---------------------------------------------------------------- old Mac

bool ListingParser::ParseMacListingLine(const char* line, CFileInfoList* list)
{
    if (!line) return Refuse(FtpListErr);
    const char* p = line;
    Token perm, second;
    if (!NextToken(p, perm)) return Refuse(FtpListErr);
    uint32_t attrib = 0;
    if (perm.text[0] == 'd') {
        attrib = WENX_ATTR_FOLDER;
    } else if (perm.text[0] == 'l') {
        if (!iSettings.showLinks) {
            iStatus = FtpNoErr;
            return true;
        }
        attrib = WENX_ATTR_LINK;
    }
    if (!NextToken(p, second)) return Refuse(FtpListErr);
    const char* owner = nullptr;
    if (!IsLetter(second.text[0])) {
        Token skipped;
        if (!NextToken(p, skipped)) return Refuse(FtpListErr);
        if (LeadingListingNumber(second.text, second.length) > 0) owner = "  ";
    }
    Token sizeToken, month, day, yearOrTime;
    if (!NextToken(p, sizeToken) || !NextToken(p, month) || !NextToken(p, day) || !NextToken(p, yearOrTime))
        return Refuse(FtpListErr);
    SListingDate date;
    date.month = MonthFromName(month.text, month.length);
    date.day = SmallNumber(day);
    SetListingDate(yearOrTime.text, yearOrTime.length, date);
    const std::string name = RestAfter(yearOrTime);
    if (name.empty()) return Refuse(FtpListErr);
    if (TakeDotName(*this, name, date)) return true;
    if (name[0] == '.' && !iSettings.showHidden) return true;
    if (!IsAcceptableListedName(name, (attrib & WENX_ATTR_LINK) != 0)) return Refuse(FtpListErr);
    uint64_t size = SizeOf(sizeToken);
    if ((attrib & WENX_ATTR_FOLDER) || size == UINT64_MAX) size = 0;
    const std::string permText = perm.Str();
    return AddEntry(list, name, size, attrib, date, owner, "", permText.c_str());
}

// ---------------------------------------------------------------- DOS

bool ListingParser::ParseDosListingLine(const char* line, CFileInfoList* list)
{
    if (!line) return Refuse(FtpListErr);
    const char* p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    Token month, day, year, hour, minute, kind;
    if (!TakeUntil(p, '-', month) || !TakeUntil(p, '-', day)) return Refuse(FtpListErr);
    year.text = p;
    while (*p != 0 && *p != ' ' && *p != '\t')
        ++p;
    year.length = static_cast<size_t>(p - year.text);
    while (*p == ' ' || *p == '\t')
        ++p;
    if (year.length == 0 || !TakeUntil(p, ':', hour)) return Refuse(FtpListErr);
    if (!NextToken(p, minute) || !NextToken(p, kind)) return Refuse(FtpListErr);

    SListingDate date;
    if (month.length == 4) {
        // Year first: '2002-09-02', the year in full.
        date.year = SmallNumber(month);
        date.month = SmallNumber(day);
        date.day = SmallNumber(year);
    } else {
        date.month = SmallNumber(month);
        date.day = SmallNumber(day);
        date.year = SmallNumber(year);
        if (date.year < 71) date.year += 100;
    }
    date.hour = SmallNumber(hour);
    date.minute = SmallNumber(minute.text, minute.length < 2 ? minute.length : 2);
    if (minute.length > 2) {
        const char* suffix = minute.text + 2;
        const size_t suffixLength = minute.length - 2;
        if (suffixLength == 2 && strncasecmp(suffix, "AM", 2) == 0) {
            if (date.hour == 12) date.hour = 0;
        } else if (suffixLength == 2 && strncasecmp(suffix, "PM", 2) == 0) {
            if (date.hour != 12) date.hour += 12;
        }
    }
    date.second = 0;

    const bool folder = kind.Equals("<DIR>");
    const char* rest = kind.End();
    while (*rest == ' ' || *rest == '\t')
        ++rest;
    const std::string name = rest;
    if (name.empty()) return Refuse(FtpListErr);
    if (TakeDotName(*this, name, date)) return true;
    if (!IsAcceptableListedName(name, false) || name.find('\\') != std::string::npos)
        return Refuse(FtpListErr);
    uint64_t size = folder ? 0 : kind.text[0] == '-' ? UINT64_MAX : DosSizeOf(kind);
    if (size == UINT64_MAX) size = 0;
    return AddEntry(list, name, size, folder ? WENX_ATTR_FOLDER : 0, date, nullptr, nullptr, "");
}

// ---------------------------------------------------------------- VMS

namespace {

// A size column: used blocks ('6', '6/8', asterisks when too wide for the
// column) or bytes with a unit ('2KB').
bool ReadVmsSize(const Token& column, uint64_t& size)
{
    const char* t = column.text;
    size_t digits = 0;
    while (digits < column.length && IsDigit(t[digits]))
        ++digits;
    const size_t stars = std::strspn(t, "*");
    if (digits == 0 && stars == 0) return false;
    const uint64_t count = digits == 0 ? 0 : LeadingListingNumber(t, digits);
    const std::string_view unit(t + digits, column.length - digits);
    uint64_t scale = 512;
    if (digits > 0 && !unit.empty() && unit[0] != '/') {
        const char c = static_cast<char>(unit[0] | 0x20);
        const bool bytes = unit.size() == 1 || (unit.size() == 2 && (unit[1] | 0x20) == 'b');
        if (!bytes || (c != 'k' && c != 'm' && c != 'g' && c != 'b')) return false;
        scale = c == 'b' ? 1 : c == 'k' ? 1024 : c == 'm' ? 1024 * 1024 : 1024 * 1024 * 1024;
    }
    size = count > UINT64_MAX / scale ? 0 : count * scale;
    return true;
}

// 'dd-MON-yyyy' (the month in English or another language).
bool ReadVmsDate(const Token& column, SListingDate& date)
{
    const char* p = column.text;
    const std::string_view text = column.View();
    const size_t first = text.find('-');
    const size_t second = first == std::string_view::npos ? first : text.find('-', first + 1);
    if (first == 0 || second == std::string_view::npos || second + 1 >= text.size()) return false;
    if (!ListingParser::IsAllDigits(p, first) ||
        !ListingParser::IsAllDigits(p + second + 1, text.size() - second - 1))
        return false;
    date.day = SmallNumber(p, first);
    date.month = ListingDateReader::MonthOfName(p + first + 1, second - first - 1);
    date.year = SmallNumber(p + second + 1, text.size() - second - 1);
    return true;
}

// 'hh:mm', 'hh:mm:ss' or 'hh:mm:ss.cc' into the date.
void ReadVmsTime(const Token& column, SListingDate& date)
{
    int32_t fields[3] = {0, 0, 0};
    size_t field = 0;
    for (size_t i = 0; i < column.length && field < 3; ++i) {
        const char c = column.text[i];
        if (c == ':') {
            ++field;
            continue;
        }
        if (!IsDigit(c)) break; // the hundredths after a '.'
        if (fields[field] < 99999) fields[field] = fields[field] * 10 + (c - '0');
    }
    date.hour = fields[0];
    date.minute = fields[1];
    date.second = fields[2];
}

// The columns of a VMS entry after its name.
struct SVmsColumns {
    uint64_t size = 0;
    bool haveSize = false;
    SListingDate date;
    bool haveDate = false;
    std::string owner, protection;
};

// One column into its place; false for a column that has none before the
// size and the date are known. `rest` moves past the time after a date.
bool TakeVmsColumn(const Token& column, const char*& rest, SVmsColumns& columns)
{
    const char c = column.text[0];
    if (c == '[' && columns.owner.empty()) {
        columns.owner = column.Str();
    } else if (c == '(' && columns.protection.empty()) {
        columns.protection = column.Str();
    } else if (!columns.haveDate && ReadVmsDate(column, columns.date)) {
        columns.haveDate = true;
        const char* p = rest;
        Token time;
        if (NextToken(p, time) && IsDigit(time.text[0]) && std::memchr(time.text, ':', time.length)) {
            ReadVmsTime(time, columns.date);
            rest = p;
        }
    } else if (!columns.haveSize && ReadVmsSize(column, columns.size)) {
        columns.haveSize = true;
    } else if (columns.haveSize && columns.haveDate) {
        // An owner without brackets; further columns tell nothing we keep.
        if (columns.owner.empty()) columns.owner = column.Str();
    } else {
        return false;
    }
    return true;
}

} // namespace

bool ListingParser::ParseVmsListingLine(const char* line, CFileInfoList* list)
{
    if (!line) return Refuse(FtpListErr);
    const char* p = line;
    std::string name;
    if (iStatus == FtpListLineErr) {
        name = iPendingName;
    } else {
        Token first;
        if (!NextToken(p, first, " \t\r\n")) return Refuse(FtpListErr);
        name = first.Str();
        if (name.find('[') != std::string::npos) return Refuse(FtpListErr);
    }
    iPendingName.clear();

    Token column;
    if (!NextToken(p, column)) {
        // Only the name: the columns follow on the next line.
        iPendingName = name;
        return Refuse(FtpListLineErr);
    }
    // The size, the date (perhaps with its time), the owner and the
    // protection; servers put the owner or the date before the size too.
    SVmsColumns columns;
    do {
        if (!TakeVmsColumn(column, p, columns)) return Refuse(FtpListErr);
    } while (NextToken(p, column));
    if (!columns.haveSize || !columns.haveDate) return Refuse(FtpListErr);

    uint32_t attrib = 0;
    uint64_t size = columns.size;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.compare(dot + 1, 4, "DIR;") == 0) {
        attrib = WENX_ATTR_FOLDER;
        size = 0;
    }
    const std::string permText = columns.protection.empty()
                                     ? std::string("----------")
                                     : VmsProtectionToString(columns.protection.c_str());
    if (!IsAcceptableListedName(name, false)) return Refuse(FtpListErr);
    return AddEntry(list, name, size, attrib, columns.date,
                    columns.owner.empty() ? nullptr : columns.owner.c_str(), nullptr, permText.c_str());
}
