// A Dropbox pane of a connection window: the sign-in question runs the
// partner's browser sign-in (the fake browser against the stub), the pane
// lists the root, and the record keeps a secret-store reference.
#include <gtest/gtest.h>

#include "CloudDocumentScope.h"
#include "DocumentFixture.h"
#include "DropboxStub.h"
#include "EServerProtocol.h"
#include "FakeBrowser.h"
#include "PeerUtil.h"
#include "SecretStore.h"
#include "cloud/CloudSettings.h"
#include "CloudClientMakers.h"
#include "NClientFactory.h"

namespace tarvo::test {

TEST(CloudSignInDocument, ADropboxPaneSignsInThroughTheBrowserAndKeepsOnlyAReference)
{
    DropboxStub stub;
    ASSERT_TRUE(stub.Start());
    stub.UseSettings();
    stub.AddFile("/a.txt", "A");
    CloudDocumentScope cloud("tarvo-doc-cloud");
    {
        DocumentFixture f;
        ASSERT_TRUE(ConnectCloudPane(f, PROTOCOL_DROPBOX)) << f.right.trace;
        EXPECT_TRUE(f.right.HasRow("a.txt")) << f.right.trace;
        const std::string kept = f.right.iConnectInfo.iPass.Value ? f.right.iConnectInfo.iPass.Value : "";
        EXPECT_TRUE(foundation::SecretStore::IsReference(kept)) << kept;
        EXPECT_STREQ(f.right.iConnectInfo.iUser.Value, "user@example.com");
        EXPECT_EQ(cloud.browser.Opened().size(), 1u);
        EXPECT_EQ(f.right.trace.find("refresh-1"), std::string::npos);
    }
}

} // namespace tarvo::test
