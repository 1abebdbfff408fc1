// The WebDAV client against a scripted loopback stub, for the replies no
// real server gives: redirects, refused roots and the /dav and /webdav
// probes, challenges, cookies, 507, answers cut into pieces and stalls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "CServerInfo.h"
#include "PeerUtil.h"
#include "WebdavFixture.h"
#include "HttpStub.h"

namespace tarvo::test {
namespace {

// The first response is the collection itself. A listing must leave it out, which is why the tests
// expect "only.txt" alone.
const char* const kRootListing =
    "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"
    "<D:response><D:href>/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>"
    "</D:prop></D:propstat></D:response>"
    "<D:response><D:href>/only.txt</D:href><D:propstat><D:prop><D:getcontentlength>3</D:getcontentlength>"
    "</D:prop></D:propstat></D:response></D:multistatus>";

// A listing of the collection at path with one file.
std::string ListingAt(const std::string& path)
{
    // The path must end with a slash, because the file name is put straight after it: "/home/u/"
    // gives "/home/u/only.txt". The file carries no properties, so this also covers an entry
    // without a size or type.
    return "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>" + path +
           "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop></"
           "D:propstat>"
           "</D:response><D:response><D:href>" +
           path + "only.txt</D:href></D:response></D:multistatus>";
}

// The handlers give this to OPTIONS so that connect and login pass and the scripted part begins
// with the next command.
StubAnswer Options()
{
    return HttpAnswer("200 OK", "", {"DAV: 1,2"});
}

// The client lives in the fixture while each stub is local to its test, so the stub is destroyed
// first and the client outlives its server. A test may also connect the same client to a second
// stub, and state such as the server record then carries over.
class WebdavStubTest : public testing::Test {
protected:
    bool ConnectAndLogin(HttpStub& stub, const std::string& user = "", const std::string& password = "")
    {
        // Login is skipped when the connection fails, so false can mean either step; the trace
        // tells which.
        return f.Connect(stub.Url()) && f.Login(user, password);
    }
    WebDav& c() { return f.Client(); }
    WebdavFixture f;
};

TEST_F(WebdavStubTest, ARedirectToAnotherServerIsRefused)
{
    HttpStub other([](const StubRequest&) { return HttpAnswer("207 Multi-Status", kRootListing); });
    ASSERT_TRUE(other.Start());
    // Declared before the stub whose handler captures it by reference, so that it outlives the
    // handler.
    const std::string target = other.Url() + "/";
    HttpStub stub([&](const StubRequest& r) {
        if (r.method == "OPTIONS") return Options();
        return HttpAnswer("302 Found", "", {"Location: " + target});
    });
    ASSERT_TRUE(stub.Start());
    ASSERT_TRUE(ConnectAndLogin(stub, "u", "secret"));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(other.RequestCount(), 0u) << "nothing, and no credentials, went to the other server";
    EXPECT_NE(f.TraceText().find("Refused a redirect to another server"), std::string::npos) << f.TraceText();
    // A refused redirect must leave the base address alone, or later requests would go to the
    // other server.
    EXPECT_EQ(c().iBaseUrl, stub.Url());
}

TEST_F(WebdavStubTest, RedirectsOnTheSameServerAreFollowedAFewTimes)
{
    HttpStub stub([](const StubRequest& r) {
        if (r.method == "OPTIONS") return Options();
        if (r.path == "/") return HttpAnswer("302 Found", "", {"Location: /home/u/"});
        if (r.path == "/home/u/") return HttpAnswer("207 Multi-Status", ListingAt("/home/u/"));
        // Any further path is sent one level deeper: "/loop/" to "/loop/x/", that to "/loop/x/x/".
        // No address comes twice, so looking for a repeated one would not end the chain; the
        // client has to count.
        return HttpAnswer("302 Found", "", {"Location: " + r.path + "x/"});
    });
    ASSERT_TRUE(stub.Start());
    ASSERT_TRUE(ConnectAndLogin(stub));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"only.txt"}));
    EXPECT_EQ(c().iBaseUrl, stub.Url() + "/home/u") << "the address is parsed, not appended";

    // A redirect loop ends.
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "/loop/"));
    // Taken after the folder change, so that only the requests of the looping listing are counted.
    const size_t before = stub.RequestCount();
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    // Six leaves room for the first request and five followed redirects.
    EXPECT_LE(stub.RequestCount() - before, 6u);
    EXPECT_NE(f.TraceText().find("Too many redirects"), std::string::npos) << f.TraceText();
}

TEST_F(WebdavStubTest, ARefusedRootIsProbedAtDavAndWebdav)
{
    HttpStub stub([](const StubRequest& r) {
        if (r.method == "OPTIONS") return Options();
        if (r.path == "/webdav/") return HttpAnswer("207 Multi-Status", ListingAt("/webdav/"));
        // Both "/" and "/dav/" are refused, so the listing succeeds only if the client goes on to
        // its last probe.
        return HttpAnswer("405 Method Not Allowed");
    });
    ASSERT_TRUE(stub.Start());
    ASSERT_TRUE(ConnectAndLogin(stub));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    // The folder that answered becomes part of the base address, without its final slash.
    EXPECT_EQ(c().iBaseUrl, stub.Url() + "/webdav");
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"only.txt"}));
    const auto requests = stub.Requests();
    std::vector<std::string> paths;
    // The OPTIONS requests are in the same record and are passed over. The exact list then proves
    // the order of the probes and that each folder was asked once.
    for (const auto& r : requests)
        if (r.method == "PROPFIND") paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/dav/", "/webdav/"}));
}

TEST_F(WebdavStubTest, BasicCredentialsStayOffPlainHttpWithoutTheOptIn)
{
    // Shared by both halves of the test. It accepts whatever credentials arrive without looking at
    // them; their value is checked at the end from the recorded requests.
    auto handler = [](const StubRequest& r) {
        if (r.Header("Authorization").empty())
            return HttpAnswer("401 Unauthorized", "<html>first</html>",
                              {"WWW-Authenticate: Basic realm=\"stub\""});
        if (r.method == "OPTIONS") return Options();
        return HttpAnswer("207 Multi-Status", kRootListing);
    };
    {
        HttpStub stub(handler);
        ASSERT_TRUE(stub.Start());
        ASSERT_TRUE(f.Connect(stub.Url()));
        EXPECT_FALSE(f.Login("u", "secret")) << "the challenge cannot be answered";
        EXPECT_EQ(c().iLastError, FtpLogin5Err) << f.TraceText();
        CString text;
        c().GetErrorText(text);
        EXPECT_NE(PStringToUTF8(text.Get()).find(kDavClearTextLabel), std::string::npos)
            << PStringToUTF8(text.Get());
        // Run is true because the command came to its end, not because it succeeded. The failure
        // is seen in iLastError only.
        ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
        EXPECT_NE(c().iLastError, FtpNoErr);
        // Covers the login and the listing alike: no recorded request may carry the header, not
        // even a retry after the challenge.
        for (const auto& r : stub.Requests())
            EXPECT_EQ(r.Header("Authorization"), "") << r.method << " " << r.path;
    }
    // With the record's opt-in the challenge is answered once, and the
    // answer carries only the second body.
    HttpStub stub(handler);
    ASSERT_TRUE(stub.Start());
    CServerInfo record;
    // The opt-in is set on the record and handed to the client before it connects, since the
    // challenge already comes during the login.
    record.iProtC = true;
    c().SetServerInfo(&record);
    ASSERT_TRUE(ConnectAndLogin(stub, "u", "secret"));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"only.txt"}));
    const auto requests = stub.Requests();
    ASSERT_GE(requests.size(), 2u);
    // Basic credentials are the user, a colon and the password in Base64, here made from "u" and
    // "secret".
    EXPECT_EQ(requests.back().Header("Authorization"), "Basic dTpzZWNyZXQ=");
    // The handler refuses a PROPFIND without credentials, so a client that waited for a new
    // challenge would show up here with two of them.
    int propfinds = 0;
    for (const auto& r : requests)
        propfinds += r.method == "PROPFIND" ? 1 : 0;
    EXPECT_EQ(propfinds, 1) << "once Basic is known, it goes with the first try";
    EXPECT_EQ(f.TraceText().find("secret"), std::string::npos) << "no secret in the trace";
}

TEST_F(WebdavStubTest, TheSessionCookieGoesWithLaterRequests)
{
    // Only the name and value go back to the server: the attributes after the first semicolon are
    // cut off, and a cookie without any is sent whole.
    const struct {
        const char* setCookie;
        const char* sent;
    } cases[] = {{"sid=abc; Path=/; HttpOnly", "sid=abc"}, {"whole=value", "whole=value"}};
    for (const auto& c0 : cases) {
        HttpStub stub([&](const StubRequest& r) {
            // The cookie is set by the OPTIONS answer alone, so the later PROPFIND can only have
            // it from the client's memory. This answer has no DAV header either, and the login
            // must still pass.
            if (r.method == "OPTIONS")
                return HttpAnswer("200 OK", "", {std::string("Set-Cookie: ") + c0.setCookie});
            return HttpAnswer("207 Multi-Status", kRootListing);
        });
        ASSERT_TRUE(stub.Start());
        ASSERT_TRUE(ConnectAndLogin(stub));
        ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
        const auto requests = stub.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().method, "PROPFIND");
        EXPECT_EQ(requests.back().Header("Cookie"), c0.sent);
        EXPECT_EQ(requests.back().Header("Cookie2"), "$Version=\"1\"");
        // Depth 1 asks for the collection and its direct members, not for the whole tree below it.
        EXPECT_EQ(requests.back().Header("Depth"), "1");
        EXPECT_EQ(requests.back().Header("User-Agent"), "Tarvo FTP");
        EXPECT_NE(requests.back().body.find("<D:propfind xmlns:D=\"DAV:\">"), std::string::npos);
    }
}

TEST_F(WebdavStubTest, InsufficientStorageAsksTheDiskFullQuestion)
{
    HttpStub stub([](const StubRequest& r) {
        if (r.method == "OPTIONS") return Options();
        return HttpAnswer("507 Insufficient Storage");
    });
    ASSERT_TRUE(stub.Start());
    ASSERT_TRUE(ConnectAndLogin(stub));
    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "full"));
    // Exactly one question: the failure must be neither passed over nor asked about twice.
    EXPECT_EQ(f.QuestionCount(FtpDiskFullErr), 1) << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpDiskFullErr);
    ASSERT_FALSE(f.Owner().questions.empty());
    // The user is shown the server's status line unchanged, protocol version included.
    EXPECT_EQ(f.Owner().questions.back().text, "HTTP/1.1 507 Insufficient Storage");
}

TEST_F(WebdavStubTest, AnAnswerHeadSplitAcrossReadsIsRead)
{
    const std::string body = kRootListing;
    HttpStub stub([&](const StubRequest& r) {
        if (r.method == "OPTIONS") return Options();
        const std::string head =
            "HTTP/1.1 207 Multi-Status\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n";
        // The cuts fall at awkward places. The first piece is "HTTP/1.", the second ends exactly
        // with the line break of the status line (7 + 20 = 27 bytes), and the third holds the
        // other headers with the first ten bytes of the body. Those ten must be kept when the head
        // is taken off, or the XML is broken.
        return StubAnswer{head.substr(0, 7), head.substr(7, 20), head.substr(27) + body.substr(0, 10),
                          body.substr(10)};
    });
    ASSERT_TRUE(stub.Start());
    ASSERT_TRUE(ConnectAndLogin(stub));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"only.txt"}));
}

TEST_F(WebdavStubTest, AStoppedDownloadLeavesNoFileAndPassesNoCheck)
{
    HttpStub stub([](const StubRequest& r) {
        if (r.method == "OPTIONS") return Options();
        // Only 11 of the promised 100000 bytes are sent before the stall, so the download cannot
        // complete. The escape in the stall piece ends before the "s", which is no hexadecimal
        // digit.
        return StubAnswer{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfirst bytes", "\x01stall"};
    });
    ASSERT_TRUE(stub.Start());
    ASSERT_TRUE(ConnectAndLogin(stub));
    TempDir local("tarvo-dav-stop");
    CFileInfoList list;
    // The first entry of a transfer list is not a file: for a download it carries the local target
    // folder, and the files follow it.
    FileInfoClass* header = new FileInfoClass();
    header->iPath = local.path().c_str();
    header->iSize = 2;
    list.Add(header);
    list.Add(new FileInfoClass("big.bin", 100000, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    // The count is taken before the command starts, so that its end cannot be missed by the wait
    // below.
    const int before = f.Owner().finished;
    // DoCommand is used here and not Run, because the test has to act while the command is still
    // under way. It must therefore pump the events itself in both waits.
    ASSERT_TRUE(c().DoCommand(WENX_CMD_GET, &list, nullptr));
    // Abort once the server has the request.
    ASSERT_TRUE(WaitUntil(
        [&] {
            f.Pump();
            const auto requests = stub.Requests();
            return !requests.empty() && requests.back().method == "GET";
        },
        20000));
    c().iAbort.Set(true);
    ASSERT_TRUE(WaitUntil(
        [&] {
            f.Pump();
            return f.Owner().finished > before;
        },
        20000))
        << "the abort ends the wait";
    c().WaitForFinish();
    // Pumped once more after the command's end and before the trace is read, so that its last
    // messages are in.
    f.Pump();
    EXPECT_NE(f.TraceText().find("GET stopped."), std::string::npos) << f.TraceText();
    struct stat st {};
    // Any result but 0 means there is no such entry. Unlike stat, lstat would also find a symbolic
    // link left without its target.
    EXPECT_NE(lstat(local.File("big.bin").c_str(), &st), 0) << "no partial file in the user's folder";
    stub.Stop();
}

TEST_F(WebdavStubTest, AStalledTransferFailsWithinTheReplyLimit)
{
    // The server stops sending in the middle of a download, and never
    // answers an upload it has read.
    HttpStub stub([](const StubRequest& r) {
        if (r.method == "OPTIONS") return Options();
        if (r.method == "GET")
            return StubAnswer{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfirst bytes", "\x01stall"};
        if (r.method == "PUT") return StubAnswer{"\x01stall"};
        return HttpAnswer("207 Multi-Status", kRootListing);
    });
    ASSERT_TRUE(stub.Start());
    // The two limits are far apart on purpose: a stall that was measured against the 900 would not
    // end within the 20 given to Run below, so passing shows that the 2 applies in both
    // directions. They are set before the client connects.
    c().iLimits.replySeconds = 2;
    c().iLimits.dataSeconds = 900;
    ASSERT_TRUE(ConnectAndLogin(stub));
    TempDir local("tarvo-dav-stall");
    ASSERT_TRUE(WriteTextFile(local.File("up.bin"), std::string(50000, 'u')));

    CFileInfoList down;
    FileInfoClass* header = new FileInfoClass();
    header->iPath = local.path().c_str();
    header->iSize = 2;
    down.Add(header);
    down.Add(new FileInfoClass("big.bin", 100000, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    CFileInfoList up;
    // For an upload the first entry names the remote folder, here the root, and the file entry
    // gives the local path before the remote name.
    up.Add(new FileInfoClass("/", 2, 0x100, UTCDateTime{}, nullptr, nullptr, nullptr));
    up.Add(new FileInfoClass(local.File("up.bin").c_str(), "up.bin", 50000, 0, UTCDateTime{}, nullptr, 0));
    const struct {
        ECommands command;
        CFileInfoList* list;
        const char* failure;
    } cases[] = {{WENX_CMD_PUT, &up, "PUT failed"}, {WENX_CMD_GET, &down, "GET failed"}};
    for (const auto& one : cases) {
        // Questions and trace pile up over both commands. Clearing the one and remembering the
        // length of the other keeps the PUT's failure from passing for the GET's.
        f.Owner().questions.clear();
        const size_t before = f.TraceText().size();
        ASSERT_TRUE(f.Run(one.command, one.list, 20)) << one.failure << ": the stall holds the command";
        const std::string trace = f.TraceText().substr(before);
        EXPECT_NE(trace.find(one.failure), std::string::npos) << one.failure << "\n" << trace;
        // A time-out can be told in two ways, as the last error or as a question to the user;
        // either will do.
        EXPECT_TRUE(c().iLastError == FtpTimeoutErr || f.QuestionCount(FtpTimeoutErr) > 0)
            << "told as a time-out: " << trace;
    }
    struct stat st {};
    EXPECT_NE(lstat(local.File("big.bin").c_str(), &st), 0) << "no partial file in the user's folder";
    stub.Stop();
}

} // namespace
} // namespace tarvo::test
