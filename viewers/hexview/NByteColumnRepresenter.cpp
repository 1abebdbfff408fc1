/*
 * Draws one cell per byte and turns keys, mouse and wheel into calls on the controller. Geometry
 * and text conversion come from the representer's subclass; the view's own input state is a
 * half-typed digit and leftover wheel movement. Changes made through the controller come back as
 * controllerDidChange and end in a repaint that reads bytes and selection afresh. The event
 * handlers check for a missing controller before they use ByteAt or TypeText, which do not check.
 */
#include "NByteColumnRepresenter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NHexController.h"

void NByteColumnRepresenter::controllerDidChange(uint32_t bits)
{
    (void)bits;
    // Each kind of change repaints the whole view, and Qt merges pending updates, so several
    // notices can cost one paint. A representer can be told before its view exists.
    if (hasView()) view()->update();
}

double NByteColumnRepresenter::minimumViewWidthForBytesPerLine(uint64_t bytesPerLine) const
{
    // With zero bytes only the padding is left; going on would wrap bytesPerLine - 1 to a huge
    // index.
    if (!controller() || bytesPerLine == 0) return 2 * kPadding;
    return std::ceil(cellX(bytesPerLine - 1) + cellWidth() + kPadding);
}

uint64_t NByteColumnRepresenter::maximumBytesPerLineForViewWidth(double width) const
{
    // Doubling finds a count that no longer fits, or stops at 2^20, and a binary search then
    // narrows it down; both rely on the width growing with the count. If 20 bytes fit, hi stops at
    // 32 and the search ends at 20.
    uint64_t lo = 1, hi = 1;
    while (minimumViewWidthForBytesPerLine(hi) <= width && hi < (1u << 20))
        hi *= 2;
    // The largest count whose width fits, at least 1.
    while (lo < hi) {
        // Rounding up makes lo = mid advance even when hi is lo + 1; rounding down would loop
        // forever there.
        const uint64_t mid = lo + (hi - lo + 1) / 2;
        if (minimumViewWidthForBytesPerLine(mid) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

uint64_t NByteColumnRepresenter::indexInLineAtX(double x) const
{
    const NHexController* c = controller();
    if (!c) return 0;
    const uint64_t perLine = c->bytesPerLine();
    // Finds the first cell whose centre is not left of x, so a click goes to the nearer edge of a
    // byte. With cells 20 wide from x 4, x 13 gives 0 and x 15 gives 1; beyond the last centre the
    // result is perLine.
    uint64_t lo = 0, hi = perLine;
    while (lo < hi) {
        const uint64_t mid = (lo + hi) / 2;
        if (cellX(mid) + cellWidth() / 2 < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

QWidget* NByteColumnRepresenter::createView()
{
    return new NByteColumnView(this);
}

NByteColumnView::NByteColumnView(NByteColumnRepresenter* representer) : iRepresenter(representer)
{
    setFocusPolicy(Qt::StrongFocus);
    // This flag tells Qt not to clear the background, so paintEvent must fill the exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
}

QSize NByteColumnView::sizeHint() const
{
    const NHexController* c = iRepresenter->controller();
    return {int(iRepresenter->minimumViewWidthForBytesPerLine(c ? c->bytesPerLine() : 16)), 100};
}

void NByteColumnView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (NHexController* c = iRepresenter->controller()) c->setVisibleLineCount(height() / c->lineHeight());
}

void NByteColumnView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(event->rect(), pal.base());
    NHexController* c = iRepresenter->controller();
    if (!c) return;
    painter.setFont(c->font());
    painter.setRenderHint(QPainter::TextAntialiasing, c->shouldAntialias());
    const double lineHeight = c->lineHeight();
    const uint64_t perLine = c->bytesPerLine();
    const uint64_t length = c->contentsLength();
    const uint64_t first = c->firstVisibleLine();
    // Only the lines shown are read: one read for the whole screen.
    const uint64_t lines = static_cast<uint64_t>(std::ceil(height() / lineHeight)) + 1;
    const uint64_t start = first * perLine;
    const uint64_t wanted = start < length ? std::min<uint64_t>(lines * perLine, length - start) : 0;
    std::vector<uint8_t> buffer(wanted);
    const uint64_t readable = wanted ? c->copyBytes(buffer.data(), {start, wanted}) : 0;

    QColor selection = pal.color(QPalette::Highlight).lighter(hasFocus() ? 130 : 160);
    // A pulse blends the selection towards the full highlight colour.
    if (const double pulse = c->selectionPulse(); pulse > 0) {
        const QColor strong = pal.color(QPalette::Highlight);
        selection.setRgbF(float(selection.redF() + (strong.redF() - selection.redF()) * pulse),
                          float(selection.greenF() + (strong.greenF() - selection.greenF()) * pulse),
                          float(selection.blueF() + (strong.blueF() - selection.blueF()) * pulse));
    }
    const double cellWidth = iRepresenter->cellWidth();
    const uint64_t caret = c->caretLocation();
    const bool caretOnly = c->selectionUnion().length == 0;
    for (uint64_t line = 0; line < lines; ++line) {
        const double y = line * lineHeight;
        const uint64_t lineStart = start + line * perLine;
        // A line that starts exactly at length is still visited, since the caret after the last
        // byte may stand there: with 32 bytes and 16 per line, that is the first cell of the third
        // line.
        if (lineStart > length) break;
        for (uint64_t i = 0; i < perLine; ++i) {
            const uint64_t offset = lineStart + i;
            const QRectF cell(iRepresenter->cellX(i), y, cellWidth, lineHeight);
            // The caret comes before the length check because it can stand one place past the last
            // byte, where overwrite mode has no byte to box and shows the bar too.
            if (offset == caret && caretOnly) {
                painter.setPen(pal.color(QPalette::Text));
                if (c->editMode() == kHexOverwriteMode && offset < length)
                    painter.drawRect(cell.adjusted(0, 0, -1, -1));
                else
                    painter.fillRect(QRectF(cell.left() - 1, y, 2, lineHeight), pal.color(QPalette::Text));
            }
            if (offset >= length) break;
            for (const NColorRange& colour : c->colorRanges())
                if (colour.range.Contains(offset)) painter.fillRect(cell, colour.color);
            for (const HFRange& r : c->selectedRanges())
                if (r.Contains(offset)) painter.fillRect(cell, selection);
            const uint64_t index = offset - start;
            if (index >= readable) {
                // Bytes the file no longer has.
                painter.setPen(pal.color(QPalette::PlaceholderText));
                painter.drawText(cell, Qt::AlignCenter, QStringLiteral("\u00b7"));
                continue;
            }
            const uint8_t byte = buffer[index];
            if (byte == 0 && c->shouldHideNullBytes()) continue;
            painter.setPen(pal.color(QPalette::Text));
            painter.drawText(cell, Qt::AlignCenter, iRepresenter->textOfByte(byte));
        }
    }
}

uint64_t NByteColumnView::ByteAt(QPointF point) const
{
    const NHexController* c = iRepresenter->controller();
    const double row = std::max(0.0, point.y() / c->lineHeight());
    const uint64_t line = c->firstVisibleLine() + static_cast<uint64_t>(row);
    const uint64_t offset = line * c->bytesPerLine() + iRepresenter->indexInLineAtX(point.x());
    return std::min(offset, c->contentsLength());
}

void NByteColumnView::mousePressEvent(QMouseEvent* event)
{
    NHexController* c = iRepresenter->controller();
    if (!c || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    // The caret is about to move, so the next hex digit must start a new pair.
    iPendingNibble = -1;
    c->moveCaretTo(ByteAt(event->position()), (event->modifiers() & Qt::ShiftModifier) != 0);
}

void NByteColumnView::contextMenuEvent(QContextMenuEvent* event)
{
    NHexController* c = iRepresenter->controller();
    if (!c) return;
    QMenu menu;
    const uint64_t position = ByteAt(event->pos());
    for (NRepresenter* representer : c->representers())
        representer->representerTextViewMenu(&menu, position);
    if (!menu.isEmpty()) menu.exec(event->globalPos());
}

void NByteColumnView::mouseMoveEvent(QMouseEvent* event)
{
    NHexController* c = iRepresenter->controller();
    if (!c || !(event->buttons() & Qt::LeftButton)) return;
    c->moveCaretTo(ByteAt(event->position()), true);
}

void NByteColumnView::wheelEvent(QWheelEvent* event)
{
    NHexController* c = iRepresenter->controller();
    if (!c) return;
    // A usual wheel notch is 120 units and scrolls three lines; turning up is positive, hence the
    // minus. Finer devices send less: a delta of 30 is -0.75 lines, so the second one scrolls by
    // -1 and leaves -0.5 for later.
    iWheelRest += -event->angleDelta().y() / 120.0 * 3;
    const int64_t lines = static_cast<int64_t>(iWheelRest);
    iWheelRest -= lines;
    if (lines) c->scrollByLines(lines);
    event->accept();
}

bool NByteColumnView::TypeText(const QString& text)
{
    NHexController* c = iRepresenter->controller();
    std::string bytes;
    int nibble = -1;
    if (!iRepresenter->bytesForText(text, &bytes, &nibble)) return false;
    if (nibble >= 0) {
        if (iPendingNibble >= 0) {
            // The first digit was already written as a byte of its own and is now rewritten: 4
            // then F writes 0x04, then 0x4F.
            const int value = (iPendingNibble << 4) | nibble;
            iPendingNibble = -1;
            // The first digit's byte is gone (the caret moved): a new pair starts.
            if (c->rewriteLastTyped(static_cast<uint8_t>(value))) return true;
        }
        if (!c->insertData(std::string(1, static_cast<char>(nibble)), true)) return false;
        iPendingNibble = nibble;
        return true;
    }
    iPendingNibble = -1;
    return c->insertData(bytes, true);
}

void NByteColumnView::keyPressEvent(QKeyEvent* event)
{
    NHexController* c = iRepresenter->controller();
    if (!c) return QWidget::keyPressEvent(event);
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    const uint64_t perLine = c->bytesPerLine();
    // With anchor 10, a selection from 10 to 14 is moved at 14, and one from 6 to 10 is moved at
    // 6.
    const HFRange sel = c->selectionUnion();
    // Shift moves the end of the selection away from its anchor.
    const uint64_t caret = shift && c->selectionAnchor() == sel.location ? sel.End() : sel.location;
    // A page is one line less than the view, for some overlap: 24.5 visible lines move the caret
    // by 23.
    const uint64_t page = perLine * static_cast<uint64_t>(std::max(1.0, c->visibleLineCount() - 1));
    auto move = [&](uint64_t to) {
        iPendingNibble = -1;
        c->moveCaretTo(to, shift);
    };
    if (event == QKeySequence::Undo) {
        iPendingNibble = -1;
        if (c->undoManager()) c->undoManager()->undo();
        return;
    }
    if (event == QKeySequence::Redo) {
        iPendingNibble = -1;
        if (c->undoManager()) c->undoManager()->redo();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        iPendingNibble = -1;
        c->selectAll();
        return;
    }
    // Without shift, Left and Right collapse a selection to its start or end instead of stepping.
    // Steps back are guarded because offsets are unsigned; steps past the end are clamped by
    // moveCaretTo.
    switch (event->key()) {
    case Qt::Key_Left:
        return move(!shift && sel.length ? sel.location : (caret > 0 ? caret - 1 : 0));
    case Qt::Key_Right:
        return move(!shift && sel.length ? sel.End() : caret + 1);
    case Qt::Key_Up:
        return move(caret >= perLine ? caret - perLine : 0);
    case Qt::Key_Down:
        return move(caret + perLine);
    case Qt::Key_PageUp:
        return move(caret >= page ? caret - page : 0);
    case Qt::Key_PageDown:
        return move(caret + page);
    // With 16 bytes per line, caret 20 goes to 16 on Home and to 31 on End, or to the length if
    // that is smaller.
    case Qt::Key_Home:
        return move(ctrl ? 0 : caret - caret % perLine);
    case Qt::Key_End:
        return move(ctrl ? c->contentsLength()
                         : std::min(caret - caret % perLine + perLine - 1, c->contentsLength()));
    case Qt::Key_Backspace:
        iPendingNibble = -1;
        if (!c->deleteBackward()) QApplication::beep();
        return;
    case Qt::Key_Delete:
        iPendingNibble = -1;
        if (!c->deleteForward()) QApplication::beep();
        return;
    default:
        break;
    }
    const QString text = event->text();
    // Control combinations and unprintable keys go on to QWidget, so an unhandled shortcut is not
    // typed as data.
    if (!text.isEmpty() && !ctrl && text.at(0).isPrint()) {
        if (!TypeText(text)) QApplication::beep();
        return;
    }
    QWidget::keyPressEvent(event);
}
