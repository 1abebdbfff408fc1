/*
 * Paints a rounded bar filled either up to a fraction or with moving stripes. SetIndeterminate
 * chooses the mode and runs the timer that shifts iPhase, while SetDoubleValue sets the fraction
 * that paintEvent draws.
 */
#include "window/KtProgressBar.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

KtProgressBar::KtProgressBar(QWidget* parent) : QProgressBar(parent), iTimer(new QTimer(this))
{
    setRange(0, 1000);
    setTextVisible(false);
    setFixedHeight(10);
    iTimer->setInterval(50);
    connect(iTimer, &QTimer::timeout, this, [this] {
        // Stripes repeat every 16 pixels, so wrapping at 16 shows no jump.
        iPhase = (iPhase + 1) % 16;
        update();
    });
}

void KtProgressBar::SetIndeterminate(bool indeterminate)
{
    iIndeterminate = indeterminate;
    if (indeterminate && isVisible())
        iTimer->start();
    else
        iTimer->stop();
    update();
}

void KtProgressBar::SetDoubleValue(double fraction)
{
    // iFraction keeps the exact share for painting; the base class gets whole thousandths, 0.5
    // giving 500.
    iFraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
    setValue(static_cast<int>(iFraction * 1000));
}

void KtProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    painter.fillPath(outline, palette().base());
    painter.setClipPath(outline);
    const QColor fill = palette().highlight().color();
    if (iIndeterminate) {
        painter.fillRect(frame, fill.lighter(130));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const qreal h = frame.height();
        // Starts left of the frame so that slanted stripes cover the edge in every phase: with h
        // 9, x begins between -18 and -3.
        for (qreal x = -2 * h + iPhase; x < frame.width() + h; x += 16) {
            QPolygonF stripe;
            stripe << QPointF(x, h) << QPointF(x + h, 0) << QPointF(x + h + 6, 0) << QPointF(x + 6, h);
            painter.drawPolygon(stripe);
        }
    } else {
        QRectF done = frame;
        done.setWidth(frame.width() * iFraction);
        painter.fillRect(done, fill);
    }
    painter.setClipping(false);
    painter.setPen(palette().mid().color());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

NMainProgress::NMainProgress(QWidget* parent) : KtProgressBar(parent)
{
    setFixedWidth(90);
    hide();
}

void NMainProgress::ShowProgress(double fraction)
{
    // Must come first, since SetIndeterminate starts the timer only on a visible bar.
    show();
    SetIndeterminate(fraction < 0);
    if (fraction >= 0)
        SetDoubleValue(fraction);
}

void NMainProgress::HideProgress()
{
    SetIndeterminate(false);
    hide();
}
