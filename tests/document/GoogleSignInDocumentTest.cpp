// A Google Drive pane of a connection window: the sign-in question runs the
// partner's browser sign-in (the fake browser against the Google stub), the
// pane lists the root with its duplicate names, and the record keeps the
// account's e-mail address and a secret-store reference.
#include <gtest/gtest.h>

#include "CloudDocumentScope.h"
#include "DocumentFixture.h"
#include "EServerProtocol.h"
#include "FakeBrowser.h"
#include "GoogleStub.h"
#include "PeerUtil.h"
#include "SecretStore.h"
#include "cloud/CloudSettings.h"
#include "CloudClientMakers.h"
#include "NClientFactory.h"

namespace tarvo::test {

TEST(GoogleSignInDocument, ADrivePaneSignsInThroughTheBrowserAndKeepsOnlyAReference)
{
    GoogleStub google;
    ASSERT_TRUE(google.Start());
    PointGoogleSettingsAt(google);
    google.AddAccount("ann@example.com");
    google.AddFile("ann@example.com", "root", "a.txt", "one");
    google.AddFile("ann@example.com", "root", "a.txt", "two");
    CloudDocumentScope cloud("tarvo-doc-google");
    {
        DocumentFixture f;
        ASSERT_TRUE(ConnectCloudPane(f, PROTOCOL_GDRIVE)) << f.right.trace;
        EXPECT_TRUE(f.right.HasRow("a.txt")) << f.right.trace;
        EXPECT_TRUE(f.right.HasRow("a \xC2\xAB"
                                   "2\xC2\xBB.txt"))
            << f.right.trace;
        const std::string kept = f.right.iConnectInfo.iPass.Value ? f.right.iConnectInfo.iPass.Value : "";
        EXPECT_TRUE(foundation::SecretStore::IsReference(kept)) << kept;
        EXPECT_STREQ(f.right.iConnectInfo.iUser.Value, "ann@example.com");
        EXPECT_EQ(cloud.browser.Opened().size(), 1u);
        EXPECT_EQ(f.right.trace.find("refresh-"), std::string::npos) << "no token in the trace";
    }
}

} // namespace tarvo::test
