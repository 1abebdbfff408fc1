// One node of a folder comparison: a name on the left, the right or both
// sides, with each side's size, date and folder counts. The parent owns its
// children (NItemList); a root carries the run's options and cancel flag.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "PallonExport.h"

class NItemList;
class NRootItem;
class PallonModule;

enum PLSide { SideLeft = 1, SideRight = 2, SideBoth = 3 };

// Merge actions of a node (iCopyTo); 0 is none.
enum PLMergeAction {
    COPY_LEFT_TO_RIGHT = 1,
    COPY_RIGHT_TO_LEFT = 2,
    DELETE_RIGHT = 3,
    DELETE_LEFT = 4,
};

enum PLItemState {
    ITEM_IDENTICAL = 1,
    ITEM_SIZE_DIFFERS = 2,
    ITEM_DATE_DIFFERS = 3,
    ITEM_BOTH_DIFFER = 4,
    ITEM_CONTENT_DIFFERS = 5,
    ITEM_NO_MATCH = 6,
    ITEM_LEFT_ONLY = 7,
    ITEM_RIGHT_ONLY = 8,
    ITEM_CANCELLED = 9,
};

struct PLFilesFolders {
    uint64_t files = 0;
    uint64_t folders = 0;
};

// A folder's counts, or none. Held apart from the node, so that the file
// nodes, most of a tree, carry one pointer in place of two counts and a flag.
class PLFolderCounts {
public:
    PLFolderCounts& operator=(const PLFilesFolders& counts)
    {
        iCounts = std::make_unique<PLFilesFolders>(counts);
        return *this;
    }
    explicit operator bool() const { return iCounts != nullptr; }
    const PLFilesFolders* operator->() const { return iCounts.get(); }
    const PLFilesFolders& operator*() const { return *iCounts; }
    void reset() { iCounts.reset(); }

private:
    std::unique_ptr<PLFilesFolders> iCounts;
};

// Modification time in nanoseconds since the epoch.
using PLDate = std::optional<int64_t>;

class PALLON_EXPORT NItem {
public:
    NItem();
    virtual ~NItem();
    NItem(const NItem&) = delete;
    NItem& operator=(const NItem&) = delete;

    // A node for one entry; size, date and folder flag go to the side's fields.
    static std::unique_ptr<NItem> Item(const QString& path, std::optional<uint64_t> size, PLDate date,
                                       bool dir, int side, NRootItem* root);
    // The same from the entry's own metadata (lstat; unreadable values stay empty).
    static std::unique_ptr<NItem> ItemWithURL(const QString& path, int side, NRootItem* root);
    // A folder node for whatever exists at the path; nullptr when nothing does.
    static std::unique_ptr<NItem> ItemWithFolder(const QString& path, int side, NRootItem* root);
    // Byte for byte; a read error, an open failure or a cancelled run is "different".
    static bool CompareFile1(const QString& file1, const QString& file2, NRootItem* root);

    // Matches this entry of `side` against the other side's nodes.
    int CompareWithNodes(NItemList& others, int side);
    QString PathForSide(int side) const;
    QString FilesFolders1(const QString& key) const;
    QString FilesFolders2(const QString& key) const;
    // Exact comparisons: names and paths that differ only in case differ.
    bool isEqual(const QString& path) const { return path == iPath; }
    bool IsEqual(const QString& path, int side) const { return path == PathForSide(side); }

    bool IsFolder() const { return iDir1 || iDir2; }
    NItemList* Children() const { return iChildren.get(); }
    // Sorted by name, case-insensitively with an exact tie-break.
    void setIChildren(std::unique_ptr<NItemList> children);
    // The children, made empty when there were none.
    NItemList& EnsureChildren();
    std::unique_ptr<NItemList> TakeChildren() { return std::move(iChildren); }
    const QString& SortName() const { return iName.isEmpty() ? iName2 : iName; }
    // Sets the merge action and clears it on every descendant.
    void setICopyTo(int action);
    // Clears the merge action of this node and of each ancestor; children keep theirs.
    void ResetCopyToForParents();

    bool iDir1 = false, iDir2 = false;
    bool iCompared = false;
    int iState = 0;
    int iCopyTo = 0;
    int iCopyToInRowView = 0;
    NItem* iParent = nullptr;
    NRootItem* iRoot = nullptr;
    QString iName;
    QString iPath;
    QString iName2;
    std::optional<uint64_t> iSize1, iSize2;
    PLDate iDate1, iDate2;
    PLFolderCounts iFilesFolders1, iFilesFolders2;

protected:
    std::unique_ptr<NItemList> iChildren;
};

class PALLON_EXPORT NRootItem : public NItem {
public:
    static std::unique_ptr<NRootItem> ItemWithFolder(const QString& path, int side);

    void setILeftPath(const QString& path);
    void setIRightPath(const QString& path);
    bool IsCancelled() const { return iCancelled.load(std::memory_order_relaxed); }
    void Cancel() { iCancelled.store(true); }

    bool iIgnoreDate = false;
    bool iCmpFileContents = false;
    QString iLeftPath, iRightPath;
    std::optional<QString> iFilter;
    // Where byte-comparison progress and status go; none without a module.
    PallonModule* iModule = nullptr;
    int iProgress = -1;   // page of the progress bar, -1 none
    bool iStatus = false; // the page's result text shows the byte-comparison status

private:
    std::atomic<bool> iCancelled{false};
};

// Whole seconds of a date, floored; a missing date counts as 0.
PALLON_EXPORT int64_t PLWholeSeconds(const PLDate& date);
