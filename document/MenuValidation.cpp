/*
 * Turns an action selector, a menu tag and a snapshot of the window into one answer: enabled or
 * not, with a title, icon or check mark where the rule sets one. ValidateMenuAction settles the
 * case without a pane first, then walks a chain of comparisons in which the first matching
 * selector returns. The helpers above it hold the rules too long for one line and the pane tests
 * that several rules share. No facts are kept between calls, so an answer is as fresh as the facts
 * passed in.
 */
#include "MenuValidation.h"

#include "CommandTable.h"
#include "ProtocolTable.h"
#include "FileInfoClass.h"

namespace {

constexpr int32_t kRemote = 1;
constexpr int32_t kLocal = 2;

bool Remote(const SMenuFacts& f)
{
    return f.pane.type == kRemote;
}
bool Local(const SMenuFacts& f)
{
    return f.pane.type == kLocal;
}
bool Archive(const SMenuFacts& f)
{
    return f.pane.showsArchive;
}
// What the pane's server can do; a pane without a server record is no
// special server.
const SCapabilities& Can(const SMenuFacts& f)
{
    // Static because a reference to it is returned and must outlive the call.
    static const SCapabilities none{};
    return f.hasServerRecord ? CapabilitiesOf(f.pane.protocol) : none;
}
bool Videos(const SMenuFacts& f)
{
    return Can(f).videos;
}
bool SignedLinks(const SMenuFacts& f)
{
    return Can(f).webLink == EWebLink::Signed;
}
// The pane's server copies files beside themselves (Duplicate).
bool DuplicatesOnServer(const SMenuFacts& f)
{
    const SProtocol* row = f.hasServerRecord ? FindProtocol(f.pane.protocol) : nullptr;
    return row != nullptr && row->duplicates;
}
int64_t Count(const SMenuFacts& f)
{
    // Signed, to compare with rowCount without mixing signed and unsigned values.
    return static_cast<int64_t>(f.rows.size());
}

SMenuAnswer Enabled(bool on, const char* title = nullptr, const char* icon = nullptr)
{
    SMenuAnswer a;
    a.enabled = on;
    a.titleKey = title;
    a.icon = icon;
    return a;
}

bool ViewRule(const std::string& action, int tag, const SMenuFacts& f)
{
    // An edit item with a tag other than 4 asks the shared rule without checkSelection; tag 4, the
    // viewer and the hex editor ask with it.
    const bool existing = tag == 4 || action == Selector::kViewFile || action == Selector::kHexEdit;
    bool on = DetermineViewFunctionFor(&f.pane, existing, action == Selector::kViewFile, f.rows);
    if (on && f.s3AtRoot) on = false;
    return on && !Videos(f);
}

SMenuAnswer Delete(const SMenuFacts& f)
{
    if (Videos(f)) return Enabled(false);
    // Inside an archive deleteFunction is not consulted: the listing's kind and at least one
    // chosen row decide.
    if (Archive(f)) return Enabled(f.zipKind == 4 && Count(f) > 0, "MenuDelete", "Mdelete");
    // The two halves of the code are read separately: 0x01 gives an enabled Delete, while 0xF2
    // gives a disabled item that still takes the Eject title and icon.
    SMenuAnswer a = Enabled((f.deleteFunction & 0xF0) == 0);
    if ((f.deleteFunction & 0x0F) == 1) {
        a.titleKey = "MenuDelete";
        a.icon = "Mdelete";
    } else if ((f.deleteFunction & 0x0F) == 2) {
        a.titleKey = "MenuEject";
        a.icon = "Meject";
    }
    return a;
}

SMenuAnswer UploadDownload(const SMenuFacts& f)
{
    const bool remote = Remote(f);
    // Both directions need a chosen row outside an archive. A remote pane then needs a download
    // folder, a local pane needs a remote pane somewhere to send to.
    bool on = !Archive(f) && Count(f) > 0;
    if (on && remote)
        on = !f.defDownPath.empty() && !Videos(f);
    else if (on)
        on = f.anyRemoteBrowsers;
    SMenuAnswer a = Enabled(on, remote ? "MenuDownload" : "MenuUploadTo", remote ? "Mdownload" : "Mupload");
    // The submenu goes with an enabled upload; a disabled item or a download gets none.
    a.upDownSubmenu = on && !remote;
    return a;
}

SMenuAnswer MakeDuplicate(const SMenuFacts& f)
{
    if (Remote(f)) {
        if (!DuplicatesOnServer(f) || f.rows.empty()) return Enabled(false);
        // One entry with a nonzero attribute refuses the whole selection, while a null entry is
        // passed over and does not count against it.
        for (const FileInfoClass* entry : f.rows)
            if (entry != nullptr && entry->iAttrib != 0) return Enabled(false);
        return Enabled(true);
    }
    return Enabled(!Archive(f) && Count(f) > 0);
}

SMenuAnswer Unpack(const SMenuFacts& f)
{
    // The size is tested before front() is called, which is undefined on an empty vector.
    if (f.busy || f.rows.size() != 1 || f.rows.front() == nullptr) return Enabled(false);
    const FileInfoClass* entry = f.rows.front();
    return Enabled(!IsUpDirEntry(entry) && (entry->iAttrib & WENX_ATTR_PACKED) == 0 && f.unpackKnown);
}

SMenuAnswer GoToFolder(int tag, const SMenuFacts& f)
{
    switch (tag) {
    case 1:
        return Enabled(f.upEnabled);
    case 2:
        // The title follows the pane type even when the item is disabled.
        return Enabled(f.upEnabled, Local(f) ? "CompCombo" : "RootFoldName");
    case 4:
    case 5:
    case 6:
    case 7:
    case 10:
        return Enabled(Local(f));
    case 100:
        return Enabled(f.backEnabled);
    case 101:
        return Enabled(f.forwardEnabled);
    default:
        return Enabled(true);
    }
}

SMenuAnswer SelectItems(int tag, const SMenuFacts& f)
{
    // A context menu's rows need not be the selection, so they are counted against the list: 3 of
    // 5 rows leaves the item enabled, 5 of 5 disables it.
    if (tag == 1 || tag == 3) return Enabled(f.contextItem ? Count(f) < f.rowCount : !f.allSelected);
    if (tag == 2 || tag == 4) return Enabled(Count(f) > 0);
    return Enabled(true);
}

SMenuAnswer DefaultFolder(int tag, const SMenuFacts& f)
{
    // Two local panes refuse every tag, two remote panes refuse tag 3 alone; what remains depends
    // on the address book.
    const bool bothLocal = Local(f) && f.oppositeLocal;
    const bool bothRemote = Remote(f) && f.oppositeRemote;
    if (bothLocal || (bothRemote && tag == 3)) return Enabled(false);
    return Enabled(f.recordHasABObject);
}

} // namespace

SMenuAnswer ValidateMenuAction(const std::string& action, int tag, const SMenuFacts& f)
{
    // This has to come before the pane is read: SPaneFacts starts as type 2, so a missing pane
    // would pass for a local one in the rules below.
    if (!f.hasPane) {
        if (f.queueHasFocus) return Enabled(true); // the transfer queue answers for its own items
        return Enabled(action == Selector::kShowTrace || action == Selector::kShowTM);
    }
    const bool remote = Remote(f);
    const bool local = Local(f);
    const bool archive = Archive(f);
    const bool anyFile = AnyFileSelectedOtherThenUpDir(f.rows);

    if (action == Selector::kDisconnectFtp) return Enabled(f.leftRemote || f.rightRemote);
    if (action == Selector::kQuickConnect) return Enabled(!f.busy);
    if (action == Selector::kNewFolder) {
        if (archive) return Enabled(false);
        // The bucket test picks the title only. It holds at the path "/" exactly, so one folder
        // further down the item is named for a folder again.
        const bool bucket = remote && Can(f).bucketsAtRoot && f.remotePath == "/";
        return Enabled(DetermineNewFolderFunctionFor(&f.pane), bucket ? "NewBucket1" : "NewFolder1");
    }
    if (action == Selector::kBBEdit) {
        SMenuAnswer a = Enabled(!archive && ViewRule(action, tag, f));
        // Tag 4 gets its title and icon whether or not the item is enabled.
        if (tag == 4) {
            a.titleKey = "EditWith0";
            a.icon = "Medit";
        }
        return a;
    }
    // Unlike edit and hex edit, the viewer is not refused here for an archive listing.
    if (action == Selector::kViewFile) return Enabled(ViewRule(action, tag, f));
    if (action == Selector::kHexEdit) return Enabled(!archive && ViewRule(action, tag, f));
    if (action == Selector::kCreateDroplet) return Enabled(remote && Count(f) == 1);
    if (action == Selector::kOpenFile) return Enabled(!Videos(f) && f.openFile);
    if (action == Selector::kDuplicateBrowser) return Enabled(!(local && archive));
    if (action == Selector::kSynchroBrowse) {
        SMenuAnswer a = Enabled(remote || f.oppositeRemote);
        a.checked = f.synchroBrowsing;
        return a;
    }
    if (action == Selector::kDeleteItem) return Delete(f);
    if (action == Selector::kRenameItem)
        return Enabled(!archive && !(remote && !Can(f).renames) &&
                       DetermineRenameFunctionFor(&f.pane, true, f.rows));
    if (action == Selector::kMakeDuplicate) return MakeDuplicate(f);
    if (action == Selector::kUploadDownload) return UploadDownload(f);
    if (action == Selector::kSelectItems) return SelectItems(tag, f);
    // Local means type 2 alone, so a search pane (3 or 4) passes. A remote pane is refused when
    // its record's protocol does not speak FTP.
    if (action == Selector::kRawCommand)
        return Enabled(!local && !(remote && f.hasServerRecord && !ProtocolRow(f.pane.protocol).speaksFtp));
    if (action == Selector::kFindFile) return Enabled(!(remote && Videos(f)));
    if (action == Selector::kShowHL) return Enabled(true);
    if (action == Selector::kShowFileListing) return Enabled(!(local && !f.hasCurrentFolder));
    if (action == Selector::kGoToFolder) return GoToFolder(tag, f);
    if (action == Selector::kCalcDirSize) return Enabled(DetermineCalcFunctionFor(&f.pane, f.rows));
    if (action == Selector::kShowInFinder) return Enabled(local && Count(f) > 0 && !archive);
    if (action == Selector::kDefaultFolder) return DefaultFolder(tag, f);
    if (action == Selector::kOpenInBrowser) {
        if (local) return Enabled(anyFile);
        if (remote) return Enabled(!SignedLinks(f) && f.hasHttpUrl && anyFile);
        return Enabled(false);
    }
    if (action == Selector::kGetInfo) return Enabled(!archive && !f.s3AtRoot && anyFile);
    if (action == Selector::kCopyPath) {
        // Tags other than 1 leave the title null, and so unchanged.
        const char* title = nullptr;
        if (tag == 1)
            title = remote && SignedLinks(f) ? "HttpAuthUrl" : (remote ? "HttpUrl" : "MenuCopyFileUrl");
        // A server with signed links needs no HTTP address in its record; other remote servers do.
        const bool on = !(remote && !SignedLinks(f) && !f.hasHttpUrl) && anyFile;
        return Enabled(on, title);
    }
    if (action == Selector::kDownloadFileOrFolder)
        return Enabled(remote && f.hasServerRecord && Can(f).downloadByPath);
    if (action == Selector::kAddToTM) {
        // The up entry alone is not enough, but together with another row it passes. The count is
        // checked first, so front() has an element to return.
        if (remote) return Enabled(Count(f) > 0 && !(Count(f) == 1 && IsUpDirEntry(f.rows.front())));
        if (local) return Enabled(!archive && anyFile);
        return Enabled(false);
    }
    if (action == Selector::kPack) return Enabled(local && !archive && !f.busy && anyFile);
    if (action == Selector::kUnpack) return Unpack(f);
    // The title is chosen from the rows even when the pane refuses the command.
    if (action == Selector::kEncrypt)
        return Enabled(local && !archive && !f.busy && OnlyFilesSelected(f.rows),
                       AllEncryptedFiles(f.rows) ? "MnDecrypt" : "MnEncrypt");
    if (action == Selector::kMakeVF) return Enabled(remote && !f.s3AtRoot);
    if (action == Selector::kMakeAlias)
        return Enabled(DetermineAliasFunctionFor(&f.pane, f.rows),
                       remote && SignedLinks(f) ? "HttpAuthUrl" : "MakeAlias");
    if (action == Selector::kNewTab) return Enabled(!f.droplet);
    if (action == Selector::kBurnFiles) return Enabled(local);
    if (action == Selector::kCompareFiles) return Enabled(f.comparable);
    if (action == Selector::kChangeTab) return Enabled(f.canDragTabs);
    if (action == Selector::kSendMailWithLink) return Enabled(CanSendLinkBeEnabled(&f.pane, f.rows));
    if (action == Selector::kCut) return Enabled(f.canCut);
    if (action == Selector::kCopy) return Enabled(f.canCopy);
    if (action == Selector::kPaste) return Enabled(f.canPaste);
    // A selector without a rule above ends here enabled, so a new action that must be refused at
    // times needs its own line.
    return Enabled(true);
}
