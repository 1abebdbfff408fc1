// The hex view's controller and strips over real files: edits of a 1 MiB
// file with undo, a sparse 5 GiB file opened at once and shown at its end,
// the scroller past an int's range, a file that shrank on disk, and typing
// into the columns in each edit mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <vector>

#include "PeerUtil.h"
#include "UserDefaults.h"
#include "viewers/FileDataDocument.h"
#include "viewers/hexview/NHexBytes.h"
#include "viewers/hexview/NHexController.h"
#include "viewers/hexview/NHexTextRepresenter.h"
#include "viewers/hexview/NStatusBarRepresenter.h"
#include "viewers/hexview/NStringEncodingTextRepresenter.h"
#include "viewers/hexview/NVerticalScrollerRepresenter.h"

namespace tarvo::test {
namespace {

// Copies the whole document into memory, so call it on small documents. The string starts out
// zeroed and the count returned by copyBytes is dropped: a short read shows up as a mismatch in
// the caller's comparison.
std::string Contents(NHexController& c)
{
    std::string bytes(c.contentsLength(), '\0');
    c.copyBytes(reinterpret_cast<uint8_t*>(bytes.data()), {0, bytes.size()});
    return bytes;
}

class HexController : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        // Stored defaults outlive a test, and a leftover edit mode would change what a new
        // document does, so each test starts with none.
        UserDefaults& defaults = tarvo::foundation::UserDefaults::Standard();
        for (const auto& [key, value] : defaults.Stored())
            defaults.Remove(key);
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string file = dir.File(name);
        // The stream is a temporary, destroyed at the end of this statement. The bytes are
        // therefore flushed and the file closed before the caller opens the path.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    using UserDefaults = tarvo::foundation::UserDefaults;
    TempDir dir{"tarvo-hexctl"};
};

// Applies each random edit both to the controller and to a plain string, then compares the two.
// The loop checks just return values, so a divergence in content surfaces at the comparison after
// it, not at the step that caused it.
TEST_F(HexController, EditsOfAMegabyteFileMatchTheirModelAndUndoBackToTheFile)
{
    // The fixed seed gives the same edits on each run, so a failure can be repeated. Adding or
    // removing a draw changes all the edits after it.
    std::mt19937 random(37);
    std::string model(1 << 20, '\0');
    for (char& b : model)
        b = char(random());
    const std::string original = model;
    std::string error;
    NHexController c;
    QUndoStack undo;
    c.setUndoManager(&undo);
    c.setByteArray(NHexBytes::FromFile(Write("mib.bin", model), &error, nullptr));
    ASSERT_EQ(c.contentsLength(), model.size());
    for (int i = 0; i < 2000; ++i) {
        // The modulus is size + 1 so that the position just past the last byte can be drawn too.
        const uint64_t at = random() % (model.size() + 1);
        const int kind = random() % 4;
        c.setSelectedRanges({{at, 0}});
        const char byte = char(random());
        if (kind == 0) { // overwrite one byte
            c.setEditMode(kHexOverwriteMode);
            const bool done = c.insertData(std::string(1, byte));
            // At the very end there is no byte to overwrite: insertData must return false and the
            // document must not grow.
            EXPECT_EQ(done, at < model.size());
            if (at < model.size()) model[at] = byte;
        } else if (kind == 1) { // insert
            c.setEditMode(kHexInsertMode);
            ASSERT_TRUE(c.insertData(std::string(2, byte)));
            model.insert(at, 2, byte);
        } else if (kind == 2) { // delete a selected range
            c.setEditMode(kHexInsertMode);
            // Cuts the length at the end of the data: with 100 bytes, at = 80 and a draw of 37, it
            // is min(37, 20) = 20. The subtraction cannot wrap because at never exceeds the size.
            // A length of 0 is possible, and deleteSelection must then return false.
            const uint64_t length = std::min<uint64_t>(random() % 50, model.size() - at);
            c.setSelectedRanges({{at, length}});
            EXPECT_EQ(c.deleteSelection(), length > 0);
            model.erase(at, length);
        } else { // backspace
            c.setEditMode(kHexInsertMode);
            EXPECT_EQ(c.deleteBackward(), at > 0);
            if (at > 0) model.erase(at - 1, 1);
        }
    }
    EXPECT_EQ(Contents(c), model);
    // Read-only refuses every edit.
    c.setEditMode(kHexReadOnlyMode);
    // Five bytes are selected so that deleteSelection has something to delete; its refusal then
    // comes from the mode, not from an empty selection.
    c.setSelectedRanges({{10, 5}});
    EXPECT_FALSE(c.insertData("zz"));
    EXPECT_FALSE(c.deleteSelection());
    EXPECT_EQ(Contents(c), model);
    // The controller is still read-only here, so undo and redo have to work whatever the edit
    // mode.
    while (undo.canUndo())
        undo.undo();
    EXPECT_EQ(Contents(c), original);
    while (undo.canRedo())
        undo.redo();
    EXPECT_EQ(Contents(c), model);
}

TEST_F(HexController, ASparseFiveGigabyteFileOpensAtOnceAndShowsItsLastLine)
{
    const std::string file = dir.File("sparse.bin");
    const uint64_t size = 5ull << 30;
    {
        const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Extends the file without writing data, leaving a hole that reads as zeros. Just the four
        // bytes written next, at 5368709116, are real content.
        ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
        ASSERT_EQ(pwrite(fd, "END!", 4, off_t(size - 4)), 4);
        ::close(fd);
    }
    const auto start = std::chrono::steady_clock::now();
    FileDataDocument doc;
    QString error;
    ASSERT_TRUE(doc.readFromURL(QString::fromStdString(file), &error)) << error.toStdString();
    doc.makeWindowControllers();
    doc.window()->show();
    QApplication::processEvents();
    NHexController* c = doc.controller();
    EXPECT_EQ(c->contentsLength(), size);
    // Puts the caret after the last byte, which must scroll the end of the file into view.
    c->moveCaretTo(size, false);
    QApplication::processEvents();
    const uint64_t perLine = c->bytesPerLine();
    // Together these bounds put the end on screen. With 16 bytes a line, the first line shown must
    // start at or before "END!", and first + count must reach 335544320, one past the last full
    // line, 335544319.
    EXPECT_LE(c->firstVisibleLine() * perLine, size - 4);
    EXPECT_GE(c->firstVisibleLine() + uint64_t(c->visibleLineCount()), size / perLine);
    uint8_t tail[4];
    EXPECT_EQ(c->copyBytes(tail, {size - 4, 4}), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tail), 4), "END!");
    // The strips are painted from the lines shown only.
    doc.hexRepresenter()->view()->repaint();
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(20)); // generous: no reading the file
    // 5368709120 is 5 << 30, with the caret offset equal to the length. No mode is set in this
    // test, so "Insert" is what a document gets once SetUp has cleared the defaults.
    const QString status = QString::fromUtf8("Offset 5368709120 out of 5368709120 bytes \u2014 Insert");
    EXPECT_EQ(doc.statusBarRepresenter()->statusText(), status);
    EXPECT_EQ(static_cast<QLabel*>(doc.statusBarRepresenter()->view())->text(), status);
}

TEST_F(HexController, TheScrollerScalesPastAnIntsRange)
{
    NHexController c;
    // A four-billion-line document: one byte a line over a long array of
    // shared slices, nothing read.
    auto bytes = NHexBytes::FromBytes(std::string(1 << 16, 'x'));
    // Each pass appends the array to itself, so 2^16 bytes reach 2^32 in 16 passes. Replace is
    // given the same array as target and source.
    while (NHexBytes::Length(*bytes) < (4ull << 30))
        NHexBytes::Replace(*bytes, {NHexBytes::Length(*bytes), 0}, *bytes);
    c.setByteArray(bytes);
    c.setBytesPerLine(1);
    c.setVisibleLineCount(10);
    NVerticalScrollerRepresenter scroller;
    c.addRepresenter(&scroller);
    auto* bar = static_cast<QScrollBar*>(scroller.view());
    // The line settings were made before the scroller was added, so a change is sent by hand
    // before its range is read.
    c.notify(kHexChangeDisplayedLineRange);
    const uint64_t last = c.totalLineCount() - 10;
    ASSERT_GT(last, uint64_t(INT32_MAX));
    EXPECT_EQ(bar->maximum(), NVerticalScrollerRepresenter::kMaxPositions);
    struct Case {
        int position;
        uint64_t line;
    } cases[] = {{0, 0},
                 {NVerticalScrollerRepresenter::kMaxPositions, last},
                 {NVerticalScrollerRepresenter::kMaxPositions / 2, last / 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.position);
        bar->setValue(k.position);
        // One bar position covers last / kMaxPositions lines, so the line may be off by that step,
        // plus one for rounding.
        EXPECT_NEAR(double(c.firstVisibleLine()), double(k.line),
                    double(last) / NVerticalScrollerRepresenter::kMaxPositions + 1);
    }
    // Now the other way, from controller to bar. The loop left the bar halfway, so reaching the
    // maximum takes a real move.
    c.setFirstVisibleLine(last);
    EXPECT_EQ(bar->value(), NVerticalScrollerRepresenter::kMaxPositions);
    // The scroller is declared after the controller and destroyed first, so it is detached while
    // both still exist.
    c.removeRepresenter(&scroller);
}

TEST_F(HexController, BytesAFileNoLongerHasShowAsUnreadable)
{
    const std::string file = Write("shrinks.bin", std::string(4096, 'q'));
    FileDataDocument doc;
    QString error;
    ASSERT_TRUE(doc.readFromURL(QString::fromStdString(file), &error));
    doc.makeWindowControllers();
    doc.window()->show();
    QApplication::processEvents();
    ASSERT_EQ(truncate(file.c_str(), 1000), 0);
    NHexController* c = doc.controller();
    // The 0xEE filling tells bytes that copyBytes cleared from bytes it never touched.
    std::vector<uint8_t> bytes(4096, 0xEE);
    // The document still spans 4096 bytes, but the count returned covers the 1000 that could be
    // read; the status bar reports the other 3096.
    EXPECT_EQ(c->copyBytes(bytes.data(), {0, 4096}), 1000u);
    EXPECT_EQ(bytes[999], 'q');
    EXPECT_EQ(bytes[1000], 0); // never stale memory
    EXPECT_EQ(bytes[4095], 0);
    EXPECT_TRUE(doc.statusBarRepresenter()->statusText().contains(QStringLiteral("3096 bytes unreadable")))
        << doc.statusBarRepresenter()->statusText().toStdString();
    doc.hexRepresenter()->view()->repaint(); // painting the missing bytes does not crash
    doc.asciiRepresenter()->view()->repaint();
}

TEST_F(HexController, TypingInTheColumnsFollowsTheEditMode)
{
    const std::string file = Write("typed.bin", "0123456789");
    FileDataDocument doc;
    QString error;
    ASSERT_TRUE(doc.readFromURL(QString::fromStdString(file), &error));
    doc.makeWindowControllers();
    doc.window()->show();
    QApplication::processEvents();
    NHexController* c = doc.controller();
    QWidget* hex = doc.hexRepresenter()->view();
    QWidget* text = doc.asciiRepresenter()->view();
    // In the hex column two digits make one byte, so "4142" becomes 0x41 0x42, "AB". In the text
    // column each character is a byte.
    struct Case {
        const char* name;
        int mode;
        QWidget* view;
        const char* typed;
        std::string expected;
    } cases[] = {
        {"hex overwrite", kHexOverwriteMode, hex, "4142", "AB23456789"},
        {"hex insert", kHexInsertMode, hex, "7a", "z0123456789"},
        {"text overwrite", kHexOverwriteMode, text, "xy", "xy23456789"},
        {"text insert", kHexInsertMode, text, "xy", "xy0123456789"},
        {"read-only", kHexReadOnlyMode, hex, "41", "0123456789"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c->setEditMode(k.mode);
        c->setSelectedRanges({{0, 0}});
        k.view->setFocus();
        QTest::keyClicks(k.view, QString::fromLatin1(k.typed));
        EXPECT_EQ(Contents(*c), k.expected);
        // One undo step takes the typing back.
        if (doc.undoManager()->canUndo()) doc.undoManager()->undo();
        // The cases share one document, so each must end on the original bytes. Two typed bytes
        // have to undo as a single step; the read-only case has nothing to undo.
        EXPECT_EQ(Contents(*c), "0123456789");
    }
    // Moving and deleting from the keyboard.
    c->setEditMode(kHexInsertMode);
    c->setSelectedRanges({{0, 0}});
    QTest::keyClick(hex, Qt::Key_End, Qt::ControlModifier);
    // From here the steps build on each other: Backspace removes "9" and leaves the caret at 9,
    // two Shift+Left select {7, 2}, and Delete removes "78", leaving "0123456".
    EXPECT_EQ(c->caretLocation(), 10u);
    QTest::keyClick(hex, Qt::Key_Backspace);
    QTest::keyClick(hex, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(hex, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(c->selectionUnion(), (HFRange{7, 2}));
    QTest::keyClick(hex, Qt::Key_Delete);
    EXPECT_EQ(Contents(*c), "0123456");
}

} // namespace
} // namespace tarvo::test
