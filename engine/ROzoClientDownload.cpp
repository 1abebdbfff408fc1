// Downloads: the download command, the folder walk and the download of one file.
#include "ROzoClient.h"

bool ROzoClient::DownloadList()
{
    iLastError = FtpRecvDataErr;
    return false;
}

bool ROzoClient::DownloadFolder(CFileInfoList* /*list*/, const PStringRef& /*localFolder*/, int32_t /*start*/,
                                const PStringRef& /*saveAs*/, const char* /*remoteFolder*/, bool /*returnAfter*/)
{
    iLastError = FtpRecvDataErr;
    return false;
}

bool ROzoClient::RetrieveFile(const char* /*remoteName*/, const PStringRef& /*localName*/,
                              const PStringRef& /*localFolder*/, const char* /*permText*/, uint64_t /*size*/,
                              bool /*moreItems*/, UTCDateTime /*remoteTime*/, const char* /*remoteFolder*/,
                              bool /*replace*/, bool /*resume*/)
{
    iLastError = FtpRecvDataErr;
    return false;
}
