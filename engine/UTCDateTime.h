#pragma once
// The time stamp of a directory entry and the date fields of listing parsers.
//
// UTCDateTime keeps the exact 8-byte layout of the platform's time stamp:
// 16-bit high part and 32-bit low part of a 48-bit count of seconds since
// 1904-01-01 00:00:00 UTC, then a 16-bit fraction of a second in 1/65536.
// It is packed to 2-byte alignment, so the three fields sit at offsets 0, 2
// and 6 and the whole record is 8 bytes; dictionary forms store these bytes
// as they are held in memory. The zero value means "no time known".
#include <cstdint>

#pragma pack(push, 2)
struct UTCDateTime {
    uint16_t highSeconds = 0;
    uint32_t lowSeconds = 0;
    uint16_t fraction = 0;

    bool IsZero() const { return highSeconds == 0 && lowSeconds == 0 && fraction == 0; }
    bool operator==(const UTCDateTime& o) const
    {
        return highSeconds == o.highSeconds && lowSeconds == o.lowSeconds && fraction == o.fraction;
    }
    bool operator!=(const UTCDateTime& o) const { return !(*this == o); }
};
#pragma pack(pop)

static_assert(sizeof(UTCDateTime) == 8, "UTCDateTime must stay 8 bytes");

// Seconds between 1904-01-01 and 1970-01-01 (both UTC).
constexpr int64_t kUTCDateTimeUnixOffset = 2082844800;

// Date fields as listing parsers hand them over: local time of the machine.
// month is 1-12; a two-digit year is mapped by MakeUTCDateTime.
struct SListingDate {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

// The year rule of the date fields: up to 49 is 2000 + year, 50 to 1900 is
// 1900 + year, 1901 and above stays.
int32_t MapListingYear(int32_t year);

// The date fields read as local time (daylight saving time by the zone's
// rules) and converted to a UTCDateTime. Month 0 is December of the year
// before, as the C library normalises it.
UTCDateTime MakeUTCDateTime(const SListingDate& fields);

// Seconds since 1970 (UTC) to a UTCDateTime, with an optional fraction in
// 1/65536 s. Times before 1904 or beyond the 48-bit range give zero.
UTCDateTime UTCDateTimeFromUnixSeconds(int64_t unixSeconds, uint16_t fraction = 0);

// Whole seconds since 1970 (UTC) of a UTCDateTime (the fraction dropped).
int64_t UnixSecondsFromUTCDateTime(const UTCDateTime& time);

// The 64-bit value of the 8 bytes as held in memory (used where a time
// travels as one number, e.g. in a transfer description).
uint64_t UTCDateTimeAsUInt64(const UTCDateTime& time);
UTCDateTime UTCDateTimeFromUInt64(uint64_t value);
