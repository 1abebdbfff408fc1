/*
 * Reserves button room through text margins set once at construction, with each subclass choosing
 * the widths, and recolours the text when the read-only state changes.
 */
#include "browser/NTextCell.h"

#include <QEvent>

namespace {
constexpr int kLeadingButton = 20;
constexpr int kTrailingButton = 26;
} // namespace

NButtonRoomField::NButtonRoomField(int leading, int trailing, QWidget* parent) : QLineEdit(parent)
{
    setTextMargins(leading, 0, trailing, 0);
    ShowEditable();
}

void NButtonRoomField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ReadOnlyChange) ShowEditable();
    QLineEdit::changeEvent(event);
}

void NButtonRoomField::ShowEditable()
{
    QPalette colours = palette();
    // The normal colour comes from a default palette, because the field's own may already hold the
    // grey. The other colours of the field are kept.
    colours.setColor(QPalette::Text, isReadOnly() ? QColor(Qt::gray) : QPalette().color(QPalette::Text));
    setPalette(colours);
}

NComboBoxCell::NComboBoxCell(QWidget* parent) : NButtonRoomField(kLeadingButton, 0, parent) {}

NTextCell::NTextCell(int tag, QWidget* parent)
    : NButtonRoomField(tag == 1 ? 0 : kLeadingButton, kTrailingButton, parent), iTag(tag)
{
}

NSecureTextCell::NSecureTextCell(QWidget* parent) : NButtonRoomField(0, kTrailingButton, parent)
{
    setEchoMode(QLineEdit::Password);
}
