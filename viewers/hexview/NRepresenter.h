#pragma once
// The base of every strip of a hex view: it owns one view (made on first
// use), is told by its controller what changed, and tells the layout how
// wide it wants to be and where it sits.
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class NHexController;
class QMenu;

class NRepresenter : public QObject {
    Q_OBJECT
public:
    NRepresenter() = default;
    ~NRepresenter() override;

    NHexController* controller() const;
    // Called by the controller when the representer is added or removed.
    void setController(NHexController* controller);

    // The view, made by createView on first use.
    QWidget* view();
    bool hasView() const { return iView != nullptr; }

    virtual void controllerDidChange(uint32_t bits) { (void)bits; }
    // Width the view needs for that many bytes per line.
    virtual double minimumViewWidthForBytesPerLine(uint64_t bytesPerLine) const;
    // Most bytes per line that fit in the width; UINT64_MAX when the width
    // does not depend on the bytes per line.
    virtual uint64_t maximumBytesPerLineForViewWidth(double width) const;
    // Height of a strip laid out across the whole width (status bar,
    // inspector): by default its view's own height.
    virtual double preferredHeight() const;
    // The place in the layout: y 0 is the row of columns, ordered by x;
    // below 0 the strips under it, lowest last.
    virtual QPointF defaultLayoutPosition() const { return {0, 0}; }

    // A byte view opens its context menu at a byte position: every
    // representer of its controller may add items.
    virtual void representerTextViewMenu(QMenu* menu, uint64_t position)
    {
        (void)menu;
        (void)position;
    }

protected:
    virtual QWidget* createView() = 0;

private:
    QPointer<NHexController> iController;
    QPointer<QWidget> iView;
};
