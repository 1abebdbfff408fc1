// Data connections against the scripted fake server: the PASV reply, the
// passive address check, the fall-back to active mode, REST and PRET.
#include "ConnectionTestSupport.h"
#include "FakeFtpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace tarvo::test {
namespace {

// The address and port are compared only when ok is true; rows that must be rejected leave them
// empty.
struct PasvCase {
    const char* text;
    bool ok;
    const char* address;
    uint16_t port;
};

class PassiveReplyTest : public testing::TestWithParam<PasvCase> {};

TEST_P(PassiveReplyTest, Parses)
{
    std::string address;
    uint16_t port = 0;
    EXPECT_EQ(ROzoConnection::ParsePassiveReply(GetParam().text, address, port), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(address, GetParam().address);
        EXPECT_EQ(port, GetParam().port);
    }
}

// The port is the fifth number times 256 plus the sixth: 200,10 gives 51210 and 19,137 gives 5001.
// Leading zeros do not make a number octal, so 010 is 10 and not 8, and the parentheses may be
// absent. Too few numbers, a number above 255 and one too long for an integer are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Replies, PassiveReplyTest,
    testing::Values(PasvCase{"Entering Passive Mode (127,0,0,1,200,10).", true, "127.0.0.1", 200 * 256 + 10},
                    PasvCase{"Entering Passive Mode (010,001,002,003,4,1)", true, "10.1.2.3", 1025},
                    PasvCase{"Entering Passive Mode (010,000,000,001,4,1)", true, "10.0.0.1", 1025},
                    PasvCase{"Entering Passive Mode 192,168,1,2,19,137", true, "192.168.1.2", 19 * 256 + 137},
                    PasvCase{"Entering Passive Mode (127,0,0,1,4)", false, "", 0},
                    PasvCase{"Entering Passive Mode", false, "", 0},
                    PasvCase{"Entering Passive Mode (1,1,1,1,99999999999999999999,1)", false, "", 0},
                    PasvCase{"Entering Passive Mode (127,0,0,1,256,0)", false, "", 0}));

class ConnectionDataTest : public testing::Test {
protected:
    // Tests script the fake server before they call this. The greeting is read here, so that the
    // next reply belongs to the first command a test sends.
    void Connect()
    {
        ASSERT_TRUE(fake.Start());
        ASSERT_TRUE(
            c().ConnectSocket("127.0.0.1", nullptr, static_cast<uint16_t>(fake.Port()), -1, nullptr, false));
        ASSERT_TRUE(c().GetReply());
    }
    // Everything the data connection carries, then its final reply.
    std::string ReadAll()
    {
        std::string data;
        for (;;) {
            // A positive result is the number of bytes now in iTransferBuffer, which the next call
            // overwrites, so they are appended at once. Zero is the normal end; a negative result
            // is reported as a failure.
            const int n = c().ReceiveData(0);
            if (n <= 0) {
                EXPECT_EQ(n, 0);
                break;
            }
            data.append(c().iTransferBuffer, n);
        }
        c().CloseDataConnection();
        // The final reply of a transfer is read as it is (GetReply would take
        // a 226 for the leftover of an earlier transfer).
        EXPECT_GT(c().ReadReply(0), 0);
        EXPECT_EQ(c().iReply.iCode, 226);
        return data;
    }
    TestConnection& c() { return h.connection; }

    // Declared before the harness, so the connection is destroyed while the server it talks to
    // still exists.
    FakeFtpServer fake;
    ConnectionHarness h;
};

const char kListing[] = "-rw-r--r-- 1 u g 3 Jan 1 2020 a.txt\r\n";

TEST_F(ConnectionDataTest, PassiveListingGoesToTheControlPeer)
{
    // The reply names an address nobody could reach; the data connection goes
    // to the server's own address.
    fake.ExpectPasv("227 Entering Passive Mode (10,255,1,2,{p1},{p2})");
    // The port in the reply is the real one and only the address is wrong, so the listing can
    // arrive only if the address is replaced and the port kept.
    fake.ExpectTransfer("LIST", kListing);
    Connect();
    ASSERT_TRUE(c().OpenDataConnection("LIST", "", false, 0));
    EXPECT_EQ(ReadAll(), kListing);
    EXPECT_EQ(h.StyleOf("Server address for PASV mode has been changed!\n"), WENX_TRACE_FAILURE);
    EXPECT_TRUE(fake.Errors().empty());
}

// The counterpart of the test above: when the reply already names the control peer, there is
// nothing to replace and nothing to report.
TEST_F(ConnectionDataTest, SameAddressIsNotTracedAsChanged)
{
    fake.ExpectPasv();
    fake.ExpectTransfer("LIST", kListing);
    Connect();
    ASSERT_TRUE(c().OpenDataConnection("LIST", "", false, 0));
    EXPECT_EQ(ReadAll(), kListing);
    EXPECT_FALSE(h.Traced("Server address for PASV mode has been changed!"));
}

TEST_F(ConnectionDataTest, RefusedPasvFallsBackToActiveModeForGood)
{
    // Only one PASV is scripted, followed by two active transfers. The refusal switches
    // iPassiveMode off, its error is cleared once the fall-back works, and the second transfer
    // goes straight to active mode.
    fake.Expect("PASV", "502 Passive mode not allowed");
    fake.ExpectPort();
    fake.ExpectTransfer("LIST", kListing);
    fake.ExpectPort();
    fake.ExpectTransfer("LIST", kListing);
    Connect();
    ASSERT_TRUE(c().OpenDataConnection("LIST", "", false, 0));
    EXPECT_FALSE(c().iPassiveMode);
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_EQ(ReadAll(), kListing);
    // The next transfer does not try PASV again.
    ASSERT_TRUE(c().OpenDataConnection("LIST", "", false, 0));
    EXPECT_EQ(ReadAll(), kListing);
    EXPECT_TRUE(fake.Errors().empty());
}

TEST_F(ConnectionDataTest, PasvRefusedOtherwiseFails)
{
    // Unlike the 502 above, a 425 does not mean that the command is unsupported. It fails the
    // transfer and leaves passive mode on for the next attempt.
    fake.Expect("PASV", "425 Cannot open passive connection");
    Connect();
    EXPECT_FALSE(c().OpenDataConnection("LIST", "", false, 0));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    EXPECT_TRUE(c().iPassiveMode);
}

TEST_F(ConnectionDataTest, RefusedRestLeavesItsErrorWhileTheDownloadGoesOn)
{
    fake.ExpectPasv();
    fake.Expect("REST 1234", "502 REST not implemented");
    fake.ExpectTransfer("RETR big.bin", "tail");
    Connect();
    // The call returns true although the server will send the file from its start. A caller that
    // resumes must therefore look at iLastError before it appends at offset 1234.
    ASSERT_TRUE(c().OpenDataConnection("RETR", "big.bin", false, 1234));
    EXPECT_EQ(c().iLastError, FtpRESTNotSupp);
    EXPECT_EQ(ReadAll(), "tail");
}

TEST_F(ConnectionDataTest, PretIsAnnouncedBeforePasv)
{
    // The third argument asks for PRET. It names the coming transfer command, so it has to go out
    // before PASV.
    fake.Expect("PRET RETR a.txt", "200 ready");
    fake.ExpectPasv();
    fake.ExpectTransfer("RETR a.txt", "abc");
    Connect();
    ASSERT_TRUE(c().OpenDataConnection("RETR", "a.txt", true, 0));
    EXPECT_EQ(ReadAll(), "abc");
    EXPECT_TRUE(fake.Errors().empty());
}

TEST_F(ConnectionDataTest, RefusedTransferCommandFails)
{
    fake.ExpectPasv();
    fake.Expect("RETR", "550 No such file");
    Connect();
    EXPECT_FALSE(c().OpenDataConnection("RETR", "missing", false, 0));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    // The passive reply was accepted before RETR failed, so the failure path also has to give up
    // the data socket.
    EXPECT_EQ(c().iDataSocket, -1);
}

TEST_F(ConnectionDataTest, ActiveModeAcceptsOnlyTheServer)
{
    fake.ExpectPort();
    Connect();
    ASSERT_TRUE(c().SendPort());
    const uint16_t port = c().iDataPort;
    // Another local address connects first, then the server's own.
    auto connectFrom = [port](const char* source) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    };
    const int stranger = connectFrom("127.0.0.2");
    ASSERT_GE(stranger, 0);
    // Both wait in the listen queue, the stranger first.
    const int server = connectFrom("127.0.0.1");
    ASSERT_GE(server, 0);
    const char sent[] = "from the server";
    // The bytes are sent before the client accepts; the system holds them until then. Closing this
    // end afterwards gives the read loop its end of data.
    ASSERT_EQ(send(server, sent, sizeof sent - 1, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof sent - 1));
    ::close(server);
    // One call has to turn away the first connection in the queue and go on to the second.
    ASSERT_TRUE(c().AcceptDataConnection());
    std::string data;
    for (int n; (n = c().ReceiveData(0)) > 0;)
        data.append(c().iTransferBuffer, n);
    EXPECT_EQ(data, "from the server");
    EXPECT_TRUE(h.Traced("Data connection from 127.0.0.2 refused"));
    // The stranger's connection was closed unread.
    char byte;
    // A result of 0 means that the other end closed the connection. It would block if the refused
    // socket had been left open.
    EXPECT_EQ(recv(stranger, &byte, 1, 0), 0);
    ::close(stranger);
}

TEST_F(ConnectionDataTest, ReceiveBeyondTheBufferFailsWithoutReading)
{
    Connect();
    // No data connection was opened, so FtpMemErr shows that the offset is checked before the
    // socket is used.
    EXPECT_EQ(c().ReceiveDataAt(16384, 0), -1);
    EXPECT_EQ(c().iLastError, FtpMemErr);
}

} // namespace
} // namespace tarvo::test
