#include "NClientFactory.h"

#include "s3/CAmazonS3.h"
#include "sftp/SCFtpClient.h"
#include "webdav/WebDav.h"

#include <map>
#include <mutex>

#include "EServerProtocol.h"
#include "ROzoClient.h"

namespace {

std::mutex& MakersLock()
{
    static std::mutex lock;
    return lock;
}

std::map<int32_t, ClientMaker>& Makers()
{
    static std::map<int32_t, ClientMaker> makers;
    return makers;
}

}  // namespace

const char* ProtocolName(int32_t protocol)
{
    switch (protocol) {
    case PROTOCOL_FTP: return "FTP";
    case PROTOCOL_SFTP: return "SFTP";
    case PROTOCOL_FTPS: return "FTPS";
    case PROTOCOL_WEBDAV: return "WebDAV";
    case PROTOCOL_IDISK: return "iDisk";
    case PROTOCOL_S3: return "S3";
    case PROTOCOL_YOUTUBE: return "YouTube";
    case PROTOCOL_GDRIVE: return "Google Drive";
    case PROTOCOL_DROPBOX: return "Dropbox";
    default: return "FTP";
    }
}

void RegisterClientMaker(int32_t protocol, ClientMaker maker)
{
    std::lock_guard<std::mutex> hold(MakersLock());
    if (maker)
        Makers()[protocol] = std::move(maker);
    else
        Makers().erase(protocol);
}

std::unique_ptr<ROzoClient> CreateClientForProtocol(int32_t protocol, std::string& error)
{
    {
        std::lock_guard<std::mutex> hold(MakersLock());
        auto found = Makers().find(protocol);
        if (found != Makers().end())
            return found->second();
    }
    switch (protocol) {
    case PROTOCOL_SFTP:
        return std::make_unique<SCFtpClient>();
    case PROTOCOL_WEBDAV:
    case PROTOCOL_IDISK:
        return std::make_unique<WebDav>();
    case PROTOCOL_S3:
        return std::make_unique<CAmazonS3>();
    case PROTOCOL_YOUTUBE:
    case PROTOCOL_GDRIVE:
    case PROTOCOL_DROPBOX:
        error = std::string(ProtocolName(protocol)) + " connections are not available in this version.";
        return nullptr;
    default:
        // 0 FTP, 2 FTP with TLS and any other number.
        return std::make_unique<ROzoClient>();
    }
}
