/*
 * Registers the maker for Dropbox; each call of it builds a new CDropboxClient.
 */
#include "CloudClientMakers.h"

#include <memory>

#include "EServerProtocol.h"
#include "NClientFactory.h"
#include "dropbox/CDropboxClient.h"

void RegisterCloudClientMakers()
{
    RegisterClientMaker(PROTOCOL_DROPBOX, [] { return std::make_unique<CDropboxClient>(); });
}
