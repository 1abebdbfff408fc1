// Shared transfer walks: the first round of existence questions of downloads
// and uploads, the total size of a download list and the recursive
// permission walk.
#include "EngineUtils.h"
#include "ftp/ROzoClient.h"

#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "CUserAnswers.h"
#include "DBOfflineBrowser.h"
#include "EngineBridges.h"
#include "FileSystemHelpers.h"
#include "OverwriteQuestion.h"
#include "PortOwner.h"
#include "TextConversion.h"
#include "TransferWalkHelpers.h"

namespace {

// Size in bytes of the buffer that CheckUploadConflicts converts an item's name into.
// TransferEntry gets only the pointer to that buffer and may leave another name in it, so a new
// size has to suit that call as well.
constexpr int kRemoteNameSize = 4096;
// Deepest remote folder nesting the size walk enters. Together with the set
// of folders being walked it keeps a link loop on the server from running
// for ever.
constexpr int kMaxRemoteDepth = 64;

bool IsDotDot(const XString& name)
{
    return name == "..";
}

// The entry at index i of a list; null when there is none.
FileInfoClass* EntryAt(CFileInfoList& list, int32_t i)
{
    FileInfoClass* entry = nullptr;
    // GetNext works on a copy of the index, so a change it makes there cannot move the caller's
    // loop counter.
    int32_t at = i;
    return list.GetNext(&entry, &at) ? entry : nullptr;
}

// Prefers the display name, which a rename in CheckDownloadConflicts sets; without one, or with an
// empty one, the raw name is converted instead.
CString DisplayNameOf(ROzoClient& client, const FileInfoClass& entry)
{
    if (entry.HasDisplayName() && !entry.DisplayName().IsEmpty()) return entry.DisplayName();
    return client.MakeCFString(entry.iName.Value);
}

// After the walks: removes the skipped items and gives the walk's result by
// the list's size at the start (header included).
int32_t RemoveSkippedItems(ROzoClient& client, CFileInfoList* list, int32_t startCount,
                           EFtpErrors sizesMessage)
{
    // The entries are gathered first and removed afterwards, because a removal inside the index
    // loop would change the positions the loop still has to visit.
    std::vector<FileInfoClass*> skipped;
    for (int32_t i = 1; i < list->GetCount(); ++i) {
        FileInfoClass* entry = EntryAt(*list, i);
        if (entry != nullptr && (entry->iAttrib & WENX_ATTR_SKIP) != 0) skipped.push_back(entry);
    }
    for (FileInfoClass* e : skipped)
        list->Remove(e);
    const int32_t removed = static_cast<int32_t>(skipped.size());
    // The header takes one place, so a count of 2 means a single item. The result is 1 when
    // something is left to transfer and 2 when nothing is.
    if (startCount == 2) return removed > 0 ? 2 : 1;
    if (startCount >= 3) {
        // A startCount of 4 means three items: with three removed, 3 >= 3 holds, the user gets the
        // message and the result is 2; with two removed the result is 1. The answer to this
        // message changes nothing.
        if (removed >= startCount - 1) {
            client.Ask({sizesMessage, WENX_BUTTONS_YES_CANCEL, list});
            client.iLastError = FtpNoErr;
            return 2;
        }
        return 1;
    }
    return 1;
}

} // namespace

// ---------------------------------------------------------------- download conflicts

int32_t ROzoClient::CheckDownloadConflicts(CFileInfoList* list)
{
    // Settles each item whose local target exists and leaves the decision as a flag in its
    // iAttrib. The result is 0 after an abort or a cancel, 1 to go on, 2 when no item is left, and
    // -1 when CheckRestSupport fails.
    if (list == nullptr || list->GetCount() < 1) return 1;
    const int32_t startCount = list->GetCount();
    FileInfoClass* header = EntryAt(*list, 0);
    CUserAnswers& answers = CUserAnswers::Shared();

    for (int32_t i = 1; i < list->GetCount(); ++i) {
        if (IsAborted()) return 0;
        FileInfoClass* entry = EntryAt(*list, i);
        if (entry == nullptr) break;
        if (IsDotDot(entry->iName)) continue;

        const CString display = DisplayNameOf(*this, *entry);
        std::string target;
        // A header path is the destination folder, so "/tmp/in" and "a.txt" give "/tmp/in/a.txt",
        // with a slash added only when missing. Without it the entry's own path is taken as the
        // full target; with neither, there is nothing to test.
        if (header != nullptr && header->iPath.GetLength() > 0) {
            target = header->iPath.Value;
            if (target.back() != '/') target += '/';
            target += PStringToUTF8(display.Get());
        } else if (entry->iPath.GetLength() > 0) {
            target = entry->iPath.Value;
        } else {
            continue;
        }
        struct stat st {};
        // lstat looks at a link itself, so even a link whose target is gone counts as an existing
        // item. A link is not a folder here, and its size below is 0.
        if (lstat(target.c_str(), &st) != 0) continue;
        const bool localFolder = S_ISDIR(st.st_mode);
        const bool remoteFolder = (entry->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_BUCKET)) != 0;
        const uint64_t localSize = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
        const UTCDateTime localDate = UnixTimeToUTCDateTime(st.st_mtime);

        auto record = MakeOverwriteRecord(display, entry->iSize, localSize, entry->iTime, localDate, 1);
        if (!record) continue;

        int32_t answer = 0;
        // A standing "all" answer to either question, folder or file, serves for both kinds and
        // saves the question. Skip is tested before replace, so it wins if both are stored.
        if (answers.GetAnswer(FtpDirExistErr, this) == static_cast<int32_t>(WENX_ANSWER_SKIP_ALL) ||
            answers.GetAnswer(FtpFileExistErr, this) == static_cast<int32_t>(WENX_ANSWER_SKIP_ALL)) {
            answer = WENX_ANSWER_SKIP_ALL;
        } else if (answers.GetAnswer(FtpDirExistErr, this) == static_cast<int32_t>(WENX_ANSWER_REPLACE_ALL) ||
                   answers.GetAnswer(FtpFileExistErr, this) ==
                       static_cast<int32_t>(WENX_ANSWER_REPLACE_ALL)) {
            answer = WENX_ANSWER_REPLACE_ALL;
        } else {
            const EFtpErrors code = localFolder ? FtpDirExistErr : FtpFileExistErr;
            iLastError = code;
            uint32_t buttons = WENX_BUTTONS_ALL_CHOICES;
            // Resuming is offered only between two files when the local one is shorter: 300 local
            // bytes of 1000 qualify, 1000 of 1000 do not. A negative iRestState means support is
            // still unknown and has to be found out first.
            if (!localFolder && !remoteFolder && localSize < entry->iSize) {
                if (iRestState < 0) {
                    if (!CheckRestSupport()) return -1;
                    buttons |= iRestState == 1 ? WENX_BUTTON_RESUME_SHOWN : WENX_BUTTON_RESUME;
                } else if (iRestState == 0 &&
                           !IsTextFileLocal(iTextMasks, LastPathComponent(target).c_str())) {
                    buttons |= WENX_BUTTON_RESUME;
                }
            }
            XString newName("");
            answer = static_cast<int32_t>(Ask({code, buttons, *record}, &newName));
            if (answer == static_cast<int32_t>(WENX_ANSWER_RENAME) && newName.GetLength() > 0) {
                // With one item in the list, a header that shows the same name has to follow the
                // rename. An empty new name changes nothing, so the same question comes up again.
                const bool single = startCount == 2 && header != nullptr && header->DisplayName() == display;
                entry->SetDisplayName(CString(newName.Value, kPStringEncodingUTF8));
                if (single) header->SetDisplayName(entry->DisplayName());
            }
            answers.SetAnswer(iLastError, answer, this);
            if (answer == static_cast<int32_t>(WENX_ANSWER_CANCEL) ||
                answer == static_cast<int32_t>(WENX_ANSWER_CANCEL_ALL))
                return 0;
            iLastError = FtpNoErr;
        }

        // Decisions from an earlier pass are cleared first, so that exactly one of the three flags
        // is set after the switch.
        entry->iAttrib &= ~(WENX_ATTR_REPLACE | WENX_ATTR_RESUME | WENX_ATTR_SKIP);
        switch (answer) {
        case WENX_ANSWER_RESUME:
        case WENX_ANSWER_RESUME_ALL:
            entry->iAttrib |= WENX_ATTR_RESUME;
            break;
        case WENX_ANSWER_REPLACE:
        case WENX_ANSWER_REPLACE_ALL:
        // A renamed item is tested again. If its new target does not exist, that pass leaves
        // through the lstat test and this replace flag stays; if it does exist, the flag is
        // cleared and decided anew.
        case WENX_ANSWER_RENAME:
            entry->iAttrib |= WENX_ATTR_REPLACE;
            break;
        // Whatever answer is not listed above counts as a skip, so an unexpected value never
        // overwrites a local file.
        default:
            entry->iAttrib |= WENX_ATTR_SKIP;
            break;
        }
        ReportConflictDecision(*this, *entry);
        iLastError = FtpNoErr;
        if (answer == static_cast<int32_t>(WENX_ANSWER_RENAME)) {
            --i; // the same item again, under its new name
            continue;
        }
        if ((entry->iAttrib & WENX_ATTR_SKIP) != 0 && startCount == 2) {
            list->Remove(entry);
            return 2;
        }
    }
    return RemoveSkippedItems(*this, list, startCount, FtpSetSize);
}

// ---------------------------------------------------------------- upload conflicts

int32_t ROzoClient::CheckUploadConflicts(CFileInfoList* remoteListing, CFileInfoList* list)
{
    // Lets TransferEntry decide each item against the remote listing and records the outcome in
    // the entry. The result is 0 after an abort or a decision of -1, 1 to go on, and 2 when no
    // item is left.
    if (list == nullptr || list->GetCount() < 1) return 1;
    const int32_t startCount = list->GetCount();
    for (int32_t i = 1; i < list->GetCount(); ++i) {
        if (IsAborted()) return 0;
        FileInfoClass* entry = EntryAt(*list, i);
        if (entry == nullptr) break;
        if (IsDotDot(entry->iName) || entry->iPath.GetLength() == 0) continue;

        // This has to stay an array in this scope: sizeof(name) below gives the converter its
        // limit, and a pointer would give only the pointer's size.
        char name[kRemoteNameSize] = {0};
        const CString display = DisplayNameOf(*this, *entry);
        if (!ConvertCFStringToText(display.Get(), name, sizeof(name), iNames.Writer())) continue;
        // TransferEntry can change the name in place; this copy is what shows afterwards whether
        // it did.
        const std::string original = name;

        uint64_t localSize = 0;
        UTCDateTime localDate{};
        ReadLocalDateAndSize(entry->iPath.Value, &localDate, &localSize);
        const bool isFolder = (entry->iAttrib & WENX_ATTR_FOLDER) != 0;
        bool createFolder = isFolder;
        uint64_t offset = 0;
        const int32_t decision = TransferEntry(remoteListing, name, isFolder, &createFolder, localSize,
                                               localDate, &offset, true, false);
        if (decision == -1) return 0;
        if (decision == 1 || decision == 2) {
            entry->KeepDisplayName();
            entry->iName = name;
            // Decision 1 under an unchanged name needs no flag and no report, so the item goes on
            // as it is. Decision 1 with a new name is marked below with offset 0.
            if (decision == 1 && original == name) continue;
            entry->iAttrib |= WENX_ATTR_REPLACE;
            // From here on iTime holds the encoded start offset instead of a date, so code that
            // reads a flagged upload entry must not take it for a time.
            entry->iTime = OffsetToTimeField(decision == 1 ? 0 : offset);
        } else {
            entry->iAttrib |= WENX_ATTR_SKIP;
        }
        ReportConflictDecision(*this, *entry);
        iLastError = FtpNoErr;
        if ((entry->iAttrib & WENX_ATTR_SKIP) != 0 && startCount == 2) {
            list->Remove(entry);
            return 2;
        }
    }
    return RemoveSkippedItems(*this, list, startCount, FtpSetSize2);
}

// ---------------------------------------------------------------- size walk

uint64_t ROzoClient::WalkRemoteTree(CFileInfoList* list, int32_t start, bool* complete,
                                    const char* remoteFolder)
{
    // Adds up the sizes below the current remote folder, stepping into each subfolder and back. A
    // lost connection gives 0 at once, which also lets outer levels unwind. Parts that could not
    // be counted set *complete to false but do not stop the walk.
    if (iLastError == FtpSendErr || iLastError == FtpRecvErr || list == nullptr) return 0;

    XString folder("");
    if (remoteFolder != nullptr) {
        folder = remoteFolder;
    } else {
        XString pwd("");
        if (GetCurrentDir(&pwd)) {
            folder = pwd;
        } else if (Reconnect(nullptr) && GetCurrentDir(&pwd)) {
            folder = pwd;
        }
    }

    // The top level is the transfer list itself (its header at index 0).
    const bool topLevel = start == 1 && iWalk.sizeWalkDepth == 0;
    // This test has to come before SAncestor adds the folder; afterwards the walk would find its
    // own path in the set and stop at once.
    if (!topLevel && ((folder.GetLength() > 0 && iWalk.sizeWalkFolders.count(folder.Value) != 0) ||
                      iWalk.sizeWalkDepth >= kMaxRemoteDepth)) {
        // Back in a folder this walk is inside already: a link loop.
        if (complete) *complete = false;
        return 0;
    }
    CFileInfoList reference;
    bool haveReference = false;
    // The fresh listing supplies sizes for items of the transfer list that carry 0. Deeper levels
    // need none, because their entries come straight from a listing.
    if (topLevel && iHistory)
        haveReference = GetListingWithOptions(&reference, PrefShowHidden() ? 1 : 0, 1, 0, nullptr, true);

    // The folders of this walk, so that a link loop on the server cannot
    // bring the walk back into a folder it is already inside.
    struct SAncestor {
        STransferWalk& walk;
        std::string path;
        bool added;
        SAncestor(STransferWalk& w, const XString& f) : walk(w), path(f.GetLength() > 0 ? f.Value : "")
        {
            // Only the walk that really inserted the path may erase it again. The depth is counted
            // even when the path is unknown, so the depth limit still works where the loop test
            // cannot.
            added = !path.empty() && walk.sizeWalkFolders.insert(path).second;
            ++walk.sizeWalkDepth;
        }
        ~SAncestor()
        {
            if (added) walk.sizeWalkFolders.erase(path);
            --walk.sizeWalkDepth;
        }
    } ancestor(iWalk, folder);

    // After a failed step into a folder: the total is incomplete, and the
    // walk ends when the connection is lost (otherwise the error is cleared).
    auto connectionLost = [this, complete] {
        if (complete) *complete = false;
        if (iLastError == FtpSendErr || iLastError == FtpRecvErr) return true;
        iLastError = FtpNoErr;
        return false;
    };

    uint64_t total = 0;
    for (int32_t i = start; i < list->GetCount(); ++i) {
        if (IsAborted()) return 0;
        FileInfoClass* entry = EntryAt(*list, i);
        if (entry == nullptr) break;

        const bool isLink = (entry->iAttrib & WENX_ATTR_LINK) != 0;
        if (isLink && (topLevel || PrefFollowLinks())) {
            if (iWalk.sizeWalkDepth >= kMaxRemoteDepth) {
                if (complete) *complete = false;
                continue;
            }
            total += ListTreeFolder(entry, topLevel, folder.Value, complete);
            continue;
        }
        if ((entry->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_BUCKET)) == 0) {
            if (PrefDSStore() && entry->iName == ".DS_Store") continue;
            ++iFilesCounted;
            ++iFolderFilesCounted;
            uint64_t size = entry->iSize;
            // A size of 0 may mean empty or unknown; the listing settles it when it has an entry
            // of that name.
            if (size == 0 && haveReference) {
                if (const FileInfoClass* same = reference.FindByName(entry->iName)) size = same->iSize;
            }
            total += size;
            continue;
        }

        if (IsDotDot(entry->iName) || entry->iName == ".") continue;
        ++iFoldersCounted;
        // A caller that passes no complete pointer accepts a folder size found earlier: a stored
        // 5000 is added without a step into the folder. With the pointer given, the folder is
        // walked again.
        if (complete == nullptr && entry->iSize > 0) {
            total += entry->iSize;
            continue;
        }
        // The outermost walk runs at depth 1. A walk at depth 64 still adds its files but enters
        // no further folder, and the total is marked as incomplete.
        if (iWalk.sizeWalkDepth >= kMaxRemoteDepth) {
            if (complete) *complete = false;
            continue;
        }
        if (!ChangeDir(entry->iName.Value)) {
            if (connectionLost()) return 0;
            continue;
        }
        if (isLink) ForgetCurrentDir();

        XString here("");
        // The loop test uses the path reached, not the entry's name, because a link with a new
        // name can land in a folder the walk is already inside.
        const bool knowHere = GetCurrentDir(&here);
        if (knowHere && here.GetLength() > 0 && iWalk.sizeWalkFolders.count(here.Value) != 0) {
            // A folder we are already inside: a link loop.
            if (complete) *complete = false;
        } else {
            CFileInfoList subList;
            if (GetListingWithOptions(&subList, PrefShowHidden() ? 1 : 0, 1, 0, nullptr, true)) {
                iFolderFilesCounted = 0;
                const XString subFolder = knowHere && here.GetLength() > 0 ? here : XString("");
                const uint64_t size = WalkRemoteTree(&subList, 0, complete, TextOrEmpty(subFolder.Value));
                // An aborted walk returns 0 just like an empty folder, so the abort is tested
                // before the 0 is stored as the folder's size.
                if (IsAborted()) return 0;
                entry->iSize = size;
                total += size;
                // The listing is moved away only after the recursion has written the subfolder
                // sizes into it; subList must not be used after this.
                if (iWalk.keepListings && subFolder.GetLength() > 0)
                    iWalk.listings[subFolder.Value] = std::move(subList);
            } else if (connectionLost()) {
                return 0;
            }
        }
        bool back = false;
        // The noted path comes first, since one step up from a link's target leads to the target's
        // parent, not to this folder. ChangeDirUp is the fallback for an unknown or refused path.
        if (folder.GetLength() > 0) back = ChangeDir(folder.Value);
        if (!back) ChangeDirUp();
    }
    return total;
}

uint64_t ROzoClient::ListTreeFolder(FileInfoClass* link, bool topLevel, const char* folder, bool* complete)
{
    if (link == nullptr) return 0;
    uint64_t size = 0;
    bool linkComplete = true;
    if (CalculateFolderSize(link->iName.Value, &size, &linkComplete, 0)) {
        link->iSize = size;
        if (iOffline != nullptr && folder != nullptr) AppendFolderLink(*this, folder, link->iName.Value);
        return size;
    }
    if (topLevel && complete != nullptr) *complete = false;
    // Only a lost connection stays as the error, so that WalkRemoteTree stops on its next entry;
    // other failures of one link do not end the walk.
    iLastError = (iLastError == FtpSendErr || iLastError == FtpRecvErr) ? iLastError : FtpNoErr;
    return 0;
}

// ---------------------------------------------------------------- recursive permissions

bool ROzoClient::CollectTreeItems(CFileInfoList* list, const char* permissions, int32_t kind)
{
    // Sets the permissions item by item, going down into folders. With kind 1 folders keep theirs,
    // with kind 2 files do; folders are entered in both cases. False means that an item failed or
    // that the user aborted, so callers have to test IsAborted as well.
    if (list == nullptr) return true;
    XString noted("");
    const bool knowNoted = GetCurrentDir(&noted) && noted.GetLength() > 0;
    if (!knowNoted) noted = "";

    bool allSet = true;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        if (IsAborted()) return false;
        FileInfoClass* entry = EntryAt(*list, i);
        if (entry == nullptr) break;
        // Links are passed over, so the walk does not follow one out of the tree or round in a
        // circle.
        if ((entry->iAttrib & WENX_ATTR_LINK) != 0) continue;
        if (entry->iName.GetLength() == 0 || entry->iName == ".") continue;
        if ((entry->iAttrib & WENX_ATTR_FOLDER) != 0) {
            if (IsDotDot(entry->iName)) continue;
            if (kind != 1 && !SetPermissionsOfList(entry->iName.Value, permissions)) {
                allSet = false;
                // A refusal by the server concerns this item alone and is cleared; any other error
                // code is left standing.
                if (iLastError == FtpReplyErr) iLastError = FtpNoErr;
            }
            if (!ChangeDir(entry->iName.Value)) {
                if (iLastError == FtpReplyErr) iLastError = FtpNoErr;
                continue;
            }
            CFileInfoList subList;
            if (GetListingWithOptions(&subList, 1, 0, 0, nullptr, false)) {
                if (!CollectTreeItems(&subList, permissions, kind)) {
                    if (IsAborted()) return false;
                    allSet = false;
                }
            } else {
                allSet = false;
                if (iLastError == FtpReplyErr) iLastError = FtpNoErr;
            }
            bool back = false;
            if (knowNoted) back = ChangeDir(noted.Value);
            if (!back) ChangeDirUp();
        } else if (kind != 2) {
            if (!SetPermissionsOfList(entry->iName.Value, permissions)) {
                allSet = false;
                if (iLastError == FtpReplyErr) iLastError = FtpNoErr;
            }
        }
    }
    return allSet;
}
