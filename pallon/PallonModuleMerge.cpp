// Merge marks on the comparison tree and the start of the merge sheet.
#include "PallonModule.h"

void PallonModule::SetItem(NItem*, int) {}
void PallonModule::MergeButtonPressedState(NItem*, int, int) {}
void PallonModule::MergeItemsUpdated() {}
int PallonModule::TypeOfMerge() const
{
    return 0;
}
void PallonModule::MergeBtnClicked() {}
