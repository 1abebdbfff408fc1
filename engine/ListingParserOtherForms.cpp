// UNIX listing lines whose columns are not where the grammar looks for
// them: dates in other forms, missing or joined owner and group columns,
// sizes with units, and lines without a date.
#include <cstring>
#include <ctime>

#include "ListingParser.h"

namespace {

// Columns looked at for the date (a group of words may come before it).
constexpr size_t kMaxColumns = 32;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t SplitColumns(const char* line, SLineToken* tokens)
{
    size_t count = 0;
    const char* p = line;
    while (count < kMaxColumns) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == 0) break;
        tokens[count].text = p;
        while (*p != 0 && *p != ' ' && *p != '\t')
            ++p;
        tokens[count].length = static_cast<size_t>(p - tokens[count].text);
        ++count;
    }
    return count;
}

bool AllDigits(const SLineToken& token)
{
    return token.length > 0 && ListingParser::IsAllDigits(token.text, token.length);
}

// What a size column gave: the bytes, and the text glued before the digits
// ("longgroup123456": the group).
struct SSizeColumn {
    bool isSize = false;
    uint64_t bytes = 0;
    std::string_view glued;
};

// "33.5k", "2M", "1.2GB": a number with the unit's power of 1024.
bool ReadUnitSize(const SLineToken& token, uint64_t& bytes)
{
    static const char kUnits[] = "kmgt";
    const char* t = token.text;
    size_t i = 0;
    uint64_t whole = 0;
    for (; i < token.length && IsDigit(t[i]) && i < 12; ++i)
        whole = whole * 10 + static_cast<uint64_t>(t[i] - '0');
    if (i == 0 || i >= token.length) return false;
    uint64_t fraction = 0;
    uint64_t scale = 1;
    if (t[i] == '.') {
        for (++i; i < token.length && IsDigit(t[i]) && scale < 1000; ++i, scale *= 10)
            fraction = fraction * 10 + static_cast<uint64_t>(t[i] - '0');
    }
    if (i >= token.length) return false;
    const char* unit = std::strchr(kUnits, t[i] | 0x20);
    if (!unit || *unit == 0) return false;
    ++i;
    if (i < token.length && (t[i] | 0x20) == 'b') ++i;
    if (i != token.length) return false;
    const uint64_t power = uint64_t{1} << (10 * (unit - kUnits + 1));
    bytes = whole * power + fraction * power / scale;
    return true;
}

SSizeColumn SizeColumn(const SLineToken& token)
{
    SSizeColumn size;
    if (token.length == 0) return size;
    if (ReadUnitSize(token, size.bytes)) {
        size.isSize = true;
        return size;
    }
    if (!IsDigit(token.text[token.length - 1])) return size;
    size_t digits = token.length;
    while (digits > 0 && IsDigit(token.text[digits - 1]))
        --digits;
    size.isSize = true;
    if (std::memchr(token.text, ',', token.length)) return size; // 'major,minor' of a device
    size.bytes = LeadingListingNumber(token.text + digits, token.length - digits);
    if (digits > 0 && token.text[digits - 1] != '-') size.glued = std::string_view(token.text, digits);
    return size;
}

// 'h:mm' or 'hh:mm', whatever the numbers.
bool IsTimeShaped(const SLineToken& token)
{
    const size_t colon = token.length == 4 ? 1 : 2;
    if (token.length < 4 || token.length > 5 || token.text[colon] != ':') return false;
    for (size_t i = 0; i < token.length; ++i)
        if (i != colon && !IsDigit(token.text[i])) return false;
    return true;
}

// The '-', '/' or '.' between the digits of a column ("2012-30-07": 2); 0
// for a column of anything else.
size_t DateSeparators(const SLineToken& token)
{
    size_t separators = 0;
    for (size_t i = 0; i < token.length; ++i) {
        const char c = token.text[i];
        if (c == '-' || c == '/' || c == '.')
            ++separators;
        else if (!IsDigit(c))
            return 0;
    }
    return IsDigit(token.text[0]) && IsDigit(token.text[token.length - 1]) ? separators : 0;
}

bool IsYearOrTimeShaped(const SLineToken& token)
{
    return (AllDigits(token) && token.length == 4) || IsTimeShaped(token);
}

// The columns of a date that does not read, from tokens[first]: a word (or
// a number glued to one) for the month, a day of one or two digits and a
// year of four digits or a time; or a numeric date of three numbers,
// perhaps with a time, or of two numbers with a year or time. 0 when the
// columns are not shaped so.
size_t UnreadDateColumns(const SLineToken* tokens, size_t count, size_t first)
{
    const SLineToken& m = tokens[first];
    const bool timeNext = first + 1 < count && IsYearOrTimeShaped(tokens[first + 1]);
    const size_t separators = DateSeparators(m);
    if (separators == 2) return timeNext ? 2 : 1;
    if (separators == 1) return timeNext ? 2 : 0;
    if (first + 2 >= count) return 0;
    const bool word = !IsDigit(m.text[0]) || !IsDigit(m.text[m.length - 1]);
    const SLineToken& day = tokens[first + 1];
    const SLineToken& last = tokens[first + 2];
    if (!word || !AllDigits(day) || day.length > 2) return 0;
    return IsYearOrTimeShaped(last) ? 3 : 0;
}

} // namespace

bool ListingParser::ParseUnixOtherForms(const char* line, CFileInfoList* list, uint32_t attrib)
{
    SLineToken tokens[kMaxColumns];
    const size_t count = SplitColumns(line, tokens);
    for (size_t i = 2; i < count; ++i) {
        if (!SizeColumn(tokens[i - 1]).isSize) continue;
        const SReadDate read = ListingDateReader::Read(tokens, count, i);
        if (read.columns > 0) return AddUnixDated(list, attrib, tokens, i - 1, read);
    }
    // Columns shaped like a date that does not read as one (a month we do
    // not know, a day or hour out of range) and a name after them: no date.
    for (size_t i = 3; i < count; ++i) {
        if (!SizeColumn(tokens[i - 1]).isSize) continue;
        SReadDate unread;
        unread.hasYear = true;
        unread.columns = UnreadDateColumns(tokens, count, i);
        if (unread.columns > 0 && i + unread.columns < count)
            return AddUnixDated(list, attrib, tokens, i - 1, unread);
    }
    return AddUnixDateless(list, attrib, tokens, count);
}

bool ListingParser::AddUnixDated(CFileInfoList* list, uint32_t attrib, const SLineToken* tokens,
                                 size_t sizeColumn, const SReadDate& read)
{
    const SLineToken& last = tokens[sizeColumn + read.columns];
    const char* name = last.text + last.length;
    if (*name == ' ' || *name == '\t') ++name;
    if (*name == 0) return Refuse(FtpListErr);

    SListingDate date = read.date;
    if (!read.hasYear) {
        // A time of this year, or of the year before when it is later than tomorrow.
        const int64_t now = Now();
        const time_t t = static_cast<time_t>(now);
        struct tm today {};
        localtime_r(&t, &today);
        const int32_t year = today.tm_year + 1900;
        date.year = year >= 2000 ? year - 2000 : year - 1900;
        FixListingYear(date, now);
    }
    const SSizeColumn size = SizeColumn(tokens[sizeColumn]);
    // The columns before the size: a link count, the owner and the group.
    size_t from = 1;
    const size_t to = sizeColumn;
    if (from < to && AllDigits(tokens[from]) && (to - from >= 2 || size.glued.empty())) ++from;
    std::string_view owner = from < to ? std::string_view(tokens[from].text, tokens[from].length) : "";
    std::string_view group =
        from + 1 < to ? std::string_view(tokens[from + 1].text, tokens[from + 1].length) : size.glued;
    const char kind = tokens[0].text[0];
    const uint64_t bytes = kind == 'c' || kind == 'b' ? 0 : size.bytes;
    return AddUnixEntry(list, name, last.length, bytes, attrib, date, owner, group,
                        std::string_view(tokens[0].text, tokens[0].length));
}

bool ListingParser::AddUnixDateless(CFileInfoList* list, uint32_t attrib, const SLineToken* tokens,
                                    size_t count)
{
    // Permissions, link count, owner, group (perhaps missing) and size: the
    // name is the rest of the line, whole.
    size_t sizeColumn = 0;
    if (count > 5 && AllDigits(tokens[4]))
        sizeColumn = 4;
    else if (count > 4 && AllDigits(tokens[3]) && !AllDigits(tokens[4]))
        sizeColumn = 3;
    if (sizeColumn == 0) return Refuse(FtpListErr);
    const SLineToken& first = tokens[sizeColumn + 1];
    SListingDate time;
    if (IsDigit(first.text[0]) && (AllDigits(first) || ListingDateReader::ReadTime(first, time)))
        return Refuse(FtpListErr);
    if (ListingDateReader::MonthOfName(first.text, first.length) != 0) return Refuse(FtpListErr);
    const SLineToken& size = tokens[sizeColumn];
    const char* name = first.text;
    const char kind = tokens[0].text[0];
    const uint64_t bytes = kind == 'c' || kind == 'b' ? 0 : LeadingListingNumber(size.text, size.length);
    const std::string_view group =
        sizeColumn == 4 ? std::string_view(tokens[3].text, tokens[3].length) : std::string_view();
    return AddUnixEntry(list, name, 0, bytes, attrib, SListingDate{},
                        std::string_view(tokens[2].text, tokens[2].length), group,
                        std::string_view(tokens[0].text, tokens[0].length));
}
