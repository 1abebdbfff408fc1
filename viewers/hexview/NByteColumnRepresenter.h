#pragma once
// The base of the hex and text columns: both draw the lines shown, one cell
// per byte, with the selection, caret, colour ranges and unreadable bytes,
// and take the keys and mouse of the byte view.
#include <QString>
#include <QWidget>

#include <string>

#include "NRepresenter.h"

class NByteColumnRepresenter : public NRepresenter {
    Q_OBJECT
public:
    static constexpr double kPadding = 4;

    void controllerDidChange(uint32_t bits) override;
    double minimumViewWidthForBytesPerLine(uint64_t bytesPerLine) const override;
    uint64_t maximumBytesPerLineForViewWidth(double width) const override;

    // Geometry of one line: the x of a byte's cell and its width.
    virtual double cellX(uint64_t indexInLine) const = 0;
    virtual double cellWidth() const = 0;
    // The byte of a line under x (may equal the bytes per line at the end).
    uint64_t indexInLineAtX(double x) const;
    // The cell text of a byte.
    virtual QString textOfByte(uint8_t byte) const = 0;
    // Bytes for typed text; false when the text is not for this column.
    // nibble: a single hex digit (the hex column writes it in two steps).
    virtual bool bytesForText(const QString& text, std::string* bytes, int* nibble) const = 0;

protected:
    QWidget* createView() override;
};

class NByteColumnView : public QWidget {
    Q_OBJECT
public:
    explicit NByteColumnView(NByteColumnRepresenter* representer);

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QSize sizeHint() const override;

private:
    uint64_t ByteAt(QPointF point) const;
    bool TypeText(const QString& text);

    NByteColumnRepresenter* iRepresenter;
    int iPendingNibble = -1; // the first digit of a hex pair being typed
    double iWheelRest = 0;
};
