#pragma once
// LinkExpiry: the choice of until when a signed S3 link stays valid, apart
// from its window. The picker starts 12 hours and a minute ahead, takes no
// date before the moment it opened, and none beyond the longest life of a
// signed link (seven days); the chosen value is whole seconds since 1970.
#include <cstdint>

#include "S3Signature.h"

struct STimeLeft {
    const char*
        formatKey; // "TimeMsg1" (minutes), "TimeMsg2" (hours, minutes), "TimeMsg3" (days, hours, minutes)
    int64_t days;
    int64_t hours;
    int64_t minutes;
};

class LinkExpiry {
public:
    static constexpr int64_t kDefaultLife = 43260; // 12 hours and 1 minute

    static int64_t DefaultDate(int64_t now) { return now + kDefaultLife; }
    static int64_t EarliestDate(int64_t openedAt) { return openedAt; }
    static int64_t LatestDate(int64_t now) { return now + kS3LinkLongestLife; }
    // The time-left text's form and numbers for a date.
    static STimeLeft TimeLeft(int64_t now, int64_t date);
    // The expiry handed to the link maker: 0 for a cancel, a value below 60
    // or a date beyond the longest life.
    static int64_t Value(bool confirmed, int64_t date, int64_t now);
};
