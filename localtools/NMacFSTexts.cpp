// NMacFS: colour integers and date texts.
#include <QDate>
#include <algorithm>
#include <QDateTime>

#include "FileSystemHelpers.h"
#include "NMacFS.h"
#include "foundation/Localization.h"

namespace {

// Clamps first because a QColor in extended RGB may report parts below 0 or above 1. The product
// is cut, not rounded: 0.5 gives 127.5 and so 127.
uint32_t Component(float value)
{
    return static_cast<uint32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f) & 0xFF;
}

QString FromCString(const CString& text)
{
    return text.HasString() ? QString::fromStdU16String(text.Text()) : QString();
}

// Takes the day in local time, as "Today" has to follow the user's calendar and not UTC.
QString RelativeDay(const UTCDateTime& time)
{
    return NMacFS::RelativeDay(QDateTime::fromSecsSinceEpoch(UnixSecondsFromUTCDateTime(time)).date());
}

// The engine's date style of a format number: 0 short, 1 long, 2 medium.
int DateStyle(int format)
{
    return format == 1 || format == 2 ? format : 0;
}

// Negative numbers are relative as well. DateStyle maps those same numbers to 0, so a day with no
// word of its own comes out in the short style.
bool Relative(int format)
{
    return format < 0 || format > 2;
}

QString DateText(const UTCDateTime& time, int format)
{
    if (Relative(format)) {
        const QString day = RelativeDay(time);
        if (!day.isNull()) return day;
    }
    CString out;
    FormatUTCDate(time, out, nullptr, DateStyle(format));
    return FromCString(out);
}

QString TimeText(const UTCDateTime& time, bool seconds)
{
    CString out;
    FormatUTCTime(time, out, nullptr, seconds ? 1 : 0);
    return FromCString(out);
}

// Serves dates and times alike: the strftime format alone decides which parts appear, so the
// caller's style or seconds flag has no effect here.
QString Formatted(const UTCDateTime& time, const char* formatter)
{
    CString out;
    FormatUTCDate(time, out, formatter);
    return FromCString(out);
}

} // namespace

uint32_t NMacFS::NSColorToInt(const QColor& color)
{
    if (!color.isValid()) return 0;
    // Shifts bind tighter than the bars. Pure red gives 1 | 255 << 8, which is 0xFF01.
    return 1 | Component(color.redF()) << 8 | Component(color.greenF()) << 16 |
           Component(color.blueF()) << 24;
}

QColor NMacFS::IntToNSColor(uint32_t value)
{
    // Not the inverse of NSColorToInt, since only hue and brightness survive. The grey 0x80808001
    // has hue -1, raised to 0, and returns as a red of brightness 128/255.
    if ((value & 0xFF) == 0) return QColor();
    const QColor plain(static_cast<int>(value >> 8 & 0xFF), static_cast<int>(value >> 16 & 0xFF),
                       static_cast<int>(value >> 24 & 0xFF));
    // A grey has no hue: it counts as hue 0.
    return QColor::fromHsvF(std::max(plain.hsvHueF(), 0.0f), 1.0f, plain.valueF(), 1.0f);
}

QString NMacFS::RelativeDay(const QDate& date)
{
    // Counted from today to the date, so yesterday is -1.
    const qint64 days = QDate::currentDate().daysTo(date);
    const char* key = days == 0    ? "RelToday"
                      : days == -1 ? "RelYesterday"
                      : days == 1  ? "RelTomorrow"
                                   : nullptr;
    return key ? QString::fromStdString(PLocalization::LookupUTF8(key)) : QString();
}

QString NMacFS::UTCDateToString(const UTCDateTime& time, const char* formatter, int format)
{
    if (time.IsZero()) return QString();
    return formatter ? Formatted(time, formatter) : DateText(time, format);
}

QString NMacFS::UTCTimeToString(const UTCDateTime& time, const char* formatter, bool seconds)
{
    if (time.IsZero()) return QString();
    return formatter ? Formatted(time, formatter) : TimeText(time, seconds);
}

QString NMacFS::UTCDateTimeToString(const UTCDateTime& time, const char* formatter, int format, bool seconds)
{
    if (time.IsZero()) return QString();
    if (formatter) return Formatted(time, formatter);
    return DateText(time, format) + ' ' + TimeText(time, seconds);
}
