/*
 * Paints a rounded bar whose fill follows the value, or spans the full width under moving stripes.
 * Most setters store a field and ask for a repaint; paintEvent then draws bezel, fill and stripes
 * in that order. The frame timer only requests repaints, and the stripe phase advances inside
 * drawRect. A second, one-shot timer can switch the bar to indeterminate later, through the same
 * setIndeterminate that callers use.
 */
#include "KtProgressBarPL.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "PLSystemColors.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 30;
// One period is an 8-pixel stripe and an 8-pixel gap, so the phase runs from 0 to 15 and then
// repeats seamlessly.
constexpr double kStripePeriod = 16;

QColor Rgb255(int r, int g, int b)
{
    return QColor(r, g, b);
}

} // namespace

KtProgressBarPL::KtProgressBarPL(QWidget* parent, PLTimers* timers)
    : QWidget(parent), iTimers(timers ? *timers : PLTimers::Main())
{
    iFat = false;
    iCanBeVisible = true;
    // A new widget counts as hidden before anyone has asked for it, so only an explicit hide is
    // taken as the owner's wish.
    iShouldBeVisible = !(testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden());
    awakeFromNib();
}

KtProgressBarPL::~KtProgressBarPL() = default;

// Value, minimum and maximum keep what they had. The colours are copies: a later setIColorC or
// setIColorAnim1 reaches the fill only when setIndeterminate next copies it into iColor1.
void KtProgressBarPL::awakeFromNib()
{
    progressOffset = 0;
    animator0.reset();
    iRadius = iFat ? 3 : 2;
    iBarColor = PLSystemGray();
    iColorA1 = iColorA2 = Rgb255(45, 150, 255);
    iColorB1 = Rgb255(160, 200, 255);
    iColorB2 = Rgb255(80, 200, 255);
    iColorC = Rgb255(85, 200, 255);
    iColorAnim1 = iColorA1;
    iColorAnim2 = iColorA2;
    iColor1 = iColorC;
    iColor2 = QColor();
    iAnimate = iOutline = iFat = false;
    iCanBeVisible = true;
    iShouldBeVisible = !(testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden());
    iIndeterminate = false;
    iStarted = iDelaySet = false;
    iDelayTimer.reset();
}

void KtProgressBarPL::setIndeterminate(bool indeterminate)
{
    // Asking for the current mode does nothing unless a delayed switch is pending; then the call
    // goes through so that the switch is cancelled.
    if (!iDelaySet && indeterminate == iIndeterminate) return;
    if (indeterminate) {
        iColor1 = iColorAnim1;
        iColor2 = iColorAnim2;
    } else {
        iColor1 = iColorC;
        // startAnimation raised the value to the maximum, so without this the bar would come back
        // full. It tests the old mode and must run before iIndeterminate changes.
        if (iIndeterminate) iValue = 0;
    }
    RemoveDelayedIndeterminate();
    // Both flags are set before startAnimation, which reads iIndeterminate to decide whether to
    // fill the value.
    iAnimate = indeterminate;
    iIndeterminate = indeterminate;
    if (indeterminate)
        startAnimation(nullptr);
    else
        stopAnimation(nullptr);
}

void KtProgressBarPL::SetStatusIndeterminate()
{
    setIndeterminate(true);
    // Needed when the bar is already indeterminate but stopped: setIndeterminate may return early
    // then, and nothing else would restart the timer.
    startAnimation(nullptr);
    iDelaySet = false;
}

void KtProgressBarPL::SetDelayedIndeterminate(double seconds)
{
    // Marks the switch as pending, so a setIndeterminate call with either value cancels it.
    iDelaySet = true;
    iDelayTimer = iTimers.Schedule(seconds, false, [this] { SetStatusIndeterminate(); });
}

void KtProgressBarPL::RemoveDelayedIndeterminate()
{
    iDelaySet = false;
    // The timer is invalidated but not destroyed, because this also runs inside its own callback,
    // by way of SetStatusIndeterminate.
    if (iDelayTimer) iDelayTimer->Invalidate();
}

void KtProgressBarPL::startAnimation(const void* sender)
{
    iStarted = true;
    // A valid timer is kept, so repeated starts never stack timers. A non-null sender cannot start
    // a bar whose iAnimate is false; the bar's own nullptr call can.
    if ((animator0 && animator0->IsValid()) || (!iAnimate && sender)) {
        update();
        return;
    }
    if (iIndeterminate) iValue = iMax;
    setAnimator0(iTimers.Schedule(kFrameSeconds, true, [this] { activateAnimation(animator0.get()); }));
    update();
}

void KtProgressBarPL::stopAnimation(const void* sender)
{
    // Only the bar's own call stops the timer; with a sender this is just a repaint.
    if (!sender) {
        iStarted = false;
        setAnimator0(nullptr);
    }
    update();
}

void KtProgressBarPL::activateAnimation(PLTimer*)
{
    update();
}

void KtProgressBarPL::setVisible(bool visible)
{
    if (!visible) {
        // Hiding stops the timer but keeps the mode, which is how a later show knows to start it
        // again.
        stopAnimation(nullptr);
        iShouldBeVisible = false;
        QWidget::setVisible(false);
        return;
    }
    if (iIndeterminate) startAnimation(nullptr);
    // The wish is recorded even while iCanBeVisible blocks it; setICanBeVisible(true) then shows
    // the bar.
    iShouldBeVisible = true;
    if (iCanBeVisible) QWidget::setVisible(true);
}

void KtProgressBarPL::setICanBeVisible(bool canBeVisible)
{
    iCanBeVisible = canBeVisible;
    // Calls the base class directly: the override would clear iShouldBeVisible on hiding, and the
    // bar could not return when allowed again.
    if (iShouldBeVisible) QWidget::setVisible(canBeVisible);
}

void KtProgressBarPL::setDoubleValue(double value)
{
    // Stored without clamping. While indeterminate it does not affect the width, and leaving that
    // mode through setIndeterminate resets it to 0.
    iValue = value;
    update();
}

void KtProgressBarPL::SetNumberValue(const QVariant& number)
{
    // A variant that cannot be converted gives 0, which empties a determinate bar.
    setDoubleValue(number.toDouble());
}

void KtProgressBarPL::setMinValue(double value)
{
    iMin = value;
    update();
}

void KtProgressBarPL::setMaxValue(double value)
{
    iMax = value;
    update();
}

void KtProgressBarPL::setAnimator0(std::unique_ptr<PLTimer> timer)
{
    if (timer == animator0) return;
    // The old timer is invalidated before it is released; passing nullptr therefore stops the
    // animation.
    if (animator0) animator0->Invalidate();
    animator0 = std::move(timer);
}

void KtProgressBarPL::setFrame(const QRect& frame)
{
    setGeometry(frame);
}

void KtProgressBarPL::setIFat(bool fat)
{
    iFat = fat;
    update();
}

void KtProgressBarPL::setIOutline(bool outline)
{
    iOutline = outline;
    update();
}

void KtProgressBarPL::setIRadius(int radius)
{
    iRadius = radius;
    update();
}

void KtProgressBarPL::setIBarColor(const QColor& color)
{
    SetColor(iBarColor, color);
}

void KtProgressBarPL::setIColorA1(const QColor& color)
{
    SetColor(iColorA1, color);
}

void KtProgressBarPL::setIColorA2(const QColor& color)
{
    SetColor(iColorA2, color);
}

void KtProgressBarPL::setIColorB1(const QColor& color)
{
    SetColor(iColorB1, color);
}

void KtProgressBarPL::setIColorB2(const QColor& color)
{
    SetColor(iColorB2, color);
}

void KtProgressBarPL::setIColorAnim1(const QColor& color)
{
    SetColor(iColorAnim1, color);
}

void KtProgressBarPL::setIColorAnim2(const QColor& color)
{
    SetColor(iColorAnim2, color);
}

void KtProgressBarPL::setIColorC(const QColor& color)
{
    SetColor(iColorC, color);
}

void KtProgressBarPL::setIColor1(const QColor& color)
{
    SetColor(iColor1, color);
}

void KtProgressBarPL::setIColor2(const QColor& color)
{
    SetColor(iColor2, color);
}

void KtProgressBarPL::SetColor(QColor& field, const QColor& color)
{
    field = color;
    update();
}

QRectF KtProgressBarPL::BezelRect() const
{
    // Starts 1 pixel down and leaves a strip free below: at height 20 the bezel is 11 tall when
    // thin, 14 when thick.
    return QRectF(0, 1, width(), height() - 1 - (iFat ? 5 : 8));
}

QRectF KtProgressBarPL::ProgressRect(const QRectF& dirty) const
{
    const double range = iMax - iMin;
    // A zero range counts as nothing filled, which avoids the division.
    const double fraction = iIndeterminate ? 1.0 : (range != 0 ? iValue / range : 0.0);
    if (fraction == 0) return {};
    // With limits 0 and 100, value 50 in a 200-pixel bar gives 0.5 * 200 - 2 = 98. At value 1 and
    // width 100 the result is -1, so a 0.1-pixel sliver stands in.
    double barWidth = fraction * width() - 2;
    if (barWidth < 0) barWidth = 0.1;
    double barHeight = std::min(dirty.height() - 1, double(height() - 3 - (iFat ? 4 : 6)));
    if (iFat) barHeight += 2;
    return QRectF(1, 1, barWidth, barHeight);
}

void KtProgressBarPL::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    drawRect(painter, QRectF(event->rect()));
}

void KtProgressBarPL::drawRect(QPainter& painter, const QRectF& dirty)
{
    if (dirty.height() <= 1) return;
    // Every repaint that gets this far moves the phase by one, whatever caused it. After 15 comes
    // 0, so 16 timer frames, about half a second, make one period.
    progressOffset = progressOffset >= kStripePeriod - 1 ? 0 : progressOffset + 1;
    painter.setRenderHint(QPainter::Antialiasing);
    if (!iOutline) drawBezel(painter);
    const QRectF bar = ProgressRect(dirty);
    if (bar.isNull()) return;
    drawProgressWithBounds(painter, bar);
    // The extra pixel of height is taken off again in drawStripesInBounds, so the stripes cover
    // exactly the fill.
    if (iAnimate) drawStripesInBounds(painter, bar.adjusted(0, 0, 0, 1));
}

void KtProgressBarPL::drawBezel(QPainter& painter)
{
    QPainterPath bezel;
    bezel.addRoundedRect(BezelRect(), iRadius, iRadius);
    painter.fillPath(bezel, iBarColor);
}

void KtProgressBarPL::drawProgressWithBounds(QPainter& painter, const QRectF& bounds)
{
    // A thin bar 8 pixels high gets a fill height of at most -1 from ProgressRect, and nothing is
    // drawn.
    if (bounds.width() <= 0 || bounds.height() <= 0) return;
    QPainterPath bar;
    bar.addRoundedRect(bounds, iRadius, iRadius);
    painter.fillPath(bar, iColor1);
}

// The top edge runs from a to a + 8 and the bottom edge from a - 8 to a, so the stripe leans one
// stripe width to the left on its way down.
QPainterPath KtProgressBarPL::stripeWithOrigin(const QPointF& origin, const QRectF& bounds) const
{
    const double h = bounds.height() - 1;
    const double a = origin.x(), b = origin.y();
    QPainterPath stripe;
    stripe.moveTo(a, b);
    stripe.lineTo(a + 8, b);
    stripe.lineTo(a, b + h);
    stripe.lineTo(a - 8, b + h);
    stripe.closeSubpath();
    return stripe;
}

void KtProgressBarPL::drawStripesInBounds(QPainter& painter, const QRectF& bounds)
{
    if (bounds.width() <= 0 || bounds.height() <= 0) return;
    const QRectF clip(bounds.x(), bounds.y(), bounds.width(), bounds.height() - 1);
    QPainterPath stripes;
    stripes.setFillRule(Qt::WindingFill);
    // Runs well past the right edge, and the clip cuts the excess: width 198 gives i up to 28, the
    // last origin at 448 plus the phase.
    for (int i = 0; i <= bounds.width() / kStripePeriod + 16; ++i)
        stripes.addPath(stripeWithOrigin(QPointF(progressOffset + kStripePeriod * i, 1), bounds));
    QPainterPath rounded;
    rounded.addRoundedRect(clip, iRadius, iRadius);
    // A gradient at 90 degrees runs from the bottom edge to the top.
    QLinearGradient gradient(clip.bottomLeft(), clip.topLeft());
    gradient.setColorAt(0, iColorB1);
    gradient.setColorAt(1, iColorB2);
    // Save and restore keep the rounded clip from affecting later drawing with this painter.
    painter.save();
    painter.setClipPath(rounded);
    painter.fillPath(stripes, gradient);
    painter.restore();
}
