// The panes' drops, pastes, deletes and renames handed to the document.
#include "NDocument.h"
#include "NFileBrowserPane.h"

namespace {

// The result has one item per promised row, in the same order. Nothing is filtered here, unlike
// ItemsOfRows, which leaves out rows without an entry.
SPaneItems ItemsOf(const SPromisedRows& rows)
{
    SPaneItems items;
    items.reserve(rows.size());
    for (const SPromisedRow& row : rows)
        items.push_back({row.relativePath, row.entry});
    return items;
}

// A row counts as an item only when it stands for a listed entry. No row, the root row and a row
// without an entry record all give nullopt, which the copy methods pass on as a null drop target.
// The null test must stay first, since the other two read through the pointer.
std::optional<SPaneItem> ItemOf(const NFileBrowserRow* row)
{
    if (row == nullptr || row->iRoot || row->iItemID() == nullptr) return std::nullopt;
    return SPaneItem{row->RelativePath(), *row->iItemID()};
}

// Keeps "no folder given" apart from "empty folder": nullopt stays nullopt, while "" becomes an
// engaged, empty QString.
std::optional<QString> Folder(const std::optional<std::string>& path)
{
    return path ? std::optional<QString>(QString::fromStdString(*path)) : std::nullopt;
}

} // namespace

bool NPaneLink::CopyLocalFilesToRemote(const std::vector<std::string>& paths, NFileBrowserRow* row,
                                       NFileBrowser* target, bool cut)
{
    NFileBrowserPane* pane = Bind(target);
    const std::optional<SPaneItem> drop = ItemOf(row);
    // The null test comes first, so the document is not called without a bound pane and the answer
    // is then false. &*drop points into the local optional above and is good only until this call
    // returns.
    return pane != nullptr &&
           iDocument.CopyLocalFilesToRemoteFromArray(paths, drop ? &*drop : nullptr, pane, cut);
}

int NPaneLink::QueueBatchUpload(const std::vector<std::string>& paths, const CServerInfo& server,
                                const std::string& folder, NFileBrowser* pane, std::function<void(bool)> done)
{
    NFileBrowserPane* bound = Bind(pane);
    // On this path done is dropped without being called, so the caller learns of the failure from
    // the return value alone.
    if (bound == nullptr) return kBatchFailed;
    return iDocument.QueueBatchUpload(paths, server, folder, bound, std::move(done));
}

bool NPaneLink::CopyLocalFilesToLocal(const std::vector<std::string>& paths, NFileBrowserRow* row,
                                      NFileBrowser* target, int32_t moveMode, Qt::KeyboardModifiers keys)
{
    NFileBrowserPane* pane = Bind(target);
    const std::optional<SPaneItem> drop = ItemOf(row);
    // The modifiers are reduced to two separate flags, Alt first and Control second. Alt+Shift
    // gives true, false; Shift on its own gives false, false, the same as no key.
    return pane != nullptr && iDocument.CopyLocalFilesToLocalFromArray(
                                  paths, drop ? &*drop : nullptr, pane, moveMode,
                                  (keys & Qt::AltModifier) != 0, (keys & Qt::ControlModifier) != 0);
}

bool NPaneLink::CopyRemoteFilesToLocal(NFileBrowser* source, const SPromisedRows& rows,
                                       const std::string& folder, const std::optional<std::string>& srcDir,
                                       bool cut)
{
    NFileBrowserPane* pane = Bind(source);
    // False means either that the source has no bound pane or that the document refused; the
    // caller can't tell which. An absent srcDir reaches the document as nullopt, not as an empty
    // path.
    return pane != nullptr &&
           iDocument.CopyRemoteFilesToLocal(ItemsOf(rows), pane, folder, Folder(srcDir), cut);
}

bool NPaneLink::CopyRemoteFilesToRemote(NFileBrowser* source, const SPromisedRows& rows, NFileBrowserRow* row,
                                        NFileBrowser* target, const std::optional<std::string>& srcDir,
                                        bool cut)
{
    // Both sides are bound before either is tested, so the target is bound even when the source
    // turns out to have no pane.
    NFileBrowserPane* from = Bind(source);
    NFileBrowserPane* to = Bind(target);
    const std::optional<SPaneItem> drop = ItemOf(row);
    return from != nullptr && to != nullptr &&
           iDocument.CopyRemoteFilesToRemote(from, ItemsOf(rows), drop ? &*drop : nullptr, to, Folder(srcDir),
                                             cut);
}

bool NPaneLink::CopyLocalFilesToZip(const std::vector<std::string>& paths, NFileBrowserRow* row,
                                    NFileBrowser* target)
{
    NFileBrowserPane* pane = Bind(target);
    const std::optional<SPaneItem> drop = ItemOf(row);
    return pane != nullptr && iDocument.CopyLocalFilesToZip(paths, drop ? &*drop : nullptr, pane);
}

bool NPaneLink::CopyZipFilesToPane(NFileBrowser* source, const std::vector<std::string>& members,
                                   NFileBrowser* target)
{
    NFileBrowserPane* from = Bind(source);
    NFileBrowserPane* to = Bind(target);
    // Archive members travel as plain names, not as row items, so the source pane has to go along
    // to say which listing they belong to.
    return from != nullptr && to != nullptr &&
           iDocument.CopyZipFilesToLocalRemoteFromArray(members, from, to);
}

bool NPaneLink::CopyRemoteFilesToZip(NFileBrowser* source, const SPromisedRows& rows, NFileBrowserRow* row,
                                     NFileBrowser* target)
{
    NFileBrowserPane* from = Bind(source);
    NFileBrowserPane* to = Bind(target);
    const std::optional<SPaneItem> drop = ItemOf(row);
    return from != nullptr && to != nullptr &&
           iDocument.CopyRemoteFilesToZip1(from, ItemsOf(rows), drop ? &*drop : nullptr, to);
}

void NPaneLink::DeleteRows(NFileBrowser* brws, const SPromisedRows& rows)
{
    // There is no result to report: a browser without a bound pane leaves the rows undeleted and
    // the caller is not told.
    if (NFileBrowserPane* pane = Bind(brws)) iDocument.DeleteDraggedItems(ItemsOf(rows), pane, false);
}

// Hands the document the renamed item, the new name and the other entries now visible in the
// browser. It answers false without asking the document when there is no pane or the row is not an
// entry.
bool NPaneLink::ItemNameHasChanged(NFileBrowser* brws, NFileBrowserRow* row, const std::string& name)
{
    NFileBrowserPane* pane = Bind(brws);
    const std::optional<SPaneItem> item = ItemOf(row);
    if (pane == nullptr || !item) return false;
    SPaneItems shown;
    // The renamed row is left out by comparing pointers, not names. With rows a, b and c visible
    // and b renamed, shown holds a and c. Entries that are not visible are missing from the list.
    for (NFileBrowserRow* visible : brws->VisibleRows())
        if (const std::optional<SPaneItem> other = ItemOf(visible); other && visible != row)
            shown.push_back(*other);
    return iDocument.ItemNameHasChanged(pane, *item, QString::fromStdString(name), shown);
}

// The result can be shorter than rows, since rows that are not entries are skipped. Don't pair the
// two lists by index.
SPaneItems NPaneLink::ItemsOfRows(const std::vector<NFileBrowserRow*>& rows)
{
    SPaneItems items;
    for (const NFileBrowserRow* row : rows)
        if (std::optional<SPaneItem> item = ItemOf(row)) items.push_back(std::move(*item));
    return items;
}

void NPaneLink::DoubleClickRow(NFileBrowser* brws, NFileBrowserRow* row, uint32_t keyMod)
{
    NFileBrowserPane* pane = PaneOf(brws);
    const std::optional<SPaneItem> item = ItemOf(row);
    if (pane == nullptr || !item) return;
    SPaneItems selection;
    // The selection is gathered apart from the clicked item, which is passed on even if it is not
    // selected. RowAtIndex may give null here, because ItemOf turns that into nullopt.
    for (int64_t index : brws->SelectedRowIndexes())
        if (const std::optional<SPaneItem> chosen = ItemOf(brws->RowAtIndex(index)))
            selection.push_back(*chosen);
    iDocument.DoubleClick(pane, *item, keyMod, selection);
}
