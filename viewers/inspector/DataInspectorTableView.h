#pragma once
// The inspector's table: rows are never selected or highlighted, it takes
// no focus, and its ground is the strip's own grey with a divider on top.
// The plus and minus buttons of its rows draw their glyphs themselves.
#include <QTableWidget>
#include <QToolButton>

class DataInspectorTableView : public QTableWidget {
    Q_OBJECT
public:
    explicit DataInspectorTableView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DataInspectorPlusMinusButtonCell : public QToolButton {
    Q_OBJECT
public:
    // title "+" draws a cross, any other a minus.
    DataInspectorPlusMinusButtonCell(const QString& title, QWidget* parent = nullptr);
    // The 8 x 8 glyph, grey 115 on a transparent ground.
    static QImage Glyph(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;
};
