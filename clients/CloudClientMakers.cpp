#include "CloudClientMakers.h"

#include <memory>

#include "EServerProtocol.h"
#include "NClientFactory.h"
#include "dropbox/CDropboxClient.h"
#include "google/CGDrive.h"
#include "google/CYouTube.h"

void RegisterCloudClientMakers()
{
    RegisterClientMaker(PROTOCOL_DROPBOX, [] { return std::make_unique<CDropboxClient>(); });
    RegisterClientMaker(PROTOCOL_GDRIVE, [] { return std::make_unique<CGDrive>(); });
    RegisterClientMaker(PROTOCOL_YOUTUBE, [] { return std::make_unique<CYouTube>(); });
}
