/*
 * Checks how the time left on a link is split into days, hours and minutes with a matching message
 * key, and when a chosen expiry date is accepted. The current time is passed in, so results do not
 * depend on the clock.
 */
#include <gtest/gtest.h>

#include <string>

#include "s3/LinkExpiry.h"

TEST(LinkExpiry, TimeLeftForms)
{
    const int64_t now = 1700000000;
    struct Case {
        int64_t ahead;
        const char* key;
        int64_t days, hours, minutes;
    } cases[] = {
        {LinkExpiry::kDefaultLife, "TimeMsg2", 0, 12, 1},
        {30 * 60, "TimeMsg1", 0, 0, 30},
        {86400 + 2 * 3600 + 5 * 60, "TimeMsg3", 1, 2, 5},
    };
    // The largest unit in use picks the key: 30 minutes gives TimeMsg1, while the default life of
    // 43260 seconds is 12 hours and 1 minute and gives TimeMsg2.
    for (const Case& c : cases) {
        STimeLeft left = LinkExpiry::TimeLeft(now, now + c.ahead);
        EXPECT_EQ(std::string(left.formatKey), c.key) << c.ahead;
        EXPECT_EQ(left.days, c.days);
        EXPECT_EQ(left.hours, c.hours);
        EXPECT_EQ(left.minutes, c.minutes);
    }
}

TEST(LinkExpiry, ValueIsZeroForCancelAndOutOfRangeDates)
{
    const int64_t now = 1700000000;
    EXPECT_EQ(LinkExpiry::Value(true, LinkExpiry::DefaultDate(now), now), now + 43260);
    EXPECT_EQ(LinkExpiry::Value(false, LinkExpiry::DefaultDate(now), now), 0);
    // 59 lies far before now, and the next case is one second past the latest date.
    EXPECT_EQ(LinkExpiry::Value(true, 59, now), 0);
    EXPECT_EQ(LinkExpiry::Value(true, LinkExpiry::LatestDate(now) + 1, now), 0);
    // Past 2038 the value stays whole: the expiry is 64-bit.
    const int64_t later = 2200000000;
    EXPECT_EQ(LinkExpiry::Value(true, later + 3600, later), later + 3600);
}
