// FTP connect, login, reconnect and the connects of the transfer queue.
#include "ROzoClient.h"

// Reports failure through iLastError and the return value, as the other connects below do, without
// opening a socket.
bool ROzoClient::ConnectSecure()
{
    iLastError = FtpConnErr;
    return false;
}

bool ROzoClient::Connect(int /*socket*/)
{
    iLastError = FtpConnErr;
    return false;
}

bool ROzoClient::ConnectNewSocket()
{
    iLastError = FtpConnErr;
    return false;
}

bool ROzoClient::Reconnect(const char* /*folder*/)
{
    iLastError = FtpConnErr;
    return false;
}

// Sets FtpLogErr where the connects set FtpConnErr, so a caller can tell the login step from the
// connection.
bool ROzoClient::Login()
{
    iLastError = FtpLogErr;
    return false;
}

bool ROzoClient::ConnectForEntry(const char* /*folder*/)
{
    iLastError = FtpConnErr;
    return false;
}

bool ROzoClient::DownloadFirstOfList()
{
    iLastError = FtpConnErr;
    return false;
}

bool ROzoClient::UploadFirstOfList()
{
    iLastError = FtpConnErr;
    return false;
}
