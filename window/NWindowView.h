#pragma once
// NWindowView: a view whose background is a grey gradient from its top
// (lighter while its window is not the active one) to its bottom.
#include <QWidget>

class NWindowView : public QWidget {
public:
    using QWidget::QWidget;

    // The grey levels of the top (active and inactive window) and of the bottom.
    static constexpr double kTopActive = 0.8402;
    static constexpr double kTopInactive = 0.9447;
    static constexpr double kBottom = 0.7471;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};
