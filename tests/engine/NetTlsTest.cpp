// The TLS channel and the certificate trust of the shared transport against a
// small TLS server on loopback with the test CA's certificates: the trust
// with and without the CA, the user's approval, FTP's TLS 1.2 cap, and a
// libcurl handle that takes the trust through CURLOPT_SSL_CTX_FUNCTION.
#include "PeerUtil.h"
#include "TestCA.h"
#include "net/CIoControl.h"
#include "net/CTcpConnector.h"
#include "net/CTlsChannel.h"
#include "net/CTlsTrust.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace tarvo::test {
namespace {

// Accepts TLS connections on 127.0.0.1 until destroyed; answers each request
// with a small HTTP reply.
class LoopbackTlsServer {
public:
    // On a failure the constructor returns early and port stays 0, with no thread running. A
    // maxVersion of 0 leaves the protocol version uncapped.
    LoopbackTlsServer(const TestCertificate& certificate, int maxVersion = 0)
    {
        // A client that refuses the certificate goes away mid-handshake.
        signal(SIGPIPE, SIG_IGN);
        context = SSL_CTX_new(TLS_server_method());
        if (maxVersion) SSL_CTX_set_max_proto_version(context, maxVersion);
        if (SSL_CTX_use_certificate_chain_file(context, certificate.chainFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, certificate.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            return;
        listener.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // The zeroed address asks for port 0, so the kernel picks a free one, and getsockname
        // below reads back which. Servers in one test therefore never compete for a fixed port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(listener.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener.Get(), 8) != 0 ||
            getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return;
        port = ntohs(a.sin_port);
        // Started last, because Serve uses the context and the listener at once.
        thread = std::thread([this] { Serve(); });
    }
    ~LoopbackTlsServer()
    {
        // Stop ends the unlimited wait in Serve. The join must come before SSL_CTX_free, since the
        // thread may still be creating sessions from the context.
        io.Stop();
        if (thread.joinable()) thread.join();
        SSL_CTX_free(context);
    }
    uint16_t port = 0;

private:
    void Serve()
    {
        // Connections are served one after another on this single thread, so a client holds up the
        // next one until it is done.
        while (io.WaitReady(listener.Get(), POLLIN, -1) == EIoWait::Ready) {
            CSocketFd peer(accept(listener.Get(), nullptr, nullptr));
            if (!peer.Valid()) continue;
            // Limits each blocking read to five seconds, so that a client which connects and stays
            // silent cannot keep the destructor waiting in join for good.
            timeval tv{5, 0};
            setsockopt(peer.Get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            SSL* ssl = SSL_new(context);
            SSL_set_fd(ssl, peer.Get());
            // A failed handshake is an expected outcome here, as some tests refuse the certificate
            // or the version; the loop simply goes on to the next client.
            if (SSL_accept(ssl) == 1) {
                char request[2048];
                // The handshake tests send no request: their client closes, the read returns
                // nothing and no reply is written. Only the libcurl tests get as far as the reply.
                if (SSL_read(ssl, request, sizeof request) > 0) {
                    static const char kReply[] =
                        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                    // The subtraction leaves out the terminating NUL, so the body is exactly the
                    // two bytes announced by Content-Length.
                    SSL_write(ssl, kReply, sizeof kReply - 1);
                }
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            // OpenSSL keeps its errors in a queue per thread; left there, those of one client
            // could be taken for errors of the next.
            ERR_clear_error();
        }
    }

    SSL_CTX* context = nullptr;
    CSocketFd listener;
    CIoControl io;
    std::thread thread;
};

class NetTlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ca.ok()) << ca.error();
        ASSERT_TRUE(store.ok());
        // The approval store path is static, shared by the whole process. A directory per test
        // keeps approvals from leaking between tests, and TearDown resets the path.
        CTlsApprovals::SetStorePath(store.File("TrustedCertificates"));
        ASSERT_TRUE(withCa.AddCaFile(ca.CAFile()));
    }
    void TearDown() override { CTlsApprovals::SetStorePath(""); }

    // Connects and shakes hands with policy; the verdict of trust.
    bool Handshake(const LoopbackTlsServer& server, const std::string& host, ETlsPolicy policy,
                   const CTlsTrust& trust, STlsVerdict& verdict, int* version = nullptr)
    {
        std::string error;
        CIoControl io;
        CSocketFd fd = CTcpConnector::Connect(host, server.port, io, 5000, error);
        EXPECT_TRUE(fd.Valid()) << error;
        CTlsChannel tls;
        // The handshake completes even with a certificate that trust rejects, so the result 1 is
        // expected in the refusal tests too. Whether the peer is acceptable comes from the
        // separate Check below, and a caller must not skip it.
        EXPECT_TRUE(tls.Open(fd.Get(), host, policy, error, &trust)) << error;
        const int r = tls.Handshake(io, 5000, error);
        EXPECT_EQ(r, 1) << error;
        if (version) *version = SSL_version(tls.Ssl());
        return trust.Check(tls.Ssl(), host, server.port, verdict);
    }

    // Before anything writes to a pipe or a peer that may have gone (the
    // CA is made by a child program fed through a pipe).
    const bool pipeSignalIgnored = [] { return signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    // Members initialise in declaration order, so this must stay below pipeSignalIgnored for the
    // signal to be ignored before the CA is made.
    const TestCA& ca = TestCA::Shared();
    TempDir store{"tarvo-trust"};
    // SetUp adds the test CA to withCa alone; withoutCa stays as constructed, to show what the
    // same certificate gives without that CA.
    CTlsTrust withCa, withoutCa;
};

TEST_F(NetTlsTest, TrustFollowsTheCaHostAndApproval)
{
    LoopbackTlsServer good(ca.Good()), wrongName(ca.WrongName());
    ASSERT_NE(good.port, 0);
    STlsVerdict verdict;
    // The good certificate passes under both the name and the address, and iApproved stays false
    // because the CA vouches for it rather than the user.
    EXPECT_TRUE(Handshake(good, "localhost", ETlsPolicy::Tls12OrLater, withCa, verdict));
    EXPECT_FALSE(verdict.iApproved);
    EXPECT_FALSE(verdict.iFingerprintSha256.empty());
    EXPECT_TRUE(Handshake(good, "127.0.0.1", ETlsPolicy::Tls12OrLater, withCa, verdict));

    EXPECT_FALSE(Handshake(good, "127.0.0.1", ETlsPolicy::Tls12OrLater, withoutCa, verdict));
    EXPECT_FALSE(verdict.iReason.empty());
    // Must be the last handshake before the approval, because the fingerprint approved below is
    // taken from the verdict it fills in.
    EXPECT_FALSE(Handshake(wrongName, "127.0.0.1", ETlsPolicy::Tls12OrLater, withCa, verdict));
    EXPECT_TRUE(verdict.iHasCertificate);

    // Approved for this host and port only.
    ASSERT_TRUE(CTlsApprovals::Approve("127.0.0.1", wrongName.port, verdict.iFingerprintSha256));
    EXPECT_TRUE(Handshake(wrongName, "127.0.0.1", ETlsPolicy::Tls12OrLater, withCa, verdict));
    EXPECT_TRUE(verdict.iApproved);
    // Both hosts lead to the same server and port, yet the approval does not carry over: it is
    // bound to the host text used to connect, not to the address behind it.
    EXPECT_FALSE(Handshake(wrongName, "localhost", ETlsPolicy::Tls12OrLater, withCa, verdict));
}

TEST_F(NetTlsTest, OnlyFtpIsCappedAtTls12)
{
    LoopbackTlsServer server(ca.Good());
    STlsVerdict verdict;
    int version = 0;
    // The server has no cap of its own, so the 1.2 seen here and the 1.3 seen next differ through
    // the client's policy alone.
    EXPECT_TRUE(Handshake(server, "localhost", ETlsPolicy::FtpTls12, withCa, verdict, &version));
    EXPECT_EQ(version, TLS1_2_VERSION);
    EXPECT_TRUE(Handshake(server, "localhost", ETlsPolicy::Tls12OrLater, withCa, verdict, &version));
    EXPECT_EQ(version, TLS1_3_VERSION);

    // A server that offers less than TLS 1.2 is refused by both.
    LoopbackTlsServer old(ca.Good(), TLS1_1_VERSION);
    std::string error;
    CIoControl io;
    CSocketFd fd = CTcpConnector::Connect("127.0.0.1", old.port, io, 5000, error);
    CTlsChannel tls;
    // No trust is passed, as the exchange must already fail on the version: the server goes up to
    // 1.1 and the policy starts at 1.2.
    ASSERT_TRUE(tls.Open(fd.Get(), "127.0.0.1", ETlsPolicy::Tls12OrLater, error));
    EXPECT_EQ(tls.Handshake(io, 5000, error), CTlsChannel::kFailed);
    EXPECT_FALSE(error.empty());
}

TEST_F(NetTlsTest, HandshakeWithASilentServerTimesOutOrStops)
{
    // Nothing ever accepts on this listener. The kernel still completes the TCP connection from
    // the backlog, so the connect succeeds and the TLS handshake then waits for an answer that
    // never comes.
    CSocketFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener.Get(), 4), 0);
    ASSERT_EQ(getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&a), &length), 0);
    CIoControl io;
    std::string error;
    CSocketFd fd = CTcpConnector::Connect("127.0.0.1", ntohs(a.sin_port), io, 5000, error);
    CTlsChannel tls;
    ASSERT_TRUE(tls.Open(fd.Get(), "127.0.0.1", ETlsPolicy::Tls12OrLater, error));
    EXPECT_EQ(tls.Handshake(io, 100, error), CTlsChannel::kTimedOut);
    // The abort is requested and the thread joined before the next handshake starts, so the
    // request is already pending. The call must notice it at once instead of using up its 60
    // seconds.
    std::thread owner([&] { io.Abort(); });
    owner.join();
    EXPECT_EQ(tls.Handshake(io, 60000, error), CTlsChannel::kEnded);
}

struct SCurlResult {
    CURLcode code = CURLE_OK;
    std::string body;
};

// libcurl treats a return value other than the number of bytes offered as a write error and ends
// the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Runs one request on a fresh handle, so no connection or TLS session is carried over between
// calls. The trust is passed as a bare pointer and must stay alive until the transfer is over.
SCurlResult Fetch(const std::string& url, CTlsTrust* trust)
{
    SCurlResult result;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Bypasses a proxy set in the environment, which could not reach this loopback server.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &CTlsTrust::CurlSslCtxCallback);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, trust);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    result.code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return result;
}

TEST_F(NetTlsTest, CurlHandleTakesTheTrustThroughItsContextCallback)
{
    LoopbackTlsServer good(ca.Good()), selfSigned(ca.SelfSigned());
    const std::string goodUrl = "https://localhost:" + std::to_string(good.port) + "/";
    SCurlResult trusted = Fetch(goodUrl, &withCa);
    EXPECT_EQ(trusted.code, CURLE_OK) << curl_easy_strerror(trusted.code);
    EXPECT_EQ(trusted.body, "ok");

    // Same server and URL, with the CA missing from the trust. The handshake fails before the HTTP
    // request goes out, hence the empty body.
    SCurlResult refused = Fetch(goodUrl, &withoutCa);
    EXPECT_EQ(refused.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(refused.code);
    EXPECT_TRUE(refused.body.empty());

    // A certificate the user approved for this host and port passes; the
    // same certificate on another port does not.
    const std::string selfUrl = "https://127.0.0.1:" + std::to_string(selfSigned.port) + "/";
    EXPECT_EQ(Fetch(selfUrl, &withCa).code, CURLE_PEER_FAILED_VERIFICATION);
    // The transfer result carries no verdict to take a fingerprint from, so it is computed from
    // the certificate file instead.
    FILE* file = std::fopen(ca.SelfSigned().certFile.c_str(), "r");
    ASSERT_NE(file, nullptr);
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    const std::string fingerprint = CTlsTrust::FingerprintOf(certificate);
    X509_free(certificate);
    // Approves the right certificate for the right host but for the other server's port, so the
    // fetch after it must still be refused.
    ASSERT_TRUE(CTlsApprovals::Approve("127.0.0.1", static_cast<uint16_t>(good.port), fingerprint));
    EXPECT_EQ(Fetch(selfUrl, &withCa).code, CURLE_PEER_FAILED_VERIFICATION);
    ASSERT_TRUE(CTlsApprovals::Approve("127.0.0.1", selfSigned.port, fingerprint));
    SCurlResult approved = Fetch(selfUrl, &withCa);
    EXPECT_EQ(approved.code, CURLE_OK) << curl_easy_strerror(approved.code);
    EXPECT_EQ(approved.body, "ok");
}

} // namespace
} // namespace tarvo::test
