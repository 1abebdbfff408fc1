#pragma once
// The address a WebDAV or iDisk client connects to: a bare host gets the
// record's remote folder (WebDAV) or the user name (iDisk) as its path.
#include "CServerInfo.h"

void CorrectWebDavAddress(CServerInfo* server);
void CorrectiDiskAddress(CServerInfo* server);
