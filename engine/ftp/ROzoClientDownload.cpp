// Downloads: the download command, the folder walk and the download of one
// file, with the local targets and the questions around them.
#include "ftp/ROzoClient.h"

#include "CFileHandle.h"
#include "CPortComm.h"
#include "CUserAnswers.h"
#include "foundation/Clock.h"
#include "DBOfflineBrowser.h"
#include "EngineBridges.h"
#include "EngineUtils.h"
#include "FileSystemHelpers.h"
#include "HistoryEvents.h"
#include "LocalTarget.h"
#include "OverwriteQuestion.h"
#include "PortOwner.h"
#include "TransferList.h"
#include "TransferTypeChoice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace localtarget;

// Local target files are opened for writing under this lock, so that two
// clients never open the same target at the same moment.
std::mutex gOpenTargetLock;

// Size in bytes above which a progress marker is set on a file or on a top-level folder. The
// comparison is strict, so an item of exactly 3000000 bytes gets none.
constexpr uint64_t kMarkerThreshold = 3000000;
// Limit on the folders open at one time in a walk. DownloadFolderEntry treats the next one like a
// loop and passes over it, which bounds the recursion.
constexpr int kMaxFolderDepth = 512;

CUserAnswers& Answers()
{
    return CUserAnswers::Shared();
}

// Everything before the last slash: "/a/b" gives "/a", "/b" gives "/", and "b" gives an empty
// string, which callers read as "no folder named".
std::string DirectoryPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// An absolute name wins over the folder, so ("/pub", "/etc/x") gives "/etc/x", while ("/pub", "x")
// gives "/pub/x" and ("/", "x") gives "/x" without a doubled slash.
std::string JoinRemote(const std::string& folder, const std::string& name)
{
    if (name.empty()) return folder;
    if (name[0] == '/' || folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The name for display and for local use. It can differ from iName, which stays the name sent to
// the server.
std::string DisplayNameOf(ROzoClient& client, const FileInfoClass* entry)
{
    if (entry->HasDisplayName()) return Utf8Of(entry->DisplayName().Get());
    return Utf8Of(client.MakeCFString(entry->iName.Value).Get());
}

// The free space check before the file name: true to go on.
bool CheckDiskSpace(ROzoClient& client, const char* path, const std::string& name, uint64_t needed,
                    bool* stop)
{
    *stop = false;
    // A negative result means the free space could not be told. The download then goes on instead
    // of being held up by an unknown.
    const int64_t free = FreeSpaceOf(path);
    if (free < 0 || static_cast<uint64_t>(free) >= needed) return true;
    const uint32_t answer = client.AskAndRemember({FtpDiskFullErr, WENX_BUTTONS_YES_NO_CANCEL, name});
    if (IsEndingAnswer(answer)) {
        *stop = true;
        return false;
    }
    // The skipped bytes are counted as transferred, so that the progress can still reach the
    // announced total. The caller finds the skip again through the remembered answer, since *stop
    // stays false.
    if (answer == WENX_ANSWER_SKIP) {
        client.AddTransferredBytes(needed);
        return false;
    }
    // An answer that neither ends nor skips means the user wants to try in spite of the space, so
    // the error must not outlive the question.
    client.iLastError = FtpNoErr;
    return true;
}

// The resume check: compares the next bytes of the local file with the
// start of the received chunk. Returns the bytes that matched (0 for a
// mismatch or nothing to compare); *left is the count still to compare.
int32_t CompareFileHead(int fd, off_t position, const char* received, int32_t length, uint64_t* left)
{
    // Holds as much as the largest overlap RetrieveFile sets up for a resumed file, which is 64
    // bytes.
    char scratch[64];
    // The smallest of the three limits counts. With 4096 bytes received and 64 left, 64 are
    // compared; with only 20 received, 20 are compared and the next chunk covers the other 44.
    const int32_t want = static_cast<int32_t>(std::min<uint64_t>({static_cast<uint64_t>(length), *left, 64}));
    if (want <= 0) return 0;
    // pread takes its own offset and leaves the descriptor's position alone. An error or the end
    // of the file returns 0, which ReceiveIntoFile takes as a mismatch when it had bytes to
    // compare.
    const ssize_t got = pread(fd, scratch, static_cast<size_t>(want), position);
    if (got <= 0) return 0;
    if (std::memcmp(scratch, received, static_cast<size_t>(got)) != 0) return 0;
    *left -= static_cast<uint64_t>(got);
    return static_cast<int32_t>(got);
}

// Writes the whole piece or returns false with errno telling why. *position moves on with each
// partial write, so after a failure it still tells how far the file was written.
bool WriteAll(int fd, off_t* position, const char* data, int32_t length)
{
    while (length > 0) {
        const ssize_t n = pwrite(fd, data, static_cast<size_t>(length), *position);
        // A signal interrupted the call before it wrote anything; the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno of its own, so one is supplied here. The callers
            // copy errno into iLocalErrno for the message to the user.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        *position += n;
        data += n;
        length -= static_cast<int32_t>(n);
    }
    return true;
}

void SetModDate(const char* path, UTCDateTime time)
{
    // A zero time stands for "the server gave no date"; the file then keeps the local one.
    if (!time.IsZero()) SetModTimeNoFollow(path, static_cast<time_t>(UnixSecondsFromUTCDateTime(time)));
}

// The file's mode from the server's permission text (the umask applies),
// and the file type of text files.
void SetLocalFileAttributes(const char* path, const char* permText, bool isText)
{
    // Without permission text the mode stays as the file was created. Otherwise the umask takes
    // bits away: 0666 under a umask of 022 becomes 0644.
    if (permText != nullptr && *permText != '\0') {
        const mode_t mode = ModeFromPermissionText(permText, PrefDefPerm()) & ~ProcessUmask() & 07777;
        SetModeNoFollow(path, mode);
    }
    if (isText) SetFileTypeAndCreator(path, PrefTxtCre(), PrefTxtTyp());
}

// Back to the folder the command started in, when it knew one.
void ReturnTo(ROzoClient& client, const XString& folder)
{
    // The result is not looked at, because the command is already ending. ChangeDir can still
    // change iLastError, which is why DownloadList keeps the error of the walk in a local first.
    if (folder.GetLength() > 0) client.ChangeDir(folder.Value);
}

// The history record of one downloaded item, with the item's real outcome.
void RecordHistory(ROzoClient& client, const std::string& path, double start, bool ok)
{
    // Has to run before iLastError is reset for the next item, since HistoryStatus is asked about
    // the client's present state along with ok.
    const ROzoClient::SHistoryStatus status = client.HistoryStatus(ok);
    RecordHistoryEvent(TextOrEmpty(client.iHostName.Value), TextOrEmpty(client.iUserName.Value), path.c_str(),
                       WENX_CMD_GET, status.status, status.text.c_str(), start, GetTimeSeconds());
}

} // namespace

// ======================================================================
// The download command
// ======================================================================

bool ROzoClient::DownloadList()
{
    // The trace level is lowered while the command prepares and put back before the transfer
    // starts. The guard also restores it on each early return, and its done flag keeps a second
    // call from setting the level again.
    const int32_t traceLevel = iTraceLevel;
    struct TraceRestore {
        ROzoClient& c;
        int32_t level;
        bool done = false;
        void Now()
        {
            if (!done) c.SetTraceLevel(level);
            done = true;
        }
        ~TraceRestore() { Now(); }
    } restore{*this, traceLevel};
    // The listings the size walk kept live as long as the command.
    struct ListingsRelease {
        // Listings that the walk did not take, for example after a cancel, are dropped here on
        // whichever path the command returns.
        STransferWalk& walk;
        ~ListingsRelease() { walk.listings.clear(); }
    } release{iWalk};

    // A copy, because the folder changes of the walk move iCurrentDir on. Reconnects and the way
    // back at the end use this one.
    const XString remembered = iCurrentDir;
    bool moveMode = false;
    // The second pass happens only after an expansion. ExpandFolderForDownload replaces the list's
    // entries, header included, so the pointers taken in the first pass are stale and everything
    // is read again from the top.
    for (int pass = 0; pass < 2; ++pass) {
        CFileInfoList* list = iParamList.get();
        // Element 0 is the header with the options of the command and the items start at 1, so
        // fewer than two elements means there is nothing to download.
        if (list == nullptr || list->GetCount() < 2) return false;
        FileInfoClass* header = nullptr;
        int32_t index = 0;
        list->GetNext(&header, &index);
        iSizesKnown = PrefPreCalcSize();
        iWalk.listSizesSent = false;

        std::string localFolder;
        // An empty path leaves localFolder empty. The items must then carry their own local paths,
        // which DownloadFileEntry checks.
        if (header->iPath.GetLength() > 0) {
            // An alias or link is followed once here, so that the walk works with the real folder.
            // If it can't be resolved, the path is taken as given and the stat below decides
            // whether it exists.
            PStringRef resolved = ResolveSymlinksAndAliasesOfPath(header->iPath.Value);
            localFolder = resolved ? Utf8Of(resolved) : std::string(header->iPath.Value);
            struct stat st {};
            if (stat(localFolder.c_str(), &st) != 0) return false;
        }

        if (iTraceLevel == 1) SetTraceLevel(0);

        // In the header iUser carries the remote folder that the item names belong to, not a login
        // name.
        if ((header->iAttrib & WENX_LIST_SOURCE_FOLDER) != 0 && header->iUser.GetLength() > 0) {
            if (!ChangeDir(header->iUser.Get())) return false;
        }
        moveMode = (header->iAttrib & WENX_LIST_MOVE) != 0;
        if ((header->iAttrib & WENX_LIST_EXPAND) != 0 && pass == 0) {
            ForgetCurrentDir();
            // Cleared before the expansion, and the pass count guards as well, so a list is
            // expanded at most once.
            header->iAttrib &= ~WENX_LIST_EXPAND;
            if (!ExpandFolderForDownload(list)) return false;
            continue;
        }

        // Transfer type.
        if (!SetDownloadTransferType(header->iSize, localFolder.empty(), remembered)) return false;

        // Default-action masks.
        SetDefaultActionMasks(list, header);

        // Existing local targets and the total size.
        if ((iSizesKnown || iHistory) && (header->iAttrib & WENX_LIST_NO_SIZE_WALK) == 0) {
            // When CountDownloadSizes returns false the command is over, and result then tells
            // whether that end counts as a success.
            bool result = false;
            if (!CountDownloadSizes(list, !localFolder.empty(), remembered, &result)) return result;
        }

        restore.Now();
        // After these errors the connection can't be relied on, so no way back to the starting
        // folder is tried.
        if (iLastError == FtpSendErr || iLastError == FtpRecvErr || iLastError == FtpClosedErr) return false;
        if (IsAborted()) {
            if (iLastError != FtpAbortErr) ReturnTo(*this, remembered);
            return false;
        }

        if ((header->iAttrib & WENX_LIST_NO_SIZE_WALK) == 0) {
            // Three elements are the header and two items. A single file without a folder is not
            // announced here; RetrieveFile has an announcement of its own for that case.
            if (list->GetCount() >= 3 || iFoldersCounted > 0) {
                iWalk.listSizesSent = true;
                if (Ask({FtpSetSize, iQuestionButtons, list}) == WENX_ANSWER_CANCEL) {
                    if (iLastError != FtpAbortErr) ReturnTo(*this, remembered);
                    iLastError = FtpUserErr;
                    return false;
                }
            }
            iLastError = FtpNoErr;
        }

        // The counters start at zero only now, after the questions, so that the time spent on
        // answers is not part of the measured speed.
        iBytesDone = 0;
        iItemBytesDone = 0;
        iStartTime = Now();
        iEstimateStart = iStartTime;

        if (!localFolder.empty())
            TraceFormat(WENX_TRACE_INFO, "Starting download to \"%s\"\r", localFolder.c_str());

        // The items before the walk, for the removal of a move (the walk
        // rewrites the attribute bits of the items it transferred).
        std::vector<FileInfoClass> originals;
        // GetNext moves the index it is given, so a copy is passed and the loop keeps its own
        // count. The entries are copied by value because the walk overwrites iAttrib in the list.
        for (int32_t i = 1; i < list->GetCount(); ++i) {
            FileInfoClass* e = nullptr;
            int32_t at = i;
            list->GetNext(&e, &at);
            originals.push_back(*e);
        }

        PStringRef saveAs;
        // A name to save under is taken from the header only when the header itself is not marked
        // as a folder.
        if ((header->iAttrib & WENX_ATTR_FOLDER) == 0 && header->HasDisplayName())
            saveAs = header->DisplayName().Get();
        const PStringRef folderRef = localFolder.empty() ? PStringRef() : PStringCreateWithUTF8(localFolder);
        // Starting at 1 skips the header and at the same time tells DownloadFolder that this is
        // the top level.
        const bool ok = DownloadFolder(list, folderRef, 1, saveAs, nullptr, true);
        // Kept because both the removal of moved items and the way back below can change
        // iLastError.
        const EFtpErrors walkError = iLastError;

        if (moveMode && ok && iLastError == FtpNoErr && FindStoredAnswer() == 0)
            RemoveMovedSources(list, header, originals);

        // After an abort no further command is sent to the server.
        if (walkError != FtpAbortErr) ReturnTo(*this, remembered);
        if (!ok) iLastError = walkError;
        // A stored answer that FindStoredAnswer reports turns the error into FtpAbortErr, while
        // the return value stays that of the walk.
        if (FindStoredAnswer() != 0) iLastError = FtpAbortErr;
        return ok;
    }
    return false;
}

// The transfer type of the command's list header (automatic, binary or
// text), set on the server; false for an unknown type or a failed reconnect.
bool ROzoClient::SetDownloadTransferType(uint64_t typeCode, bool noLocalFolder, const XString& remembered)
{
    // Zero stands for a type code that can't be served, which ends the command before anything is
    // sent to the server.
    const char type = TransferTypeFor(
        {typeCode, Capabilities().transferTypes, PrefOptTextFiles(), noLocalFolder && PrefForceAscii()});
    if (type == 0) return false;
    const char letter[2] = {type, '\0'};
    // The letter steers the rest of the download. "A" and "I" are set on the server once, here;
    // "X" leaves the choice to ChooseTransferType for each file.
    iTransferTypeText = letter;
    iAutoText = IsAutomaticListType(typeCode);

    if (Capabilities().transferTypes && !(iTransferTypeText == "X")) {
        if (iAutoText) SetTextExtensions(&iTextMasks, PrefAsText().Value);
        const bool ascii = iTransferTypeText == "A";
        if (!SetTransferType(ascii)) {
            // A connection that dropped while idle shows up at this first command, so one
            // reconnect into the starting folder is tried before giving up.
            if (!Reconnect(remembered.GetLength() > 0 ? remembered.Value : nullptr) ||
                !SetTransferType(ascii))
                return false;
        }
    } else if (iTransferTypeText == "X") {
        SetTextExtensions(&iTextMasks, PrefAsText().Value);
    }
    return true;
}

// The default-action masks of a single file; whether sizes are known.
void ROzoClient::SetDefaultActionMasks(CFileInfoList* list, FileInfoClass* header)
{
    // Links and buckets count as folders here, because the list can't tell the size of what is
    // behind them.
    bool hasFolder = false;
    for (int32_t i = 1; i < list->GetCount(); ++i) {
        FileInfoClass* e = nullptr;
        int32_t at = i;
        list->GetNext(&e, &at);
        if (e != nullptr && (e->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_LINK | WENX_ATTR_BUCKET)) != 0)
            hasFolder = true;
    }
    // Two elements are the header and one item. The masks stay out of use for larger lists, so a
    // big download does not open its files one after another.
    if (PrefMakeDefAct() && list->GetCount() == 2 && !hasFolder &&
        (header->iAttrib & WENX_LIST_NO_DEFAULT_ACTION) == 0)
        SetTextExtensions(&iDefaultMasks, PrefDefActionFor().Value);
    // Without the size walk the total is known only if the list holds plain files, whose sizes
    // came with it.
    if (!PrefPreCalcSize()) iSizesKnown = !hasFolder;
}

// The existing local targets (asked about) and the total size of the walk.
// False when the command ends here, with *result its outcome.
bool ROzoClient::CountDownloadSizes(CFileInfoList* list, bool hasLocalFolder, const XString& remembered,
                                    bool* result)
{
    // Reset before the walk, because DownloadList reads the count afterwards to decide whether the
    // sizes are announced.
    iFoldersCounted = 0;
    if (hasLocalFolder) {
        // Of the possible results 0 and 2 end the command: 0 leaves FtpAbortErr and stays where it
        // is, 2 goes back to the starting folder without an error. Both report success, and other
        // values let the download go on.
        const int32_t conflicts = CheckDownloadConflicts(list);
        if (conflicts == 0) {
            iLastError = FtpAbortErr;
            *result = true;
            return false;
        }
        if (conflicts == 2) {
            ReturnTo(*this, remembered);
            iLastError = FtpNoErr;
            *result = true;
            return false;
        }
    }
    bool complete = true;
    // With links followed the download lists folders differently: nothing is kept then.
    iWalk.listings.clear();
    // Listings are kept only during this walk, by remote path. DownloadFolderEntry takes them out
    // again, so that a folder is not listed on the server twice.
    iWalk.keepListings = !PrefFollowLinks();
    iBytesTotal = static_cast<double>(WalkRemoteTree(list, 1, &complete, nullptr));
    iWalk.keepListings = false;
    return true;
}

// The end of a move: only the items that came over completely, their
// subtrees included, lose their source.
void ROzoClient::RemoveMovedSources(CFileInfoList* list, FileInfoClass* header,
                                    const std::vector<FileInfoClass>& originals)
{
    CString status;
    status.LoadLocalized("StatRMV");
    SendStatusText(WENX_MSG_STATUS, status.Get());
    auto removal = std::make_unique<CFileInfoList>();
    // Item i of the list belongs to originals[i - 1], as the header was not copied: item 3 is
    // originals[2]. The second condition protects the lookup if the list were longer than the
    // copies.
    for (int32_t i = 1; i < list->GetCount() && static_cast<size_t>(i - 1) < originals.size(); ++i) {
        FileInfoClass* e = nullptr;
        int32_t at = i;
        list->GetNext(&e, &at);
        // An equality and not a bit test. DownloadFolderEntry and RetrieveWithQuestions set
        // exactly this value for a complete item, so one that still carries its earlier bits keeps
        // its source.
        if (e != nullptr && e->iAttrib == WENX_ATTR_TRANSFERRED)
            removal->Add(std::make_unique<FileInfoClass>(originals[static_cast<size_t>(i - 1)]));
    }
    if (!removal->IsEmpty()) {
        // The delete works on the command's list, and may free it
        // when it is done.
        std::unique_ptr<CFileInfoList> commandList = std::exchange(iParamList, std::move(removal));
        // DeleteList works on iParamList, which now holds the removals. The original list lives on
        // in commandList meanwhile, so the header used below stays valid.
        DeleteList();
        iParamList = std::move(commandList);
    }
    ClearGeneralPasteboard();
    if (iOffline != nullptr) {
        // The stored listings of the source folder are out of date once items are gone from it.
        const char* folder = header->iUser.GetLength() > 0 ? header->iUser.Get() : "";
        iOffline->RemoveFolders(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value), folder);
    }
    iLastError = FtpNoErr;
}

// Finds out whether the first item is a folder or a file by trying to enter it, and rewrites the
// list to match. For a folder, the list becomes the folder's contents below a new local folder;
// for a file, it becomes the single entry found in the parent's listing.
bool ROzoClient::ExpandFolderForDownload(CFileInfoList* list)
{
    if (list == nullptr || list->GetCount() < 2) return false;
    FileInfoClass* h = nullptr;
    FileInfoClass* f = nullptr;
    int32_t index = 0;
    list->GetNext(&h, &index);
    index = 1;
    list->GetNext(&f, &index);

    // Copies, because list->RemoveAll() drops the entries that h and f point to.
    FileInfoClass header(*h);
    const FileInfoClass item(*f);
    const std::string itemPath = TextOrEmpty(item.iName.Value);
    const std::string name = LastPathComponent(itemPath);
    header.iName = name.c_str();
    header.SetDisplayName(MakeCFString(name.c_str()));
    header.iAttrib = WENX_ATTR_FOLDER;

    bool isFolder = false;
    // With WENX_LIST_NO_SIZE_WALK set the item is not tried as a folder and goes straight to the
    // lookup in its parent.
    if ((h->iAttrib & WENX_LIST_NO_SIZE_WALK) == 0) isFolder = ChangeDir(itemPath.c_str());
    ForgetCurrentDir();

    if (isFolder) {
        iLastError = FtpNoErr;
        CFileInfoList listing;
        if (!GetListingWithOptions(&listing, 1, 1, 0, nullptr, false)) return false;
        list->RemoveAll();
        CString display = header.DisplayName();
        // An empty last component leaves no name for the local folder, so a localized one is used.
        if (name.empty()) display.LoadLocalized("RootFoldName");
        CStringPath newFolder(static_cast<const char*>(nullptr));
        const PStringRef parent =
            header.iPath.GetLength() > 0 ? PStringCreateWithUTF8(header.iPath.Value) : PStringRef();
        // Only 1 means there is a folder to fill. A skipped folder (2) and a cancel (0) both end
        // the command here.
        if (CreateLocalFolder(parent, newFolder, display.Get(), false, static_cast<int32_t>(item.iAttrib),
                              item.iTime) != 1)
            return false;
        // The second pass of DownloadList takes its local folder from the header, so the contents
        // land inside the new folder and not beside it.
        header.iPath = Utf8Of(newFolder.Get()).c_str();
        list->Add(std::make_unique<FileInfoClass>(header));
        int32_t added = 0;
        FileInfoClass* e = nullptr;
        // GetNext advances i by itself, which is why the loop has no step of its own.
        for (int32_t i = 0; listing.GetNext(&e, &i) && e != nullptr;) {
            if (e->iName == "..") continue;
            list->Add(std::make_unique<FileInfoClass>(*e));
            ++added;
        }
        // A list with a header alone could not be downloaded, so a folder that held nothing
        // besides ".." ends the command.
        return added > 0;
    }

    // Without a slash in the path the current folder is listed, as there is no parent to change
    // to.
    const std::string parentPath = DirectoryPart(itemPath);
    if (!parentPath.empty() && !ChangeDir(parentPath.c_str())) return false;
    CFileInfoList listing;
    if (!GetListingWithOptions(&listing, 1, 1, 0, nullptr, false)) return false;
    list->RemoveAll();
    list->Add(std::make_unique<FileInfoClass>(header));
    FileInfoClass* match = listing.FindByName(name.c_str());
    if (match == nullptr) {
        // The listing worked but lacks the name, so an error is supplied together with the path.
        // An error the listing itself left behind is kept.
        if (iLastError == FtpNoErr) {
            iLastError = FtpFileIncompl;
            iResultText = itemPath.c_str();
        }
        return false;
    }
    auto copy = std::make_unique<FileInfoClass>(*match);
    // The listed entry knows nothing of the local side. The path of the requested item is carried
    // over, because it names the local target when there is no local folder.
    copy->iPath = item.iPath;
    list->Add(std::move(copy));
    return true;
}

// ======================================================================
// The folder walk
// ======================================================================

// One listed folder of a download walk.
struct ROzoClient::SFolderWalk {
    // These two are references to the arguments of the running DownloadFolder call, so an
    // SFolderWalk must not outlive that call.
    const PStringRef& localFolder;
    const PStringRef& saveAs;
    bool topLevel;
    // Tells whether the walk goes back to listFolder after a folder at the top level; below it the
    // way back is always taken.
    bool returnAfter;
    // The remote folder the entries were listed in. Top-level names are joined to it, and the way
    // back leads to it.
    std::string listFolder;
    // UTF-8 text of localFolder; empty means the entries name their local files themselves.
    std::string localText;
    // The remote folder last entered for a top-level file, compared by DownloadFileEntry before it
    // changes folders.
    std::string lastEntered;
};

// Walks one list and calls itself through DownloadFolderEntry for subfolders. A start of 1 is the
// command's list with its header, 0 a subfolder's listing. False ends the whole walk; an item that
// is only passed over returns true and is noted in iWalk.itemIncomplete.
bool ROzoClient::DownloadFolder(CFileInfoList* list, const PStringRef& localFolder, int32_t start,
                                const PStringRef& saveAs, const char* remoteFolder, bool returnAfter)
{
    SFolderWalk w{localFolder,         saveAs, start == 1, returnAfter, TextOrEmpty(remoteFolder),
                  Utf8Of(localFolder), {}};
    if (returnAfter || !w.topLevel) {
        // A recursive call brings its remote folder along. Only the first call has to ask the
        // server, and GetCurrentDir leaves the path in iResultText.
        if (remoteFolder == nullptr) {
            iLastError = FtpNoErr;
            // A failure without an error code is let through; listFolder is then whatever
            // iResultText holds.
            if (!GetCurrentDir(nullptr) && iLastError != FtpNoErr) return false;
            w.listFolder = TextOrEmpty(iResultText.Value);
        }
    }

    const int32_t count = list->GetCount();
    for (int32_t i = start; i < count; ++i) {
        FileInfoClass* e = nullptr;
        int32_t at = i;
        list->GetNext(&e, &at);
        if (e == nullptr) continue;
        // Reset for each top-level item and only set below it, so at the end of the item it tells
        // whether the whole subtree came over.
        if (w.topLevel) iWalk.itemIncomplete = false;
        // Below the top level more items are assumed, because parents may still have some even
        // when this list is at its end. It decides whether questions offer an answer for all.
        const bool more = !w.topLevel || i + 1 < count;
        const bool isLink = (e->iAttrib & WENX_ATTR_LINK) != 0;
        if (TextOrEmpty(e->iName.Value) == std::string("..")) continue;
        if (!w.topLevel && isLink && !PrefFollowLinks()) {
            // A link left out makes its top-level item incomplete, so that a move does not delete
            // the source.
            iWalk.itemIncomplete = true;
            continue;
        }
        const bool folder = (e->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_BUCKET)) != 0;
        if (!(folder ? DownloadFolderEntry(w, e, more) : DownloadFileEntry(w, e, more))) return false;
    }
    return true;
}

// A folder of the walk: entered, listed, made locally and walked; false ends
// the walk.
bool ROzoClient::DownloadFolderEntry(SFolderWalk& w, FileInfoClass* e, bool more)
{
    const bool topLevel = w.topLevel;
    const bool isLink = (e->iAttrib & WENX_ATTR_LINK) != 0;
    const std::string eName = TextOrEmpty(e->iName.Value);
    const std::string display = DisplayNameOf(*this, e);
    if (!topLevel && isLink) {
        // Links to folders are not entered below the top level.
        iWalk.itemIncomplete = true;
        return true;
    }
    const double started = GetTimeSeconds();
    if (topLevel) {
        SendStatusText(WENX_MSG_STATUS, PStringCreateWithUTF8(display));
        const std::string target = JoinRemote(w.listFolder, eName);
        // The joined path is tried first. If the server refuses it, the same place is reached in
        // two steps, through the listed folder and then the name by itself.
        if (!ChangeDir(target.c_str())) {
            if (!ChangeDir(w.listFolder.c_str()) || !ChangeDir(eName.c_str())) return false;
        }
    } else if (!ChangeDir(eName.c_str())) {
        return false;
    }
    // A link can lead to a different place than its name suggests, so the remembered folder is
    // dropped before the current one is asked for.
    if (isLink) ForgetCurrentDir();
    iLastError = FtpNoErr;
    GetCurrentDir(nullptr);
    const std::string here = TextOrEmpty(iResultText.Value);
    // Compares the server's own path with the folders now open above. With "/a" and "/a/b" open,
    // arriving at "/a" again is a loop; the same folder reached later from a sibling is not.
    const bool loop = std::find(iWalk.remoteFolders.begin(), iWalk.remoteFolders.end(), here) !=
                          iWalk.remoteFolders.end() ||
                      static_cast<int>(iWalk.remoteFolders.size()) >= kMaxFolderDepth;

    CFileInfoList subList;
    // When the sizes were walked before, the listing may come from what that walk stored.
    const bool fromCache = iSizesKnown || iHistory;
    bool listed = false;
    if (loop) {
        TraceFormat(WENX_TRACE_FAILURE, "Folder \"%s\" leads back into itself; passed over.\r",
                    display.c_str());
        iWalk.itemIncomplete = true;
    } else if (const auto kept = iWalk.listings.find(here); kept != iWalk.listings.end()) {
        // Moved out and erased, so the memory shrinks as the walk proceeds. A second visit to the
        // same folder has to list it again.
        subList = std::move(kept->second);
        iWalk.listings.erase(kept);
        listed = true;
    } else {
        listed = GetListingWithOptions(&subList, PrefShowHidden() ? 1 : 0, 1, PrefFollowLinks() ? 1 : 0,
                                       nullptr, fromCache);
    }
    if (listed) {
        CStringPath newFolder(static_cast<const char*>(nullptr));
        // The name to save under applies only to the first folder level, since the recursive call
        // passes an empty one. Otherwise a path shown for a top-level item is cut to its last
        // component.
        const PStringRef folderName =
            w.saveAs ? w.saveAs : PStringCreateWithUTF8(topLevel ? LastPathComponent(display) : display);
        const int32_t created = CreateLocalFolder(w.localFolder, newFolder, folderName, more,
                                                  static_cast<int32_t>(e->iAttrib), e->iTime);
        // 0 is a cancel and ends the walk, 2 passes over the folder with its contents, 1 means the
        // local folder is ready.
        if (created == 0) return false;
        if (created == 2) {
            iWalk.itemIncomplete = true;
        } else {
            // A folder that is replaced is merged: what it holds is asked
            // about item by item, as the user answers.
            const std::string newPath = Utf8Of(newFolder.Get());
            // iFolderMarkerTotal and iFolderMarkerPath are read by ReceiveIntoFile, which moves
            // the folder's marker on while the files inside arrive.
            if (topLevel && e->iSize > kMarkerThreshold) {
                SetDownloadProgressMarker(newPath.c_str(), 0);
                iFolderMarkerTotal = e->iSize;
                iFolderMarkerPath = CStringPath(newFolder.Get());
            }
            // Push and pop must stay paired around the recursion. A folder left on the stack would
            // make a later visit to it look like a loop.
            iWalk.remoteFolders.push_back(here);
            ++iFolderDepth;
            const bool subOk =
                DownloadFolder(&subList, newFolder.Get(), 0, PStringRef(), here.c_str(), w.returnAfter);
            --iFolderDepth;
            iWalk.remoteFolders.pop_back();
            // Done before subOk is looked at, so a failed or cancelled folder does not keep its
            // marker.
            if (topLevel && iFolderMarkerTotal > 0) {
                ClearDownloadProgressMarker(newPath.c_str());
                iFolderMarkerTotal = 0;
            }
            RecordHistory(*this, JoinRemote(w.listFolder, eName), started, subOk);
            // The date is set after the contents, because each file created in the folder changes
            // the folder's modification time.
            if (PrefPresDate()) SetModDate(newPath.c_str(), e->iTime);
            if (!subOk) return false;
            // This value is what RemoveMovedSources looks for. It replaces the folder bit too,
            // which is why DownloadList copied the entries beforehand.
            if (topLevel && !iWalk.itemIncomplete) e->iAttrib = WENX_ATTR_TRANSFERRED;
        }
    } else if (!loop) {
        iWalk.itemIncomplete = true;
        // A refused listing gets a code of its own, so that an answer remembered for it does not
        // also apply to other server replies.
        if (iLastError == FtpReplyErr) iLastError = FtpCdListErr;
        const EFtpErrors code = iLastError;
        // Once the user chose to go on for all, further folders that can't be listed are passed
        // over silently.
        if (code != FtpNoErr && Answers().GetAnswer(code, this) != WENX_ANSWER_REPLACE_ALL) {
            const std::string name = display;
            AskAndRemember({code, more ? WENX_BUTTONS_FOR_ALL : WENX_BUTTON_YES, name});
            if (Answers().IsCancelStored(code, this)) return false;
        }
        iLastError = FtpNoErr;
    }
    // Entries below the top level are entered by name alone, so the session must be back in the
    // listed folder before the next one. Going up one level is the fallback when that folder is
    // unknown or refused.
    if (w.returnAfter || !topLevel) {
        if (w.listFolder.empty() || !ChangeDir(w.listFolder.c_str())) {
            if (!ChangeDirUp()) return false;
        }
    }
    return true;
}

// A file of the walk: its local and remote names, the disk space, then the
// download with its questions; false ends the walk.
bool ROzoClient::DownloadFileEntry(SFolderWalk& w, FileInfoClass* e, bool more)
{
    const bool topLevel = w.topLevel;
    const bool isLink = (e->iAttrib & WENX_ATTR_LINK) != 0;
    const std::string eName = TextOrEmpty(e->iName.Value);
    if (eName == ".DS_Store" && PrefDSStore()) {
        // Counts as left out, so a move keeps a folder that still holds such a file.
        iWalk.itemIncomplete = true;
        return true;
    }
    const std::string display = DisplayNameOf(*this, e);
    std::string folderText = w.localText;
    if (folderText.empty()) {
        // Without a local folder the entry's iPath is the full path of the file. It stays whole
        // here, and OpenLocalFile splits it because it gets no name.
        if (e->iPath.GetLength() > 0) {
            folderText = TextOrEmpty(e->iPath.Value);
        } else {
            std::fprintf(stderr, "Tarvo FTP internal error - GETBBE: GetInfo == NULL\n");
            return false;
        }
    }
    if (isLink && !PrefFollowLinks()) {
        iWalk.itemIncomplete = true;
        return true;
    }
    // The local name is one path component: at the top level an item
    // named by a path is saved under its last component.
    std::string localName = (topLevel && w.saveAs && !w.localText.empty()) ? Utf8Of(w.saveAs) : display;
    if (topLevel) localName = w.saveAs && !w.localText.empty() ? localName : LastPathComponent(localName);
    std::string remoteName = eName;
    if (topLevel) {
        SendStatusText(WENX_MSG_STATUS, PStringCreateWithUTF8(display));
        // A top-level name may contain a path. Listed in "/home", "docs/a.txt" leads to
        // "/home/docs" and "/pub/a.txt" to "/pub"; in both cases only "a.txt" is then requested.
        const std::string dir = DirectoryPart(eName);
        const std::string target = dir.empty() ? w.listFolder : JoinRemote(w.listFolder, dir);
        if (!target.empty() && target != w.lastEntered) {
            if (!ChangeDir(target.c_str())) return false;
            w.lastEntered = target;
        }
        remoteName = LastPathComponent(eName);
    }
    // Without a local folder the entry's own path names the file.
    const bool ownPath = w.localText.empty();

    uint64_t size = e->iSize;
    // A size of 0 may also mean an unknown one, and there is nothing to compare with the free
    // space.
    if (size > 0) {
        bool stop = false;
        // With an own path folderText ends in the file name, so the space is looked up for its
        // folder, or for "." when it names none.
        const std::string where = ownPath ? DirectoryPart(folderText) : folderText;
        if (!CheckDiskSpace(*this, where.empty() ? "." : where.c_str(), localName, size, &stop)) {
            TraceFormat(WENX_TRACE_FAILURE, "Not enough space on the disk.\r");
            // CheckDiskSpace also returns false for a skip. That leaves the walk running with the
            // next file, while other refusals end it as a full disk.
            if (!stop && Answers().GetAnswer(FtpDiskFullErr, this) == WENX_ANSWER_SKIP) {
                iLastError = FtpNoErr;
                iWalk.itemIncomplete = true;
                return true;
            }
            iLastError = FtpDiskFullErr;
            return false;
        }
    }
    if (Capabilities().sizeQuery && topLevel) {
        uint64_t serverSize = 0;
        // The server's present size replaces the one from the list, which can be old. If the query
        // fails the listed size is kept and the error dropped, as the download does not depend on
        // it.
        if (GetFileSize(remoteName.c_str(), &serverSize)) size = serverSize;
        iLastError = FtpNoErr;
    }
    return RetrieveWithQuestions(w, e, SWalkFile{remoteName, localName, folderText, size, more, ownPath});
}

// The download of one file of the walk, asked about and tried again as the
// user answers; false ends the walk.
bool ROzoClient::RetrieveWithQuestions(SFolderWalk& w, FileInfoClass* e, const SWalkFile& f)
{
    const bool topLevel = w.topLevel;
    const bool isLink = (e->iAttrib & WENX_ATTR_LINK) != 0;
    const std::string eName = TextOrEmpty(e->iName.Value);
    const std::string& remoteName = f.remoteName;
    // An empty name tells OpenLocalFile that the folder argument is really the full path of the
    // file.
    PStringRef nameRef = f.ownPath ? PStringRef() : PStringCreateWithUTF8(f.localName);
    const PStringRef folderRef = PStringCreateWithUTF8(f.folderText);
    // With one of these bits on the entry, OpenLocalFile does not ask about an existing target.
    bool replace = (e->iAttrib & WENX_ATTR_REPLACE) != 0;
    const bool resume = (e->iAttrib & WENX_ATTR_RESUME) != 0;
    // Goes round again only when again is set; the other paths through the body return.
    for (;;) {
        const double started = GetTimeSeconds();
        const bool ok = RetrieveFile(remoteName.c_str(), nameRef, folderRef, e->iPerm.Get(), f.size, f.more,
                                     e->iTime, w.listFolder.c_str(), replace, resume);
        if (iLastError == FtpCantSegment) iLastError = FtpNoErr;
        // Written for each attempt, so a file that is fetched twice leaves two records.
        RecordHistory(*this, JoinRemote(w.listFolder, remoteName), started, ok);
        if (ok) {
            if (topLevel && !iWalk.itemIncomplete) e->iAttrib = WENX_ATTR_TRANSFERRED;
            // The side that asked for this one file is told that it is there. The answer has no
            // influence.
            if (f.ownPath) {
                Ask({FtpBBEReady, iQuestionButtons, e});
                iLastError = FtpNoErr;
            }
            return !IsAborted();
        }
        // Stays set through a second attempt, so a file that needed one is not marked as
        // transferred and keeps its source in a move.
        iWalk.itemIncomplete = true;
        const EFtpErrors code = iLastError;
        if (code == FtpAborArr) {
            // The server refused this one file: it fails on its own, and the
            // walk goes on with the next one unless the user stops it here.
            const int32_t stored = Answers().GetAnswer(code, this);
            // One of these answers from an earlier refused file stands for the next ones too, so
            // the question is not repeated.
            if (stored != WENX_ANSWER_REPLACE && stored != WENX_ANSWER_REPLACE_ALL) {
                const std::string text =
                    "File \"" + remoteName + "\" retrive error. " + TextOrEmpty(iReply.Text());
                AskAndRemember({code, WENX_BUTTONS_YES_CANCEL, text});
            }
            if (Answers().IsCancelStored(code, this)) return false;
            iLastError = FtpNoErr;
            return !IsAborted();
        }
        // These end the walk without another question. FtpFileExistErr, for one, is left by
        // OpenLocalFile when the user has already answered with a cancel.
        if (IsAborted() || code == FtpFileIncompl || code == FtpAbortErr || code == FtpFileExistErr)
            return false;
        bool again = false;
        if (code == FtpReplyErr) {
            const int32_t replyCode = iReply.iCode;
            // Questions about refused commands are remembered by reply code, so an answer for all
            // to a 550 silences later 550 replies but not a 553.
            if ((isLink && !PrefLinkErrors()) || Answers().WasAsked(replyCode, this)) {
                Answers().SetAnswer(code, WENX_ANSWER_REPLACE, this);
            } else {
                uint32_t options = topLevel ? WENX_BUTTONS_YES_CANCEL : WENX_BUTTONS_FOR_ALL;
                if (topLevel && f.more) options |= WENX_BUTTON_YES_ALL;
                const std::string text = std::string(TextOrEmpty(iReply.Text())) + " (" + eName + ").";
                AskAndRemember({code, options, text});
                if (Answers().GetAnswer(code, this) == WENX_ANSWER_REPLACE_ALL)
                    Answers().MarkAsked(replyCode, this);
            }
        } else if (Answers().GetAnswer(code, this) == WENX_ANSWER_REPLACE_ALL) {
            iLastError = FtpNoErr;
            return true;
        } else {
            std::string text = f.localName;
            // The local cause is added only for write errors, where iLocalErrno belongs to this
            // file.
            if (code == FtpFileWriteErr && iLocalErrno > 0)
                text += std::string("\n") + " - " + std::strerror(iLocalErrno);
            const uint32_t answer = AskAndRemember({code, WENX_BUTTONS_YES_CANCEL, text});
            if (code == FtpResumeDiffErr && answer == WENX_ANSWER_REPLACE &&
                Capabilities().refetchAfterResumeMismatch) {
                e->iAttrib = WENX_ATTR_REPLACE;
                replace = true;
                again = true;
            }
        }
        if (again) {
            iLastError = FtpNoErr;
            continue;
        }
        // A full disk ends the walk whatever the answer was, since the following files would meet
        // the same limit.
        if (Answers().IsCancelStored(code, this) || code == FtpDiskFullErr) return false;
        // iReceiveAborted comes from ReceiveFileData. With this capability an aborted transfer
        // also ends the walk, and the error tells the two kinds of abort apart.
        if (iReceiveAborted && Capabilities().abortEndsTransfer) {
            iLastError = (IsAborted() || code == FtpResumeDiffErr) ? FtpAbortErr : FtpAbortErr2;
            return false;
        }
        iLastError = FtpNoErr;
        return !IsAborted();
    }
}

// ======================================================================
// One file
// ======================================================================

// One download's local side while it is received.
struct ROzoClient::SRetrieve {
    std::string path;
    CFileHandle file;
    // Borrowed from file, which owns it. It must not be closed by itself and is invalid once file
    // is closed or reset.
    int fd = -1;
    uint64_t size = 0;
    bool moreItems = false;
    bool sizesKnown = false; // progress then tells the whole job's percentage
    bool isText = false;
    // The data is stored unconverted, but the name is that of a text file, so the file gets the
    // text type at the end.
    bool markText = false;
    bool resuming = false;
    bool bigFile = false;
    // The next offset to compare or write in the local file. For a resumed text it differs from
    // the offset on the server.
    off_t position = 0;
    // Bytes of the local tail not yet compared with the received data; at 0 the resumed file is
    // accepted.
    uint64_t compareLeft = 0;
    bool writeFailed = false;
    bool resumeDiffers = false;
    bool stopped = false;
};

// Runs one download from the local target to the server's closing reply. The local file is
// prepared before the data connection opens, so a local problem costs no transfer. True also
// covers a file the user skipped; on false iLastError tells RetrieveWithQuestions what to ask.
bool ROzoClient::RetrieveFile(const char* remoteName, const PStringRef& localName,
                              const PStringRef& localFolder, const char* permText, uint64_t size,
                              bool moreItems, UTCDateTime remoteTime, const char* remoteFolder, bool replace,
                              bool resume)
{
    // 1. The size of a single item is announced here.
    if (ItemSizeToAnnounce() && !AnnounceItemSize(size)) return false;

    // 2. The local target.
    CStringPath target(static_cast<const char*>(nullptr));
    const int32_t opened =
        OpenLocalFile(localName, localFolder, target, moreItems, size, remoteTime, &resume, &replace);
    if (opened < 0) return false;
    if (opened == 0) return true;
    iLocalTargetName = CString();
    SRetrieve r;
    r.path = Utf8Of(target.Get());
    r.size = size;
    r.moreItems = moreItems;
    r.sizesKnown = iSizesKnown || iHistory;
    // Decides whether OpenRetrieveData may delete the target again; a file that was there before
    // is left alone.
    const bool created = iTargetCreated;

    // 3-4. Open it for writing.
    r.file.Reset(OpenLocalFileForResume(r.path.c_str(), moreItems));
    if (!r.file) return false;
    r.fd = fileno(r.file.Get());
    struct stat st {};
    fstat(r.fd, &st);
    uint64_t localSize = resume ? static_cast<uint64_t>(st.st_size) : 0;
    // Resuming an empty file is the same as a fresh download, with nothing to compare.
    r.resuming = resume && localSize > 0;
    // Old contents have to go, or the end of a longer previous file would remain behind the new
    // data.
    if (!r.resuming && st.st_size > 0 && ftruncate(r.fd, 0) != 0) {
        iLocalErrno = errno;
        iLastError = FtpFileWriteErr;
        return false;
    }

    // 5. Text or binary.
    if (!ChooseTransferType(r, remoteName, remoteFolder)) return false;

    // 6. Where to start.
    uint64_t localOffset = 0;
    uint64_t offset = 0;
    // The last 64 bytes are fetched again to check that both files match. With 1000 bytes on disk,
    // localOffset is 936 and 64 bytes are compared; with 50 bytes the transfer starts at 0 and all
    // 50 are compared.
    if (r.resuming && localSize > 64) {
        localOffset = localSize - 64;
        offset = localOffset;
        // Local text has shorter line ends than the server sends, so the server's offset lies
        // further on. If CountLineEndBytes gives 20 for the first 936 bytes, the server starts at
        // 956 and the local file at 936.
        if (r.isText) offset += CountLineEndBytes(r.fd, localOffset);
    }
    r.compareLeft = r.resuming ? localSize - localOffset : 0;

    // 7. The data connection.
    if (!OpenRetrieveData(r, remoteName, remoteFolder, offset, created)) return false;
    // OpenDataConnection succeeded here and reports through iLastError that the restart was not
    // accepted.
    if (iLastError == FtpRESTNotSupp) {
        // The server sends the whole file: it is written again from 0.
        iLastError = FtpNoErr;
        if (offset > 0 || r.resuming) {
            if (ftruncate(r.fd, 0) != 0) {
                iLocalErrno = errno;
            }
            localOffset = 0;
            offset = 0;
            r.compareLeft = 0;
        }
        r.resuming = false;
    }

    // 8. Counting.
    iFileBytesDone = offset;
    if (offset > 0) AddTransferredBytes(offset);
    iIdleItemSize = size;
    iIdleSeveralItems = r.sizesKnown;
    r.bigFile = size > kMarkerThreshold;
    if (r.bigFile) SetDownloadProgressMarker(r.path.c_str(), 0);

    // 9. The receive loop.
    r.position = static_cast<off_t>(localOffset);
    ReceiveIntoFile(r);
    // Kept because ReceiveFileData clears iLastError when the byte count matches the size.
    const EFtpErrors receiveError = iLastError;

    // 10. Close.
    const bool failed = CloseRetrievedFile(r);

    // 11. Finishing.
    ReceiveFileData(r.path.c_str(), remoteName, size, failed, r.resumeDiffers ? 1 : 0, r.isText || r.markText,
                    permText, remoteTime, moreItems);

    // 12. The end of the transfer on the server.
    if (iLastError == FtpRecvErr || iLastError == FtpClosedErr || receiveError == FtpClosedErr) {
        // The closed connection was seen during the receive but cleared since; it is put back so
        // that the caller does not go on as if nothing had happened.
        if (iLastError == FtpNoErr) iLastError = FtpClosedErr;
        return false;
    }
    // The cause on the local side is what the user has to see, and FinishTransfer may replace it
    // with its own outcome.
    const EFtpErrors localError = failed ? iLastError : FtpNoErr;
    const bool abortIt = failed || r.stopped;
    if (!failed) iLastError = FtpNoErr;
    const bool finished = FinishTransfer(abortIt, abortIt ? 10 : 0, true);
    if (failed) {
        iLastError = localError;
        // ReceiveFileData requested a stop to end this transfer. If the request stayed, the
        // receive loop of the next file would end before its first byte.
        CThread::ClearStop();
        return false;
    }
    // A binary file that came over short is not complete.
    if (!r.stopped && !r.isText && size > 0 && iFileBytesDone < size) {
        // Text is not held to this test, because the size reported by a server need not include
        // the line ends it sends.
        iLastError = FtpFileIncompl;
        return false;
    }
    return finished && iLastError == FtpNoErr && !r.stopped;
}

// The size of a single item, for the progress; false when the user cancels.
bool ROzoClient::AnnounceItemSize(uint64_t size)
{
    iBytesTotal = static_cast<double>(size);
    CFileInfoList sizes;
    // The receiver gets the same shape as the command's list, an empty header first and the item
    // after it.
    sizes.Add(std::make_unique<FileInfoClass>());
    auto item = std::make_unique<FileInfoClass>();
    item->iSize = size;
    sizes.Add(std::move(item));
    if (Ask({FtpSetSize, iQuestionButtons, &sizes}) == WENX_ANSWER_CANCEL) {
        iLastError = FtpUserErr;
        return false;
    }
    iLastError = FtpNoErr;
    return true;
}

// Text or binary, by the transfer type and the text masks.
bool ROzoClient::ChooseTransferType(SRetrieve& r, const char* remoteName, const char* remoteFolder)
{
    const char type = iTransferTypeText.Value[0];
    // The masks count for type "X" and for an automatic list; otherwise the name of the file has
    // no influence.
    const bool nameIsText = (type == 'X' || iAutoText) && IsTextFile(iTextMasks, remoteName);
    r.isText = IsTextTransfer(type, nameIsText);
    // For "X" the type is set anew for each file, as the one before may have been of the other
    // kind. One reconnect, back into the file's folder, covers a dropped connection.
    if (type == 'X' && !SetTransferType(r.isText)) {
        if (!Reconnect(remoteFolder) || !SetTransferType(r.isText)) return false;
    }
    if (type == 'I') r.markText = iAutoText && nameIsText;
    iCurrentItemName = MakeCFString(remoteName);
    if (!(iTransferTypeText == "X")) SendStatusText(WENX_MSG_STATUS, iCurrentItemName.Get());
    return true;
}

// RETR's data connection, once more after a reconnect. When both fail, a
// target this download created and left empty is removed again.
bool ROzoClient::OpenRetrieveData(SRetrieve& r, const char* remoteName, const char* remoteFolder,
                                  uint64_t offset, bool created)
{
    // Must be clean before the call, because a successful OpenDataConnection can leave
    // FtpRESTNotSupp here for RetrieveFile to read.
    iLastError = FtpNoErr;
    const bool usePret = iPretState == 0;
    if (OpenDataConnection("RETR", remoteName, usePret, offset)) return true;
    // Reconnecting overwrites iReply. The server's words about this file are put back at the end,
    // because the question to the user quotes them.
    CReply kept(iReply);
    bool again = Reconnect(remoteFolder);
    // A new session starts with the server's default type, so the type has to be sent again before
    // the second RETR.
    if (again && !(iTransferTypeText == "X") && Capabilities().transferTypes)
        again = SetTransferType(iTransferTypeText == "A");
    else if (again && iTransferTypeText == "X")
        again = SetTransferType(r.isText);
    iLastError = FtpNoErr;
    if (again && OpenDataConnection("RETR", remoteName, usePret, offset)) return true;
    CloseDataConnection();
    // Closed before the file is removed; r.fd is not valid after this.
    r.file.Reset();
    if (created) {
        std::string dir, name;
        SplitPath(r.path, dir, name);
        const int dirFd = OpenFolder(dir);
        if (dirFd >= 0) {
            struct stat now {};
            // Looked at without following links, and removed only if it is still an empty regular
            // file, so nothing that took its place in the meantime is deleted.
            if (fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
                now.st_size == 0)
                unlinkat(dirFd, name.c_str(), 0);
            close(dirFd);
        }
    }
    // This code makes RetrieveWithQuestions treat the failure as one of this file alone, whatever
    // the reconnect reported.
    iLastError = FtpAborArr;
    iReply = kept;
    return false;
}

// Receives until the data ends, writing each piece (line ends converted for
// text; a resumed part compared with the local head first).
void ROzoClient::ReceiveIntoFile(SRetrieve& r)
{
    double lastFraction = 0;
    // A line end held back from the previous file must not be written into this one.
    iLineEndCarry = false;
    for (;;) {
        if (IsAborted() || IsStopRequested()) {
            r.stopped = true;
            break;
        }
        // Text is converted in the transfer buffer; binary data comes in larger chunks.
        const int received = r.isText ? ReceiveData(0) : ReceiveDownloadChunk();
        // Covers both the end of the data and an error; iLastError tells RetrieveFile which it
        // was.
        if (received <= 0) break;
        // Counted before the line ends are converted, so the number compares with the server's
        // size and not with the local one.
        iFileBytesDone += static_cast<uint64_t>(received);
        char* data = r.isText ? iTransferBuffer : DownloadChunk();
        int32_t length = received;
        if (r.isText) {
            // The last chunk ended in a carriage return that was held back. After "ab\r" comes
            // "cd", so it was a line end by itself and is written now; if "\n" comes first, the
            // two are one line end and the conversion handles them.
            if (iLineEndCarry && data[0] != '\n') {
                if (!WriteAll(r.fd, &r.position, "\n", 1)) {
                    r.writeFailed = true;
                    iLocalErrno = errno;
                    break;
                }
            }
            ConvertLineEnds(&length);
        }
        if (r.resuming) {
            // With 4096 bytes received and 64 to compare, the first 64 are checked against the
            // disk and the other 4032 are written behind them.
            const int32_t matched = CompareFileHead(r.fd, r.position, data, length, &r.compareLeft);
            // A text chunk can become empty when it held only a carriage return. That leaves
            // nothing to compare and is no mismatch.
            if (matched == 0 && length > 0) {
                r.resumeDiffers = true;
                break;
            }
            data += matched;
            length -= matched;
            r.position += matched;
            if (r.compareLeft == 0) r.resuming = false;
        }
        if (length > 0 && !WriteAll(r.fd, &r.position, data, length)) {
            r.writeFailed = true;
            iLocalErrno = errno;
            break;
        }
        ReportProgress(received, r.size, r.sizesKnown);
        if (r.size > 0) {
            const double fraction = static_cast<double>(iFileBytesDone) / static_cast<double>(r.size);
            // The markers move in steps of a tenth of the file, which keeps the number of writes
            // to file attributes small.
            if (fraction - lastFraction >= 0.1) {
                lastFraction = fraction;
                if (r.bigFile) SetDownloadProgressMarker(r.path.c_str(), fraction);
                if (iFolderMarkerTotal > 0) {
                    const char* folderPath = iFolderMarkerPath.GetFSPath();
                    if (folderPath != nullptr)
                        SetDownloadProgressMarker(folderPath,
                                                  iBytesDone / static_cast<double>(iFolderMarkerTotal));
                }
            }
        }
    }
}

// Writes a held line end and closes the file, checked; true when the local
// side failed. errno is left at the local error, or 0.
bool ROzoClient::CloseRetrievedFile(SRetrieve& r)
{
    // A carriage return as the very last byte has no following chunk to settle it, so it is
    // written as a line end here. After a stop the data was cut off, and it can't be known what
    // would have followed.
    if (r.isText && iLineEndCarry && !r.stopped && !r.writeFailed && !r.resumeDiffers) {
        if (!WriteAll(r.fd, &r.position, "\n", 1)) {
            r.writeFailed = true;
            iLocalErrno = errno;
        }
        iLineEndCarry = false;
    }
    // Every write was checked and the close is checked below; no fsync per file, which would
    // cost a disk flush for each item of a tree.
    errno = 0;
    // Data that the system buffered can still fail at the close, so a failure here counts like a
    // failed write.
    const bool closeFailed = r.file.Close() != 0;
    if (closeFailed) iLocalErrno = errno;
    if (r.bigFile) ClearDownloadProgressMarker(r.path.c_str());
    const bool failed = closeFailed || r.writeFailed || r.resumeDiffers;
    // ReceiveFileData reads errno as a fallback for the message, so clearing the marker above must
    // not leave its own value there.
    if (failed && iLocalErrno > 0)
        errno = iLocalErrno;
    else if (!failed)
        errno = 0;
    return failed;
}

// Settles the name of the target and creates or empties it. Returns 1 when the file is ready, 0
// when it is to be skipped and -1 for an error or a cancel. *resume and *replace come in as the
// caller's wish and go out as decided; the caller opens the file again for writing.
int32_t ROzoClient::OpenLocalFile(const PStringRef& name, const PStringRef& folder, CStringPath& outPath,
                                  bool moreItems, uint64_t remoteSize, UTCDateTime remoteTime, bool* resume,
                                  bool* replace)
{
    iLocalTargetName = CString();
    iTargetCreated = false;
    std::string folderText = Utf8Of(folder);
    std::string nameText;
    if (name) {
        nameText = Utf8Of(name);
    } else {
        // A copy, because folderText is also one of the results SplitPath writes.
        const std::string full = folderText;
        SplitPath(full, folderText, nameText);
    }

    bool questionEvaluated = false;
    bool firstPass = true;
    bool existing = false;
    // Goes round again after a new name was given or an empty folder was removed, so that a
    // changed name passes all the checks as well.
    for (;;) {
        outPath = CStringPath(PStringCreateWithUTF8(JoinPath(folderText, nameText)));
        // Names come from the server or from the user's input. One that is more than a single
        // component could lead out of the chosen folder.
        if (!IsSafeComponent(nameText)) {
            TraceFormat(WENX_TRACE_FAILURE, "Refused the local name \"%s\": it is not a single file name.\r",
                        nameText.c_str());
            iLastError = FtpFileCreateErr;
            return -1;
        }
        const int dirFd = OpenFolder(folderText);
        if (dirFd < 0) {
            iLocalErrno = errno;
            iLastError = FtpFileCreateErr;
            return -1;
        }
        struct stat st {};
        const int kind = KindAt(dirFd, nameText.c_str(), &st);
        if (kind == 0) {
            close(dirFd);
            existing = false;
            break;
        }
        existing = true;
        // Tried only once, on the first pass. A folder that has contents can't be removed this way
        // and ends the attempt with an error.
        if (firstPass && kind == 2) {
            // An empty folder in the place of the file goes without a question.
            firstPass = false;
            const bool removed = unlinkat(dirFd, nameText.c_str(), AT_REMOVEDIR) == 0;
            close(dirFd);
            if (removed) continue;
            iLastError = FtpFileCreateErr;
            return -1;
        }
        firstPass = false;
        close(dirFd);
        if (*replace || *resume || Answers().GetAnswer(FtpFileExistErr, this) == WENX_ANSWER_REPLACE_ALL)
            break;

        iLastError = FtpFileExistErr;
        if (Answers().GetAnswer(FtpFileExistErr, this) == WENX_ANSWER_SKIP_ALL) {
            // Counted as done, so the progress still adds up to the total.
            AddTransferredBytes(remoteSize);
            iLastError = FtpNoErr;
            return 0;
        }
        uint32_t options = WENX_BUTTONS_YES_NO_CANCEL;
        const uint64_t localSize = static_cast<uint64_t>(st.st_size);
        // Resuming is offered only for a shorter regular file in a binary or automatic transfer:
        // 400 bytes on disk of 1000 qualify, an equal or larger file does not.
        if ((iTransferTypeText == "X" || iTransferTypeText == "I") && kind == 1 && localSize < remoteSize) {
            // Whether the server can restart is asked only when it matters for the first time. The
            // check can change iLastError, so the error for the question is set again after it.
            if (iRestState == -1 && Capabilities().restResume && !CheckRestSupport()) return -1;
            iLastError = FtpFileExistErr;
            if (iRestState == 1)
                options |= WENX_BUTTON_RESUME_SHOWN;
            else if (iRestState == 0 &&
                     !(iTransferTypeText == "X" && IsTextFile(iTextMasks, nameText.c_str())))
                options |= WENX_BUTTON_RESUME;
        }
        if (moreItems) options |= WENX_BUTTONS_SAME_FOR_ALL;
        // With "resume all" stored there is nothing to ask, and the evaluation below reads that
        // same answer.
        if (Answers().GetAnswer(FtpFileExistErr, this) != WENX_ANSWER_RESUME_ALL) {
            const auto record =
                MakeOverwriteRecord(CString(PStringCreateWithUTF8(nameText)), remoteSize, localSize,
                                    remoteTime, UTCDateTimeFromUnixSeconds(st.st_mtime), 1);
            XString newName("");
            const SQuestionDetail detail = record ? SQuestionDetail(*record) : SQuestionDetail(nameText);
            const uint32_t answer = AskAndRemember({FtpFileExistErr, options, detail}, &newName);
            // The new name may exist too, so it is looked up from the start of the loop.
            if (answer == WENX_ANSWER_RENAME && newName.GetLength() > 0) {
                nameText = TextOrEmpty(newName.Value);
                iLocalTargetName = CString(PStringCreateWithUTF8(nameText));
                iLastError = FtpNoErr;
                continue;
            }
        }
        questionEvaluated = true;
        break;
    }

    if (questionEvaluated) {
        // Read from the store and not from the question, so an answer given earlier for all files
        // takes the same path as a fresh one.
        const int32_t answer = Answers().GetAnswer(FtpFileExistErr, this);
        // iLastError is still FtpFileExistErr, which makes the caller end the walk.
        if (IsEndingAnswer(answer)) return -1;
        if (answer == WENX_ANSWER_SKIP || answer == WENX_ANSWER_SKIP_ALL) {
            iLastError = FtpNoErr;
            AddTransferredBytes(remoteSize);
            return 0;
        }
        *resume = answer == WENX_ANSWER_RESUME || answer == WENX_ANSWER_RESUME_ALL;
        iLastError = FtpNoErr;
        *replace = !*resume;
    }

    // The target exists from here on: emptied unless it is resumed.
    const int dirFd = OpenFolder(folderText);
    if (dirFd < 0) {
        iLocalErrno = errno;
        iLastError = FtpFileCreateErr;
        return -1;
    }
    if (existing && !*resume && KindAt(dirFd, nameText.c_str(), nullptr) == 3)
        unlinkat(dirFd, nameText.c_str(), 0); // a link or other item in the place of the file
    int fd = -1;
    {
        // Held only for the opening itself; the questions above run without it, so a waiting user
        // does not block other clients.
        std::lock_guard<std::mutex> guard(gOpenTargetLock);
        fd = OpenFileAt(dirFd, nameText.c_str(), !*resume, false);
    }
    if (fd < 0) {
        iLocalErrno = errno;
        close(dirFd);
        iLastError = FtpFileCreateErr;
        TraceFormat(WENX_TRACE_FAILURE, "Can't write to the destination file.\r");
        return -1;
    }
    // Only the existence of the file was needed. RetrieveFile opens it again by path and must find
    // it there.
    close(fd);
    close(dirFd);
    if (existing && !*resume) *replace = true;
    iTargetCreated = !existing;
    return 1;
}

// Opens an existing target for reading and writing without emptying it. It serves new files as
// well, since OpenLocalFile has just created them; reading is needed for the comparison of a
// resumed file.
FILE* ROzoClient::OpenLocalFileForResume(const char* path, bool moreItems)
{
    std::string dir, name;
    SplitPath(TextOrEmpty(path), dir, name);
    int fd = -1;
    {
        std::lock_guard<std::mutex> guard(gOpenTargetLock);
        const int dirFd = IsSafeComponent(name) ? OpenFolder(dir) : -1;
        if (dirFd >= 0) {
            // Without O_CREAT, so a target that vanished in between is an error, and with
            // O_NOFOLLOW, so a link put in its place is not written through.
            fd = openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            close(dirFd);
        }
    }
    FILE* file = fd >= 0 ? fdopen(fd, "r+b") : nullptr;
    if (file == nullptr) {
        // Taken before the close below can change it. The descriptor is closed here only because
        // no FILE took it over.
        iLocalErrno = errno;
        if (fd >= 0) close(fd);
        iQuestionButtons = WENX_BUTTONS_CONTINUE_CANCEL | (moreItems ? WENX_BUTTON_YES_ALL : 0);
        iLastError = FtpFileWriteErr;
        TraceFormat(WENX_TRACE_FAILURE, "Can't write to the destination file.\r");
        return nullptr;
    }
    return file;
}

// Works on iTransferBuffer in place, so the data must still be there and *length can only be used
// after the call. A trailing carriage return may be held in iLineEndCarry until the next chunk.
void ROzoClient::ConvertLineEnds(int32_t* length)
{
    *length = ConvertLineEndsInPlace(iTransferBuffer, *length, &iLineEndCarry);
}

uint64_t ROzoClient::CountTextOffset(FILE* f, uint64_t offset)
{
    const uint64_t count = CountLineEndBytes(fileno(f), offset);
    // Leaves the stream at its start for the caller, wherever the counting stopped.
    std::rewind(f);
    return count;
}

// Finishes a closed file; the data itself was received before. It sets the type, mode and date,
// turns a local failure into the error for the user and reports the byte count. RetrieveFile goes
// by iLastError afterwards, not by the return value.
bool ROzoClient::ReceiveFileData(const char* path, const char* remoteName, uint64_t size, bool failed,
                                 int16_t status, bool isText, const char* permText, UTCDateTime remoteTime,
                                 bool moreItems)
{
    const uint64_t bytes = iFileBytesDone;
    // Read before RequestStop below, so that a stop this function requests itself is not mistaken
    // for the user's.
    const bool stopped = IsStopRequested() || IsAborted();
    // Saved at once, as the calls that follow can overwrite it.
    const int savedErrno = errno;
    if (bytes != size)
        SetFileTypeAndCreator(path, 0x4D6F6B74u /* 'Mokt' */, 0x6D6F6B74u /* 'mokt' */);
    else
        ClearProductFileType(path);
    if (iTransferTypeText.GetLength() > 1) iTransferTypeText = "X";

    // Nothing new is added; the call only lets the display reach the end of the file.
    if (!failed && !stopped && bytes == size) ReportProgress(0, size, iSizesKnown || iHistory);

    EFtpErrors setError = FtpNoErr;
    // A lost connection or the user's own cancel keeps its code and is not reported as a write
    // error.
    if (failed && iLastError != FtpDiscErr && iLastError != FtpUserErr && iLastError != FtpAbortErr) {
        if (status == 1) {
            iQuestionButtons = WENX_BUTTONS_YES_NO_CANCEL;
            iLastError = FtpResumeDiffErr;
            // The bytes of this file no longer count after a mismatch: 1500 done in all with 1000
            // from this file go back to 500. The lower bound keeps rounding from making it
            // negative.
            iBytesDone = std::max(0.0, iBytesDone - static_cast<double>(bytes));
        } else {
            iQuestionButtons = WENX_BUTTONS_CONTINUE_CANCEL | (moreItems ? WENX_BUTTON_YES_ALL : 0);
            iLastError = FtpFileWriteErr;
            if (iLocalErrno <= 0) iLocalErrno = savedErrno;
            if (iLocalErrno > 0) TraceFormat(WENX_TRACE_FAILURE, "%s\r", std::strerror(iLocalErrno));
        }
        setError = iLastError;
        // Ends the transfer, whose data can't be stored any more. RetrieveFile clears the request
        // once the server side is finished.
        RequestStop();
    }

    // If all the bytes arrived, an error from the end of the data connection does not spoil the
    // file.
    if (iLastError != FtpNoErr && bytes == size && !failed) iLastError = FtpNoErr;
    if (!stopped && !failed) SetLocalFileAttributes(path, permText, isText);

    if (!failed && bytes == size && iDefaultMasks != nullptr && IsTextFile(iDefaultMasks, remoteName))
        OpenPathInWorkspace(path);

    iReceiveAborted = false;
    // The first cause wins over an abort that came in while the file was finished; the abort
    // itself is kept in iReceiveAborted for the walk.
    if (setError != FtpNoErr) {
        if (iLastError == FtpAbortErr) iReceiveAborted = true;
        iLastError = setError;
    }

    // Only a complete file takes the server's date: a part of one keeps the
    // date it was written, so that it never looks like the whole file.
    const bool partial = (stopped && bytes != size) || (!isText && bytes < size);
    // A binary file with 900 of 1000 bytes keeps its local date. A text of the same count still
    // gets the server's, unless it was stopped, because its size is no measure.
    if (!failed && !partial && PrefPresDate()) SetModDate(path, remoteTime);

    if (bytes == size || isText)
        TraceFormat(WENX_TRACE_INFO, "Received %llu B\r", static_cast<unsigned long long>(bytes));
    else
        TraceFormat(WENX_TRACE_FAILURE, "Received %llu B of %llu B.\r",
                    static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(size));
    char line[96];
    std::snprintf(line, sizeof line, " Received %llu B of %llu B.", static_cast<unsigned long long>(bytes),
                  static_cast<unsigned long long>(size));
    // Added to the server's reply, so that texts built from iReply include the byte count.
    iReply.AppendLine(line);
    return !failed;
}

// Makes the folder or settles what to do with one that exists. Returns 1 when the folder can be
// filled, 2 when it is to be passed over and 0 when the walk must end. outPath follows a new name
// given by the user.
int32_t ROzoClient::CreateLocalFolder(const PStringRef& parent, CStringPath& outPath, const PStringRef& name,
                                      bool moreItems, int32_t flags, UTCDateTime remoteTime)
{
    const std::string parentText = Utf8Of(parent);
    std::string nameText = Utf8Of(name);
    for (;;) {
        outPath = CStringPath(PStringCreateWithUTF8(JoinPath(parentText, nameText)));
        int dirFd = OpenFolder(parentText);
        const bool safe = IsSafeComponent(nameText);
        struct stat st {};
        // A parent that can't be opened and a refused name are both treated as "nothing there", so
        // they reach the failure branch below without touching the disk.
        const int kind = (dirFd >= 0 && safe) ? KindAt(dirFd, nameText.c_str(), &st) : 0;
        if (kind == 0) {
            const bool made = dirFd >= 0 && safe && mkdirat(dirFd, nameText.c_str(), 0755) == 0;
            if (dirFd >= 0) close(dirFd);
            if (made) return 1;
            if (!safe)
                TraceFormat(WENX_TRACE_FAILURE,
                            "Refused the local name \"%s\": it is not a single folder name.\r",
                            nameText.c_str());
            iLastError = FtpDirCreateErr;
            if (Answers().GetAnswer(FtpDirCreateErr, this) != WENX_ANSWER_REPLACE_ALL)
                AskAndRemember(
                    {FtpDirCreateErr, moreItems ? WENX_BUTTONS_FOR_ALL : WENX_BUTTON_YES, nameText});
            // Only a cancel ends the walk; otherwise this one folder is left out and the error is
            // cleared.
            if (Answers().IsCancelStored(FtpDirCreateErr, this)) return 0;
            iLastError = FtpNoErr;
            return 2;
        }
        if (Answers().GetAnswer(FtpDirExistErr, this) == WENX_ANSWER_SKIP_ALL) {
            close(dirFd);
            return 2;
        }
        // The callers pass the entry's attribute bits as flags, and bit 0x80 replaces without a
        // question.
        bool replaceIt =
            (flags & 0x80) != 0 || Answers().GetAnswer(FtpDirExistErr, this) == WENX_ANSWER_REPLACE_ALL;
        if (!replaceIt) {
            const auto record = MakeOverwriteRecord(CString(PStringCreateWithUTF8(nameText)), 0, 0,
                                                    remoteTime, UTCDateTimeFromUnixSeconds(st.st_mtime), 1);
            XString newName("");
            const SQuestionDetail detail = record ? SQuestionDetail(*record) : SQuestionDetail(nameText);
            iLastError = FtpDirExistErr;
            const uint32_t answer = Ask({FtpDirExistErr, WENX_BUTTONS_ALL_CHOICES, detail}, &newName);
            if (answer == WENX_ANSWER_RENAME && newName.GetLength() > 0) {
                close(dirFd);
                nameText = TextOrEmpty(newName.Value);
                iLastError = FtpNoErr;
                continue;
            }
            // Stored only now, after a new name was dealt with, so that a renaming does not count
            // as the answer for later folders.
            Answers().SetAnswer(FtpDirExistErr, static_cast<int32_t>(answer), this);
            if (answer == WENX_ANSWER_CANCEL) {
                close(dirFd);
                return 0;
            }
            if (answer != WENX_ANSWER_REPLACE && answer != WENX_ANSWER_REPLACE_ALL &&
                answer != WENX_ANSWER_RENAME) {
                close(dirFd);
                iLastError = FtpNoErr;
                return 2;
            }
            iLastError = FtpNoErr;
        }
        // Replace: a file, a link or an empty folder goes; a folder with
        // contents is used as it is (never through a link).
        bool removed = false;
        // After a successful removal the loop goes round again, finds nothing in the place and
        // makes the folder new. unlinkat needs the flag for a folder and fails with it for
        // anything else.
        if (kind == 2)
            removed = unlinkat(dirFd, nameText.c_str(), AT_REMOVEDIR) == 0;
        else
            removed = unlinkat(dirFd, nameText.c_str(), 0) == 0;
        close(dirFd);
        // A folder that could not be removed is filled as it stands. For another kind of item
        // there is no folder to use, so the walk ends.
        if (!removed) return kind == 2 ? 1 : 0;
    }
}
