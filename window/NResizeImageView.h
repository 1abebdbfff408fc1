#pragma once
// NResizeImageView: the grip at the inner edge of an open drawer. Dragging
// it resizes the window it sits in: iResizing names the edge that moves (1
// the right edge, 2 the left edge, 4 the bottom edge). Its delegate says
// where the drag stops and hears when a drag begins and ends, so that it can
// choose which views follow the window's new size.
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTextEdit>
#include <QWidget>

class NResizeImageView;

class NResImgDelegate {
public:
    virtual ~NResImgDelegate() = default;
    // The window width (edges 1 and 2) or height (edge 4) the drag stops at.
    virtual int MaxWindowSizeFor(NResizeImageView* grip) const = 0;
    virtual void NResizeImageViewEntered(NResizeImageView* grip) = 0;
    virtual void NResizeImageViewExited(NResizeImageView* grip) = 0;
};

class NResizeImageView : public QWidget {
public:
    static constexpr int kRightEdge = 1;
    static constexpr int kLeftEdge = 2;
    static constexpr int kBottomEdge = 4;

    // image: "resize" (a vertical grip) or "resizeMTM" (a horizontal one).
    explicit NResizeImageView(const QString& image, QWidget* parent = nullptr);

    void setIResizing(int edge);
    int iResizing() const { return iEdge; }
    void setIDelegate(NResImgDelegate* delegate) { iDelegate = delegate; }
    // The text view that stops taking selections while the grip is used.
    void setITV(QTextEdit* view) { iTextView = view; }
    QTextEdit* iTV() const { return iTextView; }
    // The size of the grip's image; the grip is 4 points larger.
    static QSize ImageSize(const QString& image);

    // The window frame for the mouse at globalPos during a drag that began
    // with the window at start and the mouse at startPos.
    QRect DraggedFrame(const QRect& start, const QPoint& startPos, const QPoint& globalPos) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetSelectable(bool on);

    QString iImage;
    int iEdge = 0;
    NResImgDelegate* iDelegate = nullptr;
    QPointer<QTextEdit> iTextView;
    bool iDragging = false;
    QPoint iStartLocation;
    QRect iStartWindowFrame;
    int iMinWndSize = 0;
};
