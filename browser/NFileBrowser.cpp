/*
 * Runs one file pane: it holds the rows and the records they show, merges fresh listings into
 * them, and queues requests that have to wait for a running command. A subfolder request enters at
 * ListingRequest and goes to the delegate; a finished listing comes in through
 * SubfolderListingReady and is merged into the target row and passed on to the model. While the
 * pane is locked, requests collect in iWaitingForList, and Unlock starts the next one. Rows point
 * straight at records kept in the listings, so a row has to let go of a record before that record
 * is deleted.
 */
#include "browser/NFileBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "browser/NBackFwd.h"
#include "browser/NBrowserModel.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "browser/RzPathbar.h"
#include "engine/ftp/ROzoClient.h"
#include "platform/ui/PDelayedCalls.h"

uint32_t NFileBrowser::sPaneCounter = 0;

namespace {
bool IsParentEntryName(const QString& name)
{
    return name.compare(QLatin1String(".."), Qt::CaseInsensitive) == 0;
}

QString DisplayName(const FileInfoClass* record)
{
    return QString::fromStdU16String(record->DisplayName().Text());
}

// A null path and an empty one count as the same.
bool SamePath(const XString& a, const XString& b)
{
    const char* x = a.Value ? a.Value : "";
    const char* y = b.Value ? b.Value : "";
    return std::strcmp(x, y) == 0;
}

// A row made from record shows the same texts when made from entry.
bool ShowsTheSame(const FileInfoClass& record, const FileInfoClass& entry)
{
    // Only these attribute bits matter for the comparison. An entry marked as a volume is reported
    // as different even when nothing changed, so its row is refreshed on every merge.
    constexpr uint32_t kShown = WENX_ATTR_FOLDER | WENX_ATTR_BUCKET | WENX_ATTR_LINK | WENX_ATTR_VOLUME;
    const char* x = record.iPerm.Get();
    const char* y = entry.iPerm.Get();
    return record.iSize == entry.iSize && record.iTime == entry.iTime &&
           (record.iAttrib & kShown) == (entry.iAttrib & kShown) && !(entry.iAttrib & WENX_ATTR_VOLUME) &&
           (x == y || std::strcmp(x ? x : "", y ? y : "") == 0);
}

// Unlinks and deletes, in one pass, every entry of the list that is in the
// set (CFileInfoList::Remove would walk the list once per entry).
void RemoveEntries(CFileInfoList* list, const std::unordered_set<const FileInfoClass*>& gone)
{
    if (gone.empty()) return;
    list->RemoveIf([&gone](const FileInfoClass* entry, size_t) { return gone.count(entry) != 0; });
}

// Placeholder of a new remote folder whose name is still being typed.
constexpr uint32_t kAttrNew = 0x80;

// A display name as units: UTF-16 text, or ASCII bytes read unit for unit.
// The hash is taken once, while the name is at hand.
struct NameKey {
    // At most one of units and bytes is set. With both null the entry has no display name, and
    // ListingIndex leaves it out of the name table. The text is borrowed, so a key must not
    // outlive the string it was made from.
    const char16_t* units = nullptr;
    const char* bytes = nullptr;
    size_t size = 0;
    size_t hash = 0;

    static NameKey OfUnits(const char16_t* units, size_t size)
    {
        NameKey key;
        key.units = units;
        key.size = size;
        key.hash = HashOf(units, size);
        return key;
    }
    static NameKey OfBytes(const char* bytes)
    {
        NameKey key;
        key.bytes = bytes;
        key.size = std::strlen(bytes);
        // Hashing the bytes as unsigned values makes an ASCII name and its UTF-16 twin hash alike:
        // 'a' is 0x61 as a byte and as a unit. Without that, a row's QString would not find an
        // entry stored as bytes.
        key.hash = HashOf(reinterpret_cast<const unsigned char*>(bytes), key.size);
        return key;
    }
    bool operator==(const NameKey& other) const
    {
        if (hash != other.hash || size != other.size) return false;
        if (units && other.units) return std::equal(units, units + size, other.units);
        if (bytes && other.bytes) return std::memcmp(bytes, other.bytes, size) == 0;
        // One side is UTF-16 and the other bytes, so neither block comparison fits and the units
        // are compared one at a time.
        for (size_t i = 0; i < size; ++i)
            if ((*this)[i] != other[i]) return false;
        return true;
    }

private:
    char16_t operator[](size_t i) const
    {
        // The step through unsigned char stops sign extension where char is signed: byte 0xE9 has
        // to become 0x00E9, not 0xFFE9.
        return units ? units[i] : static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
    }
    template <typename Unit> static size_t HashOf(const Unit* text, size_t size)
    {
        size_t hash = 14695981039346656037ull;
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<char16_t>(text[i])) * 1099511628211ull;
        return hash;
    }
};

// The entries of a listing found by display name (and file number), in
// listing order; each is taken at most once. The names are read where the
// entries keep them, in a table of their own (no allocation per entry).
class ListingIndex {
public:
    ListingIndex(const CFileInfoList* listing, bool byNumber)
    {
        ForEachEntry(listing, [&](FileInfoClass* entry) {
            NameKey key;
            std::u16string_view text;
            bool ascii = false;
            // An entry without a readable name still gets a position here. RemoveTaken matches by
            // position in the listing, so skipping one would shift all that follow.
            if (entry->PeekDisplayName(&text, &ascii))
                key = ascii ? NameKey::OfBytes(entry->iName.Value ? entry->iName.Value : "")
                            : NameKey::OfUnits(text.data(), text.size());
            iEntries.push_back(entry);
            iKeys.push_back(key);
        });
        iNext.assign(iEntries.size(), -1);
        iLast.assign(iEntries.size(), -1);
        iTaken.assign(iEntries.size(), 0);
        // The size is a power of two so that Find can wrap with a mask, and at least twice the
        // entry count so that probing meets an empty slot and ends. Ten entries give 32 slots: 16
        // is below 20, so it doubles once.
        size_t tableSize = 16;
        while (tableSize < 2 * iEntries.size())
            tableSize *= 2;
        iSlots.assign(tableSize, -1);
        for (size_t i = 0; i < iEntries.size(); ++i)
            if (iKeys[i].units || iKeys[i].bytes) Insert(static_cast<int>(i));
        // Number 0 is no file number: such entries are found by name only.
        if (byNumber)
            for (size_t i = 0; i < iEntries.size(); ++i)
                if (iEntries[i]->iFileNumber != 0)
                    iByNumber[iEntries[i]->iFileNumber].push_back(static_cast<int>(i));
    }

    // The first entry not taken with that display name or file number; -1 when none.
    int Named(const QString& name) const
    {
        const NameKey key = NameKey::OfUnits(reinterpret_cast<const char16_t*>(name.utf16()),
                                             static_cast<size_t>(name.size()));
        int i = iSlots.empty() ? -1 : iSlots[Find(key)];
        // Entries of the same name hang in one chain in listing order. Passing over the taken ones
        // lets several rows of equal name each match an entry of their own.
        while (i >= 0 && iTaken[i])
            i = iNext[i];
        return i;
    }
    int Numbered(uint64_t number) const
    {
        const auto found = iByNumber.find(number);
        if (found != iByNumber.end())
            for (int i : found->second)
                if (!iTaken[i]) return i;
        return -1;
    }
    FileInfoClass* At(int i) const { return i >= 0 ? iEntries[i] : nullptr; }
    void Take(int i) { iTaken[i] = 1; }

    // Unlinks and deletes the taken entries, in one pass.
    void RemoveTaken(CFileInfoList* list) const
    {
        // Positions are compared, not pointers, so this must be the list the index was built from,
        // with no entry added or removed since. An index built from no listing has an empty
        // iTaken, and the bound check then keeps every entry.
        list->RemoveIf([this](const FileInfoClass*, size_t i) { return i < iTaken.size() && iTaken[i]; });
    }

private:
    // The slot that holds the key's first entry, or the empty one where it would go.
    size_t Find(const NameKey& key) const
    {
        const size_t mask = iSlots.size() - 1;
        size_t slot = key.hash & mask;
        // Probes forward from the hashed slot. The full key is compared because different names
        // can share a slot or a stretch of neighbouring ones.
        while (iSlots[slot] >= 0 && !(iKeys[iSlots[slot]] == key))
            slot = (slot + 1) & mask;
        return slot;
    }
    // A name seen before: the entry joins the end of its chain.
    void Insert(int i)
    {
        // The slot goes on naming the first entry; later ones are linked behind it. iLast is kept
        // up to date only at the first entry's position, which makes appending a constant-time
        // step.
        int& first = iSlots[Find(iKeys[i])];
        if (first < 0) {
            first = i;
            iLast[i] = i;
            return;
        }
        iNext[iLast[first]] = i;
        iLast[first] = i;
    }

    std::vector<FileInfoClass*> iEntries;
    std::vector<NameKey> iKeys;
    std::vector<int> iNext; // the next entry of the same name
    std::vector<int> iLast; // of a first entry: the last of its name
    std::vector<char> iTaken;
    std::vector<int> iSlots; // open addressing: first entries by name
    std::unordered_map<uint64_t, std::vector<int>> iByNumber;
};
} // namespace

// The top row shares iNodes and iListing with the pane instead of holding copies, so a merge into
// the top row changes the pane's own rows and records.
NFileBrowser::NFileBrowser()
    : iBrowserId(sPaneCounter++), iListing(std::make_shared<CFileInfoList>()),
      iConnectInfo(std::make_unique<CServerInfo>()), iGqEvents(std::make_unique<GqEvents>())
{
    iGqEvents->setDelegate(this);
    pParentRow = NFileBrowserRow::InitAsTopParent(this);
    pParentRow->iChildren = iNodes;
    pParentRow->iListing = iListing;
    iModel = new NBrowserModel(this);
    ExpireGeoCacheOnce();
}

NFileBrowser::~NFileBrowser()
{
    // Pending delayed calls hold a bare pointer to this pane and must be gone before anything is
    // torn down.
    PDelayedCalls::Cancel(this);
    if (iDelegate) iDelegate->NFileBrowserDeallocated(this);
    // Rows first: they point at records of the listing.
    for (const NRowPtr& row : *iNodes)
        row->iDetached = true;
    iNodes->clear();
    pParentRow.reset();
}

void NFileBrowser::SetFtp(ROzoClient* client)
{
    // The pane owns the client from here on and releases the one it held.
    iFtp.reset(client);
}

// ---- kinds and folder ----

void NFileBrowser::SetRemotePath(const std::string& path)
{
    iRemotePath = path;
    emit FolderChanged();
}

void NFileBrowser::SetType(int32_t kind)
{
    // The old kind is read before the base class takes the new one; the checks below need both.
    // Queued listings and the history are dropped even if the kind stays the same, since they
    // refer to folders of the former place.
    const int32_t old = iType;
    if (iPathSelector) iPathSelector->setILocal(kind == BT_LOCAL || kind == BT_LOCAL_FIND);
    if (kind != BT_LOCAL && kind != BT_BATCH) SetDateColumn(0);
    iWaitingForList.clear();
    if (iBackFwd) iBackFwd->Clear();
    if (old == BT_REMOTE && iDelegate) iDelegate->StopPVInProgress(this);
    NBrowser::SetType(kind);
    if (kind != old) TurnOffProgressWithDelay();
    WatchForType(kind);
    if (kind == BT_LOCAL) {
        iAsyncCommand = 0;
        pMiniTitle.clear();
        pProgress = 0;
        SetStatusText(QString());
    } else {
        iLocalZipInProgress = false;
        iLocalCopyInProgress = false;
    }
    SetPlacardInfo2(true);
    emit TypeChanged(kind);
}

void NFileBrowser::setICurrentPathString(const std::optional<std::string>& path)
{
    const std::optional<std::string> previous = iCurrentPath;
    // An empty path is stored as no path, so the rest of the class has one state to test for.
    if (path && !path->empty())
        iCurrentPath = *path;
    else
        iCurrentPath.reset();
    if (FileInfoClass* record = pParentRow->iItemID()) {
        record->SetPath(iCurrentPath ? iCurrentPath->c_str() : nullptr);
        if (iCurrentPath) {
            const QString qpath = QString::fromStdString(*iCurrentPath);
            const QString name = QFileInfo(qpath).fileName();
            // QFileInfo gives no file name for "/" or for a path ending in a slash; the whole path
            // is shown then. "/home/docs" shows as "docs".
            pParentRow->iName = name.isEmpty() ? qpath : name;
            if (iType == BT_LOCAL) {
                const QFileInfo info(qpath);
                if (info.exists())
                    record->iTime = UTCDateTimeFromUnixSeconds(info.lastModified().toSecsSinceEpoch());
            }
        } else {
            pParentRow->iName.clear();
        }
    }
    // The former path is handed over because iCurrentPath already holds the new one.
    if (iType == BT_LOCAL) WatchCurrentFolder(previous);
    SetPlacardInfo2(false);
    emit FolderChanged();
}

// ---- rows ----

NFileBrowserRow* NFileBrowser::AddRow(FileInfoClass* record, NRowArray& array, NFileBrowserRow* parent)
{
    if (!record || !AcceptsEntry(*record)) return nullptr;
    QString name = DisplayName(record);
    if (IsParentEntryName(name)) return nullptr;
    return AddNamedRow(record, std::move(name), array, parent);
}

// Does no filtering: callers must have turned down ".." and unaccepted entries already. The row is
// appended without regard to the sort order, and the returned pointer is valid only as long as
// something holds the row, at first the array.
NFileBrowserRow* NFileBrowser::AddNamedRow(FileInfoClass* record, QString name, NRowArray& array,
                                           NFileBrowserRow* parent)
{
    NRowPtr row = NFileBrowserRow::InitWithBrowser(this);
    row->iName = std::move(name);
    row->setIItemID(record);
    row->SetSizeDatePermFromFileInfo(record, false);
    if (record->iAttrib & kAttrNew)
        row->SetIcon((record->iAttrib & WENX_ATTR_FOLDER) ? FolderIcon() : DocumentIcon());
    row->pParent = parent;
    NFileBrowserRow* added = row.get();
    array.push_back(std::move(row));
    return added;
}

NFileBrowserRow* NFileBrowser::AddRow(FileInfoClass* record)
{
    return AddRow(record, *iNodes, pParentRow.get());
}

void NFileBrowser::AddAndEditNewItem(FileInfoClass* record)
{
    if (!AddRow(record)) return;
    RefreshAndSelect(DisplayName(record));
    // Editing starts on the row that the refresh selected by name. Without a view, or if no row
    // was selected, the item is added but no editor opens.
    if (iBrowser2 && iLastSelected != kNotFound) {
        if (NFileBrowserRow* row = RowAtIndex(iLastSelected)) iBrowser2->edit(iModel->IndexForRow(row));
    }
}

// Remembers the selected top-level row through a weak reference, so an accepted edit neither keeps
// a removed row alive nor passes to a new row at the same address. With no such row selected, the
// earlier mark is simply cleared.
void NFileBrowser::SetEditingAccepted()
{
    const NFileBrowserRow* selected = SelectedRow();
    iAcceptedEdit.reset();
    for (const NRowPtr& row : *iNodes)
        if (row.get() == selected) iAcceptedEdit = row;
}

// The mark can be used once. Asking for another row returns false and leaves it in place for the
// row it belongs to.
bool NFileBrowser::TakeEditingAccepted(const NFileBrowserRow* row)
{
    const NRowPtr accepted = iAcceptedEdit.lock();
    if (!accepted || accepted.get() != row) return false;
    iAcceptedEdit.reset();
    return true;
}

// Brings a row's children in line with a fresh listing while keeping the existing row objects, so
// selection and expansion can survive. Children are matched by name and, in a local pane, then by
// file number; matched entries leave the listing, unmatched children go, and the remaining entries
// become rows. The caller's listing is used up in the process. Returns true if the children or the
// folder's size text changed, false if at most some rows' texts were refreshed.
bool NFileBrowser::MergeRow(NFileBrowserRow* row, CFileInfoList* listing)
{
    if (!row || !row->iListing || !listing) return false;
    if (!row->iChildren) row->iChildren = std::make_shared<NRowArray>();
    const bool local = iType == BT_LOCAL;
    bool changed = false;

    // Only existing children look entries up (a first listing adds them all).
    ListingIndex index(row->iChildren->empty() ? nullptr : listing, local);

    std::unordered_set<const NFileBrowserRow*> gone;
    std::unordered_set<const FileInfoClass*> goneRecords;
    std::vector<const NFileBrowserRow*> updated; // rows whose texts changed
    for (const NRowPtr& child : *row->iChildren) {
        int at = index.Named(child->iName);
        FileInfoClass* entry = index.At(at);
        FileInfoClass* record = child->iItemID();
        if (entry) {
            bool pathDiffers = false;
            if (local) {
                if (!record || (record->iPath.GetLength() == 0) || (entry->iPath.GetLength() == 0)) continue;
                pathDiffers = !SamePath(record->iPath, entry->iPath);
            }
            const bool sameTexts = record && !pathDiffers && ShowsTheSame(*record, *entry);
            // A new size or time of .DS_Store does not count as a change of the folder, though its
            // row's texts are still refreshed.
            if (!changed && record && child->iName != QLatin1String(".DS_Store"))
                changed = record->iSize != entry->iSize || record->iTime != entry->iTime || pathDiffers;
            if (record && !sameTexts) {
                record->iSize = entry->iSize;
                record->iTime = entry->iTime;
                record->iPerm = entry->iPerm;
                if (pathDiffers) record->iPath = entry->iPath;
            }
            if (record) {
                // A row renamed in place matched by its new name: its record
                // still held the old one.
                if (record->iName != entry->iName.Value) {
                    record->iName = entry->iName;
                    record->SetDisplayName(entry->DisplayName());
                }
            }
            if (!sameTexts) {
                child->SetSizeDatePermFromFileInfo(entry, true);
                updated.push_back(child.get());
            }
            index.Take(at);
            continue;
        }
        // The name is gone but the file may have been renamed. If a.txt with number 7 is now
        // b.txt, the name lookup finds nothing, the number lookup finds b.txt, and the same row
        // goes on under the new name instead of being removed and added again.
        if (local && record && record->iFileNumber != 0) {
            at = index.Numbered(record->iFileNumber);
            entry = index.At(at);
            if (entry) {
                record->iSize = entry->iSize;
                record->iTime = entry->iTime;
                record->iPerm = entry->iPerm;
                record->iPath = entry->iPath;
                record->iName = entry->iName;
                record->SetDisplayName(entry->DisplayName());
                child->iName = DisplayName(entry);
                child->SetSizeDatePermFromFileInfo(entry, true);
                updated.push_back(child.get());
                index.Take(at);
                changed = true;
                continue;
            }
        }
        // Rows and records are only noted here; deleting them now would pull them from under a
        // view that still shows them.
        gone.insert(child.get());
        if (record) goneRecords.insert(record);
        changed = true;
    }
    // The taken entries leave the caller's listing.
    index.RemoveTaken(listing);
    // What is left in the listing becomes new children: the entries move
    // into the row's listing.
    NRowArray added;
    listing->MoveEntriesTo(*row->iListing, [&](FileInfoClass* entry) {
        if (!entry->HasDisplayName() || !AcceptsEntry(*entry)) return false;
        QString name = DisplayName(entry);
        if (IsParentEntryName(name)) return false;
        // The row keeps a pointer to this very entry, not to a copy.
        AddNamedRow(entry, std::move(name), added, row);
        return true;
    });
    changed = changed || !added.empty();
    auto tellUpdated = [&] {
        for (const NFileBrowserRow* child : updated)
            iModel->RowChanged(child);
        ChosenRowsUpdated(updated);
    };
    // With no change there is nothing to rebuild, unless the folder's size still reads "-"; then
    // the sizes are worked out below even so.
    if (!changed && row->iSize != QLatin1String("-")) {
        tellUpdated();
        return false;
    }
    // The rows that went stay alive until the view has let them go.
    NRowArray removed;
    // The new order is built in a separate array. The row's own children stay as they were until
    // ShowChildren, so the model gets old and new side by side.
    NRowArray children;
    children.reserve(row->iChildren->size() - gone.size() + added.size());
    if (gone.empty())
        children = *row->iChildren;
    else
        for (NRowPtr& child : *row->iChildren)
            (gone.count(child.get()) ? removed : children).push_back(child);
    if (!changed) {
        const QString sizeBefore = row->iSize;
        UpdateFolderSize(row);
        UpdateParentFoldersSize(row);
        tellUpdated();
        // The size text came out the same, so the caller learns of no change.
        if (row->iSize == sizeBefore) return false;
    } else {
        SortMerged(children, std::move(added), updated);
        ShowChildren(row, std::move(children), updated);
        ChosenRowsUpdated(updated);
        UpdateFolderSize(row);
        UpdateParentFoldersSize(row);
    }
    // By now the view has the new children. The rows that went are cut off from parent and record
    // before RemoveEntries deletes the records, so a row still held elsewhere does not point at
    // freed memory.
    for (NRowPtr& child : removed) {
        child->iDetached = true;
        child->pParent = nullptr;
        child->setIItemID(nullptr);
    }
    RemoveEntries(row->iListing.get(), goneRecords);
    // A folder's size counts towards the folders above it, so their rows are repainted too, up to
    // but not including the root.
    for (NFileBrowserRow* shown = row; shown && !shown->iRoot; shown = shown->pParent)
        iModel->RowChanged(shown);
    // The rows keep their selection: one stored before the listing is spent.
    if (!iRemoteZip) iStoredSelection.clear();
    return true;
}

// The kept rows were in order: only the changed and the new ones find their
// places (a full sort when the order does not hold).
void NFileBrowser::SortMerged(NRowArray& rows, NRowArray added,
                              const std::vector<const NFileBrowserRow*>& updated)
{
    const SortContext ctx = MakeSortContext();
    auto less = [&ctx](const NRowPtr& a, const NRowPtr& b) { return Compare(a.get(), b.get(), ctx) < 0; };
    // A changed size, time or name may have moved a row's place, so updated rows leave the ordered
    // ones and are placed again together with the new ones.
    if (!updated.empty()) {
        const std::unordered_set<const NFileBrowserRow*> moved(updated.begin(), updated.end());
        NRowArray stay;
        stay.reserve(rows.size());
        for (NRowPtr& r : rows)
            (moved.count(r.get()) ? added : stay).push_back(std::move(r));
        rows.swap(stay);
    }
    if (!std::is_sorted(rows.begin(), rows.end(), less)) SortArray(rows);
    SortArray(added);
    // With no kept rows the sorted new ones are the result; the swap empties added, and the next
    // line returns.
    if (rows.empty()) rows.swap(added);
    if (added.empty()) return;
    NRowArray merged;
    merged.reserve(rows.size() + added.size());
    auto from = rows.begin();
    for (NRowPtr& r : added) {
        // Both arrays are sorted, so each search can start where the last one ended. With a, c, e
        // kept and b, d added, b goes in before c and d before e, and the tail e follows after the
        // loop. A new row equal to a kept one comes after it.
        auto to = std::upper_bound(from, rows.end(), r, less);
        std::move(from, to, std::back_inserter(merged));
        merged.push_back(std::move(r));
        from = to;
    }
    std::move(from, rows.end(), std::back_inserter(merged));
    rows.swap(merged);
}

void NFileBrowser::ShowChildren(NFileBrowserRow* row, NRowArray children,
                                const std::vector<const NFileBrowserRow*>& updated)
{
    // Without a model the array is filled in place, not replaced by another: for the top row it is
    // the same array as iNodes.
    if (iModel)
        iModel->SetChildren(row, std::move(children), updated);
    else
        *row->iChildren = std::move(children);
}

void NFileBrowser::ChosenRowsUpdated(const std::vector<const NFileBrowserRow*>& updated)
{
    // The placard and preview are refreshed only if a chosen row is among the updated ones, which
    // spares that work on most merges.
    if (updated.empty() || !iBrowser2 || !iBrowser2->selectionModel()) return;
    // The chosen rows straight from the selection: no walk over every row.
    const std::unordered_set<const NFileBrowserRow*> changed(updated.begin(), updated.end());
    const QModelIndexList selected = iBrowser2->selectionModel()->selectedRows(0);
    if (std::none_of(selected.begin(), selected.end(),
                     [&](const QModelIndex& index) { return changed.count(iModel->RowForIndex(index)) > 0; }))
        return;
    SetPlacardInfo();
    // The preview shows the pane that has its window's focus, even while
    // another program is in front (an editor that saved the file).
    NTypeHeadOutline* outline = Browser();
    if (outline && outline->window()->focusWidget() == outline) FillPreviewInfo();
}

bool NFileBrowser::MergeRowWithPath(const std::string& path, CFileInfoList* listing)
{
    NFileBrowserRow* row = GetRowWithPath(path);
    return row ? MergeRow(row, listing) : false;
}

// The current folder is the top row. Any other folder counts only while it is visible and
// expanded; a collapsed one yields null, and MergeRowWithPath then leaves the listing unused.
NFileBrowserRow* NFileBrowser::GetRowWithPath(const std::string& path) const
{
    if (iCurrentPath && *iCurrentPath == path) return pParentRow.get();
    for (NFileBrowserRow* row : VisibleRows()) {
        const FileInfoClass* record = row->iItemID();
        if (record && record->iPath.Value && path == record->iPath.Value)
            return row->iExpanded ? row : nullptr;
    }
    return nullptr;
}

bool NFileBrowser::RemoveRow(NFileBrowserRow* row)
{
    // A row without a parent is looked for at the top level. The array may hold the last
    // reference, so the caller must not use the pointer afterwards. True does not prove that the
    // row was found.
    if (!row) return false;
    NFileBrowserRow* parent = row->pParent ? row->pParent : pParentRow.get();
    ChangeRows([&] {
        if (!parent->iChildren) return;
        auto& children = *parent->iChildren;
        row->iDetached = true; // before the array may let it go
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [row](const NRowPtr& r) { return r.get() == row; }),
                       children.end());
    });
    return true;
}

void NFileBrowser::RemoveAllRows()
{
    NBrowser::RemoveAllRows();
}

NFileBrowserRow* NFileBrowser::FileRowAtIndex(size_t index) const
{
    return index < iNodes->size() ? (*iNodes)[index].get() : nullptr;
}

QString NFileBrowser::GetRowName(NFileBrowserRow* row, uint32_t* attrib) const
{
    if (!row) return QString();
    // Without a record the caller's value is left untouched, so it should be set beforehand.
    if (attrib && row->iItemID()) *attrib = row->iItemID()->iAttrib;
    return row->iName;
}

bool NFileBrowser::Empty() const
{
    // A lone ".." row still counts as empty.
    return iNodes->empty() || (iNodes->size() == 1 && (*iNodes)[0]->iName == QLatin1String(".."));
}

void NFileBrowser::UpdateNames()
{
    for (const NRowPtr& row : *iNodes)
        if (row->iItemID() && DisplayName(row->iItemID()) != row->iName)
            row->iName = DisplayName(row->iItemID());
}

// ---- subfolder listings ----

QString NFileBrowser::SubforderWithoutPrefix(const QString& text)
{
    // At most one marker is cut off, the first that matches.
    for (const char* marker : {kExpandMarker, kOtherMarker})
        if (text.startsWith(QLatin1String(marker))) return text.mid(static_cast<int>(std::strlen(marker)));
    return text;
}

bool NFileBrowser::ClientConnected() const
{
    // A probe, if set, decides alone and the client is not looked at.
    if (iConnectedProbe) return iConnectedProbe();
    return iFtp && iFtp->iConnected.Get();
}

// Returns true if the request was started or queued and false if nothing is under way; Unlock
// relies on this to decide whether the pane stays busy.
bool NFileBrowser::ListingRequest(const QString& text)
{
    if (iLocked) {
        // A folder already waiting is not queued twice. True is right here, since Unlock will take
        // the request up.
        if (!iWaitingForList.contains(text)) iWaitingForList.append(text);
        return true;
    }
    const QString name = SubforderWithoutPrefix(text);
    const int64_t index = GetRowIndexNamed(name);
    // An empty name stands for the pane's own folder and needs no row; a named folder whose row
    // has gone is dropped.
    if (index < 0 && !name.isEmpty()) return false;
    if (ShowsArchive()) return ZipListingRequest(name);
    if (iType == BT_REMOTE) {
        if (!ClientConnected()) return false;
        // The marker stays in the parameter: SubfolderListingReady expands the folder only if it
        // finds the marker there.
        const QByteArray param = text.toUtf8();
        if (param.isEmpty() || !iDelegate) return false;
        if (iDelegate->BeginAsyncCommand(kCmdListSubfolder, XString(param.constData()), this)) {
            SaveSelectionInternally();
            return true;
        }
        // Each refusal uses up one try and asks again half a second later. At 0 the count is
        // refilled to 5 and the request given up, so a count of 5 allows five retries, about 2.5
        // seconds in all. A success does not refill it.
        if (iListingRequestTry >= 1) {
            --iListingRequestTry;
            ScheduleListingRetry(text);
        } else {
            iListingRequestTry = 5;
        }
        return false;
    }
    return false;
}

bool NFileBrowser::ZipListingRequest(const QString& name)
{
    NFileBrowserRow* row = GetRowNamed(name);
    if (!row) return false;
    // With more folders waiting, the selection was stored by an earlier request and must not be
    // overwritten halfway.
    if (iWaitingForList.isEmpty()) SaveSelectionInternally();
    std::string folder = iZipFolder.value_or(std::string());
    // Joins the folder shown and the row's name with exactly one slash: "docs" and "a" give
    // "docs/a", and so does "docs/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string path = name.toStdString();
    if (iDelegate && iDelegate->ListZipFolderForRow(this, folder + path, path)) return true;
    if (row->iChildren && row->iChildren->empty()) row->iChildren.reset();
    return false;
}

void NFileBrowser::ScheduleListingRetry(const QString& text)
{
    // The text is captured by value because it has to outlive this call; the destructor cancels
    // the timer.
    PDelayedCalls::Perform(this, "ListingRequest:", 0.5, [this, text] { ListingRequest(text); });
}

void NFileBrowser::SubfolderListingReady(const QString& param, CFileInfoList* listing)
{
    if (param.isEmpty() || listing == nullptr) return;
    const bool marked = param.startsWith(QLatin1String(kExpandMarker));
    const QString name = SubforderWithoutPrefix(param);
    // The marks have to be set first, because the merge takes entries out of this listing and
    // builds rows from them.
    SetZipIndicators(listing);
    NFileBrowserRow* target = name.isEmpty() ? pParentRow.get() : GetRowNamed(name);
    if (target) target->UpdateChildren(listing); // the merge tells the outline
    if (marked && target && iBrowser2) {
        iBrowser2->ExpandRow(target);
        // The stored selection may lie in a folder that is still to be listed, so it is put back
        // only after the last waiting one.
        if (iWaitingForList.isEmpty() && IsStoredSelectionInternally()) RestoreSelectionInternally();
    }
}

void NFileBrowser::SetZipIndicators(CFileInfoList* listing)
{
    static const char* const extensions[] = {"tar", "zip", "tgz", "gz", "tbz", "bz"};
    ForEachEntry(listing, [](FileInfoClass* entry) {
        if (entry->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_LINK)) return;
        // Only the part after the last dot counts: "a.tar.gz" is recognised by "gz". Folders and
        // links were left out above, whatever their names.
        const QString suffix = QFileInfo(DisplayName(entry)).suffix().toLower();
        for (const char* ext : extensions)
            if (suffix == QLatin1String(ext)) entry->iAttrib |= WENX_ATTR_ZIPTYPE;
    });
}

// ---- expanded folders ----

QStringList NFileBrowser::SaveExpandedItems() const
{
    QStringList names;
    for (NFileBrowserRow* row : VisibleRows())
        if (row->iExpanded) names.append(row->RelativeNamePath());
    return names;
}

void NFileBrowser::RestoreExpandedItems(const QStringList& names)
{
    // Watching is off during the loop, so the half-restored set of folders is not acted on; the
    // setter at the end turns it back on.
    iWatchingExpandedFolders = false;
    for (const QString& name : names) {
        if (iType == BT_LOCAL) {
            // The visible rows are fetched anew for each name, since a nested folder shows up only
            // after its parent was expanded. Parents must therefore come before their subfolders
            // in names.
            for (NFileBrowserRow* row : VisibleRows()) {
                if (row->RelativeNamePath() == name) {
                    if (iBrowser2)
                        iBrowser2->ExpandRow(row);
                    else {
                        row->iExpanded = true;
                        row->Children();
                    }
                    // Expanding has changed the visible rows, so the walk over the old set ends
                    // here.
                    break;
                }
            }
        } else {
            // If the first request locks the pane, the following names are queued and Unlock sends
            // them one by one.
            ListingRequest(QLatin1String(kExpandMarker) + name);
        }
    }
    setIWatchingExpandedFolders(true);
}

std::vector<std::string> NFileBrowser::ArrayOfExpandedFolders() const
{
    std::vector<std::string> paths;
    for (NFileBrowserRow* row : VisibleRows()) {
        const FileInfoClass* record = row->iItemID();
        if (row->iExpanded && record && record->iPath.Value) {
            const std::string path = record->iPath.Value;
            // A path is listed once even if several expanded rows lead to it.
            if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
        }
    }
    return paths;
}

void NFileBrowser::RefreshFileListByDocumentWithDelay(bool delay)
{
    PDelayedCalls::Perform(this, "TimerRefreshDelay:", delay ? 0.5 : 0, [this] {
        // The delegate is checked when the timer fires, as it may have been taken away since the
        // refresh was asked for.
        if (iDelegate) iDelegate->RefreshBrowser(this, true);
    });
}

// ---- locking ----

void NFileBrowser::Lock()
{
    NBrowser::Lock();
    if (iPathSelector) iPathSelector->setEnabled(false);
    if (iBackFwd) iBackFwd->SetEnabled(false);
    emit BusyChanged(true);
}

void NFileBrowser::Unlock()
{
    // The lock has to be off before the next request is sent; otherwise ListingRequest would just
    // queue it again.
    NBrowser::Unlock();
    if (!iWaitingForList.isEmpty()) {
        const QString next = iWaitingForList.takeFirst();
        // If the next listing has started, the controls stay disabled and no BusyChanged(false)
        // goes out, so a run of queued listings looks like one busy period.
        if (ListingRequest(next)) return;
    }
    if (iPathSelector) iPathSelector->setEnabled(true);
    if (iBackFwd && iButtonsEnabled) iBackFwd->SetEnabled(true);
    emit BusyChanged(false);
    // After the listing that ended has been shown.
    if (!iRenameWhenUnlocked.isEmpty()) QTimer::singleShot(0, this, [this] { RenameAskedWhileLocked(); });
}

void NFileBrowser::RenameAskedWhileLocked()
{
    if (iLocked || iRenameWhenUnlocked.isEmpty() || !iBrowser2) return; // the next unlock
    // The name is cleared before anything else can fail, so a rename is tried once and not again
    // at later unlocks.
    const QString name = std::exchange(iRenameWhenUnlocked, QString());
    NFileBrowserRow* row = GetRowNamed(name);
    const std::vector<int64_t> chosen = SelectedRowIndexes();
    // The user may have moved on while the pane was locked. The rename goes ahead only if nothing
    // is selected or the one selected row is the row in question.
    if (row == nullptr || chosen.size() > 1 || (chosen.size() == 1 && RowAtIndex(chosen.front()) != row))
        return;
    if (chosen.empty()) SelectItem(row);
    iBrowser2->RenameSelected();
}

void NFileBrowser::LockForLocal()
{
    // Sets a flag only; unlike Lock, the controls stay usable.
    iLocalCopyInProgress = true;
}

void NFileBrowser::UnlockForLocal()
{
    iLocalCopyInProgress = false;
}

// ---- history ----

void NFileBrowser::BackFwdAction(int, const NBackFwdObject& entry)
{
    if (!iDelegate) return;
    if (iType == BT_LOCAL) {
        // The expanded folders and scroll position are read after the switch, which can alter the
        // history that holds the entry, so a copy is used.
        const NBackFwdObject copy = NBackFwdObject::ObjectWithObject(entry);
        const std::optional<std::string> path =
            copy.pPath.isEmpty() ? std::nullopt : std::optional<std::string>(copy.pPath.toStdString());
        iDelegate->SwitchToVisitedLocalFolder(path, this);
        if (!copy.pExpanded.isEmpty()) {
            // Folders are expanded first, because the scroll position was taken with their rows
            // showing.
            RestoreExpandedItems(copy.pExpanded);
            SetScrollPosition(copy.iSPoint);
        }
    } else if (iType == BT_REMOTE) {
        iDelegate->SwitchToVisitedRemoteFolder(XString(entry.pPath.toUtf8().constData()), this);
    }
}
