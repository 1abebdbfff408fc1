// The tables of the question handling: question code to sheet and answer,
// and button masks to the alert's buttons and codes.
#include <gtest/gtest.h>

#include "EFtpErrors.h"
#include "services/QuestionButtons.h"
#include "services/QuestionRules.h"

namespace {

// Checks the lookup and formatting functions of the question handling by calling them directly,
// with no application or window. A question code goes through RouteQuestion to an action, a ready
// answer and a secure flag. Text and button mask go through ChooseQuestionForm to an ordered list
// of title keys and codes. In the other direction, StandardAlertCode and AnswerForReturnCode turn
// the way a sheet ended into the answer. The two tables run one case per row, so a new code or
// mask is covered by adding a row.
struct RouteCase {
    uint32_t code;
    EQuestionAction action;
    uint32_t answer;
    bool secure;
};

class QuestionRouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(QuestionRouteTest, CodeGivesItsSheetAndAnswer)
{
    const RouteCase& c = GetParam();
    const SQuestionRoute route = RouteQuestion(c.code);
    EXPECT_EQ(route.action, c.action) << "code " << c.code;
    // For these four actions the answer comes from whoever uses the sheet, so the route's own
    // answer is not compared and the 2 in those rows has no effect.
    if (c.action != EQuestionAction::Message && c.action != EQuestionAction::ValuePrompt &&
        c.action != EQuestionAction::LoginSheet && c.action != EQuestionAction::Certificate) {
        EXPECT_EQ(route.answer, c.answer) << "code " << c.code;
    }
    // Checked for every row, so a prompt that must not hide its input is tested as well: the host
    // name and account prompts expect false, the password prompts true.
    EXPECT_EQ(route.secure, c.secure) << "code " << c.code;
}

// AnswerNow rows state the final answer: 1 for the plain acknowledgements, otherwise 2. Exists
// rows carry 4, the code of the Yes-to-all button. The bare numbers 69 and 4000 expect the same as
// a code that is simply refused: answered 2 at once, with no sheet.
INSTANTIATE_TEST_SUITE_P(Table, QuestionRouteTest,
                         testing::Values(RouteCase{FtpNoErr, EQuestionAction::AnswerNow, 1, false},
                                         RouteCase{FtpMemErr, EQuestionAction::AnswerNow, 2, false},
                                         RouteCase{FtpClosedErr, EQuestionAction::AnswerNow, 2, false},
                                         RouteCase{FtpReplyErr, EQuestionAction::Message, 2, false},
                                         RouteCase{FtpTimeoutErr, EQuestionAction::AnswerNow, 2, false},
                                         RouteCase{FtpHostNameErr, EQuestionAction::ValuePrompt, 2, false},
                                         RouteCase{FtpUserNameErr, EQuestionAction::LoginSheet, 2, false},
                                         RouteCase{FtpUserPassErr, EQuestionAction::ValuePrompt, 2, true},
                                         RouteCase{FtpUserAcctErr, EQuestionAction::ValuePrompt, 2, false},
                                         RouteCase{FtpUserPassSshErr, EQuestionAction::ValuePrompt, 2, true},
                                         RouteCase{FtpAuthErr, EQuestionAction::Certificate, 2, false},
                                         RouteCase{FtpUnknownErr, EQuestionAction::AnswerNow, 2, false},
                                         RouteCase{FtpFileCreateErr, EQuestionAction::Message, 2, false},
                                         RouteCase{FtpDiskFullErr, EQuestionAction::Message, 2, false},
                                         RouteCase{FtpCdMakeErr, EQuestionAction::Message, 2, false},
                                         RouteCase{FtpDirExistErr, EQuestionAction::Exists, 4, false},
                                         RouteCase{FtpFileExistErr, EQuestionAction::Exists, 4, false},
                                         RouteCase{FtpFileFound, EQuestionAction::FoundFile, 2, false},
                                         RouteCase{FtpSetSize, EQuestionAction::SetSize, 1, false},
                                         RouteCase{FtpSetSize2, EQuestionAction::SetSizeOpposite, 1, false},
                                         RouteCase{FtpCmdTooLong, EQuestionAction::AnswerNow, 2, false},
                                         RouteCase{FtpBBEReady, EQuestionAction::FileReady, 2, false},
                                         RouteCase{FtpRESTNotSupp, EQuestionAction::AnswerNow, 2, false},
                                         RouteCase{FtpAbortErr, EQuestionAction::AnswerNow, 2, false},
                                         // The pairing of a server-to-server copy and the removal of moved
                                         // sources are answered 2, never left waiting.
                                         RouteCase{FtpGetCLT, EQuestionAction::AnswerNow, 2, false},
                                         RouteCase{FtpRmvFiles, EQuestionAction::AnswerNow, 2, false},
                                         RouteCase{FtpSftpIntro, EQuestionAction::Message, 2, false},
                                         RouteCase{FtpSavePxM, EQuestionAction::SaveFirewall, 1, false},
                                         RouteCase{FtpZipPass, EQuestionAction::ValuePrompt, 2, true},
                                         RouteCase{FtpServerText, EQuestionAction::Message, 2, false},
                                         RouteCase{FtpGoogleSignIn, EQuestionAction::AnswerNow, 2, false},
                                         RouteCase{FtpSetUserName, EQuestionAction::AccountName, 1, false},
                                         RouteCase{FtpNoAnswer, EQuestionAction::AnswerNow, 1, false},
                                         RouteCase{FtpUploadConflict, EQuestionAction::AnswerNow, 2, false},
                                         RouteCase{FtpFileRemoved, EQuestionAction::FileRemoved, 2, false},
                                         RouteCase{69, EQuestionAction::AnswerNow, 2, false},
                                         RouteCase{4000, EQuestionAction::AnswerNow, 2, false}));

TEST(QuestionRulesTest, ReplyErrorButtonsAndSuffix)
{
    EXPECT_EQ(ReplyErrorButtons(1, false), 1u);
    // With false, mask 3 gains the bit 0x100 and becomes 0x103, which titles the accepting button
    // Continue; mask 1 stays as it is. With true a given mask is kept, and 0 becomes 1 so that the
    // alert has at least one button.
    EXPECT_EQ(ReplyErrorButtons(3, false), 0x103u);
    EXPECT_EQ(ReplyErrorButtons(0, true), 1u);
    EXPECT_EQ(ReplyErrorButtons(0x1F, true), 0x1Fu);
    EXPECT_EQ(QuestionSuffix(FtpReplyErr, 2, 0, true), "");
    EXPECT_EQ(QuestionSuffix(FtpFileCreateErr, 2, 0, false), " ");
    // Something other than the single space is expected only with 2 and 4 together. Replacing the
    // 4 by 0, or the 2 by 1, gives the plain space again.
    EXPECT_NE(QuestionSuffix(FtpFileCreateErr, 2, 4, false), " ");
    EXPECT_EQ(QuestionSuffix(FtpFileCreateErr, 1, 4, false), " ");
    std::string suffix;
    // Starts at a value the function is not expected to give, so the first check shows that the
    // icon was really written.
    int icon = -1;
    DiskFullSuffixAndIcon(8, suffix, icon);
    EXPECT_EQ(icon, 2);
    DiskFullSuffixAndIcon(1, suffix, icon);
    EXPECT_EQ(icon, 0);
    EXPECT_EQ(suffix, " ");
}

// A percent sign in the text must come out unchanged. Handed to a printf-like function, the "% d"
// in "100% done" would be taken for a number conversion and read an argument that isn't there.
TEST(QuestionRulesTest, MessagesKeepPercentSignsOfTheirArguments)
{
    // The folder text of question 36 carries its own placeholder.
    EXPECT_EQ(QuestionMessage(FtpCdMakeErr, "Folder 100% done could not be made.%@", "!", 0, 2),
              "Folder 100% done could not be made.!");
    // Inserted arguments are not scanned again: the "%d" inside "50%d" stays as text, and "x" goes
    // to the second placeholder.
    EXPECT_EQ(FormatWithArguments("a %@ b %@", "50%d", "x"), "a 50%d b x");
    // A doubled percent sign gives one, and "%s" is filled in the same way as "%@".
    EXPECT_EQ(FormatWithArguments("%% %s", "n"), "% n");
}

TEST(QuestionRulesTest, EndHandlerAnswers)
{
    // Code 79 is turned into 2, a plain cancel.
    EXPECT_EQ(AnswerForReturnCode(79, false), 2u);
    // Return code 0 depends on the second argument: 47 when it is true, 0 when it is false.
    EXPECT_EQ(AnswerForReturnCode(0, true), 47u);
    EXPECT_EQ(AnswerForReturnCode(0, false), 0u);
    // These codes already are answers and pass through unchanged.
    for (int code : {1, 2, 4, 8, 16, 64, 128})
        EXPECT_EQ(AnswerForReturnCode(code, false), static_cast<uint32_t>(code));
}

// ---------------------------------------------------------------- buttons

struct FormCase {
    const char* text;
    uint32_t mask;
    // True when the standard alert is expected, false for the panel. The same mask can give
    // either, depending on the text.
    bool standard;
    // Title key and answer code of each button, in the order in which they are expected.
    std::vector<std::pair<std::string, uint32_t>> buttons;
    bool suppressionShown;
};

// By text and mask: printed as raw bytes, the padding would be read
// uninitialised.
void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << (c.text ? c.text : "") << " mask " << c.mask;
}

class QuestionFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(QuestionFormTest, MaskGivesItsButtonsAndCodes)
{
    const FormCase& c = GetParam();
    // Icon and titles are the same for every row, so the form depends on text and mask alone.
    const SQuestionForm form = ChooseQuestionForm(c.text, c.mask, 2, SQuestionTitles{});
    EXPECT_EQ(form.standardAlert, c.standard) << std::hex << c.mask;
    // Must stop the test on a mismatch, since the loop below indexes the form's buttons by the
    // expected count.
    ASSERT_EQ(form.buttons.size(), c.buttons.size()) << std::hex << c.mask;
    for (size_t i = 0; i < c.buttons.size(); ++i) {
        EXPECT_EQ(form.buttons[i].key, c.buttons[i].first) << std::hex << c.mask << " button " << i;
        EXPECT_EQ(form.buttons[i].code, c.buttons[i].second) << std::hex << c.mask << " button " << i;
    }
    EXPECT_EQ(form.suppressionShown, c.suppressionShown) << std::hex << c.mask;
}

// Masks are sums of bits. 0x1D is 1+4+8+16 and gives Yes, Yes to all, No and No to all, with No
// placed second. In 7 (1+2+4) the 4 turns into the suppression box, because the standard alert is
// used. In 0x185 the bit 0x100 turns Yes into Continue and Yes to all into Continue all. In 0x22
// Yes appears although bit 1 is not set, and Browse answers 8. A single line still gets the
// standard alert if it contains ". ", as "Done. Really" does.
INSTANTIATE_TEST_SUITE_P(
    Table, QuestionFormTest,
    testing::Values(
        // Mask 1, two lines: the standard alert with OK.
        FormCase{"Title\nMore", 1, true, {{"BtnOK", 1}}, false},
        // One line without ". ": the panel.
        FormCase{"One line", 1, false, {{"BtnOK", 1}}, false},
        FormCase{"Done. Really", 1, true, {{"BtnOK", 1}}, false},
        // OK, Cancel and a visible suppression box.
        FormCase{"a\nb", 7, true, {{"BtnOK", 1}, {"BtnCancel", 2}}, true},
        FormCase{"a\nb", 3, true, {{"BtnOK", 1}, {"BtnCancel", 2}}, false},
        FormCase{"a\nb", 9, true, {{"BtnYes", 1}, {"BtnNo", 8}}, false},
        // Retry and Cancel.
        FormCase{"a\nb", 0x402, true, {{"BtnRetry", 1}, {"BtnCancel", 2}}, false},
        // OK and Stop: Stop answers 512 in the standard alert...
        FormCase{"a\nb", 0x201, true, {{"BtnOK", 1}, {"BtnStop", 512}}, false},
        // ... and 2 in the panel.
        FormCase{"no break", 0x201, false, {{"BtnOK", 1}, {"BtnStop", 2}}, false},
        FormCase{"a\nb", 0x102, true, {{"BtnContinue", 1}, {"BtnCancel", 2}}, false},
        FormCase{"a\nb", 0x106, true, {{"BtnContinue", 1}, {"BtnCancel", 2}}, true},
        // Yes, No, Yes to all, No to all: always the panel.
        FormCase{
            "a\nb", 0x1D, false, {{"BtnYes", 1}, {"BtnNo", 8}, {"BtnYesAll", 4}, {"BtnNoAll", 16}}, false},
        FormCase{"a\nb",
                 0x5F,
                 false,
                 {{"BtnYes", 1},
                  {"BtnResume", 64},
                  {"BtnNo", 8},
                  {"BtnYesAll", 4},
                  {"BtnNoAll", 16},
                  {"BtnCancel", 2}},
                 false},
        FormCase{"a\nb", 0x22, false, {{"BtnYes", 1}, {"BtnBrowse", 8}, {"BtnCancel", 2}}, false},
        FormCase{
            "a\nb", 0x185, false, {{"BtnContinue", 1}, {"BtnResume", 64}, {"BtnContinueAll", 4}}, false}));

TEST(QuestionFormTest, ResumeButtonShownDisabledOnlyWhenAsked)
{
    const SQuestionForm kept = PanelForm("x", 0x81, SQuestionTitles{});
    ASSERT_EQ(kept.buttons.size(), 2u);
    // Resume comes second, after Yes. Bit 0x80 without 0x40 keeps it in place but disabled.
    EXPECT_FALSE(kept.buttons[1].enabled);
    // Mask 0x09 has neither of the Resume bits, so only Yes and No are there and no disabled
    // button is added.
    EXPECT_EQ(PanelForm("x", 0x09, SQuestionTitles{}).buttons.size(), 2u);
}

TEST(QuestionFormTest, TemporaryTitlesApplyToThePanelOnly)
{
    SQuestionTitles titles;
    titles.yes = "BtnOver";
    titles.no = "BtnSkip";
    const SQuestionForm panel = PanelForm("x", 0x1D, titles);
    EXPECT_EQ(panel.buttons[0].key, "BtnOver");
    EXPECT_EQ(panel.buttons[1].key, "BtnSkip");
    // Two lines with mask 9 (1+8) give the standard alert, which keeps its own "BtnYes" even
    // though the titles passed in say otherwise.
    const SQuestionForm standard = ChooseQuestionForm("a\nb", 9, 1, titles);
    EXPECT_EQ(standard.buttons[0].key, "BtnYes");
}

TEST(QuestionFormTest, StandardAlertResponsesBecomeCodes)
{
    SQuestionForm form;
    // The return value tells whether text and mask fit the standard alert; the form is an output
    // argument.
    ASSERT_TRUE(TryStandardAlert("a\nb", 7, 2, form));
    EXPECT_EQ(StandardAlertCode(form, 1000, false), 1u);
    // Responses count from 1000 for the first button. With the suppression box checked, the first
    // button answers 4 in place of 1.
    EXPECT_EQ(StandardAlertCode(form, 1000, true), 4u);
    EXPECT_EQ(StandardAlertCode(form, 1001, false), 2u);
    SQuestionForm stop;
    ASSERT_TRUE(TryStandardAlert("a\nb", 0x201, 0, stop));
    // The second button's code comes from the form and is not fixed to 2: for mask 0x201 it is
    // Stop with 512.
    EXPECT_EQ(StandardAlertCode(stop, 1001, false), 512u);
    // This form was made with icon 0, the first one above with icon 2.
    EXPECT_TRUE(stop.criticalStyle);
    SQuestionForm empty;
    // A form without buttons has no codes to look up, so the first response falls back to 1 and
    // the second to 2.
    EXPECT_EQ(StandardAlertCode(empty, 1001, false), 2u);
    EXPECT_EQ(StandardAlertCode(empty, 1000, false), 1u);
}

TEST(QuestionFormTest, NumberOfLines)
{
    EXPECT_EQ(NumberOfLines(""), 0);
    EXPECT_EQ(NumberOfLines("a"), 1);
    EXPECT_EQ(NumberOfLines("a\nb"), 2);
    // A line break at the end does not start another line, so this text counts the same as the one
    // above, and an empty text counts 0.
    EXPECT_EQ(NumberOfLines("a\nb\n"), 2);
}

} // namespace
