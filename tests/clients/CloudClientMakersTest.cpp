// The cloud clients reach the document's client factory through their makers.
#include <gtest/gtest.h>

#include "CloudClientMakers.h"
#include "EClientKind.h"
#include "EServerProtocol.h"
#include "NClientFactory.h"
#include "ftp/ROzoClient.h"

// Asks the factory for a Dropbox client before and after the makers are registered, expecting an
// error text first and a client of the Dropbox kind afterwards.
TEST(CloudClientMakers, ADropboxRecordMakesADropboxClient)
{
    std::string error;
    EXPECT_EQ(CreateClientForProtocol(PROTOCOL_DROPBOX, error), nullptr);
    EXPECT_FALSE(error.empty());
    RegisterCloudClientMakers();
    error.clear();
    std::unique_ptr<ROzoClient> client = CreateClientForProtocol(PROTOCOL_DROPBOX, error);
    ASSERT_NE(client, nullptr) << error;
    EXPECT_EQ(client->GetProtocolKind(), CLIENT_KIND_DROPBOX);
    // The registration outlives this test, and the first check needs a factory without this maker.
    RegisterClientMaker(PROTOCOL_DROPBOX, {});
}
