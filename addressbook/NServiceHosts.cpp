#include "addressbook/NServiceHosts.h"

#include "EServerProtocol.h"
#include "UserDefaults.h"

namespace {

std::string Setting(const char* key, const char* fallback)
{
    const std::string value = tarvo::foundation::UserDefaults::Standard().String(key);
    return value.empty() ? fallback : value;
}

} // namespace

std::string NServiceHosts::PresetHost(int protocol)
{
    switch (protocol) {
    case PROTOCOL_IDISK:
        return Setting("boxWebDavHost", "dav.box.com");
    case PROTOCOL_S3:
        return Setting("defaultS3HostName", "s3.amazonaws.com");
    case PROTOCOL_YOUTUBE:
        return Setting("youTubeHost", "www.googleapis.com");
    case PROTOCOL_GDRIVE:
        return Setting("googleDriveHost", "www.googleapis.com");
    case PROTOCOL_DROPBOX:
        return Setting("dropboxHost", "api.dropboxapi.com");
    default:
        return "";
    }
}

std::string NServiceHosts::WebAddress(int protocol)
{
    switch (protocol) {
    case PROTOCOL_S3:
        return "https://" + PresetHost(PROTOCOL_S3);
    case PROTOCOL_YOUTUBE:
        return Setting("youTubeWebAddress", "https://www.youtube.com");
    case PROTOCOL_GDRIVE:
        return Setting("googleDriveWebAddress", "https://drive.google.com");
    case PROTOCOL_DROPBOX:
        return Setting("dropboxWebAddress", "https://www.dropbox.com");
    default:
        return "";
    }
}

bool NServiceHosts::IsPresetHost(const std::string& address)
{
    if (address.empty()) return false;
    for (int p : {PROTOCOL_IDISK, PROTOCOL_S3, PROTOCOL_YOUTUBE, PROTOCOL_GDRIVE})
        if (address == PresetHost(p)) return true;
    return false;
}
