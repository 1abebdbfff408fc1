/*
 * Keeps a node's children in order, finds them by name or path and picks those that the view's
 * mask lets through. The name index is built by the first lookup and dropped whenever positions
 * change. The pick is remembered with the mask it was made for, so a new mask makes each list pick
 * again when it is next counted. FilteredCountForModule must therefore run before
 * FilteredObjectAtIndex. The pick holds plain pointers to nodes that the list owns.
 */
#include "NItemList.h"

#include <QFile>

#include <dirent.h>

#include <algorithm>
#include <atomic>

#include "PallonModule.h"

namespace {
std::atomic<unsigned> gFilter{SHOW_ALL};
}

unsigned NItemList::cFilter()
{
    return gFilter.load();
}
void NItemList::setCFilter(unsigned mask)
{
    gFilter.store(mask);
}

NItem* NItemList::Append(std::unique_ptr<NItem> item)
{
    // The pointer is taken first, because the move below leaves item empty.
    NItem* raw = item.get();
    // An earlier node of the same name stays the first one found.
    if (iIndexed && !iByName.contains(raw->iName)) iByName.insert(raw->iName, iItems.size());
    iItems.push_back(std::move(item));
    return raw;
}

std::unique_ptr<NItem> NItemList::Remove(NItem* item)
{
    auto it = std::find_if(iItems.begin(), iItems.end(), [item](const auto& p) { return p.get() == item; });
    if (it == iItems.end()) return nullptr;
    std::unique_ptr<NItem> out = std::move(*it);
    iItems.erase(it);
    // Later nodes move up by one, so the positions in the index no longer hold. The caller now
    // owns the node.
    iIndexed = false;
    iByName.clear();
    return out;
}

void NItemList::SortByName()
{
    std::stable_sort(iItems.begin(), iItems.end(), [](const auto& a, const auto& b) {
        const int folded = QString::compare(a->SortName(), b->SortName(), Qt::CaseInsensitive);
        if (folded != 0) return folded < 0;
        // Names equal but for case need a fixed order: A.txt comes before a.txt, since "A" has the
        // lower code.
        return a->SortName() < b->SortName();
    });
    iIndexed = false;
    iByName.clear();
}

NItem* NItemList::ObjectWithPath(const QString& path, int side) const
{
    for (const auto& item : iItems)
        if (item->IsEqual(path, side)) return item.get();
    return nullptr;
}

NItem* NItemList::ObjectWithName(const QString& name, bool uncompared) const
{
    if (!iIndexed) {
        iByName.clear();
        iByName.reserve(qsizetype(iItems.size()));
        // Going backwards lets the first position win: for x, y, x the entry for x is 2 and is
        // then overwritten with 0.
        for (size_t i = iItems.size(); i-- > 0;)
            iByName.insert(iItems[i]->iName, i);
        iIndexed = true;
    }
    auto it = iByName.find(name);
    if (it == iByName.end()) return nullptr;
    // The index gives only the first position, so matched nodes and other names are stepped over
    // from there. A node renamed after the index was built is missed until ReleaseIndex is called.
    for (size_t i = *it; i < iItems.size(); ++i) {
        NItem* item = iItems[i].get();
        if (item->iName == name && (!uncompared || !item->iCompared)) return item;
    }
    return nullptr;
}

bool NItemList::FolderIsEmpty(const QString& path)
{
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir) return true;
    bool empty = true;
    while (dirent* entry = ::readdir(dir)) {
        const char* n = entry->d_name;
        // "." and ".." are in every listing and don't count; a name such as ".a" does.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        empty = false;
        break;
    }
    ::closedir(dir);
    return empty;
}

bool NItemList::PassesState(const NItem* item, unsigned mask) const
{
    switch (item->iState) {
    case ITEM_IDENTICAL:
        return mask & SHOW_IDENTICAL;
    case ITEM_SIZE_DIFFERS:
    case ITEM_DATE_DIFFERS:
    case ITEM_BOTH_DIFFER:
    case ITEM_CONTENT_DIFFERS:
        // A differing folder may hold entries of one side only, so it passes a one-sided mask for
        // now, and the second pass of FilteredCountForModule decides. A differing file does not
        // pass such a mask.
        return (mask & SHOW_DIFFERENT) || (item->IsFolder() && (mask & (SHOW_LEFT_ONLY | SHOW_RIGHT_ONLY)));
    case ITEM_LEFT_ONLY:
        return mask & SHOW_LEFT_ONLY;
    case ITEM_RIGHT_ONLY:
        return mask & SHOW_RIGHT_ONLY;
    default:
        qWarning("Wrong NItem state - %d", item->iState);
        return false;
    }
}

unsigned NItemList::FilteredCountForModule(PallonModule* module)
{
    const unsigned mask = cFilter();
    if (mask == SHOW_ALL) return unsigned(iItems.size());
    // iFilterTypeValue starts as SHOW_ALL, which was handled above, so a new list can't take its
    // empty pick for a finished one.
    if (iFilterTypeValue == mask) return unsigned(iFiltered.size());

    std::vector<NItem*> kept;
    for (const auto& owned : iItems) {
        NItem* item = owned.get();
        if (!(mask & SHOW_EMPTY_FOLDERS) && item->IsFolder()) {
            NItemList* children = item->Children();
            const bool passesNothing = !children || children->FilteredCountForModule(module) == 0;
            // The disk is read only when no child passes. A folder missing on one side counts as
            // empty there, so the side that exists decides.
            if (passesNothing && FolderIsEmpty(item->PathForSide(SideLeft)) &&
                FolderIsEmpty(item->PathForSide(SideRight)))
                continue;
        }
        if (PassesState(item, mask)) kept.push_back(item);
    }
    // With the mask SHOW_LEFT_ONLY, a differing folder that passed above stays only if something
    // below it passes too.
    if ((mask & (SHOW_LEFT_ONLY | SHOW_RIGHT_ONLY)) && !(mask & SHOW_DIFFERENT) && !kept.empty()) {
        std::vector<NItem*> second;
        for (NItem* item : kept) {
            if (!item->IsFolder()) {
                second.push_back(item);
                continue;
            }
            // A folder whose content has not been read has no children to count, so the module is
            // asked to fill it first. Without a module it is left out.
            if (!item->Children() && module) {
                const bool left = item->iState == ITEM_LEFT_ONLY;
                module->SetFolderContent(item, item->PathForSide(left ? SideLeft : SideRight),
                                         left ? ITEM_LEFT_ONLY : ITEM_RIGHT_ONLY);
            }
            if (item->Children() && item->Children()->FilteredCountForModule(module) > 0)
                second.push_back(item);
        }
        kept = std::move(second);
    }
    iFiltered = std::move(kept);
    iFilterTypeValue = mask;
    return unsigned(iFiltered.size());
}

NItem* NItemList::FilteredObjectAtIndex(size_t index) const
{
    const unsigned mask = cFilter();
    if (mask == SHOW_ALL) return index < iItems.size() ? iItems[index].get() : nullptr;
    // A pick made for another mask is reported but still used.
    if (iFilterTypeValue != mask) qWarning("Filter not refreshed - %u:%u", iFilterTypeValue, mask);
    if (index >= iFiltered.size()) {
        qWarning("Wrong NItem index - %lu of %lu", (unsigned long)index, (unsigned long)iFiltered.size());
        return nullptr;
    }
    return iFiltered[index];
}
