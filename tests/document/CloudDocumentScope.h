#pragma once
// What a document test against a cloud stub needs around it: a browser that
// follows the sign-in, a private secret store for the tokens, and the cloud
// clients registered with the client factory; all undone at its end.
//
//   DropboxStub stub;  ... stub.UseSettings();
//   CloudDocumentScope cloud("tarvo-doc-cloud");
//   DocumentFixture f;  // made after the scope, gone before it
//   ASSERT_TRUE(ConnectCloudPane(f, PROTOCOL_DROPBOX)) << f.right.trace;
//   ... EXPECT_EQ(cloud.browser.Opened().size(), 1u);
#include <string>

#include "DocumentFixture.h"

#include "EServerProtocol.h"
#include "FakeBrowser.h"
#include "PeerUtil.h"
#include "SecretStore.h"
#include "cloud/CloudSettings.h"
#include "CloudClientMakers.h"
#include "NClientFactory.h"

namespace tarvo::test {

class CloudDocumentScope {
public:
    explicit CloudDocumentScope(const std::string& tempName)
        : iTemp(tempName), iSecrets(foundation::SecretStore::Options{
                               foundation::SecretStore::Mode::FileOnly, iTemp.path() + "/secrets", {}})
    {
        SetCloudSecretStore(&iSecrets);
        RegisterCloudClientMakers();
    }
    ~CloudDocumentScope()
    {
        for (int32_t protocol : {PROTOCOL_DROPBOX, PROTOCOL_GDRIVE, PROTOCOL_YOUTUBE})
            RegisterClientMaker(protocol, {});
        SetCloudSecretStore(nullptr);
    }
    CloudDocumentScope(const CloudDocumentScope&) = delete;
    CloudDocumentScope& operator=(const CloudDocumentScope&) = delete;

    FakeBrowser browser;

private:
    TempDir iTemp;
    foundation::SecretStore iSecrets;
};

// The fixture's right pane connected to the Dropbox or Drive stub by a
// record such as the address book makes ("my dropbox" at "dropbox"); true
// once the pane is idle again.
inline bool ConnectCloudPane(DocumentFixture& f, int32_t protocol)
{
    const bool drive = protocol == PROTOCOL_GDRIVE;
    CServerInfo server;
    server.iName = PStringCreateWithUTF8(drive ? "my drive" : "my dropbox");
    server.iAddr = drive ? "drive" : "dropbox";
    server.iProtocol = protocol;
    f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
    return f.WaitIdle(f.right);
}

} // namespace tarvo::test
