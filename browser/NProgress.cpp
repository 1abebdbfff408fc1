/*
 * Paints a level gauge from a value and a critical level, in one of two styles. The setters keep
 * each level twice, as a fraction that gives positions in pixels and as a percentage that
 * Critical() compares. Each paint starts afresh from these fields: paintEvent picks the plain bar,
 * coloured by FillColor, or the tiled band, which chooses its own tile colours and then hands the
 * space under it to one of the two rulers.
 */
#include "browser/NProgress.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <map>

namespace {

const QColor kGreen = QColor::fromRgbF(0, 1, 0);
const QColor kRed = QColor::fromRgbF(1, 0, 0);
const QColor kRulerInk = QColor::fromRgbF(0.37f, 0.37f, 0.37f);
const QColor kFrame = QColor::fromRgbF(1 / 3.0f, 1 / 3.0f, 1 / 3.0f);

// The segment style: the band of one-point tiles at the top, the ruler
// under it and the labels under the ruler.
constexpr int kTileHeight = 16;
constexpr int kRulerBottom = 21;
constexpr int kTickStart = 8;
constexpr int kTickStep = 6;

// One tile: a column that is lighter in its middle.
const QPixmap& Tile(QColor colour)
{
    // Tiles are kept for the life of the process, one for each RGB colour, with alpha left out of
    // the key. References into a std::map stay valid when entries are added, so DrawSegments can
    // hold two tiles at once.
    static std::map<QRgb, QPixmap> tiles;
    QPixmap& tile = tiles[colour.rgb()];
    if (tile.isNull()) {
        tile = QPixmap(1, kTileHeight);
        QPainter painter(&tile);
        QLinearGradient shade(0, 0, 0, kTileHeight);
        shade.setColorAt(0, colour.darker(130));
        shade.setColorAt(0.5, colour.lighter(120));
        shade.setColorAt(1, colour.darker(130));
        painter.fillRect(tile.rect(), shade);
    }
    return tile;
}

} // namespace

NProgress::NProgress(QWidget* parent) : QWidget(parent) {}

// The percentage is stored as given, even below 0 or above 100; the drawing code clamps the filled
// width instead.
void NProgress::SetValue(double percent)
{
    iValue = static_cast<float>(percent / 100);
    iValues[0] = static_cast<float>(percent);
    update();
}

void NProgress::SetCritical(double percent)
{
    iCritical = static_cast<float>(percent / 100);
    iValues[1] = static_cast<float>(percent);
    update();
}

void NProgress::SetBackground(double white)
{
    iBackground = static_cast<float>(white);
    update();
}

void NProgress::SetLabelMin(const QString& min, const QString& max, const QString& critical)
{
    iMinLabel = min;
    iMaxLabel = max;
    iCriticalLabel = critical;
}

void NProgress::SetRulerValueMin(double min, double step)
{
    iMinRulerVal = static_cast<float>(min);
    iStepRulerVal = static_cast<float>(step);
}

void NProgress::SetLIStyle(bool segments)
{
    iLIStyle = segments;
    update();
}

// A critical level of 0 is none: an unset gauge never shows red.
bool NProgress::Critical() const
{
    return iValues[1] > 0 && iValues[0] >= iValues[1];
}

QColor NProgress::FillColor() const
{
    if (Critical()) return kRed;
    if (!iAutoColor) return kGreen;
    // The automatic colour lowers only the brightness of the green: 40 percent gives 1 - 0.5 * 0.4
    // = 0.8 and a full gauge 0.5. The clamp keeps the brightness valid for values outside 0 to
    // 100.
    return QColor::fromHsvF(kGreen.hsvHueF(), kGreen.hsvSaturationF(),
                            std::clamp(1 - 0.5f * iValue, 0.0f, 1.0f), kGreen.alphaF());
}

void NProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (iLIStyle)
        DrawSegments(painter);
    else
        DrawPlain(painter);
}

void NProgress::DrawPlain(QPainter& painter)
{
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // The fraction is cut to whole pixels: at 50 percent a widget 102 wide has 100 inside the
    // frame, so 50 are filled and the other 50 get the background.
    const int filled = std::clamp(static_cast<int>(iValue * inner.width()), 0, inner.width());
    painter.setPen(kFrame);
    // A one-pixel pen draws a rectangle one pixel larger than its size, so it is shrunk to keep
    // the right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), FillColor());
    painter.fillRect(QRect(inner.left() + filled, inner.top(), inner.width() - filled, inner.height()),
                     QColor::fromRgbF(iBackground, iBackground, iBackground));
}

void NProgress::DrawSegments(QPainter& painter)
{
    const int filled = std::clamp(static_cast<int>(iValue * width()), 0, width());
    // A critical value turns the tiles yellow here, not red, and the automatic colour plays no
    // part in this style.
    const QPixmap& full = Tile(Critical() ? QColor(Qt::yellow) : kGreen);
    const QPixmap& empty = Tile(QColor::fromRgbF(iBackground, iBackground, iBackground));
    for (int x = 0; x < width(); ++x)
        painter.drawPixmap(x, 0, x < filled ? full : empty);
    // The frame lines come after the tiles, which would cover them; the red critical line comes
    // last, so it crosses the frame.
    painter.setPen(kFrame);
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, kTileHeight - 1, width() - 1, kTileHeight - 1);
    if (iValueRuler == 1)
        DrawCriticalRuler(painter);
    else if (iValueRuler != 0)
        DrawNRuler(painter);
    if (iShowCritical) {
        painter.setPen(kRed);
        const int x = static_cast<int>(iCritical * width());
        painter.drawLine(x, 0, x, kTileHeight - 1);
    }
}

void NProgress::DrawCriticalRuler(QPainter& painter)
{
    painter.setPen(kRulerInk);
    const int right = width() - 1;
    painter.drawLine(0, kTileHeight, 0, kRulerBottom);
    painter.drawLine(right, kTileHeight, right, kRulerBottom);
    // Short ticks stop before the long one at the right end: with a width of 30, right is 29 and
    // the limit 25, which gives ticks at 8, 14 and 20.
    for (int x = kTickStart; x < right - kTickStart / 2; x += kTickStep)
        painter.drawLine(x, kTileHeight, x, kTileHeight + 2);
    const int mark = static_cast<int>(iCritical * width());
    // A level at either end needs no mark, as the end ticks are already there.
    if (iCritical > 0 && iCritical < 1) painter.drawLine(mark, kTileHeight, mark, kRulerBottom);
    painter.setFont(QFont(QStringLiteral("Arial"), 10));
    const QRect labels(0, kRulerBottom, width(), std::max(0, height() - kRulerBottom));
    painter.drawText(labels, Qt::AlignLeft | Qt::AlignTop, iMinLabel);
    painter.drawText(labels, Qt::AlignRight | Qt::AlignTop, iMaxLabel);
    // The extra pixel makes up for the halving: a text 25 wide gives 13, so a box of 26 that holds
    // it.
    const int half = painter.fontMetrics().horizontalAdvance(iCriticalLabel) / 2 + 1;
    painter.drawText(QRect(mark - half, kRulerBottom, 2 * half, labels.height()),
                     Qt::AlignHCenter | Qt::AlignTop, iCriticalLabel);
}

void NProgress::DrawNRuler(QPainter& painter)
{
    // A numbered ruler has two ends and at least one label between them, so kinds below 3 draw
    // nothing.
    if (iValueRuler < 3) return;
    painter.setPen(kRulerInk);
    painter.setFont(QFont(QStringLiteral("Lucida Grande"), 10));
    const QRect labels(0, kTileHeight, width(), std::max(0, height() - kTileHeight));
    const int last = iValueRuler - 1;
    painter.drawText(labels, Qt::AlignLeft | Qt::AlignTop, QString::number(static_cast<int>(iMinRulerVal)));
    painter.drawText(labels, Qt::AlignRight | Qt::AlignTop,
                     QString::number(static_cast<int>(iStepRulerVal * last)));
    if (iStepRulerVal <= 0) return;
    for (int i = 1; i < last; ++i) {
        const QString text = QString::number(static_cast<int>(iStepRulerVal * i));
        // Multiplying before dividing keeps the rounding error from growing: with width 200 and
        // last 3, the second label is centred at 400 / 3 = 133, where 2 * (200 / 3) would give
        // 132.
        const int centre = width() * i / last;
        const int half = painter.fontMetrics().horizontalAdvance(text) / 2 + 1;
        painter.drawText(QRect(centre - half, labels.top(), 2 * half, labels.height()),
                         Qt::AlignHCenter | Qt::AlignTop, text);
    }
}
