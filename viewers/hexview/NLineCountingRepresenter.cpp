/*
 * Paints right-aligned line offsets beside the bytes and keeps track of the width they need.
 * Controller changes and format changes both pass through UpdatePreferredWidth, which measures the
 * last line's offset and signals only when the width differs. Painting and measuring share
 * textForOffset, so the reserved width matches the text drawn.
 */
#include "NLineCountingRepresenter.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "NHexController.h"

namespace {

constexpr double kPadding = 6;
constexpr int kMinDigits = 4;

class LineCountingView : public QWidget {
public:
    explicit LineCountingView(NLineCountingRepresenter* representer) : iRepresenter(representer) {}

    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QPalette& pal = palette();
        painter.fillRect(event->rect(), pal.window());
        NHexController* c = iRepresenter->controller();
        if (!c) return;
        painter.setFont(c->font());
        painter.setPen(pal.color(QPalette::PlaceholderText));
        const double lineHeight = c->lineHeight();
        const uint64_t total = c->totalLineCount();
        const uint64_t first = c->firstVisibleLine();
        // The extra line covers a partly shown row at the bottom: a height of 100 with lines of 14
        // gives 8 + 1 = 9. The loop still stops at the document's last line.
        const uint64_t lines = static_cast<uint64_t>(std::ceil(height() / lineHeight)) + 1;
        for (uint64_t i = 0; i < lines && first + i < total; ++i) {
            const QRectF row(0, i * lineHeight, width() - kPadding, lineHeight);
            painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter,
                             iRepresenter->textForOffset((first + i) * c->bytesPerLine()));
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) iRepresenter->cycleLineNumberFormat();
    }

private:
    NLineCountingRepresenter* iRepresenter;
};

} // namespace

QWidget* NLineCountingRepresenter::createView()
{
    return new LineCountingView(this);
}

// Ignores values outside the two formats. It does not emit lineNumberFormatCycled; only cycling
// does, so a listener can tell a click from a format set by code.
void NLineCountingRepresenter::setLineNumberFormat(int format)
{
    if (format != kDecimal && format != kHexadecimal) return;
    iFormat = format;
    UpdatePreferredWidth();
    if (hasView()) view()->update();
}

void NLineCountingRepresenter::cycleLineNumberFormat()
{
    setLineNumberFormat(iFormat == kDecimal ? kHexadecimal : kDecimal);
    emit lineNumberFormatCycled();
}

// Hexadecimal is padded to kMinDigits and decimal is not: 255 gives "00FF" or "255".
QString NLineCountingRepresenter::textForOffset(uint64_t offset) const
{
    if (iFormat == kHexadecimal)
        return QString::number(offset, 16).toUpper().rightJustified(kMinDigits, QLatin1Char('0'));
    return QString::number(offset);
}

void NLineCountingRepresenter::controllerDidChange(uint32_t bits)
{
    if (bits & (kHexChangeContentLength | kHexChangeBytesPerLine | kHexChangeFont)) UpdatePreferredWidth();
    if (hasView() && (bits & (kHexChangeDisplayedLineRange | kHexChangeBytesPerLine | kHexChangeFont |
                              kHexChangeContentLength)))
        view()->update();
}

void NLineCountingRepresenter::UpdatePreferredWidth()
{
    const NHexController* c = controller();
    if (!c) return;
    // Needs a line count of at least 1, since the unsigned subtraction would wrap at 0. With 2000
    // lines of 16 bytes the last offset is 31984: 5 digits, and at 7 per character a width of 47.
    const uint64_t lastOffset = (c->totalLineCount() - 1) * c->bytesPerLine();
    const int digits = std::max<int>(kMinDigits, textForOffset(lastOffset).size());
    const double width = std::ceil(digits * c->charWidth() + 2 * kPadding);
    if (width == iPreferredWidth) return;
    // Stored before the signal, so a slot that lays out again reads the new width.
    iPreferredWidth = width;
    emit minimumWidthChanged();
}
