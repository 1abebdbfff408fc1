// The permission editor offscreen over the "Permissions" form: modes shown
// as boxes and text, typed texts (refused ones turn the field red), several
// items with mixed boxes, and the sheet's OK that refuses a bad mode.
#include "NPermService.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest/QTest>

#include <memory>
#include <string>

#include "NPermissions.h"
#include "ui_Permissions.h"

namespace {

// Widgets need a QApplication, and a process may have just one, so an existing instance is kept.
// argc and argv are static because QApplication holds on to them for as long as it lives.
void EnsureApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_localtools";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
}

// The boxes as nine letters by tag: 'x' on, '-' off, '?' mixed.
std::string Boxes(const NPermService& perm)
{
    std::string out;
    // The tags run from the owner's read bit to the others' execute bit, so tag 0 is 0400 and tag
    // 8 is 0001. Mode 0754 reads "xxx", "x-x", "x--".
    for (int tag = 0; tag < 9; ++tag) {
        const QCheckBox* box = perm.Box(tag);
        if (!box) return "missing box";
        const Qt::CheckState state = box->checkState();
        out += state == Qt::PartiallyChecked ? '?' : (state == Qt::Checked ? 'x' : '-');
    }
    return out;
}

// A click on a box's indicator, where a person clicks.
void Click(QCheckBox* box)
{
    QStyleOptionButton option;
    // The style works out the indicator's place from the option, so the box's own size and state
    // must be copied into it first.
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// Gives each test a window and a sheet set to mode 0. The sheet is deleted in TearDown, before the
// iWindow member it was built with is destroyed.
class PermEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        iWindow = std::make_unique<QWidget>();
        iWindow->resize(400, 300);
        iWindow->show();
        iSheet = new NPermissions(iWindow.get());
        iSheet->SetPermissions(0);
    }
    void TearDown() override { delete iSheet; }
    NPermService& Perm() { return *iSheet->iPerm; }
    void Type(const QString& text)
    {
        // Typed over the whole text, as a person would.
        iSheet->iUmask->selectAll();
        // keyClicks with an empty text sends no key at all, so the selected text has to be deleted
        // with Backspace.
        if (text.isEmpty())
            QTest::keyClick(iSheet->iUmask, Qt::Key_Backspace);
        else
            QTest::keyClicks(iSheet->iUmask, text);
    }
    static bool IsRed(const QLineEdit* field)
    {
        return field->palette().color(QPalette::Base) == QColor(Qt::red);
    }

    std::unique_ptr<QWidget> iWindow;
    NPermissions* iSheet = nullptr;
};

TEST_F(PermEditor, OneModeShowsItsNineBits)
{
    // The returned mode keeps nine bits, so 04755 comes back as 0755. The text is padded to three
    // digits: 05 becomes "005".
    const struct {
        int mode;
        const char* boxes;
        const char* text;
    } cases[] = {
        {0754, "xxxx-xx--", "754"}, {05, "------x-x", "005"},    {0, "---------", "000"},
        {0777, "xxxxxxxxx", "777"}, {04755, "xxxx-xx-x", "755"}, // bits above the nine are not shown
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Perm().ConvertPermCodeToButtons(c.mode, true), c.mode & 0777) << c.text;
        EXPECT_EQ(Boxes(Perm()), c.boxes) << c.text;
        EXPECT_EQ(iSheet->iUmask->text().toStdString(), c.text);
        EXPECT_FALSE(IsRed(iSheet->iUmask)) << c.text;
    }
    // Without the text flag the field keeps what it had.
    Perm().ConvertPermCodeToButtons(0700, false);
    EXPECT_EQ(Boxes(Perm()), "xxx------");
    // "755" was left by the last case of the loop, while the boxes already show 0700.
    EXPECT_EQ(iSheet->iUmask->text(), "755");
}

TEST_F(PermEditor, TypedTextSetsTheBoxes)
{
    // The text is read as octal, and the field turns red unless all of it is a number from 0 to
    // 07777. Red does not stop the boxes from following: "64x" still shows 064. "10000" shows no
    // box because its low nine bits are 0, and the negative "-5" shows none either. " 7" has the
    // value 7 but is red for its leading space.
    const struct {
        const char* typed;
        long value;
        bool red;
        const char* boxes;
    } cases[] = {
        {"644", 0644, false, "xx-x--x--"},   {"64x", 064, true, "---xx-x--"}, // the leading digits count
        {"", 0, true, "---------"},          {"0640", 0640, false, "xx-x-----"},
        {"7777", 07777, false, "xxxxxxxxx"}, {"10000", 010000, true, "---------"}, // above 07777
        {"-5", -5, true, "---------"},       {" 7", 07, true, "------xxx"},
        {"9", 0, true, "---------"},
    };
    for (const auto& c : cases) {
        Type(c.typed);
        EXPECT_EQ(Boxes(Perm()), c.boxes) << c.typed;
        EXPECT_EQ(iSheet->iUmask->text(), c.typed); // typing never rewrites the text
        EXPECT_EQ(Perm().GetPermValue(), c.value) << c.typed;
        EXPECT_EQ(IsRed(iSheet->iUmask), c.red) << c.typed;
        EXPECT_EQ(Perm().IsFieldRed(), c.red) << c.typed;
    }
}

TEST_F(PermEditor, ClickedBoxesWriteTheText)
{
    // The sheet is shown so that the boxes have their places on screen before they are clicked.
    iSheet->show();
    Perm().ConvertPermCodeToButtons(0644, true);
    // Tag 2 is the owner's execute bit, 0100, which makes 0644 into 0744. Tag 6, clicked next, is
    // the others' read bit, 0004, and takes it to 0740.
    Click(Perm().Box(2));
    EXPECT_EQ(iSheet->iUmask->text(), "744");
    Click(Perm().Box(6));
    EXPECT_EQ(iSheet->iUmask->text(), "740");
    EXPECT_EQ(Boxes(Perm()), "xxxx-----");
}

TEST_F(PermEditor, SeveralItemsShowMixedBoxesAndKeepTheirBits)
{
    // A bit in inAll is set in every item, one in inAny in at least one. In both it shows on, in
    // neither off, in inAny alone mixed. The modes 0644, 0600 and 0640 give 0600 and 0644, so 0040
    // and 0004 are mixed: tags 3 and 6. inAll must start with all bits on, or the AND would stay
    // 0.
    const auto fold = [](std::initializer_list<uint16_t> modes, uint16_t& inAll, uint16_t& inAny) {
        inAll = 0xFFFF;
        inAny = 0;
        for (uint16_t mode : modes) {
            inAll &= mode;
            inAny |= mode;
        }
    };
    const struct {
        std::initializer_list<uint16_t> modes;
        const char* boxes;
        const char* text;
    } cases[] = {
        {{0644, 0600, 0640}, "xx-?--?--", "600"},
        {{04755, 0755}, "xxxx-xx-x", "755"},
        {{0700, 0070, 0007}, "?????????", "000"},
    };
    for (const auto& c : cases) {
        uint16_t inAll = 0, inAny = 0;
        fold(c.modes, inAll, inAny);
        Perm().ConvertPermCodeToButtons(inAll, inAny, true);
        EXPECT_EQ(Boxes(Perm()), c.boxes) << c.text;
        EXPECT_EQ(iSheet->iUmask->text().toStdString(), c.text);
        // Untouched boxes change no item, bits above the nine included.
        uint16_t set = 0, keep = 0;
        // The pair is applied to each item as (mode | set) & keep. A box that is on puts its bit
        // into set, one that is off takes it out of keep, and a mixed one does neither.
        Perm().GetPermValueSet(&set, &keep);
        for (uint16_t mode : c.modes)
            EXPECT_EQ(static_cast<uint16_t>((mode | set) & keep), mode) << c.text;
    }

    // Turning a mixed box on sets its bit in every item; turning one off
    // clears it; the remaining mixed box still leaves each item alone.
    Perm().ConvertPermCodeToButtons(0600, 0644, true);
    // Tag 3 is 0040 and tag 0 is 0400, so of the first values 0600 and 0644 the boxes now hold
    // 0200 and 0040 on, with 0004 still mixed.
    Perm().Box(3)->setCheckState(Qt::Checked);
    Perm().Box(0)->setCheckState(Qt::Unchecked);
    uint16_t set = 0, keep = 0;
    Perm().GetPermValueSet(&set, &keep);
    EXPECT_EQ(set, 0240);
    EXPECT_EQ(static_cast<uint16_t>((0644 | set) & keep), 0244);
    // 04600 | 0240 is 04640, and keep then removes 0400. The bit 04000 stays because no box stands
    // for it, and 0004 is not added because its box is mixed.
    EXPECT_EQ(static_cast<uint16_t>((04600 | set) & keep), 04240);
    // A mixed box clicked by the user becomes on, and the text follows.
    iSheet->show();
    Click(Perm().Box(6));
    EXPECT_EQ(Perm().Box(6)->checkState(), Qt::Checked);
    Perm().GetPermValueSet(&set, &keep);
    EXPECT_EQ(set, 0244);
    EXPECT_EQ(iSheet->iUmask->text(), "244");
}

TEST_F(PermEditor, ReverseBoxesMeanClearBits)
{
    // A second service works on the sheet's own boxes and field, this time with the reverse flag.
    // A box that is on now means a cleared bit: 0750 lacks 0020 and 0007, so tags 4, 6, 7 and 8
    // are on. set and keep still speak of the mode's bits and not of the boxes.
    NPermService perm;
    perm.Init(iSheet->iMatrix, iSheet->iUmask, nullptr, nullptr, true);
    perm.ConvertPermCodeToButtons(0750, true);
    EXPECT_EQ(Boxes(perm), "----x-xxx");
    uint16_t set = 0, keep = 0;
    perm.GetPermValueSet(&set, &keep);
    EXPECT_EQ(set, 0750);
    EXPECT_EQ(keep, static_cast<uint16_t>(0xFFFF & ~0027));
}

TEST_F(PermEditor, SheetRefusesAModeAboveTheTwelveBits)
{
    // The callback gets the sheet's result, 1 for OK, so a code of 0 means the sheet has not
    // ended.
    int code = 0;
    iSheet->SetPermissions(0644);
    iSheet->Begin(iWindow.get(), [&code](int c) { code = c; });
    QPushButton* ok = iSheet->Form()->iOK;
    const struct {
        // "77777777777" needs 33 bits, so it also checks that a number too large for 32 bits is
        // refused and not cut down to a smaller one.
        const char* typed;
        bool refused;
    } refusals[] = {{"10000", true}, {"77777777777", true}, {"", true}, {"64x", true}, {"-1", true}};
    for (const auto& c : refusals) {
        // A refused OK leaves the sheet in use and iPermission empty, which lets the same sheet
        // take the next text and at last a good one.
        Type(c.typed);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(code, 0) << c.typed;
        EXPECT_TRUE(iSheet->iPermission.empty()) << c.typed;
        EXPECT_TRUE(IsRed(iSheet->iUmask)) << c.typed;
    }
    Type("7755");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(code, 1);
    // The digit above the nine permission bits is kept when it is not 0, although no box shows it.
    EXPECT_EQ(iSheet->iPermission, "7755");
}

TEST_F(PermEditor, SheetWritesThreeDigitsOnOkAndNothingOnCancel)
{
    // OK writes at least three digits: "5" is padded to "005", and "0640" loses its leading zero.
    // Cancel reports 2 and leaves iPermission empty whatever was typed.
    const struct {
        bool cancel;
        const char* typed;
        int code;
        const char* permission;
    } cases[] = {
        {false, "5", 1, "005"},
        {false, "0640", 1, "640"},
        {true, "700", 2, ""},
    };
    for (const auto& c : cases) {
        // OK and Cancel both end a sheet, so each case builds its own. It is deleted before code
        // goes out of scope, as the callback refers to that variable.
        auto* sheet = new NPermissions(iWindow.get());
        int code = 0;
        sheet->SetPermissions(0644);
        sheet->Begin(iWindow.get(), [&code](int got) { code = got; });
        // The field already holds the text for 0644, and typing would add to it.
        sheet->iUmask->clear();
        QTest::keyClicks(sheet->iUmask, c.typed);
        QTest::mouseClick(c.cancel ? sheet->Form()->iCancel : sheet->Form()->iOK, Qt::LeftButton);
        EXPECT_EQ(code, c.code) << c.typed;
        EXPECT_EQ(sheet->iPermission, c.permission) << c.typed;
        delete sheet;
    }
}

} // namespace
