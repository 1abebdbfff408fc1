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
#include <sys/stat.h>

#include "PaneTestDocument.h"
#include "PeerUtil.h"
#include "browser/NBrowserView.h"
#include "browser/NTypeHeadOutline.h"

namespace {

using tarvo::test::TempDir;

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
    PaneTestDocument doc;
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
    std::ofstream(dir.File("during.txt")) << "during";
    QTest::qWait(300);
    EXPECT_TRUE(list->IsEditing());
    EXPECT_FALSE(Listed("during.txt"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed("during.txt"); }, 5000));
}

} // namespace
