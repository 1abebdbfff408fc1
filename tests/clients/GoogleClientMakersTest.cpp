/*
 * Registers the cloud client makers and checks that the Drive and YouTube protocol numbers then
 * yield clients of the matching kind.
 */
#include <gtest/gtest.h>

#include "EClientKind.h"
#include "EServerProtocol.h"
#include "ftp/ROzoClient.h"
#include "CloudClientMakers.h"
#include "NClientFactory.h"

TEST(GoogleClientMakers, DriveAndYouTubeRecordsGetTheirClients)
{
    RegisterCloudClientMakers();
    std::string error;
    std::unique_ptr<ROzoClient> drive = CreateClientForProtocol(PROTOCOL_GDRIVE, error);
    ASSERT_TRUE(drive) << error;
    EXPECT_EQ(drive->GetProtocolKind(), CLIENT_KIND_GDRIVE);
    std::unique_ptr<ROzoClient> tube = CreateClientForProtocol(PROTOCOL_YOUTUBE, error);
    ASSERT_TRUE(tube) << error;
    EXPECT_EQ(tube->GetProtocolKind(), CLIENT_KIND_YOUTUBE);
    // Empty makers replace the registered ones, because the protocol table test expects these
    // three numbers to yield no client.
    for (int32_t protocol : {PROTOCOL_DROPBOX, PROTOCOL_GDRIVE, PROTOCOL_YOUTUBE})
        RegisterClientMaker(protocol, {});
}
