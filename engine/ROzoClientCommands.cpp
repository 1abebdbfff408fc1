// FTP folder and file commands: folders, deletes, renames, permissions, sizes.
#include "ROzoClient.h"

namespace {
// Ends a command as failed: the reason goes into the client's iLastError and the false result is
// passed straight on by the calling method.
bool NotYet(ROzoClient& client)
{
    client.iLastError = FtpUnknownErr;
    return false;
}
}  // namespace

// The out parameter is not written, here and in the methods below that take one, so after false a
// caller finds its own earlier value there.
bool ROzoClient::GetCurrentDir(XString* /*out*/) { return NotYet(*this); }
bool ROzoClient::ChangeDir(const char* /*folder*/) { return NotYet(*this); }
bool ROzoClient::ChangeDirAndGetCurrent() { return NotYet(*this); }
bool ROzoClient::ChangeDirUp() { return NotYet(*this); }
bool ROzoClient::MakeDir(const char* /*name*/) { return NotYet(*this); }
bool ROzoClient::QuerySystemType(XString& /*out*/) { return NotYet(*this); }
bool ROzoClient::MoveList() { return NotYet(*this); }
bool ROzoClient::DeleteList() { return NotYet(*this); }
bool ROzoClient::Rename(const char* /*oldName*/, const char* /*newName*/) { return NotYet(*this); }
bool ROzoClient::KeepAlive() { return NotYet(*this); }
bool ROzoClient::SetPermissionsOfList(const char* /*name*/, const char* /*mode*/) { return NotYet(*this); }
bool ROzoClient::SetOwnerOfList() { return NotYet(*this); }
// Neither the list nor ok is touched; the outcome is in the return value and iLastError alone.
bool ROzoClient::ApplyPermissionsRecursive(CFileInfoList* /*list*/, bool /*recurse*/, int32_t /*filter*/,
                                           bool* /*ok*/)
{
    return NotYet(*this);
}
bool ROzoClient::SetPermissions(FileInfoClass* /*entry*/, bool* /*ok*/) { return NotYet(*this); }
bool ROzoClient::GetCurrentSize() { return NotYet(*this); }
// Unlike the other commands here this one returns true. It leaves iLastError as it was, so an
// error code from an earlier command can still stand there.
bool ROzoClient::HandleDefaultPermissions(const char* /*text*/) { return true; }
bool ROzoClient::DeleteFile(const char* /*name*/) { return NotYet(*this); }
bool ROzoClient::RemoveDir(const char* /*name*/) { return NotYet(*this); }
bool ROzoClient::FinishTransfer(bool /*stopped*/, int32_t /*waitLimit*/, bool /*mayAbort*/) { return NotYet(*this); }
bool ROzoClient::GetFileSize(const char* /*name*/, uint64_t* /*size*/) { return NotYet(*this); }
