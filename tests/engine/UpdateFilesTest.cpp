// The update folder's files: the version file and its signature, the
// release notes' RTF, and the verified HTTPS download against Apache on
// loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "CRtfText.h"
#include "CUpdateFetch.h"
#include "CUpdateInfo.h"
#include "FileSync.h"
#include "TestCA.h"
#include "UpdatePeer.h"
#include "net/CTlsTrust.h"

using namespace tarvo::test;

namespace {

// Tests the update code in two layers: tables of cases for the version file's parser, the version
// comparison, the file names and the RTF reader, then real HTTPS downloads from a local server
// into a temporary folder. UpdateFetchTest starts that server and puts its CA into the options
// that each download uses or copies. A typical download test publishes a file, fetches it with its
// SHA-256 and checks both the result and the full listing of the folder, so that a leftover
// temporary file shows up. kSum has the form of a SHA-256, which makes it a valid field for the
// parser and a wrong checksum for the files served here.
const std::string kSum(64, 'a');

// An overlong version is cut rather than refused: the fifteen digits of 123456789012345 become the
// first eleven. Line ends around a field are dropped. A name is refused when it is empty, 256
// characters long, starts with a dot or holds a slash or a control character, so it can't lead out
// of the download folder. Nineteen nines are refused as a length because they exceed the int64_t
// maximum of about 9.22e18.
TEST(UpdateInfo, ParsesOnlyCompleteFilesWithAPlainName)
{
    // Rows that leave out size expect -1, the value for a version file that gives no length. This
    // differs from a stated 0, which is kept as 0.
    struct Case {
        std::string text;
        bool ok;
        std::string version, name;
        int64_t size = -1;
    } cases[] = {
        {"42000:update.tar.gz:" + kSum + "\n", true, "42000", "update.tar.gz"},
        {"42000:update.tar.gz\r\n:" + kSum + "\r\n", true, "42000", "update.tar.gz"},
        {"123456789012345:u.tgz:" + kSum, true, "12345678901", "u.tgz"},
        {"42000update.dmg", false, "", ""},
        {"42000:update.dmg\n", false, "", ""},     // no checksum
        {"42000:update.dmg:abc\n", false, "", ""}, // not a SHA-256
        {"42000:../update.dmg:" + kSum, false, "", ""},
        {"42000:sub/update.dmg:" + kSum, false, "", ""},
        {"42000:..:" + kSum, false, "", ""},
        {"42000:.hidden:" + kSum, false, "", ""},
        {"42000:up\x01"
         "date:" +
             kSum,
         false, "", ""},
        {"42000::" + kSum, false, "", ""},
        {"42000:" + std::string(256, 'n') + ":" + kSum, false, "", ""},
        // The installer's length after the checksum; later fields are left alone.
        {"42000:u.tgz:" + kSum + ":1048576\n", true, "42000", "u.tgz", 1048576},
        {"42000:u.tgz:" + kSum + ":0:later\n", true, "42000", "u.tgz", 0},
        {"42000:u.tgz:" + kSum + ":\n", true, "42000", "u.tgz", -1},
        {"42000:u.tgz:" + kSum + ":12 MB\n", false, "", ""},
        {"42000:u.tgz:" + kSum + ":-5\n", false, "", ""},
        {"42000:u.tgz:" + kSum + ":" + std::string(19, '9'), false, "", ""},
    };
    for (const Case& c : cases) {
        SUpdateInfo info;
        EXPECT_EQ(CUpdateInfo::Parse(c.text, info), c.ok) << c.text;
        // For a refused text only the return value counts; what Parse left in info isn't checked.
        if (!c.ok) continue;
        EXPECT_EQ(info.iVersion, c.version);
        EXPECT_EQ(info.iFileName, c.name);
        EXPECT_EQ(info.iSha256, kSum);
        EXPECT_EQ(info.iSize, c.size) << c.text;
    }
}

// Number 0 leaves the name unchanged. The pair .tar.gz stays together as one extension, while
// other names are split at their last dot: a.b.deb with 3 becomes "a.b (3).deb". Without an
// extension the number goes at the end.
TEST(UpdateFetch, TakenNamesGetANumberBeforeTheExtension)
{
    struct Case {
        const char* name;
        int number;
        const char* numbered;
    } cases[] = {{"setup.tar.gz", 0, "setup.tar.gz"},
                 {"setup.tar.gz", 1, "setup (1).tar.gz"},
                 {"tarvo.AppImage", 12, "tarvo (12).AppImage"},
                 {"installer", 2, "installer (2)"},
                 {"x.tar", 1, "x (1).tar"},
                 {"a.b.deb", 3, "a.b (3).deb"}};
    for (const Case& c : cases)
        EXPECT_EQ(CUpdateFetch::NumberedName(c.name, c.number), c.numbered) << c.name;
}

// Only five characters count, so 420001 reads as 42000 and isn't newer than 42000. The comparison
// is numeric: as text, "5" would sort after "42000". Letters read as 0, which makes 1 newer than
// abc, but abc not newer than 0.
TEST(UpdateInfo, ComparesTheFirstFiveCharactersAsNumbers)
{
    struct Case {
        const char *server, *installed;
        bool newer;
    } cases[] = {{"42000", "41999", true},   {"42000", "42000", false}, {"41999", "42000", false},
                 {"420001", "42000", false}, {"5", "42000", false},     {"abc", "0", false},
                 {"1", "abc", true},         {"-1", "0", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CUpdateInfo::IsNewer(c.server, c.installed), c.newer) << c.server << " vs " << c.installed;
}

// Groups such as the font table, the colour table and those marked with \* give no text, while
// plain nested groups do. Input that doesn't start as RTF gives an empty result, so an HTML error
// page is never shown as release notes.
TEST(RtfText, ReadsTextAndSkipsDestinations)
{
    struct Case {
        std::string rtf, text;
    } cases[] = {
        {"{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}{\\colortbl;\\red255\\green0\\blue0;}\\f0 "
         "Hello\\par World}",
         "Hello\nWorld"},
        {"{\\rtf1 caf\\'e9 \\'80}", "caf\xc3\xa9 \xe2\x82\xac"},
        {"{\\rtf1 \\u8364?x\\uc2\\u20320\\'81\\'82y}", "\xe2\x82\xacx\xe4\xbd\xa0y"},
        {"{\\rtf1 \\u-10179?\\u-8704?}", "\xf0\x9f\x98\x80"}, // a surrogate pair
        {"{\\rtf1 a{\\*\\generator Word;}b\\tab c\\line d}", "ab\tc\nd"},
        {"{\\rtf1 \\{braces\\} and \\\\}", "{braces} and \\"},
        {"{\\rtf1 {{{deep}}} text", "deep text"},
        {"<html>error</html>", ""},
        {"{\\rtf1 \\'zz\\u", "zz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRtfText::ToText(c.rtf), c.text) << c.rtf;
}

TEST(RtfText, StaysBoundedOnHostileInput)
{
    // Nesting this deep must end in an empty text and not use up the stack, as one recursive call
    // per brace could.
    const std::string deep = "{\\rtf1 " + std::string(200000, '{') + "x" + std::string(200000, '}');
    EXPECT_EQ(CRtfText::ToText(deep), "");
    std::string big = "{\\rtf1 ";
    big += std::string(2 * CRtfText::kMaxInput, 'a');
    // The reader stops after kMaxInput characters of input. The opening "{\rtf1 " takes 7 of them,
    // the rest are letters that come out one for one. The missing closing brace does no harm.
    EXPECT_EQ(CRtfText::ToText(big).size(), CRtfText::kMaxInput - 7);
}

class UpdateFetchTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        // A skip here ends SetUp, and the test body doesn't run.
        if (!UpdatePeer::Available(&why)) GTEST_SKIP() << why;
        // Apache, with a redirect to http and an installer that never ends (a
        // script that sends zeros until the client goes).
        const std::string config = "LoadModule alias_module /usr/lib/apache2/modules/mod_alias.so\n"
                                   "LoadModule cgid_module /usr/lib/apache2/modules/mod_cgid.so\n"
                                   "Redirect /toplain http://127.0.0.1:1/x\n"
                                   "ScriptAlias /endless \"" +
                                   peer.Server().RootDir() + "/endless.cgi\"\n";
        ASSERT_TRUE(peer.Start(config)) << peer.Error();
        trust.AddCaFile(peer.CAFile());
        // The options hold only a pointer, so trust must live as long as any download that uses
        // them or a copy of them.
        options.iTrust = &trust;
        // The answer carries no length, so a download of it can end only by a limit or an abort on
        // the client's side.
        const std::string script = "#!/bin/sh\nprintf 'Content-Type: application/octet-stream\\r\\n\\r\\n'\n"
                                   "exec cat /dev/zero\n";
        ASSERT_TRUE(peer.Write("endless.cgi", script));
        // Apache runs a CGI script only if the file is executable.
        ASSERT_EQ(::chmod((peer.Server().RootDir() + "/endless.cgi").c_str(), 0755), 0);
    }

    // Hidden files are listed too, so a temporary file can't go unnoticed. The order is
    // unspecified: sort the result before comparing more than one name.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dest.path()))
            names.push_back(e.path().filename().string());
        return names;
    }

    UpdatePeer peer;
    CTlsTrust trust;
    SFetchOptions options;
    TempDir dest{"tarvo-upd-dest"};
};

TEST_F(UpdateFetchTest, SignedVersionFileVerifies)
{
    ASSERT_TRUE(peer.Publish({}));
    std::string text, sig;
    ASSERT_TRUE(CUpdateFetch::ToMemory(peer.FolderUrl() + "updateDodo.ver", 65536, text, options).iOk);
    ASSERT_TRUE(CUpdateFetch::ToMemory(peer.FolderUrl() + "updateDodo.ver.sig", 1024, sig, options).iOk);
    EXPECT_TRUE(CUpdateInfo::VerifySignature(text, sig, peer.PublicKeyPem()));
    // From here each check changes one input of the valid call above: the key, the text by a
    // single space, the signature, and a key that can't be read. All must give false without an
    // error escaping.
    EXPECT_FALSE(CUpdateInfo::VerifySignature(text, sig, peer.OtherPublicKeyPem()));
    EXPECT_FALSE(CUpdateInfo::VerifySignature(text + " ", sig, peer.PublicKeyPem()));
    EXPECT_FALSE(CUpdateInfo::VerifySignature(text, "", peer.PublicKeyPem()));
    EXPECT_FALSE(CUpdateInfo::VerifySignature(text, sig, "not a key"));
    // Too long for the bound.
    EXPECT_FALSE(CUpdateFetch::ToMemory(peer.FolderUrl() + "updateDodo.ver", 4, text, options).iOk);
    // text still held the version file from the first fetch, so this shows that a failed fetch
    // clears its output.
    EXPECT_TRUE(text.empty());
}

TEST_F(UpdateFetchTest, InstallerIsNamedOnlyWhenItsChecksumMatches)
{
    // The odd 17 bytes keep the size from being a multiple of a usual buffer, so the last piece is
    // a partial one.
    const std::string content(3 * 1024 * 1024 + 17, 'z');
    ASSERT_TRUE(peer.Write("inst.tar.gz", content));
    int64_t seen = 0;
    // Keeps the latest count only. After a finished download it must equal the full size, 3145745
    // bytes.
    options.iProgress = [&](int64_t got, int64_t) { seen = got; };
    SFetchResult r = CUpdateFetch::ToFile(peer.BaseUrl() + "/inst.tar.gz", dest.path(), "inst.tar.gz",
                                          UpdatePeer::Sha256Hex(content), -1, options);
    ASSERT_TRUE(r.iOk) << r.iError;
    const std::string path = r.iPath;
    EXPECT_EQ(path, dest.File("inst.tar.gz"));
    EXPECT_EQ(ReadTextFile(path), content);
    EXPECT_EQ(seen, static_cast<int64_t>(content.size()));
    EXPECT_EQ(Names(), std::vector<std::string>{"inst.tar.gz"});
    // Empties the folder, so that the listing after the failed download shows only what that
    // download left.
    std::filesystem::remove(path);

    r = CUpdateFetch::ToFile(peer.BaseUrl() + "/inst.tar.gz", dest.path(), "inst.tar.gz", kSum, -1, options);
    EXPECT_FALSE(r.iOk);
    EXPECT_NE(r.iError.find("checksum"), std::string::npos);
    EXPECT_TRUE(Names().empty()); // nothing kept
}

// The installer's bytes are synced while it still has its temporary name,
// and the folder once the name is given: a power cut never leaves a short
// file under the checked name.
TEST_F(UpdateFetchTest, InstallerIsSyncedBeforeItIsNamed)
{
    const std::string content(256 * 1024 + 5, 's');
    ASSERT_TRUE(peer.Write("inst.tar.gz", content));
    const std::string target = dest.File("inst.tar.gz");
    std::vector<std::string> syncs;
    // The watcher gets a descriptor for a file and a negative one for a folder. It notes at each
    // sync whether the final name already exists, which turns the required order into a list that
    // can be compared.
    tarvo::foundation::SetSyncWatcher([&](int fd, const std::string& folder) {
        const bool named = std::filesystem::exists(target);
        if (fd < 0) {
            syncs.push_back("folder " + folder + (named ? " named" : " unnamed"));
            return;
        }
        // The file as it stands on the descriptor: whole, and not yet named.
        const std::string open = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
        // The link under /proc/self/fd leads to the file's present path, whatever its temporary
        // name. Bytes still held in a buffer of the process would be missing from this read and
        // give "short".
        const bool whole = ReadTextFile(open) == content;
        syncs.push_back(std::string("file") + (whole ? " whole" : " short") +
                        (named ? " named" : " unnamed"));
    });
    const SFetchResult r = CUpdateFetch::ToFile(peer.BaseUrl() + "/inst.tar.gz", dest.path(), "inst.tar.gz",
                                                UpdatePeer::Sha256Hex(content), -1, options);
    // Must come before the first ASSERT, which may return: the watcher refers to local variables
    // and would outlive them.
    tarvo::foundation::SetSyncWatcher(nullptr);
    ASSERT_TRUE(r.iOk) << r.iError;
    // Comparing the whole list also rules out extra syncs and a folder sync before the rename.
    EXPECT_EQ(syncs, (std::vector<std::string>{"file whole unnamed", "folder " + dest.path() + " named"}));
    EXPECT_EQ(ReadTextFile(target), content);
}

TEST_F(UpdateFetchTest, FailuresLeaveNoFile)
{
    // Set from the start, so the download that gets it is stopped without any timing involved.
    std::atomic<bool> abort{true};
    struct Case {
        std::string url;
        bool aborted;
    } cases[] = {
        {peer.BaseUrl() + "/missing.tar.gz", false},
        {peer.BaseUrl() + "/toplain", false},      // a redirect to http
        {"http://127.0.0.1:1/inst.tar.gz", false}, // not https
        {peer.BaseUrl() + "/inst.tar.gz", true},   // stopped
    };
    ASSERT_TRUE(peer.Write("inst.tar.gz", std::string(1 << 20, 'q')));
    for (const Case& c : cases) {
        SFetchOptions o = options;
        if (c.aborted) o.iAbort = &abort;
        // The checksum is the right one for inst.tar.gz, so in the last row only the abort can
        // make the download fail. iAborted must tell that case from the real errors.
        const SFetchResult r = CUpdateFetch::ToFile(c.url, dest.path(), "inst.tar.gz",
                                                    UpdatePeer::Sha256Hex(std::string(1 << 20, 'q')), -1, o);
        EXPECT_FALSE(r.iOk) << c.url;
        EXPECT_EQ(r.iAborted, c.aborted) << c.url;
        EXPECT_TRUE(Names().empty()) << c.url;
    }
    const SFetchResult missing =
        CUpdateFetch::ToFile(peer.BaseUrl() + "/missing.tar.gz", dest.path(), "x", kSum, -1, options);
    // The HTTP status is kept in the result of a failed download.
    EXPECT_EQ(missing.iStatus, 404);
}

// The person's own file of the installer's name stays as it is, whether the
// download fails or is verified; a verified one takes the next free name.
TEST_F(UpdateFetchTest, APersonsFileOfTheSameNameIsNeverTouched)
{
    const std::string content(300 * 1024 + 1, 'n');
    const auto size = static_cast<int64_t>(content.size());
    ASSERT_TRUE(peer.Write("inst.tar.gz", content));
    ASSERT_TRUE(WriteTextFile(dest.File("inst.tar.gz"), "my own file"));
    // The wrong checksum makes this download fail while its name is already taken. The listing
    // must then show the person's file alone.
    SFetchResult r = CUpdateFetch::ToFile(peer.BaseUrl() + "/inst.tar.gz", dest.path(), "inst.tar.gz", kSum,
                                          size, options);
    EXPECT_FALSE(r.iOk);
    EXPECT_EQ(Names(), std::vector<std::string>{"inst.tar.gz"});
    // The same download runs twice. The first finds only the plain name taken and gets (1); the
    // second finds (1) taken as well and gets (2).
    for (const char* expected : {"inst (1).tar.gz", "inst (2).tar.gz"}) {
        r = CUpdateFetch::ToFile(peer.BaseUrl() + "/inst.tar.gz", dest.path(), "inst.tar.gz",
                                 UpdatePeer::Sha256Hex(content), size, options);
        ASSERT_TRUE(r.iOk) << r.iError;
        EXPECT_EQ(r.iPath, dest.File(expected));
        EXPECT_TRUE(ReadTextFile(r.iPath) == content);
    }
    std::vector<std::string> names = Names();
    // A space sorts before a dot, so the numbered names come ahead of inst.tar.gz.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"inst (1).tar.gz", "inst (2).tar.gz", "inst.tar.gz"}));
    EXPECT_TRUE(ReadTextFile(dest.File("inst.tar.gz")) == "my own file");
}

// An installer longer than the version file says, longer than the bound
// without a length, or longer than the disk has room for stops there and
// leaves nothing behind. A guard far beyond every stop ends the test's
// download should the stop be missing.
TEST_F(UpdateFetchTest, InstallerStopsAtItsLengthTheBoundAndTheFreeSpace)
{
    const std::string content(3 * 1024 * 1024, 'o');
    ASSERT_TRUE(peer.Write("inst.tar.gz", content));
    ASSERT_TRUE(peer.Write("huge.tar.gz", "")); // 3 GiB without a byte on the disk
    ASSERT_EQ(::truncate((peer.Server().RootDir() + "/huge.tar.gz").c_str(), int64_t(3) << 30), 0);
    constexpr int64_t kMiB = 1 << 20;
    // The first two rows exceed a stated length of 1 MiB, once without an announced size and once
    // with a 3 MiB file. The third has no stated length and meets the general bound of 2147483648
    // bytes, 2 GiB, with a 3 GiB file. The last two stay below that bound but get a disk with 2
    // MiB free.
    struct Case {
        const char* path;
        int64_t size; // as the version file gives it
        int64_t disk; // the free space before the download, -1: the real one
        std::string error;
        int64_t most; // bytes received at most
    } cases[] = {
        {"/endless", kMiB, -1, "longer than 1048576 bytes", kMiB},
        {"/inst.tar.gz", kMiB, -1, "longer than 1048576 bytes", kMiB},
        {"/huge.tar.gz", -1, -1, "longer than 2147483648 bytes", CUpdateFetch::kMaxInstaller},
        {"/endless", -1, 2 * kMiB, "no space left on the disk", 2 * kMiB},
        {"/inst.tar.gz", -1, 2 * kMiB, "no space left on the disk", 2 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.size) + " " + std::to_string(c.disk));
        std::atomic<bool> guard{false};
        SFetchOptions o = options;
        o.iAbort = &guard;
        // Since iAborted must be false below, the 3 GiB file has to be refused before 64 MiB have
        // arrived, so by its announced length and not by counting up to the bound.
        o.iProgress = [&](int64_t got, int64_t) {
            if (got > 64 * kMiB) guard = true;
        };
        if (c.disk >= 0)
            o.iFreeSpace = [&](int fd) {
                // Acts as a disk that fills up: the free space is what the row gives minus the
                // file's present size. With 2 MiB at the start and 1 MiB written, 1 MiB is left.
                struct stat st {};
                return ::fstat(fd, &st) == 0 ? c.disk - st.st_size : -1;
            };
        const SFetchResult r = CUpdateFetch::ToFile(peer.BaseUrl() + c.path, dest.path(), "inst.tar.gz",
                                                    UpdatePeer::Sha256Hex(content), c.size, o);
        EXPECT_FALSE(r.iOk);
        EXPECT_FALSE(r.iAborted);
        EXPECT_NE(r.iError.find(c.error), std::string::npos) << r.iError;
        // Checks that the stop comes in time: the bytes counted as received may reach the limit
        // but not pass it.
        EXPECT_LE(r.iBytes, c.most);
        EXPECT_TRUE(Names().empty());
    }
}

// A write that fails says why where it fails: here the process's file size
// limit (EFBIG), as a full disk would give ENOSPC.
TEST_F(UpdateFetchTest, WriteErrorKeepsItsCause)
{
    const std::string content(3 * 1024 * 1024, 'w');
    ASSERT_TRUE(peer.Write("inst.tar.gz", content));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, as a process without privileges
    // couldn't raise it again afterwards. Apache is already running as a separate process and
    // isn't affected.
    small.rlim_cur = 1 << 20;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, so this must be done before the limit is set.
    const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The 3 MiB file passes the 1 MiB limit midway. Limit and signal handling are restored right
    // after the call and ahead of the checks, so that neither a failed check nor a later test runs
    // under them.
    const SFetchResult r = CUpdateFetch::ToFile(peer.BaseUrl() + "/inst.tar.gz", dest.path(), "inst.tar.gz",
                                                UpdatePeer::Sha256Hex(content), -1, options);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(r.iOk);
    // Position 0 means that the message begins with this text; more may follow it.
    EXPECT_EQ(r.iError.find("write error: " + std::string(std::strerror(EFBIG))), 0u) << r.iError;
    EXPECT_TRUE(Names().empty());
}

// A chunked answer without a length, from a small HTTPS server of Python's.
TEST_F(UpdateFetchTest, AnswerWithoutLengthIsAccepted)
{
    // The server sends pieces of 65536 bytes, so this makes eight full chunks and a last one of 3
    // bytes.
    const std::string content(512 * 1024 + 3, 'c');
    TempDir work("tarvo-chunked");
    ASSERT_TRUE(WriteTextFile(work.File("body"), content));
    const int port = FreePort();
    // Each chunk is its length in hex, a line end, the bytes and another line end: 10000 for a
    // full piece, 3 for the last. A chunk of length 0 ends the body. Version 1.1 must be set
    // because the Python class answers as HTTP/1.0 by default, which has no chunked encoding.
    const std::string script = R"(
import http.server, ssl, sys
body = open(sys.argv[2], "rb").read()
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        for i in range(0, len(body), 65536):
            part = body[i:i + 65536]
            self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
        self.wfile.write(b"0\r\n\r\n")
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), H)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[3], sys.argv[4])
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
)";
    ASSERT_TRUE(WriteTextFile(work.File("server.py"), script));
    // The download is verified as usual, so this certificate must come from a CA that the
    // fixture's trust knows.
    const TestCertificate& cert = TestCA::Shared().Good();
    const pid_t pid = SpawnProgram({"/usr/bin/python3", work.File("server.py"), std::to_string(port),
                                    work.File("body"), cert.certFile, cert.keyFile},
                                   work.File("log"));
    ASSERT_GT(pid, 0);
    // The server needs time to start, so the port is tried until it accepts a connection. The
    // probe closes at once and sends nothing.
    const bool up = WaitUntil(
        [&] {
            const int fd = ConnectLoopback(port, 200);
            if (fd >= 0) ::close(fd);
            return fd >= 0;
        },
        10000);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/inst.tar.gz";
    // If the server never came up, an empty result stands in, so that control still reaches
    // StopProcess.
    const SFetchResult r = up ? CUpdateFetch::ToFile(url, dest.path(), "inst.tar.gz",
                                                     UpdatePeer::Sha256Hex(content), -1, options)
                              : SFetchResult{};
    // Must come before the ASSERTs: they return on failure, and the server, which runs until it is
    // stopped, would be left behind.
    StopProcess(pid);
    ASSERT_TRUE(up) << ReadTextFile(work.File("log"));
    ASSERT_TRUE(r.iOk) << r.iError << ReadTextFile(work.File("log"));
    EXPECT_EQ(ReadTextFile(dest.File("inst.tar.gz")), content);
}

} // namespace
