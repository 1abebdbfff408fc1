/*
 * Ties two protocol numbers to lambdas that build a new client on each call.
 */
#include "GoogleClientMakers.h"

#include "NClientFactory.h"

#include "EServerProtocol.h"
#include "google/CGDrive.h"
#include "google/CYouTube.h"

void RegisterGoogleClientMakers()
{
    RegisterClientMaker(PROTOCOL_GDRIVE, [] { return std::make_unique<CGDrive>(); });
    RegisterClientMaker(PROTOCOL_YOUTUBE, [] { return std::make_unique<CYouTube>(); });
}
