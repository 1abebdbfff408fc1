#include "NSTextViewWrapper.h"

#include <QDragEnterEvent>

NSTextViewWrapper::NSTextViewWrapper(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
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
