/*
 * Puts an extra widget beside a scroll bar by installing the bar in its area and adding the widget
 * to the bar's row. The pointers to these widgets clear themselves when the widgets are destroyed.
 */
#include "browser/NScroller.h"

#include <QAbstractScrollArea>

NScroller::NScroller(QAbstractScrollArea* area) : QScrollBar(Qt::Horizontal), iArea(area)
{
    area->setHorizontalScrollBar(this);
}

void NScroller::SetPlacard(QWidget* placard)
{
    iPlacard = placard;
    if (placard == nullptr) return;
    placard->setFixedWidth(iCurrentWidth);
    iArea->addScrollBarWidget(placard, Qt::AlignLeft);
}

void NScroller::SetPlacardSize(int width)
{
    // The width is kept even without a placard, and SetPlacard applies it later.
    if (width == iCurrentWidth) return;
    iCurrentWidth = width;
    if (iPlacard != nullptr) iPlacard->setFixedWidth(width);
}

NScrollerV::NScrollerV(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

void NScrollerV::SetButton(QWidget* button)
{
    iButton = button;
    AddButton();
}

void NScrollerV::SetDocument(QAbstractScrollArea* document)
{
    iDocument = document;
    if (document == nullptr) return;
    document->setVerticalScrollBar(this);
    AddButton();
}

void NScrollerV::AddButton()
{
    // Button and document may come in either order; the second one completes the pair.
    if (iButton == nullptr || iDocument == nullptr) return;
    iButton->setFixedHeight(kButtonHeight);
    iDocument->addScrollBarWidget(iButton, Qt::AlignBottom);
}
