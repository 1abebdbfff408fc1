// SCFtpClient: listing, folder and file commands.
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "DBOfflineBrowser.h"
#include "EngineBridges.h"
#include "HistoryEvents.h"
#include "PortOwner.h"
#include "UTCDateTime.h"
#include "sftp/SCFtpClient.h"

namespace {

// Turns an XString without a buffer into "", so the result can go straight to strcmp, printf-style
// calls and libssh2. The pointer still belongs to the XString: a temporary passed here lives only
// to the end of the full expression, which is enough for the history calls below.
const char* TextOf(const XString& text)
{
    return text.Value != nullptr ? text.Value : "";
}

unsigned int LengthOf(const XString& text)
{
    return static_cast<unsigned int>(text.GetLength());
}

// Builds text for the history and for the parent lookup in Rename. The paths sent to the server
// come from PathOf instead.
XString JoinForHistory(const XString& folder, const char* name)
{
    XString path = folder;
    path += "/";
    path += name;
    return path;
}

// The "ls -l" form of an entry: what the offline cache stores and reads back.
std::string LongLine(const char* name, const LIBSSH2_SFTP_ATTRIBUTES& a, const std::string& perm)
{
    // Stands in when the server sent no time, in the same column layout that strftime writes
    // below.
    char date[32] = "Jan  1  1970";
    if (a.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) {
        const time_t t = static_cast<time_t>(a.mtime);
        struct tm parts {};
        // UTC, so the stored line does not change with the time zone of this computer.
        gmtime_r(&t, &parts);
        std::strftime(date, sizeof date, "%b %e  %Y", &parts);
    }
    char line[2048];
    // The link count is a fixed 1 because the SFTP attributes carry none. With uid 501, gid 20,
    // size 1234 and no time, the part after the permissions reads "1 501 20 1234 Jan  1  1970
    // name". The name comes last, so a line too long for the buffer would lose the end of the name
    // and no column before it.
    std::snprintf(line, sizeof line, "%s 1 %lu %lu %" PRIu64 " %s %s", perm.c_str(),
                  static_cast<unsigned long>(a.uid), static_cast<unsigned long>(a.gid),
                  static_cast<uint64_t>(a.filesize), date, name);
    return line;
}

} // namespace

// ---------------------------------------------------------------- LIST

bool SCFtpClient::AddListingEntry(const char* name, const LIBSSH2_SFTP_ATTRIBUTES& a, CFileInfoList* list,
                                  bool showHidden, bool showLinks, SharedTextPool& texts)
{
    // A skipped entry returns true, because false makes ListRaw give up the whole listing. A name
    // with a slash would point to another folder once joined to a path, and an empty one would
    // name the folder itself.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || *name == '\0' ||
        std::strchr(name, '/'))
        return true;
    uint32_t attrib = 0;
    // The entry type is part of the permission bits. Without them the entry counts as neither
    // folder nor link.
    const bool hasMode = (a.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) != 0;
    if (hasMode && LIBSSH2_SFTP_S_ISDIR(a.permissions)) attrib |= WENX_ATTR_FOLDER;
    if (hasMode && LIBSSH2_SFTP_S_ISLNK(a.permissions)) {
        if (!showLinks) return true;
        attrib |= WENX_ATTR_LINK;
    }
    if (name[0] == '.') {
        if (!showHidden) return true;
        attrib |= WENX_ATTR_HIDDEN;
    }
    // Folders show size 0 whatever the server reports, and so does an entry whose size was not
    // sent.
    const uint64_t size = (a.flags & LIBSSH2_SFTP_ATTR_SIZE) && !(attrib & WENX_ATTR_FOLDER) ? a.filesize : 0;
    const UTCDateTime time = (a.flags & LIBSSH2_SFTP_ATTR_ACMODTIME)
                                 ? UTCDateTimeFromUnixSeconds(static_cast<int64_t>(a.mtime))
                                 : UTCDateTime{};
    std::string user = " ", group = " ";
    if (a.flags & LIBSSH2_SFTP_ATTR_UIDGID) {
        user = std::to_string(a.uid);
        group = std::to_string(a.gid);
    }
    // The low 16 bits hold the type and all permission bits, for example octal 100644 for a plain
    // file, so the cast loses nothing that is needed.
    const std::string perm = hasMode ? PermTextOfMode(static_cast<uint16_t>(a.permissions)) : std::string();
    // The owner, group and permission texts come from the pool, so thousands of entries with the
    // same owner do not each hold a copy.
    std::unique_ptr<FileInfoClass> entry(new (std::nothrow) FileInfoClass(
        name, size, attrib, time, texts.Get(user), texts.Get(group), texts.Get(perm)));
    if (entry == nullptr) return false;
    entry->SetDisplayName(MakeCFString(name));
    return list->Add(std::move(entry));
}

// With fromFile the base class does the listing. Otherwise the current folder is opened and read
// entry by entry: each one goes through AddListingEntry into the list and, when a file is given,
// as a line into that file. False can come after part of the entries were already added, so the
// caller must look at the result before using the list.
bool SCFtpClient::ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char* command,
                          const char* options)
{
    if (fromFile) return ROzoClient::ListRaw(true, list, file, command, options);
    CFileInfoList* target = list != nullptr ? list : &iListing;
    Trace("LIST\n", WENX_TRACE_COMMAND);
    if (iSftp == nullptr) {
        iLastError = FtpAbortErr;
        return false;
    }
    const XString path = iCurrentDir.GetLength() > 0 ? iCurrentDir : XString(".");
    // Reads iSftp anew at each call, so the second attempt below uses the session that Reconnect
    // made. The path is a constant taken beforehand and stays the same even if Reconnect changes
    // iCurrentDir.
    auto open = [&] {
        return static_cast<LIBSSH2_SFTP_HANDLE*>(RepeatPointer([&]() -> void* {
            return libssh2_sftp_open_ex(iSftp, TextOf(path), LengthOf(path), 0, 0, LIBSSH2_SFTP_OPENDIR);
        }));
    };
    LIBSSH2_SFTP_HANDLE* handle = open();
    // One more attempt over a new connection, but not after the user stopped or disconnected,
    // since that would undo the user's decision.
    if (handle == nullptr && iLastError != FtpUserErr && iLastError != FtpDiscErr) {
        SetLibraryError();
        const XString keep = path;
        if (Reconnect(keep.Value)) {
            iResultText = keep;
            handle = open();
        }
    }
    if (handle == nullptr) {
        // A stop by the user is not traced as a failure. For the rest, the library's message is
        // fetched only when no code explains the failure yet.
        if (iLastError != FtpUserErr) {
            TraceFormat(WENX_TRACE_FAILURE, "Unable to open dir (%s) with SFTP\n", TextOf(path));
            if (iLastError == FtpNoErr) SetLibraryError();
        }
        return false;
    }

    // A value of 0 or more in the client overrides the user's preference; a negative one means
    // that none was set here.
    const bool showHidden = iShowHidden >= 0 ? iShowHidden != 0 : PrefShowHidden();
    const bool showLinks = iShowLinks >= 0 ? iShowLinks != 0 : PrefShowAlias();
    char name[1024];
    uint32_t count = 0;
    uint64_t bytes = 0;
    bool ok = true;
    SharedTextPool texts; // the entries share their owner, group and permission texts
    for (;;) {
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        // The buffer is reused for each entry. Clearing its start keeps strlen below from counting
        // the previous long entry when the server sends an empty one.
        std::memset(iTransferBuffer, 0, 1024);
        // A positive result is the length of the name, 0 is the end of the folder, and a negative
        // one is an error. The size passed is one less than the array, which leaves room for the
        // terminator written at name[rc].
        const int rc = Repeat([&] {
            return libssh2_sftp_readdir_ex(handle, name, sizeof name - 1, iTransferBuffer, kTransferSize,
                                           &attributes);
        });
        if (rc == 0) break;
        if (rc < 0) {
            // With kEnded the wait has already set iLastError, and the library's message would
            // replace the real reason.
            if (rc != kEnded) SetLibraryError();
            ok = false;
            break;
        }
        name[rc] = '\0';
        bytes += static_cast<uint64_t>(rc) + std::strlen(iTransferBuffer);
        // Tested before the entry is taken, with the count of those already taken. A limit of
        // 1000000 therefore accepts 1000000 entries and cuts at the next one, while the byte total
        // already includes the current entry.
        if (ListingCut(count, bytes)) {
            ok = false;
            break;
        }
        // The entry's own name and attributes; the long entry is only for the trace.
        if (file != nullptr) {
            // Written before the filter, so the file also receives hidden entries, links and the
            // dot entries that the list may leave out. Ten dashes keep the permission column
            // filled when the server sent no mode.
            const std::string perm = (attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS)
                                         ? PermTextOfMode(static_cast<uint16_t>(attributes.permissions))
                                         : std::string("----------");
            std::fprintf(file, "%s\n", LongLine(name, attributes, perm).c_str());
        }
        // False means that the entry could not be created or added, not that it was filtered out.
        if (!AddListingEntry(name, attributes, target, showHidden, showLinks, texts)) {
            CloseHandle(handle);
            // Set after CloseHandle, which waits on the socket as well and may set a code of its
            // own.
            iLastError = FtpClosedErr;
            Trace("LIST failed.\n", WENX_TRACE_FAILURE);
            return false;
        }
        ++count;
    }
    // Closing can change iLastError, so the code from reading is kept across it and remains what
    // the caller sees.
    const EFtpErrors readError = iLastError;
    CloseHandle(handle);
    iLastError = readError;
    // The number counts what the server sent, including the entries that AddListingEntry skipped.
    TraceItemCount(count, true);
    // A listing cut short is not a listing (the cache must not keep it).
    return ok;
}

bool SCFtpClient::ListingCut(uint64_t entries, uint64_t bytes)
{
    // The entry limit is reached at equality because the current entry is not in the count yet.
    // The byte limit must be exceeded, so exactly iListingLimits.bytes still passes.
    const bool tooMany = entries >= iListingLimits.entries;
    if (!tooMany && bytes <= iListingLimits.bytes) return false;
    const std::string text = tooMany ? "The listing was cut: the server sent more than " +
                                           std::to_string(iListingLimits.entries) + " entries."
                                     : "The listing was cut: the server sent more than " +
                                           std::to_string(iListingLimits.bytes) + " bytes of entries.";
    // The reason replaces the reply text, so the caller reports it like a refusal from the server.
    iReply.Clear();
    iReply.AppendLine(text.c_str());
    TraceFormat(WENX_TRACE_FAILURE, "%s\n", text.c_str());
    iLastError = FtpReplyErr;
    return true;
}

// ---------------------------------------------------------------- MKD, RMV, RMD

bool SCFtpClient::MakeDir(const char* name)
{
    // Cleared first, because SetLibraryError(true) below leaves a code that is already set and
    // would otherwise keep one from an earlier command.
    iLastError = FtpNoErr;
    const char* item = NameOrParam(name, iParam1);
    const XString path = PathOf(item);
    TraceFormat(WENX_TRACE_COMMAND, "MKD %s\n", TextOf(path));
    // Without a session rc is -1 and not kEnded, so the failure branch calls SetLibraryError,
    // which then sets FtpAbortErr.
    const int rc = iSftp == nullptr ? -1 : Repeat([&] {
        return libssh2_sftp_mkdir_ex(iSftp, TextOf(path), LengthOf(path), 0777);
    });
    if (rc == 0) {
        RecordHistoryEvent(TextOf(iHostName), TextOf(iUserName), TextOf(JoinForHistory(iCurrentDir, item)),
                           WENX_CMD_MKDIR, iLastError, iReply.Text());
        Trace("MKD OK\n", WENX_TRACE_SUCCESS);
        iLastError = FtpNoErr;
        return true;
    }
    if (rc != kEnded) SetLibraryError(true);
    Trace("MKD failed.\n", WENX_TRACE_FAILURE);
    return false;
}

// Removes a file or a link by UNLINK. Rename also uses it to clear the target name.
bool SCFtpClient::DeleteFile(const char* name)
{
    iLastError = FtpNoErr;
    const char* item = NameOrParam(name, iParam1);
    const XString path = PathOf(item);
    TraceFormat(WENX_TRACE_COMMAND, "RMV %s\n", TextOf(path));
    const int rc = iSftp == nullptr
                       ? -1
                       : Repeat([&] { return libssh2_sftp_unlink_ex(iSftp, TextOf(path), LengthOf(path)); });
    if (rc == 0) {
        // Rename switches this off while it clears the target, so that the history shows one
        // rename and no separate removal.
        if (iRecordItem)
            RecordHistoryEvent(TextOf(iHostName), TextOf(iUserName),
                               TextOf(JoinForHistory(iCurrentDir, item)), WENX_CMD_REMOVE, iLastError,
                               iReply.Text());
        Trace("RMV OK\n", WENX_TRACE_SUCCESS);
        iLastError = FtpNoErr;
        return true;
    }
    if (rc != kEnded) SetLibraryError(true);
    Trace("RMV failed.\n", WENX_TRACE_FAILURE);
    return false;
}

// Works like DeleteFile but by RMDIR, which servers refuse for a folder that still has entries. It
// writes no trace lines of its own.
bool SCFtpClient::RemoveDir(const char* name)
{
    iLastError = FtpNoErr;
    const char* item = NameOrParam(name, iParam1);
    const XString path = PathOf(item);
    const int rc = iSftp == nullptr
                       ? -1
                       : Repeat([&] { return libssh2_sftp_rmdir_ex(iSftp, TextOf(path), LengthOf(path)); });
    if (rc == 0) {
        if (iRecordItem)
            RecordHistoryEvent(TextOf(iHostName), TextOf(iUserName),
                               TextOf(JoinForHistory(iCurrentDir, item)), WENX_CMD_REMOVE, iLastError,
                               iReply.Text());
        iLastError = FtpNoErr;
        return true;
    }
    if (rc != kEnded) SetLibraryError(true);
    // Callers read the reason from iLastError, so a failure must not leave it at FtpNoErr.
    if (iLastError == FtpNoErr) iLastError = FtpReplyErr;
    return false;
}

// ---------------------------------------------------------------- REN

bool SCFtpClient::Rename(const char* oldName, const char* newName)
{
    // The shared step asks before an existing entry is replaced.
    const bool hadList = iParamList != nullptr && iParamList->GetCount() >= 2;
    // Becomes true when the new name is already in the listing. For the entries a, b, a, b, c the
    // second one gives the wanted name b, the search starts at the third, and the fourth matches.
    bool replaceAsked = false;
    if (hadList) {
        // The entries after the two names are the folder's listing.
        FileInfoClass* entry = nullptr;
        // The position that GetNext moves on. The two calls below step over the old and the new
        // name, the second leaving the new one in entry.
        int32_t index = 0;
        iParamList->GetNext(&entry, &index);
        iParamList->GetNext(&entry, &index);
        const std::string wanted = entry != nullptr ? TextOf(entry->iName) : "";
        for (FileInfoClass* other = nullptr; iParamList->GetNext(&other, &index);)
            if (other != nullptr && wanted == TextOf(other->iName)) replaceAsked = true;
    }
    // When the step ends with FtpFileExistErr, the command returns true and leaves that code in
    // iLastError. Every other refusal is a failure.
    if (!GetRenameNames(false)) return iLastError == FtpFileExistErr;
    const XString from(NameOrParam(oldName, iParam1));
    const XString to(NameOrParam(newName, iParam2));
    const XString oldPath = PathOf(from.Value);
    const XString newPath = PathOf(to.Value);
    TraceFormat(WENX_TRACE_COMMAND, "REN %s %s\n", TextOf(oldPath), TextOf(newPath));

    // Used for both attempts and reads iSftp each time, because a reconnect may have replaced it.
    auto renameOnce = [&] {
        if (iSftp == nullptr) {
            iLastError = FtpAbortErr;
            return -1;
        }
        return Repeat([&] {
            return libssh2_sftp_rename_ex(
                iSftp, TextOf(oldPath), LengthOf(oldPath), TextOf(newPath), LengthOf(newPath),
                LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC | LIBSSH2_SFTP_RENAME_NATIVE);
        });
    };
    // Version 3 servers refuse to rename onto an existing name: the entry the
    // user agreed to replace is removed first.
    if (replaceAsked && std::strcmp(TextOf(from), TextOf(to)) != 0) {
        // LSTAT looks at the entry itself, so a link to a folder is unlinked and not treated as a
        // folder. If nothing is there any more, the removal is skipped. Equal names never get
        // here, since the removal would delete the very entry to be renamed.
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        if (StatPath(newPath, LIBSSH2_SFTP_LSTAT, attributes)) {
            const bool folder = (attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) &&
                                LIBSSH2_SFTP_S_ISDIR(attributes.permissions);
            const bool saved = iRecordItem;
            iRecordItem = false;
            const bool removed = folder ? RemoveDir(to.Value) : DeleteFile(to.Value);
            iRecordItem = saved;
            // Nothing has been renamed yet, so the old entry is still in place under its old name.
            if (!removed) {
                Trace("REN failed.\n", WENX_TRACE_FAILURE);
                return false;
            }
        }
    }
    // StatPath leaves an error when the target does not exist. Without this reset the retry test
    // below would judge that old code instead of this rename's.
    iLastError = FtpNoErr;
    int rc = renameOnce();
    // One more attempt after a reconnect, but never after the user stopped.
    if (rc != 0 && iLastError != FtpUserErr && iLastError != FtpDiscErr && !IsAborted()) {
        if (rc != kEnded) SetLibraryError();
        // Reconnect writes its own reply and code. If it fails, the user should still see why the
        // rename failed, so the first reason is put back.
        const CReply kept(iReply);
        const EFtpErrors keptError = iLastError;
        if (Reconnect(nullptr)) {
            iLastError = FtpNoErr;
            rc = renameOnce();
        } else {
            iReply = kept;
            iLastError = keptError;
        }
    }
    if (rc == 0) {
        if (iOffline != nullptr) {
            const std::string host = TextOf(iHostName), user = TextOf(iUserName);
            // Cached listings that the rename made stale are dropped. With the current folder /a
            // and the new name sub/x, the listing of /a goes and so does that of the parent of
            // /a/sub/x.
            if (!(to.Left(2) == "..")) {
                iOffline->RemoveFolders(host.c_str(), user.c_str(), TextOf(iCurrentDir));
                XString parent = XString::ParentPathOf(JoinForHistory(iCurrentDir, to.Value));
                if (parent.GetLength() > 0 && std::strcmp(TextOf(parent), TextOf(iCurrentDir)) != 0)
                    iOffline->RemoveFolders(host.c_str(), user.c_str(), TextOf(parent));
            } else {
                // A name such as ../x lands above the current folder, so the parent's cache is
                // dropped, or the current folder's when there is no parent.
                XString parent = XString::ParentPathOf(iCurrentDir);
                iOffline->RemoveFolders(host.c_str(), user.c_str(),
                                        parent.GetLength() > 0 ? TextOf(parent) : TextOf(iCurrentDir));
            }
        }
        // One history line holds both paths, for example "/a/x --> /a/y".
        const XString record =
            JoinForHistory(iCurrentDir, from.Value) + " --> " + JoinForHistory(iCurrentDir, to.Value);
        RecordHistoryEvent(TextOf(iHostName), TextOf(iUserName), TextOf(record), WENX_CMD_RENAME, 0,
                           iReply.Text());
        Trace("REN OK\n", WENX_TRACE_SUCCESS);
        iLastError = FtpNoErr;
        return true;
    }
    if (rc != kEnded) SetLibraryError(true);
    Trace("REN failed.\n", WENX_TRACE_FAILURE);
    return false;
}

// ---------------------------------------------------------------- recursive delete

bool SCFtpClient::DeleteList()
{
    iLastError = FtpNoErr;
    const XString saved = iCurrentDir;
    bool entered = false;
    // An empty result means that the folder could not be entered, and the command ends before
    // anything is deleted.
    const XString folder = EnterDirOfFirstEntry(&entered);
    if (folder.GetLength() == 0) return false;
    bool ok = DeleteTreeRecursive(iParamList.get(), TextOf(folder), true);
    if (entered) {
        iLastError = FtpFileRemoved;
        Ask({FtpFileRemoved, iQuestionButtons, &iWorkList});
        iLastError = FtpNoErr;
    }
    // Taken before ChangeDir, which can set a code of its own. It is put back below when the walk
    // failed and had left a reason.
    const EFtpErrors walkError = iLastError;
    // Also done after a failed walk, because later commands build their paths from the current
    // folder.
    const bool back = ChangeDir(saved.Value);
    ClearCommandParameters();
    if (ok && back) {
        iLastError = FtpNoErr;
        return true;
    }
    if (!ok && walkError != FtpNoErr) iLastError = walkError;
    if (iLastError == FtpNoErr) iLastError = FtpReplyErr;
    return false;
}

// ---------------------------------------------------------------- CHMOD, SIZE

bool SCFtpClient::SetPermissionsOfList(const char* name, const char* mode)
{
    // A mode given by the caller wins; otherwise the command's second parameter holds it.
    const char* modeText = mode != nullptr ? mode : TextOf(iParam2);
    // The first letter of iParam3 asks for the whole tree and the second limits it: "YF" gives
    // kind 1, "YD" kind 2, and anything else kind 0.
    const bool recursive = iParam3.GetAt(0) == 'Y';
    // SetPermissions passes a name, so its call for a single entry takes the direct way below even
    // while iParam3 still says Y. Otherwise each entry would start a new walk.
    if (recursive && name == nullptr) {
        const char kindChar = iParam3.GetAt(1);
        const int32_t kind = kindChar == 'F' ? 1 : kindChar == 'D' ? 2 : 0;
        const XString saved = iCurrentDir;
        // The walk takes a list, so the folder is wrapped as its only entry, with the folder
        // attribute and no other details.
        CFileInfoList one;
        one.Add(std::make_unique<FileInfoClass>(TextOf(iParam1), 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr,
                                                nullptr, nullptr));
        const bool walked = CollectTreeItems(&one, modeText, kind);
        const bool back = ChangeDir(saved.Value);
        // A walk that the user aborted does not count as failed, but not getting back to the
        // starting folder does.
        return (walked || IsAborted()) && back;
    }
    const char* item = NameOrParam(name, iParam1);
    const XString path = item[0] == '/' ? XString(item) : PathOf(item);
    if (modeText == nullptr || *modeText == '\0') return false;
    char* end = nullptr;
    // The text must be octal to its last character. "644" gives 6*64 + 4*8 + 4 = 420, while "648"
    // stops at the 8 and is refused before anything is sent.
    const long value = std::strtol(modeText, &end, 8);
    if (end == nullptr || *end != '\0' || value < 0) return false;
    TraceFormat(WENX_TRACE_COMMAND, "CHMOD %s\n", modeText);
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    // Only fields with their flag set are sent, so size, owner and times stay as they are.
    attributes.flags = LIBSSH2_SFTP_ATTR_PERMISSIONS;
    attributes.permissions = static_cast<unsigned long>(value);
    return SetStatPath(path, attributes, "CHMOD");
}

// Sends just the fields that attributes.flags names, so the caller must set the flags to exactly
// what should change. The command word is used only for the trace.
bool SCFtpClient::SetStatPath(const XString& path, LIBSSH2_SFTP_ATTRIBUTES& attributes, const char* command)
{
    const int rc = iSftp == nullptr ? -1 : Repeat([&] {
        return libssh2_sftp_stat_ex(iSftp, TextOf(path), LengthOf(path), LIBSSH2_SFTP_SETSTAT, &attributes);
    });
    if (rc == 0) {
        TraceFormat(WENX_TRACE_SUCCESS, "%s OK\n", command);
        iLastError = FtpNoErr;
        return true;
    }
    if (rc != kEnded)
        SetLibraryError(true);
    else if (iSftp == nullptr)
        iLastError = FtpAbortErr;
    TraceFormat(WENX_TRACE_FAILURE, "%s failed.\n", command);
    return false;
}

// Always returns true; whether the change worked is told only through ok. An entry that already
// has the wanted bits counts as done.
bool SCFtpClient::SetPermissions(FileInfoClass* entry, bool* ok)
{
    if (ok != nullptr) *ok = true;
    if (entry == nullptr) return true;
    const uint16_t current = GetPermCode(entry->iPerm.IsNull() ? "" : entry->iPerm.Get());
    // Bits are added first and then masked, so a bit missing from iPermBitsToKeep is cleared even
    // if it was also to be set. Octal 644 with 111 to set and 777 to keep gives 755.
    const uint16_t wanted = static_cast<uint16_t>((current | iPermBitsToSet) & iPermBitsToKeep);
    if (wanted != current) {
        char mode[16];
        // Octal digits, because SetPermissionsOfList reads the text in base 8. A mode of 0 becomes
        // "000".
        std::snprintf(mode, sizeof mode, "%03o", wanted);
        const bool changed = SetPermissionsOfList(TextOf(entry->iName), mode);
        if (ok != nullptr) *ok = changed;
    }
    return true;
}

namespace {

// An owner or group field: "-" keeps the current id, digits give a new one.
// SFTP carries numeric ids only, as its listings show them.
bool ParseId(const XString& text, unsigned long* id)
{
    const char* value = TextOf(text);
    // Leaves *id untouched, so the caller must have put the current id there first.
    if (std::strcmp(value, "-") == 0) return true;
    // strtoul would accept leading spaces and a sign and turn "-1" into a huge number, so only
    // plain digits get through.
    if (*value == '\0' || std::strspn(value, "0123456789") != std::strlen(value)) return false;
    // strtoul reports an overflow only through errno and does not clear it on success, so an old
    // value would look like a failure.
    errno = 0;
    const unsigned long parsed = std::strtoul(value, nullptr, 10);
    // SFTP sends ids as 32 bits, while unsigned long may be wider: 4294967295 still passes,
    // 4294967296 is refused.
    if (errno != 0 || parsed > UINT32_MAX) return false;
    *id = parsed;
    return true;
}

} // namespace

bool SCFtpClient::SetOwnerOfList()
{
    // The cached listing shows owners, so it is dropped before the attempt, whatever the outcome.
    if (iOffline != nullptr)
        iOffline->RemoveFolders(TextOf(iHostName), TextOf(iUserName), TextOf(iCurrentDir));
    const XString owner = iParam2.Mid(1);
    const char* item = TextOf(iParam1);
    const XString path = item[0] == '/' ? XString(item) : PathOf(item);
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    // The current ids are read first because SFTP sets owner and group together. With 501:20 on
    // the server, the owner "0" and the group "-", the request becomes 0:20.
    if (!StatPath(path, LIBSSH2_SFTP_LSTAT, attributes) || !(attributes.flags & LIBSSH2_SFTP_ATTR_UIDGID)) {
        Trace("CHOWN failed.\n", WENX_TRACE_FAILURE);
        return false;
    }
    if (!ParseId(owner, &attributes.uid) || !ParseId(iParam3, &attributes.gid)) {
        Trace("CHOWN needs numeric user and group ids.\n", WENX_TRACE_FAILURE);
        iLastError = FtpReplyErr;
        return false;
    }
    TraceFormat(WENX_TRACE_COMMAND, "CHOWN %lu:%lu\n", attributes.uid, attributes.gid);
    // StatPath filled in the other fields and flags too. Without narrowing them here, the request
    // would also set the size, mode and times that were just read.
    attributes.flags = LIBSSH2_SFTP_ATTR_UIDGID;
    return SetStatPath(path, attributes, "CHOWN");
}

// Fills attributes by the given type of request. The caller must test the flags before using a
// field, since a server may leave fields out. On failure the library's error replaces a code set
// earlier, except when the wait ended the call.
bool SCFtpClient::StatPath(const XString& path, int type, LIBSSH2_SFTP_ATTRIBUTES& attributes)
{
    if (iSftp == nullptr) {
        iLastError = FtpAbortErr;
        return false;
    }
    const int rc =
        Repeat([&] { return libssh2_sftp_stat_ex(iSftp, TextOf(path), LengthOf(path), type, &attributes); });
    if (rc == 0) return true;
    if (rc != kEnded) SetLibraryError();
    return false;
}

// Uses LSTAT, so a link gives its own size and not that of its target. A size the server did not
// send is reported as 0 with success.
bool SCFtpClient::GetFileSize(const char* name, uint64_t* size)
{
    const XString path = PathOf(NameOrParam(name, iParam1));
    TraceFormat(WENX_TRACE_COMMAND, "LSTAT %s\n", TextOf(path));
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    if (!StatPath(path, LIBSSH2_SFTP_LSTAT, attributes)) {
        Trace("LSTAT failed.\n", WENX_TRACE_FAILURE);
        return false;
    }
    if (size != nullptr) *size = (attributes.flags & LIBSSH2_SFTP_ATTR_SIZE) ? attributes.filesize : 0;
    Trace("LSTAT OK\n", WENX_TRACE_SUCCESS);
    return true;
}

// Puts the size as decimal text into iResultText and always returns true. An unknown size becomes
// "0".
bool SCFtpClient::GetCurrentSize()
{
    uint64_t size = 0;
    const bool known = GetFileSize(nullptr, &size);
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64, known ? size : static_cast<uint64_t>(0));
    iResultText = text;
    // An unknown size is no error for the caller, but a stop or disconnect by the user must stay
    // visible in iLastError.
    if (!known && iLastError != FtpUserErr && iLastError != FtpDiscErr) iLastError = FtpNoErr;
    return true;
}
