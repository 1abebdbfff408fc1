// Local targets of downloads: names, line ends, modes, the file-exists and
// folder-exists questions and their remembered answers. No server needed:
// the operations run on a thread of their own and the questions are answered
// on the test's thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FtpDownloadTestSupport.h"
#include "EngineBridges.h"
#include "LocalTarget.h"
#include "UTCDateTime.h"

using namespace tarvo::test;

namespace {

// A name passes only as one path component. The empty name, "." and "..", any name with a slash
// and one with a NUL byte inside are refused; a leading dot or three dots are ordinary names.
TEST(DownloadLocalNames, OnlySingleComponentsAreSafe)
{
    struct Case {
        // A std::string and not a C string, because the last case carries a NUL byte: the explicit
        // length 3 keeps a, NUL and b, where a C string would end after "a" and look like a good
        // name.
        std::string name;
        bool safe;
    } cases[] = {
        {"file.txt", true},
        {".hidden", true},
        {"...", true},
        {"a b", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"/etc", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localtarget::IsSafeComponent(c.name), c.safe) << c.name;
}

// Plays the part of the receive loop around ConvertLineEndsInPlace. With the chunks "\r", "\r",
// "\n" the first gives no output and sets carry, the second starts without LF so the held CR
// becomes one LF and carry is set again, and the third starts with LF, which stands for the pair.
// The result is two line ends, not three.
TEST(DownloadLineEnds, ChunksConvertToLfWithASplitCrLfGivingOneLf)
{
    // The caller's rule: a CR held back from the previous chunk is written
    // as LF unless the next chunk begins with LF.
    struct Case {
        std::vector<std::string> chunks;
        std::string expected;
    } cases[] = {
        {{"a\r\nb\r\n"}, "a\nb\n"},     {{"a\r", "\nb"}, "a\nb"}, {{"a\r", "b"}, "a\nb"},
        {{"lone\rcr\n"}, "lone\ncr\n"}, {{"x\r\r\ny"}, "x\n\ny"}, {{"end\r"}, "end\n"},
        {{"\r", "\r", "\n"}, "\n\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        bool carry = false;
        // Taken by value, since the conversion rewrites the buffer and the cases are const.
        for (std::string chunk : c.chunks) {
            if (carry && chunk[0] != '\n') out += '\n';
            // The conversion works inside the chunk's buffer and does not change the string's
            // size, so only the first n bytes count afterwards. carry is both read by this loop
            // and written by the call.
            const int32_t n =
                localtarget::ConvertLineEndsInPlace(chunk.data(), static_cast<int32_t>(chunk.size()), &carry);
            out.append(chunk.data(), static_cast<size_t>(n));
        }
        // At the end of the data no LF can follow any more, so a CR still held back becomes a line
        // end: "end\r" gives "end\n".
        if (carry) out += '\n';
        EXPECT_EQ(out, c.expected) << c.chunks[0];
    }
}

// The first character, the file type, does not count towards the mode. In "-rwsr-xr-t" the s and
// the t give no execute bit, so the groups read 6, 5 and 4. Text that is null or too short gives
// 0644, and so does any text when defPerm is set.
TEST(DownloadModes, PermissionTextGivesTheMode)
{
    struct Case {
        const char* text;
        bool defPerm;
        uint16_t mode;
    } cases[] = {
        {"-rwxr-x---", false, 0750}, {"-rw-r--r--", false, 0644}, {"drwxrwxrwx", false, 0777},
        {"-RWXRWXRWX", false, 0777}, {"-rwsr-xr-t", false, 0654}, {"-rw-", false, 0644},
        {nullptr, false, 0644},      {"-rwxrwxrwx", true, 0644},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localtarget::ModeFromPermissionText(c.text, c.defPerm), c.mode)
            << (c.text ? c.text : "null");
}

TEST(DownloadModes, UmaskIsReadWithoutChangingIt)
{
    // POSIX umask() can read the mask only by setting a new one, so the old value is kept here and
    // put back before the last check. Checking under two masks also shows that the value is read
    // afresh and not remembered from the first call.
    const mode_t before = umask(027);
    EXPECT_EQ(localtarget::ProcessUmask(), 027u);
    umask(before);
    EXPECT_EQ(localtarget::ProcessUmask(), before);
}

// Only a target longer than its resume point is cut: a cut of a file that
// is already empty still makes ext4 write the whole download to the disk at
// its close. A file that is not cut keeps its old modification time.
TEST(DownloadResumePoint, TargetIsCutOnlyWhenLongerThanThePoint)
{
    TempDir dir("tarvo-resumepoint");
    struct Case {
        size_t size;
        uint64_t offset;
        bool cut;
    } cases[] = {
        {0, 0, false},   // a new, empty target
        {64, 64, false}, // already ends there
        {100, 36, true}, // resumed: its last bytes are written again
        {100, 0, true},  // replaced
    };
    // A fixed time in the past for access and modification, so that a cut, which sets the
    // modification time to now, can be told from an untouched file.
    const timespec old[2] = {{978307200, 0}, {978307200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " at " + std::to_string(c.offset));
        const std::string path = dir.File("t" + std::to_string(c.size) + "-" + std::to_string(c.offset));
        ASSERT_TRUE(WriteTextFile(path, std::string(c.size, 'x')));
        const int fd = open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // Set after the content is written, because the write itself would renew the modification
        // time.
        ASSERT_EQ(futimens(fd, old), 0);
        EXPECT_TRUE(localtarget::CutAtResumePoint(fd, c.offset));
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(static_cast<uint64_t>(st.st_size), c.offset);
        // The file position has to stand at the resume point too, whether or not a cut was needed,
        // since the next write goes there. For 100 bytes resumed at 36, both the size and the
        // position are 36.
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(c.offset));
        EXPECT_EQ(st.st_mtim.tv_sec != old[1].tv_sec, c.cut);
        close(fd);
    }
    // A target open for reading only cannot be cut: the error is told.
    const std::string path = dir.File("readonly");
    ASSERT_TRUE(WriteTextFile(path, "content"));
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Cleared first, so that a value left by an earlier call cannot pass for the error of this
    // one.
    errno = 0;
    EXPECT_FALSE(localtarget::CutAtResumePoint(fd, 2));
    EXPECT_NE(errno, 0);
    close(fd);
    EXPECT_EQ(ReadTextFile(path), "content");
}

// Calls the client's local-file methods directly, without a connection. The remembered answers are
// shared by the whole process, so they are cleared before and after each test; a "for all" answer
// left behind would settle the next test's questions without asking.
class DownloadTargetTest : public testing::Test {
protected:
    void SetUp() override
    {
        CUserAnswers::Shared().ClearAll();
        ASSERT_TRUE(dir.ok());
        c().iTransferTypeText = "I";
        c().iRestState = 0;
    }
    void TearDown() override { CUserAnswers::Shared().ClearAll(); }

    ROzoClient& c() { return f.Client(); }
    std::string Local(const std::string& name) const { return dir.File(name); }

    struct Opened {
        // A value that the tests here do not expect from OpenLocalFile, so a job that never ran
        // cannot look like a result.
        int32_t result = -9;
        bool resume = false;
        bool replace = false;
        std::string path;
    };
    // Runs OpenLocalFile on the worker while this thread is free to answer its questions. resume
    // and replace go in as the caller's wish and come back as what was settled. The result is 1
    // for a target ready to be written, 0 for a skipped one and -1 for a cancel or a refused name.
    Opened Open(const std::string& name, uint64_t remoteSize, bool more = false, bool resume = false,
                bool replace = false)
    {
        Opened o;
        o.resume = resume;
        o.replace = replace;
        EXPECT_TRUE(RunOnWorker(f, [&] {
            CStringPath out(static_cast<const char*>(nullptr));
            o.result = c().OpenLocalFile(PStringCreateWithUTF8(name), PStringCreateWithUTF8(dir.path()), out,
                                         more, remoteSize, UTCDateTime{}, &o.resume, &o.replace);
            o.path = out.Get() ? PStringToUTF8(out.Get()) : "";
        }));
        return o;
    }

    FtpClientFixture f;
    TempDir dir{"tarvo-dl-local"};
};

// Replace empties the target already while it is being settled, before any data arrives; resume
// leaves its bytes for the transfer to continue. Every other answer must leave the old file as it
// was.
TEST_F(DownloadTargetTest, FileExistsAnswersSettleTheTarget)
{
    struct Case {
        const char* name;
        ClientAnswer answer;
        int32_t result;
        bool resume;
        bool replace;
        std::string content; // of the original target afterwards
        const char* renamedTo;
    } cases[] = {
        {"replace", {1, ""}, 1, false, true, "", nullptr},
        {"skip", {8, ""}, 0, false, false, "old bytes", nullptr},
        {"resume", {64, ""}, 1, true, false, "old bytes", nullptr},
        {"rename", {47, "other.bin"}, 1, false, false, "old bytes", "other.bin"},
        {"cancel", {2, ""}, -1, false, false, "old bytes", nullptr},
        {"cancel for all", {79, ""}, -1, false, false, "old bytes", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CUserAnswers::Shared().ClearAll();
        // A file of this name would turn the rename answer into a second question.
        unlink(Local("other.bin").c_str());
        ASSERT_TRUE(WriteTextFile(Local("t.bin"), "old bytes"));
        ScriptedAnswers script;
        script.answers = {k.answer};
        script.Install(f);
        // The fixture is shared by all cases, so the list of questions grows and only the
        // difference counts.
        const size_t before = f.Owner().questions.size();
        const Opened o = Open("t.bin", 100, true);
        ASSERT_EQ(f.Owner().questions.size(), before + 1);
        const ClientQuestion& q = f.Owner().questions.back();
        EXPECT_EQ(q.code, FtpFileExistErr);
        // The bits are the answer values themselves: 11 is replace 1, cancel 2 and skip 8, 0x40 is
        // resume, and 0x14 is 4 and 16, replace and skip for all.
        EXPECT_EQ(q.buttons, 11u | 0x40u | 0x14u) << "resume offered, more items follow";
        EXPECT_EQ(o.result, k.result);
        // After a skip or a cancel nothing is opened, so the two flags are not checked.
        if (k.result == 1) {
            EXPECT_EQ(o.resume, k.resume);
            EXPECT_EQ(o.replace, k.replace);
        }
        EXPECT_EQ(ReadTextFile(Local("t.bin")), k.content);
        if (k.renamedTo != nullptr) {
            EXPECT_EQ(o.path, Local(k.renamedTo));
            EXPECT_TRUE(PathIsThere(Local(k.renamedTo)));
        }
        // The two cancel cases stand last, so the error they leave in the client cannot reach a
        // case that expects FtpNoErr.
        EXPECT_EQ(c().iLastError, k.result == -1 ? FtpFileExistErr : FtpNoErr);
    }
}

// A stopped or short download keeps the date it was written; only the whole
// file takes the server's date, so that a part never looks complete.
TEST_F(DownloadTargetTest, OnlyACompleteFileTakesTheServersDate)
{
    struct KeepDates : IEngineProvider {
        bool PresDate() const override { return true; }
    } prefs;
    // Hands back the provider in use until now, which the end of the test installs again, as prefs
    // lives only as long as this function.
    IEngineProvider* previous = InstallEngineProvider(&prefs);
    const int64_t server = 1000000000; // September 2001
    struct Case {
        const char* name;
        uint64_t received; // of 10 bytes
        bool stopped;
        bool dated;
    } cases[] = {
        {"whole.bin", 10, false, true},
        {"stopped-part.bin", 4, true, false},
        {"short.bin", 4, false, false},
        {"stopped-at-the-end.bin", 10, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(WriteTextFile(Local(k.name), std::string(k.received, 'x')));
        // Stands in for a transfer: ReceiveFileData is told a size of 10 and compares it with this
        // count. The byte count decides and not the stop flag, so a stop after all 10 bytes still
        // gives the server's date, while 4 of 10 does not, stopped or not.
        c().iFileBytesDone = k.received;
        c().iAbort.Set(k.stopped);
        ASSERT_TRUE(RunOnWorker(f, [&] {
            c().ReceiveFileData(Local(k.name).c_str(), k.name, 10, false, 0, false, "-rw-r--r--",
                                UTCDateTimeFromUnixSeconds(server), false);
        }));
        c().iAbort.Set(false);
        struct stat st {};
        ASSERT_EQ(stat(Local(k.name).c_str(), &st), 0);
        // The file was written a moment ago, so its time equals the server's only if it was set on
        // purpose.
        EXPECT_EQ(st.st_mtime == server, k.dated);
    }
    InstallEngineProvider(previous);
}

// The script holds one answer for three files. The first file asks, and the other two must be
// settled from the remembered answer with the same result.
TEST_F(DownloadTargetTest, ForAllAnswersAreAskedOnce)
{
    struct Case {
        const char* name;
        uint32_t answer;
        int32_t result;
        const char* content;
    } cases[] = {
        {"replace for all", 4, 1, ""},
        {"skip for all", 16, 0, "old"},
        {"resume for all", 128, 1, "old"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CUserAnswers::Shared().ClearAll();
        ScriptedAnswers script;
        script.answers = {{k.answer, ""}};
        script.Install(f);
        const int before = f.QuestionCount(FtpFileExistErr);
        for (const char* name : {"one", "two", "three"}) {
            // Written anew for each case, because "replace for all" leaves the files empty.
            ASSERT_TRUE(WriteTextFile(Local(name), "old"));
            const Opened o = Open(name, 50, true);
            EXPECT_EQ(o.result, k.result) << name;
            EXPECT_EQ(ReadTextFile(Local(name)), k.content) << name;
        }
        EXPECT_EQ(f.QuestionCount(FtpFileExistErr), before + 1);
    }
}

// The new name is checked like the first one: "b" exists, so the question comes again and takes
// the second answer, "c". Neither existing file may change on the way.
TEST_F(DownloadTargetTest, RenameToAnExistingNameAsksAgain)
{
    ASSERT_TRUE(WriteTextFile(Local("a"), "A"));
    ASSERT_TRUE(WriteTextFile(Local("b"), "B"));
    ScriptedAnswers script;
    script.answers = {{47, "b"}, {47, "c"}};
    script.Install(f);
    const Opened o = Open("a", 10);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.path, Local("c"));
    EXPECT_EQ(f.QuestionCount(FtpFileExistErr), 2);
    EXPECT_EQ(ReadTextFile(Local("a")), "A");
    EXPECT_EQ(ReadTextFile(Local("b")), "B");
}

TEST_F(DownloadTargetTest, UnsafeNamesAreRefusedAndNothingIsWrittenOutside)
{
    for (const char* name : {"../escaped", "sub/../../escaped", "..", "/tmp/escaped", "."}) {
        SCOPED_TRACE(name);
        const Opened o = Open(name, 10);
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(c().iLastError, FtpFileCreateErr);
    }
    // Both "../escaped" and "sub/../../escaped" would land here, one level above the target
    // folder.
    EXPECT_FALSE(PathIsThere(dir.path() + "/../escaped"));
    // A rename answer is one name too.
    ASSERT_TRUE(WriteTextFile(Local("t"), "x"));
    ScriptedAnswers script;
    script.answers = {{47, "../escaped"}};
    script.Install(f);
    EXPECT_EQ(Open("t", 10).result, -1);
    EXPECT_FALSE(PathIsThere(dir.path() + "/../escaped"));
}

// Replacing has to remove the link itself. Opening it for writing would empty the file it points
// to, outside the target folder.
TEST_F(DownloadTargetTest, LinkPlantedInTheTargetIsReplacedNotFollowed)
{
    TempDir outside("tarvo-dl-outside");
    ASSERT_TRUE(WriteTextFile(outside.File("victim"), "precious"));
    ASSERT_EQ(symlink(outside.File("victim").c_str(), Local("t").c_str()), 0);
    ScriptedAnswers script;
    script.answers = {{1, ""}};
    script.Install(f);
    const Opened o = Open("t", 10);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(ReadTextFile(outside.File("victim")), "precious");
    struct stat st {};
    // lstat, because stat would follow a link that is still there and report the regular file
    // behind it.
    ASSERT_EQ(lstat(Local("t").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    // Opening for the transfer never goes through a link either.
    unlink(Local("t").c_str());
    ASSERT_EQ(symlink(outside.File("victim").c_str(), Local("t").c_str()), 0);
    FILE* file = nullptr;
    RunOnWorker(f, [&] { file = c().OpenLocalFileForResume(Local("t").c_str(), false); });
    EXPECT_EQ(file, nullptr);
    if (file != nullptr) fclose(file);
    EXPECT_EQ(c().iLastError, FtpFileWriteErr);
    EXPECT_EQ(c().iQuestionButtons, 258u);
}

TEST_F(DownloadTargetTest, TargetsBelowPathsLongerThanTheSystemLimitWork)
{
    // Folders made one below the other until the path is past PATH_MAX.
    std::string folder = dir.path();
    int32_t made = 0;
    // Each round adds a slash and 200 characters, a length that is valid for a single name, so
    // only the whole path gets too long.
    while (folder.size() < 5000) {
        std::string path;
        RunOnWorker(f, [&] {
            CStringPath out(static_cast<const char*>(nullptr));
            made =
                c().CreateLocalFolder(PStringCreateWithUTF8(folder), out,
                                      PStringCreateWithUTF8(std::string(200, 'd')), false, 0, UTCDateTime{});
            path = PStringToUTF8(out.Get());
        });
        ASSERT_EQ(made, 1) << folder.size();
        folder = path;
    }
    bool resume = false;
    bool replace = false;
    int32_t result = -9;
    FILE* file = nullptr;
    RunOnWorker(f, [&] {
        CStringPath out(static_cast<const char*>(nullptr));
        result = c().OpenLocalFile(PStringCreateWithUTF8("deep.bin"), PStringCreateWithUTF8(folder), out,
                                   false, 4, UTCDateTime{}, &resume, &replace);
        // Reopens the file that the call above has just created, this time by its full path, which
        // the plain open() would refuse as too long.
        file = c().OpenLocalFileForResume((folder + "/deep.bin").c_str(), false);
    });
    EXPECT_EQ(result, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fwrite("deep", 1, 4, file), 4u);
    EXPECT_EQ(fclose(file), 0);
    EXPECT_TRUE(localtarget::SetModeNoFollow(folder + "/deep.bin", 0600));
}

// An empty folder holds nothing to lose, so it gives way to a regular file, and the user is not
// asked.
TEST_F(DownloadTargetTest, EmptyFolderInThePlaceOfAFileGoesWithoutAQuestion)
{
    ASSERT_EQ(mkdir(Local("t").c_str(), 0755), 0);
    const Opened o = Open("t", 10);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(f.QuestionCount(FtpFileExistErr), 0);
    struct stat st {};
    ASSERT_EQ(lstat(Local("t").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(DownloadTargetTest, LocalFoldersAndTheFolderExistsQuestion)
{
    // The results differ from those of OpenLocalFile: 1 is a folder to go on with, new or merged,
    // 2 is a skip and 0 is a cancel. path may be null when the caller does not need it.
    auto create = [&](const std::string& name, int32_t flags, std::string* path) {
        int32_t result = -9;
        RunOnWorker(f, [&] {
            CStringPath out(static_cast<const char*>(nullptr));
            result = c().CreateLocalFolder(PStringCreateWithUTF8(dir.path()), out,
                                           PStringCreateWithUTF8(name), true, flags, UTCDateTime{});
            if (path != nullptr) *path = PStringToUTF8(out.Get());
        });
        return result;
    };
    std::string path;
    EXPECT_EQ(create("new", 0, &path), 1);
    EXPECT_EQ(path, Local("new"));

    ScriptedAnswers script;
    script.code = FtpDirExistErr;
    script.answers = {{8, ""}};
    script.Install(f);
    EXPECT_EQ(create("new", 0, nullptr), 2) << "skip";
    // 31 is 1, 2, 4, 8 and 16, so unlike the question for files this one offers no resume (64).
    EXPECT_EQ(f.Owner().questions.back().buttons, 31u);

    // A folder with contents is merged on replace.
    ASSERT_TRUE(WriteTextFile(Local("new/keep"), "k"));
    script.answers = {{1, ""}};
    // The script stays installed and is changed in place; setting used back makes it start again
    // at the first of the new answers.
    script.used = 0;
    EXPECT_EQ(create("new", 0, nullptr), 1);
    EXPECT_EQ(ReadTextFile(Local("new/keep")), "k");

    // A planted link is removed, never entered.
    TempDir outside("tarvo-dl-outside");
    ASSERT_EQ(symlink(outside.path().c_str(), Local("link").c_str()), 0);
    EXPECT_EQ(create("link", 0x80, nullptr), 1);
    struct stat st {};
    // lstat again: a link left in place would show as a link here, while stat would report the
    // outside folder and pass.
    ASSERT_EQ(lstat(Local("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // Unsafe names become the folder-create question; skip passes over them.
    script.code = FtpDirCreateErr;
    script.answers = {{8, ""}};
    script.used = 0;
    EXPECT_EQ(create("../up", 0, nullptr), 2);
    EXPECT_EQ(create("..", 0, nullptr), 2);
    EXPECT_EQ(f.Owner().questions.back().buttons, 7u);
    EXPECT_FALSE(PathIsThere(dir.path() + "/../up"));
    script.answers = {{2, ""}};
    script.used = 0;
    EXPECT_EQ(create("a/b", 0, nullptr), 0) << "cancel";
}

} // namespace
