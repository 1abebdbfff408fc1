// Remote folder size, find, raw commands, information and listing options.
#include <strings.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "ftp/ROzoClient.h"
#include "TraceStyles.h"

namespace {

// The folder-size and find walks are not traced unless the level is 3; the
// level comes back on every path.
class QuietWalk {
public:
    // The level found here is what every restore puts back. Guards may nest: an inner one made
    // while the level is already 0 saves 0 and puts 0 back, so only the outermost guard brings
    // tracing back. GetListingWithOptions relies on this when a walk calls it.
    explicit QuietWalk(ROzoConnection& connection) : iConnection(connection), iSaved(connection.iTraceLevel)
    {
        if (iSaved != 3) iConnection.iTraceLevel = 0;
    }
    ~QuietWalk() { Restore(); }
    // May be called early to trace an outcome at the caller's level; the destructor then sets the
    // same value again.
    void Restore() { iConnection.iTraceLevel = iSaved; }
    int32_t Saved() const { return iSaved; }
    QuietWalk(const QuietWalk&) = delete;
    QuietWalk& operator=(const QuietWalk&) = delete;

private:
    ROzoConnection& iConnection;
    int32_t iSaved;
};

// Both markers must stay exactly kMarkerLength characters long, because ListSubfolder compares and
// cuts off that many.
const char kSubfolderMarker1[] = "*#sta1#poz#*";
const char kSubfolderMarker2[] = "*#gmw7#ydx#*";
constexpr int kMarkerLength = 12;

// These three codes end a walk. Any other error only concerns the folder at hand, so the walk can
// go on with the next one.
bool IsConnectionError(EFtpErrors code)
{
    return code == FtpSendErr || code == FtpRecvErr || code == FtpClosedErr;
}

// Builds the text "bytes files folders flag", with "!" in front on failure and D or d for a
// complete or incomplete sum. 1500 bytes in 3 files and 1 folder give "1500 3 1 D"; a failed run
// without totals gives "!0 0 0 d". The longest possible text is 45 characters, so the buffer holds
// it.
std::string SizeResult(bool failed, uint64_t bytes, uint32_t files, uint32_t folders, bool complete)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s%" PRIu64 " %u %u %c", failed ? "!" : "", bytes, files, folders,
                  complete ? 'D' : 'd');
    return text;
}

} // namespace

// ---------------------------------------------------------------- information

bool ROzoClient::GetInfo()
{
    return true;
}

bool ROzoClient::GetLinks()
{
    return true;
}

// ---------------------------------------------------------------- listings

bool ROzoClient::GetListingWithOptions(CFileInfoList* list, int32_t showHidden, int32_t showLinks,
                                       int32_t resolveLinks, const char* argument, bool flag)
{
    QuietWalk quiet(*this);
    // The listing options are client fields, so they are swapped for this call and put back below.
    // There must be no return between the swap and the restore, or later listings would run with
    // these options.
    const int32_t hidden = iShowHidden;
    const int32_t links = iShowLinks;
    const int32_t resolve = iResolveLinks;
    iShowHidden = showHidden;
    iShowLinks = showLinks;
    iResolveLinks = resolveLinks;
    // Copied before the first try, so that a reconnect can ask for the folder that was current
    // when the call began.
    const XString folder = iCurrentDir;

    bool ok = GetListing(list, argument, flag);
    // Any failed listing, not just a lost connection, gets one reconnect and one more try.
    if (!ok && Reconnect(folder.GetLength() > 0 ? folder.Value : nullptr))
        ok = GetListing(list, argument, flag);

    iShowHidden = hidden;
    iShowLinks = links;
    iResolveLinks = resolve;
    return ok;
}

bool ROzoClient::ListSubfolder()
{
    // A marker in front of the name rules out the cache: "*#sta1#poz#*docs" becomes "docs" with
    // cacheAllowed false. GetListingOfFolder is given no name, so the stripped one is left in
    // iParam1 for the call and the full text is put back afterwards.
    const XString saved = iParam1;
    bool cacheAllowed = true;
    if (std::strncmp(iParam1.Value != nullptr ? iParam1.Value : "", kSubfolderMarker1, kMarkerLength) == 0 ||
        std::strncmp(iParam1.Value != nullptr ? iParam1.Value : "", kSubfolderMarker2, kMarkerLength) == 0) {
        iParam1 = iParam1.Mid(kMarkerLength);
        cacheAllowed = false;
    }
    const bool ok = GetListingOfFolder(nullptr, cacheAllowed);
    iParam1 = saved;
    return ok;
}

void ROzoClient::TraceItemCount(uint32_t count, bool done)
{
    const char* format;
    if (done)
        format = count == 1 ? "DONE. %lu item.\r" : "DONE. %lu items.\r";
    else
        format = count == 1 ? "%lu item.\r" : "%lu items.\r";
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<unsigned long>(count));
    Trace(text, WENX_TRACE_SUCCESS);
}

void ROzoClient::AddTransferredBytes(uint64_t count)
{
    // Bytes that took no time here would inflate the average speed, so the start times move back
    // by the time they would have taken: 5000 bytes at a speed of 1000 shift both by 5. The lower
    // limit on iSpeed also keeps the division away from zero.
    if (count > 10 && iSpeed > 10) {
        const double shift = static_cast<double>(count) / iSpeed;
        iStartTime -= shift;
        iEstimateStart -= shift;
    }
    iBytesDone += static_cast<double>(count);
}

// ---------------------------------------------------------------- folder size

namespace {

// The bytes below the current remote folder: files are summed, folders
// entered, links counted as the entries they are and never followed (a link
// may lead back up the tree). The counters grow by the files and folders
// met. complete is cleared when a folder could not be entered or listed; a
// lost connection ends the walk with false.
bool SumCurrentFolder(ROzoClient& client, uint64_t& bytes, bool& complete)
{
    CFileInfoList listing;
    if (!client.GetListingWithOptions(&listing, 1, 1, 0, nullptr, true)) {
        complete = false;
        // A listing refused by the server returns true, so the parent folder carries on with its
        // other entries and only complete tells of the gap.
        return !IsConnectionError(client.iLastError);
    }
    // Taken before the loop, since entering subfolders moves the client's current folder and each
    // one must lead back here.
    const XString here = client.iCurrentDir;
    const bool hereKnown = client.iCurrentDirKnown;
    FileInfoClass* entry = nullptr;
    for (int32_t index = 0; listing.GetNext(&entry, &index);) {
        if (client.IsAborted()) return false;
        // Entering "." or ".." would count the same folders again without end.
        if (entry == nullptr || entry->iName == "." || entry->iName == "..") continue;
        const bool folder =
            (entry->iAttrib & WENX_ATTR_FOLDER) != 0 && (entry->iAttrib & WENX_ATTR_LINK) == 0;
        if (!folder) {
            ++client.iFilesCounted;
            bytes += entry->iSize;
            continue;
        }
        // Counted before the attempt to enter, so a folder that refuses entry is still in the
        // total.
        ++client.iFoldersCounted;
        if (!client.ChangeDir(entry->iName.Value)) {
            complete = false;
            if (IsConnectionError(client.iLastError)) return false;
            client.iLastError = FtpNoErr;
            continue;
        }
        if (!SumCurrentFolder(client, bytes, complete)) return false;
        // The full path is the surer way back; one step up serves when the path is unknown or
        // refused. If both fail the walk must stop, because the remaining names would be looked up
        // in the wrong folder.
        const bool back =
            hereKnown && here.GetLength() > 0 ? client.ChangeDir(here.Value) : client.ChangeDirUp();
        if (!back && !client.ChangeDirUp()) return false;
    }
    return true;
}

} // namespace

// Works in two ways. With size set, it sums one entry's tree for CalculateItemsSize and writes no
// result text. With size null, it runs as a whole job, walks through WalkRemoteTree and leaves its
// answer in iResultText.
bool ROzoClient::CalculateFolderSize(const char* folderArg, uint64_t* size, bool* completeOut,
                                     int32_t /*option*/)
{
    Trace("Calculating folder size... ", WENX_TRACE_INFO);
    QuietWalk quiet(*this);
    if (size != nullptr) *size = 0;
    const char* folder = folderArg;
    // The counters are reset only when the folder comes from iParam1; a caller that names a folder
    // must reset them itself.
    if (folder == nullptr) {
        folder = iParam1.Value;
        iFilesCounted = 0;
        iFoldersCounted = 0;
    }

    XString start = iCurrentDir;
    iCurrentDirKnown = false;
    // Without a stored folder the server is asked now, while it is still in the starting folder,
    // so that changeBack has a path to return to.
    if (start.GetLength() == 0) {
        XString pwd("");
        if (GetCurrentDir(&pwd)) start = pwd;
    }
    if (!ChangeDir(folder)) return false;
    auto changeBack = [this, &start] {
        if (start.GetLength() == 0 || !ChangeDir(start.Value)) ChangeDirUp();
    };

    if (size != nullptr) {
        // The size of one entry's tree: its bytes, and its files and folders
        // added to the walk counters.
        bool complete = true;
        uint64_t bytes = 0;
        const bool walked = SumCurrentFolder(*this, bytes, complete);
        changeBack();
        *size = bytes;
        if (completeOut != nullptr) *completeOut = complete;
        if (!walked && (IsAborted() || IsConnectionError(iLastError))) return false;
        iLastError = FtpNoErr;
        return true;
    }

    bool complete = true;
    if (completeOut != nullptr) *completeOut = true;
    uint64_t bytes = 0;
    CFileInfoList listing;
    const bool listed = GetListingWithOptions(&listing, 1, 0, -1, nullptr, true);
    if (listed) bytes = WalkRemoteTree(&listing, 0, &complete, nullptr);
    changeBack();
    if (completeOut != nullptr) *completeOut = complete;

    // The abort state is read once, so that the result and the traced word agree.
    const bool aborted = IsAborted();
    // Must precede the traces below, which would otherwise run at level 0.
    quiet.Restore();
    // An abort after some bytes were summed still gives a normal result with the partial sum; an
    // abort at 0 bytes counts as failure. An empty folder that was listed without an abort is a
    // success with 0 bytes.
    if (listed && (bytes != 0 || !aborted)) {
        iResultText = SizeResult(false, bytes, iFilesCounted, iFoldersCounted, complete).c_str();
        iLastError = FtpNoErr;
        if (quiet.Saved() != 3) Trace("completed\r", WENX_TRACE_INFO);
        return true;
    }
    // The error code is cleared on failure too, so callers must go by the return value or the
    // leading "!".
    iResultText = SizeResult(true, 0, 0, 0, false).c_str();
    iLastError = FtpNoErr;
    if (quiet.Saved() != 3) Trace(aborted ? "aborted\r" : "failed\r", WENX_TRACE_INFO);
    return false;
}

bool ROzoClient::CalculateItemsSize()
{
    if (iParamList == nullptr) return false;
    uint64_t totalBytes = 0;
    uint32_t totalFiles = 0;
    uint32_t totalFolders = 0;
    FileInfoClass* entry = nullptr;
    for (int32_t index = 0; iParamList->GetNext(&entry, &index);) {
        if (IsStopRequested()) break;
        if (entry == nullptr) continue;
        if ((entry->iAttrib & WENX_ATTR_FOLDER) == 0) {
            // A file (or a link not known to lead to a folder) has its size
            // already; there is no folder to enter.
            totalBytes += entry->iSize;
            ++totalFiles;
            continue;
        }
        // CalculateFolderSize adds to these counters without clearing them when it is given a
        // name, so each entry starts from zero.
        iFilesCounted = 0;
        iFoldersCounted = 0;
        uint64_t bytes = 0;
        if (!CalculateFolderSize(entry->iName.Value, &bytes, nullptr, 0)) {
            // The totals after the "!" cover only the entries finished before the failing one.
            iResultText = SizeResult(true, totalBytes, totalFiles, totalFolders, false).c_str();
            return false;
        }
        totalBytes += bytes;
        totalFiles += iFilesCounted;
        // The walk counts only what lies below the folder, so one is added for the folder itself:
        // 5 files and 2 subfolders inside add 5 files and 3 folders.
        totalFolders += iFoldersCounted + 1;
    }
    iResultText = SizeResult(false, totalBytes, totalFiles, totalFolders, true).c_str();
    return true;
}

// ---------------------------------------------------------------- find

bool ROzoClient::FindFiles()
{
    Trace("Finding files... ", WENX_TRACE_INFO);
    QuietWalk quiet(*this);
    if (quiet.Saved() == 3) Trace("\r", WENX_TRACE_INFO);

    // iParam2 names the folder to start in; when empty or already current, no change is sent.
    // Failing here leaves the pattern, work list and listing options untouched.
    if (iParam2.GetLength() > 0 && !(iParam2 == iCurrentDir.Value) && !ChangeDir(iParam2.Value)) return false;

    iFindPattern = std::make_unique<CDir>();
    iFindPattern->SetPattern(iParam1.Value != nullptr ? iParam1.Value : "", true);

    iWorkList.RemoveAll();
    iFilesCounted = 0;
    iFoldersCounted = 0;
    // One letter carries two choices: y or Y means recurse, and any capital means collect hits in
    // iWorkList instead of reporting each through Ask. "Yny" recurses, collects, leaves out hidden
    // entries and shows links; "N" collects from one folder only. With fewer than three letters,
    // hidden entries and links are both shown.
    const char recurseLetter = iParam3.GetAt(0);
    const bool recurse = recurseLetter == 'y' || recurseLetter == 'Y';
    const bool collect = recurseLetter >= 'A' && recurseLetter <= 'Z';
    bool hidden = true;
    bool links = true;
    if (iParam3.GetLength() >= 3) {
        hidden = iParam3.GetAt(1) == 'y' || iParam3.GetAt(1) == 'Y';
        links = iParam3.GetAt(2) == 'y' || iParam3.GetAt(2) == 'Y';
    }
    iShowHidden = hidden ? 1 : 0;
    iShowLinks = links ? 1 : 0;
    iResolveLinks = 0;

    const bool ok = FindFilesRecursive(nullptr, recurse, collect, hidden, links);

    // Unlike GetListingWithOptions, this sets the options to -1 whatever they held before.
    iShowHidden = -1;
    iShowLinks = -1;
    iResolveLinks = -1;
    quiet.Restore();
    if (ok)
        Trace("completed\r", WENX_TRACE_INFO);
    else
        Trace(IsAborted() ? "aborted\r" : "failed\r", WENX_TRACE_INFO);

    {
        // The outcome has been traced at the caller's level, so a second guard is needed to keep
        // the folder change quiet.
        QuietWalk back(*this);
        if (!ChangeDir(iCurrentDir.Value)) ChangeDirUp();
    }
    iFindPattern.reset();

    // A lost connection stays visible to the caller; other errors are cleared even when the search
    // returns false.
    if (!IsConnectionError(iLastError)) iLastError = FtpNoErr;
    char text[48];
    std::snprintf(text, sizeof text, "%u %u", iFilesCounted, iFoldersCounted);
    iResultText = text;
    return ok;
}

// Searches the folder the server is in, so the caller must have changed to it first. The listing
// options come from the fields FindFiles set; hidden and links are merely passed down.
bool ROzoClient::FindFilesRecursive(const char* /*folder*/, bool recurse, bool collect, bool hidden,
                                    bool links)
{
    XString current("");
    if (!GetCurrentDir(&current)) current = "";
    current.RemoveTrailingSlash(iPathType);

    CFileInfoList listing;
    if (!GetListing(&listing, nullptr, false)) return false;

    auto report = [this, collect, &current](const FileInfoClass& entry) {
        // The copy carries the folder path in iName, so KeepDisplayName is called while iName
        // still holds the entry's own name. When collecting, ownership moves to iWorkList;
        // otherwise the copy dies as the lambda returns, so the pointer given to Ask is valid only
        // during that call.
        auto copy = std::make_unique<FileInfoClass>(entry);
        copy->KeepDisplayName();
        copy->iName = current;
        if (collect) return iWorkList.Add(std::move(copy));
        Ask({FtpFileFound, iQuestionButtons, copy.get()});
        return true;
    };

    FileInfoClass* entry = nullptr;
    for (int32_t index = 0; listing.GetNext(&entry, &index);) {
        if (IsAborted()) return false;
        if (entry == nullptr) continue;
        const bool matches = iFindPattern == nullptr || iFindPattern->MatchesPattern(entry->iName.Value);
        if ((entry->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_BUCKET)) != 0) {
            if (entry->iName == "." || entry->iName == "..") continue;
            if (matches) {
                ++iFoldersCounted;
                if (!report(*entry)) return false;
            }
            // A link to a folder is reported like a folder but not entered, as it may lead back up
            // the tree.
            if (recurse && (entry->iAttrib & WENX_ATTR_LINK) == 0) {
                if (!ChangeDir(entry->iName.Value)) return false;
                iLastError = FtpNoErr;
                // The result is ignored on purpose of the loop: a subfolder that fails does not
                // end the search of its siblings, and an abort is noticed at the next entry.
                FindFilesRecursive(nullptr, recurse, collect, hidden, links);
                if (current.GetLength() == 0 || !ChangeDir(current.Value)) ChangeDirUp();
            }
        } else if (matches) {
            ++iFilesCounted;
            if (!report(*entry)) return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- permissions

bool ROzoClient::ChangePermissionsMasked()
{
    if (iParamList == nullptr || iParamList->GetCount() == 0) return false;
    const XString saved = iCurrentDir;
    // The first entry is no file but a carrier for the settings. Its iSize holds the bits to set
    // in the upper 16 of 32 bits and the bits to keep in the lower 16: 0x01B401FF sets octal 664
    // and keeps octal 777. Its attributes carry the recurse and filter choices.
    FileInfoClass* carrier = nullptr;
    int32_t index = 0;
    iParamList->GetNext(&carrier, &index);
    iPermBitsToSet = static_cast<uint16_t>((carrier->iSize >> 16) & 0xFFFF);
    iPermBitsToKeep = static_cast<uint16_t>(carrier->iSize & 0xFFFF);
    const bool recurse = (carrier->iAttrib & WENX_ATTR_FOLDER) != 0;
    const int32_t filter = (carrier->iAttrib & (WENX_ATTR_HIDDEN | WENX_ATTR_VOLUME)) != 0 ? 1 : 0;
    // Removed only after its values are read, and before the walk, so that the carrier is not
    // handled as an item itself.
    iParamList->RemoveFirst();

    bool ok = true;
    const bool applied = ApplyPermissionsRecursive(iParamList.get(), recurse, filter, &ok);
    CReply aside(true);
    // Changing back brings a new server reply, so the one that explains the failure is set aside
    // and put back afterwards if it has text.
    if (!applied) aside = iReply;
    const bool back = ChangeDir(saved.Value);
    if (applied && back) return true;
    if (!applied && aside.Text()[0] != '\0') iReply = aside;
    return false;
}

// ---------------------------------------------------------------- raw commands

bool ROzoClient::ExecuteRawCommand()
{
    iParam1.Trim();
    const char* line = iParam1.Value != nullptr ? iParam1.Value : "";
    // A line break ends an FTP command, so one inside the text would make the server see a second
    // command.
    if (std::strpbrk(line, "\r\n") != nullptr) {
        iLastError = FtpSendErr;
        Trace("Command not sent: it holds a line break.\r", WENX_TRACE_ERROR);
        return false;
    }
    const size_t length = std::strlen(line);
    if (length >= 4) {
        if (strncasecmp(line, "LIST", 4) == 0) {
            // The flag must be on only for this listing. "LIST -la" passes "-la" as the argument,
            // a bare "LIST" passes null. If the listing fails, control goes on below and the line
            // is sent as typed.
            iRawListing = true;
            const XString argument =
                length > 5 ? XString(line + 5) : XString(static_cast<const char*>(nullptr));
            const bool listed = GetListing(nullptr, argument.Value, false);
            iRawListing = false;
            if (listed) return true;
        } else if (strncasecmp(line, "CDUP", 4) == 0) {
            return ChangeDirUp();
        } else if (strncasecmp(line, "CWD ", 4) == 0) {
            const XString folder(line + 4);
            return ChangeDir(folder.Value);
        }
    }

    // The line goes out as typed; a password or account in it is masked in
    // the trace.
    const size_t verbLength = std::strcspn(line, " ");
    // The verb must be exactly four letters long, so "PASS x" is masked but a longer word that
    // starts with PASS is not.
    const bool secret =
        verbLength == 4 && (strncasecmp(line, "PASS", 4) == 0 || strncasecmp(line, "ACCT", 4) == 0);
    int sent;
    if (secret) {
        const std::string masked = std::string(line, 4) + " ********\r";
        Trace(masked.c_str(), WENX_TRACE_COMMAND);
        // SendCommand runs with tracing off so that the real line does not follow the masked one
        // into the trace.
        const int32_t level = iTraceLevel;
        iTraceLevel = 0;
        sent = SendCommand(line);
        iTraceLevel = level;
    } else {
        sent = SendCommand(line);
    }
    if (sent <= 0) return false;
    // ABOR reads its reply directly through ReceiveReply and succeeds on a reply class below 3;
    // other commands leave the verdict to GetReply.
    if (strncasecmp(line, "ABOR", 4) == 0) return ReceiveReply(0) > 0 && iReply.iClass < 3;
    return GetReply();
}
