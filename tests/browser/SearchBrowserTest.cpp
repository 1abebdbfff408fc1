// The toolbar's filter field on the offscreen platform: it filters its pane,
// keeps that pane current while it has the focus, and takes no focus
// without a pane.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <fstream>

#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NSearchBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "tests/browser/PaneTestDocument.h"
#include "tests/platformui/UiTestEnvironment.h"

namespace {
// Writes down each focus call in order, with the pane named by its side. A pane that is not the
// left one is recorded as "right", so left must be set before events arrive.
struct RecordingOwner : NSearchBrowserOwner {
    QStringList events;
    NFileBrowser* left = nullptr;
    QString Side(NFileBrowser* pane) const { return pane == left ? "left" : "right"; }
    void BecomeFirstResponder(NFileBrowser* pane) override { events.append("become " + Side(pane)); }
    void ResignFirstResponder(NFileBrowser* pane) override { events.append("resign " + Side(pane)); }
};

class SearchBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        for (const char* name : {"Readme.TXT", "main.cpp", "Überblick.txt"})
            std::ofstream(iDir.path().toStdString() + "/" + name) << "x";
        // The layout hands the field and the views to iWindow, which deletes them as its children;
        // the fixture keeps plain pointers.
        auto* layout = new QVBoxLayout(&iWindow);
        iField = new NSearchBrowser;
        layout->addWidget(iField);
        for (auto& view : iViews) {
            view = new NBrowserView(1, &iDoc);
            layout->addWidget(view);
            view->FBrowser()->SetType(BT_LOCAL);
            ASSERT_TRUE(iDoc.FillFileListFromDir(view->FBrowser(), iDir.path().toStdString()));
        }
        // Each pane knows the other as its opposite, as in a two-pane window.
        Left()->iOppositeBrowser = Right();
        Right()->iOppositeBrowser = Left();
        iOwner.left = Left();
        iField->setIMainWnd(&iOwner);
        iWindow.resize(600, 600);
        iWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&iWindow));
    }
    NFileBrowser* Left() { return iViews[0]->FBrowser(); }
    NFileBrowser* Right() { return iViews[1]->FBrowser(); }

    QTemporaryDir iDir;
    // Declared before iWindow so that it outlives the views, which hold its address.
    PaneTestDocument iDoc;
    QWidget iWindow;
    NSearchBrowser* iField = nullptr;
    NBrowserView* iViews[2] = {};
    RecordingOwner iOwner;
};

TEST_F(SearchBrowser, TypingFiltersThePaneAndEachPaneKeepsItsOwnFilter)
{
    iField->setIBrowser(Right());
    QTest::keyClicks(iField, "txt");
    EXPECT_EQ(Right()->iFilterString(), QString("txt"));
    // Matching ignores case: "txt" finds Readme.TXT and Überblick.txt but not main.cpp.
    EXPECT_EQ(Right()->NumberOfRows(), 2);
    EXPECT_TRUE(Left()->iFilterString().isEmpty());
    iField->setIBrowser(Left());
    // Switching panes loads that pane's own filter into the field, and the left one has none yet.
    EXPECT_TRUE(iField->text().isEmpty());
    // The letter is sent as the text of an unknown key, since keyClicks is made for ASCII
    // characters. Lower-case ü must find Überblick.txt, so case is ignored beyond ASCII too.
    QTest::sendKeyEvent(QTest::Click, iField, Qt::Key_unknown, QString::fromUtf8("ü"), Qt::NoModifier);
    EXPECT_EQ(Left()->NumberOfRows(), 1);
    iField->setIBrowser(Right());
    EXPECT_EQ(iField->text(), QString("txt"));
    iField->clear();
    // Clearing the field lifts the filter of the current pane alone, and all three files are back.
    EXPECT_EQ(Right()->NumberOfRows(), 3);
    EXPECT_EQ(Left()->iFilterString(), QString::fromUtf8("ü"));
}

TEST_F(SearchBrowser, FocusKeepsItsPaneCurrentAndNeedsAPane)
{
    iField->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(iField->hasFocus()) << "a field without a pane takes no focus";
    EXPECT_TRUE(iOwner.events.isEmpty());

    iField->setIBrowser(Left());
    iField->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(iField->hasFocus());
    EXPECT_EQ(iOwner.events, QStringList{"become left"});
    iViews[1]->Browser()->setFocus();
    QCoreApplication::processEvents();
    // The field belongs to the left pane, yet the resign call names the right one, whose outline
    // has taken the focus.
    EXPECT_EQ(iOwner.events, (QStringList{"become left", "resign right"}));

    // Losing its pane, the field gives up the focus.
    iField->setFocus();
    QCoreApplication::processEvents();
    // No events are processed in between, so the focus must be gone by the time setIBrowser
    // returns.
    iField->setIBrowser(nullptr);
    EXPECT_FALSE(iField->hasFocus());
}
} // namespace
