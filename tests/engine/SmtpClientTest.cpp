// The report mailer against aiosmtpd on loopback (STARTTLS required, the test
// CA's certificate), a relay that refuses the message after its ".", a
// scripted relay that greets with 554, a relay without STARTTLS and one with
// a certificate that is not trusted.
#include "CSMTPClient.h"
#include "PeerUtil.h"
#include "SmtpPeer.h"
#include "TestCA.h"
#include "net/CTlsTrust.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>

namespace tarvo::test {
namespace {

// The four values come back in the message body behind the labels Date, OSX version, ZEMB version
// and Processor, in this order. DeliversCommentInformationAndReportOverTls compares that block
// literally, so both change together.
const SReportInfo kInfo{"12:00 01.01.2026", "12", "4.0", "x86_64"};

// Line ends as LF, whatever the store wrote.
std::string Lf(std::string text)
{
    std::string out;
    // Only a CR directly before an LF is dropped, so a lone CR stays visible to the tests:
    // "a\r\nb\rc" gives "a\nb\rc". The i + 1 check keeps a CR at the very end from being compared
    // with a character past it.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Works on text that went through Lf: the pattern wants LF right after the 16 hex digits, so a CR
// LF there would not match. Gives the empty string when no boundary is found.
std::string BoundaryOf(const std::string& message)
{
    std::smatch m;
    return std::regex_search(message, m, std::regex("boundary=(simple_boundary_[0-9a-f]{16})\n"))
               ? m[1].str()
               : std::string();
}

class SmtpClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here also keeps the test body from running, so a machine that cannot run the
        // peer reports a skip with the reason, not a failure.
        std::string why;
        if (!SmtpPeer::Available(&why)) GTEST_SKIP() << why;
        ASSERT_TRUE(TestCA::Shared().ok()) << TestCA::Shared().error();
        // Makes the peer's Good() certificate acceptable to the mailer. The test CA is checked
        // first, because its file is of use only if the CA was made.
        ASSERT_TRUE(iTrust.AddCaFile(TestCA::Shared().CAFile()));
    }

    SSmtpRelay Relay(int port) const
    {
        SSmtpRelay relay;
        relay.iHost = "127.0.0.1";
        relay.iPort = port;
        relay.iMailbox = "support@tarvo.test";
        relay.iConnectTimeoutMs = 10000;
        relay.iTotalTimeoutMs = 30000;
        // Only the address is handed over. iTrust is a member of the fixture and so outlives every
        // mailer that is local to a test body.
        relay.iTrust = &iTrust;
        return relay;
    }

    void StartTls(SmtpPeer& peer, const TestCertificate& certificate, bool reject = false)
    {
        // ASSERT_TRUE needs a function returning void. When it fails it leaves this helper, not
        // the test that called it.
        ASSERT_TRUE(peer.Start(
            {.certFile = certificate.chainFile, .keyFile = certificate.keyFile, .rejectData = reject}))
            << peer.Error();
    }

    // Sends one report and returns the one message the relay stored.
    std::string SendAndRead(bool crash, const std::optional<std::string>& report, const std::string& sender,
                            const std::string& subject, const std::string& comments)
    {
        // A new peer for each call, so the single message expected below can only come from this
        // SendReport.
        SmtpPeer peer;
        StartTls(peer, TestCA::Shared().Good());
        CSMTPClient mailer(Relay(peer.Port()), kInfo);
        EXPECT_TRUE(mailer.SendReport(crash, report, sender, subject, comments)) << mailer.Error() << "\n"
                                                                                 << peer.LogText();
        const std::vector<std::string> mail = peer.Messages();
        EXPECT_EQ(mail.size(), 1u);
        // The count above is checked with EXPECT, which does not stop the function, so front()
        // must be guarded against an empty list.
        return mail.empty() ? std::string() : Lf(mail.front());
    }

    CTlsTrust iTrust;
};

TEST_F(SmtpClient, DeliversCommentInformationAndReportOverTls)
{
    // The inputs carry the awkward cases: a line holding just "." in both report and comment, CR
    // LF in the report, and a lone LF and a lone CR in the comment.
    const std::string mail = SendAndRead(false, std::string("Line 1\r\nLine 2\r\n.\r\nLine 4\r\n"),
                                         "me@tarvo.test", "", "first\n.\nlast\rend");
    const std::string boundary = BoundaryOf(mail);
    ASSERT_FALSE(boundary.empty()) << mail;
    // The X- headers show the envelope addresses as the relay took them; From and To further down
    // are the message's own headers.
    EXPECT_NE(mail.find("X-MailFrom: me@tarvo.test\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("X-RcptTo: support@tarvo.test\n"), std::string::npos);
    EXPECT_TRUE(mail.starts_with("From: me@tarvo.test\n"));
    EXPECT_NE(mail.find("To: support@tarvo.test\n"), std::string::npos);
    // The subject was passed as "", so this is the default text. It is used although crash is
    // false.
    EXPECT_NE(mail.find("Subject: AFS (Tarvo FTP Dodo): User Crash Tarvo FTP\n"), std::string::npos);
    // A "." line arrives intact and does not end the message; a lone LF or
    // CR is one line break.
    EXPECT_NE(mail.find("--" + boundary +
                        "\n\nfirst\n.\nlast\nend\n\n\n\n\n=================================\n"
                        "Date: 12:00 01.01.2026\nOSX version: 12\nZEMB version: 4.0\n"
                        "Processor: x86_64\n=================================\n\n\n\n\n--" +
                        boundary + "\n"),
              std::string::npos)
        << mail;
    // The report's CR LF arrives once.
    EXPECT_NE(mail.find("Content-Disposition: attachment; filename=TarvoFTP_Log.txt\n\n"
                        "Line 1\nLine 2\n.\nLine 4\n\n\n--" +
                        boundary + "--"),
              std::string::npos)
        << mail;
}

TEST_F(SmtpClient, SenderAndSubjectAreCleaned)
{
    struct SCase {
        const char* sender;
        const char* subject;
        // The sender expected in place of the given one, both in the envelope and in the From
        // header.
        const char* envelope;
        const char* subjectLine;
    };
    // Sender and subject are treated differently. A sender that is empty or holds a line break, an
    // angle bracket or a space is replaced as a whole by unknown_sender, while a subject only
    // loses its line breaks: "Two\r\nLines" becomes "TwoLines", and "x\n" becomes "x".
    const SCase cases[] = {
        {"", "", "unknown_sender", "User Crash Tarvo FTP"},
        {"me@tarvo.test\r\nBcc: other@tarvo.test", "Two\r\nLines", "unknown_sender", "TwoLines"},
        {"me@tarvo.test> <other@tarvo.test", "x\n", "unknown_sender", "x"},
        {"a b@tarvo.test", "", "unknown_sender", "User Crash Tarvo FTP"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.sender);
        const std::string mail = SendAndRead(false, std::nullopt, c.sender, c.subject, "hello");
        EXPECT_NE(mail.find(std::string("X-MailFrom: ") + c.envelope + "\n"), std::string::npos) << mail;
        EXPECT_TRUE(mail.starts_with(std::string("From: ") + c.envelope + "\n")) << mail;
        EXPECT_NE(mail.find(std::string("Subject: AFS (Tarvo FTP Dodo): ") + c.subjectLine + "\n"),
                  std::string::npos);
        // Had the sender's line break reached the header, its second half would stand here as a
        // header of its own.
        EXPECT_EQ(mail.find("Bcc:"), std::string::npos);
    }
}

TEST_F(SmtpClient, AttachmentPartFollowsTheReport)
{
    // The attach box off: an empty report stands for the missing one.
    std::string mail = SendAndRead(false, std::string(), "me@tarvo.test", "", "");
    std::string boundary = BoundaryOf(mail);
    // An empty comment is replaced by this fixed line.
    EXPECT_NE(mail.find("\n\nNo user comments\n"), std::string::npos) << mail;
    EXPECT_NE(
        mail.find("filename=TarvoFTP_Log.txt\n\nTarvo FTP CrashLog not available.\n\n--" + boundary + "--"),
        std::string::npos)
        << mail;
    // No report at all: no attachment part.
    mail = SendAndRead(false, std::nullopt, "me@tarvo.test", "", "hello");
    // Each message is searched with the boundary read from that same message.
    boundary = BoundaryOf(mail);
    EXPECT_EQ(mail.find("Content-Disposition"), std::string::npos) << mail;
    // The closing boundary, with "--" at its end, follows the information block directly when
    // there is no attachment part.
    EXPECT_NE(mail.find("=================================\n\n\n\n\n--" + boundary + "--"),
              std::string::npos);
    // A crash report is always attached and names the project.
    mail = SendAndRead(true, std::nullopt, "me@tarvo.test", "", "it broke");
    // With crash set, the project line is put in front of the comment, and the missing report is
    // replaced by the same placeholder text as an empty one.
    EXPECT_NE(mail.find("\n\nProject: zemb\nit broke\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Tarvo FTP CrashLog not available."), std::string::npos);
}

TEST_F(SmtpClient, RelayRefusalsFail)
{
    // 554 after the final ".".
    {
        SmtpPeer peer;
        // The last argument sets rejectData, so the dialogue gets as far as the message itself
        // before it is refused.
        StartTls(peer, TestCA::Shared().Good(), true);
        CSMTPClient mailer(Relay(peer.Port()), kInfo);
        EXPECT_FALSE(mailer.SendReport(false, std::nullopt, "me@tarvo.test", "", "hello"));
        // The relay's reply code has to reach Error(), not just the failed result.
        EXPECT_NE(mailer.Error().find("554"), std::string::npos) << mailer.Error();
    }
    // A relay without STARTTLS: nothing goes in the clear.
    {
        SmtpPeer peer;
        // Started without certificate and key, so the peer has no STARTTLS to offer.
        ASSERT_TRUE(peer.Start()) << peer.Error();
        CSMTPClient mailer(Relay(peer.Port()), kInfo);
        EXPECT_FALSE(mailer.SendReport(false, std::nullopt, "me@tarvo.test", "", "hello"));
        EXPECT_TRUE(peer.Messages().empty());
    }
    // A certificate the trust does not know.
    {
        SmtpPeer peer;
        StartTls(peer, TestCA::Shared().SelfSigned());
        CSMTPClient mailer(Relay(peer.Port()), kInfo);
        EXPECT_FALSE(mailer.SendReport(false, std::nullopt, "me@tarvo.test", "", "hello"));
        EXPECT_TRUE(peer.Messages().empty());
    }
}

// A relay that asks for a login: the right one delivers, a wrong or missing
// one is refused.
TEST_F(SmtpClient, RelayLogin)
{
    // One peer serves all three cases, which is what gives the message count at the end its
    // meaning.
    SmtpPeer peer;
    const TestCertificate& good = TestCA::Shared().Good();
    ASSERT_TRUE(peer.Start({.certFile = good.chainFile, .keyFile = good.keyFile, .login = true}))
        << peer.Error();
    struct SCase {
        const char* user;
        const char* password;
        bool sent;
    };
    const SCase cases[] = {
        {"", "", false},
        {SmtpPeer::kUser, "wrong", false},
        {SmtpPeer::kUser, SmtpPeer::kPassword, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        SSmtpRelay relay = Relay(peer.Port());
        relay.iUser = c.user;
        relay.iPassword = c.password;
        CSMTPClient mailer(relay, kInfo);
        EXPECT_EQ(mailer.SendReport(false, std::nullopt, "me@tarvo.test", "", "hello"), c.sent)
            << mailer.Error() << "\n"
            << peer.LogText();
    }
    // Only the third case delivers; a message stored by either refused login would raise the
    // count.
    EXPECT_EQ(peer.Messages().size(), 1u);
}

// A relay that greets with 554 and reads what follows.
TEST_F(SmtpClient, GreetingOf554EndsTheDialogue)
{
    int port = 0;
    const int listener = ListenLoopback(&port);
    ASSERT_GE(listener, 0);
    std::string heard;
    std::thread relay([&] {
        // Waiting at most 10 seconds lets the thread end even if the mailer never connects; a bare
        // accept would block, and join() below with it.
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) return;
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        WriteAll(fd, "554 No service here\r\n");
        // Collects what the client sends until it closes the connection, so the checks below see
        // the whole dialogue and not just its start.
        ReadUntilClosed(fd, &heard, 10000);
        close(fd);
    });
    CSMTPClient mailer(Relay(port), kInfo);
    EXPECT_FALSE(mailer.SendReport(false, std::nullopt, "me@tarvo.test", "", "hello"));
    // The join comes first for two reasons: the thread writes heard without a lock, and it still
    // uses the listener that is closed next.
    relay.join();
    close(listener);
    // Neither a hello nor a sender may follow the refusal. A QUIT would not fail the test.
    EXPECT_EQ(heard.find("EHLO"), std::string::npos) << heard;
    EXPECT_EQ(heard.find("MAIL"), std::string::npos) << heard;
}

TEST(SmtpMessage, LineEndsBecomeCrLfOnce)
{
    // A CR LF pair counts as one break, and a CR or LF outside such a pair as one each. "\r\r\n\n"
    // is therefore CR, CR LF, LF and gives three breaks, while "\n\r" is no pair and gives two.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a\r\nb", "a\r\nb"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb\r", "a\r\nb\r\n"},
        {"\r\r\n\n", "\r\n\r\n\r\n"},
        {"\n\r", "\r\n\r\n"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CSMTPClient::ConvertToCRLF(in), out) << in;
}

TEST(SmtpMessage, StagesNeedTheirPredecessorsAndARelay)
{
    SSmtpRelay relay;
    relay.iMailbox = "support@tarvo.test";
    CSMTPClient noHost(relay, kInfo);
    EXPECT_FALSE(noHost.SendEnvelope("me@tarvo.test", "s")); // no host set
    relay.iHost = "127.0.0.1";
    // Put unchecked into the recipient command, this mailbox would end the line and add a second
    // RCPT TO, so the envelope must be refused.
    relay.iMailbox = "a@b\r\nRCPT TO:<c@d>";
    CSMTPClient badMailbox(relay, kInfo);
    EXPECT_FALSE(badMailbox.SendEnvelope("me@tarvo.test", "s"));
    relay.iMailbox = "support@tarvo.test";
    // Host and mailbox are well formed now, but SendEnvelope is not called on this object, and
    // body, attachment and end must each report failure.
    CSMTPClient early(relay, kInfo);
    EXPECT_FALSE(early.SendBody("x"));
    EXPECT_FALSE(early.SendAttachment("x"));
    EXPECT_FALSE(early.FinishMessage());
}

} // namespace
} // namespace tarvo::test
