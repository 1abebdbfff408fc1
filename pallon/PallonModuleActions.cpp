// The row menu and the actions on compared items.
#include "PallonModule.h"

#include "NItem.h"

void PallonModule::SpacePressed() {}

int PallonModule::ClickedSide(int column)
{
    return column < 3 ? SideLeft : column == 3 ? SideBoth : SideRight;
}

bool PallonModule::SelectedRowPath(QString*, QString*) const
{
    return false;
}
