#pragma once
// A time in seconds since 1970 with a buffer for its formatted form, and the
// local-time helpers of listing dates.
#include <ctime>

class XTime {
public:
    XTime() = default;

    void SetNow();
    time_t GetTime() const { return iTime; }
    void SetTime(time_t t) { iTime = t; }

    // Local-time fields of a time: four-digit year, month 1-12, day 1-31.
    static void SplitTime(time_t time, int& year, int& month, int& day, int& hour, int& minute, int& second);
    // The time of local-time fields (daylight saving time by the zone's rules).
    static void MakeTime(time_t& time, int year, int month, int day, int hour, int minute, int second);
    // Reads "day-month-year hour:minute.second" (the form Format writes) as
    // local time. The date part may be left out; parts that are missing are
    // taken from the current local time. False when the text holds no time.
    static bool ParseDateText(time_t& time, const char* text);

    // The time as local time, "%2d-%02d-%4d %d:%02d.%d" (day, month, year,
    // hour, minute, second), kept in this record until the next call.
    const char* Format();

private:
    time_t iTime = 0;
    char iText[48] = {};
};
