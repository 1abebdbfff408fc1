// Server-to-server copy: the target and source sides of a paired copy.
#include "ROzoClient.h"

bool ROzoClient::ServerCopyAsTarget()
{
    iLastError = FtpUnknownErr;
    return false;
}

bool ROzoClient::ServerCopyAsSource()
{
    iLastError = FtpUnknownErr;
    return false;
}
