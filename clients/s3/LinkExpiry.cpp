/*
 * Splits the time until a link's expiry date into days, hours and minutes, and turns the picked
 * date into an expiry or 0.
 */
#include "LinkExpiry.h"

STimeLeft LinkExpiry::TimeLeft(int64_t now, int64_t date)
{
    int64_t secs = date - now;
    STimeLeft left{};
    left.days = secs / 86400;
    // 90061 seconds is 25 whole hours, so 1 day leaves 25 - 24 = 1 hour, and 1501 - 1500 = 1
    // minute.
    left.hours = secs / 3600 - left.days * 24;
    left.minutes = secs / 60 - (secs / 3600) * 60;
    left.formatKey = secs >= 86400 ? "TimeMsg3" : left.hours >= 1 ? "TimeMsg2" : "TimeMsg1";
    return left;
}

int64_t LinkExpiry::Value(bool confirmed, int64_t date, int64_t now)
{
    if (!confirmed || date < 60 || date > LatestDate(now)) return 0;
    return date;
}
