#pragma once
// NFileBrowserRow: one line of a pane's outline. It joins one directory entry
// (FileInfoClass) to the outline, carries the texts of the size, date and
// permission columns, knows its parent and loads its children on first use.
// Each pane has one invisible root row whose children are the top-level rows;
// the root shares the pane's top-level array and listing.
#include <QColor>
#include <QIcon>
#include <QString>
#include <memory>
#include <vector>

#include "engine/CFileInfoList.h"

class NFileBrowser;
class NFileBrowserRow;

// Calls fn with every entry of the list in order, without its read cursor
// (a walk by index from 0 is linear only from where the cursor stands).
template <class Fn> void ForEachEntry(const CFileInfoList* list, Fn fn)
{
    for (SFileInfo* node = list ? list->iList : nullptr; node; node = node->iNext)
        fn(node->iEntry);
}

using NRowPtr = std::shared_ptr<NFileBrowserRow>;
using NRowArray = std::vector<NRowPtr>;

class NFileBrowserRow {
public:
    // Every field empty; the pane set.
    static NRowPtr InitWithBrowser(NFileBrowser* pane);
    // The pane's root row: shares the pane's top-level rows and listing and
    // owns a synthetic folder record.
    static NRowPtr InitAsTopParent(NFileBrowser* pane);
    // A detached copy for hand-over: named by the source's relative path, the
    // record shared, no parent, children or listing.
    static NRowPtr InitWithFileBrowserRow(const NFileBrowserRow& row);

    ~NFileBrowserRow();
    NFileBrowserRow(const NFileBrowserRow&) = delete;
    NFileBrowserRow& operator=(const NFileBrowserRow&) = delete;

    bool isEqual(const NFileBrowserRow* row) const { return row == this; }
    bool isEqual(const QString& name) const { return name == iName; }
    QString description() const { return QStringLiteral("NFileBrowserRow: %1").arg(iName); }

    QString RelativePath() const;
    QString RelativeNamePath() const;

    void setIItemID(FileInfoClass* record);
    FileInfoClass* iItemID() const { return iItemIDPtr; }
    void SetSizeDatePermFromFileInfo(const FileInfoClass* record, bool updateChildren);
    void SetIcon(const QIcon& icon) { iIcon = icon; }
    void SetUpIcon();

    // The children to show, loading them on first use (none while a remote
    // listing is outstanding).
    NRowArray* Children();
    // Children without loading them (none when not loaded).
    NRowArray* LoadedChildren() const
    {
        return iFilteredChildren ? iFilteredChildren.get() : iChildren.get();
    }
    NFileBrowserRow* ChildAtIndex(size_t index) const;
    int NumberOfFilteredChildren();
    void UpdateChildren(CFileInfoList* listing);
    void RemoveChildren();
    void UpdateChildrenPaths();
    void UpdatePathsForChildren(NRowArray* rows, const std::string& base);

    NFileBrowserRow* pParent = nullptr;
    std::shared_ptr<NRowArray> iChildren; // none until loaded
    bool iExpandable = false;
    NFileBrowser* iFBrowser = nullptr;
    std::shared_ptr<NRowArray> iFilteredChildren;
    bool iExpanded = false;
    std::shared_ptr<CFileInfoList> iListing; // records of the children
    QString iKind;
    bool iKindSet = false;
    QIcon iIcon;
    QString iSize;
    QString iDate; // a volume's used fraction, else empty
    QString iAttr;
    bool iRoot = false;
    QColor iColor;
    QString iName;
    // Position of the row in the array it is shown from; kept by the model.
    int iRowIndex = 0;
    // The model's mark while it changes the rows of this row's parent.
    uint32_t iModelMark = 0;
    // Set once the row is taken out of its pane's tree; never cleared.
    bool iDetached = false;
    // True when the row or a row above it left the pane's tree (or it was
    // never in one).
    bool LeftTree() const;

private:
    NFileBrowserRow() = default;
    void ApplyFilter();
    FileInfoClass* iItemIDPtr = nullptr;
    std::unique_ptr<FileInfoClass> iOwnedRecord; // the root's synthetic record
};
