// The file-exists sheet on the offscreen platform, and the document's
// answer to an exists question of a pane's client.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "DocumentFixture.h"
#include "EFtpErrors.h"
#include "Localization.h"
#include "UserDefaults.h"
#include "NClientFactory.h"
#include "services/NQuestionOW.h"
#include "services/NWindowSheets.h"
#include "platform/ui/PSheet.h"

namespace tarvo::test {
namespace {

// Builds a record as its entries in the fixed order name, size1, size2, date1, date2, letter. The
// order is all that tells the entries apart, so two swapped arguments still compile but test
// something else. The letter decides the captions: with the default "D", item 1 is the one on the
// server.
COverwriteRecord Record(const char16_t* name, const char16_t* size1, const char16_t* size2,
                        const char16_t* date1, const char16_t* date2, const char16_t* letter = u"D")
{
    COverwriteRecord record;
    for (const char16_t* text : {name, size1, size2, date1, date2, letter})
        record.push_back(CString(PStringCreate(text)));
    return record;
}

// Reads the colour from the label's palette, so it holds only while the sheet marks differences
// through WindowText and not through a style sheet or rich text.
bool Red(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText) == QColor(Qt::red);
}

// Drives the real sheet through NWindowSheets. Each Show starts a new question, the test acts on
// the returned sheet, and Ended waits until the callback has stored the answer in code and name.
class FileExistsSheetTest : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // The state of the apply-to-all box outlives a sheet, so it is cleared here; otherwise a
        // test that ended with the box ticked would change the codes the next one gets.
        tarvo::foundation::UserDefaults::Standard().SetBool("QOWCheck", false);
        window = std::make_unique<QWidget>();
        window->show();
    }
    // Shows a sheet for the record through the window's sheets; code and
    // name receive its end.
    NQuestionOW* Show(const COverwriteRecord& record, uint32_t buttons = 0x1F)
    {
        // -1 means "not answered yet" and is none of the answer codes, which start at 0. It must
        // be set before the sheet is shown, because the callback can run inside ShowFileExists.
        code = -1;
        name.clear();
        SFileExistsAsk ask;
        ask.format = "The file “%@” already exists.%@";
        ask.record = record;
        // The bits match the single answer codes: 0x1F is 1+2+4+8+16 and has no resume, while 0x5F
        // adds 64, the code of Resume.
        ask.buttons = buttons;
        sheets = std::make_unique<NWindowSheets>(window.get());
        sheets->ShowFileExists(ask, [this](int c, const std::string& n) {
            code = c;
            name = n;
        });
        // Null when no sheet came up, which is how a test sees that the question was answered
        // without one.
        return dynamic_cast<NQuestionOW*>(PSheetQueue::Current(window.get()));
    }
    // The wait is bounded by rounds, not by time: at most 2000 passes of up to 5 ms each, so a
    // sheet that never ends fails the test instead of hanging it.
    bool Ended()
    {
        for (int i = 0; i < 2000 && code == -1; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return code != -1;
    }

    // Declared before sheets, so it is destroyed after them; sheets is built on a raw pointer to
    // this window.
    std::unique_ptr<QWidget> window;
    std::unique_ptr<NWindowSheets> sheets;
    int code = -1;
    std::string name;
};

TEST_F(FileExistsSheetTest, ShowsBothItemsAndMarksWhatDiffers)
{
    // Only the sizes differ (10 B against 12 B) and the dates are equal, so both size labels must
    // turn red and both date labels must not.
    NQuestionOW* sheet = Show(Record(u"a.txt", u"10 B", u"12 B", u"1.1.26 10:00", u"1.1.26 10:00"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->iMessage->text(), QString("The file “a.txt” already exists."));
    EXPECT_EQ(sheet->iMessage1->text(), QString("On the server:")); // a download: new item remote
    EXPECT_EQ(sheet->iMessage2->text(), QString("On this computer:"));
    EXPECT_TRUE(Red(sheet->iSize1));
    EXPECT_TRUE(Red(sheet->iSize2));
    EXPECT_FALSE(Red(sheet->iDate1));
    EXPECT_FALSE(Red(sheet->iDate2));
    // Unknown sizes can't be compared, so the dash has to take the red mark away as well.
    sheet->SetUndefinedSizes();
    EXPECT_EQ(sheet->iSize1->text(), QString("-"));
    EXPECT_FALSE(Red(sheet->iSize1));
    // Without the resume bit the Resume button is gone.
    EXPECT_FALSE(sheet->iResumeBt->isVisibleTo(sheet));
    QTest::mouseClick(sheet->iSkipBt, Qt::LeftButton);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(code, 8);
}

TEST_F(FileExistsSheetTest, ButtonsAnswerTheirCodesOnceOrForAll)
{
    struct Case {
        int tag;
        bool all;
        int expected;
    };
    // Ticking the box gives each button a second code: Replace 1 becomes 4, Skip 8 becomes 16,
    // Resume 64 becomes 128 and Cancel 2 becomes 79.
    for (const Case c : {Case{NQuestionOW::kReplace, false, 1}, Case{NQuestionOW::kSkip, false, 8},
                         Case{NQuestionOW::kResume, false, 64}, Case{NQuestionOW::kCancel, false, 2},
                         Case{NQuestionOW::kReplace, true, 4}, Case{NQuestionOW::kSkip, true, 16},
                         Case{NQuestionOW::kResume, true, 128}, Case{NQuestionOW::kCancel, true, 79}}) {
        NQuestionOW* sheet = Show(Record(u"a", u"1", u"1", u"d", u"d"), 0x5F);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->iResumeBt->isEnabled());
        sheet->setIApplyAll(c.all);
        EXPECT_EQ(sheet->iNewName->isEnabled(), !c.all); // no renaming for all
        sheet->ButtonPressed(c.tag);
        ASSERT_TRUE(Ended());
        EXPECT_EQ(code, c.expected) << c.tag << (c.all ? " for all" : "");
    }
    // The state of the box is preset in the next sheet.
    NQuestionOW* next = Show(Record(u"a", u"1", u"1", u"d", u"d"));
    ASSERT_NE(next, nullptr);
    // The last row of the table ended with the box ticked, and that is the state found here.
    EXPECT_TRUE(next->iApplyAll());
    next->setIApplyAll(false);
    next->ButtonPressed(NQuestionOW::kSkip);
    ASSERT_TRUE(Ended());
    EXPECT_FALSE(Show(Record(u"a", u"1", u"1", u"d", u"d"))->iApplyAll());
    PSheetQueue::Current(window.get())->reject(); // Escape is Cancel
    ASSERT_TRUE(Ended());
    EXPECT_EQ(code, 2);
}

TEST_F(FileExistsSheetTest, AnEditedNameReplacesUnderTheNewName)
{
    NQuestionOW* sheet = Show(Record(u"a.txt", u"1", u"1", u"d", u"d"));
    ASSERT_NE(sheet, nullptr);
    // Selecting first makes the typed text take the place of the field's content instead of being
    // added to it.
    sheet->iNewName->selectAll();
    QTest::keyClicks(sheet->iNewName, "b.txt");
    EXPECT_EQ(sheet->iReplaceBt->text(), QString("Use New Name"));
    // An empty name cannot be used.
    sheet->iNewName->clear();
    // QLineEdit reports textEdited for key strokes but not for clear(), so the empty name is
    // reached by typing a letter and deleting it.
    QTest::keyClicks(sheet->iNewName, "x");
    QTest::keyClick(sheet->iNewName, Qt::Key_Backspace);
    EXPECT_FALSE(sheet->iReplaceBt->isEnabled());
    // Nor one that leaves the folder.
    for (const char* outside : {"../b.txt", "..", "sub/b.txt"}) {
        sheet->iNewName->selectAll();
        sheet->iNewName->insert(outside);
        EXPECT_FALSE(sheet->iReplaceBt->isEnabled()) << outside;
        // Called directly because a disabled button ignores clicks; the handler itself must refuse
        // the name too.
        sheet->ButtonPressed(NQuestionOW::kReplace);
        EXPECT_EQ(code, -1) << outside; // the sheet stays
    }
    sheet->iNewName->clear();
    // Back to the item's own name: a plain Replace.
    QTest::keyClicks(sheet->iNewName, "a.txt");
    EXPECT_EQ(sheet->iReplaceBt->text(), QString("Replace"));
    sheet->iNewName->selectAll();
    sheet->iNewName->insert(QString::fromUtf8("Grüße.txt")); // typed, beyond ASCII
    QTest::mouseClick(sheet->iReplaceBt, Qt::LeftButton);
    ASSERT_TRUE(Ended());
    // Code 0 is the rename answer, and the only one here that comes with a name, handed over as
    // UTF-8.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(name, "Grüße.txt");
}

// A folder that exists: the answers say what they do (Merge keeps what only
// the existing folder holds), and the sheet follows its window when the
// window gets its place after the sheet opened.
TEST_F(FileExistsSheetTest, AFolderThatExistsOffersMergeOverItsWindow)
{
    window->setGeometry(0, 0, 600, 400);
    // Built by hand because Show has a fixed format and leaves folderItem unset.
    SFileExistsAsk ask;
    ask.format = PLocalization::LookupUTF8("MsgDExistErr");
    ask.record = Record(u"Grüße", u"", u"", u"d", u"d", u"U");
    ask.buttons = 0x1F;
    ask.folderItem = true;
    sheets = std::make_unique<NWindowSheets>(window.get());
    sheets->ShowFileExists(ask, [this](int c, const std::string&) { code = c; });
    auto* sheet = dynamic_cast<NQuestionOW*>(PSheetQueue::Current(window.get()));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->iReplaceBt->text(), QString("Merge"));
    EXPECT_TRUE(sheet->iMessage->text().contains(QString::fromUtf8("“Grüße”")));
    EXPECT_TRUE(sheet->iMessage->text().contains("Merge"));
    EXPECT_TRUE(sheet->iMessage->text().contains("Skip"));
    EXPECT_FALSE(sheet->iMessage->text().contains("Replace"));
    // Ticking and clearing the box may set the button texts anew, and the label must come back as
    // Merge, not as Replace.
    sheet->setIApplyAll(true);
    sheet->setIApplyAll(false);
    EXPECT_EQ(sheet->iReplaceBt->text(), QString("Merge"));
    sheet->iNewName->setText("other");
    // setText does not emit textEdited, so the signal is sent by hand to make the change count as
    // the user's edit.
    emit sheet->iNewName->textEdited("other");
    sheet->iNewName->setText(QString::fromUtf8("Grüße"));
    emit sheet->iNewName->textEdited(QString::fromUtf8("Grüße"));
    EXPECT_EQ(sheet->iReplaceBt->text(), QString("Merge"));

    window->move(150, 150);
    QCoreApplication::processEvents();
    const QRect over = window->frameGeometry();
    const QRect place = sheet->frameGeometry();
    // Centres are compared with 2 pixels to spare, since QRect::center rounds: a frame 600 wide at
    // x 150 has its centre at 449, so 447 to 451 passes.
    EXPECT_LE(std::abs(place.center().x() - over.center().x()), 2) << place.x() << "," << place.y();
    EXPECT_TRUE(over.contains(place.topLeft()));
    QTest::mouseClick(sheet->iReplaceBt, Qt::LeftButton);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(code, 1) << "Merge answers as Replace: the engine copies into the folder";
}

TEST_F(FileExistsSheetTest, AnUnreadableRecordIsAnsweredReplaceWithoutASheet)
{
    EXPECT_EQ(Show(COverwriteRecord{CString(PStringCreate(u"a"))}), nullptr);
    // A record with one entry instead of six gives 4, Replace for all, and it is there without
    // running the event loop.
    EXPECT_EQ(code, 4);
    EXPECT_FALSE(PSheetQueue::HasSheet(window.get()));
}

TEST(FileExistsQuestionTest, DocumentAnswersRenameWithTheNameAndCancelAllWithNo)
{
    DocumentFixture f;
    std::string error;
    f.right.iFtp = CreateClientForProtocol(0, error);
    ASSERT_NE(f.right.iFtp, nullptr) << error;
    ROzoClient* client = f.right.iFtp.get();
    SAskedQuestion question;
    question.code = FtpFileExistErr;
    question.buttons = 0x5F;
    question.hasDetail = true;
    question.record = Record(u"a.txt", u"1", u"2", u"d", u"e", u"U");
    question.text = "a.txt";
    struct Case {
        int code;
        std::string name;
        uint32_t answer;
    };
    // Sheet codes are translated for the client: 0 with a name becomes 47, and 79 becomes 2, the
    // code of a single Cancel. 128 and 8 pass unchanged.
    for (const Case& c : {Case{0, "b.txt", 47}, Case{79, "", 2}, Case{128, "", 128}, Case{8, "", 8}}) {
        f.sheets.existsAnswer = {c.code, c.name};
        // Cleared before each question, or the wait below would end at once on the previous
        // round's answer.
        client->iAnswerReady.Set(false);
        f.doc->ShowFtpClientMessage(&f.right, WENX_PORT_CLIENT, question, client);
        ASSERT_TRUE(f.PumpUntil([&] { return client->iAnswerReady.Get(); }, 5000)) << c.code;
        EXPECT_EQ(client->iAnswer, c.answer);
        // The name is read by its length, so the rounds without a name also prove that "b.txt"
        // from the first one is not reported again.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(client->iAnswerBuf), client->iAnswerLen), c.name);
        EXPECT_EQ(f.doc->WaitingQuestions(), 0u);
    }
    ASSERT_EQ(f.sheets.exists.size(), 4u);
    EXPECT_EQ(f.sheets.exists[0].format, PLocalization::LookupUTF8("MsgFExistErr"));
    EXPECT_FALSE(f.sheets.exists[0].folderItem);
    EXPECT_EQ(f.sheets.exists[0].buttons, 0x5Fu);
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 0);
}

TEST(CopySourceQuestionTest, WithoutASourcePaneTheTargetIsAnsweredNo)
{
    DocumentFixture f;
    std::string error;
    f.right.iFtp = CreateClientForProtocol(0, error);
    ASSERT_NE(f.right.iFtp, nullptr) << error;
    ROzoClient* client = f.right.iFtp.get();
    CFileInfoList items;
    SAskedQuestion question;
    question.code = FtpGetCLT;
    question.hasDetail = true;
    // The question only points to the list, so items has to outlive both rounds.
    question.list = &items;
    // No source pane, then the asking pane itself as its own source.
    for (NDocumentPane* source :
         {static_cast<NDocumentPane*>(nullptr), static_cast<NDocumentPane*>(&f.right)}) {
        f.doc->iSrcPromiseBrowser = source;
        client->iAnswerReady.Set(false);
        f.doc->ShowFtpClientMessage(&f.right, WENX_PORT_CLIENT, question, client);
        // No events are pumped before this check: with no usable source the document must answer
        // within the call itself.
        ASSERT_TRUE(client->iAnswerReady.Get());
        EXPECT_EQ(client->iAnswer, static_cast<uint32_t>(WENX_ANSWER_CANCEL));
        EXPECT_EQ(client->iAnswerLen, 0u);
    }
    EXPECT_EQ(f.doc->WaitingQuestions(), 0u);
}

} // namespace
} // namespace tarvo::test
