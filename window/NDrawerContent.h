#pragma once
// NDrawerContent: the content view of a connection window. It holds the
// split view of panes, the drawer views beside and below it and their
// resize grips, each at a frame of its own, and moves them when it is
// resized by their autoresizing masks, as a view hierarchy with springs and
// struts would: per axis a view's leading margin, size and trailing margin
// are fixed or flexible, and the change of the content's size goes to the
// flexible ones.
//
// Mask bits: 1 flexible left margin, 2 flexible width, 4 flexible right
// margin, 8 flexible bottom margin, 16 flexible height, 32 flexible top
// margin. A view with nothing flexible on an axis keeps its left margin
// (horizontally) and its bottom margin (vertically).
//
// Frames are kept here exactly as set, also when a width or a height runs
// below 0 for a moment; the view itself shows the frame clamped at 0.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

class NDrawerContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinXMargin = 1;
    static constexpr int kWidthSizable = 2;
    static constexpr int kMaxXMargin = 4;
    static constexpr int kMinYMargin = 8; // the bottom margin
    static constexpr int kHeightSizable = 16;
    static constexpr int kMaxYMargin = 32; // the top margin

    explicit NDrawerContent(QWidget* parent = nullptr);

    // The frame after the content went from oldSize to newSize.
    static QRect Autoresized(const QRect& frame, const QSize& oldSize, const QSize& newSize, int mask);

    // Places view (a child of this content) at frame and follows it from now on.
    void SetFrame(QWidget* view, const QRect& frame);
    // The frame of view as it was set (its geometry when it is not followed).
    QRect Frame(const QWidget* view) const;
    void SetMask(QWidget* view, int mask);
    int Mask(const QWidget* view) const;
    // The view leaves the content: hidden and no longer followed.
    void Remove(QWidget* view);
    bool Contains(const QWidget* view) const;
    // The size the frames are measured against (the last one laid out).
    QSize ContentSize() const { return iSize; }
    // Sizes the content to size before any view is placed in it; the views
    // then follow later resizes from there.
    void SetContentSize(const QSize& size);

signals:
    // The frame of view was set or followed a resize.
    void FrameChanged(QWidget* view);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Item {
        QPointer<QWidget> view;
        QRect frame;
        int mask = 0;
    };
    Item* Find(const QWidget* view);
    const Item* Find(const QWidget* view) const;
    static void Show(const Item& item);

    std::vector<Item> iItems;
    QSize iSize;
};
