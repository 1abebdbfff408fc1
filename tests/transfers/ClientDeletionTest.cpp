// The pool's deletion of its clients frees what each client owns and nothing
// shared: WebDAV clients read and write names with the process-wide UTF-8
// converters, which outlive every client.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CServerInfo.h"
#include "CString.h"
#include "HttpStub.h"
#include "NClientFactory.h"
#include "ftp/ROzoClient.h"
#include "TextConversion.h"
#include "transfers/NClient.h"

namespace tarvo::test {
namespace {

TEST(ClientDeletion, DroppedWebDavClientsLeaveTheProcessWideConverters)
{
    HttpStub stub([](const StubRequest&) { return HttpAnswer("200 OK", "", {"DAV: 1"}); });
    ASSERT_TRUE(stub.Start());
    const std::string address = stub.Url() + "/dav/";
    for (int i = 0; i < 2; ++i) {
        // Made as the pool's entry makes it, connected, then dropped.
        CServerInfo record;
        record.iProtocol = PROTOCOL_WEBDAV;
        record.iAddr = address.c_str();
        std::string error;
        std::unique_ptr<ROzoClient> client = CreateClientForProtocol(PROTOCOL_WEBDAV, error);
        ASSERT_NE(client, nullptr) << error;
        client->SetServerInfo(&record);
        client->iParam1 = address.c_str();
        ASSERT_TRUE(client->Connect(-1));
        EXPECT_EQ(client->iNames.Reader(), GetUTF8ReaderConverter());
        EXPECT_EQ(client->iNames.Writer(), GetUTF8WriterConverter());
        NClient::DeleteFtpClient(client.release(), 0);
    }
    NClient::DeletePendingNow();
    EXPECT_EQ(NClient::PendingDeletions(), 0);

    CString name;
    ASSERT_TRUE(ConvertTextToCString("K\xc3\xa4se", name, GetUTF8ReaderConverter(), false));
    EXPECT_EQ(name.Text(), u"K\u00e4se");
    char back[16];
    ASSERT_TRUE(ConvertCFStringToText(name.Get(), back, sizeof back, GetUTF8WriterConverter()));
    EXPECT_STREQ(back, "K\xc3\xa4se");
}

} // namespace
} // namespace tarvo::test
