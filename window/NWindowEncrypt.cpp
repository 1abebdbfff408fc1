// The Encrypt command of the connection window.
#include "NDocument.h"
#include "NEncrypt.h"
#include "NFileBrowserPane.h"
#include "NWindowDocument.h"
#include "browser/NFileBrowser.h"
#include "window/WndController.h"

void NWindowDocument::Encrypt(bool contextMenu)
{
    NFileBrowser* view = iWindow ? iWindow->SelectedBrowser() : nullptr;
    if (view == nullptr || view->Type() != BT_LOCAL || !iDocument) return;
    std::vector<SEncItem> items;
    bool allEncrypted = true;
    for (const NFileBrowserRow* row : view->ChosenRows(contextMenu)) {
        const FileInfoClass* record = row ? row->iItemID() : nullptr;
        if (record == nullptr || record->iPath.GetLength() == 0) continue;
        const std::string path(record->iPath.Value);
        items.push_back({path, record->iAttrib});
        allEncrypted = allEncrypted && path.size() > 4 && path.compare(path.size() - 4, 4, ".enc") == 0;
    }
    if (items.empty()) return;
    iDocument->Encrypt(Bind(view), !allEncrypted, items, iWindow.data());
}
