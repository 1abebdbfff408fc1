// The Encrypt command of the connection window.
#include "EnablingRules.h"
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
    // Both lists are filled from the same rows: items carry path and attributes to the document,
    // records serve the test that picks the flag.
    std::vector<SEncItem> items;
    ChosenEntries records;
    for (const NFileBrowserRow* row : view->ChosenRows(contextMenu)) {
        const FileInfoClass* record = row ? row->iItemID() : nullptr;
        if (record == nullptr || record->iPath.GetLength() == 0) continue;
        items.push_back({record->iPath.Value, record->iAttrib});
        records.push_back(record);
    }
    if (items.empty()) return;
    // One flag covers the whole batch: it is false when AllEncryptedFiles holds for the kept
    // records, and true otherwise.
    iDocument->Encrypt(Bind(view), !AllEncryptedFiles(records), items, iWindow.data());
}
