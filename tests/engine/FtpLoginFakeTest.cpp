// Connect and login against the scripted control server: greetings no real
// server gives, refused AUTH, a stall, a connection dropped during the login,
// the firewall and proxy login sequences, and the arguments that must never
// reach a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base64.h"
#include "CServerInfo.h"
#include "FakeFtpServer.h"
#include "FtpClientFixture.h"
#include "Localization.h"
#include "PeerUtil.h"

#include <unistd.h>

namespace tarvo::test {
namespace {

using After = FakeFtpServer::After;

// Each test gives the fake server a script of expected commands with their replies, lets the
// client connect and log in, and then looks at the client's state, the commands the server
// received and the number of connections. The server is already started in SetUp, so the script is
// filled in while it waits for the client.
class FtpLoginFakeTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fake.Start()); }

    std::string Address() const { return "127.0.0.1:" + std::to_string(fake.Port()); }
    ROzoClient& c() { return f.Client(); }

    // Commands received, without the client's own probes after the login.
    std::vector<std::string> Commands() const { return fake.Commands(); }

    // Members are destroyed in reverse order, so the client goes before the server it talks to.
    FakeFtpServer fake;
    FtpClientFixture f;
};

TEST_F(FtpLoginFakeTest, LogsInWithUserAndPasswordAndMasksSecrets)
{
    // The replies drive the sequence: 331 asks for the password, 332 for the account, 230 ends the
    // login.
    fake.Expect("USER alice", "331 password please");
    fake.Expect("PASS s3cret!", "332 account please");
    fake.Expect("ACCT acct-77", "230 in");
    // A true result only says that the operation ran to its end; tests of failed connects expect
    // true as well. Whether it worked is read from iConnected, iLoggedIn and iLastError.
    ASSERT_TRUE(f.Connect(Address(), false));
    EXPECT_TRUE(c().iConnected.Get());
    ASSERT_TRUE(f.Login("alice", "s3cret!", "acct-77"));
    EXPECT_TRUE(c().iLoggedIn.Get());
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_TRUE(fake.Errors().empty()) << fake.Errors()[0];
    EXPECT_TRUE(fake.ScriptDone());

    const std::string trace = f.TraceText();
    // Searched without the final "!", so a partly masked password would be found too.
    EXPECT_EQ(trace.find("s3cret"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("acct-77"), std::string::npos) << trace;
    // Eight stars for a password of seven characters: the mask does not give away the length.
    EXPECT_NE(trace.find("PASS ********"), std::string::npos) << trace;
    EXPECT_NE(trace.find("USER alice"), std::string::npos) << trace;
}

// The user-name question is answered with a user and a password: both are
// what the login sends.
TEST_F(FtpLoginFakeTest, AskedUserNameAndPasswordAreTheOnesSent)
{
    f.Owner().answerer = [](const ClientQuestion& q) {
        ClientAnswer a;
        if (q.code == FtpUserNameErr) {
            a.code = WENX_ANSWER_REPLACE;
            // One text carries both values, split at the line break: alice goes into USER and
            // s3cret! into PASS.
            a.text = "alice\ns3cret!";
        }
        return a;
    };
    fake.Expect("USER alice", "331 password please");
    fake.Expect("PASS s3cret!", "230 in");
    ASSERT_TRUE(f.Connect(Address(), false));
    // The empty user name is what raises the question.
    ASSERT_TRUE(f.Login("", ""));
    EXPECT_TRUE(c().iLoggedIn.Get());
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_TRUE(fake.Errors().empty()) << fake.Errors()[0];
    EXPECT_TRUE(fake.ScriptDone());
}

TEST_F(FtpLoginFakeTest, WrongPasswordIsRefusedWithTheLoginError)
{
    fake.Expect("USER alice", "331 password please");
    fake.Expect("PASS wrong", "530 Login incorrect");
    ASSERT_TRUE(f.Connect(Address(), false));
    // Login returns true although the server refused it; the refusal shows in the state and in the
    // error code, which is a login error of its own and not the general reply error.
    ASSERT_TRUE(f.Login("alice", "wrong"));
    EXPECT_FALSE(c().iLoggedIn.Get());
    EXPECT_EQ(c().iLastError, FtpLogin5Err);
}

TEST_F(FtpLoginFakeTest, AsksForTheHostWhenNoneIsGiven)
{
    f.Owner().answerer = [this](const ClientQuestion& q) {
        ClientAnswer a;
        if (q.code == FtpHostNameErr) {
            a.code = WENX_ANSWER_REPLACE;
            // The answer may carry a port, just like a host given to Connect.
            a.text = Address();
        }
        return a;
    };
    // A host of blanks counts as none.
    ASSERT_TRUE(f.Connect("  ", false));
    EXPECT_EQ(f.QuestionCount(FtpHostNameErr), 1);
    EXPECT_TRUE(c().iConnected.Get());
    EXPECT_EQ(fake.Connections(), 1);
}

TEST_F(FtpLoginFakeTest, HostQuestionCancelledEndsTheConnect)
{
    // No answerer is set here, and the client takes the default answer as a cancel. Nothing is
    // dialled, and the question's own code stays as the last error.
    ASSERT_TRUE(f.Connect("", false));
    EXPECT_EQ(f.QuestionCount(FtpHostNameErr), 1);
    EXPECT_FALSE(c().iConnected.Get());
    EXPECT_EQ(c().iLastError, FtpHostNameErr);
    EXPECT_EQ(fake.Connections(), 0);
}

// Arguments with a line break would let a second command reach the server.
struct LineBreakCase {
    const char* name;
    const char* user;
    const char* password;
    const char* account;
    // User and password are both checked before anything is sent, hence 0 even when only the
    // password is bad. The account is checked when the server asks for it with 332, after USER and
    // PASS have gone out, hence 2.
    size_t commandsBefore; // commands the server sees before the refusal
};

class FtpLoginLineBreakTest : public FtpLoginFakeTest, public testing::WithParamInterface<LineBreakCase> {};

TEST_P(FtpLoginLineBreakTest, IsRefusedBeforeSending)
{
    const LineBreakCase& p = GetParam();
    // Only the start of the command is given, as the arguments differ from case to case.
    fake.Expect("USER ", "331 password please");
    fake.Expect("PASS ", "332 account please");
    ASSERT_TRUE(f.Connect(Address(), false));
    ASSERT_TRUE(f.Login(p.user, p.password, p.account));
    EXPECT_FALSE(c().iLoggedIn.Get());
    EXPECT_EQ(c().iLastError, FtpSendErr);
    // The server may still be reading when Login returns, so the test waits for the expected
    // number first. The exact comparison below then catches a command too many.
    ASSERT_TRUE(WaitUntil([&] { return fake.Commands().size() >= p.commandsBefore; }, 2000));
    const std::vector<std::string> commands = fake.Commands();
    EXPECT_EQ(commands.size(), p.commandsBefore);
    for (const std::string& command : commands)
        EXPECT_EQ(command.find("DELE"), std::string::npos) << command;
}

// The password case has a bare LF, the others CR LF: a single LF is enough for a refusal.
INSTANTIATE_TEST_SUITE_P(Arguments, FtpLoginLineBreakTest,
                         testing::Values(LineBreakCase{"User", "alice\r\nDELE x", "pw", "", 0},
                                         LineBreakCase{"Password", "alice", "pw\nDELE x", "", 0},
                                         LineBreakCase{"Account", "alice", "pw", "a\r\nDELE x", 2}),
                         [](const testing::TestParamInfo<LineBreakCase>& info) { return info.param.name; });

TEST_F(FtpLoginFakeTest, Greeting421IsRetriedThenFails)
{
    fake.SetGreeting("421 Too many users", After::Close);
    // connRetry counts the attempts altogether, not the extra ones: 2 gives two connections, not
    // three.
    f.Provider().connRetry = 2;
    ASSERT_TRUE(f.Connect(Address(), false));
    EXPECT_FALSE(c().iConnected.Get());
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    EXPECT_EQ(fake.Connections(), 2);
    EXPECT_EQ(c().iConnectAttempts, 2);
}

TEST_F(FtpLoginFakeTest, Greeting321WaitsAndTriesAgainCountingAnAttempt)
{
    // 321 leads to another attempt just as 421 does, and that attempt uses up the same allowance:
    // with connRetry at 2 the server sees two connections.
    fake.SetGreeting("321 Try again later", After::Close);
    f.Provider().connRetry = 2;
    ASSERT_TRUE(f.Connect(Address(), false));
    EXPECT_FALSE(c().iConnected.Get());
    EXPECT_EQ(fake.Connections(), 2);
    EXPECT_EQ(c().iConnectAttempts, 2);
}

TEST_F(FtpLoginFakeTest, GreetingWithCode223IsNoted)
{
    // Any greeting other than the usual 220 could be taken for a failure; 223 must connect and
    // also leave its mark in iGreeting223.
    fake.SetGreeting("223 Ready");
    ASSERT_TRUE(f.Connect(Address(), false));
    EXPECT_TRUE(c().iConnected.Get());
    EXPECT_TRUE(c().iGreeting223);
}

TEST_F(FtpLoginFakeTest, RetryDelaysGrowAfterTheFirstAttempt)
{
    TempDir strings("tarvo-strings");
    // A private text makes the announced seconds easy to find in the trace, whatever the usual
    // wording is.
    ASSERT_TRUE(WriteTextFile(strings.File("engine.strings"), "\"ConnRetry\" = \" retry in %d s.\\r\";\n"));
    ASSERT_TRUE(PLocalization::LoadFolder(strings.path()));
    fake.SetGreeting("421 Busy", After::Close);
    f.Provider().connRetry = 3;
    f.Provider().connRetryDelay = 10;
    // Keeps the waits short, so the test does not sit through the announced seconds.
    c().iLimits.sleepStepMs = 1;
    // The result is only kept here and asserted after the reload. A failed ASSERT returns at once
    // and would leave the private table loaded for the tests that follow.
    const bool ran = f.Connect(Address(), false);
    const std::string trace = f.TraceText();
    PLocalization::Reload();
    ASSERT_TRUE(ran);
    EXPECT_EQ(fake.Connections(), 3);
    // With a delay of 10 the waits are announced as 5 and then 15 seconds. Three attempts have two
    // waits between them, so a third announcement would be one too many.
    const size_t first = trace.find("retry in 5 s.");
    const size_t second = trace.find("retry in 15 s.");
    EXPECT_NE(first, std::string::npos) << trace;
    EXPECT_NE(second, std::string::npos) << trace;
    EXPECT_LT(first, second);
    EXPECT_EQ(trace.find("retry in", second + 1), std::string::npos) << "no wait after the last attempt";
}

TEST_F(FtpLoginFakeTest, RefusedAuthIsAFailureNeverClearText)
{
    // After a refused AUTH TLS the client still tries AUTH SSL; only when both are refused does
    // the connect fail.
    fake.Expect("AUTH TLS", "534 Not here");
    fake.Expect("AUTH SSL", "504 Not either");
    ASSERT_TRUE(f.Connect(Address(), true));
    EXPECT_FALSE(c().iConnected.Get());
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    // A login afterwards sends nothing in clear text.
    ASSERT_TRUE(f.Login("alice", "secret"));
    EXPECT_FALSE(c().iLoggedIn.Get());
    const std::vector<std::string> commands = fake.Commands();
    // The AUTH commands may be in this list, so it is searched for login commands instead of being
    // expected to be empty.
    for (const std::string& command : commands) {
        EXPECT_NE(command.rfind("USER", 0), 0u) << command;
        EXPECT_NE(command.rfind("PASS", 0), 0u) << command;
    }
}

TEST_F(FtpLoginFakeTest, StallDuringLoginEndsWithinTheTimeLimit)
{
    // The server takes the command and then neither answers nor closes, so only the client's own
    // time limit can end the wait.
    fake.Expect("USER alice", "", After::Stall);
    c().iLimits.replySeconds = 0.5;
    ASSERT_TRUE(f.Connect(Address(), false));
    ASSERT_TRUE(f.Login("alice", "secret", ""));
    EXPECT_FALSE(c().iLoggedIn.Get());
    // Which error it is stays open; what matters is that the login does not end as a success.
    EXPECT_NE(c().iLastError, FtpNoErr);
}

TEST_F(FtpLoginFakeTest, ConnectionDroppedDuringLoginIsReconnectedAndLoggedIn)
{
    // The script runs on across connections: the first USER is lost with the first connection, and
    // the second step expects the login to start again from USER on the new one.
    fake.Expect("USER alice", "", After::Close);
    fake.Expect("USER alice", "331 password please");
    fake.Expect("PASS secret", "230 in");
    f.Provider().connRetry = 3;
    ASSERT_TRUE(f.Connect(Address(), false));
    ASSERT_TRUE(f.Login("alice", "secret"));
    EXPECT_TRUE(c().iLoggedIn.Get());
    EXPECT_EQ(fake.Connections(), 2);
    EXPECT_TRUE(fake.ScriptDone());
    EXPECT_TRUE(fake.Errors().empty());
}

TEST_F(FtpLoginFakeTest, ReplyCode421AfterUserEndsTheLogin)
{
    // Unlike the silent drop above, the server did answer before closing. The client takes that as
    // the final word, so there is one connection even though connRetry would allow more.
    fake.Expect("USER alice", "421 Service closing", After::Close);
    f.Provider().connRetry = 3;
    ASSERT_TRUE(f.Connect(Address(), false));
    ASSERT_TRUE(f.Login("alice", "secret"));
    EXPECT_FALSE(c().iLoggedIn.Get());
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    EXPECT_EQ(fake.Connections(), 1);
}

TEST_F(FtpLoginFakeTest, FeatureProbesReadPretAndRest)
{
    fake.Expect("FEAT", "211-Features:\n MDTM\n PRET\n REST STREAM\n211 End");
    fake.Expect("TYPE I", "200 binary");
    fake.Expect("REST 1", "350 Restarting at 1");
    fake.Expect("REST 0", "350 Restarting at 0");
    ASSERT_TRUE(f.Connect(Address(), false));
    // -1 means not asked yet; after the probe 0 stands for supported and 1 for not supported.
    EXPECT_EQ(c().iPretState, -1);
    // The probes run on the idle client, as a listing or download would.
    ASSERT_TRUE(c().QueryFeatures());
    EXPECT_EQ(c().iPretState, 0);
    ASSERT_TRUE(c().CheckRestSupport());
    EXPECT_EQ(c().iRestState, 0);
    EXPECT_EQ(c().iTransferType, 0);
    // Known states are not asked again.
    EXPECT_TRUE(c().QueryFeatures());
    // Asks for the type the client already has, so no further TYPE is due.
    EXPECT_TRUE(c().SetTransferType(false));
    EXPECT_TRUE(fake.ScriptDone());
    EXPECT_TRUE(fake.Errors().empty()) << fake.Errors()[0];
}

TEST_F(FtpLoginFakeTest, PretInsideAnotherWordIsNoFeature)
{
    // PRETTY begins with PRET, so a search for the bare letters would report the feature by
    // mistake.
    fake.Expect("FEAT", "211-Features:\n PRETTY\n211 End");
    fake.Expect("TYPE I", "200 binary");
    // A refused REST 1 has set no position, so no REST 0 follows. CheckRestSupport still returns
    // true: the probe itself went through, and its finding is in iRestState.
    fake.Expect("REST 1", "502 no restarts");
    ASSERT_TRUE(f.Connect(Address(), false));
    ASSERT_TRUE(c().QueryFeatures());
    EXPECT_EQ(c().iPretState, 1);
    ASSERT_TRUE(c().CheckRestSupport());
    EXPECT_EQ(c().iRestState, 1);
}

// A server that offers UTF8 is switched to it once, when the record's names
// are UTF-8; other encodings and other servers are left alone.
TEST_F(FtpLoginFakeTest, Utf8FeatureIsSwitchedOnForUtf8Names)
{
    struct Case {
        uint32_t encoding;
        const char* features;
        bool switched;
    };
    // The switch needs both sides: a record with the UTF-8 value and a server that lists UTF8. The
    // second row lacks the feature, the third has no feature list at all, and the last offers UTF8
    // to a record with a different encoding.
    const Case cases[] = {
        {0x08000100, "211-Features:\n MDTM\n UTF8\n211 End", true},
        {0x08000100, "211-Features:\n MDTM\n LANG EN\n211 End", false},
        {0x08000100, "500 FEAT not understood", false},
        {0x00000201, "211-Features:\n UTF8\n211 End", false},
    };
    // Inside the loop c is the case and hides the fixture's c(), so the client is reached through
    // client.Client().
    for (const Case& c : cases) {
        // Each case gets its own server and client, because the features are asked once per
        // connection and a reused client would keep the first answer.
        FakeFtpServer server;
        ASSERT_TRUE(server.Start());
        server.Expect("FEAT", c.features);
        if (c.switched) server.Expect("OPTS UTF8 ON", "200 Always in UTF8 mode.");
        FtpClientFixture client;
        CServerInfo record;
        record.iUnicode = c.encoding;
        client.Client().SetServerInfo(&record);
        ASSERT_TRUE(client.Connect("127.0.0.1:" + std::to_string(server.Port()), false));
        ASSERT_TRUE(client.Client().QueryFeatures());
        // The script holds a single FEAT, so this call has to be answered from what is already
        // known.
        EXPECT_TRUE(client.Client().QueryFeatures()); // once per connection
        const std::vector<std::string> sent = server.Commands();
        const bool optsSent = std::find(sent.begin(), sent.end(), "OPTS UTF8 ON") != sent.end();
        EXPECT_EQ(optsSent, c.switched) << c.features << " " << std::hex << c.encoding;
        EXPECT_TRUE(server.ScriptDone()) << c.features;
    }
}

TEST_F(FtpLoginFakeTest, ClientIdIsTheLengthAndBase64OfTheMachineName)
{
    char name[256] = {0};
    // gethostname need not terminate a name it had to cut; the last byte is held back and stays
    // zero.
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    const std::string host = name;
    const std::string id = c().MakeClientIdFromMachineName().Value;
    // An empty name or one over 45 bytes is not encoded. A fixed id with length 00 takes its
    // place, and there is nothing to decode.
    if (host.empty() || host.size() > 45) {
        EXPECT_EQ(id, "00Tarvo FTP");
        return;
    }
    ASSERT_GE(id.size(), 2u);
    // The first two characters are the length in decimal, counted before encoding: a name of 12
    // bytes gives 12 followed by 16 Base64 characters.
    EXPECT_EQ(std::stoi(id.substr(0, 2)), static_cast<int>(host.size()));
    const std::string encoded = id.substr(2);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    uint8_t decoded[64];
    // Goes in as the room in the buffer and comes back as the number of bytes decoded. 64 is
    // enough for the 45 a name can have here.
    int32_t decodedLength = sizeof decoded;
    ASSERT_EQ(Base64Decode(reinterpret_cast<const uint8_t*>(encoded.data()),
                           static_cast<int32_t>(encoded.size()), decoded, &decodedLength),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), decodedLength), host);
}

TEST_F(FtpLoginFakeTest, DownloadFirstOfListWithoutAListIsAnInitError)
{
    // The missing list has to be noticed before anything is dialled, hence no connection at the
    // end.
    c().iParamList = nullptr;
    EXPECT_FALSE(c().DownloadFirstOfList());
    EXPECT_EQ(c().iLastError, FtpInitErr);
    EXPECT_EQ(fake.Connections(), 0);
}

TEST_F(FtpLoginFakeTest, ConnectForEntryConnectsAndLogsInFromTheRecord)
{
    fake.Expect("USER bob", "331 password please");
    fake.Expect("PASS pw", "332 account please");
    fake.Expect("ACCT billing", "230 in");
    CServerInfo record;
    record.iAddr = Address().c_str();
    record.iUser = "bob";
    record.iPass = "pw";
    record.iAcct = "billing";
    // The record's permission value comes with a switch of its own; with it on, 0640 has to reach
    // iUploadPermissions.
    record.iSetPerm = true;
    record.iPermVal = 0640;
    c().SetServerInfo(&record);
    // A count left from earlier attempts must not keep this connect from going ahead.
    c().iConnectAttempts = 5;
    EXPECT_TRUE(c().ConnectForEntry(nullptr));
    EXPECT_TRUE(c().iLoggedIn.Get());
    EXPECT_EQ(c().iUploadPermissions, 0640);
    EXPECT_TRUE(fake.ScriptDone());
    // Already connected: nothing more is sent.
    const size_t sent = fake.Commands().size();
    // The second call succeeds on the state alone; the count of commands taken before it would
    // show a repeated login.
    EXPECT_TRUE(c().ConnectForEntry(nullptr));
    EXPECT_EQ(fake.Commands().size(), sent);
    EXPECT_EQ(fake.Connections(), 1);
}

// The protection commands of a TLS session, checked on a clear connection
// that the client takes for a protected one (the fake speaks no TLS).
class FtpLoginProtectionTest : public FtpLoginFakeTest {
protected:
    // Connects in clear and then sets both flags by hand, in that order, so that the connect
    // itself does not try a handshake the fake cannot answer. The login looks at both: with
    // iTlsActive alone it refuses to send anything, as a later test shows.
    void ConnectAsProtected(bool protC)
    {
        CServerInfo record;
        record.iAddr = Address().c_str();
        record.iProtC = protC;
        c().SetServerInfo(&record);
        ASSERT_TRUE(f.Connect(Address(), false));
        c().iTlsActive = true;
        c().iControlTlsReady = true;
    }
    size_t CountOf(const std::string& prefix) const
    {
        size_t n = 0;
        // Adds the comparison's bool as 0 or 1, counting the commands that begin with the prefix.
        for (const std::string& command : fake.Commands())
            n += command.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST_F(FtpLoginProtectionTest, ProtectionAcceptedBeforeUserIsNotAskedAgain)
{
    // Protection is asked for before USER. Once it has been accepted there it must not be asked
    // for again after PASS, hence the counts of 1.
    fake.Expect("PBSZ 0", "200 PBSZ=0");
    fake.Expect("PROT P", "200 Protection set to Private");
    fake.Expect("USER alice", "331 password please");
    fake.Expect("PASS secret", "230 in");
    ConnectAsProtected(false);
    ASSERT_TRUE(f.Login("alice", "secret"));
    EXPECT_TRUE(c().iLoggedIn.Get()) << "error " << c().iLastError;
    EXPECT_EQ(CountOf("PBSZ"), 1u);
    EXPECT_EQ(CountOf("PROT"), 1u);
    // iClearData would mean unprotected data connections.
    EXPECT_FALSE(c().iClearData);
}

TEST_F(FtpLoginProtectionTest, RefusedProtPFallsBackToClearDataOnlyWithTheRecordsConsent)
{
    for (const bool protC : {true, false}) {
        SCOPED_TRACE(protC ? "PROT C allowed" : "PROT C not allowed");
        // Each pass has its own server and client, since the script and the protection state are
        // used up by one login.
        FakeFtpServer server;
        // PBSZ is refused before the login, so the client logs in first and asks again after PASS.
        // This time PBSZ is accepted but PROT P is refused, which leaves clear data as the one way
        // on.
        server.Expect("PBSZ 0", "503 Login first");
        server.Expect("USER alice", "331 password please");
        server.Expect("PASS secret", "230 in");
        server.Expect("PBSZ 0", "200 PBSZ=0");
        server.Expect("PROT P", "534 Private not possible");
        // Reached only when the record allows it. In the other pass this step stays unused, so the
        // test does not ask whether the script was finished.
        server.Expect("PROT C", "200 Protection set to Clear");
        ASSERT_TRUE(server.Start());
        FtpClientFixture fixture;
        ROzoClient& client = fixture.Client();
        CServerInfo record;
        record.iProtC = protC;
        client.SetServerInfo(&record);
        ASSERT_TRUE(fixture.Connect("127.0.0.1:" + std::to_string(server.Port()), false));
        client.iTlsActive = true;
        client.iControlTlsReady = true;
        ASSERT_TRUE(fixture.Login("alice", "secret"));
        // Without the consent the session counts as not logged in, although the server accepted
        // the password: an unprotected data connection must not come about unasked.
        EXPECT_EQ(client.iLoggedIn.Get(), protC) << "error " << client.iLastError;
        EXPECT_EQ(client.iClearData, protC);
        if (!protC) {
            EXPECT_EQ(client.iLastError, FtpReplyErr);
        }
        bool sentProtC = false;
        for (const std::string& command : server.Commands())
            sentProtC = sentProtC || command == "PROT C";
        EXPECT_EQ(sentProtC, protC);
    }
}

TEST_F(FtpLoginProtectionTest, SessionThatAskedForTlsWithoutItSendsNoLogin)
{
    ASSERT_TRUE(f.Connect(Address(), false));
    // Only this flag is set, not iControlTlsReady, so the client must stop before USER; the empty
    // command list proves that the name did not go out either.
    c().iTlsActive = true; // TLS asked, handshake never done
    ASSERT_TRUE(f.Login("alice", "secret"));
    EXPECT_FALSE(c().iLoggedIn.Get());
    EXPECT_EQ(c().iLastError, FtpAuthErr);
    EXPECT_TRUE(fake.Commands().empty());
}

// ---------------------------------------------------------------- site quirks

struct SiteCase {
    const char* name;
    // The reply to SYST decides which commands follow.
    const char* systemReply;
    // Pairs of the command the client should send and the reply it gets, in sending order.
    std::vector<std::pair<std::string, std::string>> siteCommands;
};

class FtpLoginSiteTest : public FtpLoginFakeTest, public testing::WithParamInterface<SiteCase> {};

TEST_P(FtpLoginSiteTest, SystemGetsItsSiteCommands)
{
    // USER is answered with 230 at once, so no PASS is sent. That puts USER at index 0, SYST at 1
    // and the first site command at 2.
    fake.Expect("USER alice", "230 in");
    fake.Expect("SYST", GetParam().systemReply);
    for (const auto& [command, reply] : GetParam().siteCommands)
        fake.Expect(command, reply);
    ASSERT_TRUE(f.Connect(Address(), false));
    ASSERT_TRUE(f.Login("alice", "secret"));
    EXPECT_TRUE(c().iLoggedIn.Get()) << "a refused site command is no error";
    const std::vector<std::string> commands = fake.Commands();
    // A minimum, not an exact number, as the client may send further commands. The last loop only
    // demands that none of those is a SITE command, which for the Unix case covers everything
    // after SYST.
    ASSERT_GE(commands.size(), 2 + GetParam().siteCommands.size());
    for (size_t i = 0; i < GetParam().siteCommands.size(); ++i)
        EXPECT_EQ(commands[2 + i], GetParam().siteCommands[i].first);
    for (size_t i = 2 + GetParam().siteCommands.size(); i < commands.size(); ++i)
        EXPECT_NE(commands[i].rfind("SITE", 0), 0u) << commands[i];
}

// The Os400 case refuses its first command with 500: the second must still be sent and the login
// must hold.
INSTANTIATE_TEST_SUITE_P(Systems, FtpLoginSiteTest,
                         testing::Values(SiteCase{"Os400",
                                                  "215 OS/400 is the remote operating system.",
                                                  {{"SITE namefmt 1", "500 refused"},
                                                   {"SITE listfmt 1", "250 ok"}}},
                                         SiteCase{"ZVm",
                                                  "215 z/VM is the operating system of this server.",
                                                  {{"SITE LISTFormat UNIX", "200 ok"}}},
                                         SiteCase{"Unix", "215 UNIX Type: L8", {}}),
                         [](const testing::TestParamInfo<SiteCase>& info) { return info.param.name; });

TEST_F(FtpLoginFakeTest, InitialFolderThatCannotBeEnteredIsShownAndTheLoginGoesOn)
{
    fake.Expect("USER alice", "230 in");
    fake.Expect("CWD ", "550 No such folder");
    // The path in the address is the folder to enter after the login, which leads to the CWD that
    // the script refuses.
    ASSERT_TRUE(f.Connect("ftp://127.0.0.1:" + std::to_string(fake.Port()) + "/no/such", false));
    ASSERT_TRUE(f.Login("alice", "secret"));
    EXPECT_TRUE(c().iLoggedIn.Get());
    // The refusal is put to the user once, with the server's own words in the text, and does not
    // undo the login.
    ASSERT_EQ(f.QuestionCount(FtpReplyErr), 1);
    EXPECT_NE(f.Owner().questions[0].text.find("No such folder"), std::string::npos)
        << f.Owner().questions[0].text << "\n"
        << f.TraceText();
    EXPECT_EQ(f.Owner().questions[0].buttons, 1u);
}

// ---------------------------------------------------------------- firewalls

struct FirewallCase {
    const char* name;
    // Handed to SetFirewall as the mode; each number stands for one way of telling the proxy which
    // server to reach.
    int type;
    std::vector<std::pair<std::string, std::string>> script; // expected command, reply
};

class FtpLoginFirewallTest : public FtpLoginFakeTest, public testing::WithParamInterface<FirewallCase> {
protected:
    // The record behind a proxy on the fake server.
    void UseProxy(int type, int subType)
    {
        // The record names the real server, while the proxy address points at the fake. The real
        // name is never looked up in these tests; it only turns up inside the commands.
        CServerInfo record;
        record.iAddr = "ftp.example.test";
        record.iUser = "alice";
        record.iPass = "secret";
        record.SetProxy(("127.0.0.1:" + std::to_string(fake.Port())).c_str(), "puser", "ppass");
        record.SetFirewall(type, subType);
        c().SetServerInfo(&record);
    }
};

TEST_P(FtpLoginFirewallTest, SendsTheModesCommands)
{
    const FirewallCase& p = GetParam();
    for (const auto& [command, reply] : p.script)
        fake.Expect(command, reply);
    UseProxy(p.type, 0);
    // The host argument is not used: the control connection goes to the proxy.
    ASSERT_TRUE(f.Connect("unused.example.test", false));
    ASSERT_TRUE(c().iConnected.Get());
    ASSERT_TRUE(f.Login("alice", "secret"));
    EXPECT_TRUE(c().iLoggedIn.Get()) << "error " << c().iLastError;
    // Compared position by position, so the order counts as well as the text. Commands after the
    // script are allowed.
    const std::vector<std::string> commands = fake.Commands();
    ASSERT_GE(commands.size(), p.script.size());
    for (size_t i = 0; i < p.script.size(); ++i)
        EXPECT_EQ(commands[i], p.script[i].first) << "command " << i;
    EXPECT_TRUE(fake.Errors().empty());
    const std::string trace = f.TraceText();
    // Both passwords are looked for, because modes 3 and 8 send them joined as secret@ppass and
    // masking just one half would leak the other.
    EXPECT_EQ(trace.find("secret"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("ppass"), std::string::npos) << trace;
}

// Modes 1, 2, 3 and 8 put the server's name into the USER argument; 4 and 5 name it with SITE, 6
// and 7 with OPEN, and then send a plain USER. Modes 2, 5 and 7 log in to the proxy first, while 3
// and 8 fold the proxy's user and password into the server's login instead.
INSTANTIATE_TEST_SUITE_P(
    Modes, FtpLoginFirewallTest,
    testing::Values(
        FirewallCase{"UserAtHost", 1, {{"USER alice@ftp.example.test", "331 pw"}, {"PASS secret", "230 in"}}},
        FirewallCase{"ProxyLoginThenUserAtHost",
                     2,
                     {{"USER puser", "331 pw"},
                      {"PASS ppass", "230 proxy ok"},
                      {"USER alice@ftp.example.test", "331 pw"},
                      {"PASS secret", "230 in"}}},
        FirewallCase{"UserAtProxyUserAtHost",
                     3,
                     {{"USER alice@puser@ftp.example.test", "331 pw"}, {"PASS secret@ppass", "230 in"}}},
        FirewallCase{"Site",
                     4,
                     {{"SITE ftp.example.test", "220 connected"},
                      {"USER alice", "331 pw"},
                      {"PASS secret", "230 in"}}},
        FirewallCase{"ProxyLoginThenSite",
                     5,
                     {{"USER puser", "331 pw"},
                      {"PASS ppass", "230 proxy ok"},
                      {"SITE ftp.example.test", "220 connected"},
                      {"USER alice", "331 pw"},
                      {"PASS secret", "230 in"}}},
        FirewallCase{"Open",
                     6,
                     {{"OPEN ftp.example.test", "220 connected"},
                      {"USER alice", "331 pw"},
                      {"PASS secret", "230 in"}}},
        FirewallCase{"ProxyLoginThenOpen",
                     7,
                     {{"USER puser", "331 pw"},
                      {"PASS ppass", "230 proxy ok"},
                      {"OPEN ftp.example.test", "220 connected"},
                      {"USER alice", "331 pw"},
                      {"PASS secret", "230 in"}}},
        FirewallCase{"UserAtHostSpaceProxyUser",
                     8,
                     {{"USER alice@ftp.example.test puser", "331 pw"}, {"PASS secret@ppass", "230 in"}}}),
    [](const testing::TestParamInfo<FirewallCase>& info) { return info.param.name; });

TEST_F(FtpLoginFirewallTest, RefusedModeFailsWithoutAutomaticMode)
{
    // With a fixed mode a refusal is final: no other mode is tried, and the reply error is what
    // remains.
    fake.Expect("OPEN ftp.example.test", "500 unknown command");
    UseProxy(6, 0);
    ASSERT_TRUE(f.Connect("unused.example.test", false));
    ASSERT_TRUE(f.Login("alice", "secret"));
    EXPECT_FALSE(c().iLoggedIn.Get());
    EXPECT_EQ(c().iLastError, FtpReplyErr);
}

TEST_F(FtpLoginFirewallTest, AutomaticModeSkipsTheFailedRememberedModeAndReportsTheOneThatWorked)
{
    fake.Expect("OPEN ftp.example.test", "500 unknown command"); // remembered mode 6
    fake.Expect("USER alice@ftp.example.test", "530 no");        // mode 1
    fake.Expect("USER puser", "331 pw");                         // mode 2
    fake.Expect("PASS ppass", "230 proxy ok");
    fake.Expect("USER alice@ftp.example.test", "530 no");
    fake.Expect("USER alice@puser@ftp.example.test", "331 pw"); // mode 3
    fake.Expect("PASS secret@ppass", "230 in");
    // 255 asks for the automatic choice and 6 is the mode remembered from before. That one is
    // tried first; after its failure the modes are tried from 1 upwards until one works, here 3.
    UseProxy(255, 6);
    uint16_t saved = 0;
    f.Owner().answerer = [&saved](const ClientQuestion& q) {
        ClientAnswer a;
        // The detail is checked for null before it is read, as the answerer is called for other
        // questions too.
        if (q.code == FtpSavePxM && q.Detail<int64_t>() != nullptr) {
            saved = static_cast<uint16_t>(*q.Detail<int64_t>());
            a.code = WENX_ANSWER_REPLACE;
        }
        return a;
    };
    ASSERT_TRUE(f.Connect("unused.example.test", false));
    ASSERT_TRUE(f.Login("alice", "secret"));
    EXPECT_TRUE(c().iLoggedIn.Get()) << "error " << c().iLastError;
    // The high byte is the mode that worked, 3, and the low byte the configured type, 255: 3 * 256
    // + 255 = 0x03FF.
    EXPECT_EQ(saved, 0x03FF);
    EXPECT_EQ(f.QuestionCount(FtpSavePxM), 1);
    EXPECT_TRUE(fake.ScriptDone());
    EXPECT_TRUE(fake.Errors().empty()) << fake.Errors()[0];
}

TEST_F(FtpLoginFirewallTest, ACommandWhoseReplyIsLostIsSentAgainOnANewConnection)
{
    // The connection closes without a reply, so the client cannot know what became of the command.
    // It connects to the proxy again and sends the same USER from the start, which makes two
    // connections.
    fake.Expect("USER alice@ftp.example.test", "", After::Close);
    fake.Expect("USER alice@ftp.example.test", "331 pw");
    fake.Expect("PASS secret", "230 in");
    UseProxy(1, 0);
    ASSERT_TRUE(f.Connect("unused.example.test", false));
    ASSERT_TRUE(f.Login("alice", "secret"));
    EXPECT_TRUE(c().iLoggedIn.Get()) << "error " << c().iLastError;
    EXPECT_EQ(fake.Connections(), 2);
    EXPECT_TRUE(fake.ScriptDone());
    EXPECT_TRUE(fake.Errors().empty());
    // The connect again leaves the command's parameters as the login had them.
    EXPECT_STREQ(c().iParam1.Value, "alice");
    EXPECT_STREQ(c().iParam2.Value, "secret");
}

TEST_F(FtpLoginFirewallTest, ProxyThatCannotBeReachedIsAProxyError)
{
    CServerInfo record;
    record.iAddr = "ftp.example.test";
    // The proxy's failure must be told apart from one of the server itself, hence the check for a
    // code of its own below.
    record.SetProxy("999.0.0.1", "puser", "ppass"); // not an address: no lookup
    record.SetFirewall(1, 0);
    c().SetServerInfo(&record);
    ASSERT_TRUE(f.Connect("unused.example.test", false));
    EXPECT_FALSE(c().iConnected.Get());
    EXPECT_EQ(c().iLastError, FtpPxSrvErr);
}

} // namespace
} // namespace tarvo::test
