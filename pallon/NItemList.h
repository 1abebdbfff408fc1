// The children of a node, with the view filter's cached pick for one mask
// value. The mask is one value for the whole process.
#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

#include "NItem.h"
#include "PallonExport.h"

enum PLShowMask : unsigned {
    SHOW_IDENTICAL = 1,
    SHOW_DIFFERENT = 2,
    SHOW_LEFT_ONLY = 4,
    SHOW_RIGHT_ONLY = 8,
    SHOW_EMPTY_FOLDERS = 16,
    SHOW_ALL = 4095,
};

class PALLON_EXPORT NItemList {
public:
    static unsigned cFilter();
    static void setCFilter(unsigned mask);

    size_t size() const { return iItems.size(); }
    bool empty() const { return iItems.empty(); }
    NItem* at(size_t i) const { return iItems[i].get(); }
    NItem* Append(std::unique_ptr<NItem> item);
    std::unique_ptr<NItem> Remove(NItem* item);
    void SortByName();

    // The first node whose path on `side` is exactly `path`.
    NItem* ObjectWithPath(const QString& path, int side) const;
    // The first node named exactly `name`; with `uncompared`, the first not yet matched.
    NItem* ObjectWithName(const QString& name, bool uncompared) const;
    // Frees the name index; the next lookup builds it again.
    void ReleaseIndex() const
    {
        iByName = {};
        iIndexed = false;
    }
    // YES when the folder has no entries at all (hidden ones count); missing or unreadable too.
    static bool FolderIsEmpty(const QString& path);

    unsigned FilteredCountForModule(PallonModule* module);
    NItem* FilteredObjectAtIndex(size_t index) const;

    unsigned iFilterType() const { return iFilterTypeValue; }
    void setIFilterType(unsigned mask) { iFilterTypeValue = mask; }
    const std::vector<NItem*>& iFilteredObjects() const { return iFiltered; }
    void setIFilteredObjects(std::vector<NItem*> items) { iFiltered = std::move(items); }

private:
    bool PassesState(const NItem* item, unsigned mask) const;

    std::vector<std::unique_ptr<NItem>> iItems;
    mutable QHash<QString, size_t> iByName; // first position of each name; built on demand
    mutable bool iIndexed = false;
    unsigned iFilterTypeValue = SHOW_ALL;
    std::vector<NItem*> iFiltered;
};
