#pragma once
// ListingDateReader: the dates of UNIX listing lines in the forms that are
// not 'Mon D hh:mm' or 'Mon D YYYY': numeric and ISO dates ("2005-04-08",
// "09-26", "2004.07.15", "01-jun-99", "3 29 03:26"), day-first dates
// ("30. Jan., 12:40", "01 oct 2004"), month names of other languages, and
// the Chinese, Japanese and Korean forms whose numbers carry 月, 日, 年 or
// 월, 일 (in whatever encoding: any bytes beyond ASCII after the digits).
#include <cstddef>
#include <cstdint>

#include "UTCDateTime.h"

// One blank-separated column of a line, read in place.
struct SLineToken {
    const char* text = nullptr;
    size_t length = 0;
};

// What a date read from the columns gave.
struct SReadDate {
    SListingDate date;    // year (four digits) when the line gives it
    bool hasYear = false; // false: a time of the current year or the year before
    size_t columns = 0;   // the columns the date took; 0: no date here
};

class ListingDateReader {
public:
    // 1 to 12 for a month name as servers print it: English, German,
    // French, Hungarian and Russian (UTF-8, CP1251, KOI8-R), in any case of
    // the ASCII letters and with a '.' or ',' after it; 0 otherwise.
    static int32_t MonthOfName(const char* text, size_t length);
    // The date that begins at tokens[first], in any of the forms above, with
    // English months also at the end of a column ("/pathFeb"); columns 0
    // when none begins there.
    static SReadDate Read(const SLineToken* tokens, size_t count, size_t first);
    // 'h:mm', 'hh:mm' or 'hh:mm:ss' (24:00 is the next day's midnight).
    static bool ReadTime(const SLineToken& token, SListingDate& date);
};
