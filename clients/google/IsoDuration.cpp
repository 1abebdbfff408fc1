/*
 * Converts ISO 8601 durations to seconds and RFC 3339 times to Unix time by walking the text once
 * from left to right. ReadNumber takes numbers of varying length for durations, while Digits takes
 * fixed-width fields at known positions for times. Both parsers demand that the whole text be
 * consumed, so trailing characters make it malformed.
 */
#include "IsoDuration.h"

#include <cctype>
#include <cstdlib>
#include <ctime>

namespace google {

namespace {

// Reads digits (and, where allowed, a fraction) at text[at]; false when
// there are none.
bool ReadNumber(const std::string& text, size_t& at, double& value, bool fractionAllowed)
{
    size_t start = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
    if (at == start) return false;
    if (fractionAllowed && at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
    }
    std::string number = text.substr(start, at - start);
    for (char& ch : number)
        if (ch == ',') ch = '.';
    // By now a decimal comma has become a point, so "45,6" and "45.6" both give 45.6.
    value = std::strtod(number.c_str(), nullptr);
    return true;
}

int Digits(const std::string& text, size_t at, size_t count, bool& ok)
{
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (at + i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at + i]))) {
            // ok is only ever cleared here, so a caller can make several calls and test it once
            // afterwards.
            ok = false;
            return 0;
        }
        value = value * 10 + (text[at + i] - '0');
    }
    return value;
}

} // namespace

uint64_t ParseIsoDurationSeconds(const std::string& text)
{
    if (text.size() < 2 || text[0] != 'P') return 0;
    static const double kDate[] = {365.0 * 86400, 30.0 * 86400, 7.0 * 86400, 86400};
    static const char kDateUnits[] = "YMWD";
    static const double kTime[] = {3600, 60, 1};
    static const char kTimeUnits[] = "HMS";
    double total = 0;
    size_t at = 1;
    bool inTime = false;
    int nextUnit = 0; // units must come in their order
    bool any = false;
    while (at < text.size()) {
        if (text[at] == 'T') {
            if (inTime) return 0;
            inTime = true;
            // The time part has its own unit table, so the order starts again; this is also what
            // makes M mean months before the T and minutes after it.
            nextUnit = 0;
            ++at;
            if (at == text.size()) return 0;
            continue;
        }
        double value = 0;
        if (!ReadNumber(text, at, value, true) || at == text.size()) return 0;
        const char* units = inTime ? kTimeUnits : kDateUnits;
        const double* factors = inTime ? kTime : kDate;
        // The search starts after the last unit used, which enforces order and forbids repeats. In
        // "PT1S2M" the S leaves nextUnit at 3, the end of the table, so the M is not found and the
        // result is 0.
        int unit = nextUnit;
        while (units[unit] != '\0' && units[unit] != text[at])
            ++unit;
        if (units[unit] == '\0') return 0;
        total += value * factors[unit];
        nextUnit = unit + 1;
        any = true;
        ++at;
    }
    if (!any || total < 0) return 0;
    return static_cast<uint64_t>(total);
}

bool ParseRfc3339(const std::string& text, int64_t& unixSeconds, uint16_t& fraction)
{
    bool ok = true;
    struct tm fields {};
    fields.tm_year = Digits(text, 0, 4, ok) - 1900;
    fields.tm_mon = Digits(text, 5, 2, ok) - 1;
    fields.tm_mday = Digits(text, 8, 2, ok);
    fields.tm_hour = Digits(text, 11, 2, ok);
    fields.tm_min = Digits(text, 14, 2, ok);
    fields.tm_sec = Digits(text, 17, 2, ok);
    // The length test comes before the separator tests so that their positions exist, and it also
    // guarantees a character at 19 for the zone or fraction.
    if (!ok || text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
        text[13] != ':' || text[16] != ':')
        return false;
    size_t at = 19;
    double part = 0;
    if (text[at] == '.') {
        size_t start = at;
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        part = std::strtod(("0" + text.substr(start, at - start)).c_str(), nullptr);
    }
    if (at >= text.size()) return false;
    int offset = 0;
    if (text[at] == 'Z' || text[at] == 'z') {
        ++at;
    } else if (text[at] == '+' || text[at] == '-') {
        int sign = text[at] == '-' ? -1 : 1;
        int hours = Digits(text, at + 1, 2, ok);
        int minutes = Digits(text, at + 4, 2, ok);
        if (!ok || at + 3 >= text.size() || text[at + 3] != ':') return false;
        // A zone ahead of UTC has to be subtracted from the local reading: "+01:00" gives 3600, so
        // 10:20 there is 09:20 UTC.
        offset = sign * (hours * 3600 + minutes * 60);
        at += 6;
    } else {
        return false;
    }
    if (at != text.size()) return false;
    unixSeconds = static_cast<int64_t>(timegm(&fields)) - offset;
    // A fraction of .5 becomes 32768. Both outputs are written only after the whole text has been
    // accepted.
    fraction = static_cast<uint16_t>(part * 65536.0);
    return true;
}

} // namespace google
