// The login to another copy's sharing server against vsftpd on loopback:
// the account is asked for only after the certificate was approved, on a
// protected connection, and the typed password shows in no trace or file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CtCPeer.h"
#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "NMain.h"
#include "TestCA.h"
#include "tests/document/DocumentFixture.h"

namespace tarvo::test {
namespace {

constexpr const char kTypedPassword[] = "Peer-typed-7Qx";

// Files under folder that hold needle.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& needle)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (!item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find(needle) != std::string::npos) found.push_back(item.path().string());
    }
    return found;
}

struct PeerLoginCase {
    const char* name;
    bool tls;        // the server offers TLS with a certificate of the test CA
    int certAnswer;  // to the certificate question
    int sheetCode;   // the peer-login sheet ends with
    bool sheetShown; // the peer-login sheet opens
    bool loginSent;  // USER and PASS reach the server
};

void PrintTo(const PeerLoginCase& c, std::ostream* out)
{
    *out << c.name;
}

class PeerLoginTest : public testing::TestWithParam<PeerLoginCase> {
protected:
    void SetUp() override { NDocument::sPeerLoginEnded = &NMain::UserPassAuthorize; }
    void TearDown() override { NDocument::sPeerLoginEnded = nullptr; }
    DocumentFixture f;
};

TEST_P(PeerLoginTest, AsksForTheAccountOnlyOnAnApprovedProtectedConnection)
{
    const PeerLoginCase& c = GetParam();
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    const TestCA& ca = TestCA::Shared();
    ASSERT_TRUE(ca.ok()) << ca.error();
    FtpPeerOptions options;
    if (c.tls) {
        options.explicitTls = true;
        // Self-signed: other tests of this program may trust the test CA.
        options.certFile = ca.SelfSigned().chainFile;
        options.keyFile = ca.SelfSigned().keyFile;
    }
    FtpPeer peer(FtpPeerKind::Vsftpd);
    ASSERT_TRUE(peer.Start(options)) << peer.Error();

    int questions = 0;
    std::string traceAtQuestion;
    f.sheets.questionAnswer = [&](const std::string& text, uint32_t) {
        if (text.find("SHA-256") == std::string::npos) return 2;
        ++questions;
        traceAtQuestion = f.right.trace;
        EXPECT_EQ(f.sheets.Count(ShownSheet::PeerLogin), 0);
        return c.certAnswer;
    };
    f.sheets.peerLoginAnswer = {c.sheetCode, peer.User(), kTypedPassword};
    // The refused login's retry sheet is cancelled.
    f.sheets.loginAnswer = {2, "", ""};

    // The record of a sharing peer, as the Bonjour window would make it.
    CServerInfo server = RecordFor(peer.Host(), peer.Port(), "", "");
    server.iAcct = CTC_PEER_PREFIX;
    server.iProtocol = c.tls ? PROTOCOL_FTPS : PROTOCOL_FTP;
    f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
    ASSERT_TRUE(f.PumpUntil([&] {
        return f.right.iAsyncCommand == 0 && f.sheets.open == 0 && f.right.Type() == BT_LOCAL;
    })) << f.right.trace;

    EXPECT_EQ(questions, c.tls ? 1 : 0);
    EXPECT_EQ(traceAtQuestion.find("USER"), std::string::npos) << traceAtQuestion;
    EXPECT_EQ(f.sheets.Count(ShownSheet::PeerLogin), c.sheetShown ? 1 : 0) << f.right.trace;
    const std::string& trace = f.right.trace;
    EXPECT_EQ(trace.find("USER") != std::string::npos, c.loginSent) << trace;
    EXPECT_EQ(trace.find("PASS") != std::string::npos, c.loginSent) << trace;
    if (c.loginSent) {
        EXPECT_NE(trace.find(peer.User()), std::string::npos) << trace;
        // Only the pane's record keeps what was typed.
        EXPECT_EQ(std::string(f.right.iConnectInfo.iPass.Value), kTypedPassword);
    }
    if (!c.tls) {
        EXPECT_NE(trace.find("not protected by TLS"), std::string::npos) << trace;
    }
    EXPECT_EQ(trace.find(kTypedPassword), std::string::npos) << trace;
    EXPECT_TRUE(FilesHolding(f.home.path(), kTypedPassword).empty());
    EXPECT_TRUE(FilesHolding(f.approvals.path(), kTypedPassword).empty());
    EXPECT_EQ(f.doc->WaitingQuestions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerLoginTest,
                         testing::Values(PeerLoginCase{"approved", true, 1, 1, true, true},
                                         PeerLoginCase{"refused_certificate", true, 2, 1, false, false},
                                         PeerLoginCase{"cancelled_sheet", true, 1, 2, true, false},
                                         PeerLoginCase{"clear_text_server", false, 1, 1, false, false}),
                         [](const testing::TestParamInfo<PeerLoginCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tarvo::test
