/*
 * Keeps shown text unchanged by running each key press under a forced read-only flag and by
 * ignoring drags, drops and input method events, so that none of them reaches the base class's
 * editing.
 */
#include "NSTextViewWrapper.h"

#include <QDragEnterEvent>
#include <QKeyEvent>

NSTextViewWrapper::NSTextViewWrapper(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
}

void NSTextViewWrapper::keyPressEvent(QKeyEvent* event)
{
    // Keys move and copy only, whatever the read-only flag says.
    const bool wasReadOnly = isReadOnly();
    setReadOnly(true);
    QPlainTextEdit::keyPressEvent(event);
    // The flag goes back to what the caller had set.
    setReadOnly(wasReadOnly);
}

void NSTextViewWrapper::dragEnterEvent(QDragEnterEvent* event)
{
    event->ignore();
}

void NSTextViewWrapper::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
}

void NSTextViewWrapper::dropEvent(QDropEvent* event)
{
    event->ignore();
}

void NSTextViewWrapper::inputMethodEvent(QInputMethodEvent* event)
{
    event->ignore();
}
