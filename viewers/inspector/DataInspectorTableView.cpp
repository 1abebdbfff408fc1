/*
 * Draws the inspector strip's table and the plus and minus buttons of its rows. The table paints
 * its own ground and divider first, then lets the base class draw the cells over them. A button
 * keeps its title as its text, has the style draw an empty frame, and lays an image made from that
 * title on top.
 */
#include "inspector/DataInspectorTableView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {
bool DarkAppearance(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightness() < 128;
}
} // namespace

DataInspectorTableView::DataInspectorTableView(QWidget* parent) : QTableWidget(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
}

void DataInspectorTableView::paintEvent(QPaintEvent* event)
{
    {
        // The base class opens its own painter on the viewport, so this one has to end with the
        // block before that call.
        QPainter painter(viewport());
        const bool dark = DarkAppearance(this);
        painter.fillRect(event->rect(), dark ? QColor::fromRgbF(0.09f, 0.09f, 0.09f)
                                             : QColor::fromRgbF(0.91f, 0.91f, 0.91f));
        painter.fillRect(QRect(0, 0, viewport()->width(), 1),
                         dark ? palette().color(QPalette::Mid) : QColor(Qt::lightGray));
    }
    QTableWidget::paintEvent(event);
}

DataInspectorPlusMinusButtonCell::DataInspectorPlusMinusButtonCell(const QString& title, QWidget* parent)
    : QToolButton(parent)
{
    setText(title);
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
}

QImage DataInspectorPlusMinusButtonCell::Glyph(const QString& title)
{
    QImage glyph(8, 8, QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    const QColor grey(115, 115, 115);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Rows and columns 3 and 4 form centred bars two pixels thick: 16 pixels for a minus,
            // 28 for a plus.
            const bool row = y == 3 || y == 4;
            const bool column = x == 3 || x == 4;
            if (row || (title == QLatin1String("+") && column)) glyph.setPixelColor(x, y, grey);
        }
    return glyph;
}

void DataInspectorPlusMinusButtonCell::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const QPoint origin(width() / 2 - 4, height() / 2 - 4);
    painter.drawImage(origin, Glyph(text()));
}
