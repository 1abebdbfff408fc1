// Downloads against the scripted fake server, for what real servers do not
// do on demand: a data connection dropped in the middle of a file, a refused
// REST, a full disk, and listings with names that try to leave the target.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FakeFtpServer.h"
#include "HistoryEvents.h"
#include "FtpDownloadTestSupport.h"
#include "LocalTarget.h"

using namespace tarvo::test;

namespace {

class FtpDownloadFakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        CUserAnswers::Shared().ClearAll();
        ASSERT_TRUE(dir.ok());
        fake.Expect("USER alice", "230 in");
        // A server that knows neither: no system type, no current folder.
        fake.Expect("SYST", "502 Command not scripted");
        fake.Expect("PWD", "502 Command not scripted");
        ASSERT_TRUE(fake.Start());
        ASSERT_TRUE(f.Connect("127.0.0.1:" + std::to_string(fake.Port()), false));
        ASSERT_TRUE(f.Login("alice", "secret"));
        ASSERT_TRUE(c().iLoggedIn.Get()) << f.TraceText();
        // What an abort after a failed transfer reads.
        fake.SetFallback("226 Abort successful");
        c().iTransferTypeText = "I";
        c().iFoldersCounted = 1; // a counted walk: no size message per file
        c().iRestState = 0;
        answers.Install(f);
    }
    void TearDown() override
    {
        // Every test checks the whole sequence of commands the client sent.
        ExpectWholeScript(fake);
        localtarget::SetFreeSpaceProbe(nullptr);
        CUserAnswers::Shared().ClearAll();
    }

    ROzoClient& c() { return f.Client(); }
    std::string Local(const std::string& name) const { return dir.File(name); }

    bool Retrieve(const std::string& remote, uint64_t size, bool resume = false)
    {
        bool ok = false;
        EXPECT_TRUE(RunOnWorker(f, [&] {
            ok = c().RetrieveFile(remote.c_str(), PStringCreateWithUTF8(remote),
                                  PStringCreateWithUTF8(dir.path()), "-rw-r-----", size, false, UTCDateTime{},
                                  "/", false, resume);
        }));
        return ok;
    }
    void ScriptRetr(const std::string& name, const std::string& data, const std::string& final)
    {
        fake.ExpectPasv();
        fake.ExpectTransfer("RETR " + name, data, "150 Opening BINARY mode data connection", final);
    }
    bool Sent(const std::string& prefix) const
    {
        for (const std::string& command : fake.Commands())
            if (command.rfind(prefix, 0) == 0) return true;
        return false;
    }

    FakeFtpServer fake;
    FtpClientFixture f;
    TempDir dir{"tarvo-dl-fake"};
    ScriptedAnswers answers;
};

TEST_F(FtpDownloadFakeTest, DroppedDataConnectionIsIncompleteAndResumesToIdenticalBytes)
{
    const std::string whole = PatternBytes(1000, 7);
    ScriptRetr("big.bin", whole.substr(0, 400), "426 Connection closed; transfer aborted.");
    EXPECT_FALSE(Retrieve("big.bin", whole.size()));
    EXPECT_EQ(c().iLastError, FtpFileIncompl) << f.TraceText();
    EXPECT_EQ(ReadTextFile(Local("big.bin")), whole.substr(0, 400)) << "the received part is kept";
    EXPECT_TRUE(f.Traced("Received 400 B of 1000 B.")) << f.TraceText();

    // Resume: from 400 - 64, the 64 bytes compared, the rest appended.
    fake.ExpectPasv();
    fake.Expect("REST 336", "350 Restarting at 336");
    fake.ExpectTransfer("RETR big.bin", whole.substr(336));
    c().iLastError = FtpNoErr;
    EXPECT_TRUE(Retrieve("big.bin", whole.size(), true)) << f.TraceText();
    EXPECT_EQ(ReadTextFile(Local("big.bin")), whole);
    EXPECT_TRUE(fake.Errors().empty()) << fake.Errors()[0];
}

TEST_F(FtpDownloadFakeTest, ResumeWithDifferentBytesIsRefusedAndTheFileIsNotExtended)
{
    const std::string whole = PatternBytes(1000, 3);
    std::string local = whole.substr(0, 500);
    local[470] ^= 0x55;
    ASSERT_TRUE(WriteTextFile(Local("r.bin"), local));
    fake.ExpectPasv();
    fake.Expect("REST 436", "350 Restarting at 436");
    fake.ExpectTransfer("RETR r.bin", whole.substr(436));
    fake.Expect("", "226 Abort successful"); // ABOR, after the Telnet interrupt bytes
    EXPECT_FALSE(Retrieve("r.bin", whole.size(), true));
    EXPECT_EQ(c().iLastError, FtpResumeDiffErr);
    EXPECT_EQ(ReadTextFile(Local("r.bin")), local);
}

TEST_F(FtpDownloadFakeTest, RefusedRestRewritesTheFileFromTheStart)
{
    const std::string whole = PatternBytes(3000, 11);
    std::string local = whole.substr(0, 1200);
    local[3] ^= 0x7f; // a difference the compare at the resume point cannot see
    ASSERT_TRUE(WriteTextFile(Local("n.bin"), local));
    fake.ExpectPasv();
    fake.Expect("REST 1136", "502 REST not implemented");
    fake.ExpectTransfer("RETR n.bin", whole);
    EXPECT_TRUE(Retrieve("n.bin", whole.size(), true)) << f.TraceText();
    EXPECT_EQ(ReadTextFile(Local("n.bin")), whole);
}

TEST_F(FtpDownloadFakeTest, ShorterDownloadOverALongerFileTruncatesIt)
{
    ASSERT_TRUE(WriteTextFile(Local("s.bin"), std::string(5000, 'x')));
    CUserAnswers::Shared().SetAnswer(FtpFileExistErr, 4, &c()); // replace for all
    ScriptRetr("s.bin", "short", "226 Transfer complete");
    EXPECT_TRUE(Retrieve("s.bin", 5));
    EXPECT_EQ(ReadTextFile(Local("s.bin")), "short");
    struct stat st {};
    ASSERT_EQ(stat(Local("s.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u & ~localtarget::ProcessUmask())
        << "mode of -rw-r----- within the umask";
}

// The disk fills: a file-size limit (RLIMIT_FSIZE, with SIGXFSZ ignored) set
// for this test process while the file is received.
TEST_F(FtpDownloadFakeTest, FullDiskIsAWriteFailureNotASuccess)
{
    const std::string whole = PatternBytes(40000, 5);
    ScriptRetr("full.bin", whole, "226 Transfer complete");
    fake.Expect("", "226 Abort successful"); // ABOR, after the Telnet interrupt bytes
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit small = before;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = Retrieve("full.bin", whole.size());
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(ok);
    EXPECT_EQ(c().iLastError, FtpFileWriteErr) << f.TraceText();
    EXPECT_EQ(c().iLocalErrno, EFBIG);
    EXPECT_TRUE(f.Traced(strerror(EFBIG))) << f.TraceText();
    EXPECT_EQ(c().iQuestionButtons, 258u);
    EXPECT_FALSE(c().IsStopping()) << "the stop used to abort the transfer is cleared";
}

TEST_F(FtpDownloadFakeTest, ShortOfSpaceAskedAndSkipWritesNothing)
{
    localtarget::SetFreeSpaceProbe([](const char*) { return int64_t{100}; });
    answers.code = FtpDiskFullErr;
    answers.answers = {{8, ""}};
    CFileInfoList list;
    list.Add(new FileInfoClass("huge.bin", 5000, 0, UTCDateTime{}, "u", "g", "-rw-r--r--"));
    bool ok = false;
    RunOnWorker(f, [&] {
        ok = c().DownloadFolder(&list, PStringCreateWithUTF8(dir.path()), 0, PStringRef(), "/", false);
    });
    EXPECT_TRUE(ok);
    ASSERT_EQ(f.QuestionCount(FtpDiskFullErr), 1);
    EXPECT_EQ(f.Owner().questions.back().buttons, 11u);
    EXPECT_TRUE(f.Traced("Not enough space on the disk.")) << f.TraceText();
    EXPECT_FALSE(PathIsThere(Local("huge.bin")));
    EXPECT_FALSE(Sent("RETR"));
}

TEST_F(FtpDownloadFakeTest, ListedNamesThatLeaveTheTargetAreRefused)
{
    // The listing a hostile server gives for a folder.
    const char* lines[] = {
        "-rw-r--r--   1 u  g   5 Jan  1  2020 ../evil",
        "-rw-r--r--   1 u  g   5 Jan  1  2020 a/b",
        "-rw-r--r--   1 u  g   5 Jan  1  2020 ..",
        "-rw-r--r--   1 u  g   5 Jan  1  2020 ok.txt",
    };
    CFileInfoList listing;
    for (const char* line : lines) {
        std::string copy = line;
        c().ParseListing(copy.data(), &listing);
    }
    // The listing parser may drop such names already; entries of other
    // listings (other parsers, a cached listing) can still carry them.
    for (const char* name : {"../evil", "a/b"})
        if (listing.FindByName(name) == nullptr)
            listing.Add(new FileInfoClass(name, 5, 0, UTCDateTime{}, "u", "g", "-rw-r--r--"));
    ASSERT_NE(listing.FindByName("ok.txt"), nullptr);

    TempDir parent("tarvo-dl-parent");
    const std::string target = parent.File("target");
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    ScriptRetr("ok.txt", "fine\n", "226 Transfer complete");
    answers.code = FtpFileCreateErr;
    answers.answers = {{8, ""}};
    bool ok = false;
    RunOnWorker(f, [&] {
        ok = c().DownloadFolder(&listing, PStringCreateWithUTF8(target), 0, PStringRef(), "/", false);
    });
    EXPECT_TRUE(ok) << f.TraceText();
    EXPECT_EQ(ReadTextFile(target + "/ok.txt"), "fine\n");
    EXPECT_FALSE(PathIsThere(parent.File("evil")));
    EXPECT_FALSE(PathIsThere(target + "/a"));
    EXPECT_FALSE(Sent("RETR ../evil"));
    EXPECT_FALSE(Sent("RETR a/b"));
    EXPECT_GE(f.QuestionCount(FtpFileCreateErr), 2);
}

// A file that ends short after "226" fails as incomplete, and its history
// record says so instead of repeating the server's "Transfer complete".
TEST_F(FtpDownloadFakeTest, ShortFileAfter226IsRecordedAsItsRealOutcome)
{
    std::vector<SHistoryEvent> records;
    InstallHistorySink([&](const SHistoryEvent& e) { records.push_back(e); });
    const std::string whole = PatternBytes(1000, 11);
    ScriptRetr("cut.bin", whole.substr(0, 400), "226 Transfer complete.");
    ScriptRetr("ok.bin", "good", "226 Transfer complete.");
    // An incomplete file ends the download; the next one is a command of its own.
    for (const char* name : {"cut.bin", "ok.bin"}) {
        CFileInfoList list;
        list.Add(
            new FileInfoClass(name, name[0] == 'c' ? 1000 : 4, 0, UTCDateTime{}, "u", "g", "-rw-r--r--"));
        c().iLastError = FtpNoErr;
        RunOnWorker(f, [&] {
            c().DownloadFolder(&list, PStringCreateWithUTF8(dir.path()), 0, PStringRef(), "/", false);
        });
    }
    InstallHistorySink(nullptr);

    ASSERT_EQ(records.size(), 2u) << f.TraceText();
    EXPECT_TRUE(fake.Errors().empty()) << fake.Errors()[0] << "\n" << f.TraceText();
    const SHistoryEvent& cut = records.front();
    EXPECT_EQ(PStringToUTF8(cut.iPath), "/cut.bin");
    EXPECT_EQ(cut.iCommand, WENX_CMD_GET);
    EXPECT_EQ(cut.iStatus, 0) << "a failed item is not recorded with the 226 of its reply";
    EXPECT_NE(PStringToUTF8(cut.iStatusText), "Transfer complete.");
    EXPECT_FALSE(PStringToUTF8(cut.iStatusText).empty());
    const SHistoryEvent& good = records.back();
    EXPECT_EQ(PStringToUTF8(good.iPath), "/ok.bin");
    EXPECT_EQ(good.iStatus, 226);
    EXPECT_EQ(PStringToUTF8(good.iStatusText), "Transfer complete.");
    EXPECT_EQ(ReadTextFile(Local("ok.bin")), "good");
}

} // namespace
