/*
 * A left press opens the delegate's menu at once, placed by MenuPosition, and the handler returns
 * only after the menu has closed.
 */
#include "browser/NButtonInCombo.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

namespace {
constexpr int kMenuGap = 10;   // between the button's lower edge and the menu
constexpr int kMenuExtra = 10; // the menu is this much wider than the field
} // namespace

NButtonInCombo::NButtonInCombo(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QPoint NButtonInCombo::MenuPosition() const
{
    // QRect::bottom() is one pixel above the true lower edge, hence the 1. With a field 200 wide
    // and a button 20 wide, the menu moves 180 left, to the field's left edge if their right edges
    // meet.
    QPoint at = geometry().bottomLeft() + QPoint(0, 1 + kMenuGap);
    if (_iTextField != nullptr) at.rx() -= _iTextField->width() - width();
    return parentWidget() != nullptr ? parentWidget()->mapToGlobal(at) : at;
}

void NButtonInCombo::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        QToolButton::mousePressEvent(event);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, event->position().toPoint(),
                                    event->globalPosition().toPoint(), event->modifiers());
        QApplication::sendEvent(this, &menuEvent);
        return;
    }
    QMenu* menu = _iDelegate != nullptr ? _iDelegate->GetButtonMenuFor(this) : nullptr;
    if (menu == nullptr) {
        QToolButton::mousePressEvent(event);
        return;
    }
    // The base handler is not called on this path, so the pressed look is set by hand and cleared
    // after exec.
    setDown(true);
    if (_iTextField != nullptr) {
        _iTextField->setFocus(Qt::MouseFocusReason);
        menu->setMinimumWidth(_iTextField->width() + kMenuExtra);
    }
    menu->exec(MenuPosition());
    setDown(false);
}
