// The data inspector: decoding and encoding of byte runs by type, byte
// order and base, the choice of a new row, and the strip itself offscreen
// (pop-ups, the pull-down's title, plus and minus, editing in place).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include "UserDefaults.h"
#include "viewers/hexview/NHexBytes.h"
#include "viewers/hexview/NHexController.h"
#include "viewers/inspector/DataInspectorRepresenter.h"
#include "viewers/inspector/DataInspectorTableView.h"

namespace tarvo::test {
namespace {

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

// Parses hex digits into raw bytes, kept in a std::string because it carries its own length:
// "05A0" gives two bytes, "" gives none, and zero bytes survive.
std::string Bytes(const char* hex)
{
    return QByteArray::fromHex(hex).toStdString();
}

// The two defaults are the values of LE and DEC below, so Row(S) and Row(S, LE, DEC) are equal
// rows. The tests lean on this when they compare whole rows.
DataInspector Row(int type, int endianness = 0, int base = 0)
{
    DataInspector inspector;
    inspector.setType(type);
    inspector.setEndianness(endianness);
    inspector.setNumberBase(base);
    return inspector;
}

// The enumerators count up from kSignedInt and so depend on the order of DataInspector's types.
// They also serve as indexes of the type pop-up, and the new-row test walks the same values with a
// loop from 0 to 6. A type inserted in the middle would shift all that follow it.
enum { S = DataInspector::kSignedInt, U, F, T, SL, UL, B };
constexpr int LE = 0, BE = 1, DEC = 0, HEX = 1;

// One byte run and what it must read as. The hex digits go through Bytes(); editable is compared
// with the negation of the value's isError flag.
struct DecodeCase {
    int type, endianness, base;
    const char* hex;
    const char* text;
    bool editable;
};

TEST(DataInspector, DecodesByteRunsByTypeByteOrderAndBase)
{
    // Some rows worked out: 01020304 read little-endian is 0x04030201, or 67305985, and read
    // big-endian 0x01020304, or 16909060. E58E26 is in groups of seven bits, lowest first: 101 +
    // 14 * 128 + 38 * 16384 = 624485. 8080 has the continuation bit set in its last byte, hence
    // the call for more data, while 0500 ends at its first byte and reports one byte used. The
    // binary text has a space after every byte, the last one included. Type 9 lies outside the
    // enumeration.
    const DecodeCase cases[] = {
        {S, LE, DEC, "FFFF", "-1", true},
        {S, LE, HEX, "FFFF", "0xFFFF", true},
        {U, LE, DEC, "FFFF", "65535", true},
        {S, LE, HEX, "FF", "0xFF", true},
        {U, BE, DEC, "01020304", "16909060", true},
        {U, LE, DEC, "01020304", "67305985", true},
        {S, LE, DEC, "0000000000000080", "-9223372036854775808", true},
        {U, LE, DEC, "010203", "(select a power of 2 bytes)", false},
        {F, LE, DEC, "010203", "(select more data)", false},
        {S, LE, DEC, "", "(select some data)", false},
        {F, LE, DEC, "0000803F", "1", true},
        {F, BE, DEC, "0000803F", "4.60060298822481e-41", true},
        {F, LE, DEC, "000000000000F03F", "1", true},
        {F, BE, DEC, "3FF0000000000000", "1", true},
        // 80-bit extended 1; 9 bytes; binary128 2, -2, infinity and NaN.
        {F, LE, DEC, "0000000000000080FF3F", "1", true},
        {F, LE, DEC, "000000000000C0FF3F", "(select a power of 2 bytes)", false},
        {F, LE, DEC, "00000000000000000000000000000040", "2", true},
        {F, BE, DEC, "C0000000000000000000000000000000", "-2", true},
        {F, LE, DEC, "0000000000000000000000000000FF7F", "inf", true},
        {F, LE, DEC, "0000000000000000000000000080FF7F", "nan", true},
        {T, LE, DEC, "68C3A9", "hé", true},
        {T, LE, DEC, "C328", "(bytes are not valid UTF-8)", false},
        {UL, LE, DEC, "E58E26", "624485 (3 bytes)", false},
        {SL, LE, DEC, "C0BB78", "-123456 (3 bytes)", false},
        {UL, LE, DEC, "8080", "(select more data)", false},
        {UL, LE, DEC, "FFFFFFFF0F", "4294967295 (5 bytes)", false},
        {UL, LE, DEC, "808080808001", "34359738368 (6 bytes)", false},
        {UL, LE, DEC, "0500", "5 (1 bytes)", false},
        {B, LE, DEC, "05A0", "00000101 10100000 ", false},
        {9, LE, DEC, "05", "(internal error)", false},
    };
    for (const DecodeCase& c : cases) {
        // The string needs a name of its own: valueForBytes() gets a bare pointer and a length,
        // and the bytes must live until it returns.
        const std::string bytes = Bytes(c.hex);
        const DataInspectorValue value =
            Row(c.type, c.endianness, c.base)
                .valueForBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(value.text.toStdString(), c.text) << c.hex << " type " << c.type;
        EXPECT_EQ(value.isError, !c.editable) << c.hex << " type " << c.type;
    }
}

TEST(DataInspector, SelectionsThatCannotBeDecodedGiveHints)
{
    NHexController controller;
    // 0x01 is valid UTF-8 by itself, so in this test a refusal comes from the shape or length of
    // the selection and not from what the bytes hold.
    controller.setByteArray(NHexBytes::FromBytes(std::string(200, '\x01')));
    // A null text stands for a selection that must decode. The lengths sit on both sides of a
    // limit: 128 and 129 bytes for text, 24 and 25 for binary. Three bytes get different hints as
    // an integer and as a floating-point number.
    struct Case {
        std::vector<HFRange> ranges;
        int type;
        const char* text;
    } cases[] = {
        {{{0, 1}, {4, 1}}, T, "(select a contiguous range)"},
        {{{0, 0}}, B, "(select some data)"},
        {{{0, 129}}, T, "(select less data)"},
        {{{0, 128}}, T, nullptr},
        {{{0, 17}}, S, "(select less data)"},
        {{{0, 17}}, F, "(select less data)"},
        {{{0, 25}}, B, "(select less data)"},
        {{{0, 24}}, B, nullptr},
        {{{0, 3}}, S, "(select a power of 2 bytes)"},
        {{{0, 3}}, F, "(select more data)"},
    };
    for (const Case& c : cases) {
        const DataInspectorValue value = Row(c.type).valueForController(&controller, c.ranges);
        if (c.text) {
            EXPECT_EQ(value.text.toStdString(), c.text) << c.ranges.front().length;
            // A hint has to carry the error flag too, the flag that the decoding test treats as
            // the opposite of editable.
            EXPECT_TRUE(value.isHint && value.isError);
        } else {
            // What the bytes decode to is left unchecked here; the text is printed if the
            // selection is refused after all.
            EXPECT_FALSE(value.isHint) << value.text.toStdString();
        }
    }
}

// count is the number of bytes that the text has to fill, and also how many bytes of the output
// are compared with hex.
struct EncodeCase {
    int type, endianness, base;
    const char* text;
    size_t count;
    const char* hex; // nullptr: refused
};

TEST(DataInspector, EncodesEditedTextsOrRefusesThem)
{
    // -32768 in two bytes is 0x8000, so little-endian gives 00 80. In decimal mode a leading 0x
    // means hexadecimal and a leading 0 octal, which makes "010" 8. Parsing stops at the first
    // character that does not fit: "12abc" is 12, or 0C, but "x" has no digit at all and is
    // refused. Unsigned rows take negative numbers down to the signed minimum, so "-1" is FF while
    // "-2147483649" is one too low for four bytes. Text shorter than the selection is filled up
    // with zero bytes: "a" into two gives 61 00.
    const EncodeCase cases[] = {
        {S, LE, DEC, "-1", 1, "FF"},
        {U, LE, DEC, "-1", 1, "FF"},
        {U, LE, DEC, "255", 1, "FF"},
        {S, LE, DEC, "256", 1, nullptr},
        {S, LE, DEC, "-129", 1, nullptr},
        {S, LE, DEC, "-32768", 2, "0080"},
        {U, LE, DEC, "65536", 2, nullptr},
        {U, BE, DEC, "0x0102", 2, "0102"},
        {U, LE, DEC, "0x0102", 2, "0201"},
        {U, LE, DEC, "010", 1, "08"},
        {U, LE, DEC, "12abc", 1, "0C"},
        {U, LE, DEC, "4294967295", 4, "FFFFFFFF"},
        {U, LE, DEC, "-2147483649", 4, nullptr},
        {U, LE, DEC, "18446744073709551615", 8, "FFFFFFFFFFFFFFFF"},
        {U, LE, DEC, "18446744073709551616", 8, nullptr},
        {U, LE, DEC, "5", 3, nullptr},
        {U, LE, DEC, "x", 1, nullptr},
        {U, LE, HEX, "1G", 1, "01"},
        {U, LE, HEX, "0xff", 1, "FF"},
        {U, LE, HEX, "G", 1, nullptr},
        {U, BE, HEX, "ABCD", 2, "ABCD"},
        {F, LE, DEC, "1", 4, "0000803F"},
        {F, BE, DEC, "1", 4, "3F800000"},
        {F, LE, DEC, "1", 8, "000000000000F03F"},
        {F, LE, DEC, "1", 10, "0000000000000080FF3F"},
        {F, LE, DEC, "-2", 16, "000000000000000000000000000000C0"},
        {F, LE, DEC, "1e999", 8, nullptr},
        {F, LE, DEC, "one", 4, nullptr},
        {F, LE, DEC, "1", 2, nullptr},
        {T, LE, DEC, "a", 2, "6100"},
        {T, LE, DEC, "abc", 2, nullptr},
        {T, LE, DEC, "hé", 3, "68C3A9"},
        {T, LE, DEC, "hé", 2, nullptr},
        {SL, LE, DEC, "5", 1, nullptr},
        {B, LE, DEC, "00000101", 1, nullptr},
    };
    for (const EncodeCase& c : cases) {
        const DataInspector row = Row(c.type, c.endianness, c.base);
        const QString text = QString::fromUtf8(c.text);
        // The widest count in the table is 16, so 128 bytes leave ample room for every case.
        uint8_t out[128] = {};
        const bool accepted = row.acceptStringValue(text, c.count, out);
        // With a null output the call is a trial run. It must give the same verdict as the call
        // that writes, or a text could pass the check and then fail to be stored.
        EXPECT_EQ(row.acceptStringValue(text, c.count, nullptr), accepted) << c.text;
        // A wrong verdict ends the whole test here, since comparing the output bytes would then
        // mean nothing.
        ASSERT_EQ(accepted, c.hex != nullptr) << c.text << " into " << c.count;
        if (c.hex) {
            EXPECT_EQ(
                QByteArray(reinterpret_cast<char*>(out), qsizetype(c.count)).toHex().toUpper().toStdString(),
                c.hex)
                << c.text;
        }
    }
    // The trailing U+0000 characters that do not fit are dropped.
    const QString nulls = QStringLiteral("ab") + QChar(0) + QChar(0);
    // Just two bytes for a text of four characters: the accepted call has to drop both trailing
    // nulls to stay inside the buffer.
    uint8_t out[2];
    EXPECT_TRUE(Row(T).acceptStringValue(nulls, 2, out));
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 'b');
    // With a "c" behind them the nulls are no longer trailing. Dropping them would lose the
    // letter, so the text is refused.
    EXPECT_FALSE(Row(T).acceptStringValue(nulls + QStringLiteral("c"), 2, nullptr));
}

TEST(DataInspector, ANewRowTakesATypeAndByteOrderNotShownYet)
{
    // The rows already on show and the row that must be proposed next to them.
    struct Case {
        std::vector<DataInspector> shown;
        DataInspector expected;
    };
    std::vector<DataInspector> allLittle, allFourteen;
    // Builds one list with the seven types in little-endian order and one with all fourteen pairs
    // of type and byte order.
    for (int type = 0; type < 7; ++type) {
        allLittle.push_back(Row(type, LE));
        allFourteen.push_back(Row(type, LE));
        allFourteen.push_back(Row(type, BE));
    }
    // With signed and unsigned little-endian shown, the next type in the same order is floating
    // point. Once the seven little-endian rows are used up, the choice moves on to signed
    // big-endian, and with all fourteen taken it falls back to signed little-endian. The base
    // plays no part: the unsigned big-endian row counts as shown although it is hexadecimal.
    const Case cases[] = {
        {{}, Row(S, LE)},
        {{Row(S, LE), Row(U, LE)}, Row(F, LE)},
        {allLittle, Row(S, BE)},
        {{Row(S, BE), Row(U, BE, HEX)}, Row(F, BE)},
        {{Row(S, LE), Row(S, BE)}, Row(U, LE)},
        {allFourteen, Row(S, LE)},
    };
    for (const Case& c : cases) {
        const DataInspector added = DataInspector::dataInspectorSupplementing(c.shown);
        EXPECT_EQ(added, c.expected) << c.shown.size() << " rows: got type " << added.type() << " order "
                                     << added.endianness();
    }
}

TEST(DataInspector, PropertyListsRoundTripAndMissingKeysAreZero)
{
    // Type, order and base all differ from those of a default row, so a key lost on the way out or
    // back would show up in the comparison.
    const DataInspector row = Row(F, BE, HEX);
    DataInspector back;
    back.setPropertyListRepresentation(row.propertyListRepresentation());
    EXPECT_EQ(back, row);
    // The hash is the byte order times 256 plus the type. The base is left out, so two rows that
    // differ in nothing else share a hash and yet are unequal.
    EXPECT_EQ(back.hash(), size_t(BE * 256 + F));
    // back still holds a big-endian, hexadecimal, floating-point row. The dictionary names the
    // order alone, so the type and base must be reset and not kept from before.
    back.setPropertyListRepresentation(
        PropertyValue::MakeDictionary({{"Endianness", PropertyValue::Integer(1)}}));
    EXPECT_EQ(back, Row(S, BE, DEC));
}

// Gives every test cleared defaults and a controller with eight known bytes. The strips are locals
// of the tests and are destroyed before the controller they were added to.
class InspectorStrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults are shared by the whole process and strips take their rows from them, so
        // rows stored by an earlier test would change the starting point of this one.
        UserDefaults& defaults = UserDefaults::Standard();
        for (const auto& [key, value] : defaults.Stored())
            defaults.Remove(key);
        controller.setUndoManager(&undo);
        // The layout the tests select from: FFFF at 0 is -1 as a signed integer, 0000803F at 2 is
        // the little-endian float 1, and offsets 6 and 7 hold the single bytes 1 and 2.
        controller.setByteArray(NHexBytes::FromBytes(Bytes("FFFF0000803F0102")));
    }
    // A strip attached to the controller, its view made.
    std::unique_ptr<DataInspectorRepresenter> Strip()
    {
        auto strip = std::make_unique<DataInspectorRepresenter>();
        // The controller is handed a plain pointer; the caller owns the strip through the returned
        // unique_ptr.
        controller.addRepresenter(strip.get());
        strip->view()->resize(600, 100);
        return strip;
    }
    // Works for the value column, whose cells are plain table items. The pop-ups and buttons are
    // widgets set into the table and are reached through Cell().
    QString ValueText(DataInspectorRepresenter& strip, int row) const
    {
        return strip.table()->item(row, DataInspectorRepresenter::kValueColumn)->text();
    }
    QWidget* Cell(DataInspectorRepresenter& strip, int row, int column) const
    {
        return strip.table()->cellWidget(row, column);
    }
    // Gives the whole data as upper-case hex, the same form that Bytes() takes in SetUp(), so
    // edits can be checked against a literal.
    std::string Contents()
    {
        std::string bytes(controller.contentsLength(), '\0');
        controller.copyBytes(reinterpret_cast<uint8_t*>(bytes.data()), {0, bytes.size()});
        return QByteArray::fromStdString(bytes).toHex().toUpper().toStdString();
    }
    // Declared before the controller and therefore destroyed after it, because the controller
    // keeps a pointer to this stack.
    QUndoStack undo;
    NHexController controller;
};

TEST_F(InspectorStrip, RowsComeFromTheDefaultsAndTheirPopUpsChangeThem)
{
    auto first = Strip();
    // With nothing stored, a strip starts with one default row.
    ASSERT_EQ(first->rowCount(), 1);
    EXPECT_EQ(first->inspectors().front(), DataInspector());
    controller.setSelectedRanges({{0, 2}});
    EXPECT_EQ(ValueText(*first, 0), "-1");

    // The pull-down: le, be, a separator, dec, hex; its title names the choices.
    auto* subtype = static_cast<QToolButton*>(Cell(*first, 0, DataInspectorRepresenter::kSubtypeColumn));
    EXPECT_EQ(subtype->text(), "le, dec");
    QList<QAction*> items = subtype->menu()->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items[2]->isSeparator());
    // The separator takes index 2, which puts decimal at 3 and hexadecimal at 4.
    items[4]->trigger(); // hexadecimal
    EXPECT_EQ(subtype->text(), "le, hex");
    EXPECT_EQ(ValueText(*first, 0), "0xFFFF");
    // Order and base are two independent choices, so one item in each group stays checked.
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[4]->isChecked());

    // The type pop-up: a floating-point row has no base, UTF-8 neither order.
    auto* type = static_cast<QComboBox*>(Cell(*first, 0, DataInspectorRepresenter::kTypeColumn));
    ASSERT_EQ(type->count(), 7);
    type->setCurrentIndex(F);
    // setCurrentIndex() does not send activated(), which Qt keeps for choices made by the user, so
    // the test sends it by hand.
    emit type->activated(F);
    EXPECT_EQ(subtype->text(), "le");
    EXPECT_FALSE(items[3]->isEnabled());
    controller.setSelectedRanges({{2, 4}});
    EXPECT_EQ(ValueText(*first, 0), "1");
    // The pop-up's current index is still F here; the new type comes from the argument of the
    // signal.
    emit type->activated(T);
    EXPECT_EQ(subtype->text(), "");
    EXPECT_FALSE(subtype->isEnabled());

    // The type change alone is not stored; the base change before it was.
    auto second = Strip();
    ASSERT_EQ(second->rowCount(), 1);
    // The stored row has the hexadecimal base from the menu but still the signed type, although
    // the first strip now shows UTF-8.
    EXPECT_EQ(second->inspectors().front(), Row(S, LE, HEX));
    EXPECT_EQ(second->objectValue("inspector_type", 0).toInt(), S);
    EXPECT_FALSE(second->objectValue("inspector_subtype", 0).isValid());
    EXPECT_EQ(second->objectValue("add_button", 0).toInt(), 1);
    EXPECT_FALSE(second->objectValue("bogus", 0).isValid());

    // The archive keeps the rows under "HFInspectors"; another archive leaves them.
    second->addRow(0);
    // This strip is not attached to a controller; archiving concerns the rows alone.
    DataInspectorRepresenter restored;
    restored.unarchive(second->archive());
    EXPECT_EQ(restored.inspectors(), second->inspectors());
    restored.unarchive(PropertyValue::MakeDictionary({{"Other", PropertyValue::Integer(1)}}));
    EXPECT_EQ(restored.inspectors(), second->inspectors());
}

TEST_F(InspectorStrip, PlusAddsAfterItsRowAndMinusKeepsTheLastRow)
{
    auto strip = Strip();
    // The first signal reports the height after a change in the number of rows, the second a minus
    // pressed on the last remaining row.
    QSignalSpy heights(strip.get(), &DataInspectorRepresenter::dataInspectorDidChangeRowCount);
    QSignalSpy deleted(strip.get(), &DataInspectorRepresenter::dataInspectorDidDeleteAllRows);
    // Both clicks hit the plus of row 0. The first puts unsigned behind signed; the second puts
    // floating point in the same place and pushes unsigned down to row 2.
    QTest::mouseClick(Cell(*strip, 0, DataInspectorRepresenter::kAddColumn), Qt::LeftButton);
    QTest::mouseClick(Cell(*strip, 0, DataInspectorRepresenter::kAddColumn), Qt::LeftButton);
    ASSERT_EQ(strip->rowCount(), 3);
    // Signed, then the second new row (floating point) after the first, then unsigned.
    EXPECT_EQ(strip->inspectors()[0], Row(S));
    EXPECT_EQ(strip->inspectors()[1], Row(F));
    EXPECT_EQ(strip->inspectors()[2], Row(U));
    ASSERT_EQ(heights.size(), 2);
    EXPECT_GT(heights[1][0].toDouble(), heights[0][0].toDouble());
    EXPECT_EQ(UserDefaults::Standard().Array("DataInspectorDefaults").size(), 3u);

    // Removing row 1 takes out floating point, and row 0 is then signed, which leaves unsigned.
    QTest::mouseClick(Cell(*strip, 1, DataInspectorRepresenter::kSubtractColumn), Qt::LeftButton);
    QTest::mouseClick(Cell(*strip, 0, DataInspectorRepresenter::kSubtractColumn), Qt::LeftButton);
    ASSERT_EQ(strip->rowCount(), 1);
    EXPECT_EQ(strip->inspectors()[0], Row(U));
    EXPECT_EQ(deleted.size(), 0);
    // Minus on a single row removes nothing and sends the signal instead, so the owner of the
    // strip can react.
    QTest::mouseClick(Cell(*strip, 0, DataInspectorRepresenter::kSubtractColumn), Qt::LeftButton);
    EXPECT_EQ(strip->rowCount(), 1);
    EXPECT_EQ(deleted.size(), 1);

    // A stored empty list gives a strip without rows.
    UserDefaults::Standard().Set("DataInspectorDefaults", PropertyValue::MakeArray());
    EXPECT_EQ(DataInspectorRepresenter().rowCount(), 0);
    // The glyphs: a cross of two-pixel strokes and a minus.
    const QImage plus = DataInspectorPlusMinusButtonCell::Glyph("+");
    const QImage minus = DataInspectorPlusMinusButtonCell::Glyph("-");
    // The point (3, 0) lies on the upright stroke of the plus, where the minus is transparent; (0,
    // 4) lies on the minus's level stroke.
    EXPECT_EQ(plus.pixelColor(3, 0), QColor(115, 115, 115));
    EXPECT_EQ(minus.pixelColor(3, 0).alpha(), 0);
    EXPECT_EQ(minus.pixelColor(0, 4), QColor(115, 115, 115));
}

TEST_F(InspectorStrip, ValuesAreEditedInPlaceAsUndoableEdits)
{
    auto strip = Strip();
    controller.setSelectedRanges({{6, 1}});
    EXPECT_EQ(ValueText(*strip, 0), "1");
    // A refused text keeps the editor open; an accepted one writes the byte.
    EXPECT_FALSE(strip->textShouldEndEditing(0, "256"));
    // Asking changes no bytes: the contents are still the original ones when they are compared
    // after the refused 256 below.
    EXPECT_TRUE(strip->textShouldEndEditing(0, "-1"));
    strip->doubleClickedTable(0, DataInspectorRepresenter::kValueColumn);
    // A QPointer turns null once the editor is deleted, which is how the test tells a closed
    // editor from one left open.
    QPointer<QLineEdit> editor = strip->table()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The delegate commits and closes queued, and deletes the editor later.
    const auto settle = [] {
        QApplication::processEvents();
        // processEvents() does not deliver deferred deletions when no event loop is running.
        // Without this call the closed editor would still exist and the null check below would
        // fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Selecting everything makes the typed characters replace the old text instead of adding to
    // it.
    editor->selectAll();
    QTest::keyClicks(editor, "256");
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(Contents(), "FFFF0000803F0102");
    editor->selectAll();
    QTest::keyClicks(editor, "-1");
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(Contents(), "FFFF0000803FFF02");
    // The edited byte stays selected, so the row goes on showing it and can be edited again.
    EXPECT_EQ(controller.selectedRanges(), (std::vector<HFRange>{{6, 1}}));
    EXPECT_EQ(ValueText(*strip, 0), "-1");
    // The edit is a single step on the undo stack; one undo brings back the old byte.
    undo.undo();
    EXPECT_EQ(Contents(), "FFFF0000803F0102");

    // Several ranges, or a longer one: nothing to edit.
    controller.setSelectedRanges({{0, 1}, {3, 1}});
    // -1 reports that there is no selection to edit, which is distinct from a count of bytes.
    EXPECT_EQ(strip->selectedByteCountForEditing(), -1);
    EXPECT_FALSE(strip->textShouldEndEditing(0, "1"));
    // This call skips textShouldEndEditing(), so storing a value has to make its own check of the
    // selection.
    strip->setObjectValue("1", "inspected_value", 0);
    EXPECT_EQ(Contents(), "FFFF0000803F0102");
    // One range this time, but a signed row cannot fill three bytes, and so the text is not
    // written.
    controller.setSelectedRanges({{0, 3}});
    EXPECT_EQ(ValueText(*strip, 0), "(select a power of 2 bytes)");
    strip->setObjectValue("1", "inspected_value", 0);
    EXPECT_EQ(Contents(), "FFFF0000803F0102");
}

} // namespace
} // namespace tarvo::test
