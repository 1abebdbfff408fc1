// FTP folder and file commands: folders, deletes, renames, permissions, sizes.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineUtils.h"
#include "CUserAnswers.h"
#include "foundation/Clock.h"
#include "DBOfflineBrowser.h"
#include "EngineBridges.h"
#include "HistoryEvents.h"
#include "PortOwner.h"
#include "ftp/ROzoClient.h"
#include "TextConversion.h"
#include "TraceStyles.h"
#include "TransferList.h"

namespace {

// A reply set aside while a walk changes back to where it started, so that
// the owner is shown the reply that made the walk fail.
struct SavedReply {
    CReply reply{true};
    bool saved = false;
    void Keep(const CReply& from)
    {
        // Keep the reply before the walk changes back, because the commands of the way back
        // overwrite the client's iReply.
        reply = from;
        saved = true;
    }
    void PutBack(CReply& into) const
    {
        // Does nothing unless Keep was called and the kept reply has text, so a caller may call it
        // on a path where nothing was set aside and the current reply stays.
        if (saved && reply.Text()[0] != '\0') into = reply;
    }
};

bool IsDotOrDotDot(const XString& name)
{
    return name == "." || name == "..";
}

// A link, even one that leads to a folder, is never walked: it is changed or
// removed as the link itself.
bool IsWalkableFolder(const FileInfoClass& entry)
{
    return (entry.iAttrib & WENX_ATTR_FOLDER) != 0 && (entry.iAttrib & WENX_ATTR_LINK) == 0;
}

XString JoinForHistory(const XString& folder, const char* name)
{
    // The separator is "/" for all path types, and it is added only when missing: "/pub" and
    // "a.txt" give "/pub/a.txt". A null name leaves the folder with its trailing slash.
    XString path = folder;
    if (!path.HasTrailingSlash()) path += "/";
    path += TextOrEmpty(name);
    return path;
}

} // namespace

// ---------------------------------------------------------------- folders

bool ROzoClient::ParsePwdReply(XString& out)
{
    // The path is what stands between the first and the last double quote. For the text "/pub" is
    // current, the quotes are at 0 and 5, so 5 - 0 - 1 = 4 characters are taken: /pub. With no
    // quote, or just one, the reply counts as an error and out is left alone.
    const char* text = iReply.Text();
    const char* first = std::strchr(text, '"');
    const char* last = first != nullptr ? std::strrchr(first + 1, '"') : nullptr;
    if (first == nullptr || last == nullptr) {
        iLastError = FtpReplyErr;
        return false;
    }
    out = XString(first + 1, 0, static_cast<int>(last - first - 1));
    return true;
}

bool ROzoClient::GetCurrentDir(XString* out)
{
    // Without an out string the path goes to iResultText, which is how ChangeDir and
    // ChangeDirAndGetCurrent use this method.
    XString& target = out != nullptr ? *out : iResultText;
    // While iCurrentDirKnown is set, the path comes from iCurrentDir and no command is sent. Code
    // that moves the server to another folder must therefore update iCurrentDir or clear the flag.
    if (iCurrentDirKnown) {
        target = iCurrentDir;
        return true;
    }
    {
        QuietCommand quiet(*this);
        if (SendCommand("PWD") <= 0) return false;
        if (!GetReply()) return false;
    }
    XString folder("");
    if (!ParsePwdReply(folder)) return false;
    iCurrentDir = folder;
    target = folder;
    // Another accepted code still delivers its path, but the flag stays off, so the next call
    // sends PWD again.
    if (iReply.iCode == 257) iCurrentDirKnown = true;
    return true;
}

bool ROzoClient::ChangeDir(const char* folderArg)
{
    XString folder = folderArg != nullptr ? XString(folderArg) : iParam1;
    // The trailing slash goes first, so that "/pub/" compares equal to a remembered "/pub" in the
    // next test.
    folder.RemoveTrailingSlash(WENX_PATH_GUESS);
    // No CWD is sent when the server is already in that folder. A folder without text counts as
    // the current one here.
    if (iCurrentDirKnown && (folder.Value == nullptr || folder == iCurrentDir.Value)) return true;

    bool replied = false;
    {
        QuietCommand quiet(*this);
        if (SendCommand("CWD", folder.Value) <= 0) return false;
        replied = GetReply();
    }
    // After 250 the new folder is worked out locally, which saves a PWD: an absolute path replaces
    // iCurrentDir, and "src" below "/pub" gives "/pub/src".
    if (iReply.iCode == 250) {
        iCurrentDirKnown = true;
        if (folder.IsAbsolutePath(iPathType))
            iCurrentDir = folder;
        else if (folder == ".." || (iPathType == WENX_PATH_VMS && folder == "[-]"))
            iCurrentDirKnown = false;
        else
            iCurrentDir.AppendPathComponent(folder, iPathType, false);
        return replied;
    }
    // Any code but 250 makes the remembered folder doubtful. If GetReply still accepted the reply,
    // PWD decides where the session now is, and its result becomes the result of the change. After
    // a refusal the flag stays off.
    iCurrentDirKnown = false;
    if (replied) return GetCurrentDir(nullptr);
    return false;
}

bool ROzoClient::ChangeDirAndGetCurrent()
{
    const bool changed = ChangeDir(iParam1.Value);
    // Clearing the flag forces a real PWD even when ChangeDir has just worked out the path, so
    // iCurrentDir and iResultText hold the server's own spelling. The question is asked after a
    // failed change too, but not on a closed connection.
    iCurrentDirKnown = false;
    if (iLastError == FtpClosedErr) return changed;
    const bool known = GetCurrentDir(nullptr);
    return changed && known;
}

bool ROzoClient::ChangeDirUp()
{
    bool ok = false;
    {
        QuietCommand quiet(*this);
        if (SendCommand("CDUP") > 0) ok = GetReply();
    }
    // Cleared whether or not CDUP worked; iCurrentDir keeps its old text until GetCurrentDir asks
    // again.
    iCurrentDirKnown = false;
    return ok;
}

bool ROzoClient::MakeDir(const char* nameArg)
{
    const char* name = nameArg != nullptr ? nameArg : iParam1.Value;
    bool ok = false;
    if (SendCommand("MKD", name) > 0) ok = GetReply();
    const double end = GetTimeSeconds();
    // The event is recorded for a refused MKD as well, with the code and text of the reply. The
    // same time is passed as start and end, so the event has no duration.
    RecordHistoryEvent(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value),
                       JoinForHistory(iCurrentDir, name).Value, WENX_CMD_MKDIR, iReply.iCode, iReply.Text(),
                       end, end);
    return ok;
}

bool ROzoClient::DeleteFile(const char* name)
{
    // The name is resolved by the server against its current folder, so callers change there
    // first. On failure iLastError tells DeleteTreeRecursive whether the server refused the file
    // (FtpReplyErr), which leads to a question, or something else went wrong, which ends the
    // delete.
    const double start = GetTimeSeconds();
    bool ok = false;
    if (SendCommand("DELE", name) > 0) ok = GetReply();
    // DeleteTreeRecursive switches iRecordItem off while it empties a folder, so the history gets
    // one entry for the folder and none for its contents.
    if (iRecordItem)
        RecordHistoryEvent(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value),
                           JoinForHistory(iCurrentDir, name).Value, WENX_CMD_REMOVE, iReply.iCode,
                           iReply.Text(), start, GetTimeSeconds());
    return ok;
}

bool ROzoClient::RemoveDir(const char* name)
{
    // RMD fails on most servers while the folder still holds something, so DeleteTreeRecursive
    // empties the folder and changes to its parent before it calls this.
    const double start = GetTimeSeconds();
    bool ok = false;
    if (SendCommand("RMD", name) > 0) ok = GetReply();
    if (iRecordItem)
        RecordHistoryEvent(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value),
                           JoinForHistory(iCurrentDir, name).Value, WENX_CMD_REMOVE, iReply.iCode,
                           iReply.Text(), start, GetTimeSeconds());
    return ok;
}

bool ROzoClient::KeepAlive()
{
    QuietCommand quiet(*this);
    if (SendCommand("NOOP") <= 0) return false;
    // The reply has to be read even though its text is of no interest; left on the connection, it
    // would be taken for the answer to the next command.
    return GetReply();
}

bool ROzoClient::QuerySystemType(XString& out)
{
    // The caller finds "*" in out after any failure, including an accepted reply without text.
    out = "*";
    if (SendCommand("SYST") <= 0) return false;
    if (!GetReply() || iReply.Text()[0] == '\0') return false;
    const char* text = iReply.Text();
    // Both spellings, with and without the colon, are looked for. iUnixText changes only when a
    // reply with text arrived; a failed SYST leaves the earlier value.
    iUnixText = std::strstr(text, "UNIX Type: L8") != nullptr || std::strstr(text, "UNIX Type L8") != nullptr;
    out = text;
    return true;
}

bool ROzoClient::GetCurrentSize()
{
    // Set first, so that iResultText reads "0" when the command fails. After a success it holds
    // the reply text unconverted, unlike the number that GetFileSize delivers.
    iResultText = "0";
    if (SendCommand("SIZE", iParam1.Value) <= 0) return false;
    if (!GetReply()) return false;
    iResultText = iReply.Text();
    return true;
}

bool ROzoClient::GetFileSize(const char* name, uint64_t* size)
{
    // The answer to SIZE depends on the transfer type in force, so the type is set before the
    // question.
    SetTransferType(false);
    if (SendCommand("SIZE", name) <= 0) return false;
    if (!GetReply()) return false;
    // Text that does not begin with a number gives 0. When the command fails, *size is not
    // touched.
    if (size != nullptr) *size = std::strtoull(iReply.Text(), nullptr, 10);
    return true;
}

bool ROzoClient::HandleDefaultPermissions(const char* /*text*/)
{
    return true;
}

// ---------------------------------------------------------------- permissions

bool ROzoClient::SetPermissions(FileInfoClass* entry, bool* ok)
{
    if (entry == nullptr) return true;
    // The mask keeps twelve bits: read, write and execute for the three groups, plus set-user-ID,
    // set-group-ID and sticky.
    const uint16_t mode = GetPermCode(TextOrEmpty(entry->iPerm.Get())) & 07777;
    // Bits are added first and then filtered, so a bit missing from iPermBitsToKeep ends up
    // cleared even if it is in iPermBitsToSet. Mode 0664 with set 0100 and keep 0755 becomes 0764,
    // then 0744.
    const uint16_t newMode = static_cast<uint16_t>((iPermBitsToSet | mode) & iPermBitsToKeep);
    if (newMode == mode) return true;
    char argument[4096];
    // At least three octal digits are sent: 0044 goes out as "044" and 04755 as "4755".
    std::snprintf(argument, sizeof argument, "%03o %s", newMode, TextOrEmpty(entry->iName.Value));
    if (SendCommand("SITE CHMOD", argument) <= 0) return false;
    const bool accepted = GetReply();
    // Codes 500 to 549 mean that the server does not know the command. A 550 is taken as a refusal
    // for this one file, so CHMOD still counts as supported.
    iChmodSupported = iReply.iCode < 500 || iReply.iCode > 549;
    // A refusal is reported through *ok while the method returns true, so that the walk goes on
    // with the next entry. A command that could not be sent returns false and ends the walk.
    if (!accepted && iLastError == FtpReplyErr && ok != nullptr) *ok = false;
    return true;
}

namespace {

// The permission walk. nested: the list is the listing of a folder the walk
// entered. A link is never entered; below the top level it is left alone,
// since a change sent for a link reaches its target, which may lie outside
// the tree.
bool PermissionWalk(ROzoClient& client, CFileInfoList* list, bool recurse, int32_t filter, bool* ok,
                    bool nested)
{
    if (list == nullptr) return true;
    FileInfoClass* entry = nullptr;
    for (int32_t index = 0; list->GetNext(&entry, &index);) {
        // A stop counts as a success: each level returns true, and the levels above still change
        // back to their own folder before they end.
        if (client.IsStopRequested()) return true;
        if (entry == nullptr) continue;
        if (nested && (entry->iAttrib & WENX_ATTR_LINK) != 0) continue;
        const bool isFolder = (entry->iAttrib & WENX_ATTR_FOLDER) != 0;
        if (isFolder && recurse && IsWalkableFolder(*entry)) {
            // Long listings contain "." and ".."; entering them would walk the same folder again
            // or climb out of the tree.
            if (IsDotOrDotDot(entry->iName)) continue;
            XString saved("");
            // The starting folder is noted before the change, because the names in a listing are
            // relative and the rest of this level needs the server back here.
            if (!client.GetCurrentDir(&saved) || !client.ChangeDir(entry->iName.Value)) return false;
            CFileInfoList listing;
            if (!client.GetListingWithOptions(&listing, 1, 1, 0, client.iUseLongListing ? "-la" : nullptr,
                                              false))
                return false;
            // The stored listing of the parent folder shows the permissions that are about to
            // change, so it is dropped.
            if (client.iOffline != nullptr)
                client.iOffline->RemoveFolders(TextOrEmpty(client.iHostName.Value),
                                               TextOrEmpty(client.iUserName.Value), TextOrEmpty(saved.Value));
            // The contents are handled before the folder itself. In the other order, a mode that
            // takes away access to the folder would shut the walk out of it.
            if (!PermissionWalk(client, &listing, recurse, filter, ok, true)) return false;
            if (!client.ChangeDir(saved.Value)) return false;
            // filter 1 changes files only, so a walked folder's own mode is left alone. filter 2,
            // tested below, changes folders only, and 0 changes both.
            if (filter == 1 || client.IsStopRequested()) continue;
        } else if (filter == 2 && !isFolder) {
            continue;
        }
        if (entry->HasDisplayName()) client.SendStatusText(WENX_MSG_STATUS, entry->DisplayName());
        bool own = true;
        if (!client.SetPermissions(entry, &own)) return false;
        // One refusal keeps *ok false for the rest of the walk. The caller has to set *ok to true
        // before the first call, since nothing here does.
        if (ok != nullptr) *ok = *ok && own;
    }
    return true;
}

} // namespace

bool ROzoClient::ApplyPermissionsRecursive(CFileInfoList* list, bool recurse, int32_t filter, bool* ok)
{
    // The walk starts with nested off, so links the caller put in the list itself are changed,
    // while links found inside folders are skipped. False means that the walk broke off; refused
    // entries show only in *ok.
    return PermissionWalk(*this, list, recurse, filter, ok, false);
}

bool ROzoClient::SetPermissionsOfList(const char* name, const char* mode)
{
    // The stored listing is dropped before any command is sent, so it is gone even when the change
    // fails.
    if (iOffline != nullptr)
        iOffline->RemoveFolders(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value),
                                TextOrEmpty(iCurrentDir.Value));
    // iParam3 carries two letters: the first is 'Y' for a walk through subfolders, the second
    // picks files ('F') or folders ('D'). "YF" gives recursive with filter 1; any other second
    // letter leaves filter 0, which means both.
    const bool recursive = iParam3.GetAt(0) == 'Y';
    int32_t filter = 0;
    if (iParam3.GetAt(1) == 'F')
        filter = 1;
    else if (iParam3.GetAt(1) == 'D')
        filter = 2;

    // A name passed in by the caller is changed with a single command, even if iParam3 asks for a
    // walk.
    if (recursive && name == nullptr) {
        // A copy is needed, because the walk changes iCurrentDir as it moves through the folders.
        const XString before = iCurrentDir;
        CFileInfoList top;
        top.Add(std::make_unique<FileInfoClass>(TextOrEmpty(iParam1.Value), 0, WENX_ATTR_FOLDER,
                                                UTCDateTime{}, nullptr, nullptr, nullptr));
        const bool walked = CollectTreeItems(&top, TextOrEmpty(iParam2.Value), filter);
        // An abort by the user counts as done, so it is not reported as a failed change.
        const bool done = walked || IsAborted();
        SavedReply aside;
        if (!done) aside.Keep(iReply);
        // Changing back can overwrite iReply, so the failing reply was set aside above. If the
        // walk went well and just the way back failed, aside is empty and iReply keeps the reply
        // of that failure.
        const bool back = ChangeDir(before.Value);
        const bool result = done && back;
        if (!result) aside.PutBack(iReply);
        return result;
    }

    char argument[4096];
    std::snprintf(argument, sizeof argument, "%s %s", mode != nullptr ? mode : TextOrEmpty(iParam2.Value),
                  name != nullptr ? name : TextOrEmpty(iParam1.Value));
    if (SendCommand("SITE CHMOD", argument) <= 0) return false;
    const bool ok = GetReply();
    // Same reading of the codes as in SetPermissions: 500 to 549 switch CHMOD off, while 550 and
    // above are a refusal of this one item and leave it on.
    if (iReply.iCode < 500) {
        iChmodSupported = true;
    } else if (iReply.iCode <= 549) {
        iChmodSupported = false;
        Trace("CHMOD not supported. Upload permissions WILL NOT be applied.\r", WENX_TRACE_FAILURE);
    } else {
        iChmodSupported = true;
    }
    return ok;
}

bool ROzoClient::SetOwnerOfList()
{
    if (iOffline != nullptr)
        iOffline->RemoveFolders(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value),
                                TextOrEmpty(iCurrentDir.Value));
    // The first character is cut from the parameter itself, so running this twice on the same
    // parameters would cut into the owner name. A remainder of "-" means leave the owner as it is:
    // "--" sends no CHOWN.
    iParam2 = iParam2.Mid(1);
    bool ok = true;
    char argument[4096];
    if (!(iParam2 == "-")) {
        std::snprintf(argument, sizeof argument, "%s %s", TextOrEmpty(iParam2.Value),
                      TextOrEmpty(iParam1.Value));
        if (SendCommand("SITE CHOWN", argument) <= 0) return false;
        // A refused CHOWN does not keep CHGRP from being tried, but the result is then false.
        // GetReply stands before the && so that the reply is read in either case.
        ok = GetReply() && ok;
    }
    if (!(iParam3 == "-")) {
        std::snprintf(argument, sizeof argument, "%s %s", TextOrEmpty(iParam3.Value),
                      TextOrEmpty(iParam1.Value));
        if (SendCommand("SITE CHGRP", argument) <= 0) return false;
        ok = GetReply() && ok;
    }
    return ok;
}

// ---------------------------------------------------------------- rename, move

bool ROzoClient::Rename(const char* oldArg, const char* newArg)
{
    // Without an old name, both names come from the command parameters once GetRenameNames has
    // run. If it ends with FtpFileExistErr, the command counts as successful although nothing was
    // renamed.
    if (oldArg == nullptr && !GetRenameNames(false)) return iLastError == FtpFileExistErr;
    const XString oldName = oldArg != nullptr ? XString(oldArg) : iParam1;
    const XString newName = newArg != nullptr ? XString(newArg) : iParam2;
    const double start = GetTimeSeconds();

    // completed means that the server gave a final answer, good or bad. It stays false only when a
    // command could not be sent or its reply not read.
    bool completed = false;
    if (SendCommand("RNFR", oldName.Value) > 0 && ReadReply(0) > 0) {
        // RNFR is answered with an intermediate 3xx reply, and only then may RNTO follow. A 550 to
        // RNFR ends the exchange here as completed, and the class test at the end turns it into
        // FtpReplyErr.
        if (iReply.iClass == 3) {
            if (SendCommand("RNTO", newName.Value) > 0 && ReadReply(0) > 0) completed = true;
        } else {
            completed = true;
        }
    }

    XString path = JoinForHistory(iCurrentDir, oldName.Value);
    path += " --> ";
    path += JoinForHistory(iCurrentDir, newName.Value).Value;
    // Recorded for failed renames too, with the last reply; the path holds both names joined by an
    // arrow.
    RecordHistoryEvent(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value), path.Value,
                       WENX_CMD_RENAME, iReply.iCode, iReply.Text(), start, GetTimeSeconds());

    if (!completed) return false;
    if (iOffline != nullptr) {
        const char* host = TextOrEmpty(iHostName.Value);
        const char* user = TextOrEmpty(iUserName.Value);
        // A rename can also move. In "/pub", the new name "old/a.txt" touches two folders, so the
        // stored listings of both "/pub" and its subfolder "old" are dropped. A name that begins
        // with ".." leads upwards, and the parent of the current folder is dropped instead.
        if (std::strncmp(TextOrEmpty(newName.Value), "..", 2) != 0) {
            iOffline->RemoveFolders(host, user, TextOrEmpty(iCurrentDir.Value));
            const XString parent = XString::ParentPathOf(JoinForHistory(iCurrentDir, newName.Value));
            if (parent.GetLength() > 0 && !(parent == iCurrentDir.Value))
                iOffline->RemoveFolders(host, user, parent.Value);
        } else {
            XString parent = XString::ParentPathOf(iCurrentDir);
            // At the top there is no parent to drop, so the current folder takes its place.
            if (parent.GetLength() == 0 || parent == iCurrentDir.Value) parent = iCurrentDir;
            iOffline->RemoveFolders(host, user, TextOrEmpty(parent.Value));
        }
    }
    if (iReply.iClass == 2) return true;
    iLastError = FtpReplyErr;
    return false;
}

bool ROzoClient::MoveList()
{
    if (iParamList == nullptr || iParamList->GetCount() == 0) return false;
    FileInfoClass* entry = nullptr;
    int32_t index = 0;
    iParamList->GetNext(&entry, &index);
    // The first entry of the list is not an item to move but the folder on the other side of the
    // move. Its WENX_LIST_SOURCE_FOLDER flag turns the direction round: the items then come out of
    // that folder into the current one.
    const FileInfoClass destination = *entry;
    const bool outOfDestination = (destination.iAttrib & WENX_LIST_SOURCE_FOLDER) != 0;
    const bool vms = iPathType == WENX_PATH_VMS;

    // index already stands behind the first entry, so the loop begins with the first real item.
    while (iParamList->GetNext(&entry, &index)) {
        if (IsStopRequested()) break;
        if (entry == nullptr) continue;
        if (entry->HasDisplayName()) SendStatusText(WENX_MSG_STATUS, entry->DisplayName());
        XString target("");
        // VMS lists a folder as a file such as "SRC.DIR;1". The text from ".DIR" on is cut and the
        // rest put in brackets, so "A.TXT" moves to "[.SRC]A.TXT".
        if (vms && !outOfDestination) {
            XString folder = destination.iName;
            const int dir = folder.Find(".DIR");
            if (dir >= 0) folder = folder.Left(dir);
            target = "[.";
            target += folder.Value;
            target += "]";
            target += entry->iName.Value;
        } else {
            target = destination.iName;
            // Only the last part of the item's name is appended: with "/" paths, "a.txt" and the
            // folder "old" give "old/a.txt". For a move out of the folder, this same path serves
            // as the old name.
            target.AppendPathComponent(XString::LastComponentOf(entry->iName), iPathType, false);
        }
        bool ok;
        if (!outOfDestination) {
            ok = Rename(entry->iName.Value, target.Value);
        } else if (vms) {
            XString from = target;
            const int dir = from.Find(".DIR");
            if (dir >= 0) from = from.Left(dir);
            from += entry->iName.Value;
            // A VMS folder ends in its bracket, so the name follows without a separator: "[USER]"
            // and "A.TXT" give "[USER]A.TXT".
            XString to = iCurrentDir;
            to += entry->iName.Value;
            ok = Rename(from.Value, to.Value);
        } else {
            ok = Rename(target.Value, entry->iName.Value);
        }
        // Rename drops listings according to the new name, which here lies in the current folder.
        // The folder the item came from has to be dropped separately.
        if (ok && outOfDestination && iOffline != nullptr)
            iOffline->RemoveFolders(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value),
                                    TextOrEmpty(destination.iName.Value));
        // The first failure ends the move; earlier items stay moved, and the parameters are not
        // cleared. After a stop the loop is left by break, so the parameters are cleared and the
        // result is true.
        if (!ok) return false;
    }
    ClearCommandParameters();
    return true;
}

// ---------------------------------------------------------------- deletes

XString ROzoClient::EnterDirOfFirstEntry(bool* entered)
{
    // Decides where a delete works, judging the whole list by its first entry. If that entry
    // carries its full path, the server is moved there and *entered is set; otherwise the current
    // folder is returned. An empty list or a failed change gives a null string, which DeleteList
    // sees as length 0.
    if (entered != nullptr) *entered = false;
    if (iParamList == nullptr || iParamList->GetCount() == 0)
        return XString(static_cast<const char*>(nullptr));
    FileInfoClass* first = nullptr;
    int32_t index = 0;
    iParamList->GetNext(&first, &index);
    if (first != nullptr && (first->iAttrib & WENX_ATTR_FULLPATH) != 0 && first->iPath.GetLength() > 0) {
        if (!ChangeDir(first->iPath.Value)) return XString(static_cast<const char*>(nullptr));
        if (entered != nullptr) *entered = true;
        // iWorkList collects the entries that were deleted, so it has to start empty.
        iWorkList.RemoveAll();
        return first->iPath;
    }
    return iCurrentDir;
}

bool ROzoClient::DeleteList()
{
    // Noted before EnterDirOfFirstEntry, which may change the current folder.
    const XString saved = iCurrentDir;
    bool entered = false;
    const XString folder = EnterDirOfFirstEntry(&entered);
    if (folder.GetLength() == 0) return false;
    // Both flags are reset for each delete: one retry with a long listing is allowed again, and
    // listings start out in the short form.
    iDeleteRetryAllowed = true;
    iUseLongListing = false;

    const bool deleted = DeleteTreeRecursive(iParamList.get(), folder.Value, true);
    if (entered) {
        // A delete of find results ends with this code, failed or not; the
        // executor clears it after a success.
        iLastError = FtpFileRemoved;
        Ask({FtpFileRemoved, iQuestionButtons, &iWorkList});
    }
    SavedReply aside;
    // The reply that made the delete fail is kept before ChangeDir can replace it. It is put back
    // below, so that it is the one shown.
    if (!deleted) aside.Keep(iReply);
    const bool back = ChangeDir(saved.Value);
    if (deleted && back) {
        ClearCommandParameters();
        return true;
    }
    aside.PutBack(iReply);
    return false;
}

bool ROzoClient::EnterEntryFolder(FileInfoClass* entry, XString& lastFolder, const char* baseFolder,
                                  bool dropCache)
{
    if (entry == nullptr) return true;
    // The names of top-level entries may contain folders. With the base "/pub" and the entry
    // "src/a.txt", the server is sent to the folder src below "/pub", and the caller then deletes
    // plain "a.txt".
    const XString parent = XString::ParentPathOf(entry->iName);
    // lastFolder remembers the parent entered last, so a run of entries from one folder costs a
    // single change.
    if (parent.GetLength() == 0 || parent == lastFolder.Value) return true;
    const char* host = TextOrEmpty(iHostName.Value);
    const char* user = TextOrEmpty(iUserName.Value);
    if (!(parent == entry->iName.Value)) {
        XString path(baseFolder);
        path.AppendPathComponent(parent, WENX_PATH_GUESS, false);
        if (ChangeDir(path.Value)) {
            lastFolder = parent;
        } else if (!Reconnect(path.Value)) {
            return false;
        }
        if (dropCache && iOffline != nullptr) iOffline->RemoveFolders(host, user, TextOrEmpty(path.Value));
        return true;
    }
    // Here ParentPathOf returned the name itself, so there is no folder part to split off and the
    // base folder is used.
    if (!ChangeDir(baseFolder) && !Reconnect(baseFolder)) return false;
    lastFolder = "";
    if (dropCache && iOffline != nullptr) iOffline->RemoveFolders(host, user, TextOrEmpty(baseFolder));
    return true;
}

namespace {

// The question after a refused DELE or RMD. True to go on with the next
// entry, false to stop the delete.
bool AskDeleteQuestion(ROzoClient& client, bool afterRmd, const SavedReply& aside)
{
    CUserAnswers& answers = CUserAnswers::Shared();
    // After an RMD, a cancel that is already stored for this client ends the delete without asking
    // again.
    if (afterRmd && answers.IsCancelStored(FtpReplyErr, &client)) {
        aside.PutBack(client.iReply);
        return false;
    }
    const int32_t code = client.iReply.iCode;
    uint32_t answer;
    // Answers for all are kept per reply code: after such an answer to a 550, further 550 replies
    // are passed over silently, while a 450 still brings up the question.
    if (answers.WasAsked(code, &client)) {
        answers.SetAnswer(FtpReplyErr, WENX_ANSWER_REPLACE, &client);
        answer = WENX_ANSWER_REPLACE;
    } else {
        client.iLastError = FtpReplyErr;
        answer =
            client.Ask({FtpReplyErr, WENX_BUTTONS_FOR_ALL, std::string(TextOrEmpty(client.iReply.Text()))});
        answers.SetAnswer(FtpReplyErr, static_cast<int32_t>(answer), &client);
        // This mark is what the WasAsked test above finds the next time the same code arrives.
        if (answer == WENX_ANSWER_REPLACE_ALL) answers.MarkAsked(code, &client);
    }
    // Any answer but the two cancels means go on. The refused entry is then left on the server and
    // not tried again.
    const bool stop = answer == WENX_ANSWER_CANCEL || answer == WENX_ANSWER_CANCEL_ALL;
    if (!afterRmd) {
        if (stop) {
            client.iLastError = FtpReplyErr;
            return false;
        }
        client.iLastError = FtpNoErr;
        return true;
    }
    // After an RMD the error is cleared for both answers. A stop shows in the return value and in
    // the reply from before the retry, if one was kept.
    client.iLastError = FtpNoErr;
    if (stop) {
        aside.PutBack(client.iReply);
        return false;
    }
    return true;
}

} // namespace

bool ROzoClient::DeleteTreeRecursive(CFileInfoList* list, const char* baseFolder, bool topLevel)
{
    // Works through one listing: files and links get DELE, and folders are entered, emptied by a
    // nested call and then removed from their parent. At the top level names may contain folders
    // relative to baseFolder, and deleted entries go to iWorkList; nested calls see plain names in
    // the server's current folder.
    if (list == nullptr) return true;
    XString lastFolder("");
    FileInfoClass* entry = nullptr;
    for (int32_t index = 0; list->GetNext(&entry, &index);) {
        // An abort returns true, so callers that must tell it from a finished delete check
        // IsAborted themselves.
        if (IsAborted()) return true;
        if (entry == nullptr) continue;

        if (!IsWalkableFolder(*entry)) {
            XString name = entry->iName;
            if (topLevel) {
                if (entry->HasDisplayName()) SendStatusText(WENX_MSG_STATUS, entry->DisplayName());
                if (!EnterEntryFolder(entry, lastFolder, baseFolder, true)) return false;
                name = XString::LastComponentOf(entry->iName);
            }
            if (DeleteFile(name.Value)) {
                if (topLevel) iWorkList.Add(std::make_unique<FileInfoClass>(*entry));
                continue;
            }
            // Only a refusal by the server leads to a question. Other errors, such as a closed
            // connection, end the whole delete.
            if (iLastError != FtpReplyErr) return false;
            if (!AskDeleteQuestion(*this, false, SavedReply{})) return false;
            continue;
        }

        // Without this test a long listing would send the delete into ".." and from there into
        // folders outside the tree.
        if (IsDotOrDotDot(entry->iName)) continue;
        const XString name = topLevel ? XString::LastComponentOf(entry->iName) : entry->iName;
        XString saved("");
        if (!GetCurrentDir(&saved)) return false;
        XString path = name;
        if (topLevel) {
            path = XString(baseFolder);
            path.AppendPathComponent(entry->iName, WENX_PATH_GUESS, false);
            // RMD is sent from the folder that holds the entry. With the base "/pub" and the entry
            // "src/lib", path is "/pub/src/lib", name is "lib" and saved is the parent,
            // "/pub/src".
            saved = XString::ParentPathOf(path);
        }
        const bool retryAllowedHere = !iListLa;
        bool retry = false;
        SavedReply aside;
        // Runs at most twice. Many servers leave names with a leading dot out of a plain LIST, and
        // such a leftover makes RMD fail; the second pass lists with "-la" to find and delete it.
        for (;;) {
            if (!ChangeDir(path.Value)) return false;
            CFileInfoList listing;
            if (!GetListingWithOptions(&listing, 1, 1, 0, (iUseLongListing || retry) ? "-la" : nullptr,
                                       false))
                return false;
            XString reported = iResultText;
            if (iPathType == WENX_PATH_VMS) {
                // The last folder name ends at "]" and begins after the last "." or "[", whichever
                // comes later. In "[USER.SRC]" these are at 9 and 5, so Mid(6, 3) gives "SRC".
                const int open = reported.ReverseFind('.') > reported.ReverseFind('[')
                                     ? reported.ReverseFind('.')
                                     : reported.ReverseFind('[');
                const int close = reported.ReverseFind(']');
                if (open >= 0 && close > open) reported = reported.Mid(open + 1, close - open - 1);
            } else {
                reported = XString::LastComponentOf(reported);
            }
            // The contents are deleted only if the folder reported for the listing has the
            // expected name, letter case aside. If the server had ended up elsewhere, the nested
            // call would empty the wrong folder.
            if (strcasecmp(TextOrEmpty(reported.Value), TextOrEmpty(XString::LastComponentOf(name).Value)) !=
                0)
                return false;
            if (iOffline != nullptr)
                iOffline->RemoveFolders(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value),
                                        TextOrEmpty(path.Value));
            const bool recordItem = iRecordItem;
            // History entries are switched off for the contents and restored afterwards, so that
            // the RMD of a top-level folder can be recorded with the caller's setting.
            iRecordItem = false;
            const bool inner = DeleteTreeRecursive(&listing, baseFolder, false);
            iRecordItem = recordItem;
            const bool back = ChangeDir(saved.Value);
            // RMD uses a plain name, so it must not be sent unless the server is back in the
            // parent folder.
            if (!inner || !back) return false;
            // The nested call also returns true after an abort, when the folder may be only partly
            // emptied, so the RMD is left out.
            if (IsAborted()) break;
            if (topLevel) {
                if (entry->HasDisplayName()) SendStatusText(WENX_MSG_STATUS, entry->DisplayName());
            } else {
                iRecordItem = false;
            }
            if (RemoveDir(name.Value)) {
                if (topLevel) iWorkList.Add(std::make_unique<FileInfoClass>(*entry));
                if (retry && !iListLa)
                    Trace("LIST -la command did help. Will use it for every directory listing.\r",
                          WENX_TRACE_INFO);
                break;
            }
            if (!retry && retryAllowedHere && iDeleteRetryAllowed) {
                // The first refusal is kept because the second pass overwrites iReply, and this is
                // the reply put back if the delete ends here.
                aside.Keep(iReply);
                iLastError = FtpNoErr;
                if (!iUseLongListing)
                    Trace("Couldn't remove directory. Trying again with LIST -la command.\r",
                          WENX_TRACE_INFO);
                // This is a member, so the nested calls of the second pass list with "-la" too and
                // find hidden names at any depth.
                iUseLongListing = true;
                retry = true;
                continue;
            }
            if (retry) Trace("LIST -la command didn't help. Will not use it again.\r", WENX_TRACE_INFO);
            // A refusal that is not followed by a retry rules out retries for the rest of this
            // delete; DeleteList allows them again.
            iDeleteRetryAllowed = false;
            if (iLastError != FtpReplyErr) {
                aside.PutBack(iReply);
                return false;
            }
            if (!AskDeleteQuestion(*this, true, aside)) return false;
            break;
        }
    }
    return true;
}

// ---------------------------------------------------------------- transfers

// A server that answers ABOR only once the data connection is closed sends
// the transfer's reply first and the answer to ABOR after it. That answer is
// read here, so that the next command does not take it for its own reply.
// After 426, 450 or 451 the answer must follow and gets a few waits; after
// 226 (a transfer that ended just before the abort, or a server that answers
// ABOR with that one line) only an answer already there, or arriving within
// one wait, is taken. The transfer's reply and the error stay when nothing
// arrives.
static void ReadAbortAnswer(ROzoClient& self, bool mustFollow)
{
    const EFtpErrors error = self.iLastError;
    const CReply transferReply = self.iReply;
    // Bytes left over behind the last reply suggest that the answer has already begun to arrive,
    // so they earn the longer wait as well.
    const int read = self.ReceiveReply(mustFollow || self.iLeftoverLength > 0 ? 6 : 1);
    // If nothing was read, the transfer's reply goes back into iReply. A 421 is kept, since it
    // announces that the server is closing the connection.
    if (read <= 0 && self.iReply.iCode != 421) self.iReply = transferReply;
    // A time-out leaves the earlier error; a closed connection is reported.
    if (self.iLastError != FtpClosedErr) self.iLastError = error;
}

bool ROzoClient::FinishTransfer(bool stopped, int32_t waitLimit, bool mayAbort)
{
    // When sending data fails, the server has often said why, for example that the disk is full.
    // Its reply is looked for first; if none arrives (0), the abort below takes over.
    if (iLastError == FtpSendDataErr) {
        const int read = ReadReply(5);
        if (read != 0) {
            CloseDataConnection();
            if (iReply.iClass >= 3 && iLastError != FtpClosedErr) iLastError = FtpReplyErr;
            return false;
        }
    } else if (iLastError == FtpDiscErr) {
        CloseDataConnection();
        return false;
    }

    bool abortAnswered = false;
    if ((iLastError != FtpNoErr || stopped) && mayAbort) {
        SendAbort();
        // Without an open control connection there is no answer to wait for, and the code goes
        // straight to closing the data connection.
        const bool sent = iControlSocket >= 0;
        bool answered = false;
        if (sent) {
            const int read = ReceiveReply(waitLimit);
            const int32_t code = iReply.iCode;
            // kIoClosed is accepted along with one of these codes, because a server may send its
            // last reply and close the connection right after it.
            answered = (read > 0 || read == kIoClosed) && (code == 226 || code == 421 || code == 426);
        }
        if (answered) {
            abortAnswered = true;
        } else {
            // Closing the data connection makes a server that was still busy with it return to its
            // commands, so the second, longer wait comes after this step. With a waitLimit of 0
            // there is no such wait.
            CloseDataConnection();
            if (waitLimit == 0) return false;
            const int read = ReceiveReply(6);
            const int32_t code = iReply.iCode;
            if ((read > 0 || read == kIoClosed) &&
                (code == 226 || code == 421 || code == 426 || code == 451 || (code == 450 && sent))) {
                // Nothing more is expected after a 421. For the other codes, 226 is the one after
                // which a further answer need not follow.
                if (sent && code != 421) ReadAbortAnswer(*this, code != 226);
                return true;
            }
            iLastError = FtpAbortErr;
            return false;
        }
    }

    // The data connection is closed before the reply is read: in an upload the close marks the end
    // of the file, and the server sends its 226 only after that.
    CloseDataConnection();
    if (ReadReply(waitLimit) <= 0) return false;
    // After an answered ABOR one more reply is read here, and a 500 is accepted for it, as from a
    // server that does not know ABOR. An ordinary transfer ends with a 226, which is class 2.
    if (iReply.iClass == 1 || iReply.iClass == 2 || (abortAnswered && iReply.iCode == 500)) return true;
    iLastError = FtpReplyErr;
    return false;
}

// ---------------------------------------------------------------- helpers

bool ROzoClient::IsRootPath(const char* path)
{
    // Root is "/" or exactly three characters such as "C:\". "C:" alone and "C:/" do not count,
    // and neither does null.
    if (path == nullptr) return false;
    if (std::strcmp(path, "/") == 0) return true;
    return std::strlen(path) == 3 &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
           path[2] == '\\';
}

bool ROzoClient::IsRootPathString(const PStringRef& path)
{
    if (path == nullptr) return false;
    const std::u16string& s = *path;
    if (s == u"/") return true;
    // The drive form is recognised by its length and its second and third characters; the first
    // one is not examined.
    return s.size() == 3 && s[1] == u':' && s[2] == u'\\';
}

XString ROzoClient::LookupOfflineListing(const char* path)
{
    // An empty string stands for no stored listing, and it is also the result while not connected
    // or without an offline store.
    if (!iConnected.Get() || iOffline == nullptr) return XString("");
    return iOffline->LookupListingFile(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value),
                                       TextOrEmpty(path), 0);
}

void ROzoClient::SetTextExtensions(SDir** maskList, const char* text)
{
    if (maskList == nullptr) return;
    // The old list is freed before the text is looked at, so *maskList must be null or a list that
    // may be deleted. A null text therefore just empties the list.
    FreeDirList(*maskList);
    *maskList = nullptr;
    if (text == nullptr) return;
    // tail points at the place where the next node belongs, first the list head and then the last
    // node's next field. This keeps the order of the text without a special case for the first
    // node.
    SDir** tail = maskList;
    const char* p = text;
    while (*p != '\0') {
        // Runs of blanks, commas and semicolons count as one separator: "txt, html;c" gives three
        // nodes, txt, html and c. Trailing separators leave a length of 0, which ends the loop
        // without an empty node.
        const size_t skip = std::strspn(p, " ,;");
        p += skip;
        const size_t length = std::strcspn(p, " ,;");
        if (length == 0) break;
        const std::string piece(p, length);
        p += length;
        SDir* node = new SDir;
        node->dir = new CDir;
        node->dir->SetPattern(piece.c_str(), false);
        *tail = node;
        tail = &node->next;
    }
}

bool ROzoClient::IsTextFile(SDir* maskList, const char* name)
{
    if (name == nullptr) return false;
    // The first matching mask decides. An empty list matches nothing, so no file counts as text
    // then.
    for (SDir* node = maskList; node != nullptr; node = node->next)
        if (node->dir != nullptr && node->dir->MatchesExtension(name)) return true;
    return false;
}

bool ROzoClient::IsTextFileLocal(SDir* maskList, const char* localName)
{
    if (localName == nullptr) return false;
    // Local names are UTF-8 here; the converted name is at most 4096 bytes.
    char name[4097];
    std::snprintf(name, sizeof name, "%s", localName);
    return IsTextFile(maskList, name);
}
