// Copy to the other side: the selected items of a pane go to its opposite
// pane by the kinds of the two panes (local, archive, remote).
#include "NDocument.h"
#include "NFileBrowserPane.h"

namespace {

// Leaves out "..", missing rows and rows without an entry record. UpDownCopy relies on this when
// it reads through iItemID() without a test of its own.
std::vector<NFileBrowserRow*> SelectedRows(NFileBrowser* view)
{
    std::vector<NFileBrowserRow*> rows;
    for (int64_t index : view->SelectedRowIndexes())
        if (NFileBrowserRow* row = view->RowAtIndex(index); row && row->iName != ".." && row->iItemID())
            rows.push_back(row);
    return rows;
}

} // namespace

bool NPaneLink::UpDownCopy(NFileBrowser* brws)
{
    NFileBrowserPane* pane = Bind(brws);
    // The cast gives null both when there is no opposite browser and when it is not an
    // NFileBrowserPane, so one test below covers an unbound pane as well.
    auto* opposite = pane ? dynamic_cast<NFileBrowserPane*>(pane->iOppositeBrowser) : nullptr;
    if (opposite == nullptr) return false;
    const std::vector<NFileBrowserRow*> rows = SelectedRows(brws);
    if (rows.empty()) return false;
    if (pane->Type() == BT_LOCAL) {
        // A pane listing an archive also has type BT_LOCAL, so this is asked before any paths are
        // collected; otherwise members would be treated as files on disk.
        if (pane->ContainsZipListing()) {
            std::vector<std::string> members;
            for (const NFileBrowserRow* row : rows) {
                const FileInfoClass* entry = row->iItemID();
                if (entry->iName.GetLength() == 0) continue;
                std::string name = entry->iName.Value;
                // A folder member is named with a closing slash, as zip archives name directories:
                // "docs" becomes "docs/", while the file "a.txt" stays as it is.
                if ((entry->iAttrib & WENX_ATTR_FOLDER) != 0) name += '/';
                members.push_back(name);
            }
            return !members.empty() && iDocument.CopyZipFilesToLocalRemoteFromArray(members, pane, opposite);
        }
        std::vector<std::string> paths;
        for (const NFileBrowserRow* row : rows)
            if (row->iItemID()->iPath.GetLength() > 0) paths.push_back(row->iItemID()->iPath.Value);
        // Entries without a path were skipped above, so a non-empty selection can still leave
        // nothing to copy.
        if (paths.empty()) return false;
        if (opposite->Type() == BT_LOCAL) {
            if (opposite->ContainsZipListing())
                return iDocument.CopyLocalFilesToZip(paths, nullptr, opposite);
            // A null drop item means no row was aimed at. Move mode 0 and two false flags match a
            // drop made without Alt or Control.
            return iDocument.CopyLocalFilesToLocalFromArray(paths, nullptr, opposite, 0, false, false);
        }
        if (opposite->Type() == BT_REMOTE)
            return iDocument.CopyLocalFilesToRemoteFromArray(paths, nullptr, opposite, false);
        return false;
    }
    if (pane->Type() != BT_REMOTE) return false;
    const SPaneItems items = ItemsOfRows(rows);
    if (opposite->Type() == BT_LOCAL && !opposite->ContainsZipListing()) {
        // Without a folder to land in, nothing happens.
        if (opposite->iCurrentPathString.isEmpty()) return false;
        return iDocument.CopyRemoteFilesToLocal(items, pane, opposite->iCurrentPathString.toStdString());
    }
    // A local opposite pane that gets this far is listing an archive, since the branch above
    // returned for the plain folder case.
    if (opposite->Type() == BT_LOCAL) return iDocument.CopyRemoteFilesToZip1(pane, items, nullptr, opposite);
    if (opposite->Type() == BT_REMOTE)
        return iDocument.CopyRemoteFilesToRemote(pane, items, nullptr, opposite);
    return false;
}
