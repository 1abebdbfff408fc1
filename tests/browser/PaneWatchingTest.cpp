// A local pane follows its folder on disk: files that arrive in the folder
// or in an expanded subfolder (a download finishing, another program) show
// without a refresh, files that go leave, and the chosen row and the scroll
// position stay as they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <map>
#include <sys/stat.h>

#include "PaneTestDocument.h"
#include "PeerUtil.h"
#include "browser/NBrowserView.h"
#include "browser/NTypeHeadOutline.h"
#include "browser/RzPathbar.h"

namespace {

using tarvo::test::TempDir;

// Counts the listings the pane asks for, per folder.
class CountingDocument : public PaneTestDocument {
public:
    std::map<std::string, int> listed;
    bool GetListing(CFileInfoList* list, const std::string& path, bool perm) override
    {
        ++listed[path];
        return PaneTestDocument::GetListing(list, path, perm);
    }
};

class PaneWatchingTest : public testing::Test {
protected:
    void SetUp() override
    {
        char name[32];
        for (int i = 1; i <= 60; ++i) {
            std::snprintf(name, sizeof name, "file-%02d.txt", i);
            std::ofstream(dir.File(name)) << name;
        }
        ::mkdir(dir.File("sub").c_str(), 0755);
        view = std::make_unique<NBrowserView>(1, &doc);
        doc.left = Pane();
        Pane()->SetType(BT_LOCAL);
        Pane()->Watcher().setNotificationLatency(0.05);
        ASSERT_TRUE(doc.FillFileListFromDir(Pane(), dir.path()));
        view->resize(400, 300);
        view->show();
    }
    NFileBrowser* Pane() { return view->FBrowser(); }
    bool Listed(const char* name) { return Pane()->GetRowNamed(name) != nullptr; }

    TempDir dir{"tarvo-watch"};
    CountingDocument doc;
    std::unique_ptr<NBrowserView> view;
};

TEST_F(PaneWatchingTest, ArrivingAndLeavingFilesShowWithTheChoiceAndScrollKept)
{
    NTypeHeadOutline* list = view->Browser();
    Pane()->SelectItem(Pane()->GetRowNamed("file-40.txt"));
    QScrollBar* scroll = list->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << "the list must scroll for this test";
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();

    // Written as a download writes: created, filled, closed.
    {
        std::ofstream arrived(dir.File("arrived.bin"));
        arrived << std::string(4096, 'x');
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed("arrived.bin"); }, 5000));
    ASSERT_NE(Pane()->SelectedRow(), nullptr);
    EXPECT_EQ(Pane()->SelectedRow()->iName, "file-40.txt");
    EXPECT_EQ(scroll->value(), scrolled);

    std::remove(dir.File("file-02.txt").c_str());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Listed("file-02.txt"); }, 5000));
    EXPECT_EQ(Pane()->SelectedRow()->iName, "file-40.txt");
}

TEST_F(PaneWatchingTest, AnExpandedSubfolderFollowsItsFolderAndAnotherFolderIsWatchedInstead)
{
    NFileBrowserRow* sub = Pane()->GetRowNamed("sub");
    ASSERT_NE(sub, nullptr);
    view->Browser()->ExpandRow(sub);
    std::ofstream(dir.File("sub/inner.txt")) << "in";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed("sub/inner.txt"); }, 5000));

    // Another folder: the old one is no longer heard, the new one is.
    TempDir other{"tarvo-watch-other"};
    ASSERT_TRUE(doc.FillFileListFromDir(Pane(), other.path()));
    std::ofstream(dir.File("late.txt")) << "late";
    std::ofstream(other.File("here.txt")) << "here";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed("here.txt"); }, 5000));
    EXPECT_FALSE(Listed("late.txt"));
}

TEST_F(PaneWatchingTest, AChangeDuringARenameWaitsForTheRenameToEnd)
{
    NTypeHeadOutline* list = view->Browser();
    Pane()->SetEditable(true);
    Pane()->SelectItem(Pane()->GetRowNamed("file-05.txt"));
    ASSERT_TRUE(list->RenameSelected());
    doc.listed.clear();
    std::ofstream(dir.File("during.txt")) << "during";
    std::ofstream(dir.File("during2.txt")) << "during";
    QTest::qWait(300);
    EXPECT_TRUE(list->IsEditing());
    EXPECT_FALSE(Listed("during.txt"));
    EXPECT_EQ(doc.listed[dir.path()], 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed("during.txt") && Listed("during2.txt"); }, 5000));
    // The held-back changes make one listing, not one each.
    QTest::qWait(400);
    EXPECT_EQ(doc.listed[dir.path()], 1);
}

TEST_F(PaneWatchingTest, OnlyContentChangesOfListedFoldersAreListed)
{
    // A folder that was never expanded has no rows to keep up to date, and
    // a change of a file's mode alone changes no row.
    const std::string sub = dir.File("sub");
    doc.listed.clear(); // the pane's own first listing
    std::ofstream(dir.File("sub/unseen.txt")) << "x";
    ASSERT_EQ(::chmod(dir.File("file-07.txt").c_str(), 0600), 0);
    QTest::qWait(600);
    EXPECT_EQ(doc.listed[sub], 0);
    EXPECT_EQ(doc.listed[dir.path()], 0) << "a mode change lists the folder";
    ASSERT_NE(Pane()->GetRowNamed("sub"), nullptr);
    EXPECT_FALSE(Pane()->GetRowNamed("sub")->iChildren);

    // A write to a file already listed is a change of its row.
    {
        std::ofstream(dir.File("file-07.txt"), std::ios::app) << "more";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return doc.listed[dir.path()] > 0; }, 5000));
}

TEST_F(PaneWatchingTest, ABurstInABigFolderIsListedOnceAfterTheQuiet)
{
    char name[32];
    for (int i = 61; i <= 500; ++i) {
        std::snprintf(name, sizeof name, "file-%03d.txt", i);
        std::ofstream(dir.File(name)) << name;
    }
    ASSERT_TRUE(doc.FillFileListFromDir(Pane(), dir.path()));
    QTest::qWait(300); // the writes above are heard and listed
    doc.listed.clear();
    // A hundred new files over a few tenths of a second: several deliveries.
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof name, "burst-%03d.txt", i);
        std::ofstream(dir.File(name)) << name;
        if (i % 10 == 9) QTest::qWait(30);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed("burst-099.txt"); }, 5000));
    QTest::qWait(1500);
    EXPECT_EQ(doc.listed[dir.path()], 1);
}

TEST_F(PaneWatchingTest, RowsAreFoundByPathInsideTheCurrentFolderOnly)
{
    ::mkdir(dir.File("sub/deeper").c_str(), 0755);
    ::mkdir(dir.File("subway").c_str(), 0755);
    ASSERT_TRUE(doc.FillFileListFromDir(Pane(), dir.File("sub")));
    NFileBrowserRow* deeper = Pane()->GetRowNamed("deeper");
    ASSERT_NE(deeper, nullptr);
    const struct {
        std::string path;
        NFileBrowserRow* row;
    } cases[] = {
        {dir.File("sub"), Pane()->RootRow()},
        {dir.File("sub/deeper"), deeper},
        {dir.File("subway"), nullptr},          // beside the folder, not in it
        {dir.File("sub/deeper/none"), nullptr}, // no such row
        {dir.path(), nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pane()->RowForPath(c.path), c.row) << c.path;
}

TEST_F(PaneWatchingTest, TheCurrentFolderIsFollowedWhenItIsRenamed)
{
    ASSERT_TRUE(doc.FillFileListFromDir(Pane(), dir.File("sub")));
    QTest::qWait(100);
    ASSERT_EQ(std::rename(dir.File("sub").c_str(), dir.File("renamed").c_str()), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Pane()->iCurrentPathString() == dir.File("renamed"); }, 5000));
    EXPECT_EQ(view->findChild<RzPathbar*>()->pRefUrl().toStdString(), dir.File("renamed"));
    // The new place is watched.
    std::ofstream(dir.File("renamed/after.txt")) << "after";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed("after.txt"); }, 5000));
}

} // namespace
