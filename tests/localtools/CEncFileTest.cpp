// The cipher and the job's file handling against the system's
// `openssl enc -aes-256-cbc` (password from a file), both ways.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <thread>

#include "CEncFile.h"
#include "CEncryptJob.h"
#include "EncTestFiles.h"
#include "Trash.h"

using namespace enctest;

namespace {

CEncFile::Result RunFiles(bool encrypt, const QString& in, const QString& out, const std::string& password)
{
    const int inFd = open(QFile::encodeName(in).constData(), O_RDONLY);
    const int outFd = open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const CEncFile::Result r = CEncFile::Run(encrypt, inFd, outFd, password);
    close(inFd);
    close(outFd);
    return r;
}

class EncFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(iDir.isValid()); }
    QString Path(const QString& name) const { return iDir.path() + '/' + name; }
    QStringList Names() const
    {
        return QDir(iDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QTemporaryDir iDir{WorkTemplate()};
};

struct SCase {
    qsizetype size;
    const char* password;
    bool fromTool; // the tool's file decrypted too (each key derivation costs)
};

// Sizes around the block of the cipher and of our reads; passwords with
// blanks, quotes and non-ASCII letters.
const SCase kCases[] = {
    {0, "plain", true},
    {1, "with two  blanks", false},
    {15, "it's \"quoted\"", false},
    {16, " leading and trailing ", true},
    {17, "$HOME `ls` ; | & <>", false},
    {qsizetype(CEncFile::kBlock) + 5, "pässwörd ünïcode", true},
    {3 * qsizetype(CEncFile::kBlock), "x", false},
};

TEST_F(EncFiles, BothWaysWithOpenSsl)
{
    for (const SCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, password [" << c.password << "]");
        const QByteArray plain = Sample(c.size);
        Write(Path("plain"), plain);
        // ours -> openssl -d
        ASSERT_EQ(RunFiles(true, Path("plain"), Path("ours.enc"), c.password), CEncFile::kOk);
        EXPECT_TRUE(Read(Path("ours.enc")).startsWith("Salted__"));
        EXPECT_EQ(Read(Path("ours.enc")).size(), 16 + (c.size / 16 + 1) * 16);
        ASSERT_TRUE(OpenSsl(true, Path("ours.enc"), Path("theirs.dec"), c.password));
        EXPECT_EQ(Read(Path("theirs.dec")), plain);
        if (!c.fromTool) continue;
        // openssl -> ours decrypting
        ASSERT_TRUE(OpenSsl(false, Path("plain"), Path("theirs.enc"), c.password));
        ASSERT_EQ(RunFiles(false, Path("theirs.enc"), Path("ours.dec"), c.password), CEncFile::kOk);
        EXPECT_EQ(Read(Path("ours.dec")), plain);
    }
}

// Every form the tool writes decrypts: -pbkdf2 with its default rounds and
// with ours, and without -pbkdf2 (SHA-256, and MD5 as old versions made).
// Sizes of one cipher block and of several.
TEST_F(EncFiles, DecryptsEveryFormOfTheTool)
{
    const QStringList forms[] = {OurForm(), {"-pbkdf2"}, {}, {"-md", "md5"}};
    for (const QStringList& form : forms) {
        for (const qsizetype size : {qsizetype(0), qsizetype(40)}) {
            SCOPED_TRACE(testing::Message() << "[" << form.join(' ').toStdString() << "] " << size);
            const QByteArray plain = Sample(size);
            Write(Path("plain"), plain);
            // A fixed salt under which the wrong password below ends in bad
            // padding in every form: with a random salt it would, now and
            // then, end in valid padding by chance (the format has no check).
            ASSERT_TRUE(
                OpenSsl(false, Path("plain"), Path("theirs.enc"), "pass word", "3141592653589793", form));
            ASSERT_EQ(RunFiles(false, Path("theirs.enc"), Path("ours.dec"), "pass word"), CEncFile::kOk);
            EXPECT_EQ(Read(Path("ours.dec")), plain);
            EXPECT_EQ(RunFiles(false, Path("theirs.enc"), Path("ours.dec"), "pass wort"),
                      CEncFile::kBadPassword);
        }
    }
}

TEST_F(EncFiles, WrongPasswordAndDamagedInputFail)
{
    Write(Path("plain"), Sample(1000));
    // A fixed salt makes the wrong password's bad padding certain.
    ASSERT_TRUE(OpenSsl(false, Path("plain"), Path("a.enc"), "right", "0102030405060708"));
    EXPECT_EQ(RunFiles(false, Path("a.enc"), Path("out"), "wrong"), CEncFile::kBadPassword);
    EXPECT_EQ(RunFiles(false, Path("plain"), Path("out"), "right"), CEncFile::kFailed); // no "Salted__"
    Write(Path("short.enc"), "Salted__1234");
    EXPECT_EQ(RunFiles(false, Path("short.enc"), Path("out"), "right"), CEncFile::kFailed);
    Write(Path("empty.enc"), "Salted__12345678");
    EXPECT_EQ(RunFiles(false, Path("empty.enc"), Path("out"), "right"), CEncFile::kFailed);
    QByteArray cut = Read(Path("a.enc"));
    cut.chop(5);
    Write(Path("cut.enc"), cut);
    EXPECT_EQ(RunFiles(false, Path("cut.enc"), Path("out"), "right"), CEncFile::kFailed);
}

// A stop raised while the file streams in ends the run before its end.
TEST_F(EncFiles, CancelMidFile)
{
    signal(SIGPIPE, SIG_IGN); // the writer outlives the reader
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::atomic<bool> cancel{false};
    std::thread writer([&] {
        const QByteArray block = Sample(qsizetype(CEncFile::kBlock));
        for (int i = 0; i < 6; ++i) {
            if (i == 3) cancel = true; // three blocks in, before the fourth arrives
            if (write(pipeFds[1], block.constData(), size_t(block.size())) != block.size()) break;
        }
        close(pipeFds[1]);
    });
    const int out = open(QFile::encodeName(Path("out")).constData(), O_WRONLY | O_CREAT, 0600);
    EXPECT_EQ(CEncFile::Run(true, pipeFds[0], out, "pw", &cancel), CEncFile::kCanceled);
    close(pipeFds[0]);
    writer.join();
    close(out);
    EXPECT_LT(QFileInfo(Path("out")).size(), 6 * qsizetype(CEncFile::kBlock));
}

TEST_F(EncFiles, OutputPlaces)
{
    const std::string d = iDir.path().toStdString();
    ASSERT_TRUE(QDir().mkpath(Path("out")));
    struct SPlace {
        bool encrypt;
        const char* source;
        std::string text;
        bool overwrite;
        bool one;
        std::string path; // empty: skipped
        bool replaces;
    };
    const SPlace places[] = {
        {true, "report.txt", "", false, true, d + "/report.txt.enc", false},
        {false, "report.txt.enc", "", false, true, d + "/report.txt", false},
        {false, "report.bin", "", false, false, d + "/report.bin.dec", false},
        {true, "report.txt.dec", "", false, false, d + "/report.txt.enc", false},
        {true, "report.txt", "", true, true, d + "/report.txt", true},
        {false, "report.txt.enc", "", true, true, d + "/report.txt", true},
        {true, "report.txt", d + "/out", false, false, d + "/out/report.txt", false},
        {true, "report.txt", d + "/out/new.bin", false, true, d + "/out/new.bin", false},
        {true, "report.txt", "new.bin", false, true, d + "/new.bin", false},
        {true, "report.txt", d + "/none/new.bin", false, true, "", false},
        {true, "report.txt", d + "/none", false, false, "", false},
    };
    for (const SPlace& p : places) {
        SCOPED_TRACE(testing::Message() << p.source << " [" << p.text << "] overwrite " << p.overwrite);
        const SEncOutput out =
            CEncryptJob::OutputFor(p.encrypt, d + "/" + p.source, p.text, p.overwrite, p.one, d);
        EXPECT_EQ(out.path, p.path);
        EXPECT_EQ(out.overwrite, p.replaces);
        EXPECT_EQ(out.skipLog.empty(), !p.path.empty());
    }
}

// The output appears only complete; what it replaces goes to the Trash; a
// failure or a stop leaves neither output nor temporary file.
TEST_F(EncFiles, ProcessReplacesThroughTheTrash)
{
    const QByteArray plain = Sample(5000);
    Write(Path("report.txt"), plain);
    QFile::setPermissions(Path("report.txt"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const std::string src = Path("report.txt").toStdString();
    std::string error;
    ASSERT_EQ(CEncryptJob::Process(true, src, src, "pw", nullptr, &error), CEncryptJob::kOk) << error;
    EXPECT_EQ(Names(), QStringList{"report.txt"});
    struct stat st {};
    ASSERT_EQ(stat(src.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u); // the source's mode
    const QString trashed =
        QString::fromStdString(tarvo::foundation::HomeTrashFolder()) + "/files/report.txt";
    EXPECT_EQ(Read(trashed), plain);
    ASSERT_TRUE(OpenSsl(true, Path("report.txt"), Path("check"), "pw"));
    EXPECT_EQ(Read(Path("check")), plain);

    // A wrong password keeps the earlier output and leaves nothing new (a
    // fixed salt makes its bad padding certain).
    ASSERT_TRUE(OpenSsl(false, Path("check"), Path("report.txt"), "pw", "0102030405060708"));
    QFile::remove(Path("check"));
    Write(Path("old.dec"), "earlier");
    EXPECT_EQ(CEncryptJob::Process(false, src, Path("old.dec").toStdString(), "bad", nullptr, &error),
              CEncryptJob::kBadPassword);
    EXPECT_EQ(Read(Path("old.dec")), "earlier");
    // A stop before the end leaves nothing either.
    std::atomic<bool> stop{true};
    EXPECT_EQ(CEncryptJob::Process(false, src, Path("new.dec").toStdString(), "pw", &stop, &error),
              CEncryptJob::kCanceled);
    EXPECT_EQ(Names(), (QStringList{"old.dec", "report.txt"}));
    // A folder is not a file.
    ASSERT_TRUE(QDir().mkpath(Path("sub")));
    EXPECT_EQ(CEncryptJob::Process(true, Path("sub").toStdString(), Path("sub.enc").toStdString(), "pw",
                                   nullptr, &error),
              CEncryptJob::kFailed);
    EXPECT_FALSE(QFile::exists(Path("sub.enc")));
}

} // namespace
