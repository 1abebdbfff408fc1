// Directory listings: the listing commands, the raw listing reader and links.
#include "ROzoClient.h"

bool ROzoClient::GetListing(CFileInfoList* /*list*/, const char* /*options*/, bool /*cacheAllowed*/)
{
    iLastError = FtpListErr;
    return false;
}

bool ROzoClient::GetListingOfFolder(CFileInfoList* /*list*/, bool /*cacheAllowed*/)
{
    iLastError = FtpListErr;
    return false;
}

bool ROzoClient::ListRaw(bool /*fromFile*/, CFileInfoList* /*list*/, FILE* /*file*/, const char* /*command*/,
                         const char* /*options*/)
{
    iLastError = FtpListErr;
    return false;
}

bool ROzoClient::ResolveLinks(const char* /*name*/, const char* /*folder*/, int32_t* /*result*/,
                              XString& /*linkName*/, FILE* /*knownFolderLinks*/)
{
    iLastError = FtpListErr;
    return false;
}
