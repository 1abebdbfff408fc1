// A server address on the command line as a server record: the protocol,
// the address, the user and the folder a pane opens, as from the address
// book. An SFTP address's folder begins at the server's root, an FTP
// address's folder in the login folder.
#include <gtest/gtest.h>

#include "CServerInfo.h"
#include "EServerProtocol.h"
#include "platform/foundation/PString.h"
#include "window/NWindowDocument.h"

namespace {

struct UrlCase {
    const char* url;
    int protocol;
    const char* address;
    const char* user;
    const char* folder;
};

TEST(CommandLineServerTest, AddressesBecomeServerRecords)
{
    const UrlCase cases[] = {
        {"sftp://me@127.0.0.1:2222//srv/data", PROTOCOL_SFTP, "127.0.0.1:2222", "me", "/srv/data"},
        {"sftp://me@host.example/srv/data", PROTOCOL_SFTP, "host.example", "me", "/srv/data"},
        {"sftp://me@host.example/~/upload", PROTOCOL_SFTP, "host.example", "me", "upload"},
        {"sftp://me@host.example/srv/%C3%9Cn%C3%AFc%C3%B8d%C3%A9%20kansio", PROTOCOL_SFTP, "host.example",
         "me", "/srv/Ünïcødé kansio"},
        {"sftp://me@host.example", PROTOCOL_SFTP, "host.example", "me", ""},
        {"ftp://me@host.example:2121/pub/dir", PROTOCOL_FTP, "host.example:2121", "me", "pub/dir"},
        {"ftp://host.example//abs/dir", PROTOCOL_FTP, "host.example", "anonymous", "/abs/dir"},
        {"ftps://me@host.example/pub", PROTOCOL_FTPS, "host.example", "me", "pub"},
    };
    for (const UrlCase& c : cases) {
        const std::optional<CServerInfo> server = NWindowDocument::ServerFromUrl(QString::fromUtf8(c.url));
        ASSERT_TRUE(server.has_value()) << c.url;
        EXPECT_EQ(server->iProtocol, c.protocol) << c.url;
        EXPECT_STREQ(server->iAddr.Value, c.address) << c.url;
        EXPECT_STREQ(server->iUser.Value, c.user) << c.url;
        EXPECT_EQ(PStringToUTF8(server->iRemote.Get()), c.folder) << c.url;
    }
}

} // namespace
