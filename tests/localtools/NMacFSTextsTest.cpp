// NMacFS's colour integers and date texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "NMacFS.h"

namespace {

TEST(NMacFSColours, IntegersAndColours)
{
    EXPECT_EQ(NMacFS::NSColorToInt(QColor()), 0u);
    // Byte 0 is the marker 1, followed upwards by red, green and blue. The half green becomes 0.5
    // * 255 = 127.5, cut down to 7F; rounding up would give 80.
    EXPECT_EQ(NMacFS::NSColorToInt(QColor::fromRgbF(1, 0.5f, 0)), 0x007FFF01u);
    EXPECT_EQ(NMacFS::NSColorToInt(QColor::fromRgbF(0, 0, 0)), 0x00000001u);
    // Byte 0 says whether a colour is there, whatever the others hold.
    for (uint32_t none : {0x00000000u, 0xFFFFFF00u, 0x12345600u})
        EXPECT_FALSE(NMacFS::IntToNSColor(none).isValid());
    // Decoding keeps hue and brightness but raises the saturation to full, so it does not reverse
    // NSColorToInt. 0xC0804001 holds red 64, green 128 and blue 192; its hue is 210 degrees and
    // its brightness 192, which gives 0, 96, 192.
    const struct {
        uint32_t value;
        int r, g, b;
    } cases[] = {
        {0x0000FF01, 255, 0, 0},  {0x00FF0001, 0, 255, 0}, {0xFF000001, 0, 0, 255},
        {0xC0804001, 0, 96, 192}, {0x80808001, 128, 0, 0}, // a grey: hue 0
        {0x00000001, 0, 0, 0},    {0x0000FFFF, 255, 0, 0}, {0x80FF8001, 0, 255, 0},
    };
    for (const auto& c : cases) {
        const QColor color = NMacFS::IntToNSColor(c.value);
        ASSERT_TRUE(color.isValid()) << std::hex << c.value;
        EXPECT_NEAR(color.red(), c.r, 1) << std::hex << c.value;
        EXPECT_NEAR(color.green(), c.g, 1) << std::hex << c.value;
        EXPECT_NEAR(color.blue(), c.b, 1) << std::hex << c.value;
        EXPECT_EQ(color.alpha(), 255);
    }
}

// The expected texts hold clock times in UTC, so the fixture sets the time zone of the whole
// process and puts it back afterwards. iHadTz tells a TZ that was unset from one that was empty.
class NMacFSDates : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = getenv("TZ");
        // The text is copied because the pointer from getenv may no longer hold once setenv
        // changes the variable.
        iTz = tz ? tz : "";
        iHadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // The C library reads TZ again here, so this must come after the change.
        tzset();
    }
    void TearDown() override
    {
        if (iHadTz)
            setenv("TZ", iTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string iTz;
    bool iHadTz = false;
};

TEST_F(NMacFSDates, FormatsZeroToThree)
{
    const UTCDateTime past = UTCDateTimeFromUnixSeconds(1583411696); // 2020-03-05 12:34:56 UTC
    const UTCDateTime now = UTCDateTimeFromUnixSeconds(time(nullptr));
    // Format 3 writes "Today" for the current day and otherwise looks like format 0. Numbers
    // outside 0 to 3 act like 3.
    const struct {
        int format;
        const char* past;
        bool relative;
    } cases[] = {
        {0, "03/05/20", false}, {1, "March 5, 2020", false}, {2, "Mar 5, 2020", false},
        {3, "03/05/20", true},  {-1, "03/05/20", true},      {255, "03/05/20", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NMacFS::UTCDateToString(past, nullptr, c.format).toStdString(), c.past) << c.format;
        const QString today = NMacFS::UTCDateToString(now, nullptr, c.format);
        EXPECT_EQ(today == "Today", c.relative) << c.format << " " << today.toStdString();
        EXPECT_EQ(NMacFS::UTCDateTimeToString(past, nullptr, c.format, true).toStdString(),
                  std::string(c.past) + " 12:34:56");
        EXPECT_EQ(NMacFS::UTCDateTimeToString(now, nullptr, c.format, false).startsWith("Today "),
                  c.relative);
    }
    // In UTC each day has 86400 seconds, so this always falls on the day before.
    const UTCDateTime yesterday = UTCDateTimeFromUnixSeconds(time(nullptr) - 86400);
    EXPECT_EQ(NMacFS::UTCDateToString(yesterday, nullptr, 3), "Yesterday");
    EXPECT_EQ(NMacFS::UTCTimeToString(past, nullptr, false), "12:34");
    EXPECT_EQ(NMacFS::UTCTimeToString(past, nullptr, true), "12:34:56");
    // A formatter given is used as it stands.
    EXPECT_EQ(NMacFS::UTCDateToString(past, "%Y-%m-%d", 3), "2020-03-05");
    EXPECT_EQ(NMacFS::UTCTimeToString(past, "%H.%M", true), "12.34");
    // Four characters are the year alone: a given formatter suppresses both "Today" and the added
    // time.
    EXPECT_EQ(NMacFS::UTCDateTimeToString(now, "%Y", 3, true).size(), 4);
    // No date, no text.
    for (int format : {0, 3}) {
        // A zeroed UTCDateTime stands for no date, and the relative format must not turn it into a
        // day either.
        EXPECT_TRUE(NMacFS::UTCDateToString(UTCDateTime{}, nullptr, format).isNull());
        EXPECT_TRUE(NMacFS::UTCDateTimeToString(UTCDateTime{}, nullptr, format, true).isNull());
    }
    EXPECT_TRUE(NMacFS::UTCTimeToString(UTCDateTime{}, nullptr, true).isNull());
}

} // namespace
