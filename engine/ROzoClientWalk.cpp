// Shared transfer walks: existence questions, total sizes and permission walks.
#include "ROzoClient.h"

uint64_t ROzoClient::WalkRemoteTree(CFileInfoList* /*list*/, int32_t /*start*/, bool* complete,
                                    const char* /*remoteFolder*/)
{
    iLastError = FtpListErr;
    if (complete)
        *complete = false;
    return 0;
}
