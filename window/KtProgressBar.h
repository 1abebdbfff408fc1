#pragma once
// KtProgressBar: the striped progress bar: a determinate bar, or, while the
// amount of work is unknown, moving stripes. NMainProgress is the pane's
// status-bar bar, hidden while nothing runs.
#include <QProgressBar>

class QTimer;

class KtProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit KtProgressBar(QWidget* parent = nullptr);

    // Moving stripes while the amount of work is unknown.
    void SetIndeterminate(bool indeterminate);
    bool IsIndeterminate() const { return iIndeterminate; }
    // A fraction 0 to 1 of the work done.
    void SetDoubleValue(double fraction);
    double DoubleValue() const { return iFraction; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool iIndeterminate = false;
    double iFraction = 0;
    int iPhase = 0;
    QTimer* iTimer;
};

class NMainProgress : public KtProgressBar {
    Q_OBJECT
public:
    explicit NMainProgress(QWidget* parent = nullptr);
    // Shows the bar (with the fraction, or stripes for a negative one).
    void ShowProgress(double fraction);
    void HideProgress();
};
