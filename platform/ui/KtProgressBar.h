#pragma once
// KtProgressBar: the striped progress bar: a flat rounded bar with a rounded
// fill, or, while the amount of work is unknown, moving diagonal stripes. It
// can switch to stripes after a delay, so that short waits do not flicker.
// NMainProgress is the status-bar bar of a pane; it takes a fraction 0 to 1.
#include <QColor>
#include <QProgressBar>

class QTimer;

class KtProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit KtProgressBar(QWidget* parent = nullptr);

    // Stripes (and the animation) while indeterminate; a bar that leaves
    // the mode starts again at 0. Cancels a pending delayed switch.
    void setIndeterminate(bool indeterminate);
    bool isIndeterminate() const { return iAnimate; }
    // Switches to stripes after seconds unless setIndeterminate comes first.
    void SetDelayedIndeterminate(double seconds);
    void RemoveDelayedIndeterminate();
    bool DelayedIndeterminatePending() const { return iDelaySet; }

    void setIFat(bool fat);
    void setIOutline(bool outline)
    {
        iOutline = outline;
        update();
    }
    void setIColorC(const QColor& color);
    QColor iColorC() const { return iColorCValue; }
    // The bar may be shown; while false it stays hidden whatever it is asked.
    void setICanBeVisible(bool can);
    void setVisible(bool visible) override;

    // The stripes' offset, 0 to 15 (advanced by one point per frame).
    int ProgressOffset() const { return iProgressOffset; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SetStatusIndeterminate();
    void StartAnimation();
    void StopAnimation();

    int iProgressOffset = 0;
    int iRadius = 2;
    QColor iBarColor;
    QColor iColorAnim1;
    QColor iColorB1;
    QColor iColorB2;
    QColor iColorCValue;
    QColor iColor1;
    QTimer* iAnimator;
    QTimer* iDelay;
    bool iAnimate = false;
    bool iFat = false;
    bool iShouldBeVisible = true;
    bool iDelaySet = false;
    bool iOutline = false;
    bool iCanBeVisible = true;
};

class NMainProgress : public KtProgressBar {
    Q_OBJECT
public:
    explicit NMainProgress(QWidget* parent = nullptr);
    // A fraction 0 to 1 of the work done (the bar's value runs 0 to 100).
    void setDoubleValue(double fraction);
    double doubleValue() const { return value() / 100.0; }
    // The next value is taken at once.
    void AcceptNextValue() { iLastTime = 0; }
    uint64_t LastTime() const { return iLastTime; }

private:
    uint64_t iLastTime = 0;
};
