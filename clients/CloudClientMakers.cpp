/*
 * Registers each row's own maker where madeFromStart is false; other rows are skipped.
 */
#include "CloudClientMakers.h"

#include "NClientFactory.h"
#include "ProtocolTable.h"
#include "ftp/ROzoClient.h"

void RegisterCloudClientMakers()
{
    for (const SProtocol& row : Protocols())
        if (!row.madeFromStart) RegisterClientMaker(row.number, row.maker);
}
