// The module's view: loading the form, binding its widgets to the module's
// state, and the window-level actions.
#include "PallonModule.h"

bool PallonModule::LoadNibsSetProgress(bool)
{
    return false;
}

void PallonModule::SelectFile(int) {}
void PallonModule::ShowInfo(QWidget*) {}
void PallonModule::ShowMore(QWidget*) {}
void PallonModule::ColorBcg(bool) {}
void PallonModule::PathSingleClick(const QString&) {}
void PallonModule::SetOppositeTo(QObject*, const QString&) {}
void PallonModule::TabViewDidSelect(int) {}
