// The hex document window: which strips show and how that is remembered per
// document class, the divider between the columns, the status bar's border,
// the title in each edit mode, the window's width and growth, and the
// replacement of an untitled document by a file opened after it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QTest>
#include <QToolBar>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "PSheet.h"
#include "PeerUtil.h"
#include "UserDefaults.h"
#include "viewers/BaseDataDocument.h"
#include "viewers/FileDataDocument.h"
#include "MyDocumentController.h"
#include "viewers/hexview/NHexBytes.h"
#include "viewers/hexview/NHexController.h"
#include "viewers/hexview/NHexTextRepresenter.h"
#include "viewers/hexview/NLayoutRepresenter.h"
#include "viewers/hexview/NLineCountingRepresenter.h"
#include "viewers/hexview/NStringEncodingTextRepresenter.h"
#include "viewers/hexview/NStatusBarRepresenter.h"
#include "viewers/hexview/NVerticalScrollerRepresenter.h"
#include "viewers/hexview/TextDividerRepresenter.h"
#include "viewers/inspector/DataInspectorRepresenter.h"
#include "viewers/templates/HFBinaryTemplateRepresenter.h"

namespace tarvo::test {
namespace {

using tarvo::foundation::UserDefaults;

// A strip standing in for the data inspector: its notices are what the
// document listens to.
class FakeInspector : public NRepresenter {
    Q_OBJECT
public:
    // With y at -0.5 the strip falls below the columns and above the status bar; the inspector
    // test checks that order by comparing view positions.
    QPointF defaultLayoutPosition() const override { return {0, -0.5}; }
signals:
    // The test emits both signals by hand. The height is what the strip should become, so 64
    // against the view's first height of 40 makes it grow by 24.
    void dataInspectorDidChangeRowCount(double height);
    void dataInspectorDidDeleteAllRows();

protected:
    QWidget* createView() override
    {
        auto* view = new QWidget;
        // The 40 here is the strip's starting height, and the 24 pixels the columns later lose are
        // counted from it. Change one and the other has to follow.
        view->resize(100, 40);
        return view;
    }
};

// Gives a test empty defaults, a file of 1000 bytes and a list that owns the documents it opens.
// The defaults, the document controller and the two maker hooks are shared by the whole process,
// so SetUp and TearDown put them back around a test.
class HexDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        UserDefaults& defaults = UserDefaults::Standard();
        // Strip visibility, window frame and edit settings are all read from these shared
        // defaults, so keys left by an earlier test would change how a document opens here.
        for (const auto& [key, value] : defaults.Stored())
            defaults.Remove(key);
        path = QString::fromStdString(dir.File("data.bin"));
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // disk before a document reads them.
        std::ofstream(path.toStdString()) << std::string(1000, 'a');
    }
    void TearDown() override
    {
        // The makers are static members. Left set, they would give documents in later tests an
        // inspector or template strip those tests expect to be null.
        BaseDataDocument::sDataInspectorMaker = nullptr;
        BaseDataDocument::sBinaryTemplateMaker = nullptr;
        // Documents come off the shared controller's list first, because clearing the vector below
        // destroys those the fixture owns and the list would then hold dead pointers.
        for (MyDocument* d : MyDocumentController::Shared().documents())
            MyDocumentController::Shared().removeDocument(d);
        documents.clear();
        QApplication::processEvents();
    }
    // A file document with its window shown.
    FileDataDocument* Open(const QString& file)
    {
        // The fixture keeps ownership and the caller gets a plain pointer that is good until
        // TearDown. The document is not added to the shared controller, so a test that needs it
        // there adds it itself.
        auto doc = std::make_unique<FileDataDocument>();
        QString error;
        EXPECT_TRUE(doc->readFromURL(file, &error)) << error.toStdString();
        doc->makeWindowControllers();
        doc->window()->show();
        // Lets the show and layout events run, so that widths and positions read by the caller are
        // the real ones.
        QApplication::processEvents();
        documents.push_back(std::move(doc));
        // Opening more documents may move the unique_ptrs inside the vector but not the documents
        // they point to, so pointers returned earlier stay valid.
        return static_cast<FileDataDocument*>(documents.back().get());
    }

    TempDir dir{"tarvo-hexdoc"};
    QString path;
    std::vector<std::unique_ptr<BaseDataDocument>> documents;
};

// Starts with no stored keys, so the strips' first state is the built-in one. A toggle has to
// change three things together: the layout, the view on screen and the stored value.
TEST_F(HexDocument, TogglingAStripShowsOrHidesItAndRemembersIt)
{
    FileDataDocument* doc = Open(path);
    struct Case {
        // Tags count from 1, while representers() is indexed from 0: tag 6, the status bar, is
        // representers()[5].
        int tag;
        const char* key; // null: the strip is not there to toggle
    };
    const Case cases[] = {
        {1, "RepresenterIsShown FileDataDocument lineCountingRepresenter"},
        {2, "RepresenterIsShown FileDataDocument hexRepresenter"},
        {3, "RepresenterIsShown FileDataDocument asciiRepresenter"},
        {4, "RepresenterIsShown FileDataDocument scrollRepresenter"},
        {6, "RepresenterIsShown FileDataDocument statusBarRepresenter"},
        {5, nullptr},
        {8, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        NRepresenter* r = doc->representers()[c.tag - 1];
        // Tags 5 and 8 are the inspector and the template strip. Both are null here because this
        // test sets no maker for them, and toggling such a tag must be harmless.
        if (!c.key) {
            EXPECT_EQ(r, nullptr);
            doc->toggleVisibleControllerView(c.tag); // nothing happens
            continue;
        }
        ASSERT_TRUE(doc->representerIsShown(r));
        doc->toggleVisibleControllerView(c.tag);
        EXPECT_FALSE(doc->representerIsShown(r));
        // A hidden strip may have no view or an invisible one. hasView() is asked first, so either
        // state passes.
        EXPECT_FALSE(r->hasView() && r->view()->isVisible());
        EXPECT_TRUE(UserDefaults::Standard().HasStored(c.key));
        // The fallback is true, so a false result can only come from the stored value and not from
        // a missing key.
        EXPECT_FALSE(UserDefaults::Standard().Bool(c.key, true));
        doc->toggleVisibleControllerView(c.tag);
        EXPECT_TRUE(doc->representerIsShown(r));
        EXPECT_TRUE(UserDefaults::Standard().Bool(c.key));
    }
    // Without the byte columns the window keeps its width and the line.
    doc->toggleVisibleControllerView(2);
    QApplication::processEvents();
    // Taken with the hex column already off and the text column still on. Turning that off too
    // leaves no byte column to work out a line from, and the width and bytes per line must then
    // hold their last values.
    const int width = doc->window()->width();
    const uint64_t perLine = doc->controller()->bytesPerLine();
    doc->toggleVisibleControllerView(3);
    QApplication::processEvents();
    EXPECT_EQ(doc->window()->width(), width);
    EXPECT_EQ(doc->controller()->bytesPerLine(), perLine);
    // Both columns come back, so the strip count taken next is that of the full window.
    doc->toggleVisibleControllerView(2);
    doc->toggleVisibleControllerView(3);
    // Tags outside 1 to 8 change nothing.
    const size_t shown = doc->layoutRepresenter()->representers().size();
    // 0 and 9 are the nearest values outside the range; used as tag - 1 they would index before
    // the first strip and past the eighth.
    doc->toggleVisibleControllerView(0);
    doc->toggleVisibleControllerView(9);
    EXPECT_EQ(doc->layoutRepresenter()->representers().size(), shown);
}

// Walks through the column states: both on, text alone, neither, hex alone, both again. The
// divider may be in the layout only in the first and the last.
TEST_F(HexDocument, TheDividerShowsOnlyBetweenBothColumns)
{
    FileDataDocument* doc = Open(path);
    TextDividerRepresenter* divider = doc->textDividerRepresenter();
    EXPECT_TRUE(doc->representerIsShown(divider));
    doc->toggleVisibleControllerView(2); // hex off
    EXPECT_FALSE(doc->representerIsShown(divider));
    // Passes through the state with both columns off, so that the next toggle brings back the hex
    // column alone.
    doc->toggleVisibleControllerView(3); // text off
    doc->toggleVisibleControllerView(2); // hex on, text still off
    EXPECT_FALSE(doc->representerIsShown(divider));
    doc->toggleVisibleControllerView(3); // text on
    EXPECT_TRUE(doc->representerIsShown(divider));
    // It sits between the columns.
    const QRect hex = doc->representers()[1]->view()->geometry();
    const QRect text = doc->representers()[2]->view()->geometry();
    const QRect line = divider->view()->geometry();
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width, so
    // strips that touch still satisfy this comparison.
    EXPECT_LE(hex.right(), line.left());
    EXPECT_LE(line.right(), text.left());
}

// The border thickness must follow the strip in both directions: the bar's height while it shows,
// 0 while it is hidden, and the height again when it returns.
TEST_F(HexDocument, TheStatusBarSetsTheWindowsBottomBorder)
{
    FileDataDocument* doc = Open(path);
    EXPECT_EQ(doc->window()->bottomContentBorderThickness(), NStatusBarRepresenter::kHeight);
    doc->toggleVisibleControllerView(6);
    EXPECT_EQ(doc->window()->bottomContentBorderThickness(), 0);
    doc->toggleVisibleControllerView(6);
    EXPECT_EQ(doc->window()->bottomContentBorderThickness(), NStatusBarRepresenter::kHeight);
}

TEST_F(HexDocument, TheTitleAndTheModeControlFollowTheEditMode)
{
    FileDataDocument* doc = Open(path);
    // Insert mode, 0, comes last on purpose: it shows that the suffix goes away again, and it
    // leaves the document in a mode from which the control's switch to 1 is a real change.
    const struct {
        int mode;
        QString title;
    } cases[] = {
        {1, QStringLiteral("data.bin **OVERWRITE MODE**")},
        {2, QStringLiteral("data.bin **READ-ONLY MODE**")},
        {0, QStringLiteral("data.bin")},
    };
    // The cast gives null if the item is missing or is not a combo box, and the assertion below
    // stops the test before it is used.
    auto* mode = qobject_cast<QComboBox*>(doc->toolbarItemView(QStringLiteral("hexOver5")));
    ASSERT_NE(mode, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        doc->toggleOverwriteMode(c.mode);
        EXPECT_EQ(doc->window()->windowTitle(), c.title);
        // The box is compared by its item data, which holds the mode number, so the order of its
        // entries does not matter.
        EXPECT_EQ(mode->currentData().toInt(), c.mode);
    }
    // The control itself switches the mode.
    mode->setCurrentIndex(mode->findData(1));
    // QComboBox sends activated() when a person picks an entry, not when setCurrentIndex() is
    // called, so the test has to emit it to act as that person.
    emit mode->activated(mode->currentIndex());
    EXPECT_EQ(doc->controller()->editMode(), 1);
}

TEST_F(HexDocument, TheToolbarHoldsItsItemsInOrder)
{
    FileDataDocument* doc = Open(path);
    QToolBar* toolbar = doc->window()->toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->objectName(), QStringLiteral("mokttoolbar5"));
    QStringList labels;
    // Only actions with an object name are counted as items; unnamed ones in the toolbar are
    // passed over.
    for (QAction* item : toolbar->actions())
        if (!item->objectName().isEmpty()) labels << item->text();
    EXPECT_EQ(labels, (QStringList{"Save", "Save As", "Mode", "Go To", "Byte Groups", "Encoding", "Search"}));
    auto* groups = qobject_cast<QComboBox*>(doc->toolbarItemView(QStringLiteral("hexByteGrp8")));
    ASSERT_NE(groups, nullptr);
    // With no stored grouping the box must stand at 4 bytes, read from the item's data and not
    // from its position.
    EXPECT_EQ(groups->currentData().toInt(), 4);
}

// The first window has no stored frame and takes its width from the columns. The second is opened
// after saveWindowState() and must come out with the same place, height and bytes per line.
TEST_F(HexDocument, AFirstWindowSnapsToTheColumnsAndLaterOnesKeepTheStoredFrame)
{
    FileDataDocument* first = Open(path);
    const int width = first->window()->width();
    // Snapped: the columns fill it exactly, and it is no wider than the form.
    EXPECT_LE(width, 720);
    // Proposing the size the window already has must give the same width back; a snapped width is
    // a fixed point of the snapping.
    EXPECT_EQ(first->minimumWindowFrameSizeForProposedSize(first->window()->size()).width(), width);
    // The least width that holds the current bytes per line equals the view's width, so no slack
    // is left beside the columns.
    EXPECT_EQ(
        first->layoutRepresenter()->minimumViewWidthForBytesPerLine(first->controller()->bytesPerLine()),
        first->layoutRepresenter()->view()->width());
    // A drag to any width snaps back to what the columns fill.
    first->window()->resize(width + 5, first->window()->height());
    QApplication::processEvents();
    EXPECT_EQ(first->window()->width(), width);
    // The scroller stands at the right edge, the columns fill the rest.
    QWidget* scroller = first->scrollRepresenter()->view();
    EXPECT_TRUE(scroller->isVisible());
    // right() is the last pixel inside, so one is added before it is compared with a width.
    EXPECT_EQ(scroller->geometry().right() + 1, first->layoutRepresenter()->view()->width());
    EXPECT_EQ(first->layoutRepresenter()->view()->width(), width);

    first->window()->move(40, 60);
    // The snapped width is kept and only the height is changed, to a value the default form is
    // unlikely to have by chance.
    first->window()->resize(width, 333);
    QApplication::processEvents();
    first->saveWindowState();
    UserDefaults& defaults = UserDefaults::Standard();
    // The width is kept as a number of bytes per line. The later window works its width out from
    // that number, which is why the two widths are compared further down.
    EXPECT_EQ(defaults.Integer("BytesPerLine"), int64_t(first->controller()->bytesPerLine()));
    EXPECT_EQ(defaults.Real("WindowHeight"), 333);
    EXPECT_EQ(defaults.String("WindowOrigin"), "{40, 60}");

    // The first document is still open here, so both windows are alive when they are compared.
    FileDataDocument* later = Open(path);
    EXPECT_EQ(later->window()->height(), 333);
    EXPECT_EQ(later->window()->pos(), QPoint(40, 60));
    EXPECT_EQ(later->window()->width(), width);
    EXPECT_EQ(later->controller()->bytesPerLine(), first->controller()->bytesPerLine());
}

// Runs the same growth twice, with the font flag off and on. The added width is the same; the flag
// decides which edge of the window stays where it was.
TEST_F(HexDocument, AWiderLineNumberColumnGrowsTheWindowLeftOrDuringAFontChangeRight)
{
    for (const bool settingFont : {false, true}) {
        SCOPED_TRACE(settingFont);
        FileDataDocument* doc = Open(path);
        // Moves the window away from the screen's left edge, so that it has room to grow to the
        // left.
        doc->window()->move(300, 100);
        QApplication::processEvents();
        const QRect before = doc->window()->geometry();
        const int numbers = doc->lineCountingRepresenter()->view()->width();
        // The flag covers just the change of bytes and is cleared before events run, so the choice
        // of edge has to be made inside setByteArray().
        doc->setCurrentlySettingFont(settingFont);
        // A million bytes need more digits than a thousand.
        doc->controller()->setByteArray(NHexBytes::FromBytes(std::string(1 << 20, 'b')));
        doc->setCurrentlySettingFont(false);
        QApplication::processEvents();
        const QRect after = doc->window()->geometry();
        // What the column now wants less what it had before. The assertion below makes sure it is
        // more than 0, as otherwise the edge checks would prove nothing.
        const int grown = doc->lineCountingRepresenter()->preferredWidth() - numbers;
        ASSERT_GT(grown, 0);
        EXPECT_EQ(after.width(), before.width() + grown);
        // Growing left moves the left edge out by the added width and keeps the right one; during
        // a font change it is the other way round.
        EXPECT_EQ(after.left(), settingFont ? before.left() : before.left() - grown);
        EXPECT_EQ(after.right(), settingFont ? before.right() + grown : before.right());
        EXPECT_EQ(doc->lineCountingRepresenter()->view()->width(),
                  doc->lineCountingRepresenter()->preferredWidth());
    }
}

TEST_F(HexDocument, TheInspectorsLastRowDeletedHidesItsStripForNewWindowsToo)
{
    // Has to be set before Open(), because the document calls the maker when it builds its strips.
    BaseDataDocument::sDataInspectorMaker = [] { return std::make_unique<FakeInspector>(); };
    FileDataDocument* doc = Open(path);
    // The static cast is right only because the maker above returns this very type.
    auto* inspector = static_cast<FakeInspector*>(doc->dataInspectorRepresenter());
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(doc->representerIsShown(inspector));
    // Its strip lies between the columns and the status bar.
    EXPECT_LT(inspector->view()->geometry().top(), doc->statusBarRepresenter()->view()->geometry().top());
    // More rows: the strip grows, the columns give way.
    const int columns = doc->hexRepresenter()->view()->height();
    emit inspector->dataInspectorDidChangeRowCount(64);
    EXPECT_EQ(inspector->view()->height(), 64);
    // The strip went from 40 to 64 pixels, and the columns pay for exactly those 24. The window
    // itself is not expected to grow.
    EXPECT_EQ(doc->hexRepresenter()->view()->height(), columns - 24);
    emit inspector->dataInspectorDidDeleteAllRows();
    EXPECT_FALSE(doc->representerIsShown(inspector));
    // The fallback is true, so false proves that the hiding was stored. The next window reads the
    // same key, as it has the same document class.
    EXPECT_FALSE(
        UserDefaults::Standard().Bool("RepresenterIsShown FileDataDocument dataInspectorRepresenter", true));
    FileDataDocument* next = Open(path);
    EXPECT_FALSE(next->representerIsShown(next->dataInspectorRepresenter()));
}

// The View menu's strip items: a check mark on each strip shown, a choice
// hides or shows it, and the inspector hidden by its last row's minus
// button comes back with its row.
TEST_F(HexDocument, TheViewMenuShowsAndHidesEachStripWithCheckMarks)
{
    // Uses the real inspector and template strips, as the menu has an item for both and the
    // inspector's own minus button is clicked at the end.
    BaseDataDocument::sDataInspectorMaker = [] { return std::make_unique<DataInspectorRepresenter>(); };
    BaseDataDocument::sBinaryTemplateMaker = [] { return std::make_unique<HFBinaryTemplateRepresenter>(); };
    FileDataDocument* doc = Open(path);
    auto* menu = doc->window()->findChild<QMenu*>(QStringLiteral("HexViewMenu"));
    ASSERT_NE(menu, nullptr);
    // Emits aboutToShow() first, because the menu brings its items up to date at that moment.
    // Checks call this again after a change so as not to read an old check mark.
    const auto item = [&](const char* name) {
        emit menu->aboutToShow();
        return menu->findChild<QAction*>(QString::fromLatin1(name));
    };
    struct Case {
        const char* name;
        int tag;
        // With nothing stored, the template strip alone starts hidden. The loop therefore flips
        // the expected values from this field instead of assuming that a strip begins shown.
        bool shownAtFirst;
    };
    const Case cases[] = {
        {"HexLineNumbersStripAction", 1, true}, {"HexBytesStripAction", 2, true},
        {"HexTextStripAction", 3, true},        {"HexScrollerStripAction", 4, true},
        {"HexInspectorStripAction", 5, true},   {"HexStatusStripAction", 6, true},
        {"HexTemplateStripAction", 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NRepresenter* strip = doc->representers()[size_t(c.tag - 1)];
        ASSERT_NE(strip, nullptr);
        QAction* action = item(c.name);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled());
        EXPECT_TRUE(action->isCheckable());
        EXPECT_EQ(action->isChecked(), c.shownAtFirst);
        // Triggering twice returns the strip to its first state, so a case leaves nothing behind
        // for the next one.
        action->trigger();
        EXPECT_EQ(doc->representerIsShown(strip), !c.shownAtFirst);
        EXPECT_EQ(item(c.name)->isChecked(), !c.shownAtFirst);
        item(c.name)->trigger();
        EXPECT_EQ(doc->representerIsShown(strip), c.shownAtFirst);
        EXPECT_EQ(item(c.name)->isChecked(), c.shownAtFirst);
    }

    // The inspector's only row: its minus button hides the strip, the menu
    // item shows it again with that row.
    auto* inspector = static_cast<DataInspectorRepresenter*>(doc->dataInspectorRepresenter());
    // Found by object name inside the inspector's view. The test relies on a new inspector having
    // a single row, so that one click removes the last.
    auto* minus = inspector->view()->findChild<QAbstractButton*>(QStringLiteral("subtract_button"));
    ASSERT_NE(minus, nullptr);
    QTest::mouseClick(minus, Qt::LeftButton);
    EXPECT_FALSE(doc->representerIsShown(inspector));
    QAction* back = item("HexInspectorStripAction");
    EXPECT_FALSE(back->isChecked());
    back->trigger();
    EXPECT_TRUE(doc->representerIsShown(inspector));
    EXPECT_TRUE(inspector->view()->isVisible());
    // The strip must not come back empty: showing it again has to bring exactly one row.
    EXPECT_EQ(inspector->rowCount(), 1);
    EXPECT_TRUE(item("HexInspectorStripAction")->isChecked());
    // The fallback is false here, so true can only be the value stored when the menu item was
    // chosen.
    EXPECT_TRUE(
        UserDefaults::Standard().Bool("RepresenterIsShown FileDataDocument dataInspectorRepresenter", false));
}

// The class name is part of the key, so hiding line numbers for file documents must leave plain
// documents alone and still apply to the next file document.
TEST_F(HexDocument, EachDocumentClassKeepsItsOwnStrips)
{
    EXPECT_EQ(BaseDataDocument::userDefKeyForRepresenterWithName(QStringLiteral("FileDataDocument"),
                                                                 "hexRepresenter"),
              QStringLiteral("RepresenterIsShown FileDataDocument hexRepresenter"));
    // Without a class name there is no key, and the result is empty instead of a key shared
    // between classes.
    EXPECT_TRUE(BaseDataDocument::userDefKeyForRepresenterWithName(QString(), "hexRepresenter").isEmpty());
    FileDataDocument* file = Open(path);
    file->toggleVisibleControllerView(1); // line numbers off for file documents
    // Held by the test itself and never shown. makeWindowControllers() is enough to apply the
    // stored strip choices.
    auto base = std::make_unique<BaseDataDocument>();
    EXPECT_EQ(base->layoutUserDefaultIdentifier(), QStringLiteral("BaseDataDocument"));
    base->makeWindowControllers();
    EXPECT_TRUE(base->representerIsShown(base->lineCountingRepresenter()));
    EXPECT_TRUE(UserDefaults::Standard().Bool("RepresenterIsShown BaseDataDocument lineCountingRepresenter"));
    FileDataDocument* again = Open(path);
    EXPECT_FALSE(again->representerIsShown(again->lineCountingRepresenter()));
}

// The first round attaches a sheet to the untitled window, so the file must get a window of its
// own. The second has no sheet, and the file's document takes over the existing window.
TEST_F(HexDocument, AnUntitledDocumentIsReplacedUnlessItShowsASheet)
{
    MyDocumentController& dc = MyDocumentController::Shared();
    dc.SetFileDocumentMaker(FileDataDocument::MakeDocument);
    for (const bool sheet : {true, false}) {
        SCOPED_TRACE(sheet);
        // The fixture does not own this document. It goes away through close(), which is why it is
        // watched with a QPointer that turns null when it is deleted.
        auto* untitled = new BaseDataDocument;
        untitled->setTransient(true);
        dc.addDocument(untitled);
        untitled->makeWindowControllers();
        QPointer<MyDocumentWindowController> window = untitled->window();
        window->show();
        QPointer<BaseDataDocument> old = untitled;
        QDialog* dialog = nullptr;
        if (sheet) {
            dialog = new QDialog;
            // The sheet alone makes the difference: the document is still transient, but its
            // window is in use and may not be taken.
            PSheetQueue::Begin(window, dialog, [](int) {});
            EXPECT_FALSE(untitled->isTransientAndCanBeReplaced());
        } else {
            EXPECT_TRUE(untitled->isTransientAndCanBeReplaced());
        }
        MyDocument* opened = nullptr;
        dc.openDocumentWithContentsOfURL(path, true,
                                         [&](MyDocument* d, bool, const QString&) { opened = d; });
        // The callback has to have run by now, since no events are processed between the call and
        // this check.
        ASSERT_NE(opened, nullptr);
        auto* doc = static_cast<BaseDataDocument*>(opened);
        if (sheet) {
            EXPECT_NE(doc->window(), window.data());
            EXPECT_TRUE(old);
            EXPECT_EQ(window->document(), old.data());
            // The sheet is ended before its window's document is closed.
            dialog->reject();
            old->close();
        } else {
            // The new document took the window over.
            EXPECT_EQ(doc->window(), window.data());
            EXPECT_EQ(window->document(), doc);
            EXPECT_TRUE(doc->windowControllers().contains(window.data()));
            EXPECT_EQ(window->windowTitle(), QStringLiteral("data.bin"));
            EXPECT_TRUE(doc->representerIsShown(doc->hexRepresenter()));
            // The new document's views must live inside the old window, not merely be linked to
            // it.
            EXPECT_EQ(doc->hexRepresenter()->view()->window(), window.data());
        }
        QApplication::processEvents();
        // processEvents() does not carry out deleteLater() requests here, as no event loop is
        // running, so they are sent explicitly before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!sheet) {
            EXPECT_FALSE(old); // closed
        }
        doc->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The controller outlives the test, so its maker is taken away again.
    dc.SetFileDocumentMaker(nullptr);
}

TEST_F(HexDocument, ANewDocumentTakesItsSettingsFromTheDefaults)
{
    UserDefaults& defaults = UserDefaults::Standard();
    {
        // Lives in its own block and is gone before the defaults change, so it shows the values
        // used when nothing is stored.
        FileDataDocument plain;
        EXPECT_FALSE(plain.shouldLiveReload());
        EXPECT_EQ(plain.asciiRepresenter()->encoding(), 0x0600u); // ASCII, as registered
        // "Monaco" is not installed here: the controller keeps its fixed font.
        EXPECT_EQ(plain.controller()->font().family(),
                  QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    }
    defaults.SetBool("LiveReload", true);
    defaults.SetBool("ColorBytes", true);
    defaults.SetBool("HideNullBytes", true);
    defaults.SetInteger("DefaultEditMode", 1);
    defaults.SetInteger("BytesPerColumn", 2);
    defaults.SetInteger("DefaultStringEncoding", 0x0201);
    defaults.SetInteger("LineNumberFormat", 1);
    // Constructed after the defaults are written, because a document takes its settings from them
    // as it is set up.
    FileDataDocument doc;
    QString error;
    ASSERT_TRUE(doc.readFromURL(path, &error));
    // The document's own live-reload flag follows the stored choice too.
    EXPECT_TRUE(doc.shouldLiveReload());
    EXPECT_TRUE(doc.controller()->shouldLiveReload());
    EXPECT_TRUE(doc.controller()->shouldColorBytes());
    EXPECT_TRUE(doc.controller()->shouldHideNullBytes());
    EXPECT_EQ(doc.controller()->editMode(), 1);
    EXPECT_EQ(doc.controller()->bytesPerColumn(), 2u);
    EXPECT_EQ(doc.asciiRepresenter()->encoding(), 0x0201u);
    EXPECT_EQ(doc.lineCountingRepresenter()->lineNumberFormat(), 1);
    // A stored encoding this system does not know gives ASCII.
    defaults.SetInteger("DefaultStringEncoding", 0x7777);
    // Only the default for new documents is asked for here; the document above keeps the encoding
    // it started with.
    EXPECT_EQ(BaseDataDocument::defaultStringEncoding(), 0x0600u);
}

TEST_F(HexDocument, FilesDroppedOnTheWindowOpen)
{
    FileDataDocument* doc = Open(path);
    // The controller now lists a document the fixture owns, and TearDown takes it off again before
    // it is destroyed.
    MyDocumentController::Shared().addDocument(doc);
    QStringList opened;
    // Records the path and fails with an error, so the test sees which files would be opened
    // without building documents. It captures a local by reference and must be removed before the
    // test returns.
    MyDocumentController::Shared().SetFileDocumentMaker(
        [&](const QString& file, QString* error) -> MyDocument* {
            opened << file;
            *error = QStringLiteral("not here");
            return nullptr;
        });
    // The space and the sign outside Latin text check that the path survives the trip through a
    // URL. The file need not exist, as the maker never reads it.
    const QString other = QString::fromStdString(dir.File("other ☀.bin"));
    QMimeData drop;
    // Three kinds of URL: a new local file, the file already shown and a web address. Only the
    // first may reach the maker.
    drop.setUrls(
        {QUrl::fromLocalFile(other), QUrl::fromLocalFile(path), QUrl(QStringLiteral("https://a.test/x"))});
    // The drop counts as handled even though the maker refuses the file.
    EXPECT_TRUE(doc->performDragOperation(&drop));
    MyDocumentController::Shared().SetFileDocumentMaker(nullptr);
    EXPECT_EQ(opened, QStringList{other}); // the file shown already stays as it is
}

TEST_F(HexDocument, AnEditedUntitledDocumentIsNoLongerReplaceable)
{
    BaseDataDocument untitled;
    untitled.setTransient(true);
    ASSERT_TRUE(untitled.isTransientAndCanBeReplaced());
    // The edit goes through the controller, not the document, and must still clear the document's
    // transient flag.
    ASSERT_TRUE(untitled.controller()->insertData("x"));
    EXPECT_FALSE(untitled.isTransient());
    EXPECT_FALSE(untitled.isTransientAndCanBeReplaced());
}

TEST_F(HexDocument, OnlyFilesThatAreNotFoldersOrEncryptedOpen)
{
    // The content is one ordinary byte; the name's extension is what sets this file apart from one
    // that opens.
    const std::string enc = dir.File("secret.enc");
    std::ofstream(enc) << "x";
    QString error;
    EXPECT_EQ(FileDataDocument::MakeDocument(QString::fromStdString(dir.path()), &error), nullptr);
    EXPECT_EQ(FileDataDocument::MakeDocument(QString::fromStdString(enc), &error), nullptr);
    EXPECT_EQ(FileDataDocument::MakeDocument(QString::fromStdString(dir.File("missing")), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // The caller owns what MakeDocument() returns, so it is put in a unique_ptr at once.
    std::unique_ptr<MyDocument> doc(FileDataDocument::MakeDocument(path, &error));
    ASSERT_NE(doc, nullptr);
    // The 1000 bytes written by SetUp are readable through the controller before any window is
    // made.
    EXPECT_EQ(static_cast<FileDataDocument*>(doc.get())->controller()->contentsLength(), 1000u);
}

} // namespace
} // namespace tarvo::test

#include "HexDocumentTest.moc"
