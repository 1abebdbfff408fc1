// The question alert and the small sheets on the offscreen platform.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

#include "../platformui/UiTestApp.h"
#include "services/NCtCAuthorize.h"
#include "services/NQuestion.h"
#include "services/NSheet.h"
#include "services/NWindowSheets.h"
#include "platform/ui/PAlert.h"
#include "platform/ui/PSheet.h"

namespace tarvo::test {
namespace {

// Opens question alerts and input sheets on a shown QWidget, finds each one as the window's
// current sheet, presses a button or ends it, and checks what the callback receives. Callbacks
// write into variables captured by reference, where -1 means no answer has come yet. The answer is
// awaited by running the Qt event loop after the press, so a test must reset its variable before
// it asks again. The masks used here also decide which of the two alert forms appears, and so
// which codes its buttons answer.
class NQuestionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first QWidget is constructed, so this comes
        // first.
        UiTestApp::Ensure();
        owned = std::make_unique<QWidget>();
        owned->show();
        window = owned.get();
    }
    // Gives null both when no sheet is up and when the current one is of another type, so tests
    // assert on the result before using it.
    template <class T> T* Shown() { return dynamic_cast<T*>(PSheetQueue::Current(window)); }
    // Bounded by 2000 rounds rather than by time, because processEvents returns early when nothing
    // is pending. The condition is tested once more after the loop, so success in the last round
    // still counts.
    bool WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 2000 && !done(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }

    std::unique_ptr<QWidget> owned;
    QWidget* window = nullptr;
    int code = -1;
};

TEST_F(NQuestionTest, SuppressionBoxTurnsOkIntoYesToAll)
{
    // The text is split at the line break: the first line becomes the alert's text and the rest
    // its informative text. The Yes-to-all bit becomes the suppression box here, not a third
    // button.
    NQuestion::ShowSheet("Replace?\nThe file exists.", kQYes | kQCancel | kQYesToAll, 2, window,
                         [&](int c) { code = c; });
    PAlert* alert = Shown<PAlert>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Replace?");
    EXPECT_EQ(alert->informativeText(), "The file exists.");
    ASSERT_NE(alert->SuppressionButton(), nullptr);
    alert->SuppressionButton()->setChecked(true);
    // Button 1 alone would answer 1; with the box checked the same press answers 4.
    ASSERT_TRUE(alert->PressButton(1));
    ASSERT_TRUE(WaitFor([&] { return code != -1; }));
    EXPECT_EQ(code, 4);
    EXPECT_FALSE(PSheetQueue::HasSheet(window));
}

TEST_F(NQuestionTest, PanelAnswersTheCodesOfItsButtons)
{
    struct Case {
        uint32_t mask;
        int press;
        int expected;
    };
    // A single line without a sentence break takes the panel form. There 0x1D (1+4+8+16) has
    // buttons 8 and 16, 0x5F adds 2 and 64, and the Stop button of 0x201 answers 2.
    for (const Case c : {Case{0x1D, 8, 8}, Case{0x1D, 16, 16}, Case{0x5F, 64, 64}, Case{0x201, 2, 2}}) {
        // Without this reset the second round would see the code of the first, and WaitFor would
        // return at once.
        code = -1;
        NQuestion::ShowSheet("One line only", c.mask, -1, window, [&](int got) { code = got; });
        PAlert* alert = Shown<PAlert>();
        ASSERT_NE(alert, nullptr);
        ASSERT_TRUE(alert->PressButton(c.press)) << std::hex << c.mask;
        ASSERT_TRUE(WaitFor([&] { return code != -1; }));
        EXPECT_EQ(code, c.expected) << std::hex << c.mask;
    }
    // The standard form of OK and Stop answers 512 for Stop.
    code = -1;
    NQuestion::ShowSheet("Stop?\nThe copy runs.", 0x201, 0, window, [&](int got) { code = got; });
    ASSERT_NE(Shown<PAlert>(), nullptr);
    ASSERT_TRUE(Shown<PAlert>()->PressButton(512));
    ASSERT_TRUE(WaitFor([&] { return code != -1; }));
    EXPECT_EQ(code, 512);
}

TEST_F(NQuestionTest, EmptyTextShowsNothingAndTemporaryTitlesLastOneQuestion)
{
    NQuestion::ShowSheet("", 1, 0, window, [&](int c) { code = c; });
    EXPECT_FALSE(PSheetQueue::HasSheet(window));
    // The blocking call has no sheet to wait for with an empty text and returns 2, the code of
    // Cancel.
    EXPECT_EQ(NQuestion::ShowQuest("", 1, 0), 2);
    NQuestion::SetButtonsTextTemp("BtnOver", "BtnSkip", nullptr, nullptr);
    EXPECT_EQ(NQuestion::Titles().yes, "BtnOver");
    NQuestion::ShowSheet("no break", 0x1D, -1, window, [&](int c) { code = c; });
    // The temporary titles are used up when ShowSheet returns, while the alert is still on screen,
    // so they can't leak into the next question.
    EXPECT_EQ(NQuestion::Titles().yes, "BtnYes");
    ASSERT_NE(Shown<PAlert>(), nullptr);
    // Yes carries the default title again.
    ASSERT_TRUE(Shown<PAlert>()->PressButton(1));
    ASSERT_TRUE(WaitFor([&] { return code != -1; }));
    EXPECT_EQ(code, 1);
}

TEST_F(NQuestionTest, TheQuestionIconShowsAQuestionInBothForms)
{
    // Both cases use the same two-line text, so the mask alone picks the form: two buttons fit the
    // standard alert, five need the panel.
    const struct {
        const char* form;
        uint32_t buttons;
    } cases[] = {
        {"standard alert", kQYes | kQCancel},
        {"panel", kQYes | kQNo | kQYesToAll | kQNoToAll | kQCancel},
    };
    for (const auto& c : cases) {
        code = -1;
        NQuestion::ShowSheet("Trust the host?\nIts key is new.", c.buttons, kIconQuestion, window,
                             [&](int pressed) { code = pressed; });
        PAlert* alert = Shown<PAlert>();
        ASSERT_NE(alert, nullptr) << c.form;
        EXPECT_EQ(alert->icon(), QMessageBox::Question) << c.form;
        ASSERT_TRUE(alert->PressButton(2)) << c.form;
        ASSERT_TRUE(WaitFor([&] { return code != -1; })) << c.form;
    }
}

TEST_F(NQuestionTest, ConnectTitlesTheAcceptingButtonOfACertificateQuestion)
{
    NWindowSheets sheets(window);
    // The last argument is a title key for the accepting button. It is shown as "Connect", while
    // the other button keeps its own title and its code 2.
    sheets.ShowQuestion(
        "The certificate of h:21 is not trusted.\nSHA-256 fingerprint: AB", kQYes | kQCancel, 2,
        [&](int c) { code = c; }, "BtnConnect");
    PAlert* alert = Shown<PAlert>();
    ASSERT_NE(alert, nullptr);
    QStringList titles;
    for (QAbstractButton* button : alert->buttons())
        titles << button->text();
    EXPECT_TRUE(titles.contains("Connect")) << titles.join(",").toStdString();
    EXPECT_TRUE(titles.contains("Cancel")) << titles.join(",").toStdString();
    ASSERT_TRUE(alert->PressButton(2));
    ASSERT_TRUE(WaitFor([&] { return code != -1; }));
    EXPECT_EQ(code, 2);
}

TEST_F(NQuestionTest, ErrorAlertTitlesItsButtonsOkAndDisconnect)
{
    // A failed request offers OK or Disconnect, not a Yes or No nothing asked.
    NWindowSheets sheets(window);
    sheets.ShowQuestion(
        "The request failed:\nThe host key of h (port 22) has changed. The connection was refused.",
        kQYes | kQNo, 2, [&](int c) { code = c; }, "BtnOK", "ADisc");
    PAlert* alert = Shown<PAlert>();
    ASSERT_NE(alert, nullptr);
    QStringList titles;
    for (QAbstractButton* button : alert->buttons())
        titles << button->text();
    // Compares the whole list, so an extra button or a changed order fails too. New titles leave
    // the codes alone: Disconnect still answers 8, the code of No.
    EXPECT_EQ(titles, QStringList({"OK", "Disconnect"}));
    ASSERT_TRUE(alert->PressButton(8));
    ASSERT_TRUE(WaitFor([&] { return code != -1; }));
    EXPECT_EQ(code, 8);
}

TEST_F(NQuestionTest, WindowSheetsPromptAndLogin)
{
    NWindowSheets sheets(window);
    std::string value;
    int promptCode = -1;
    sheets.ShowValuePrompt("Password:", true, [&](int c, const std::string& v) {
        promptCode = c;
        value = v;
    });
    EXPECT_TRUE(sheets.IsSheetShown());
    NNewEntry* entry = Shown<NNewEntry>();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->iNewEntryField->echoMode(), QLineEdit::Password);
    entry->iNewEntryField->setText("s3cret");
    // Ends the sheet with code 1 directly, in place of a click on its accepting button.
    entry->EndSheet(1);
    ASSERT_TRUE(WaitFor([&] { return promptCode != -1; }));
    EXPECT_EQ(promptCode, 1);
    EXPECT_EQ(value, "s3cret");

    int loginCode = -1;
    std::string user;
    // Starts with a value that must be overwritten: if the callback didn't deliver the empty
    // password, the last check would still find "unchanged".
    std::string password = "unchanged";
    sheets.ShowLogin("", "", "530 Login incorrect.",
                     [&](int c, const std::string& u, const std::string& p, bool) {
                         loginCode = c;
                         user = u;
                         password = p;
                     });
    NLoginFailed* login = Shown<NLoginFailed>();
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->iAddToAB->isEnabled());
    login->iUser->setText("anna");
    login->EndSheet(1);
    ASSERT_TRUE(WaitFor([&] { return loginCode != -1; }));
    EXPECT_EQ(loginCode, 1);
    EXPECT_EQ(user, "anna");
    // An empty password stays empty.
    EXPECT_EQ(password, "");
}

TEST_F(NQuestionTest, WindowSheetsPeerLoginEndsWithWhatWasTyped)
{
    NWindowSheets sheets(window);
    // Code 2 must hand back the typed text just as code 1 does, so a caller has to look at the
    // code before it uses the values.
    for (const int button : {1, 2}) {
        int code = -1;
        std::string user;
        std::string password;
        sheets.ShowPeerLogin("anna", "", [&](int c, const std::string& u, const std::string& p) {
            code = c;
            user = u;
            password = p;
        });
        NCtCAuthorize* sheet = Shown<NCtCAuthorize>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->iUser->text(), "anna");
        EXPECT_TRUE(sheet->iPassword->text().isEmpty());
        EXPECT_EQ(sheet->iPassword->echoMode(), QLineEdit::Password);
        sheet->iUser->setText("bert");
        sheet->iPassword->setText("typed-s3cret");
        sheet->EndSheet(button);
        ASSERT_TRUE(WaitFor([&] { return code != -1; }));
        EXPECT_EQ(code, button);
        EXPECT_EQ(user, "bert");
        EXPECT_EQ(password, "typed-s3cret");
        // The window must be free again here, or the next round's sheet would not be the current
        // one.
        EXPECT_FALSE(sheets.IsSheetShown());
    }
}

} // namespace
} // namespace tarvo::test
