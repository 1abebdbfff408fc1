// Uploads: the upload command, the local tree walk and the upload of one file.
#include "ROzoClient.h"

bool ROzoClient::UploadList()
{
    iLastError = FtpSendDataErr;
    return false;
}

bool ROzoClient::UploadFolder(const char* /*localFolder*/, const char* /*remoteName*/, bool /*moreItems*/,
                              bool /*justCreated*/, uint64_t* /*bytes*/)
{
    iLastError = FtpSendDataErr;
    return false;
}

bool ROzoClient::CollectLocalTree(CFileInfoList* /*list*/, CFileInfoList* /*remoteListing*/,
                                  const char** /*uploadAs*/)
{
    iLastError = FtpSendDataErr;
    return false;
}

bool ROzoClient::MakeDirForUpload(bool* /*create*/, XString& /*name*/, XString& /*errorText*/, bool /*replace*/)
{
    iLastError = FtpSendDataErr;
    return false;
}

int32_t ROzoClient::TransferEntry(CFileInfoList* /*remoteListing*/, char* /*remoteName*/, bool /*isFolder*/,
                                  bool* /*createFolder*/, uint64_t /*localSize*/, UTCDateTime /*localDate*/,
                                  uint64_t* /*resumeOffset*/, bool /*moreItems*/, bool /*serverCopy*/)
{
    iLastError = FtpSendDataErr;
    return -1;
}

bool ROzoClient::UploadFileWithPermissions(const char* /*localPath*/, const PStringRef& /*displayName*/,
                                           const char* /*remoteName*/, bool /*moreItems*/, uint64_t /*offset*/,
                                           bool /*quiet*/, const char* /*messageName*/, FileInfoClass* /*entry*/)
{
    iLastError = FtpSendDataErr;
    return false;
}

bool ROzoClient::StoreFile(const char* /*localPath*/, const PStringRef& /*displayName*/, char* /*remoteName*/,
                           uint64_t /*offset*/)
{
    iLastError = FtpSendDataErr;
    return false;
}
