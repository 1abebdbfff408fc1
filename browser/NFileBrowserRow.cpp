/*
 * Builds the tree of rows behind a pane's outline and loads each folder's rows the first time
 * Children is asked for them. A local folder is listed on the spot, while archives and other panes
 * send a request whose result comes back through UpdateChildren and is merged by the pane.
 * Relative paths are put together from the parent chain, and both listing requests and path repair
 * rely on them. Children also refreshes the filtered array, which ChildAtIndex then reads as it
 * stands.
 */
#include "browser/NFileBrowserRow.h"

#include <QStorageInfo>

#include "browser/EBrowserType.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/ui/PDelayedCalls.h"
#include "NFormat.h"
#include "ProtocolTable.h"

namespace {
// The used fraction of the volume at path, "%f"; empty when unreadable.
QString VolumeUsedText(const char* path)
{
    if (!path) return {};
    QStorageInfo info(QString::fromUtf8(path));
    const double total = static_cast<double>(static_cast<uint64_t>(info.bytesTotal()));
    // An invalid volume reports -1 bytes, which the unsigned cast turns into a huge total, so the
    // validity test is needed besides the zero test. With 1000 bytes in total and 250 available
    // the text is "0.750000".
    if (!info.isValid() || total <= 0) return {};
    return QString::asprintf("%f", (total - static_cast<double>(info.bytesAvailable())) / total);
}
} // namespace

NRowPtr NFileBrowserRow::InitWithBrowser(NFileBrowser* pane)
{
    NRowPtr row(new NFileBrowserRow());
    row->iFBrowser = pane;
    return row;
}

NRowPtr NFileBrowserRow::InitAsTopParent(NFileBrowser* pane)
{
    NRowPtr row = InitWithBrowser(pane);
    row->iRoot = true;
    row->iExpandable = true;
    row->iOwnedRecord = std::make_unique<FileInfoClass>();
    row->iOwnedRecord->iAttrib = WENX_ATTR_FOLDER;
    // The row owns this record, so the pointer stays good as long as the row does.
    row->iItemIDPtr = row->iOwnedRecord.get();
    return row;
}

// The copy has no parent, so its name takes the whole relative path, such as "docs/a.txt", and
// RelativePath still gives the same answer. Children are not copied, and the record is shared with
// the source.
NRowPtr NFileBrowserRow::InitWithFileBrowserRow(const NFileBrowserRow& source)
{
    NRowPtr row = InitWithBrowser(source.iFBrowser);
    row->iName = source.RelativePath();
    row->iSize = source.iSize;
    row->iDate = source.iDate;
    row->iAttr = source.iAttr;
    row->iKind = source.iKind;
    row->iKindSet = source.iKindSet;
    row->iItemIDPtr = source.iItemIDPtr;
    row->iExpandable = source.iExpandable;
    return row;
}

NFileBrowserRow::~NFileBrowserRow()
{
    if (!iRoot) RemoveChildren();
}

// A detached row anywhere up the chain means the row is gone, even when it still has a parent
// itself. A chain that ends without meeting the root row also counts as gone.
bool NFileBrowserRow::LeftTree() const
{
    for (const NFileBrowserRow* row = this; row != nullptr; row = row->pParent) {
        if (row->iDetached) return true;
        if (row->iRoot) return false;
    }
    return true;
}

QString NFileBrowserRow::RelativePath() const
{
    if (iRoot) return QString();
    if (pParent) {
        const QString base = pParent->RelativePath();
        return base.isEmpty() ? iName : base + QLatin1Char('/') + iName;
    }
    return iName;
}

// The parent is asked before the root flag, so a root row that has a parent adds its own name
// here, whereas RelativePath stops at any root row.
QString NFileBrowserRow::RelativeNamePath() const
{
    if (pParent) {
        const QString base = pParent->RelativeNamePath();
        return base.isEmpty() ? iName : base + QLatin1Char('/') + iName;
    }
    return iRoot ? QString() : iName;
}

void NFileBrowserRow::setIItemID(FileInfoClass* record)
{
    iItemIDPtr = record;
    iExpandable = record && (record->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_VOLUME)) != 0;
}

void NFileBrowserRow::SetSizeDatePermFromFileInfo(const FileInfoClass* record, bool updateChildren)
{
    if (!record) return;
    if (!(record->iPerm.GetLength() == 0)) iAttr = QString::fromLatin1(record->iPerm.Get());
    // For a volume the date text carries the used fraction; for other records it is cleared.
    iDate = (record->iAttrib & WENX_ATTR_VOLUME) ? VolumeUsedText(record->iPath.Value) : QString();
    const bool folder = (record->iAttrib & WENX_ATTR_FOLDER) != 0;
    const bool bucket = (record->iAttrib & WENX_ATTR_BUCKET) != 0;
    const bool link = (record->iAttrib & WENX_ATTR_LINK) != 0;
    // A folder with a nonzero size shows that size, but a linked folder shows "-" whatever its
    // record says.
    if (((folder || bucket) && record->iSize == 0) || (folder && link))
        iSize = QStringLiteral("-");
    else if (iFBrowser && iFBrowser->Type() == BT_REMOTE && iFBrowser->ConnectInfo() &&
             CapabilitiesOf(iFBrowser->ConnectInfo()->iProtocol).videos)
        iSize = NBrowser::ConvertSizeToTime(static_cast<int64_t>(record->iSize));
    else
        iSize = ConvertSize(record->iSize);
    if (updateChildren) UpdateChildrenPaths();
}

void NFileBrowserRow::SetUpIcon()
{
    iIcon = QIcon::fromTheme(QStringLiteral("go-up"));
}

// The pointer returned is good only until the next call, because an active filter builds a new
// array each time. Outside local panes the result stays null, and each call asks again, until
// UpdateChildren creates the array.
NRowArray* NFileBrowserRow::Children()
{
    if (!iChildren && iFBrowser) {
        if (iFBrowser->Type() == BT_LOCAL) {
            iChildren = std::make_shared<NRowArray>();
            if (iItemIDPtr && (iItemIDPtr->iAttrib & WENX_ATTR_PACKED)) {
                // The archive handler lists the members from its tree; they
                // are merged into this row when it is done.
                if (!iListing) iListing = std::make_shared<CFileInfoList>();
                iFBrowser->ListingRequest(RelativePath());
            } else {
                if (!iListing) iListing = std::make_shared<CFileInfoList>();
                if (!iItemIDPtr || (iItemIDPtr->iPath.GetLength() == 0)) return nullptr;
                const std::string path = iItemIDPtr->iPath.Value;
                iListing->RemoveAll();
                NPaneDelegate* doc = iFBrowser->Delegate();
                // When the listing fails the empty array stays, so the folder is not listed again
                // until RemoveChildren drops it.
                if (doc && doc->GetListing(iListing.get(), path, iFBrowser->Perm()))
                    ForEachEntry(iListing.get(), [this](FileInfoClass* entry) {
                        iFBrowser->AddRow(entry, *iChildren, this);
                    });
                // This folder's sum comes first, since the parents add up their children's sizes.
                iFBrowser->UpdateFolderSize(this);
                iFBrowser->UpdateParentFoldersSize(this);
                iFBrowser->ReSortWithoutStoringSel(*iChildren);
            }
        } else {
            iFBrowser->ListingRequest(RelativePath());
        }
    }
    ApplyFilter();
    return iFilteredChildren ? iFilteredChildren.get() : iChildren.get();
}

void NFileBrowserRow::ApplyFilter()
{
    const QString filter = iFBrowser ? iFBrowser->iFilterString() : QString();
    if (filter.isEmpty() || !iChildren) {
        iFilteredChildren.reset();
        return;
    }
    auto filtered = std::make_shared<NRowArray>();
    for (const NRowPtr& child : *iChildren) {
        // A folder whose name does not match stays only if it is expanded and has a match below.
        // With the filter "rep", an expanded "docs" holding "report.txt" is kept, a collapsed one
        // is dropped.
        if (child->iName.contains(filter, Qt::CaseInsensitive) || child->NumberOfFilteredChildren() > 0)
            filtered->push_back(child);
    }
    iFilteredChildren = filtered;
    if (iExpanded && !iRoot && iFBrowser && iFBrowser->Browser()) {
        NFileBrowser* pane = iFBrowser;
        const QString path = RelativePath();
        // The row is looked up again by path when the call runs, as it may have been removed in
        // the meantime.
        PDelayedCalls::Perform(pane, "expandItem:", 0.1, [pane, path] {
            if (NFileBrowserRow* row = pane->GetRowNamed(path)) pane->Browser()->ExpandRow(row);
        });
    }
}

NFileBrowserRow* NFileBrowserRow::ChildAtIndex(size_t index) const
{
    const NRowArray* array = iFilteredChildren ? iFilteredChildren.get() : iChildren.get();
    return array && index < array->size() ? (*array)[index].get() : nullptr;
}

int NFileBrowserRow::NumberOfFilteredChildren()
{
    // Collapsed rows answer before Children is called, so filtering does not load folders nobody
    // opened.
    if (!iExpanded) return 0;
    NRowArray* children = Children();
    return children ? static_cast<int>(children->size()) : 0;
}

void NFileBrowserRow::UpdateChildren(CFileInfoList* listing)
{
    if (!iChildren) iChildren = std::make_shared<NRowArray>();
    if (!iListing) iListing = std::make_shared<CFileInfoList>();
    if (iFBrowser) iFBrowser->MergeRow(this, listing);
}

// Children may outlive this row through other shared pointers, so they lose their parent pointer
// and are marked detached, which LeftTree reports. With the array gone, the next Children call
// loads afresh.
void NFileBrowserRow::RemoveChildren()
{
    if (iChildren) {
        for (const NRowPtr& child : *iChildren)
            if (child->pParent == this) {
                child->pParent = nullptr;
                child->iDetached = true;
            }
        iChildren->clear();
        iChildren.reset();
    }
    iFilteredChildren.reset();
    if (iListing) {
        iListing->RemoveAll();
        iListing.reset();
    }
}

void NFileBrowserRow::UpdateChildrenPaths()
{
    if (!iFBrowser || iFBrowser->Type() != BT_LOCAL || !iItemIDPtr) return;
    std::string base = iFBrowser->iCurrentPathString().value_or(std::string());
    if (!(iItemIDPtr->iPath.GetLength() == 0)) {
        const std::string own = iItemIDPtr->iPath.Value;
        const std::string relative = RelativePath().toStdString();
        // The last match is taken because the same text can occur earlier: "/docs/x/docs" with the
        // relative path "docs" gives the base "/docs/x/". Without a match the pane's current
        // folder serves as base.
        const size_t at = relative.empty() ? std::string::npos : own.rfind(relative);
        if (at != std::string::npos) base = own.substr(0, at);
    }
    // The unfiltered children are passed, so rows hidden by the filter get new paths too.
    UpdatePathsForChildren(iChildren.get(), base);
}

// The base stays the same at every depth because relative paths already start at the pane's
// folder: "/home/u" and "docs/a.txt" give "/home/u/docs/a.txt". A row without a record is skipped
// together with everything below it.
void NFileBrowserRow::UpdatePathsForChildren(NRowArray* rows, const std::string& base)
{
    if (!rows) return;
    for (const NRowPtr& row : *rows) {
        const QString relative = row->RelativePath();
        if (relative.isEmpty() || !row->iItemIDPtr) continue;
        std::string path = base;
        if (!path.empty() && path.back() != '/') path += '/';
        path += relative.toStdString();
        row->iItemIDPtr->SetPath(path.c_str());
        UpdatePathsForChildren(row->iChildren.get(), base);
    }
}
