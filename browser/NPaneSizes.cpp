// Folder sizes in a pane's rows: sizes the document counted or the server
// reported, written into the shown rows.
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"

void NFileBrowser::ChangeSizeOfItem(NFileBrowserRow* row, uint64_t size, int64_t index)
{
    if (row == nullptr)
        return;
    row->iSize = ConvertSize(size);
    if (FileInfoClass* record = row->iItemID())
        record->iSize = size;
    if (index < 0)
        index = GetRowIndexNamed(row->RelativePath());
    if (index >= 0)
        RefreshRow(index);
    SetPlacardInfo();
}

bool NFileBrowser::ChangeSizeItem(const QString& relativePath, uint64_t size)
{
    NFileBrowserRow* row = GetRowNamed(relativePath);
    if (row == nullptr)
        return false;
    ChangeSizeOfItem(row, size, -1);
    return true;
}
