// A click on a pane's first status text switches the queue's progress text
// between amounts and the item's name, and the choice outlasts a restart.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "browser/NBrowserView.h"
#include "browser/NClickableTextField.h"
#include "browser/NFileBrowser.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/browser/PaneTestDocument.h"
#include "transfers/NStatusRecords.h"

using tarvo::foundation::UserDefaults;

namespace {

// Shows one pane with a made-up progress record, clicks its status labels and checks the text
// shown, the number of refreshes and the stored mode. The mode is static and shared by the
// process, so SetUp removes the stored key before it builds the view, and each test starts from a
// missing mode. The listener installed there counts its calls in iRefreshes and draws the record
// again, which is how a click reaches the text.
class StatusMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::Standard().Remove("statusSecondVer");
        iView = std::make_unique<NBrowserView>(1, &iDoc);
        iView->resize(700, 300);
        iView->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iView.get()));
        iRecord.iValues = {1, 2, 40, 100, 0, 40, 5, 2048, 1, 0};
        iRecord.iName = QStringLiteral("big.iso");
        // What the transfer manager does when asked for its status now.
        NClickableTextField::SetModeListener([this] {
            ++iRefreshes;
            iView->FBrowser()->SetBrowserProgress(&iRecord, false);
        });
    }
    // The listener captures this fixture and is held statically, so it must not outlive the test.
    void TearDown() override { NClickableTextField::SetModeListener(nullptr); }

    // Reads the file through a second UserDefaults object, so the answer does not come from the
    // shared object's memory. EXPECT is used because ASSERT needs a function that returns void.
    static bool Stored()
    {
        UserDefaults reopened(UserDefaults::Standard().Path());
        EXPECT_TRUE(reopened.Load());
        EXPECT_TRUE(reopened.HasStored("statusSecondVer"));
        return reopened.Bool("statusSecondVer", true);
    }
    QString Shown() const { return iView->FBrowser()->OnScreenStatus()->text(); }

    PaneTestDocument iDoc;
    std::unique_ptr<NBrowserView> iView;
    NStatusForObject iRecord;
    int iRefreshes = 0;
};

TEST_F(StatusMode, AMissingModeIsStoredAsAmounts)
{
    EXPECT_TRUE(UserDefaults::Standard().HasStored("statusSecondVer"));
    EXPECT_FALSE(NClickableTextField::SecondVersion());
}

TEST_F(StatusMode, ClickFlipsTheModeRefreshesAndSurvivesARestart)
{
    NFileBrowser* pane = iView->FBrowser();
    // A direct call, not one through the listener, so iRefreshes stays 0 until the first click.
    pane->SetBrowserProgress(&iRecord, false);
    const QString amounts = Shown();
    ASSERT_NE(amounts, iRecord.iName);
    QLabel* field = iView->StatusField();
    EXPECT_EQ(field->cursor().shape(), Qt::PointingHandCursor) << "clickable while the queue shows";

    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(NClickableTextField::SecondVersion());
    EXPECT_EQ(iRefreshes, 1);
    EXPECT_EQ(Shown(), iRecord.iName);
    EXPECT_TRUE(Stored());

    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_FALSE(NClickableTextField::SecondVersion());
    EXPECT_EQ(Shown(), amounts);
    EXPECT_FALSE(Stored());
    EXPECT_EQ(iRefreshes, 2);
}

TEST_F(StatusMode, SecondStatusTextLeavesTheModeAlone)
{
    QTest::mouseClick(iView->SecondStatusField(), Qt::LeftButton);
    // The right field with the wrong button: only a left click may flip the mode.
    QTest::mouseClick(iView->StatusField(), Qt::RightButton);
    EXPECT_FALSE(NClickableTextField::SecondVersion());
    EXPECT_EQ(iRefreshes, 0);

    NJustClickableTextField field;
    int actions = 0;
    // This field runs its own action on a click and leaves the shared mode as it was.
    field.SetAction([&actions](QMouseEvent* event) { actions += event->button() == Qt::LeftButton; });
    field.resize(100, 20);
    QTest::mouseClick(&field, Qt::LeftButton);
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(NClickableTextField::SecondVersion());
}

} // namespace
