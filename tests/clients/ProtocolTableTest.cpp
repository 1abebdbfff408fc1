// The protocol table: each number's kind, names, port and client.
#include <gtest/gtest.h>

#include <string>

#include "EClientKind.h"
#include "EServerProtocol.h"
#include "NClientFactory.h"
#include "ProtocolTable.h"
#include "ftp/ROzoClient.h"

namespace {

struct SRow {
    int32_t number;
    int32_t kind;
    const char* name;
    const char* title;
    int32_t port;
    bool madeFromStart;
};

const SRow kRows[] = {
    {PROTOCOL_FTP, CLIENT_KIND_FTP, "FTP", "FTP", 21, true},
    {PROTOCOL_FTPS, CLIENT_KIND_FTP, "FTPS", "FTP with TLS", 21, true},
    {PROTOCOL_SFTP, CLIENT_KIND_SFTP, "SFTP", "SFTP", 22, true},
    {PROTOCOL_WEBDAV, CLIENT_KIND_WEBDAV, "WebDAV", "WebDAV", 80, true},
    {PROTOCOL_IDISK, CLIENT_KIND_WEBDAV, "iDisk", "Box (WebDAV)", 443, true},
    {PROTOCOL_S3, CLIENT_KIND_S3, "S3", "Amazon S3", 443, true},
    {PROTOCOL_YOUTUBE, CLIENT_KIND_YOUTUBE, "YouTube", "YouTube", 443, false},
    {PROTOCOL_GDRIVE, CLIENT_KIND_GDRIVE, "Google Drive", "Google Drive", 443, false},
    {PROTOCOL_DROPBOX, CLIENT_KIND_DROPBOX, "Dropbox", "Dropbox", 443, false},
};

} // namespace

TEST(ProtocolTable, EachNumberHasItsKindNamesPortAndClient)
{
    ASSERT_EQ(Protocols().size(), std::size(kRows));
    for (const SRow& want : kRows) {
        SCOPED_TRACE(want.name);
        const SProtocol* row = FindProtocol(want.number);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->kind, want.kind);
        EXPECT_STREQ(row->name, want.name);
        EXPECT_STREQ(ProtocolName(want.number), want.name);
        EXPECT_STREQ(row->title, want.title);
        EXPECT_EQ(row->defaultPort, want.port);
        std::unique_ptr<ROzoClient> made = row->maker();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetProtocolKind(), want.kind);
        std::string error;
        std::unique_ptr<ROzoClient> client = CreateClientForProtocol(want.number, error);
        EXPECT_EQ(client != nullptr, want.madeFromStart) << error;
        if (client)
            EXPECT_EQ(client->GetProtocolKind(), want.kind);
        else
            EXPECT_NE(error.find(want.name), std::string::npos) << error;
    }
}

TEST(ProtocolTable, OnlyTheFtpFamilyHasAnAddressScheme)
{
    EXPECT_STREQ(FindProtocol(PROTOCOL_FTP)->scheme, "ftp");
    EXPECT_STREQ(FindProtocol(PROTOCOL_FTPS)->scheme, "ftps");
    EXPECT_STREQ(FindProtocol(PROTOCOL_SFTP)->scheme, "sftp");
    for (int32_t number : {PROTOCOL_WEBDAV, PROTOCOL_IDISK, PROTOCOL_S3, PROTOCOL_DROPBOX})
        EXPECT_EQ(FindProtocol(number)->scheme, nullptr) << number;
}

TEST(ProtocolTable, AnUnknownNumberHasNoRowAndIsServedAsFtp)
{
    for (int32_t number : {3, 5, int32_t(PROTOCOL_AB_SERVER), 99, -1}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(FindProtocol(number), nullptr);
        const SProtocol& other = ProtocolRow(number);
        EXPECT_EQ(other.defaultPort, 21);
        EXPECT_STREQ(other.title, "Server");
        EXPECT_STREQ(ProtocolName(number), "FTP");
        EXPECT_FALSE(other.sendsNoop);
        EXPECT_FALSE(other.editor.passive);
        EXPECT_FALSE(other.editor.chmod);
        EXPECT_TRUE(other.editor.proxy);
        std::string error;
        std::unique_ptr<ROzoClient> client = CreateClientForProtocol(number, error);
        ASSERT_NE(client, nullptr) << error;
        EXPECT_EQ(client->GetProtocolKind(), CLIENT_KIND_FTP);
    }
}
