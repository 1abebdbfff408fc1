/*
 * Checks which code an alert hands back for a pressed button, a ticked box, the Escape key, a
 * rejection or its own destruction. Most tests begin the alert as a sheet on the fixture's window
 * and catch the code in a callback, while the last one runs it modally and takes the return value.
 * Buttons and options are set before the alert begins.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "UiTestApp.h"
#include "platform/ui/PAlert.h"
#include "platform/ui/PSheet.h"

namespace {

class PAlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UiTestApp::Ensure();
        window.show();
    }
    QMainWindow window;
};

TEST_F(PAlertTest, SheetAnswersTheCodeOfThePressedButton)
{
    struct Case {
        int press;
        bool tick;
        bool answersAll;
        int expected;
    };
    const Case cases[] = {
        {kAnswerOK, false, true, kAnswerOK},
        {kAnswerOK, true, true, kAnswerYesToAll}, // ticked box: "all"
        {kAnswerOK, true, false, kAnswerOK},      // box only recorded
        {kAnswerStop, true, true, kAnswerStop},   // only OK turns into "all"
        {kAnswerCancel, true, true, kAnswerCancel},
    };
    for (const Case& c : cases) {
        auto* alert = new PAlert;
        alert->SetMessageText("Message");
        alert->AddButton("OK", kAnswerOK);
        alert->AddButton("Stop", kAnswerStop);
        alert->AddButton("Cancel", kAnswerCancel);
        alert->SetSuppressionButton("Apply to all");
        alert->SetSuppressionAnswersAll(c.answersAll);
        // A starting value that none of the expected codes may equal, so an unanswered sheet shows
        // up as a mismatch.
        int answer = -1;
        alert->BeginSheet(&window, [&](int code) { answer = code; });
        EXPECT_TRUE(PSheetQueue::HasSheet(&window));
        alert->SuppressionButton()->setChecked(c.tick);
        // The answer arrives within this call, so the checks below need no event loop.
        ASSERT_TRUE(alert->PressButton(c.press));
        EXPECT_EQ(answer, c.expected) << "press " << c.press << " tick " << c.tick;
        EXPECT_EQ(alert->SuppressionChecked(), c.tick);
        EXPECT_FALSE(PSheetQueue::HasSheet(&window));
        delete alert;
    }
}

TEST_F(PAlertTest, FirstButtonIsDefaultAndEscapeGivesItsCode)
{
    auto* alert = new PAlert;
    alert->AddButton("No", kAnswerNo);
    alert->AddButton("Yes", kAnswerOK);
    alert->SetEscapeCode(kAnswerNo);
    // The default is decided by the order of adding, not by the code: "No" came first.
    EXPECT_EQ(alert->defaultButton()->text(), "No");
    int answer = -1;
    alert->BeginSheet(&window, [&](int code) { answer = code; });
    QTest::keyClick(alert, Qt::Key_Escape);
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return answer != -1; }));
    EXPECT_EQ(answer, kAnswerNo);
    delete alert;
}

TEST_F(PAlertTest, ClosedWithoutAButtonOrDestroyedAnswersCancel)
{
    auto* alert = new PAlert;
    alert->AddButton("OK", kAnswerOK);
    int answer = -1;
    alert->BeginSheet(&window, [&](int code) { answer = code; });
    // No button was pressed here, so the code comes from the alert's own fallback.
    alert->reject();
    EXPECT_EQ(answer, kAnswerCancel);
    delete alert;

    auto* gone = new PAlert;
    gone->AddButton("OK", kAnswerOK);
    answer = -1;
    gone->BeginSheet(&window, [&](int code) { answer = code; });
    // Destroying a sheet that is still open must not leave its caller without an answer. The
    // callback runs during the delete.
    delete gone;
    EXPECT_EQ(answer, kAnswerCancel);
}

TEST_F(PAlertTest, RunModalReturnsTheCode)
{
    PAlert alert;
    alert.AddButton("Yes", kAnswerOK);
    alert.AddButton("No", kAnswerNo);
    // RunModal blocks, so the press has to be queued beforehand; the zero timer fires once the
    // modal loop is running.
    QTimer::singleShot(0, &alert, [&] { alert.PressButton(kAnswerNo); });
    EXPECT_EQ(alert.RunModal(), kAnswerNo);
}

} // namespace
