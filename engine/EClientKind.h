#pragma once
// The kind of protocol client an object is (ROzoClient::GetProtocolKind).
#include <cstdint>

enum EClientKind : int32_t {
    CLIENT_KIND_FTP = 0, // FTP and FTPS, and the cloud client base
    CLIENT_KIND_SFTP = 1,
    CLIENT_KIND_WEBDAV = 2,
    CLIENT_KIND_S3 = 3,
    CLIENT_KIND_YOUTUBE = 4,
    CLIENT_KIND_GDRIVE = 5,
    CLIENT_KIND_DROPBOX = 6,
};
