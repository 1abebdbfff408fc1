#pragma once
// A view that places its children by a rule of its own when it is resized:
// each child keeps its form frame while the view has its form size, fixed
// margins stay fixed and flexible parts share the room in proportion to
// their recorded sizes. A child's flexible parts are the bits of its
// "autoresizingMask" property.
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QWidget>

class HFResizingView : public QWidget {
    Q_OBJECT
public:
    enum Mask {
        kLeftFlexible = 1,
        kWidthFlexible = 2,
        kRightFlexible = 4,
        kTopFlexible = 8,
        kHeightFlexible = 16,
        kBottomFlexible = 32,
    };
    struct Axis {
        int position;
        int size;
    };

    explicit HFResizingView(QWidget* parent = nullptr);

    // Records the view's size and each child's frame, the first time only.
    virtual void awakeFromNib();
    QSize defaultSize() const { return iDefaultSize; }
    // One axis: recorded position p and size s in a default extent D, placed
    // into the extent N.
    static Axis ResizeAxis(int p, int s, int D, int N, bool nearFlexible, bool sizeFlexible,
                           bool farFlexible);
    static QRect ResizeView(QRect original, int mask, QSize defaultSize, QRect bounds);
    void resizeSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QHash<QWidget*, QRect> iInitialFrames;
    QList<QPointer<QWidget>> iRecorded;
    QSize iDefaultSize;
    bool iHasAwokenFromNib = false;
};
