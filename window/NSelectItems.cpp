/*
 * Maps a command tag to a selection operation on a file pane. The two pattern commands first open
 * a sheet that offers LastSel, and its callback ends in SelectGroup, which applies the pattern and
 * stores it for the next sheet.
 */
#include "window/NSelectItems.h"

#include <QPointer>

#include "browser/NFileBrowser.h"
#include "platform/foundation/Localization.h"
#include "services/NPrefs.h"
#include "services/NWindowSheets.h"
#include "NFormat.h"

namespace {
} // namespace

QString NSelectItems::LastSel()
{
    NPrefs* prefs = NPrefs::Shared();
    const std::optional<std::string> last = prefs ? prefs->LastSel() : std::nullopt;
    return last ? QString::fromStdString(*last) : QStringLiteral("*");
}

void NSelectItems::SelectItems(int tag, NFileBrowser* pane, NWindowSheets* sheets)
{
    if (!pane) return;
    switch (tag) {
    case kSelect:
    case kDeselect: {
        if (!sheets) return;
        const bool select = tag == kSelect;
        // The sheet's answer comes later, when the pane may be gone. QPointer then yields null and
        // SelectGroup returns without touching it.
        QPointer<NFileBrowser> target(pane);
        sheets->ShowEntry(L(select ? "ExpandSel" : "ShrinkSel"), L("WldCrdTip"), LastSel(),
                          [target, select](int code, const QString& pattern) {
                              SelectGroup(code, target, pattern, select);
                          });
        break;
    }
    case kSelectAll:
        pane->SelectAll();
        break;
    case kUnselectAll:
        pane->UnselectAll();
        break;
    case kInvert:
        pane->InvertSelection();
        break;
    case kCollapse:
        pane->CollapseFolders();
        break;
    default:
        break;
    }
}

void NSelectItems::SelectGroup(int code, NFileBrowser* pane, const QString& pattern, bool select)
{
    // A code other than 1 leaves both the selection and the remembered pattern as they were.
    if (code != 1 || !pane) return;
    pane->SelectGroup(pattern, select);
    if (NPrefs* prefs = NPrefs::Shared()) prefs->SetLastSel(pattern.toStdString());
}
