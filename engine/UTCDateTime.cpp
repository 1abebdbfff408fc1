/*
 * Converts listing dates, Unix seconds and raw 64-bit values to and from the packed time stamp.
 * Listing dates pass through the C library's local time and then share the range checks of the
 * Unix conversion.
 */
#include "UTCDateTime.h"

#include <cstring>
#include <ctime>

// The tests run in order: 49 gives 2049, 99 gives 1999, 100 gives 2000 and 2024 stays.
int32_t MapListingYear(int32_t year)
{
    if (year <= 49) return 2000 + year;
    if (year <= 1900) return 1900 + year;
    return year;
}

UTCDateTime MakeUTCDateTime(const SListingDate& fields)
{
    struct tm t;
    std::memset(&t, 0, sizeof(t));
    t.tm_year = MapListingYear(fields.year) - 1900;
    t.tm_mon = fields.month - 1;
    t.tm_mday = fields.day;
    t.tm_hour = fields.hour;
    t.tm_min = fields.minute;
    t.tm_sec = fields.second;
    t.tm_isdst = -1; // let the time zone rules decide
    time_t seconds = mktime(&t);
    return UTCDateTimeFromUnixSeconds(static_cast<int64_t>(seconds));
}

UTCDateTime UTCDateTimeFromUnixSeconds(int64_t unixSeconds, uint16_t fraction)
{
    UTCDateTime out;
    // Keeps the sum below from being negative when it is cast to unsigned.
    if (unixSeconds < -kUTCDateTimeUnixOffset) return out;
    uint64_t since1904 = static_cast<uint64_t>(unixSeconds + kUTCDateTimeUnixOffset);
    // A count of more than 48 bits would lose its top bits in the 16-bit high field.
    if (since1904 >> 48) return out;
    out.highSeconds = static_cast<uint16_t>(since1904 >> 32);
    out.lowSeconds = static_cast<uint32_t>(since1904 & 0xFFFFFFFFu);
    out.fraction = fraction;
    return out;
}

int64_t UnixSecondsFromUTCDateTime(const UTCDateTime& time)
{
    // The zero stamp comes out as -2082844800, so test IsZero first where the time may be unknown.
    uint64_t since1904 = (static_cast<uint64_t>(time.highSeconds) << 32) | time.lowSeconds;
    return static_cast<int64_t>(since1904) - kUTCDateTimeUnixOffset;
}

uint64_t UTCDateTimeAsUInt64(const UTCDateTime& time)
{
    uint64_t v = 0;
    std::memcpy(&v, &time, sizeof(v));
    return v;
}

UTCDateTime UTCDateTimeFromUInt64(uint64_t value)
{
    UTCDateTime t;
    std::memcpy(static_cast<void*>(&t), &value, sizeof(t));
    return t;
}
