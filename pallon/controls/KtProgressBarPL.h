// The striped progress bar of the comparison pages: determinate with a
// plain fill, or indeterminate with moving stripes, optionally switched to
// indeterminate after a delay.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QVariant>
#include <QWidget>

#include <memory>

#include "PLTimers.h"
#include "PallonExport.h"

class QPainter;

class PALLON_EXPORT KtProgressBarPL : public QWidget {
    Q_OBJECT
public:
    // Timers from `timers` (not owned), the main thread's when nullptr.
    explicit KtProgressBarPL(QWidget* parent = nullptr, PLTimers* timers = nullptr);
    ~KtProgressBarPL() override;

    // The defaults: phase 0, no timer, radius 3 thick or 2 thin, the
    // colours, determinate, nothing started or pending.
    void awakeFromNib();

    // Modes.
    void setIndeterminate(bool indeterminate);
    bool isIndeterminate() const { return iIndeterminate; }
    void SetStatusIndeterminate();
    void SetDelayedIndeterminate(double seconds);
    void RemoveDelayedIndeterminate();
    // `sender` nullptr is the bar's own call.
    void startAnimation(const void* sender);
    void stopAnimation(const void* sender);
    void activateAnimation(PLTimer* timer);

    // Visibility: the owner's last wish and iCanBeVisible together.
    void setVisible(bool visible) override;
    void setICanBeVisible(bool canBeVisible);

    // Value.
    void setDoubleValue(double value);
    double doubleValue() const { return iValue; }
    // For calls queued to the main thread with a number.
    void SetNumberValue(const QVariant& number);
    void setMinValue(double value);
    void setMaxValue(double value);
    double minValue() const { return iMin; }
    double maxValue() const { return iMax; }

    // A different timer invalidates and replaces the old one.
    void setAnimator0(std::unique_ptr<PLTimer> timer);
    void setFrame(const QRect& frame);

    void setIFat(bool fat);
    void setIOutline(bool outline);
    void setIRadius(int radius);
    void setIBarColor(const QColor& color);
    void setIColorA1(const QColor& color);
    void setIColorA2(const QColor& color);
    void setIColorB1(const QColor& color);
    void setIColorB2(const QColor& color);
    void setIColorAnim1(const QColor& color);
    void setIColorAnim2(const QColor& color);
    void setIColorC(const QColor& color);
    void setIColor1(const QColor& color);
    void setIColor2(const QColor& color);

    // Drawing; `dirty` is the rectangle being drawn.
    void drawRect(QPainter& painter, const QRectF& dirty);
    void drawBezel(QPainter& painter);
    void drawProgressWithBounds(QPainter& painter, const QRectF& bounds);
    void drawStripesInBounds(QPainter& painter, const QRectF& bounds);
    // The parallelogram of one stripe.
    QPainterPath stripeWithOrigin(const QPointF& origin, const QRectF& bounds) const;
    // Where the bezel and the fill go for a dirty rectangle; the fill is
    // empty when nothing is filled.
    QRectF BezelRect() const;
    QRectF ProgressRect(const QRectF& dirty) const;

    double progressOffset = 0;
    int iRadius = 2;
    QColor iBarColor, iColorA1, iColorA2, iColorB1, iColorB2, iColorAnim1, iColorAnim2, iColorC;
    std::unique_ptr<PLTimer> animator0;
    bool iAnimate = false;
    bool iAnimation = false;
    bool iStarted = false;
    bool iFat = false;
    bool iShouldBeVisible = true;
    bool iDelaySet = false;
    bool iOutline = false;
    bool iCanBeVisible = true;
    QColor iColor1, iColor2;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SetColor(QColor& field, const QColor& color);

    PLTimers& iTimers;
    std::unique_ptr<PLTimer> iDelayTimer;
    bool iIndeterminate = false;
    double iValue = 0, iMin = 0, iMax = 100;
};
