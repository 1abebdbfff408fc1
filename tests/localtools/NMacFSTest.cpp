// NMacFS on real files in a temporary folder: attributes, sizes, free names,
// temporary files and the refusals of names that could leave their folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "NMacFS.h"
#include "NZIP.h"

namespace {

// Each test runs in a fresh folder of its own. XDG_CACHE_HOME points below it, so whatever the
// temporary-file methods make lands inside iDir and goes with it when QTemporaryDir is destroyed.
// Tests build their items with Write and Folder and hand full paths from Path to NMacFS.
class NMacFSFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on an empty
        // path.
        ASSERT_TRUE(iDir.isValid());
        iCache = iDir.path() + "/cache";
        setenv("XDG_CACHE_HOME", QFile::encodeName(iCache).constData(), 1);
    }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }

    QString Path(const QString& name) const { return iDir.path() + '/' + name; }
    // An ASSERT here returns from this helper only; the test is marked failed but carries on. The
    // file is closed when QFile goes out of scope, so its size is final once Write returns.
    void Write(const QString& name, qsizetype size) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(size, 'x')), size);
    }
    void Folder(const QString& name) const { ASSERT_TRUE(QDir().mkpath(Path(name))); }
    QString TmpFolder() const { return iCache + "/Tarvo FTP/tmp"; }

    QTemporaryDir iDir;
    QString iCache;
};

TEST_F(NMacFSFiles, UniqueNamesCountUpToNinetySix)
{
    const QString folder = iDir.path();
    EXPECT_EQ(NMacFS::GetNewUniqueDirNameIn(folder, "report.txt", true), "report.txt");
    // With true, a free name comes back as it is; with false, a number is added even though the
    // name is free, and without the space before it.
    EXPECT_EQ(NMacFS::GetNewUniqueDirNameIn(folder, "report.txt", false), "report1.txt");
    Write("report.txt", 0);
    EXPECT_EQ(NMacFS::GetNewUniqueDirNameIn(folder, "report.txt", true), "report 1.txt");
    // The last extension is kept apart; a dot name has none.
    Write("archive.tar.gz", 0);
    EXPECT_EQ(NMacFS::GetNewUniqueDirNameIn(folder, "archive.tar.gz", true), "archive.tar 1.gz");
    Write(".profile", 0);
    EXPECT_EQ(NMacFS::GetNewUniqueDirNameIn(folder, ".profile", true), ".profile 1");
    Folder("F");
    // "F" and "F 1" to "F 95" are taken, which leaves "F 96" as the last name tried. Once that
    // exists too, the result is a null string, which callers must check for.
    for (int n = 1; n <= 95; ++n)
        Folder(QStringLiteral("F %1").arg(n));
    EXPECT_EQ(NMacFS::GetNewUniqueDirNameIn(folder, "F", true), "F 96");
    Folder("F 96");
    EXPECT_TRUE(NMacFS::GetNewUniqueDirNameIn(folder, "F", true).isNull());
    // A parent that is missing, or is a plain file, also gives null and not the wanted name.
    EXPECT_TRUE(NMacFS::GetNewUniqueDirNameIn(Path("missing"), "F", true).isNull());
    EXPECT_TRUE(NMacFS::GetNewUniqueDirNameIn(Path("report.txt"), "F", true).isNull());
    // A dangling link takes its name too.
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(Path("G")).constData()), 0);
    // A check that followed the link would find nothing behind it and call "G" free, although
    // creating "G" would then collide with the link.
    EXPECT_EQ(NMacFS::GetNewUniqueDirNameIn(folder, "G", true), "G 1");
}

TEST_F(NMacFSFiles, UntitledFolderNames)
{
    EXPECT_EQ(NMacFS::GetNewUntitledDirName(iDir.path()), "untitled folder");
    Folder("untitled folder");
    Folder("untitled folder 1");
    // The plain name counts as the first try, and the numbers start at 1.
    EXPECT_EQ(NMacFS::GetNewUntitledDirName(iDir.path()), "untitled folder 2");
    EXPECT_TRUE(NMacFS::GetNewUntitledDirName(Path("missing")).isNull());
}

TEST_F(NMacFSFiles, AttributesOfRealItems)
{
    Folder("dir");
    Write(".hidden", 1);
    Write("a.zip", 1);
    Write("a.ZIP", 1);
    Write("b.tar.gz", 1);
    Folder("c.tar");
    ASSERT_EQ(symlink("dir", QFile::encodeName(Path("link")).constData()), 0);
    ASSERT_EQ(symlink("a.zip", QFile::encodeName(Path(".ln.zip")).constData()), 0);
    const QStringList zips = NZIP::ZipExtensionsArray();
    // The hidden bit is reported only when showHidden is true. The archive bit goes by the name
    // alone, with case counting, so the folder "c.tar" has it and "a.ZIP" does not. A link gets
    // the link bit and not the folder bit of its target. A missing item gives 0, the same as an
    // ordinary file, so 0 does not prove that something exists.
    struct Case {
        const char* name;
        bool showHidden;
        uint32_t attrib;
    } cases[] = {
        {"dir", false, WENX_ATTR_FOLDER},
        {".hidden", false, 0},
        {".hidden", true, WENX_ATTR_HIDDEN},
        {"a.zip", false, WENX_ATTR_ZIPTYPE},
        {"a.ZIP", false, 0},
        {"b.tar.gz", false, WENX_ATTR_ZIPTYPE},
        {"c.tar", false, WENX_ATTR_FOLDER | WENX_ATTR_ZIPTYPE},
        {"link", false, WENX_ATTR_LINK},
        {".ln.zip", true, WENX_ATTR_LINK | WENX_ATTR_HIDDEN | WENX_ATTR_ZIPTYPE},
        {"missing", true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NMacFS::GetAttributes(Path(c.name), c.showHidden, zips), c.attrib) << c.name;
    // The archive bit depends on the list passed in: with an empty one even "a.zip" is an ordinary
    // file.
    EXPECT_EQ(NMacFS::GetAttributes(Path("a.zip"), false, {}), 0u);
}

TEST(NZIPTypes, ArchiveTypesByName)
{
    // Type 0 means no archive. "gz" and "bz" count only after ".tar", upper case does not match,
    // an archive name higher up the path is ignored, and a name needs something before its
    // extension.
    const struct {
        const char* name;
        int type;
    } cases[] = {{"a.tar", 1},    {"a.tgz", 2},    {"a.tar.gz", 2},  {"a.gz", 0},  {"a.zip", 4},
                 {"a.tbz", 5},    {"a.tar.bz", 5}, {"a.bz", 0},      {"a.ZIP", 0}, {"a.tar.bz2", 0},
                 {"/x.zip/a", 0}, {".zip", 0},     {"dir/b.zip", 4}, {"zip", 0},   {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(NZIP::ZipType(c.name), c.type) << c.name;
    // The order of the list is compared too. It holds the bare "gz" and "bz", although ZipType
    // gives 0 for "a.gz" and "a.bz".
    EXPECT_EQ(NZIP::ZipExtensionsArray(), QStringList({"tar", "zip", "tgz", "gz", "tbz", "bz"}));
}

TEST_F(NMacFSFiles, SizesOfARealTree)
{
    Folder("tree/sub");
    Write("tree/one", 1000);
    // 65537 is one more than 16 bits can count plus one, so a size cut to 16 bits would show up as
    // 1.
    Write("tree/sub/two", 65537);
    Write("tree/empty", 0);
    ASSERT_EQ(symlink("one", QFile::encodeName(Path("tree/ln")).constData()), 0);
    // Both values of the flag must give the same answers here. A folder's size is 0 in either
    // case, even though "tree/sub" holds 65537 bytes.
    for (bool total : {false, true}) {
        EXPECT_EQ(NMacFS::GetSize(Path("tree/one"), total), 1000u);
        EXPECT_EQ(NMacFS::GetSize(Path("tree/sub/two"), total), 65537u);
        EXPECT_EQ(NMacFS::GetSize(Path("tree/empty"), total), 0u);
        // The size of a symbolic link is the length of its target text, and "one" has three
        // characters.
        EXPECT_EQ(NMacFS::GetSize(Path("tree/ln"), total), 3u); // the link itself
        EXPECT_EQ(NMacFS::GetSize(Path("tree/sub"), total), 0u);
        EXPECT_EQ(NMacFS::GetSize(Path("tree/missing"), total), 0u);
    }
    UTCDateTime time;
    // The two entries are the access time and the modification time. The half second checks the
    // fraction field, which counts in 1/65536 of a second: 0.5 * 65536 = 32768.
    const timespec times[2] = {{1700000000, 500000000}, {1700000000, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(Path("tree/one")).constData(), times, 0), 0);
    ASSERT_TRUE(NMacFS::GetModTime(&time, Path("tree/one")));
    EXPECT_EQ(UnixSecondsFromUTCDateTime(time), 1700000000);
    EXPECT_EQ(time.fraction, 32768);
    EXPECT_FALSE(NMacFS::GetModTime(&time, Path("tree/missing")));
    // The answer is false even though the file exists.
    EXPECT_FALSE(NMacFS::SetCreator(0x74747874, 0x54455854, Path("tree/one")));
}

TEST_F(NMacFSFiles, TempFilesLiveInTheCacheFolder)
{
    const QString file = NMacFS::TempFileName("up");
    ASSERT_FALSE(file.isNull());
    EXPECT_TRUE(file.startsWith(TmpFolder() + "/up.")) << file.toStdString();
    // The file is already created when the name is returned, which is why a second call with the
    // same prefix has to give another name.
    EXPECT_TRUE(QFileInfo(file).isFile());
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(TmpFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An empty prefix is replaced by "tmp" and not refused.
    EXPECT_TRUE(NMacFS::TempFileName("").startsWith(TmpFolder() + "/tmp."));
    EXPECT_NE(NMacFS::TempFileName("up"), file);

    // The name and the folder path are kept whole below a unique "MOKT." folder, and an empty file
    // is made at the end of it.
    const QString edit = NMacFS::TempFileForBBEdit("notes.txt", "srv/www");
    ASSERT_FALSE(edit.isNull());
    EXPECT_TRUE(edit.startsWith(TmpFolder() + "/MOKT.")) << edit.toStdString();
    EXPECT_TRUE(edit.endsWith("/srv/www/notes.txt"));
    EXPECT_TRUE(QFileInfo(edit).isFile());
    EXPECT_EQ(QFileInfo(edit).size(), 0);
    const QString plain = NMacFS::TempFileForBBEdit("notes.txt");
    EXPECT_EQ(QFileInfo(plain).dir().dirName().left(5), "MOKT.");

    // Unlike the two methods above, this one returns a path where nothing exists yet. Its parent
    // folder is new and open to the owner alone, so other ordinary users cannot put a file there
    // first.
    const std::string free = NMacFS::TempFileName2("dl");
    ASSERT_FALSE(free.empty());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(free)));
    const QFileInfo parent(QFileInfo(QString::fromStdString(free)).path());
    EXPECT_TRUE(parent.fileName().startsWith("MOKT."));
    ASSERT_EQ(stat(QFile::encodeName(parent.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NMacFSFiles, TempNamesThatWouldLeaveTheirFolderAreRefused)
{
    // A QString can hold a null character in its middle, but a C path made from it would end after
    // the "a" and name another file.
    const QString nul = QString("a") + QChar(0) + "b";
    for (const QString& name :
         {QString("../x"), QString("a/b"), QString("."), QString(".."), QString(""), nul})
        EXPECT_TRUE(NMacFS::TempFileForBBEdit(name, "").isNull()) << name.toStdString();
    // A ".." component is refused even where the path would stay inside, as "a/../b" would.
    for (const QString& folder : {QString(".."), QString("a/../b"), QString("./a"), QString("a/.."), nul})
        EXPECT_TRUE(NMacFS::TempFileForBBEdit("f", folder).isNull()) << folder.toStdString();
    // A leading or doubled "/" only separates components.
    EXPECT_TRUE(NMacFS::TempFileForBBEdit("f", "/a//b/").endsWith("/a/b/f"));
    for (const QString& prefix : {QString("a/b"), QString("../x"), nul})
        EXPECT_TRUE(NMacFS::TempFileName(prefix).isNull());
    for (const char* prefix : {"a/b", "..", ".", static_cast<const char*>(nullptr)})
        EXPECT_TRUE(NMacFS::TempFileName2(prefix).empty());
    // The longest prefix taken has 56 characters; one more gives an empty string.
    EXPECT_TRUE(NMacFS::TempFileName2(std::string(57, 'p').c_str()).empty());
    EXPECT_FALSE(NMacFS::TempFileName2(std::string(56, 'p').c_str()).empty());
    // Nothing was made outside the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(iCache + "/Tarvo FTP/x"));
    EXPECT_FALSE(QFileInfo::exists(iDir.path() + "/x"));
}

TEST_F(NMacFSFiles, SomethingElseInPlaceOfTheTemporaryFolder)
{
    ASSERT_TRUE(QDir().mkpath(iCache + "/Tarvo FTP"));
    // An ordinary file with the folder's name keeps the folder from being made, so the method must
    // move on to "tmp1" beside it.
    QFile blocker(TmpFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = NMacFS::TempFileName("x");
    EXPECT_TRUE(file.startsWith(iCache + "/Tarvo FTP/tmp1/x.")) << file.toStdString();
}

} // namespace
