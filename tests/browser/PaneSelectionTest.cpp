// Selecting a local pane's rows by pattern, clearing the selection and
// collapsing its folders, on the offscreen platform.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "browser/NBrowserModel.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "tests/browser/PaneTestDocument.h"
#include "tests/platformui/UiTestEnvironment.h"

namespace {
// Loads a real folder into a shown view. The top level has six rows: docs and five files. Below
// it, docs holds inner.txt and deep, and deep holds far.txt, which makes nine rows with everything
// open.
class PaneSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        const std::string root = iDir.path().toStdString();
        // The folders must exist before the loop below, because an ofstream does not create them
        // and a failed open would pass unnoticed here.
        QDir(iDir.path()).mkpath("docs/deep");
        for (const char* name : {"Report.txt", "notes.TXT", "photo.jpg", "photo.jpg.bak", "äpfel.txt",
                                 "docs/inner.txt", "docs/deep/far.txt"})
            std::ofstream(root + "/" + name) << "x";
        iView = std::make_unique<NBrowserView>(1, &iDoc);
        iDoc.left = Pane();
        Pane()->SetType(BT_LOCAL);
        iView->resize(600, 400);
        iView->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iView.get()));
        ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), root));
    }
    NFileBrowser* Pane() { return iView->FBrowser(); }
    // Searches the top level alone, so a name inside docs gives null. The name is decoded as UTF-8
    // for the sake of names such as äpfel.txt, and the pane keeps ownership of the row.
    NFileBrowserRow* Top(const char* name)
    {
        for (const NRowPtr& row : Pane()->Nodes())
            if (row->iName == QString::fromUtf8(name)) return row.get();
        return nullptr;
    }
    QStringList Selected()
    {
        QStringList names;
        for (int64_t index : Pane()->SelectedRowIndexes())
            names.append(Pane()->RowAtIndex(index)->iName);
        // Sorting makes the result independent of the pane's row order. The sort is
        // case-sensitive, so the expected lists have Report.txt before docs and inner.txt, and
        // äpfel.txt last.
        names.sort();
        return names;
    }

    // Members are destroyed in reverse order: the view goes before the document it points to, and
    // the folder is deleted last.
    QTemporaryDir iDir;
    PaneTestDocument iDoc;
    std::unique_ptr<NBrowserView> iView;
};

TEST_F(PaneSelection, SelectingByPatternExtendsTheSelectionWithTheShownMatches)
{
    NFileBrowserRow* docs = Top("docs");
    ASSERT_NE(docs, nullptr);
    iView->Browser()->ExpandRow(docs); // inner.txt shows; deep/far.txt does not
    Pane()->SelectName(QString("photo.jpg.bak"));
    // The pattern's upper case also has to match Report.txt and inner.txt, while photo.jpg.bak
    // stays selected although it does not match.
    Pane()->SelectGroup("*.TXT", true);
    EXPECT_EQ(Selected(),
              (QStringList{"Report.txt", "inner.txt", "notes.TXT", "photo.jpg.bak", "äpfel.txt"}));
    EXPECT_EQ(Pane()->iBrwsFinder, nullptr) << "the pattern lives only while rows are selected";
    Pane()->UnselectAll();
    EXPECT_TRUE(Selected().isEmpty());
    // A pattern without a star is the whole name; names beyond ASCII fold their case.
    Pane()->SelectGroup("photo.jpg", true);
    // Adds to the selection left by the call before, so both names are expected below.
    Pane()->SelectGroup("ÄPFEL*", true);
    EXPECT_EQ(Selected(), (QStringList{"photo.jpg", "äpfel.txt"}));
}

TEST_F(PaneSelection, DeselectingByPatternLeavesTheOtherRowsAsTheyWere)
{
    Pane()->SelectAll();
    // Takes photo.jpg and photo.jpg.bak out of the six selected rows, which leaves four; the
    // pattern without a match must then keep those four.
    Pane()->SelectGroup("photo*", false);
    EXPECT_EQ(Selected(), (QStringList{"Report.txt", "docs", "notes.TXT", "äpfel.txt"}));
    Pane()->SelectGroup("nothing-matches", false);
    EXPECT_EQ(Selected().size(), 4);
}

TEST_F(PaneSelection, CollapsingFoldersKeepsTheDeeperFoldersState)
{
    NFileBrowserRow* docs = Top("docs");
    ASSERT_NE(docs, nullptr);
    iView->Browser()->ExpandRow(docs);
    ASSERT_TRUE(docs->iChildren);
    NFileBrowserRow* deep = nullptr;
    for (const NRowPtr& row : *docs->iChildren)
        if (row->iName == "deep") deep = row.get();
    ASSERT_NE(deep, nullptr);
    iView->Browser()->ExpandRow(deep);
    // Six top-level rows, two in docs and one in deep.
    EXPECT_EQ(Pane()->NumberOfRows(), 9);
    Pane()->CollapseFolders();
    EXPECT_EQ(Pane()->NumberOfRows(), 6);
    EXPECT_FALSE(iView->Browser()->isExpanded(Pane()->Model()->IndexForRow(docs)));
    // Collapsing docs hides deep without clearing its own mark, and that mark is what brings back
    // all nine rows when docs alone is expanded again.
    EXPECT_TRUE(deep->iExpanded);
    iView->Browser()->ExpandRow(docs);
    EXPECT_EQ(Pane()->NumberOfRows(), 9) << "the deeper folder opens again as it was";
}
} // namespace
