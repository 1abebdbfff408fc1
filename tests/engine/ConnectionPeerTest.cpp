// The connection layer against real FTP servers on loopback: greeting, login
// by raw commands, and a LIST over passive and active data connections, in
// clear text and with explicit TLS (PBSZ 0, PROT P, data TLS resuming the
// control connection's session).
#include "ConnectionTestSupport.h"
#include "FtpPeer.h"
#include "ftp/FtpTls.h"
#include "PeerUtil.h"
#include "TestCA.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace tarvo::test {
namespace {

struct PeerCase {
    FtpPeerKind kind;
    bool tls;
    bool passive;
};

// Builds the readable part of the test's name. googletest allows just letters, digits and
// underscores there, so hyphens are erased: a kind called "pure-ftpd" with TLS over an active
// connection would give "pureftpd_Tls_Port".
std::string CaseName(const testing::TestParamInfo<PeerCase>& info)
{
    std::string name = FtpPeer::KindName(info.param.kind);
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name + (info.param.tls ? "_Tls" : "_Plain") + (info.param.passive ? "_Pasv" : "_Port");
}

class ConnectionPeerTest : public testing::TestWithParam<PeerCase> {
protected:
    // A server that cannot run here skips the case instead of failing it. The test CA has to be
    // trusted before the body runs, since the handshake there is expected to succeed without a
    // question. hello.txt is the name the listings are searched for.
    void SetUp() override
    {
        std::string why;
        if (!FtpPeer::Available(GetParam().kind, &why)) GTEST_SKIP() << why;
        peer = std::make_unique<FtpPeer>(GetParam().kind);
        FtpPeerOptions options;
        if (GetParam().tls) {
            ASSERT_TRUE(ca.ok()) << ca.error();
            options.explicitTls = true;
            options.certFile = ca.Good().chainFile;
            options.keyFile = ca.Good().keyFile;
            options.requireSessionReuse = true;
            ASSERT_TRUE(AddTlsTrustedCaFile(ca.CAFile().c_str()));
        }
        ASSERT_TRUE(peer->Start(options)) << peer->Error();
        ASSERT_TRUE(peer->WriteFile("hello.txt", "hello"));
    }

    TestConnection& c() { return h.connection; }

    // Sends one command and checks the code of its reply. ASSERT macros return from this helper
    // alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void Command(const char* command, const char* argument, int expectedCode)
    {
        ASSERT_GT(c().SendCommand(command, argument), 0) << command;
        ASSERT_GT(c().ReadReply(0), 0) << command;
        ASSERT_EQ(c().iReply.iCode, expectedCode) << command << ": " << c().iReply.Text();
    }

    std::string List() { return Transfer("LIST", ""); }

    // Runs one download over a fresh data connection and returns its bytes. It uses EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::string Transfer(const char* command, const char* argument)
    {
        std::string data;
        const bool opened = c().OpenDataConnection(command, argument, false, 0);
        EXPECT_TRUE(opened) << "error " << c().iLastError;
        if (!opened) return data; // no data connection to read or to ask about its TLS session
        if (GetParam().tls) {
            EXPECT_EQ(SSL_session_reused(c().iDataTls.Ssl()), 1);
        }
        for (;;) {
            // A positive result is a byte count, 0 is the regular end of the data and a negative
            // one is an error. Both of the latter end the loop, and the check inside tells them
            // apart.
            const int n = c().ReceiveData(0);
            if (n <= 0) {
                EXPECT_EQ(n, 0) << "error " << c().iLastError;
                break;
            }
            data.append(c().iTransferBuffer, n);
        }
        // The data connection is closed first; the server's final 2xx reply is then taken from the
        // control connection, so the next command does not find it there.
        c().CloseDataConnection();
        EXPECT_GT(c().ReadReply(0), 0);
        EXPECT_EQ(c().iReply.iClass, 2) << c().iReply.Text();
        return data;
    }

    TestCA ca;
    std::unique_ptr<FtpPeer> peer;
    ConnectionHarness h;
};

TEST_P(ConnectionPeerTest, LogsInAndLists)
{
    ASSERT_TRUE(c().ConnectSocket(peer->Host().c_str(), nullptr, static_cast<uint16_t>(peer->Port()), -1,
                                  nullptr, false));
    ASSERT_TRUE(c().GetReply());
    EXPECT_EQ(c().iReply.iCode, 220);

    // AUTH still goes out in clear text. The handshake has to be complete before USER and PASS, or
    // the password would travel unencrypted.
    if (GetParam().tls) {
        ASSERT_NO_FATAL_FAILURE(Command("AUTH", "TLS", 234));
        c().iTlsActive = true;
        ASSERT_TRUE(c().CreateControlTls());
        ASSERT_EQ(c().ControlTlsHandshake(), 1) << "error " << c().iLastError;
        EXPECT_TRUE(c().iControlTlsReady);
        // The certificate chains to the CA added in SetUp, so no approval is asked for. A question
        // would also be refused, since approve starts as false.
        EXPECT_EQ(c().asked, 0);
    }
    ASSERT_NO_FATAL_FAILURE(Command("USER", peer->User().c_str(), 331));
    ASSERT_NO_FATAL_FAILURE(Command("PASS", peer->Password().c_str(), 230));
    if (GetParam().tls) {
        ASSERT_NO_FATAL_FAILURE(Command("PBSZ", "0", 200));
        ASSERT_NO_FATAL_FAILURE(Command("PROT", "P", 200));
    }
    EXPECT_FALSE(h.Traced(peer->Password()));

    c().iPassiveMode = GetParam().passive;
    const std::string first = List();
    EXPECT_NE(first.find("hello.txt"), std::string::npos) << first;
    // A second data connection on the same session.
    EXPECT_NE(List().find("hello.txt"), std::string::npos);
    // Still the mode asked for: neither listing switched between passive and active on the way.
    EXPECT_EQ(c().iPassiveMode, GetParam().passive);

    // An upload and its download, larger than the transfer buffer.
    std::string content;
    for (int i = 0; content.size() < 70000; ++i)
        content += "line " + std::to_string(i) + "\n";
    // Binary type, because an ASCII transfer may convert the bare newlines and the byte comparison
    // would fail.
    ASSERT_NO_FATAL_FAILURE(Command("TYPE", "I", 200));
    ASSERT_TRUE(c().OpenDataConnection("STOR", "up.txt", false, 0)) << "error " << c().iLastError;
    for (size_t done = 0; done < content.size();) {
        const size_t n = std::min<size_t>(ROzoConnection::kTransferSize, content.size() - done);
        std::memcpy(c().iTransferBuffer, content.data() + done, n);
        ASSERT_EQ(c().SendData(static_cast<int32_t>(n)), static_cast<int>(n));
        done += n;
    }
    // In stream mode the end of the upload is the closing of the data connection. Reading the
    // reply before this would wait for a server that still expects data.
    c().CloseDataConnection();
    ASSERT_GT(c().ReadReply(0), 0);
    EXPECT_EQ(c().iReply.iClass, 2) << c().iReply.Text();
    EXPECT_EQ(peer->ReadFile("up.txt"), content);
    EXPECT_EQ(Transfer("RETR", "up.txt"), content);

    // ABOR with nothing to abort: in clear text after the Telnet urgent
    // bytes, under TLS through the TLS stream alone; either way the session
    // goes on. (pure-ftpd leaves an idle ABOR after the Telnet bytes
    // unanswered.)
    if (GetParam().tls || GetParam().kind != FtpPeerKind::PureFtpd) {
        c().SendAbort();
        ASSERT_GT(c().ReadReply(0), 0) << "error " << c().iLastError;
        EXPECT_EQ(c().iReply.iClass, 2) << c().iReply.Text();
        // Shows that replies are still in step: a second answer left over from ABOR would be read
        // here in place of the 200.
        ASSERT_NO_FATAL_FAILURE(Command("NOOP", "", 200));
    }

    EXPECT_TRUE(c().Quit(true));
    EXPECT_TRUE(h.Traced("Disconnected\r"));
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ConnectionPeerTest,
    testing::Values(PeerCase{FtpPeerKind::Vsftpd, false, true}, PeerCase{FtpPeerKind::Vsftpd, false, false},
                    PeerCase{FtpPeerKind::Vsftpd, true, true}, PeerCase{FtpPeerKind::Vsftpd, true, false},
                    PeerCase{FtpPeerKind::Proftpd, false, true}, PeerCase{FtpPeerKind::Proftpd, false, false},
                    PeerCase{FtpPeerKind::Proftpd, true, true}, PeerCase{FtpPeerKind::Proftpd, true, false},
                    PeerCase{FtpPeerKind::PureFtpd, false, true},
                    PeerCase{FtpPeerKind::PureFtpd, false, false},
                    PeerCase{FtpPeerKind::PureFtpd, true, true},
                    PeerCase{FtpPeerKind::PureFtpd, true, false}),
    CaseName);

} // namespace
} // namespace tarvo::test
