// The hex document's view settings and bookmarks offscreen: the commands
// through the window's menus, what they store for new documents, the title
// with the edit mode, and bookmark numbers, selection and menu items.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <fstream>

#include "CByteArray.h"
#include "MyDocumentController.h"
#include "PeerUtil.h"
#include "TextEncoding.h"
#include "UserDefaults.h"
#include "viewers/FileDataDocument.h"
#include "viewers/hexview/NHexController.h"
#include "viewers/hexview/NLineCountingRepresenter.h"
#include "viewers/hexview/NStatusBarRepresenter.h"

namespace tarvo::test {
namespace {

using tarvo::foundation::UserDefaults;

// Gives a test empty defaults and a file of 64 bytes. Its documents are also listed in the shared
// controller, and menu commands go through Pick(), so that the tests cover the window's actions as
// well as the document's methods.
class HexSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        UserDefaults& defaults = UserDefaults::Standard();
        // New documents take their settings from these defaults, and several tests check just
        // that, so nothing from an earlier test may remain.
        for (const auto& [key, value] : defaults.Stored())
            defaults.Remove(key);
        path = QString::fromStdString(dir.File("data.bin"));
        // The length matters to the tests: 65 bytes after an edit, the caret at 64 just behind the
        // last byte and the 4060 of the random bytes all start from this 64.
        std::ofstream(path.toStdString()) << std::string(64, 'a');
    }
    void TearDown() override
    {
        // The controller holds plain pointers to documents the vector owns, so they are removed
        // there before the vector is cleared.
        for (MyDocument* d : MyDocumentController::Shared().documents())
            MyDocumentController::Shared().removeDocument(d);
        documents.clear();
        QApplication::processEvents();
    }
    FileDataDocument* Open()
    {
        auto doc = std::make_unique<FileDataDocument>();
        QString error;
        EXPECT_TRUE(doc->readFromURL(path, &error)) << error.toStdString();
        doc->makeWindowControllers();
        doc->window()->show();
        // Listing the document does not hand it over; the vector below becomes its owner.
        MyDocumentController::Shared().addDocument(doc.get());
        QApplication::processEvents();
        documents.push_back(std::move(doc));
        return static_cast<FileDataDocument*>(documents.back().get());
    }
    // The window's menu item of that name, as a person picks it.
    static void Pick(BaseDataDocument* doc, const char* name)
    {
        auto* action = doc->window()->findChild<QAction*>(QString::fromLatin1(name));
        // A failed assertion leaves only this helper, so the calling test goes on and its next
        // checks fail as well.
        ASSERT_TRUE(action) << name;
        // Menus refresh their items when about to open, and trigger() does nothing on a disabled
        // action, so a stale state could swallow the command.
        for (QMenu* menu : doc->window()->menuBar()->findChildren<QMenu*>())
            emit menu->aboutToShow();
        action->trigger();
    }
    static void Select(BaseDataDocument* doc, uint64_t location, uint64_t length)
    {
        // Replaces the whole selection with one range. A length of 0 is a caret at that place.
        doc->controller()->setSelectedRanges({HFRange{location, length}});
    }

    TempDir dir{"tarvo-hexsettings"};
    QString path;
    std::vector<std::unique_ptr<BaseDataDocument>> documents;
};

// A window whose stored place and height (from a larger screen) reach
// below this one opens whole on the screen.
TEST_F(HexSettings, TheWindowOpensWholeOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    UserDefaults& defaults = UserDefaults::Standard();
    // The stored corner leaves about 150 pixels below it. With a height 400 above that of the
    // screen, moving the window is not enough; it has to be made shorter too.
    defaults.SetString(
        "WindowOrigin",
        QStringLiteral("{%1, %2}").arg(area.left() + 100).arg(area.bottom() - 150).toStdString());
    defaults.SetInteger("WindowHeight", area.height() + 400);
    // Built here and not by Open(), because the window has to be shown through showWindows().
    auto doc = std::make_unique<FileDataDocument>();
    QString error;
    ASSERT_TRUE(doc->readFromURL(path, &error)) << error.toStdString();
    doc->makeWindowControllers();
    MyDocumentController::Shared().addDocument(doc.get());
    doc->showWindows();
    QWidget* window = doc->window();
    // The frame's size is dependable only once the window is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The frame includes the title bar and borders, so those have to fit as well as the contents.
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    documents.push_back(std::move(doc));
}

TEST_F(HexSettings, EditModesShowInTheTitleAtOnce)
{
    FileDataDocument* doc = Open();
    // Ends with insert mode, which shows that the suffix is removed again and not just exchanged.
    const struct {
        const char* item;
        int mode;
        const char* title;
    } cases[] = {
        {"HexOverwriteModeAction", kHexOverwriteMode, "data.bin **OVERWRITE MODE**"},
        {"HexReadOnlyModeAction", kHexReadOnlyMode, "data.bin **READ-ONLY MODE**"},
        {"HexInsertModeAction", kHexInsertMode, "data.bin"},
    };
    for (const auto& c : cases) {
        Pick(doc, c.item);
        EXPECT_EQ(doc->controller()->editMode(), c.mode) << c.item;
        EXPECT_EQ(doc->window()->windowTitle().toStdString(), c.title) << c.item;
    }
    // Read-only refuses an edit; insertData is one undoable edit otherwise.
    doc->setReadOnlyMode();
    EXPECT_FALSE(doc->insertData("zz"));
    doc->setInsertMode();
    Select(doc, 0, 2);
    EXPECT_TRUE(doc->insertData("zzz"));
    // The two selected bytes are replaced by three: 64 - 2 + 3 = 65.
    EXPECT_EQ(doc->byteArray()->Length(), 65u);
    // One step covers both removing the selection and inserting, and the refused edit before it
    // left none.
    EXPECT_EQ(doc->undoManager()->count(), 1);
}

// The Edit menu carries the edit commands with their keys; an edited
// document's title says so; the status line names the edit mode, Insert too.
TEST_F(HexSettings, TheEditMenuEditsAndTheWindowShowsIt)
{
    // Replaces the fixture's file with 16 different bytes before it is opened, so that moved bytes
    // can be told apart.
    std::ofstream(path.toStdString()) << "0123456789abcdef";
    FileDataDocument* doc = Open();
    const struct {
        const char* name;
        QKeySequence::StandardKey key;
    } items[] = {
        {"HexUndoAction", QKeySequence::Undo},   {"HexRedoAction", QKeySequence::Redo},
        {"HexCutAction", QKeySequence::Cut},     {"HexCopyAction", QKeySequence::Copy},
        {"HexPasteAction", QKeySequence::Paste}, {"HexSelectAllAction", QKeySequence::SelectAll},
    };
    QMenu* edit = nullptr;
    // The menu is found by its visible text, ampersand included, so a changed mnemonic leaves this
    // pointer null.
    for (QAction* menu : doc->window()->menuBar()->actions())
        if (menu->text() == "&Edit") edit = menu->menu();
    ASSERT_NE(edit, nullptr);
    for (const auto& item : items) {
        auto* action = doc->window()->findChild<QAction*>(QString::fromLatin1(item.name));
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_TRUE(edit->actions().contains(action)) << item.name;
        // Compared with the platform's standard key, so the test does not depend on one system's
        // shortcuts.
        EXPECT_EQ(action->shortcut(), QKeySequence(item.key)) << item.name;
    }
    auto bytes = [&] {
        // Sized from the current length at every call, since the edits below change it.
        std::string out(doc->byteArray()->Length(), '\0');
        doc->controller()->copyBytes(reinterpret_cast<uint8_t*>(out.data()), {0, out.size()});
        return out;
    };
    const std::string original = bytes();
    EXPECT_EQ(doc->statusBarRepresenter()->statusText(),
              QString::fromUtf8("Offset 0 out of 16 bytes \u2014 Insert"));
    Select(doc, 2, 3);
    Pick(doc, "HexCutAction");
    // Cutting 3 bytes at offset 2 takes out "234" and leaves "0156789abcdef", 13 bytes.
    EXPECT_EQ(bytes(), original.substr(0, 2) + original.substr(5));
    EXPECT_EQ(doc->window()->windowTitle(), QStringLiteral("*data.bin"));
    Select(doc, 0, 0);
    Pick(doc, "HexPasteAction");
    // Pasting at the start gives "234" followed by the remaining "01", so the first five bytes are
    // "23401".
    EXPECT_EQ(bytes().substr(0, 5), original.substr(2, 3) + original.substr(0, 2));
    // Two steps, newest first: the paste and then the cut. Back at the state that was read from
    // the file, the title must lose its star.
    Pick(doc, "HexUndoAction");
    Pick(doc, "HexUndoAction");
    EXPECT_EQ(bytes(), original);
    EXPECT_EQ(doc->window()->windowTitle(), QStringLiteral("data.bin"));
    // Redoes the cut alone, so the length is 13 from here to the end of the test.
    Pick(doc, "HexRedoAction");
    EXPECT_EQ(bytes().size(), original.size() - 3);
    Pick(doc, "HexSelectAllAction");
    EXPECT_EQ(doc->controller()->selectionUnion().length, original.size() - 3);
    Pick(doc, "HexCopyAction");
    // The copied bytes are checked under the document's own clipboard type, where the size is the
    // plain number of bytes.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(BaseDataDocument::kBytesMimeType).size(),
              qsizetype(original.size() - 3));
    Pick(doc, "HexOverwriteModeAction");
    EXPECT_TRUE(doc->statusBarRepresenter()->statusText().endsWith(QString::fromUtf8("\u2014 Overwrite")));
    Pick(doc, "HexReadOnlyModeAction");
    Select(doc, 0, 2);
    // The two selected bytes must stay, so the length is still 13.
    Pick(doc, "HexCutAction"); // refused
    EXPECT_EQ(bytes().size(), original.size() - 3);
    EXPECT_TRUE(doc->statusBarRepresenter()->statusText().endsWith(QString::fromUtf8("\u2014 Read-only")));
}

TEST_F(HexSettings, SettingsAreStoredForNewDocuments)
{
    FileDataDocument* doc = Open();
    // Grouping 0 stores 0 and shows the bytes ungrouped.
    Pick(doc, "HexByteGrouping0");
    EXPECT_EQ(doc->controller()->bytesPerColumn(), 0u);
    // The fallback of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(UserDefaults::Standard().Integer("BytesPerColumn", -1), 0);
    Pick(doc, "HexByteGrouping8");
    EXPECT_EQ(doc->controller()->bytesPerColumn(), 8u);
    // A line has to hold whole groups, so changing the group size may also change the bytes per
    // line.
    EXPECT_EQ(doc->controller()->bytesPerLine() % 8, 0u);

    Pick(doc, "HexLineNumbersHexadecimal");
    EXPECT_EQ(doc->lineCountingRepresenter()->lineNumberFormat(), 1);
    EXPECT_EQ(UserDefaults::Standard().Integer("LineNumberFormat"), 1);

    // The font size item tagged 14: the current font at 14 points, stored.
    const QString family = doc->controller()->font().family();
    Pick(doc, "HexFontSize14");
    EXPECT_EQ(doc->controller()->font().pointSizeF(), 14.0);
    EXPECT_EQ(doc->controller()->font().family(), family);
    EXPECT_EQ(UserDefaults::Standard().Real("DefaultFontSize"), 14.0);
    // QFontInfo names the font actually used, which can differ from the family that was asked for.
    EXPECT_EQ(UserDefaults::Standard().String("DefaultFontName"),
              QFontInfo(doc->controller()->font()).family().toStdString());
    Pick(doc, "HexBiggerAction");
    EXPECT_EQ(doc->controller()->font().pointSizeF(), 15.0);
    // The font panel offers fixed-pitch fonts, starting from the document's.
    Pick(doc, "HexFontAction");
    // The panel is a child of the window and stays open after the command returns, so the test can
    // find and drive it.
    auto* panel = doc->window()->findChild<QFontDialog*>("HexFontPanel");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->testOption(QFontDialog::MonospacedFonts));
    EXPECT_EQ(panel->currentFont().pointSizeF(), 15.0);
    QFont chosen = doc->controller()->font();
    chosen.setPointSizeF(12);
    // Stands in for a person confirming the panel. The size goes from 15 to 12.
    emit panel->fontSelected(chosen);
    EXPECT_EQ(doc->controller()->font().pointSizeF(), 12.0);
    panel->close();
    // Three steps of one point take 12 back to 15, the size the new document is expected to start
    // with.
    Pick(doc, "HexBiggerAction");
    Pick(doc, "HexBiggerAction");
    Pick(doc, "HexBiggerAction");

    // Each switch flips the controller's flag and stores the new value.
    const struct {
        const char* item;
        const char* key;
        // A pointer to the matching getter lets one loop check five different flags.
        bool (NHexController::*state)() const;
    } switches[] = {
        {"HexAntialiasAction", "AntialiasText", &NHexController::shouldAntialias},
        {"HexCalloutsAction", "ShowCallouts", &NHexController::shouldShowCallouts},
        {"HexHideNullBytesAction", "HideNullBytes", &NHexController::shouldHideNullBytes},
        {"HexColorBytesAction", "ColorBytes", &NHexController::shouldColorBytes},
        {"HexLiveReloadAction", "LiveReload", &NHexController::shouldLiveReload},
    };
    for (const auto& s : switches) {
        // The flags do not all have to start alike, so the expected value is the opposite of what
        // is read here.
        const bool before = (doc->controller()->*s.state)();
        Pick(doc, s.item);
        EXPECT_NE((doc->controller()->*s.state)(), before) << s.item;
        EXPECT_EQ(UserDefaults::Standard().Bool(s.key), !before) << s.item;
        auto* action = doc->window()->findChild<QAction*>(s.item);
        // The check mark is brought up to date when the menu is about to open, so that has to
        // happen once more after the command.
        for (QMenu* menu : doc->window()->menuBar()->findChildren<QMenu*>())
            emit menu->aboutToShow();
        EXPECT_EQ(action->isChecked(), !before) << s.item;
    }
    // The document and its controller both answer for live reload, and the switch must keep the
    // two equal.
    EXPECT_EQ(doc->shouldLiveReload(), doc->controller()->shouldLiveReload());

    // A new document starts with them.
    FileDataDocument* fresh = Open();
    EXPECT_EQ(fresh->controller()->bytesPerColumn(), 8u);
    EXPECT_EQ(fresh->lineCountingRepresenter()->lineNumberFormat(), 1);
    EXPECT_EQ(fresh->controller()->font().pointSizeF(), 15.0);
    // Compared with the first document instead of fixed values, as the loop above left those flags
    // flipped from whatever they were.
    for (const auto& s : switches)
        EXPECT_EQ((fresh->controller()->*s.state)(), (doc->controller()->*s.state)()) << s.item;
}

TEST_F(HexSettings, AnEncodingStaysWithItsDocument)
{
    FileDataDocument* doc = Open();
    // A second document on the same file, open at the same time, shows that the choice does not
    // spread to it.
    FileDataDocument* other = Open();
    Pick(doc, "HexEncoding201"); // ISO Latin 1
    EXPECT_EQ(doc->stringEncoding(), kTextEncodingISOLatin1);
    EXPECT_EQ(other->stringEncoding(), kTextEncodingASCII);
    // Choosing an encoding does not write the stored default, unlike the settings in the test
    // above, so a third document still starts with ASCII.
    EXPECT_EQ(Open()->stringEncoding(), kTextEncodingASCII);
    // The stored default is what new documents take.
    UserDefaults::Standard().SetInteger("DefaultStringEncoding", kTextEncodingUTF8);
    EXPECT_EQ(Open()->stringEncoding(), kTextEncodingUTF8);
}

TEST_F(HexSettings, BookmarkNumbersAreReusedAndFollowTheCaret)
{
    FileDataDocument* doc = Open();
    // Gives bookmark 1 bytes 0 to 3, bookmark 2 bytes 10 to 13 and, from a caret, bookmark 3 byte
    // 20 alone.
    for (uint64_t at : {0, 10, 20}) {
        Select(doc, at, at == 20 ? 0 : 4); // a caret marks one byte
        doc->setBookmark();
    }
    // Held by reference, so the checks after later edits read the current bookmarks and not a
    // copy.
    const CByteRangeAttributeArray& marks = doc->byteArray()->Attributes();
    EXPECT_EQ(marks.RangeOfBookmark(3), (CByteRange{20, 1}));
    Select(doc, 11, 0); // inside bookmark 2
    EXPECT_EQ(doc->selectedBookmark(), 2u);
    Pick(doc, "HexDeleteBookmarkAction");
    // Deleting 2 leaves a gap and does not renumber 3. The next bookmark set takes the lowest free
    // number, which is 2 again.
    EXPECT_TRUE(marks.RangeOfBookmark(2).IsNotFound());
    Select(doc, 30, 2);
    Pick(doc, "HexSetBookmarkAction");
    EXPECT_EQ(marks.RangeOfBookmark(2), (CByteRange{30, 2}));

    // A caret inside a one-byte bookmark names it; a caret at the end names
    // none and cannot set one.
    Select(doc, 20, 0);
    EXPECT_EQ(doc->selectedBookmark(), 3u);
    // The last byte is at 63, so a caret at 64 has no byte behind it to mark.
    Select(doc, 64, 0);
    EXPECT_EQ(doc->selectedBookmark(), BaseDataDocument::kNoBookmark);
    EXPECT_FALSE(doc->canSetBookmark());
    doc->setBookmark(); // beeps
    // The set still holds the same three numbers, so the refused attempt added nothing.
    EXPECT_EQ(marks.BookmarksInRange({0, 64}), (std::set<uint64_t>{1, 2, 3}));

    // Jumps select or only scroll; a missing bookmark does nothing.
    doc->jumpToBookmarkIndex(2, true);
    EXPECT_EQ(doc->controller()->selectedRanges(), (std::vector<HFRange>{{30, 2}}));
    // Without selecting, the jump to bookmark 1 must leave the selection on bookmark 2's bytes.
    doc->jumpToBookmarkIndex(1, false);
    EXPECT_EQ(doc->controller()->selectedRanges(), (std::vector<HFRange>{{30, 2}}));
    doc->jumpToBookmarkIndex(9, true);
    EXPECT_EQ(doc->controller()->selectedRanges(), (std::vector<HFRange>{{30, 2}}));

    // Bookmarks travel with the bytes through an edit before them.
    Select(doc, 0, 0);
    ASSERT_TRUE(doc->insertData("xy"));
    // Two bytes inserted at the start move the range from 30 to 32 and keep its length.
    EXPECT_EQ(marks.RangeOfBookmark(2), (CByteRange{32, 2}));
}

TEST_F(HexSettings, BookmarkItemsTakeTheDigitKeysUpToTen)
{
    FileDataDocument* doc = Open();
    // Eleven one-byte bookmarks on bytes 0, 2 and so on up to 20, one more than there are digit
    // keys.
    for (uint64_t at = 0; at < 11; ++at) {
        Select(doc, at * 2, 1);
        doc->setBookmark();
    }
    QObject owner;
    const QList<QAction*> items = doc->copyBookmarksMenuItems(&owner);
    // Two items for a bookmark, one that selects and one that scrolls: 11 * 2 = 22.
    ASSERT_EQ(items.size(), 22);
    const struct {
        uint64_t number;
        QKeySequence select, scroll;
    } cases[] = {
        {1, QKeySequence(Qt::CTRL | Qt::Key_1), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1)},
        {9, QKeySequence(Qt::CTRL | Qt::Key_9), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_9)},
        {10, QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0)},
        {11, QKeySequence(), QKeySequence()},
    };
    for (const auto& c : cases) {
        // The pairs lie one after another, so bookmark n has its select item at (n - 1) * 2 and
        // its scroll item right behind it; for 11 those are 20 and 21.
        QAction* select = items[int(c.number - 1) * 2];
        QAction* scroll = items[int(c.number - 1) * 2 + 1];
        EXPECT_EQ(select->text(), QStringLiteral("Select Bookmark %1").arg(c.number));
        EXPECT_EQ(scroll->text(), QStringLiteral("Scroll to Bookmark %1").arg(c.number));
        EXPECT_EQ(select->shortcut(), c.select) << c.number;
        EXPECT_EQ(scroll->shortcut(), c.scroll) << c.number;
        // The property tells the two items of a pair apart: the scroll item is the alternate of
        // the select item before it.
        EXPECT_FALSE(select->property("alternate").toBool());
        EXPECT_TRUE(scroll->property("alternate").toBool());
    }
    items[20]->trigger(); // select bookmark 11
    // Bookmark 11 was the last one set, on byte 20.
    EXPECT_EQ(doc->controller()->selectedRanges(), (std::vector<HFRange>{{20, 1}}));

    // The window's menu lists the select items; the keys reach the window.
    Pick(doc, "HexSetBookmarkAction"); // bookmark 12 on the same byte; the menu rebuilt
    QMenu* menu = doc->window()->findChild<QMenu*>("HexBookmarksMenu");
    ASSERT_TRUE(menu);
    QStringList titles;
    // Bookmark items are told from the menu's other entries by the data they carry.
    for (QAction* action : menu->actions())
        if (action->data().isValid()) titles << action->text();
    // Twelve and not 24, since this menu leaves the scroll items out.
    EXPECT_EQ(titles.size(), 12);
    EXPECT_EQ(titles.front(), "Select Bookmark 1");
}

TEST_F(HexSettings, DebugMenuMakesRandomBytesAndTweaks)
{
    // Has to be stored before the document is opened, because the menu is expected to be there as
    // soon as the window is.
    UserDefaults::Standard().SetBool("HFDebugMenu", true);
    FileDataDocument* doc = Open();
    QMenu* debug = doc->window()->findChild<QMenu*>("HexDebugMenu");
    ASSERT_TRUE(debug);
    QStringList titles;
    for (QAction* action : debug->actions())
        if (!action->isSeparator()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Show ByteArray", "Randomly Tweak ByteArray", "Random ByteArray"}));

    QStringList asked;
    QString answer;
    bool ok = true;
    // Answers the prompt without a dialog. It refers to local variables, so changing answer or ok
    // below changes what the next command receives.
    BaseDataDocument::sPromptForValue = [&](const QString& message, bool* accepted) {
        asked << message;
        *accepted = ok;
        return answer;
    };
    // Clears the static hook on every way out, a failed assertion included. Declared after the
    // variables the hook uses, it is destroyed before them.
    struct Reset {
        ~Reset() { BaseDataDocument::sPromptForValue = nullptr; }
    } reset;
    // "4k" (4,000) random bytes in place of the selection, one edit; a cancelled or
    // invalid answer inserts none.
    Select(doc, 10, 4);
    answer = "4k";
    Pick(doc, "HexRandomByteArrayAction");
    EXPECT_EQ(asked, QStringList{"How long?"});
    // The four selected bytes give way to 4000 new ones: 64 - 4 + 4000 = 4060.
    EXPECT_EQ(doc->byteArray()->Length(), 64u - 4 + 4000);
    EXPECT_EQ(doc->undoManager()->count(), 1);
    // First a good text that is cancelled, then a confirmed text that is no number. Either one
    // alone must be enough to leave the length at 4060.
    for (const auto& [text, accepted] : {std::pair{QString("4k"), false}, std::pair{QString("many"), true}}) {
        answer = text;
        ok = accepted;
        Select(doc, 0, 0);
        doc->_randomByteArray();
        EXPECT_EQ(doc->byteArray()->Length(), 64u - 4 + 4000) << text.toStdString();
    }

    // Tweaks replace the whole contents in one edit; none leave them as
    // they were.
    const std::vector<uint8_t> before = doc->byteArray()->BytesInRange({0, doc->byteArray()->Length()});
    ok = true;
    // Zero is a valid answer, not an error, and must leave the bytes equal to the copy taken
    // above.
    answer = "0";
    doc->_tweakByteArray();
    EXPECT_EQ(doc->byteArray()->BytesInRange({0, doc->byteArray()->Length()}), before);
    // Read after the run with zero tweaks, so the comparison below counts only what the 40 tweaks
    // add.
    const int steps = doc->undoManager()->count();
    answer = "40";
    doc->_tweakByteArray();
    EXPECT_EQ(asked.back(), "How many tweaks?");
    EXPECT_NE(doc->byteArray()->BytesInRange({0, doc->byteArray()->Length()}), before);
    EXPECT_EQ(doc->undoManager()->count(), steps + 1);
    // A single undo has to take back the 40 tweaks together.
    doc->undoManager()->undo();
    EXPECT_EQ(doc->byteArray()->BytesInRange({0, doc->byteArray()->Length()}), before);
}

} // namespace
} // namespace tarvo::test
