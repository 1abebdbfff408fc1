/*
 * Shows the delegate's context menu; popup returns at once, so iLastMenu keeps the menu alive.
 */
#include "templates/HFTemplateOutlineView.h"

#include <QContextMenuEvent>

void HFTemplateOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    iLastMenu = menuForEvent(event->pos()); // viewport coordinates;
    if (iLastMenu) iLastMenu->popup(event->globalPos());
    event->accept();
}
