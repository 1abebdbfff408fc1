// Uploads: the upload command, the local tree walk, the folders made on the
// server and the upload of one file.
#include "ftp/ROzoClient.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CFileHandle.h"
#include "CUserAnswers.h"
#include "DBOfflineBrowser.h"
#include "EngineBridges.h"
#include "EngineUtils.h"
#include "HistoryEvents.h"
#include "OverwriteQuestion.h"
#include "PortOwner.h"
#include "TextConversion.h"
#include "TransferList.h"
#include "TransferTypeChoice.h"
#include "TransferWalkHelpers.h"

namespace {

// Callers of TransferEntry must pass a name buffer of at least this size, because a rename is
// written back into it with this limit.
constexpr int kRemoteNameSize = 4096;
// Every byte of a chunk may become two (a chunk made only of line ends),
// plus one held-back CR.
constexpr int kConversionSize = 2 * ROzoConnection::kTransferSize + 1;

// A C string ends at its first NUL, so CR and LF are what can be found here. A null name gives
// false.
bool HasLineBreakOrNul(const char* name)
{
    return name != nullptr && std::strpbrk(name, "\r\n") != nullptr;
}

// The slash is added only where the folder does not end in one: "/a" and "/a/" both give "/a/b"
// for "b". An empty folder gives "/b".
std::string JoinLocal(const std::string& folder, const char* name)
{
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// Trailing slashes go first, so "/a/b//" gives "b". The root alone keeps its slash in the loop and
// then yields an empty string; a path without a slash comes back whole.
std::string LastLocalComponent(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The display name's bytes for the server; false when it cannot be made.
bool RemoteNameOf(ROzoClient& client, const CString& display, char* out, size_t capacity)
{
    if (ConvertCFStringToText(display.Get(), out, capacity, client.iNames.Writer())) return true;
    // A character the server's encoding cannot hold: the UTF-8 bytes.
    const std::string utf8 = PStringToUTF8(display.Get());
    // The size test leaves room for the terminating NUL, which the copy below includes. An empty
    // result counts as failure, so a caller does not go on with a blank name.
    if (utf8.empty() || utf8.size() >= capacity) return false;
    std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    return true;
}

// Picks the first name available: the stored display name, then the last part of the local path,
// then the entry's server-side name converted from its bytes.
CString DisplayNameOf(ROzoClient& client, const FileInfoClass& entry)
{
    if (entry.HasDisplayName() && !entry.DisplayName().IsEmpty()) return entry.DisplayName();
    if (entry.iPath.GetLength() > 0)
        return CString(LastLocalComponent(entry.iPath.Value).c_str(), kPStringEncodingUTF8);
    return client.MakeCFString(entry.iName.Value);
}

// Restores the trace level the command began with.
struct STraceLevelGuard {
    ROzoClient& client;
    int32_t level;
    bool active = true;
    // Only level 1 is lowered to 0 for the preparation; other levels stay as they are.
    explicit STraceLevelGuard(ROzoClient& c) : client(c), level(c.iTraceLevel)
    {
        if (level == 1) client.SetTraceLevel(0);
    }
    // Works once. UploadList calls it before the transfers start, and the destructor then does
    // nothing, so a level set during the transfers is not overwritten. On an early return the
    // destructor does the restoring.
    void Restore()
    {
        if (active) client.SetTraceLevel(level);
        active = false;
    }
    ~STraceLevelGuard() { Restore(); }
};

} // namespace

// ---------------------------------------------------------------- the command

bool ROzoClient::IsClientAborted(void* client)
{
    // Has the plain callback shape CountTree takes, with the client passed as the untyped pointer.
    // A null pointer counts as not aborted.
    return client != nullptr && static_cast<ROzoClient*>(client)->IsAborted();
}

// Runs one upload command from iParamList: reads the header entry, sets the transfer type, settles
// conflicts, totals the sizes, asks, and then lets CollectLocalTree do the transfers. True does
// not by itself mean that files went over: a command ended by the conflict check also returns
// true, with iLastError holding FtpNoErr or FtpAbortErr to tell the cases apart.
bool ROzoClient::UploadList()
{
    CFileInfoList* list = iParamList.get();
    if (list == nullptr || list->GetCount() < 1) return false;
    FileInfoClass* header = nullptr;
    int32_t at = 0;
    list->GetNext(&header, &at);
    if (header == nullptr) return false;

    // Entry 0 is a header, not an item to send: its iAttrib holds the option bits, its iSize the
    // transfer type code and its iName a folder, a new name or both. The loops over the items
    // therefore start at 1.
    const uint32_t bits = header->iAttrib;
    XString folder("");
    XString uploadAsName("");
    if ((bits & WENX_LIST_TARGET_FOLDER) != 0) {
        folder = header->iName;
    } else if (header->iName.GetLength() > 0) {
        // Without the target-folder bit the name is split at its first slash: "docs/new.txt" gives
        // folder "docs" and name "new.txt", "/new.txt" gives only the name, and "new.txt" without
        // a slash is a name too.
        const int slash = header->iName.Find('/');
        if (slash < 0) {
            uploadAsName = header->iName;
        } else {
            if (slash > 0) folder = header->iName.Left(slash);
            uploadAsName = header->iName.Mid(slash + 1);
        }
    }
    // Kept because the walk changes the server's current folder; the command returns here at its
    // end unless WENX_LIST_STAY is set.
    const XString remembered = iCurrentDir;
    // Starts each command with a fresh walk state, so the flags and open-folder stack of an
    // earlier command that returned early cannot carry over.
    iWalk = STransferWalk{};
    iWalk.move = (bits & WENX_LIST_MOVE) != 0;
    iWalk.replaceInto = (bits & WENX_LIST_REPLACE_INTO) != 0;

    STraceLevelGuard traceLevel(*this);
    if (!SetUploadTransferType(header->iSize)) return false;
    // Frees the conversion buffer on every way out of the command, including the early returns
    // below.
    struct SBufferGuard {
        ROzoClient& client;
        ~SBufferGuard() { client.iUploadBuffer = std::vector<char>(); }
    } bufferGuard{*this};
    // Only the types that can involve text need the buffer. StoreFile reads an empty buffer as "no
    // conversion", so this allocation is also what switches text handling on.
    if (iTransferTypeText == "X" || iTransferTypeText == "A") {
        iUploadBuffer.assign(kConversionSize + 1, 0);
    }

    if (folder.GetLength() > 0 && !EnterUploadFolder(bits, folder, remembered)) return false;

    // The target folder's listing and the existing targets.
    CFileInfoList listing;
    // When replacing into a folder no listing is fetched and no conflict is looked for;
    // CollectLocalTree skips its existence questions under the same bit.
    if ((bits & WENX_LIST_REPLACE_INTO) != 0) {
        if (folder.GetLength() == 0 && header->iName.GetLength() > 0 && !ChangeDir(header->iName.Value))
            return false;
    } else {
        if (!GetListingWithOptions(&listing, 1, 1, 0, nullptr, false)) return false;
        // A result of 2 ends the command without an error, after going back to the remembered
        // folder; 0 ends it as aborted. Other results go on to the transfer.
        const int32_t conflicts = CheckUploadConflicts(&listing, list);
        if (conflicts == 2) {
            if ((bits & WENX_LIST_STAY) == 0 && remembered.GetLength() > 0) ChangeDir(remembered.Value);
            iLastError = FtpNoErr;
            return true;
        }
        if (conflicts == 0) {
            iLastError = FtpAbortErr;
            return true;
        }
    }

    const uint64_t total = PrepareUploadList(list);
    // The all-ones value is PrepareUploadList's sign that counting a folder failed, so it must be
    // caught before it is taken as a byte total.
    if (total == ~0ULL) return false;
    iBytesTotal = static_cast<double>(total);
    if (IsAborted()) return false;

    // Asked after PrepareUploadList because the list now carries the counted folder sizes. A
    // cancel ends the command before anything is sent.
    const uint32_t sizesAnswer = Ask({FtpSetSize2, WENX_BUTTONS_YES_CANCEL, list});
    iLastError = FtpNoErr;
    if (sizesAnswer == WENX_ANSWER_CANCEL) return false;

    traceLevel.Restore();
    // Counters and clocks are set only now, so neither the size count nor the wait for the answer
    // falls into the measured time.
    iBytesDone = 0;
    iItemBytesDone = 0;
    iStartTime = Now();
    iEstimateStart = iStartTime;

    // A null array tells CollectLocalTree that the items keep their own names; otherwise its first
    // element is the name to use on the server.
    const char* uploadAs[2] = {uploadAsName.Value, nullptr};
    const bool walked = CollectLocalTree(list, &listing, uploadAsName.GetLength() > 0 ? uploadAs : nullptr);
    // Saved because the folder changes below can overwrite iLastError; it is put back once they
    // are done.
    const EFtpErrors walkError = iLastError;

    iUploadBuffer = std::vector<char>();
    // The upload changed the folder's contents, so its stored offline listing is dropped: that of
    // the named target folder if there is one, otherwise that of the folder the command began in.
    if (iOffline != nullptr) {
        const char* dropped = ((bits & WENX_LIST_TARGET_FOLDER) != 0 && folder.GetLength() > 0)
                                  ? folder.Value
                                  : remembered.Value;
        if (dropped != nullptr && *dropped != '\0')
            iOffline->RemoveFolders(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value), dropped);
    }

    if ((bits & WENX_LIST_STAY) == 0 && remembered.GetLength() > 0) ChangeDir(remembered.Value);
    // The known current folder is discarded first so that GetCurrentDir establishes it anew after
    // the replacement.
    if ((bits & WENX_LIST_REPLACE_INTO) != 0) {
        ForgetCurrentDir();
        GetCurrentDir(nullptr);
    }
    iLastError = walked ? FtpNoErr : walkError;

    // A cancel given to a question during the walk is stored with the answers. It blocks the
    // removal of local sources and turns the outcome into FtpAbortErr, even if the walk itself
    // returned true.
    const int32_t cancelled = FindStoredAnswer();
    if (iWalk.move && walked && iLastError == FtpNoErr && cancelled == 0) RemoveUploadedSources(list);
    if (cancelled != 0) iLastError = FtpAbortErr;
    iWalk = STransferWalk{};
    return walked;
}

// The transfer type of the command's list header, set on the server; false
// for an unknown type or a failed reconnect.
bool ROzoClient::SetUploadTransferType(uint64_t typeCode)
{
    // A connection without transfer types needs no command to the server, so the type is only
    // recorded locally and the method succeeds at once.
    const bool typed = Capabilities().transferTypes;
    const char type = TransferTypeFor({typeCode, typed, PrefOptTextFiles(), false});
    // Zero means the code in the list header matches no known type; nothing has been changed on
    // the client yet.
    if (type == 0) return false;
    const char letter[2] = {type, '\0'};
    iTransferTypeText = letter;
    iAutoText = typed && IsAutomaticListType(typeCode);
    if (!typed) return true;
    // A fixed type is set once here for the whole command. With "X" the choice depends on each
    // file's name, so only the text masks are loaded and StoreFile switches the type per file.
    if (iTransferTypeText != "X") {
        const bool ascii = iTransferTypeText == "A";
        if (!SetTransferType(ascii)) {
            // A failed switch gets one new connection, back in the current folder if it is known,
            // and one more try.
            if (!Reconnect(iCurrentDir.GetLength() > 0 ? iCurrentDir.Value : nullptr) ||
                !SetTransferType(ascii))
                return false;
        }
    } else {
        const XString masks = PrefAsText();
        SetTextExtensions(&iTextMasks, TextOrEmpty(masks.Value));
    }
    return true;
}

// Into the target folder named by the header; its cached listings are
// dropped.
bool ROzoClient::EnterUploadFolder(uint32_t bits, const XString& folder, const XString& remembered)
{
    // If an absolute target cannot be entered, the command ends here, before anything is listed or
    // sent.
    if (folder.IsAbsolutePath(WENX_PATH_UNIX) && !ChangeDir(folder.Value)) return false;
    if ((bits & WENX_LIST_TARGET_FOLDER) != 0 && iOffline != nullptr)
        iOffline->RemoveFolders(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value), folder.Value);
    if (folder == "..") {
        XString pwd("");
        GetCurrentDir(&pwd);
        if (iOffline != nullptr && remembered.GetLength() > 0)
            iOffline->RemoveFolders(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value),
                                    remembered.Value);
    }
    return true;
}

// The end of a move: only the items that went over completely lose their
// local copy.
void ROzoClient::RemoveUploadedSources(CFileInfoList* list)
{
    // Drops the header entry, which is why the loop below counts from 0 and not from 1.
    list->RemoveFirst();
    // Entries to take out are gathered first and removed afterwards, because removing them inside
    // the loop would shift the positions it is counting through.
    std::vector<FileInfoClass*> kept;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        FileInfoClass* entry = nullptr;
        int32_t pos = i;
        // The comparison is for the exact value because a complete transfer overwrites the whole
        // attribute field with WENX_ATTR_TRANSFERRED. A skipped or failed item, or a folder with
        // something left out, holds another value and so keeps its local copy.
        if (list->GetNext(&entry, &pos) && entry != nullptr && entry->iAttrib != WENX_ATTR_TRANSFERRED)
            kept.push_back(entry);
    }
    for (FileInfoClass* entry : kept)
        list->Remove(entry);
    // What remains in the list is exactly what went over, and it travels with the question. With
    // nothing transferred there is no question.
    if (!list->IsEmpty()) Ask({FtpRmvFiles, WENX_BUTTONS_YES_CANCEL, list});
    iLastError = FtpNoErr;
}

// Adds up the bytes to send and writes the counted sizes back into the entries. A folder holding
// 300 bytes and a file of 50 give 350. A null list gives 0, a failed folder count gives all ones.
uint64_t ROzoClient::PrepareUploadList(CFileInfoList* list)
{
    uint64_t total = 0;
    if (list == nullptr) return 0;
    for (int32_t i = 1; i < list->GetCount(); ++i) {
        FileInfoClass* entry = nullptr;
        int32_t at = i;
        if (!list->GetNext(&entry, &at) || entry == nullptr) break;
        // CollectLocalTree passes over the same entries, so the total covers only items the walk
        // will take up.
        if (entry->iName == ".." || entry->iPath.GetLength() == 0) continue;
        std::string path = entry->iPath.Value;
        bool resolved = false;
        // With this preference on, the size is measured at the place a link or alias points to. An
        // entry whose real path differs takes the stat branch below if it is not marked as a
        // folder.
        if (PrefLocalLinks()) {
            const PStringRef real = ResolveSymlinksAndAliasesOfPath(entry->iPath.Value);
            const std::string realPath = PStringToUTF8(real);
            if (!realPath.empty() && realPath != path) {
                path = realPath;
                resolved = true;
            }
        }
        if ((entry->iAttrib & WENX_ATTR_FOLDER) != 0) {
            // The finder keeps running counters; resetting them gives each folder its own size and
            // not the sum of all folders so far.
            iLocalFinder.ResetCounters(0, 0);
            const int64_t size = iLocalFinder.CountTree(path.c_str(), &ROzoClient::IsClientAborted, this, 0);
            if (size < 0) return ~0ULL;
            entry->iSize = static_cast<uint64_t>(size);
            total += entry->iSize;
        } else if (resolved || (entry->iAttrib & WENX_ATTR_LINK) != 0) {
            // stat follows the link, so the size is that of the target. A missing target or one
            // that is not a regular file adds nothing to the total.
            struct stat st {};
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                entry->iSize = static_cast<uint64_t>(st.st_size);
                total += entry->iSize;
            }
        } else {
            total += entry->iSize;
        }
    }
    return total;
}

// ---------------------------------------------------------------- the local tree walk

bool ROzoClient::CollectLocalTree(CFileInfoList* list, CFileInfoList* remoteListing, const char** uploadAs)
{
    // The walk sends each entry after the header, in list order. Failures the user chooses to pass
    // over do not end it; false means a stop, an abort, a cancel, or a folder step after which
    // going on is not possible.
    if (list == nullptr) return false;
    FileInfoClass* header = nullptr;
    int32_t at = 0;
    list->GetNext(&header, &at);
    const uint32_t headerBits = header != nullptr ? header->iAttrib : 0;

    // UploadFolder compares this mode with 2 to decide whether the files inside a folder get their
    // own history records.
    iUploadStateValue = GetFolderTransferMode();
    iRecordItem = true;
    {
        // iUploadBase is the folder StoreFile asks Reconnect to return to. It is left empty when
        // the server does not tell its folder, and StoreFile then passes null.
        XString pwd("");
        iUploadBase = GetCurrentDir(&pwd) && pwd.GetLength() > 0 ? pwd : XString("");
    }

    const int32_t count = list->GetCount();
    for (int32_t i = 1; i < count; ++i) {
        if (IsStopRequested() || IsAborted()) return false;
        FileInfoClass* entry = nullptr;
        int32_t pos = i;
        if (!list->GetNext(&entry, &pos) || entry == nullptr) break;
        // Set again for each top-level entry because UploadFolder may have switched it off for the
        // contents of the previous one.
        iUploadStateFlag = true;
        const bool more = i + 1 < count;
        if (entry->iName == ".." || entry->iPath.GetLength() == 0) continue;

        std::string localPath = entry->iPath.Value;
        CString display = DisplayNameOf(*this, *entry);
        uint64_t localSize = 0;
        UTCDateTime localDate{};
        ReadLocalDateAndSize(localPath.c_str(), &localDate, &localSize);
        bool isFolder = (entry->iAttrib & WENX_ATTR_FOLDER) != 0;
        // A link is replaced by what it points to: path, shown name, date, size and whether it is
        // a folder. If it cannot be resolved, the entry goes on with its own path and values.
        if ((entry->iAttrib & WENX_ATTR_LINK) != 0) {
            const std::string real = PStringToUTF8(ResolveSymlinksAndAliasesOfPath(localPath.c_str()));
            if (!real.empty()) {
                localPath = real;
                display = CString(LastLocalComponent(real).c_str(), kPStringEncodingUTF8);
                ReadLocalDateAndSize(localPath.c_str(), &localDate, &localSize);
                isFolder = IsPathFolder(localPath.c_str());
            }
        }

        char remoteName[kRemoteNameSize] = {0};
        // The server name is the entry's own when replacing into a folder, then the upload-as
        // name, then the entry's own again. If the chosen text is empty or there is none, the
        // display name is converted to the server's encoding.
        const char* chosen = nullptr;
        if (uploadAs != nullptr && (headerBits & WENX_LIST_REPLACE_INTO) != 0)
            chosen = entry->iName.Value;
        else if (uploadAs != nullptr)
            chosen = uploadAs[0];
        else if (entry->iName.GetLength() > 0)
            chosen = entry->iName.Value;
        if (chosen != nullptr && *chosen != '\0') {
            std::snprintf(remoteName, sizeof remoteName, "%s", chosen);
        } else if (!RemoteNameOf(*this, display, remoteName, sizeof remoteName)) {
            TraceFormat(WENX_TRACE_FAILURE, "Cannot make a server name for \"%s\".\r", localPath.c_str());
            continue;
        }

        bool createFolder = true;
        uint64_t offset = 0;
        bool replace = false;
        // When replacing into a folder the defaults above stand: the folder is to be created, the
        // offset is 0 and no question comes up.
        if ((headerBits & WENX_LIST_REPLACE_INTO) == 0) {
            // This entry was decided before the walk began, so it is not asked about again. Its
            // iTime field carries the resume offset in place of a date.
            if ((entry->iAttrib & WENX_ATTR_REPLACE) != 0) {
                replace = true;
                offset = TimeFieldToOffset(entry->iTime);
                // A folder decided before exists on the server already, unless
                // it was renamed to a new name.
                createFolder = remoteListing == nullptr || remoteListing->FindByName(remoteName) == nullptr;
            } else {
                // The result is -1 to end the walk, 0 to skip the item, 1 for a name that is free,
                // and 2 to replace or resume. A rename changes remoteName in place, so the calls
                // below use the new name.
                const int32_t decision = TransferEntry(remoteListing, remoteName, isFolder, &createFolder,
                                                       localSize, localDate, &offset, more, false);
                if (decision == -1) return false;
                if (decision == 0) continue;
                replace = decision == 2;
            }
        }

        const std::string displayUtf8 = PStringToUTF8(display.Get());
        if (isFolder) {
            if (displayUtf8 == "." || displayUtf8 == "..") continue;
            // Set to true before the folder is entered; a failure anywhere in its tree clears it.
            // Only if it survives is the entry marked as transferred, which lets a move offer the
            // local folder for removal.
            iUploadFolderOk = true;
            uint64_t bytes = 0;
            if (!UploadItem(localPath.c_str(), remoteName, more, createFolder, &bytes, replace)) return false;
            iRecordItem = true;
            if (iUploadFolderOk) entry->iAttrib = WENX_ATTR_TRANSFERRED;
        } else {
            if (PrefDSStore() && displayUtf8 == ".DS_Store") continue;
            // Success later overwrites the whole field with WENX_ATTR_TRANSFERRED, so this bit
            // remains only on a file that failed.
            if ((headerBits & WENX_LIST_REPLACE_INTO) != 0) entry->iAttrib |= WENX_ATTR_REPLACE;
            if (!UploadFileWithPermissions(localPath.c_str(), display.Get(), remoteName, more, offset, false,
                                           localPath.c_str(), entry))
                return false;
        }
    }
    return !(IsStopRequested() || IsAborted());
}

// ---------------------------------------------------------------- the existence question

int32_t ROzoClient::TransferEntry(CFileInfoList* remoteListing, char* remoteName, bool isFolder,
                                  bool* createFolder, uint64_t localSize, UTCDateTime localDate,
                                  uint64_t* resumeOffset, bool moreItems, bool serverCopy)
{
    *resumeOffset = 0;
    // Answers that apply to all items are offered only when further items follow.
    const uint32_t base = moreItems ? WENX_BUTTONS_ALL_CHOICES : WENX_BUTTONS_YES_NO_CANCEL;
    // Without a listing, or with a name the listing does not hold, there is nothing to decide and
    // the item counts as new. The offset stays 0.
    if (remoteListing == nullptr || remoteName == nullptr) return 1;
    FileInfoClass* remote = remoteListing->FindByName(remoteName);
    if (remote == nullptr) return 1;
    CUserAnswers& answers = CUserAnswers::Shared();

    // The loop repeats only after a rename, when the name to use is still one the listing holds.
    for (;;) {
        const bool remoteFolder = (remote->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_BUCKET)) != 0;
        if (isFolder && createFolder != nullptr) *createFolder = false;
        // An existing folder and an existing file use different codes, so an answer for all files
        // does not decide about folders.
        iLastError = remoteFolder ? FtpDirExistErr : FtpFileExistErr;
        const EFtpErrors code = iLastError;
        if (answers.GetAnswer(code, this) == static_cast<int32_t>(WENX_ANSWER_SKIP_ALL)) {
            iLastError = FtpNoErr;
            // Skipped bytes are counted as handled; otherwise the overall progress could not reach
            // the total that PrepareUploadList worked out.
            AddTransferredBytes(localSize);
            return 0;
        }
        // With "replace all" stored the question is passed over and control falls to the end of
        // the loop, which returns 2 with offset 0.
        if (answers.GetAnswer(code, this) != static_cast<int32_t>(WENX_ANSWER_REPLACE_ALL)) {
            uint32_t options = base;
            const bool typeAllowsResume = iTransferTypeText == "X" || iTransferTypeText == "I";
            // Resuming makes sense only between two files when the server's copy is shorter: 400
            // bytes there and 1000 here give an offset of 400. Equal or larger copies can only be
            // replaced, skipped or renamed.
            if (typeAllowsResume && !isFolder && !remoteFolder && remote->iSize < localSize) {
                // A negative state means restart support has not been determined yet. The check
                // can disturb iLastError, so the code of this question is put back afterwards.
                if (iRestState < 0 && !CheckRestSupport()) return -1;
                iLastError = code;
                if (answers.GetAnswer(code, this) == static_cast<int32_t>(WENX_ANSWER_RESUME_ALL)) {
                    *resumeOffset = remote->iSize;
                    return 2;
                }
                // A text file gets no resume button: line-end conversion makes the server's size
                // differ from the local position. A 100-byte file with 10 bare LFs becomes 110
                // bytes on the server, so its length there is no local offset.
                if (iTransferTypeText == "I" || !IsTextFile(iTextMasks, remoteName)) {
                    if (iRestState == 1)
                        options |= WENX_BUTTON_RESUME_SHOWN;
                    else if (iRestState == 0)
                        options |= WENX_BUTTON_RESUME;
                }
            }
            const CString shownName = MakeCFString(remoteName);
            auto record = MakeOverwriteRecord(shownName, localSize, remote->iSize, localDate, remote->iTime,
                                              serverCopy ? 4 : 2);
            // If no record for the question can be built, nothing is asked and the item is
            // replaced.
            uint32_t answer = WENX_ANSWER_REPLACE;
            XString newName("");
            if (record) answer = Ask({code, options, *record}, &newName);
            if (answer == WENX_ANSWER_RENAME && newName.GetLength() > 0) {
                const CString typed(newName.Value, kPStringEncodingUTF8);
                char converted[kRemoteNameSize] = {0};
                // The caller's buffer is changed only once the typed name has been converted. If
                // the conversion fails, the old name stays and is asked about again.
                if (RemoteNameOf(*this, typed, converted, sizeof converted)) {
                    std::snprintf(remoteName, kRemoteNameSize, "%s", converted);
                    remote = remoteListing->FindByName(remoteName);
                    if (remote != nullptr) continue; // the new name exists too: ask again
                    iLastError = FtpNoErr;
                    if (isFolder && createFolder != nullptr) *createFolder = true;
                    return 1;
                }
                remote = remoteListing->FindByName(remoteName);
                if (remote == nullptr) return 1;
                continue;
            }
            // The answer is stored and then read back below, so fresh answers and those remembered
            // from earlier items pass through the same tests.
            answers.SetAnswer(code, static_cast<int32_t>(answer), this);
            // iLastError is cleared here, but the cancel remains stored; UploadList finds it there
            // at its end and reports an abort.
            if (answers.IsCancelStored(code, this)) {
                iLastError = FtpNoErr;
                return -1;
            }
        }
        const int32_t stored = answers.GetAnswer(code, this);
        if (stored == static_cast<int32_t>(WENX_ANSWER_SKIP) ||
            stored == static_cast<int32_t>(WENX_ANSWER_SKIP_ALL)) {
            AddTransferredBytes(localSize);
            iLastError = FtpNoErr;
            return 0;
        }
        if (stored == static_cast<int32_t>(WENX_ANSWER_RESUME) ||
            stored == static_cast<int32_t>(WENX_ANSWER_RESUME_ALL)) {
            *resumeOffset = remote->iSize;
            iLastError = FtpNoErr;
            return 2;
        }
        // Anything that is neither skip nor resume means replacing from the start, with the offset
        // still 0.
        iLastError = FtpNoErr;
        return 2;
    }
}

// ---------------------------------------------------------------- one file

bool ROzoClient::UploadFileWithPermissions(const char* localPath, const PStringRef& displayName,
                                           const char* remoteName, bool moreItems, uint64_t offset,
                                           bool quiet, const char* messageName, FileInfoClass* entry)
{
    const double start = GetTimeSeconds();
    // StoreFile turns slashes into colons in the buffer it is given. Working on a copy leaves the
    // caller's name alone and gives the permission change below the name that was really used on
    // the server.
    char name[kRemoteNameSize] = {0};
    std::snprintf(name, sizeof name, "%s", TextOrEmpty(remoteName));
    const bool stored = StoreFile(localPath, displayName, name, offset);
    const double end = GetTimeSeconds();

    // Writes nothing while iUploadStateFlag is off, as it is inside folders unless the folder
    // transfer mode is 2. It runs before any question, and the end time was taken before it, so
    // waiting for the user is not part of the recorded duration.
    auto writeHistory = [&] {
        if (!iUploadStateFlag) return;
        const CString folder = MakeCFString(TextOrEmpty(iCurrentDir.Value));
        const std::u16string path = folder.Text() + u"/" + CString(displayName).Text();
        const SHistoryStatus status = HistoryStatus(stored);
        RecordHistoryEventNamed(iHostName.Value, iUserName.Value, PStringCreate(path), WENX_CMD_PUT,
                                status.status, status.text.c_str(), start, end);
    };

    if (stored) {
        // Replaces all attribute bits, which is the mark RemoveUploadedSources looks for. Files
        // inside a folder come without an entry and count through iUploadFolderOk alone.
        if (entry != nullptr) entry->iAttrib = WENX_ATTR_TRANSFERRED;
        writeHistory();
    } else {
        // One failed file makes the enclosing top-level folder incomplete, so a move will not
        // offer it for removal.
        iUploadFolderOk = false;
        writeHistory();
        if (IsStopRequested()) return false;
        CUserAnswers& answers = CUserAnswers::Shared();
        // A refusal by the server is shown with its reply text; the other branch covers the
        // remaining errors and shows the local path with the system's error text.
        if (iLastError == FtpReplyErr) {
            if (quiet) return false;
            uint32_t options = WENX_BUTTONS_CONTINUE_CANCEL;
            if (Capabilities().numberedReplies) {
                options = WENX_BUTTONS_CONTINUE_CANCEL | (moreItems ? WENX_BUTTON_YES_ALL : 0);
                // Once "for all" was chosen for this reply code, later failures with the same code
                // are passed on without buttons, and the answer stored is one that lets the walk
                // go on.
                if (answers.WasAsked(iReply.iCode, this)) options = 0;
            }
            std::string text = TextOrEmpty(iReply.Text());
            text += " (";
            text += TextOrEmpty(messageName);
            text += ").";
            const uint32_t answer = Ask({iLastError, options, text});
            if (options != 0) {
                answers.SetAnswer(FtpReplyErr, static_cast<int32_t>(answer), this);
                if (answers.GetAnswer(FtpReplyErr, this) == static_cast<int32_t>(WENX_ANSWER_REPLACE_ALL))
                    answers.MarkAsked(iReply.iCode, this);
            } else {
                answers.SetAnswer(FtpReplyErr, static_cast<int32_t>(WENX_ANSWER_REPLACE), this);
            }
        } else {
            if (!moreItems) iQuestionButtons = WENX_BUTTONS_FOR_ALL;
            const EFtpErrors code = iLastError;
            if (answers.GetAnswer(code, this) != static_cast<int32_t>(WENX_ANSWER_REPLACE_ALL)) {
                char text[kRemoteNameSize + 256];
                std::snprintf(text, sizeof text, "\n\"%s\" - %s", TextOrEmpty(localPath),
                              std::strerror(iLocalErrno != 0 ? iLocalErrno : EIO));
                AskAndRemember({code, iQuestionButtons, std::string(text)});
            }
        }
        // True is returned after a failure the user wants to pass over, so callers must not read
        // it as "the file arrived". The error is cleared to keep it from being taken for the next
        // item's.
        if (answers.IsCancelStored(iLastError, this)) return false;
        iLastError = FtpNoErr;
    }

    // A negative value means no permissions are to be set.
    if (iChmodSupported && iUploadPermissions >= 0) {
        char mode[16];
        // Octal text with at least three digits: 0644 becomes "644", 0040 becomes "040" and 04755
        // becomes "4755". The mask drops file type bits.
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(iUploadPermissions & 07777));
        // A refused permission change does not make the upload fail; its error is dropped.
        if (!SetPermissionsOfList(name, mode)) iLastError = FtpNoErr;
    }
    return true;
}

// Sends one file with STOR into the server's current folder. The order is transfer type, local
// file, data connection, bytes, and then SendFileData for the verdict. The local file is opened
// before the data connection, so an unreadable one starts nothing on the server. The name buffer
// is modified in place.
bool ROzoClient::StoreFile(const char* localPath, const PStringRef& displayName, char* remoteName,
                           uint64_t offset)
{
    if (localPath == nullptr || remoteName == nullptr) return false;
    const char* reconnectFolder = iUploadBase.GetLength() > 0 ? iUploadBase.Value : nullptr;

    const bool nameIsText =
        iTransferTypeText == "X" && IsTextFileLocal(iTextMasks, PStringToUTF8(displayName).c_str());
    // Conversion needs both a text decision and the buffer UploadList allocated; without the
    // buffer the bytes go out unchanged.
    const bool text = IsTextTransfer(iTransferTypeText.Value[0], nameIsText) && !iUploadBuffer.empty();
    if (Capabilities().transferTypes && iTransferTypeText == "X") {
        // In automatic mode neighbouring files may differ in type, so it is set for each file. A
        // failure gets one reconnect and a second try.
        if (!SetTransferType(text)) {
            if (!Reconnect(reconnectFolder) || !SetTransferType(text)) return false;
        }
    }

    SendStatusText(WENX_MSG_STATUS, displayName);
    iItemBytesDone = 0;
    iLocalErrno = 0;
    uint64_t localSize = 0;
    UTCDateTime localDate{};
    ReadLocalDateAndSize(localPath, &localDate, &localSize);

    CFileHandle file(std::fopen(localPath, "r"));
    // One more try after a short wait. Date and size are read again because the file may have
    // changed in the meantime.
    if (!file) {
        SleepUnlessAborted(1);
        ReadLocalDateAndSize(localPath, &localDate, &localSize);
        file.Reset(std::fopen(localPath, "r"));
    }
    if (!file) {
        iLocalErrno = errno;
        return SendFileData(false, localSize, remoteName, false);
    }
    struct stat st {};
    // On POSIX systems fopen can open a folder for reading, and the failure would only show at the
    // first read. Checking here refuses folders and special files before the server is involved.
    if (fstat(fileno(file.Get()), &st) == 0 && !S_ISREG(st.st_mode)) {
        file.Reset();
        iLocalErrno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return SendFileData(false, localSize, remoteName, false);
    }
    // An offset at or past the local size, or one for a text file, is ignored and the file is sent
    // from its start. Offset 400 of a binary file of 1000 bytes resumes.
    const bool resume = offset > 0 && !text && offset < localSize;

    // A slash inside a name would be taken as a path separator by the server: "a/b" is stored as
    // "a:b".
    ReplaceSlashWithColon(remoteName);

    // A name with a line break can never be sent; the connection layer
    // refuses it, and reconnecting would not help.
    const bool sendable = !HasLineBreakOrNul(remoteName);
    const bool usePret = iPretState == 0;
    iLastError = FtpNoErr;
    bool open = OpenDataConnection("STOR", remoteName, usePret, resume ? offset : 0);
    if (!open && sendable && !IsStopRequested() && !IsAborted()) {
        if (Reconnect(reconnectFolder))
            open = OpenDataConnection("STOR", remoteName, usePret, resume ? offset : 0);
    }
    if (!open) {
        // The failed file's bytes still count as handled, so the overall progress can reach its
        // total.
        AddTransferredBytes(localSize);
        file.Reset();
        CloseDataConnection();
        return false;
    }

    uint64_t sent = 0;
    // FtpRESTNotSupp left by the open means the restart was refused; the local file is then read
    // from the beginning, with nothing counted as already there.
    if (resume && iLastError != FtpRESTNotSupp) {
        if (fseeko(file.Get(), static_cast<off_t>(offset), SEEK_SET) == 0) {
            // The part already on the server counts as sent, so the final comparison is against
            // the whole file: 400 there plus 600 sent now make 1000.
            sent = offset;
            AddTransferredBytes(offset);
        }
    }
    iLastError = FtpNoErr;
    // A CR held back by an earlier file that was broken off would otherwise put a line end at the
    // start of this one.
    iLineEndCarry = false;
    iIdleItemSize = localSize;

    bool readError = false;
    bool sendFailed = false;
    // Text goes through the line-end conversion in kTransferSize pieces;
    // binary data in the larger upload chunks.
    char* const chunk = text ? iTransferBuffer : UploadChunk();
    const size_t chunkSize = static_cast<size_t>(text ? kTransferSize : kUploadChunkSize);
    while (!IsStopRequested() && !IsAborted()) {
        const size_t got = std::fread(chunk, 1, chunkSize, file.Get());
        if (got == 0) {
            // fread returns 0 both at the end and on an error, so ferror has to decide which it
            // was.
            if (std::ferror(file.Get())) {
                readError = true;
                iLocalErrno = errno != 0 ? errno : EIO;
            } else if (text && iLineEndCarry) {
                // The file's last byte was a CR held back for a following LF that did not come; it
                // is sent now as a complete line end.
                iUploadBuffer[0] = '\r';
                iUploadBuffer[1] = '\n';
                iLineEndCarry = false;
                sendFailed = SendBuffer(2) < 2;
            }
            break;
        }
        // Counts local bytes, not converted ones. A 100-byte text that grows to 110 on the wire
        // still counts 100, which is what SendFileData compares with the local size.
        sent += got;
        ReportProgress(static_cast<int32_t>(got), localSize, false);
        int32_t length = static_cast<int32_t>(got);
        if (text) {
            ConvertLineEndsForUpload(&length);
            // The length can be 0 when the chunk was a single CR that is now held back, so there
            // is nothing to send yet.
            if (length > 0 && SendBuffer(length) < length) {
                sendFailed = true;
                break;
            }
        } else if (SendUploadChunk(length) < length) {
            sendFailed = true;
            break;
        }
        // A short read can come with an error; the bytes that were read have already gone out at
        // this point.
        if (got < chunkSize && std::ferror(file.Get())) {
            readError = true;
            iLocalErrno = errno != 0 ? errno : EIO;
            break;
        }
    }
    (void)sendFailed;
    file.Reset();
    // Replaces the running progress value with the exact count, including a resumed part, for
    // SendFileData to judge.
    iItemBytesDone = static_cast<double>(sent);
    return SendFileData(true, localSize, remoteName, readError);
}

void ROzoClient::ReplaceSlashWithColon(char* name)
{
    if (name == nullptr) return;
    for (char* p = name; *p != '\0'; ++p)
        if (*p == '/') *p = ':';
}

// Turns CR, LF and CR LF alike into CR LF, reading iTransferBuffer and writing iUploadBuffer. The
// length goes in as the chunk's size and comes out as the converted one: the 5 bytes of "a", LF,
// "b", CR, "c" become 7.
void ROzoClient::ConvertLineEndsForUpload(int32_t* length)
{
    if (length == nullptr || iUploadBuffer.empty()) return;
    const char* in = iTransferBuffer;
    char* out = iUploadBuffer.data();
    int32_t n = 0;
    int32_t i = 0;
    // The held CR is written as a full line end. If this chunk starts with LF, that LF belongs to
    // the same line end and is skipped, so a CR LF split across two chunks does not become two
    // lines.
    if (iLineEndCarry) {
        // A CR held back at the end of the last chunk.
        out[n++] = '\r';
        out[n++] = '\n';
        if (*length > 0 && in[0] == '\n') i = 1;
        iLineEndCarry = false;
    }
    for (; i < *length; ++i) {
        const char c = in[i];
        if (c == '\r') {
            // At the chunk's end it is still unknown whether an LF follows, so the CR waits for
            // the next call, or for StoreFile at the end of the file.
            if (i + 1 == *length) {
                iLineEndCarry = true;
                break;
            }
            out[n++] = '\r';
            out[n++] = '\n';
            if (in[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out[n++] = '\r';
            out[n++] = '\n';
        } else {
            out[n++] = c;
        }
    }
    *length = n;
}

// Judges a finished or failed transfer and sends no file data itself. It relies on iItemBytesDone
// from StoreFile and tests in order: file not opened, stopped, read error, then the server's
// reply. True requires a finished transfer, a reply of class 2 and at least as many bytes as the
// local size.
bool ROzoClient::SendFileData(bool opened, uint64_t size, const char* name, bool readError)
{
    const unsigned long long bytes = static_cast<unsigned long long>(iItemBytesDone);
    char sentText[96];
    std::snprintf(sentText, sizeof sentText, " Sent %llu B of %llu B.", bytes,
                  static_cast<unsigned long long>(size));

    // This case is reached before a data connection exists, so there is no transfer to finish.
    if (!opened) {
        iQuestionButtons = WENX_BUTTONS_FOR_ALL;
        iLastError = FtpFileReadErr;
        iReply.AppendLine(sentText);
        TraceFormat(WENX_TRACE_FAILURE, "Cannot open local file \"%s\". %s\r", TextOrEmpty(name),
                    std::strerror(iLocalErrno != 0 ? iLocalErrno : EIO));
        return false;
    }
    if (bytes != size)
        TraceFormat(WENX_TRACE_FAILURE, "Socket closed. Sent %llu B of %llu B.\r", bytes,
                    static_cast<unsigned long long>(size));
    else
        TraceFormat(WENX_TRACE_INFO, "Socket closed. Sent %llu B\r", bytes);

    if (IsStopRequested() || IsAborted()) {
        // A stopped upload is never a complete one.
        const EFtpErrors kept = iLastError;
        FinishTransfer(true, 10, true);
        iReply.AppendLine(sentText);
        // The partial file is deleted only when iRestState is 1. The error was saved above because
        // finishing and deleting can change it.
        if (iRestState == 1) DeleteFile(name);
        iLastError = kept != FtpNoErr ? kept : FtpAbortErr;
        return false;
    }
    if (readError) {
        const bool finished = FinishTransfer(true, 10, true);
        // The deletion is tried only after the transfer was finished on the control connection as
        // well.
        if (finished && iRestState == 1) DeleteFile(name);
        iQuestionButtons = WENX_BUTTONS_FOR_ALL;
        iLastError = FtpFileReadErr;
        TraceFormat(WENX_TRACE_FAILURE, "Cannot read local file. %s\r",
                    std::strerror(iLocalErrno != 0 ? iLocalErrno : EIO));
        iReply.AppendLine(sentText);
        return false;
    }
    if (bytes == size) ReportProgress(-1, size, false);
    // After a send error or a closed connection the normal finish is skipped: the connection is
    // closed and the file counts as failed.
    if (iLastError != FtpSendDataErr && iLastError != FtpClosedErr) {
        const bool finished = FinishTransfer(false, 0, false);
        if (!finished && iLastError == FtpNoErr) iLastError = FtpReplyErr;
        if (iLastError == FtpNoErr) {
            iReply.AppendLine(sentText);
            // The server's final reply says whether the file arrived whole.
            if (finished && iReply.iClass != 2) {
                iLastError = FtpReplyErr;
                return false;
            }
            // The server accepted the file, but fewer bytes were read than measured at the start,
            // for example 900 of 1000 because the file shrank. That counts as a local read error.
            if (finished && bytes < size) {
                iLastError = FtpFileReadErr;
                return false;
            }
            return finished;
        }
    } else {
        CloseDataConnection();
    }
    iReply.AppendLine(sentText);
    if (iLastError == FtpNoErr) iLastError = FtpSendDataErr;
    return false;
}

// ---------------------------------------------------------------- folders

bool ROzoClient::UploadItem(const char* localFolder, const char* remoteName, bool moreItems,
                            bool createFolder, uint64_t* bytes, bool replace)
{
    *bytes = 0;
    // A copy, because MakeDirForUpload may replace it with the name the server reports.
    XString name(remoteName);
    XString errorText("");
    bool create = createFolder;
    if (HasLineBreakOrNul(remoteName)) {
        // Such a name can never be sent in a command.
        TraceFormat(WENX_TRACE_FAILURE, "The folder name \"%s\" holds a line break; passed over.\r",
                    remoteName);
        iUploadFolderOk = false;
        iLastError = FtpCdMakeErr;
        // True lets the walk go on with the next item, false means the user cancelled. Nothing was
        // entered on the server, so there is no way back up to take.
        return AskDirCreateError(moreItems, name, errorText);
    }
    if (!MakeDirForUpload(&create, name, errorText, replace)) {
        iUploadFolderOk = false;
        return AskDirCreateError(moreItems, name, errorText);
    }

    const double start = GetTimeSeconds();
    {
        // The server is now inside the new folder. A reconnect while its files are being sent must
        // come back here and not to the parent.
        XString pwd("");
        iUploadBase = GetCurrentDir(&pwd) && pwd.GetLength() > 0 ? pwd : XString("");
    }
    const bool record = iRecordItem;
    iRecordItem = false;
    const bool ok = UploadFolder(localFolder, name.Value, moreItems, create, bytes);
    iRecordItem = record;
    // ChangeDirUp below can overwrite the error, so it is kept for the failure return.
    const EFtpErrors folderError = iLastError;
    if (!ok) iUploadFolderOk = false;
    if (iUploadStateFlag) {
        const SHistoryStatus status = HistoryStatus(ok);
        // Recorded before going up, while iCurrentDir still names the folder that was uploaded.
        RecordHistoryEvent(iHostName.Value, iUserName.Value, TextOrEmpty(iCurrentDir.Value), WENX_CMD_PUT,
                           status.status, status.text.c_str(), start, GetTimeSeconds());
    }
    // The way up is taken even after a failure, to leave the server where it was. If it fails the
    // walk ends, because the following items would land in the wrong folder.
    const bool up = ChangeDirUp();
    if (ok && up) {
        XString parent("");
        iUploadBase = GetCurrentDir(&parent) && parent.GetLength() > 0 ? parent : XString("");
        return true;
    }
    if (!ok) iLastError = folderError;
    return false;
}

// On true the server is inside the folder, and create tells whether it is new. UploadFolder uses
// that to decide whether existing items must be asked about. On false, errorText mostly holds the
// server's reason for the message.
bool ROzoClient::MakeDirForUpload(bool* create, XString& name, XString& errorText, bool /*replace*/)
{
    bool triedMkd = false;
    auto takeCreatedName = [&] {
        // Reply 257 to a folder creation carries the path in quotes, in the form ParsePwdReply
        // reads. With 257 "/up/docs" the folder is then entered as "/up/docs", even if the server
        // altered the name.
        if (Capabilities().numberedReplies && iReply.iCode == 257) {
            XString quoted("");
            if (ParsePwdReply(quoted) && quoted.GetLength() > 0) name = quoted;
        }
    };
    if (*create) {
        triedMkd = true;
        if (!MakeDir(name.Value)) {
            // Copied before the next command, whose reply would replace it.
            errorText = TextOrEmpty(iReply.Text());
            // Creation often fails because the folder is already there. If it can be entered it is
            // treated as existing, and create becomes false.
            if (ChangeDir(name.Value)) {
                *create = false;
                iLastError = FtpNoErr;
                return true;
            }
            return false;
        }
        takeCreatedName();
    }
    if (ChangeDir(name.Value)) {
        iLastError = FtpNoErr;
        return true;
    }
    errorText = TextOrEmpty(iReply.Text());
    bool entered = false;
    // The folder was expected to exist but could not be entered, so it is created now. If it was
    // already created above, entering it is simply tried a second time.
    if (!triedMkd) {
        if (!MakeDir(name.Value)) return false;
        takeCreatedName();
        entered = ChangeDir(name.Value);
    } else {
        entered = ChangeDir(name.Value);
    }
    if (!entered) return false;
    *create = true;
    iLastError = FtpNoErr;
    return true;
}

bool ROzoClient::AskDirCreateError(bool moreItems, const XString& name, const XString& errorText)
{
    // General reply errors and a missing error become FtpCdMakeErr, so the answers are stored
    // under a code of their own for folder creation.
    if (iLastError == FtpReplyErr || iLastError == FtpNoErr) iLastError = FtpCdMakeErr;
    const EFtpErrors code = iLastError;
    CUserAnswers& answers = CUserAnswers::Shared();
    // A stored "for all" answer lets the walk continue without another message. True means go on,
    // false means cancelled.
    if (answers.GetAnswer(code, this) != static_cast<int32_t>(WENX_ANSWER_REPLACE_ALL)) {
        CString format;
        format.LoadLocalized("MsgDCrErr");
        const CString folderName = MakeCFString(TextOrEmpty(name.Value));
        const CString reason = MakeCFString(TextOrEmpty(errorText.Value));
        format.Format2(folderName.Get(), reason.Get());
        const std::string text = PStringToUTF8(format.Get());
        AskAndRemember({code, moreItems ? WENX_BUTTONS_FOR_ALL : WENX_BUTTON_YES, text});
        if (answers.IsCancelStored(code, this)) return false;
    }
    iLastError = FtpNoErr;
    return true;
}

bool ROzoClient::ListExistingFolder(CFileInfoList* listing, const char* remoteName, bool moreItems)
{
    if (GetListingWithOptions(listing, 1, 1, 0, nullptr, false)) return true;
    // Without its listing nothing in the folder can be known not to exist:
    // the folder is passed over, unless the user stops here.
    iUploadFolderOk = false;
    if (iLastError == FtpReplyErr || iLastError == FtpNoErr) iLastError = FtpCdListErr;
    const EFtpErrors code = iLastError;
    CUserAnswers& answers = CUserAnswers::Shared();
    if (answers.GetAnswer(code, this) != static_cast<int32_t>(WENX_ANSWER_REPLACE_ALL)) {
        const CString name = MakeCFString(TextOrEmpty(remoteName));
        AskAndRemember({code, moreItems ? WENX_BUTTONS_FOR_ALL : WENX_BUTTON_YES, PStringToUTF8(name.Get())});
    }
    // iLastError is left set on purpose: UploadFolder looks up a stored cancel under that code
    // before clearing it.
    return false;
}

bool ROzoClient::UploadFolder(const char* localFolder, const char* remoteName, bool moreItems,
                              bool justCreated, uint64_t* bytes)
{
    *bytes = 0;
    // Expects the server to be inside the target folder already, as UploadItem arranges. True
    // means the walk may go on, even if items were left out; false means stop, abort, cancel or a
    // nested folder that could not be completed.
    CUserAnswers& answers = CUserAnswers::Shared();
    DIR* dir = localFolder != nullptr ? opendir(localFolder) : nullptr;
    struct stat self {};
    if (dir != nullptr && fstat(dirfd(dir), &self) != 0) {
        closedir(dir);
        dir = nullptr;
    }
    if (dir == nullptr) {
        iLocalErrno = errno;
        iLastError = FtpDirOpenErr;
        iUploadFolderOk = false;
        if (answers.GetAnswer(FtpDirOpenErr, this) == static_cast<int32_t>(WENX_ANSWER_REPLACE_ALL)) {
            iLastError = FtpNoErr;
            return true;
        }
        AskAndRemember({FtpDirOpenErr, WENX_BUTTONS_FOR_ALL, std::string(TextOrEmpty(localFolder))});
        if (answers.IsCancelStored(FtpDirOpenErr, this)) return false;
        iLastError = FtpNoErr;
        return true;
    }
    // The stack holds device and inode of each folder now open, from the outermost to this one;
    // the link check below searches it.
    iWalk.localFolders.emplace_back(self.st_dev, self.st_ino);
    // Closes the folder and takes it off the stack on every return below, so the stack matches the
    // nesting of the calls.
    struct SLeave {
        DIR* dir;
        STransferWalk& walk;
        ~SLeave()
        {
            closedir(dir);
            walk.localFolders.pop_back();
        }
    } leave{dir, iWalk};

    iUploadStateFlag = iUploadStateValue == 2;
    // Items left out of a move keep the folder's local copy.
    auto leftOut = [this] {
        if (iWalk.move) iUploadFolderOk = false;
    };
    // A folder that was there before may hold items of the same names: each
    // is asked about, as at the top level.
    const bool askExisting = !justCreated && !iWalk.replaceInto;
    CFileInfoList listing;
    if (askExisting && !ListExistingFolder(&listing, remoteName, moreItems)) {
        // A folder whose listing failed is passed over as a whole; only a stored cancel ends the
        // walk.
        if (answers.IsCancelStored(iLastError, this)) return false;
        iLastError = FtpNoErr;
        return true;
    }

    const std::string folder = localFolder;
    for (;;) {
        if (IsStopRequested() || IsAborted()) return false;
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It must be zeroed before each call, since the work on the previous item may have set it.
        errno = 0;
        struct dirent* item = readdir(dir);
        if (item == nullptr) {
            if (errno != 0) {
                // The folder could not be read to its end.
                iUploadFolderOk = false;
                TraceFormat(WENX_TRACE_FAILURE, "Cannot read local folder \"%s\". %s\r", folder.c_str(),
                            std::strerror(errno));
            }
            break;
        }
        const char* itemName = item->d_name;
        if (*itemName == '\0' || std::strcmp(itemName, ".") == 0 || std::strcmp(itemName, "..") == 0)
            continue;
        const std::string path = JoinLocal(folder, itemName);
        // lstat describes a link itself and not its target; links are followed further down, under
        // the rules set there.
        struct stat lst {};
        if (lstat(path.c_str(), &lst) != 0) {
            leftOut();
            continue;
        }
        bool isFolder = S_ISDIR(lst.st_mode);
        std::string source = path;
        std::string shownName = itemName;
        if (S_ISLNK(lst.st_mode)) {
            struct stat target {};
            // A link whose target is missing cannot be sent and is left out.
            if (stat(path.c_str(), &target) != 0) {
                leftOut();
                continue;
            }
            if (S_ISDIR(target.st_mode)) {
                // A link to a folder is entered only when links are to be
                // resolved, and never into a folder this walk is inside.
                bool loop = false;
                // Device and inode identify a folder whatever path leads to it. With /a/b being
                // read, a link in it to /a matches an open folder and would recurse without end; a
                // link to a sibling already finished does not match.
                for (const auto& a : iWalk.localFolders)
                    loop = loop || (a.first == target.st_dev && a.second == target.st_ino);
                if (!PrefLocalLinks() || loop) {
                    if (loop)
                        TraceFormat(WENX_TRACE_INFO, "Link \"%s\" leads back into the upload; passed over.\r",
                                    path.c_str());
                    leftOut();
                    continue;
                }
                isFolder = true;
                const std::string real = PStringToUTF8(ResolveSymlinksAndAliasesOfPath(path.c_str()));
                // The item goes over under its target's name: a link "docs" to /data/manuals is
                // created on the server as "manuals".
                if (!real.empty()) {
                    source = real;
                    shownName = LastLocalComponent(real);
                }
            }
        }
        // The test uses the name in this folder, so a hidden link is left out even when its target
        // is not hidden.
        if (itemName[0] == '.' && !PrefShowHidden()) {
            leftOut();
            continue;
        }
        const CString display(shownName.c_str(), kPStringEncodingUTF8);
        char remote[kRemoteNameSize] = {0};
        if (!RemoteNameOf(*this, display, remote, sizeof remote)) {
            TraceFormat(WENX_TRACE_FAILURE, "Cannot make a server name for \"%s\".\r", path.c_str());
            iUploadFolderOk = false;
            continue;
        }
        if (!isFolder && PrefDSStore() && shownName == ".DS_Store") {
            leftOut();
            continue;
        }
        bool create = true;
        uint64_t offset = 0;
        // The value for a free name. It stands when the folder was just created or is being
        // replaced into, since no question is asked then.
        int32_t decision = 1;
        if (askExisting) {
            uint64_t localSize = 0;
            UTCDateTime localDate{};
            ReadLocalDateAndSize(source.c_str(), &localDate, &localSize);
            // Further items are announced as possible because readdir does not tell whether this
            // is the last one. A rename is written into the remote buffer.
            decision = TransferEntry(&listing, remote, isFolder, &create, localSize, localDate, &offset, true,
                                     false);
            if (decision == -1) return false;
            if (decision == 0) {
                leftOut();
                continue;
            }
        }
        if (isFolder) {
            uint64_t inner = 0;
            // The recursion for subfolders: UploadItem creates and enters the folder, calls this
            // method for its contents and goes back up.
            if (!UploadItem(source.c_str(), remote, moreItems, create, &inner, decision == 2)) return false;
            *bytes += inner;
        } else {
            if (!UploadFileWithPermissions(source.c_str(), display.Get(), remote, moreItems, offset, false,
                                           source.c_str(), nullptr))
                return false;
            // Adds the local size of each file that was taken up, including one whose failure the
            // user passed over; it is no count of bytes that arrived.
            struct stat fileStat {};
            if (stat(source.c_str(), &fileStat) == 0) *bytes += static_cast<uint64_t>(fileStat.st_size);
        }
    }
    return !(IsStopRequested() || IsAborted());
}
