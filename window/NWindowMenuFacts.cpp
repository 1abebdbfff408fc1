// The facts of a connection window that menu validation reads.
#include "window/NWindowDocument.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QToolButton>

#include "CommandTable.h"
#include "ProtocolTable.h"
#include "MenuValidation.h"
#include "MyDocumentController.h"
#include "NZIP.h"
#include "browser/NBackFwd.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NTypeHeadOutline.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "document/PaneItems.h"
#include "services/NPrefs.h"
#include "window/NTabs.h"

namespace {

// A null pane is neither remote nor local, so IsLocal is not the opposite of IsRemote and callers
// may pass a side that has no pane.
bool IsRemote(const NFileBrowser* pane)
{
    return pane && pane->Type() == BT_REMOTE;
}

bool IsLocal(const NFileBrowser* pane)
{
    return pane && pane->Type() == BT_LOCAL;
}

ChosenEntries SelectedEntries(NFileBrowser* pane)
{
    ChosenEntries entries;
    if (pane == nullptr) return entries;
    for (int64_t index : pane->SelectedRowIndexes()) {
        NFileBrowserRow* row = pane->RowAtIndex(index);
        // A missing row still adds a null, which keeps one element for each selected index.
        // Readers of the list must expect null entries.
        entries.push_back(row ? row->iItemID() : nullptr);
    }
    return entries;
}

bool Enabled(const QToolButton* button)
{
    return button && button->isEnabled();
}

bool AnyRemotePaneInSomeWindow()
{
    // Documents that are not connection windows fail the cast and are passed over, as are those
    // without a window controller.
    for (MyDocument* doc : MyDocumentController::Shared().documents())
        if (auto* window = dynamic_cast<NWindowDocument*>(doc); window && window->WC())
            if (window->WC()->AreThereAnyRemoteBrowsers()) return true;
    return false;
}

} // namespace

SCompareResult NWindowDocument::ComparePair(NFileBrowser* pane, bool wantPaths)
{
    // Without a pane or a window the default result is returned.
    NFileBrowserPane* side = pane && iWindow ? Bind(pane) : nullptr;
    if (side == nullptr) return {};
    // The opposite side is found by elimination: when side 1 shows the pane it is side 2,
    // otherwise side 1.
    NFileBrowser* opposite = iWindow->ActiveBrowser(iWindow->ActiveBrowser(1) == pane ? 2 : 1);
    NFileBrowserPane* other = opposite ? Bind(opposite) : nullptr;
    // The opposite facts live in a local because their address goes into the call below. Without
    // an opposite pane that call gets a null pointer and an empty selection.
    const SPaneFacts oppositeFacts = other ? iDocument->FactsOf(other) : SPaneFacts{};
    return CompareFunctionFor(iDocument->FactsOf(side), SelectedEntries(pane),
                              other ? &oppositeFacts : nullptr, SelectedEntries(opposite), wantPaths);
}

SMenuFacts NWindowDocument::MenuFacts()
{
    return MenuFactsOf(iWindow ? iWindow->SelectedBrowser() : nullptr, false);
}

SMenuFacts NWindowDocument::ContextMenuFacts(NFileBrowser* pane)
{
    return MenuFactsOf(pane, true);
}

SMenuFacts NWindowDocument::MenuFactsOf(NFileBrowser* pane, bool contextItem)
{
    SMenuFacts facts;
    // Only hasPane is set here. The other facts keep their defaults, so a reader has to look at
    // hasPane first.
    if (!pane || !iWindow) {
        facts.hasPane = false;
        return facts;
    }
    NFileBrowserPane* side = Bind(pane);
    NFileBrowser* opposite = iWindow->ActiveBrowser(iWindow->ActiveBrowser(1) == pane ? 2 : 1);

    facts.pane = iDocument->FactsOf(side);
    facts.hasServerRecord = IsRemote(pane);
    facts.busy = pane->LockedForLocal();
    facts.remotePath = side->iRemotePath.toStdString();
    // The bucket root is a matter of three conditions together: a remote pane, a protocol whose
    // capabilities put buckets at the root, and a path of exactly "/".
    facts.s3AtRoot = IsRemote(pane) && CapabilitiesOf(side->iConnectInfo.iProtocol).bucketsAtRoot &&
                     facts.remotePath == "/";

    // A context item acts on the rows its menu was opened on.
    facts.contextItem = contextItem;
    std::vector<NFileBrowserRow*> chosen;
    if (contextItem && pane->Browser())
        chosen = pane->Browser()->IndexesToProcessForContextMenu();
    else
        for (int64_t index : pane->SelectedRowIndexes())
            chosen.push_back(pane->RowAtIndex(index));
    // Two lists are built from the chosen rows. facts.rows takes an element for each row, null
    // when there is no entry, while items leaves out missing rows but keeps a row without an
    // entry, as an empty optional. Their lengths can therefore differ, so they must not be matched
    // by index.
    SPaneItems items;
    for (NFileBrowserRow* row : chosen) {
        FileInfoClass* entry = row ? row->iItemID() : nullptr;
        facts.rows.push_back(entry);
        if (row)
            items.push_back(
                {row->RelativePath(), entry ? std::optional<FileInfoClass>(*entry) : std::nullopt});
    }
    // The archive tool's facts: the kind of the archive shown (members can
    // be removed from a zip), and whether it knows the single row's kind.
    if (facts.pane.showsArchive && side->iZip) facts.zipKind = side->iZip->Type();
    // The archive kind is judged from the display name alone, and only for a single row with an
    // entry. With two rows chosen unpackKnown keeps its default.
    if (facts.rows.size() == 1 && facts.rows.front() != nullptr)
        facts.unpackKnown =
            NZIP::ZipType(QString::fromStdU16String(facts.rows.front()->DisplayName().Text())) > 0;
    facts.rowCount = pane->NumberOfRows();
    facts.allSelected = pane->AreAllSelected();
    facts.openFile = iDocument->DetermineOpenFile(side, items);
    facts.deleteFunction = DetermineDeleteFunctionFor(&facts.pane, facts.rows, NDocument::VolumeProbe());

    facts.leftRemote = IsRemote(iWindow->ActiveBrowser(1));
    facts.rightRemote = IsRemote(iWindow->ActiveBrowser(2));
    facts.oppositeRemote = IsRemote(opposite);
    facts.oppositeLocal = IsLocal(opposite);
    facts.anyRemoteBrowsers = AnyRemotePaneInSomeWindow();
    // A preference that is not set becomes an empty string. Without a preferences object the field
    // keeps its default.
    if (NPrefs* prefs = NPrefs::Shared()) facts.defDownPath = prefs->DefDownPath().value_or("");

    // The record concerned: the pane's for a remote pane, else the opposite pane's.
    const CServerInfo* record = IsRemote(pane)       ? &side->iConnectInfo
                                : IsRemote(opposite) ? &Bind(opposite)->iConnectInfo
                                                     : nullptr;
    // The web address counts only for the pane's own connection, whereas the address book object
    // below may come from the opposite pane's record.
    facts.hasHttpUrl = IsRemote(pane) && side->iConnectInfo.iHttpUrl.GetLength() > 0;
    facts.recordHasABObject = record && record->GetABObject() != nullptr;

    // The Up button and the tab count are reached through the view, so both facts keep their
    // defaults when the pane is not the selected tab of either side.
    for (NTabs* tabs : {iWindow->iLTab(), iWindow->iRTab()})
        if (NBrowserView* view = tabs->SelectedTab(); view && view->FBrowser() == pane) {
            facts.upEnabled = Enabled(view->UpButton());
            facts.canDragTabs = tabs->Count() > 1;
        }
    if (pane->iBackFwd) {
        facts.backEnabled = Enabled(pane->iBackFwd->iBack());
        facts.forwardEnabled = Enabled(pane->iBackFwd->iFwd());
    }
    facts.hasCurrentFolder = pane->iCurrentPathString().has_value() && !pane->iCurrentPathString()->empty();
    facts.synchroBrowsing = iDocument->iSynchroBrowsing;
    // The clipboard is read once, so the three answers below are judged against the same contents.
    // They use the number of chosen rows, which for a context menu may differ from the selection.
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    facts.canCut = pane->ValidateClipboardAction(Selector::kCut, chosen.size(), clipboard, nullptr);
    facts.canCopy = pane->ValidateClipboardAction(Selector::kCopy, chosen.size(), clipboard, nullptr);
    facts.canPaste = pane->ValidateClipboardAction(Selector::kPaste, chosen.size(), clipboard, nullptr);
    // Only the possibility is needed here, so no paths are asked for.
    facts.comparable = ComparePair(pane, false).possible;
    return facts;
}
