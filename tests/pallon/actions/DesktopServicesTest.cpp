// The Trash through GIO on a freedesktop Trash of the test's own, and the
// file manager's calls with a stand-in on the session bus and without one.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "FileManagerStandIn.h"
#include "TestTrash.h"
#include "tests/pallon/PallonTestUtil.h"

#include "desktop/PLFileManager.h"
#include "desktop/PLTrash.h"

namespace {

// A file that can't be opened reads as empty. The tests expect contents that are never empty, so
// such a failure still shows.
QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(PLTrashTest, TrashedItemsAreFoundInTheTrashWithTheirContents)
{
    ASSERT_TRUE(TestTrash::kMade);
    TempTree tree;
    struct Case {
        std::string rel;
        bool folder;
    };
    // Names with characters the info file escapes, and a folder with contents.
    for (const Case& c : {Case{"plain.txt", false}, Case{"a b%25 ü&#.txt", false}, Case{".hidden", false},
                          Case{"holding", true}}) {
        SCOPED_TRACE(c.rel);
        // In the folder case the file lies deeper, at holding/inner/file.txt, while holding itself
        // is trashed, so the contents have to travel along.
        const std::string inner = c.folder ? c.rel + "/inner/file.txt" : c.rel;
        tree.File(inner, "bytes of " + c.rel);
        QString uri, error;
        ASSERT_TRUE(PLTrash::MoveToTrash(tree.Path(c.rel), &uri, &error)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(tree.Path(c.rel)));
        // The URI has to be decoded exactly once. The name holding a literal %25 has %2525 in its
        // URI, and one decoding gives %25 back.
        const QString trashed = QUrl(uri).toLocalFile();
        // The folder is checked but not the item's name, since a Trash may rename an item whose
        // name is already taken there.
        EXPECT_EQ(QFileInfo(trashed).absolutePath(), TestTrash::Folder() + "/files");
        const QString content = c.folder ? trashed + "/inner/file.txt" : trashed;
        EXPECT_EQ(ReadAll(content), QString::fromStdString("bytes of " + c.rel));
    }
}

// The Trash keeps items from one path side by side, so the URI must lead to the one just added.
// The contents tell them apart: the second round has to read "second", not "first".
TEST(PLTrashTest, TheSamePathTrashedTwiceAnswersTheNewerItem)
{
    TempTree tree;
    QStringList uris;
    for (const char* bytes : {"first", "second", "third"}) {
        tree.File("again.txt", bytes);
        QString uri;
        ASSERT_TRUE(PLTrash::MoveToTrash(tree.Path("again.txt"), &uri));
        EXPECT_EQ(ReadAll(QUrl(uri).toLocalFile()), QString::fromLatin1(bytes));
        EXPECT_FALSE(uris.contains(uri));
        uris << uri;
    }
    // Without a place asked for, the item still goes.
    tree.File("again.txt", "fourth");
    EXPECT_TRUE(PLTrash::MoveToTrash(tree.Path("again.txt")));
    EXPECT_FALSE(QFileInfo::exists(tree.Path("again.txt")));
}

TEST(PLTrashTest, MissingOrEmptyPathsFailWithAReason)
{
    TempTree tree;
    for (const QString& path : {tree.Path("missing"), QString()}) {
        // The old value shows that a failure clears the URI and does not merely leave it alone.
        QString uri = QStringLiteral("stale"), error;
        EXPECT_FALSE(PLTrash::MoveToTrash(path, &uri, &error));
        EXPECT_TRUE(uri.isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
}

// The recorder is a member, so for the whole test an opened folder ends up in its list and starts
// no program.
class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UiTestApp::Ensure();
        // A skip in SetUp also keeps the test body from running.
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    }
    TempTree iTree;
    UrlRecorder iUrls;
};

TEST_F(FileManagerTest, EachCallReachesTheFileManagerWithFileUris)
{
    FileManagerStandIn standIn;
    ASSERT_TRUE(standIn.Registered());
    const QString a = iTree.Path("left/a b.txt"), b = iTree.Path("right/b.txt");
    EXPECT_TRUE(PLFileManager::ShowItems({a, b}));
    EXPECT_TRUE(PLFileManager::ShowItemProperties({a}));
    EXPECT_TRUE(PLFileManager::ShowFolders({QStringLiteral("trash:///")}));
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return standIn.iCalls.size() == 3; })) << standIn.iCalls.size();
    const std::vector<FileManagerCall> expected{
        {QStringLiteral("ShowItems"), {FileUri(a), FileUri(b)}, QString()},
        {QStringLiteral("ShowItemProperties"), {FileUri(a)}, QString()},
        {QStringLiteral("ShowFolders"), {QStringLiteral("trash:///")}, QString()},
    };
    EXPECT_EQ(standIn.iCalls, expected);
    // The path holds one blank. Escaped twice it would read %2520, and the count would be 0.
    EXPECT_EQ(FileUri(a).count(QStringLiteral("%20")), 1);
    // A fallback to the desktop would come late; the pause gives it time to show up before the
    // list is checked to be empty.
    QTest::qWait(100);
    EXPECT_TRUE(iUrls.iOpened.isEmpty());
}

TEST_F(FileManagerTest, WithoutAFileManagerTheDesktopOpensFolders)
{
    const QString left = iTree.Path("left"), right = iTree.Path("right");
    PLFileManager::ShowItemProperties({left + "/a.txt"});
    // Two of the three files share a folder, and that folder is expected once: the fallback opens
    // folders, not one window per file.
    PLFileManager::ShowItems({left + "/a.txt", left + "/b.txt", right + "/c.txt"});
    PLFileManager::ShowFolders({QStringLiteral("trash:///"), QUrl::fromLocalFile(right).toString()});
    // Nothing to show: no call, nothing opened.
    EXPECT_FALSE(PLFileManager::ShowItems({}));
    const QList<QUrl> expected{QUrl::fromLocalFile(left), QUrl::fromLocalFile(right), QUrl("trash:///")};
    // Waiting for at least the expected number, and then a little longer, lets surplus openings
    // arrive, so that the exact comparison catches them.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return iUrls.iOpened.size() >= expected.size(); }));
    QTest::qWait(100);
    EXPECT_EQ(iUrls.iOpened, expected);
}

} // namespace
