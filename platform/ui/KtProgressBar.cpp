/*
 * Paints a progress bar by hand and keeps it moving while the amount of work is unknown. One timer
 * asks for repaints, and a single-shot one switches to the stripes later. Painting itself advances
 * the stripe offset, so the motion follows the repaints and not a clock. What callers ask for and
 * whether the bar may be shown are kept apart, so that either can change without losing the other.
 */
#include "platform/ui/KtProgressBar.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QTimer>

namespace {

QColor Rgb(int r, int g, int b)
{
    return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
}

} // namespace

KtProgressBar::KtProgressBar(QWidget* parent)
    : QProgressBar(parent), iAnimator(new QTimer(this)), iDelay(new QTimer(this))
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    setFixedHeight(10);
    iRadius = iFat ? 3 : 2;
    iBarColor = QColor(Qt::gray);
    iColorAnim1 = Rgb(45, 150, 255);
    iColorB1 = Rgb(160, 200, 255);
    iColorB2 = Rgb(80, 200, 255);
    iColorCValue = Rgb(85, 200, 255);
    iColor1 = iColorCValue;
    iShouldBeVisible = !isHidden();
    // Integer division gives 33 ms, about 30 repaints a second.
    iAnimator->setInterval(1000 / 30);
    connect(iAnimator, &QTimer::timeout, this, [this] { update(); });
    iDelay->setSingleShot(true);
    connect(iDelay, &QTimer::timeout, this, [this] { SetStatusIndeterminate(); });
}

void KtProgressBar::setIndeterminate(bool flag)
{
    // Asking for the current mode does nothing unless a delayed switch is pending. In that case
    // the call goes on, so that setIndeterminate(false) cancels the delay on a bar that has no
    // stripes yet.
    if (!iDelaySet && flag == iAnimate) return;
    if (flag) {
        iColor1 = iColorAnim1;
    } else {
        iColor1 = iColorCValue;
        // StartAnimation put the value at the maximum, so without this reset the bar would come
        // out of the stripes full.
        if (iAnimate) setValue(0);
    }
    RemoveDelayedIndeterminate();
    iAnimate = flag;
    if (flag)
        StartAnimation();
    else
        StopAnimation();
}

void KtProgressBar::SetDelayedIndeterminate(double seconds)
{
    iDelaySet = true;
    // Calling again restarts the full delay; 0.5 seconds becomes 500 ms.
    iDelay->start(static_cast<int>(seconds * 1000));
}

void KtProgressBar::RemoveDelayedIndeterminate()
{
    iDelaySet = false;
    iDelay->stop();
}

void KtProgressBar::SetStatusIndeterminate()
{
    iDelaySet = false;
    iColor1 = iColorAnim1;
    iAnimate = true;
    StartAnimation();
}

void KtProgressBar::StartAnimation()
{
    if (iAnimator->isActive()) {
        update();
        return;
    }
    if (iAnimate) setValue(maximum());
    // A bar that is not meant to be seen gets no timer yet. setVisible(true) sets iShouldBeVisible
    // before it calls here again, and that call starts it.
    if (isVisible() || iShouldBeVisible) iAnimator->start();
    update();
}

void KtProgressBar::StopAnimation()
{
    iAnimator->stop();
    update();
}

void KtProgressBar::setIFat(bool fat)
{
    iFat = fat;
    iRadius = fat ? 3 : 2;
    update();
}

void KtProgressBar::setIColorC(const QColor& color)
{
    iColorCValue = color;
    // While stripes run the fill keeps its animation colour; setIndeterminate(false) picks up the
    // new one from iColorCValue.
    if (!iAnimate) iColor1 = color;
    update();
}

void KtProgressBar::setVisible(bool visible)
{
    if (!visible) {
        // Only the timer stops. iAnimate stays set, so showing the bar again resumes the stripes.
        StopAnimation();
        iShouldBeVisible = false;
        QProgressBar::setVisible(false);
        return;
    }
    iShouldBeVisible = true;
    if (iAnimate) StartAnimation();
    QProgressBar::setVisible(iCanBeVisible);
}

void KtProgressBar::setICanBeVisible(bool can)
{
    iCanBeVisible = can;
    if (iShouldBeVisible) QProgressBar::setVisible(can);
}

void KtProgressBar::paintEvent(QPaintEvent* event)
{
    if (event != nullptr && event->rect().height() <= 1) return;
    // The stripes repeat every 16 points, so going from 15 back to 0 continues the motion without
    // a jump.
    if (++iProgressOffset > 15) iProgressOffset = 0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double span = maximum() - minimum();
    // An empty range would divide by zero and counts as no progress. After QProgressBar::reset the
    // value lies below the minimum, p is negative and only the frame or background is drawn.
    const double p = iAnimate ? 1.0 : (span > 0 ? (value() - minimum()) / span : 0.0);
    QPainterPath bezel;
    bezel.addRoundedRect(QRectF(0.5, 0.5, bounds.width() - 1, bounds.height() - 1), iRadius, iRadius);
    if (!iOutline) {
        painter.fillPath(bezel, iBarColor);
    } else {
        // Only a hairline frame, so that the eye sees where the bar ends.
        painter.setPen(QPen(palette().mid().color(), 1));
        painter.drawPath(bezel);
        painter.setPen(Qt::NoPen);
    }
    if (p <= 0) return;
    // The fill keeps one point free at each end: at full progress a bar 90 wide gets 88. At 1
    // percent, 0.9 - 2 is negative, so a sliver of 0.1 is drawn instead.
    double w = p * bounds.width() - 2;
    if (w < 0) w = 0.1;
    const double h = bounds.height() - 2;
    const QRectF fill(1, 1, w, h);
    QPainterPath rounded;
    rounded.addRoundedRect(fill, iRadius, iRadius);
    painter.fillPath(rounded, iColor1);
    if (!iAnimate) return;
    // Parallelograms 8 points wide every 16 points, moved by the offset.
    QPainterPath stripes;
    // The count goes well past the fill: w = 88 gives i up to 21, and the clip path cuts off the
    // rest. At offset 0, stripe 1 spans 16 to 24 at the top and 8 to 16 at the bottom.
    for (int i = 0; i <= static_cast<int>(w / 16) + 16; ++i) {
        const double ox = iProgressOffset + 16.0 * i;
        QPolygonF shape;
        shape << QPointF(ox, 1) << QPointF(ox + 8, 1) << QPointF(ox, 1 + h) << QPointF(ox - 8, 1 + h);
        stripes.addPolygon(shape);
        stripes.closeSubpath();
    }
    painter.setClipPath(rounded);
    QLinearGradient gradient(0, 1, 0, 1 + h);
    gradient.setColorAt(0, iColorB1);
    gradient.setColorAt(1, iColorB2);
    painter.fillPath(stripes, gradient);
}

NMainProgress::NMainProgress(QWidget* parent) : KtProgressBar(parent)
{
    iLastTime = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
    setFixedWidth(90);
}

void NMainProgress::setDoubleValue(double fraction)
{
    const double clamped = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
    // Adding 0.5 rounds to the nearest percent: 0.426 becomes 43, and doubleValue then gives 0.43.
    setValue(static_cast<int>(clamped * 100 + 0.5));
    iLastTime = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
    update();
}
