/*
 * Places a clear button in a strip at the right of a line edit. The constructor reserves the strip
 * as a text margin, then positions the button and sets the text colour; resizeEvent and
 * changeEvent redo those two steps when the size or the read-only state changes. Nothing here
 * watches the text, so the button's visibility changes only through awakeFromNib, Clear and
 * ShowClearButton or from outside.
 */
#include "NTextFieldPL.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QToolButton>

#include "PLDefaults.h"
#include "PLSystemColors.h"

QRect NTextCellPL::RectWithoutButtons(const QRect& frame)
{
    return frame.adjusted(0, 0, -kButtonWidth, 0);
}

QColor NTextCellPL::TextColor(bool editable, const QPalette& palette)
{
    return editable ? palette.color(QPalette::Active, QPalette::Text) : PLSystemGray();
}

NTextFieldPL::NTextFieldPL(QWidget* parent) : QLineEdit(parent)
{
    iButton = new QToolButton(this);
    iButton->setObjectName(QStringLiteral("iButton"));
    iButton->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was.
    iButton->setFocusPolicy(Qt::NoFocus);
    iButton->setCursor(Qt::ArrowCursor);
    iButton->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    connect(iButton, &QToolButton::clicked, this, &NTextFieldPL::Clear);
    // The editor never covers the button.
    setTextMargins(0, 0, NTextCellPL::kButtonWidth, 0);
    // No text cursor over the field and its button.
    setCursor(Qt::ArrowCursor);
    PlaceButton();
    ApplyTextColor();
    awakeFromNib();
}

NTextFieldPL::~NTextFieldPL() = default;

void NTextFieldPL::awakeFromNib()
{
    iButton->setHidden(text().isEmpty());
}

void NTextFieldPL::Clear()
{
    clear();
    iButton->hide();
    PLDefaults::Shared().SetString(QStringLiteral("filenameFilter"), QString(""));
}

void NTextFieldPL::ShowClearButton(bool show)
{
    iButton->setVisible(show);
}

void NTextFieldPL::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    PlaceButton();
}

void NTextFieldPL::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ReadOnlyChange) ApplyTextColor();
}

void NTextFieldPL::PlaceButton()
{
    const QRect text = NTextCellPL::RectWithoutButtons(rect());
    // QRect::right() is the last column inside the rectangle, hence the + 1: in a field 100 wide
    // the text ends at 79 and the button starts at 80.
    iButton->setGeometry(text.right() + 1, 0, NTextCellPL::kButtonWidth, height());
}

void NTextFieldPL::ApplyTextColor()
{
    QPalette palette = this->palette();
    // Starts from the application's palette because the field's own may already hold the grey; an
    // editable field could not get its normal colour back from that.
    const QColor color = NTextCellPL::TextColor(!isReadOnly(), QApplication::palette(this));
    if (palette.color(QPalette::Text) == color) return;
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}
