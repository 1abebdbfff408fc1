// The status line of a set of transfers: how many items are done (and how
// many failed), then the bytes transferred of the total.
#include "NDocument.h"

#include <QColor>

#include "browser/NBrowser.h"

namespace {

QString Span(const QString& text, const QColor& color)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(), text.toHtmlEscaped());
}

}  // namespace

QString NDocument::ConvertBytesStatus(const uint64_t* c, const QString* longStatus, bool mainWnd)
{
    if (c == nullptr)
        return QString();
    const auto n = [](uint64_t v) { return QString::number(v); };
    const uint64_t all = c[1];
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
    const QString bytes =
        QStringLiteral("%1 of %2").arg(NBrowser::ConvertSize(c[5]), NBrowser::ConvertSize(c[3]));
    const QColor gray = QColor::fromRgbF(0.35f, 0.35f, 0.35f);
    const QColor countColor = errors ? QColor(Qt::red) : (mainWnd ? gray : QColor(Qt::white));
    const QColor bytesColor = mainWnd ? gray : QColor::fromRgbF(0.547f, 0.898f, 1.0f);
    return Span(count, countColor) + Span(bytes, bytesColor);
}
