/*
 * Turns raw counters into the short texts shown to the user. Sizes count in powers of 1000 but
 * rates in powers of 1024, so the two do not convert into each other digit for digit.
 * ConvertBytesStatus joins counts and sizes into two coloured HTML spans, so its result needs a
 * rich-text widget.
 */
#include "NFormat.h"

#include <QColor>

#include "Localization.h"

namespace {

QString Span(const QString& text, const QColor& color)
{
    // Escaping keeps a < or & in the text from being read as markup. The two-argument arg() fills
    // both places in one pass, so a %1 inside the text stays as it is.
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(), text.toHtmlEscaped());
}

} // namespace

QString L(const char* key, const char* fallback)
{
    const std::string text = PLocalization::LookupUTF8(key);
    // An empty result or the key itself counts as a missing translation; without a fallback that
    // result is returned unchanged.
    if (fallback != nullptr && (text.empty() || text == key)) return QString::fromUtf8(fallback);
    return QString::fromStdString(text);
}

QString ConvertSize(uint64_t bytes)
{
    // File-count style: powers of 1000, zero shown as a number.
    if (bytes == 0) return QStringLiteral("0 bytes"); // most entries of a large folder: no allocation
    if (bytes < 1000) return QString::number(bytes) + QLatin1String(" bytes");
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    // 1500000 starts as 1500.0 KB and becomes 1.5 with unit 1, giving "1.5 MB". The test sees the
    // unrounded value, so 999999 stays in KB and prints as "1000 KB". The bound on unit keeps the
    // index inside the table.
    while (value >= 1000.0 && unit < 5) {
        value /= 1000.0;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString ConvertTimeLeft(uint16_t n)
{
    // The 16-bit argument ends at 65535, shown as 18:12:15; longer times must be limited by the
    // caller.
    if (n >= 3600) return QString::asprintf("%u:%02u:%02u", n / 3600u, (n % 3600u) / 60u, n % 60u);
    if (n >= 60) return QString::asprintf("%u:%02u min", n / 60u, n % 60u);
    return QString::asprintf("%u sec", static_cast<unsigned>(n));
}

QString ConvertTransRate(uint32_t r)
{
    // Tested first, since as a number this value would print as 4096.0 MB/s.
    if (r == 0xFFFFFFFEu) return L("LinkingStr");
    if (r <= 511) return QString::asprintf("%.1f %s/s", static_cast<double>(r), "B");
    // Units change at half of the next one: 512 gives "0.5 kB/s" and 524288 gives "0.5 MB/s".
    if (r <= 524287) return QString::asprintf("%.1f %s/s", r / 1024.0, "kB");
    return QString::asprintf("%.1f %s/s", r / 1048576.0, "MB");
}

QString ConvertBytesStatus(const uint64_t* c, const QString* longStatus, bool mainWnd)
{
    if (c == nullptr) return QString();
    const auto n = [](uint64_t v) { return QString::number(v); };
    const uint64_t all = c[1];
    // Done is all minus active, so 10 items with 3 active give 7. The guard yields 0 when active
    // exceeds all, where the unsigned subtraction would wrap.
    const uint64_t done = all >= c[0] ? all - c[0] : 0;
    const bool errors = c[4] > 0;
    QString count;
    if (!errors)
        count = longStatus != nullptr ? QStringLiteral("%1 of %2 done %3 ").arg(n(done), n(all), *longStatus)
                                      : QStringLiteral("%1/%2: ").arg(n(done), n(all));
    else
        count = longStatus != nullptr
                    ? QStringLiteral("%1 of %2 (%3 errors) %4 ").arg(n(done), n(all), n(c[4]), *longStatus)
                    : QStringLiteral("%1/%2 (%3): ").arg(n(done), n(all), n(c[4]));
    const QString bytes = QStringLiteral("%1 of %2").arg(ConvertSize(c[5]), ConvertSize(c[3]));
    const QColor gray = QColor::fromRgbF(0.35f, 0.35f, 0.35f);
    const QColor countColor = errors ? QColor(Qt::red) : (mainWnd ? gray : QColor(Qt::white));
    const QColor bytesColor = mainWnd ? gray : QColor::fromRgbF(0.547f, 0.898f, 1.0f);
    return Span(count, countColor) + Span(bytes, bytesColor);
}
