// Merge marks on the comparison tree and the start of the merge sheet.
#include "PallonModule.h"

#include <QStringList>

#include "PLStrings.h"
#include "merge/NMerge.h"

namespace {

// Keeps the user's planned copies and deletions as iCopyTo marks on the tree and derives the merge
// list, status text and button from them. A button press is turned into a mark by
// MergeButtonPressedState, stored by SetItem, gathered again through Collect, and then summed up
// by MergeItemsUpdated. MergeBtnClicked hands the gathered list to NMerge.
void Collect(const NItemList* list, std::vector<NItem*>* out)
{
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        NItem* node = list->at(i);
        if (node->iCopyTo != 0) out->push_back(node);
        Collect(node->Children(), out);
    }
}

} // namespace

void PallonModule::SetItem(NItem* item, int forCopy)
{
    // An unchanged mark ends here without a reload. The next two tests refuse actions whose source
    // or target does not exist on a one-sided item.
    if (!item || item->iCopyTo == forCopy) return;
    if (item->iState == ITEM_LEFT_ONLY && (forCopy == COPY_RIGHT_TO_LEFT || forCopy == DELETE_RIGHT)) return;
    if (item->iState == ITEM_RIGHT_ONLY && (forCopy == COPY_LEFT_TO_RIGHT || forCopy == DELETE_LEFT)) return;
    item->setICopyTo(forCopy);
    if (item->iParent) item->iParent->ResetCopyToForParents();
    // Null means the whole tree and refills iMergeItems, which MergeItemsUpdated reads, so this
    // has to come first.
    UpdateMergedArrayFromCHildren(nullptr);
    MergeItemsUpdated();
    emit OutlineReload();
}

void PallonModule::MergeButtonPressedState(NItem* item, int btnSide, int hoverState)
{
    if (!item) return;
    const int marked = item->iCopyTo;
    const bool left = btnSide == 0;
    int action;
    // State 2 asks for a deletion, any other for a copy. A press on a side that already carries
    // one of its own two marks clears it: the left button on COPY_LEFT_TO_RIGHT gives 0.
    if (hoverState == 2) {
        if (left)
            action = marked == DELETE_LEFT || marked == COPY_LEFT_TO_RIGHT ? 0 : DELETE_LEFT;
        else
            action = marked == DELETE_RIGHT || marked == COPY_RIGHT_TO_LEFT ? 0 : DELETE_RIGHT;
    } else {
        if (left)
            action = marked == COPY_LEFT_TO_RIGHT || marked == DELETE_LEFT ? 0 : COPY_LEFT_TO_RIGHT;
        else
            action = marked == COPY_RIGHT_TO_LEFT || marked == DELETE_RIGHT ? 0 : COPY_RIGHT_TO_LEFT;
    }
    if (item->iState == ITEM_LEFT_ONLY && (action == COPY_RIGHT_TO_LEFT || marked == DELETE_LEFT)) action = 0;
    if (item->iState == ITEM_RIGHT_ONLY && (action == COPY_LEFT_TO_RIGHT || marked == DELETE_RIGHT))
        action = 0;
    SetItem(item, action);
}

// With a list it only returns the marked nodes; without one it also replaces iMergeItems, leaving
// it empty if there is no root.
std::vector<NItem*> PallonModule::UpdateMergedArrayFromCHildren(const NItemList* list)
{
    std::vector<NItem*> found;
    if (list) {
        Collect(list, &found);
        return found;
    }
    if (iParentItem) Collect(iParentItem->Children(), &found);
    iMergeItems = found;
    return found;
}

int PallonModule::TypeOfMerge() const
{
    int kind = 0;
    for (const NItem* node : iMergeItems) {
        // A node under a marked parent does not count, since the parent's mark decides. Copies
        // give 1, deletions 2, and a mixture 3.
        if (node->iCopyTo == 0 || (node->iParent && node->iParent->iCopyTo != 0)) continue;
        const int next = node->iCopyTo == COPY_LEFT_TO_RIGHT || node->iCopyTo == COPY_RIGHT_TO_LEFT ? 1 : 2;
        if (kind != 0 && kind != next) return 3;
        kind = next;
    }
    return kind;
}

void PallonModule::MergeItemsUpdated()
{
    const size_t count = iMergeItems.size();
    if (count == 0) {
        iMergeStatusText = PLLocalized(QStringLiteral("selToCopy"));
    } else if (count == 1) {
        const int action = iMergeItems.front()->iCopyTo;
        iMergeStatusText =
            PLLocalized(action == DELETE_RIGHT || action == DELETE_LEFT ? QStringLiteral("itemsDel1")
                                                                        : QStringLiteral("itemsSel1"));
    } else {
        const int kind = TypeOfMerge();
        const QString key = kind == 1   ? QStringLiteral("itemsSel")
                            : kind == 2 ? QStringLiteral("itemsDel")
                                        : QStringLiteral("itemsMerge");
        iMergeStatusText = PLFormat(key, {QString::number(count)});
    }
    iMergeBtnEnabled = count > 0;
    emit TextsChanged();
}

void PallonModule::MergeBtnClicked()
{
    if (!iMergeItems.empty()) NMerge::Start(iMergeItems, this);
}
