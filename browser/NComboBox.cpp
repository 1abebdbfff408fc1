/*
 * Changes the cursor as the pointer crosses x = 20: from there on the stored cursor shows, and
 * Qt's own to the left of it or when none is stored.
 */
#include "browser/NComboBox.h"

#include <QMouseEvent>

namespace {
constexpr int kPlainStart = 20; // the leading part keeps Qt's cursor
} // namespace

NComboBox::NComboBox(QWidget* parent) : QComboBox(parent), _iCursor(QCursor(Qt::ArrowCursor))
{
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
}

void NComboBox::setICursor(std::optional<QCursor> cursor)
{
    _iCursor = std::move(cursor);
    ShowCursorAt(mapFromGlobal(QCursor::pos()).x());
}

void NComboBox::mouseMoveEvent(QMouseEvent* event)
{
    ShowCursorAt(static_cast<int>(event->position().x()));
    QComboBox::mouseMoveEvent(event);
}

void NComboBox::ShowCursorAt(int x)
{
    if (_iCursor && x >= kPlainStart)
        setCursor(*_iCursor);
    else
        unsetCursor();
}
