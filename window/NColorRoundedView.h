#pragma once
// NColorRoundedView: a box filled with one colour (alpha included) and
// rounded corners, the background of the window's short-lived overlays: the
// message box, the badge that counts queued items and the drag hint. Its
// parts are child widgets found by their "tag" property, as the window's
// other tagged controls.
#include <QColor>
#include <QWidget>

class QLabel;

class NColorRoundedView : public QWidget {
public:
    explicit NColorRoundedView(QWidget* parent = nullptr);

    void SetColor(const QColor& color);
    QColor Color() const { return iColor; }
    // The child with the tag, or null.
    QWidget* ViewWithTag(int tag) const;

    // The window's overlays, hidden until shown: a message box with a text
    // field; a badge with a text at tag 1 and an image at tag 2; the drag hint.
    static NColorRoundedView* MakeMessageBox(QWidget* parent, QLabel** text);
    static NColorRoundedView* MakeBadge(QWidget* parent);
    static NColorRoundedView* MakeDragHint(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor iColor{0, 0, 0, 178};
};
