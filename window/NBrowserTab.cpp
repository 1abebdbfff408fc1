/*
 * Lays one tab strip out edge to edge in a frameless box and keeps a selected flag that changes
 * nothing on screen here.
 */
#include "window/NBrowserTab.h"

#include <QVBoxLayout>

#include "window/NTabs.h"

NBrowserTab::NBrowserTab(QWidget* parent) : QFrame(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
}

void NBrowserTab::SetTab(NTabs* tabs)
{
    iTabs = tabs;
    layout()->addWidget(tabs);
}

void NBrowserTab::Select(bool selected)
{
    iIsSelected = selected;
}
