// Remote folder size, find, raw commands, information and listing options.
#include "ROzoClient.h"

namespace {
bool NotYet(ROzoClient& client)
{
    client.iLastError = FtpUnknownErr;
    return false;
}
}  // namespace

bool ROzoClient::GetInfo() { return true; }
bool ROzoClient::GetLinks() { return true; }
bool ROzoClient::GetListingWithOptions(CFileInfoList* /*list*/, int32_t /*showHidden*/, int32_t /*showLinks*/,
                                       int32_t /*resolveLinks*/, const char* /*argument*/, bool /*flag*/)
{
    return NotYet(*this);
}
bool ROzoClient::ListSubfolder() { return NotYet(*this); }
bool ROzoClient::CalculateFolderSize(const char* /*folder*/, uint64_t* /*size*/, bool* /*complete*/,
                                     int32_t /*option*/)
{
    return NotYet(*this);
}
bool ROzoClient::CalculateItemsSize() { return NotYet(*this); }
bool ROzoClient::FindFiles() { return NotYet(*this); }
bool ROzoClient::ChangePermissionsMasked() { return NotYet(*this); }
bool ROzoClient::ExecuteRawCommand() { return NotYet(*this); }
void ROzoClient::TraceItemCount(uint32_t /*count*/, bool /*done*/) {}
void ROzoClient::AddTransferredBytes(uint64_t /*count*/) {}
