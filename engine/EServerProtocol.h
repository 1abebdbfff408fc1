#pragma once
// Protocol numbers of a server record (CServerInfo::iProtocol). Every number
// without a client of its own is served by the FTP client.
#include <cstdint>

enum EServerProtocol : int16_t {
    PROTOCOL_FTP = 0,
    PROTOCOL_SFTP = 1,
    PROTOCOL_FTPS = 2, // FTP with explicit TLS on the control connection
    PROTOCOL_WEBDAV = 4,
    PROTOCOL_IDISK = 10, // WebDAV of the iDisk service
    PROTOCOL_S3 = 11,
    PROTOCOL_YOUTUBE = 12,
    PROTOCOL_GDRIVE = 13,
    PROTOCOL_DROPBOX = 14,
    PROTOCOL_AB_SERVER = 20, // a published address book of another computer; no client
};
