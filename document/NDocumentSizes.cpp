// Folder sizes reported by a pane's client.
#include "NDocument.h"

void NDocument::ShowFolderSizes(NDocumentPane* brws, const CFileInfoList* list)
{
    if (brws == nullptr || list == nullptr || !HasPane(brws)) return;
    CFileInfoList copy(*list); // the reading cursor is the list's own
    FileInfoClass* entry = nullptr;
    int32_t index = 0;
    while (copy.GetNext(&entry, &index)) {
        if (entry == nullptr || (entry->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_LINK)) == 0) continue;
        const QString name = entry->HasDisplayName() ? QString::fromStdU16String(entry->DisplayName().Text())
                                                     : DisplayFromServer(brws, entry->iName.Value);
        brws->ChangeSizeItem(name, entry->iSize);
    }
}
