#pragma once
// Scroll bars that share their row with another control, through
// QAbstractScrollArea::addScrollBarWidget.
// NScroller: the horizontal bar of an area with a placard (a text field)
// in the leading iCurrentWidth points, 170 until told otherwise.
// NScrollerV: the vertical bar of a text view with a button in the lowest
// 15 points; its arrows scroll the text a line at a time.
#include <QPointer>
#include <QScrollBar>

class QAbstractScrollArea;

class NScroller : public QScrollBar {
    Q_OBJECT
public:
    explicit NScroller(QAbstractScrollArea* area);
    void SetPlacard(QWidget* placard);
    void SetPlacardSize(int width);
    int PlacardSize() const { return iCurrentWidth; }

private:
    QAbstractScrollArea* iArea;
    QPointer<QWidget> iPlacard;
    int iCurrentWidth = 170;
};

class NScrollerV : public QScrollBar {
    Q_OBJECT
public:
    static constexpr int kButtonHeight = 15;
    explicit NScrollerV(QWidget* parent = nullptr);
    void SetButton(QWidget* button);
    void SetDocument(QAbstractScrollArea* document);

private:
    void AddButton();
    QPointer<QWidget> iButton;
    QPointer<QAbstractScrollArea> iDocument;
};
