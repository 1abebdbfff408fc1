/*
 * Turns a time into local calendar fields and back, and reads and writes the date text of
 * listings. ParseDateText starts from the current fields that SplitTime gives, overwrites those
 * found in the text and lets MakeTime build the result.
 */
#include "XTime.h"

#include <cstdio>
#include <cstring>

void XTime::SetNow()
{
    iTime = std::time(nullptr);
}

void XTime::SplitTime(time_t time, int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    struct tm fields {};
    localtime_r(&time, &fields);
    year = fields.tm_year + 1900;
    month = fields.tm_mon + 1;
    day = fields.tm_mday;
    hour = fields.tm_hour;
    minute = fields.tm_min;
    second = fields.tm_sec;
}

void XTime::MakeTime(time_t& time, int year, int month, int day, int hour, int minute, int second)
{
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative flag lets mktime decide whether daylight saving applies; the zero left by the
    // initialiser would read summer fields as standard time.
    fields.tm_isdst = -1;
    time = mktime(&fields);
}

bool XTime::ParseDateText(time_t& time, const char* text)
{
    if (text == nullptr) return false;
    int year, month, day, hour, minute, second;
    SplitTime(std::time(nullptr), year, month, day, hour, minute, second);

    const char* p = text;
    while (*p == ' ')
        ++p;
    int d, m, y, consumed = 0;
    bool haveDate = false;
    if (std::strchr(p, '-') != nullptr) {
        // The %n count is not part of sscanf's result, so 3 means three numbers were read. For
        // "12-03-2024 9:05.30" it is 10, and p moves to the space before the hour.
        if (std::sscanf(p, "%d-%d-%d%n", &d, &m, &y, &consumed) != 3) return false;
        day = d;
        month = m;
        year = y;
        p += consumed;
        haveDate = true;
    }
    int h, mi, s;
    consumed = 0;
    if (std::sscanf(p, "%d:%d%n", &h, &mi, &consumed) == 2) {
        hour = h;
        minute = mi;
        p += consumed;
        if (std::sscanf(p, ".%d", &s) == 1) second = s;
    } else if (!haveDate) {
        return false;
    }
    MakeTime(time, year, month, day, hour, minute, second);
    return time != static_cast<time_t>(-1);
}

const char* XTime::Format()
{
    int year, month, day, hour, minute, second;
    SplitTime(iTime, year, month, day, hour, minute, second);
    std::snprintf(iText, sizeof iText, "%2d-%02d-%4d %d:%02d.%d", day, month, year, hour, minute, second);
    return iText;
}
