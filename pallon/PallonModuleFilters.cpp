// The view filter's buttons and the name filter's pruning.
#include "PallonModule.h"

// Changes the shared view mask of NItemList and prunes the result tree by name. SetTypeFilter and
// EmptyFolders only switch mask bits and reload the outline, so no node is lost, while the two
// Filter methods remove nodes from their lists.
void PallonModule::SetTypeFilter(const std::vector<std::pair<unsigned, bool>>& buttons)
{
    unsigned mask = NItemList::cFilter();
    for (const auto& [tag, on] : buttons)
        mask = on ? (mask | tag) : (mask & ~tag);
    NItemList::setCFilter(mask);
    emit OutlineReload();
}

void PallonModule::EmptyFolders(bool on)
{
    const unsigned mask = NItemList::cFilter();
    NItemList::setCFilter(on ? (mask | SHOW_EMPTY_FOLDERS) : (mask & ~unsigned(SHOW_EMPTY_FOLDERS)));
    emit OutlineReload();
}

// A folder with children is searched but not tested itself, so one emptied here stays for
// FilterEmptyFolders.
void PallonModule::FilterResults(NItemList& list)
{
    if (!iFilter) return;
    std::vector<NItem*> gone;
    for (size_t i = 0; i < list.size(); ++i) {
        NItem* item = list.at(i);
        if (item->IsFolder() && item->Children() && !item->Children()->empty())
            FilterResults(*item->Children());
        else if (!item->iName.contains(*iFilter, Qt::CaseInsensitive))
            gone.push_back(item);
    }
    for (NItem* item : gone)
        list.Remove(item);
}

// Children go first, so a chain of emptied folders vanishes in one pass; removal waits until the
// index loop ends.
void PallonModule::FilterEmptyFolders(NItemList& list)
{
    if (!iFilter) return;
    std::vector<NItem*> gone;
    for (size_t i = 0; i < list.size(); ++i) {
        NItem* item = list.at(i);
        if (!item->IsFolder()) continue;
        if (item->Children()) FilterEmptyFolders(*item->Children());
        const bool empty = !item->Children() || item->Children()->empty();
        if (empty && !item->iName.contains(*iFilter, Qt::CaseInsensitive)) gone.push_back(item);
    }
    for (NItem* item : gone)
        list.Remove(item);
}
