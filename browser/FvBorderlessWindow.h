#pragma once
// FvBorderlessWindow: a floating panel without a frame, slightly
// transparent, that its background drags. OrderFront tells the owner
// first (WindowWillOpen) and then shows and raises it.
#include <QPoint>
#include <QWidget>
#include <optional>

class FvBorderlessWindow : public QWidget {
    Q_OBJECT
public:
    explicit FvBorderlessWindow(QWidget* parent = nullptr);
    void OrderFront();
    void PerformClose() { close(); }

signals:
    void WindowWillOpen();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPoint> iGrab; // the press point relative to the window's origin
};
