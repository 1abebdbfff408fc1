// The module's view: the form, the binding of its widgets to the module's
// state both ways, the open panel, the path check under the fields, the page
// switch, the popovers and the two-file table's colours.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "PLStrings.h"
#include "controls/KtProgressBarPL.h"
#include "controls/NCenteringView.h"
#include "controls/NDropTextField.h"
#include "controls/NStatusViewPL.h"
#include "controls/NTableView.h"
#include "controls/NTextField2.h"
#include "controls/NTextFieldPL.h"
#include "outline/NOutline.h"
#include "tests/pallon/PallonTestUtil.h"

// Texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The expected words come from the string table by key, so a check holds whatever the table gives
// for that key and fails only when a widget shows the text of another one.
QString Text(const char* key)
{
    return PLLocalized(QString::fromLatin1(key));
}

// A host with a real window, recording what the module tells it.
class ViewDelegate : public NPallonDelegate {
public:
    // The host keeps the window as a member and hands out its address only. OpenPanel later looks
    // for the file dialog among this window's children.
    QWidget* Window() override { return &window; }
    // Fixed at light, so that a test has the dark look only after it calls ThemeHasChanged itself.
    bool DarkModeQuick() override { return false; }
    void UpdateTitle() override { ++titles; }
    void TabViewDidSelect(int page) override { pages.push_back(page); }
    void NotifyChangeLeftPath(const QString* left, const QString* right) override
    {
        // A null pointer and an empty string are different messages here: null says that side was
        // not chosen. The marker text keeps the two apart once the pointers are gone.
        const QString none = QStringLiteral("<nil>");
        notified.push_back({left ? *left : none, right ? *right : none});
    }
    QWidget window;
    int titles = 0;
    // Kept as a list and not as the last value, so a test can tell one call from two with the same
    // page. Tests clear it first when only later switches count.
    std::vector<int> pages;
    std::vector<std::pair<QString, QString>> notified;
};

// One fresh module, host window and in-memory defaults for each test. The tests either work the
// widgets and read the module's fields, or set the fields and read the widgets.
class Views : public ::testing::Test {
protected:
    Views()
    {
        UiTestApp::Ensure();
        // Put in place before the module is made, so that whatever it reads or keeps from its
        // first moment goes to this store and not to one that outlives the test.
        PLDefaults::SetShared(&defaults);
        module = std::make_unique<PallonModule>();
        module->iDelegate = &delegate;
        // Stands in for a message box, which would wait for a person. The message is recorded and
        // the answer is an immediate no; the callback may be empty, hence the check.
        module->iAlertPresenter = [this](const QString& message, const QString&, bool,
                                         std::function<void(bool)> done) {
            alerts << message;
            if (done) done(false);
        };
    }
    ~Views() override
    {
        // Ends the module while its delegate and the shared defaults still exist. The module frees
        // its view too, so the host window, destroyed later with the members, no longer has it as
        // a child.
        module.reset();
        // The mask is static and outlives the fixture. Without this a test that switched a filter
        // off would hide rows in the next one.
        NItemList::setCFilter(SHOW_ALL);
        PLDefaults::SetShared(nullptr);
    }
    // Loads the form into a shown host window.
    void Load()
    {
        // The ASSERT macros return from the function they stand in, which is why Load has to
        // return void.
        ASSERT_TRUE(module->LoadNibsSetProgress(true));
        // The window owns this layout, and addWidget makes the window the parent of the main view.
        // A widget takes one layout only, so a test calls Load once.
        auto* layout = new QVBoxLayout(&delegate.window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(module->iMainView);
        delegate.window.resize(1000, 620);
        delegate.window.show();
        delegate.window.activateWindow();
        // Qt gives keyboard focus, and the focus events that end editing, only to widgets in the
        // active window. Going on earlier would make the field tests depend on the window system's
        // timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&delegate.window));
    }
    // Searches at any depth by object name and type together, so a widget that exists under the
    // name but as another class counts as missing. The failure is recorded with the name.
    template <typename T> T* Get(const char* name) const
    {
        T* widget = module->iMainView->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Types a whole path into a field as a person would, one key a character.
    void Type(const char* field, const QString& text) { Type(Get<NDropTextField>(field), text); }
    // Selecting all and pressing Backspace empties the field first, so the module sees an empty
    // text and then each longer beginning of the path. What a test checks afterwards is the state
    // after the last key.
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        for (const QChar c : text) {
            // Key code 0 with the character as the event's text: a line edit inserts that text, so
            // "ö" or "ß" needs no key of its own. "Größe" arrives as five presses, each with its
            // release.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &release);
        }
    }
    // True means that no comparison is running, not that one ever ran. Tests therefore check the
    // texts afterwards, and wrap the call in ASSERT_TRUE so that a run longer than 60000 ms ends
    // them.
    bool WaitIdle()
    {
        return UiTestApp::WaitFor([&] { return !module->Comparing(); }, 60000);
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // defaults and the delegate outlive the module that points to them.
    PLMemoryDefaults defaults;
    ViewDelegate delegate;
    std::unique_ptr<PallonModule> module;
    QStringList alerts;
};

TEST_F(Views, FormLoadsWithItsWidgetsInTheirFirstState)
{
    Load();
    // The promoted classes and the first texts.
    EXPECT_EQ(module->iOutlineView, Get<NOutline>("iOutline"));
    // Both members name one object, the second through its base class. The cast makes the
    // comparison right even if that base does not start at the object's own address.
    EXPECT_EQ(module->iOutline, static_cast<PLOutlineRows*>(module->iOutlineView));
    EXPECT_EQ(module->iTabView, Get<QTabWidget>("iTabView"));
    EXPECT_NE(Get<NTableView>("iBrowser")->model(), nullptr);
    EXPECT_EQ(Get<QPushButton>("iCompareBtn")->text(), Text("CmpBtn"));
    EXPECT_EQ(Get<QPushButton>("iCompareBtn2")->text(), Text("CmpBtn"));
    EXPECT_EQ(Get<QPushButton>("iMergeBtn")->text(), Text("execute"));
    EXPECT_EQ(Get<QLabel>("iFTypeMsg")->text(), Text("filesType"));
    EXPECT_EQ(Get<QLabel>("iDiffStatus1")->text(), Text("SelCmpDirs"));
    EXPECT_EQ(Get<NTextField2>("iLeftStatus")->stringValue(), Text("notset"));
    EXPECT_EQ(Get<QCheckBox>("iOptSubfolders")->text(), Text("optSubfolders"));
    EXPECT_EQ(Get<QComboBox>("iFileType")->itemText(2), Text("typeBrief"));
    EXPECT_TRUE(module->iInitialized);
    // Both progress bars thin, outlined, blue, indeterminate and hidden.
    for (const char* name : {"iProgressLong", "iProgressLong2"}) {
        auto* bar = Get<KtProgressBarPL>(name);
        EXPECT_FALSE(bar->iFat) << name;
        EXPECT_TRUE(bar->iOutline) << name;
        EXPECT_EQ(bar->iColor1, QColor::fromRgbF(0.11f, 0.52f, 0.96f)) << name;
        EXPECT_TRUE(bar->isIndeterminate()) << name;
        EXPECT_FALSE(bar->isVisible()) << name;
        // A hidden bar has no animator. RunningComparisonShowsTheProgressBar shows the other half:
        // it appears with the first progress signal and goes with the last.
        EXPECT_EQ(bar->animator0, nullptr) << name;
    }
    // The centring view woke: its rule places the fields.
    auto* paths = Get<NCenteringView>("iPathsView");
    EXPECT_EQ(paths->iRightMargin, 57);
    EXPECT_EQ(paths->iLeftPath, Get<NDropTextField>("iLeftPath"));
    // The button follows from the view's width and the margin: in a view 400 wide it would start
    // at 400 - 57 + 6 = 349, six pixels past the place where the margin begins.
    EXPECT_EQ(Get<QToolButton>("iRightBtn")->x(), paths->width() - 57 + 6);
    QWidget* view = module->iMainView;
    // A second load answers true but builds nothing. The same view pointer must come back, or
    // every widget pointer taken before would be stale.
    EXPECT_TRUE(module->LoadNibsSetProgress(true));
    EXPECT_EQ(module->iMainView, view);
}

// The module frees its view; a view its host window took along leaves the
// module without one, and later calls find no widgets.
TEST_F(Views, ViewAndModuleEndInEitherOrder)
{
    Load();
    // A QPointer turns null when its object is deleted, so the test can see the end of a widget
    // without touching freed memory.
    QPointer<QWidget> view = module->iMainView;
    QPointer<NOutline> outline = module->iOutlineView;
    // Does what a host window's end would do to its child. The module did not start this deletion,
    // yet its four pointers checked below must all be null afterwards.
    delete view.data();
    EXPECT_EQ(module->iMainView, nullptr);
    EXPECT_EQ(module->iTabView, nullptr);
    EXPECT_EQ(module->iOutlineView, nullptr);
    EXPECT_EQ(module->iOutline, nullptr);
    // These calls normally reach for widgets. With the view gone each has to return quietly, even
    // when given a null field or real paths.
    module->ThemeHasChanged(true);
    module->ColorBcg(true);
    module->SetOppositeTo(nullptr, QStringLiteral("/"));
    module->controlTextDidChange(nullptr);
    module->TabViewDidSelect(1);
    module->SetLeftPath(QStringLiteral("/"), QStringLiteral("/tmp"));
    // After the view is lost a load builds a new one, unlike the repeated load of a form that
    // still exists. The outline pointer must belong to the new view.
    EXPECT_TRUE(module->LoadNibsSetProgress(true));
    view = module->iMainView;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(module->iOutlineView, view->findChild<NOutline*>());
    // No layout took the second view, so here it is the module that has to free it.
    module.reset();
    EXPECT_TRUE(view.isNull());
}

TEST_F(Views, FormLoadedAfterSetUpShowsTheState)
{
    TempTree tree;
    tree.Dir("Ähnlich");
    // The state is complete before any widget exists, so the form cannot rely on being told of
    // changes: loading has to copy what the module already holds.
    module->iLeftPathValue = tree.Path("Ähnlich");
    module->awakeFromNib();
    module->iLeftMsg = QStringLiteral("12 files");
    Load();
    EXPECT_EQ(Get<NDropTextField>("iLeftPath")->text(), tree.Path("Ähnlich"));
    EXPECT_EQ(Get<NTextField2>("iLeftStatus")->stringValue(), QStringLiteral("12 files"));
    EXPECT_EQ(Get<QPushButton>("iMergeBtn")->text(), Text("execute"));
}

TEST_F(Views, WidgetsChangeTheModuleAndItsDefaults)
{
    Load();
    TempTree tree;
    tree.Dir("Größe");
    Type("iLeftPath", tree.Path("Größe"));
    EXPECT_EQ(module->iLeftField, tree.Path("Größe"))
        << module->iLeftField.toStdString() << " field "
        << Get<NDropTextField>("iLeftPath")->text().toStdString();
    // The field holds the whole path and the text under it only the last component, here the
    // folder's own name.
    EXPECT_EQ(Get<NTextField2>("iLeftStatus")->stringValue(), QStringLiteral("Größe"));

    struct Box {
        const char* name;
        // A pointer to a member lets one loop read and check five different options;
        // iOptions.*option picks the field for the current row.
        bool PallonModule::Options::*option;
        const char* key; // nullptr: not kept
    };
    for (const Box& box : {Box{"iOptSubfolders", &PallonModule::Options::subfolders, "opCmpSubfolders"},
                           Box{"iOptIgnoreDate", &PallonModule::Options::ignoreDate, "optIgnoreDates"},
                           Box{"iOptFileContents", &PallonModule::Options::fileContents, "optCmpContents"},
                           Box{"iCalcFolders", &PallonModule::Options::calcFolders, "optCalcFolders"},
                           Box{"iOptHidden", &PallonModule::Options::hidden, nullptr}}) {
        auto* check = Get<QCheckBox>(box.name);
        // The starting value is read and not assumed, so a row works for options that begin on as
        // well as for those that begin off.
        const bool before = module->iOptions.*box.option;
        EXPECT_EQ(check->isChecked(), before) << box.name;
        // Aims at the box itself, 6 pixels from the left at half height. In a widget stretched
        // wider than its text the centre may lie outside the part that takes clicks.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        EXPECT_EQ(module->iOptions.*box.option, !before) << box.name;
        if (box.key) {
            EXPECT_EQ(defaults.Bool(QString::fromLatin1(box.key)), !before) << box.name;
        }
    }
    auto* type = Get<QComboBox>("iFileType");
    type->setCurrentIndex(2);
    EXPECT_EQ(module->iOptions.fileType, 2);

    // Filter buttons: their tags leave the mask, their keys keep the state.
    struct Filter {
        const char* name;
        const char* key;
        unsigned bit;
    };
    for (const Filter& f : {Filter{"iShowIdentical", "shIdent", SHOW_IDENTICAL},
                            Filter{"iShowDifferent", "shDiff", SHOW_DIFFERENT},
                            Filter{"iShowLeftOnly", "shLeft", SHOW_LEFT_ONLY},
                            Filter{"iShowRightOnly", "shRight", SHOW_RIGHT_ONLY},
                            Filter{"iShowEmptyFolders", "optInclEmptyDirs", SHOW_EMPTY_FOLDERS}}) {
        // The first click takes the bit out and stores false, the second puts it back. This needs
        // the buttons to start checked, as they do with nothing stored in the defaults.
        QTest::mouseClick(Get<QToolButton>(f.name), Qt::LeftButton);
        EXPECT_EQ(NItemList::cFilter() & f.bit, 0u) << f.name;
        EXPECT_FALSE(defaults.Bool(QString::fromLatin1(f.key))) << f.name;
        QTest::mouseClick(Get<QToolButton>(f.name), Qt::LeftButton);
        EXPECT_EQ(NItemList::cFilter() & f.bit, f.bit) << f.name;
    }
    // After two clicks on each button the mask must be whole again. A button that touched a
    // neighbour's bit would show up here.
    EXPECT_EQ(NItemList::cFilter(), unsigned(SHOW_ALL));

    // This box works in reverse: ticking it turns the alternating row colours off, while the
    // stored value becomes true.
    auto* plain = Get<QCheckBox>("iColorBcg");
    EXPECT_TRUE(module->iOutlineView->alternatingRowColors());
    plain->click();
    EXPECT_FALSE(module->iOutlineView->alternatingRowColors());
    EXPECT_TRUE(defaults.Bool(QStringLiteral("colorBcg")));

    auto* filter = Get<NTextFieldPL>("iFNameFilter");
    // The button inside the filter field shows only while there is text. Clicking it empties the
    // module's filter as well as the field.
    EXPECT_TRUE(filter->iButton->isHidden());
    Type(filter, QStringLiteral("doc"));
    EXPECT_EQ(module->iNameFilterField, QStringLiteral("doc"));
    EXPECT_FALSE(filter->iButton->isHidden());
    EXPECT_EQ(defaults.String(QStringLiteral("filenameFilter")), QStringLiteral("doc"));
    filter->iButton->click();
    // An empty and a null QString compare equal, so this accepts either.
    EXPECT_EQ(module->iNameFilterField, QString());
}

TEST_F(Views, ModuleStateShowsInTheWidgets)
{
    Load();
    // From here to iAppStore these are plain assignments to the module's fields. The checks come
    // after ThemeHasChanged, by whose return the widgets must show them all.
    module->iLeftField = QStringLiteral("/nowhere/a");
    module->iRightMsg = QStringLiteral("3 files, 1 folder");
    module->iStatus = QStringLiteral("Folders compared: 4");
    module->iDiffStatus2 = Text("FilesDiff");
    module->iCompareBtnTitle = Text("StopBtn");
    // Takes the Return key from the folder page's button while it reads as a stop button. The file
    // page's button keeps its own shortcut, as checked below.
    module->iCompareBtnKeyEquivalent = false;
    module->iMergeStatusText = QStringLiteral("2 items to copy");
    module->iMergeBtnEnabled = true;
    module->iOptions.hidden = true;
    module->iOptions.fileType = 1;
    module->iAppStore = true;
    module->ThemeHasChanged(false);
    EXPECT_EQ(Get<NDropTextField>("iLeftPath")->text(), QStringLiteral("/nowhere/a"));
    // Follows from iAppStore: with that set, the path can be shown but not typed.
    EXPECT_TRUE(Get<NDropTextField>("iLeftPath")->isReadOnly());
    EXPECT_EQ(Get<NTextField2>("iRightStatus")->stringValue(), QStringLiteral("3 files, 1 folder"));
    EXPECT_EQ(Get<QLabel>("iStatus")->text(), QStringLiteral("Folders compared: 4"));
    EXPECT_EQ(Get<QLabel>("iDiffStatus2")->text(), Text("FilesDiff"));
    EXPECT_EQ(Get<QLabel>("iDiffStatus1")->palette().color(QPalette::WindowText),
              QColor::fromRgbF(0.09f, 0.56f, 0.8f));
    EXPECT_EQ(Get<QPushButton>("iCompareBtn")->text(), Text("StopBtn"));
    EXPECT_TRUE(Get<QPushButton>("iCompareBtn")->shortcut().isEmpty());
    EXPECT_EQ(Get<QPushButton>("iCompareBtn2")->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_EQ(Get<QLabel>("iMergeStatus")->text(), QStringLiteral("2 items to copy"));
    EXPECT_TRUE(Get<QPushButton>("iMergeBtn")->isEnabled());
    EXPECT_TRUE(Get<QCheckBox>("iOptHidden")->isChecked());
    EXPECT_EQ(Get<QComboBox>("iFileType")->currentIndex(), 1);
    module->ThemeHasChanged(true);
    // The first theme was checked on the other label and this one here, so both status labels are
    // seen to take the theme's colour.
    EXPECT_EQ(Get<QLabel>("iDiffStatus2")->palette().color(QPalette::WindowText), QColor(10, 132, 255));
}

// Filter buttons kept off in the defaults stay off in a new window, and the
// mask follows them: the outline shows what the buttons say.
TEST_F(Views, FilterButtonsFromTheDefaultsMakeTheMask)
{
    // Registers true and then stores false for the same key: the stored value has to win over the
    // registered one.
    defaults.RegisterDefaults({{QStringLiteral("shIdent"), true}});
    defaults.SetBool(QStringLiteral("shIdent"), false);
    defaults.SetBool(QStringLiteral("optInclEmptyDirs"), false);
    // Starts from the full mask, so the two bits missing at the end can only have been removed by
    // loading the form.
    NItemList::setCFilter(SHOW_ALL);
    Load();
    EXPECT_FALSE(Get<QToolButton>("iShowIdentical")->isChecked());
    // Nothing was stored for this button, and it comes up checked: only an explicit false switches
    // a filter off.
    EXPECT_TRUE(Get<QToolButton>("iShowDifferent")->isChecked());
    EXPECT_FALSE(Get<QToolButton>("iShowEmptyFolders")->isChecked());
    EXPECT_EQ(NItemList::cFilter(), unsigned(SHOW_ALL & ~(SHOW_IDENTICAL | SHOW_EMPTY_FOLDERS)));
}

TEST_F(Views, ButtonsCompareSwapAndStop)
{
    Load();
    TempTree tree;
    tree.File("Links/ä.txt", "eins");
    tree.File("Rechts/ä.txt", "zwei");
    // Typed the wrong way round on purpose, so that the swap button has something to put right and
    // the sides can be told apart afterwards.
    Type("iLeftPath", tree.Path("Rechts"));
    Type("iRightPath", tree.Path("Links"));
    QTest::mouseClick(Get<QToolButton>("iChangeBtn"), Qt::LeftButton);
    // Swapped paths that pass the check start a comparison at once.
    EXPECT_EQ(Get<NDropTextField>("iLeftPath")->text(), tree.Path("Links"));
    EXPECT_EQ(Get<NDropTextField>("iRightPath")->text(), tree.Path("Rechts"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(module->iLeftPathValue, tree.Path("Links"));
    EXPECT_EQ(Get<QLabel>("iDiffStatus1")->text(), Text("FoldersDiff"));
    EXPECT_FALSE(Get<KtProgressBarPL>("iProgressLong")->isVisible());

    QTest::mouseClick(Get<QPushButton>("iCompareBtn"), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    // Title and Return key must both be back once the run is over, whatever the button showed
    // while it was busy.
    EXPECT_EQ(Get<QPushButton>("iCompareBtn")->text(), Text("CmpBtn"));
    EXPECT_EQ(Get<QPushButton>("iCompareBtn")->shortcut(), QKeySequence(Qt::Key_Return));

    // The host's own button takes over the folder page's.
    QPushButton own(QStringLiteral("Go"));
    module->SetCompareBtn(&own);
    EXPECT_TRUE(Get<QPushButton>("iCompareBtn")->isHidden());
    own.click();
    // Read before the event loop gets another turn: starting a comparison empties the old message
    // at once. This proves that the click began a new run and that the text below is not left over
    // from the last.
    EXPECT_EQ(Get<QLabel>("iDiffStatus1")->text(), QString());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Get<QLabel>("iDiffStatus1")->text(), Text("FoldersDiff"));
}

TEST_F(Views, RunningComparisonShowsTheProgressBar)
{
    Load();
    auto* bar = Get<KtProgressBarPL>("iProgressLong");
    // The signals are sent by hand, so no comparison runs and the states hold still. The first
    // argument is the page, the second shows or hides the bar, and a value of -1 means that the
    // progress is unknown.
    emit module->ProgressChanged(0, true, -1);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->isIndeterminate());
    EXPECT_NE(bar->animator0, nullptr);
    // A known share switches the same bar from the endless look to a filled one, here a quarter.
    emit module->ProgressChanged(0, true, 0.25);
    EXPECT_FALSE(bar->isIndeterminate());
    EXPECT_DOUBLE_EQ(bar->doubleValue(), 0.25);
    emit module->ProgressChanged(0, false, 0);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->animator0, nullptr);
    // All signals named page 0, so the bar of the other page must not have moved.
    EXPECT_FALSE(Get<KtProgressBarPL>("iProgressLong2")->isVisible());
}

TEST_F(Views, TwoFoldersDroppedOnTheRightField)
{
    Load();
    TempTree tree;
    tree.Dir("Erste");
    tree.Dir("Zweite");
    auto* right = Get<NDropTextField>("iRightPath");
    QMimeData data;
    // The order counts: the field under the mouse takes the first folder and the opposite field
    // the second. Dropped on the right, "Erste" goes right and "Zweite" left.
    data.setUrls({QUrl::fromLocalFile(tree.Path("Erste")), QUrl::fromLocalFile(tree.Path("Zweite"))});
    const QPoint at = right->rect().center();
    // Qt sends an enter event before any drop, and the field gets the same sequence here.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(right, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(right, &drop);
    EXPECT_EQ(module->iRightField, tree.Path("Erste"));
    EXPECT_EQ(module->iLeftField, tree.Path("Zweite"));
    EXPECT_EQ(Get<NDropTextField>("iLeftPath")->text(), tree.Path("Zweite"));
    // The path check passed: the messages were emptied for a new comparison.
    EXPECT_EQ(Get<QLabel>("iDiffStatus1")->text(), Text("StartCmp"));
}

struct PathCase {
    const char* name;
    std::string left, right; // relative to the tree; "-" for empty
    QString leftMsg, rightMsg, status;
    int page;
};

void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << c.name;
}

// Joins the fixture to the table, so each row runs as its own test with a new module and form.
class PathTexts : public Views, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathTexts, UnderTheFieldsWhileTyping)
{
    const PathCase& c = GetParam();
    TempTree tree;
    tree.Dir("Ordner Ä");
    tree.Dir("Ordner Ö");
    tree.File("Ordner Ä/Datei ß.txt", "x\n");
    tree.File("Ordner Ö/Datei ß.txt", "y\n");
    // "Verweis" is a second name for "Ordner Ä", which lets the table compare a folder with itself
    // through a link.
    ASSERT_EQ(
        ::symlink(tree.Path("Ordner Ä").toUtf8().constData(), tree.Path("Verweis").toUtf8().constData()), 0);
    Load();
    delegate.pages.clear();
    const auto full = [&](const std::string& rel) { return rel == "-" ? QString() : tree.Path(rel); };
    // A side marked "-" is not touched, so its text stays as the form loaded it.
    if (!c.left.empty() && c.left != "-") Type("iLeftPath", full(c.left));
    if (!c.right.empty() && c.right != "-") Type("iRightPath", full(c.right));
    EXPECT_EQ(Get<NTextField2>("iLeftStatus")->stringValue(), c.leftMsg);
    EXPECT_EQ(Get<NTextField2>("iRightStatus")->stringValue(), c.rightMsg);
    EXPECT_EQ(Get<QLabel>("iDiffStatus1")->text(), c.status);
    EXPECT_EQ(module->iTabView->currentIndex(), c.page);
    EXPECT_EQ(Get<NCenteringView>("iPathsView")->IShowFileType(), c.page == 1);
    if (c.page == 1) {
        // On its way to the file the right path passes the folder "Ordner Ö", but a folder beside
        // a file does not pass the check. The page is therefore chosen once, at the last
        // character.
        EXPECT_EQ(delegate.pages, std::vector<int>{1});
    }
}

// GoogleTest builds these rows when it registers the tests, before any fixture exists, so the
// string lookup has to work without a module. In the row "same" both sides show "Ordner Ä",
// because the link is resolved before the paths are compared.
INSTANTIATE_TEST_SUITE_P(
    Table, PathTexts,
    ::testing::Values(
        PathCase{"nothing", "-", "-", Text("notset"), Text("notset"), Text("SelCmpDirs"), 0},
        PathCase{"missing", "Ordner Ä", "nirgends", QStringLiteral("Ordner Ä"), Text("Invalid"),
                 Text("SelCmpDirs"), 0},
        PathCase{"folderAndFile", "Ordner Ä", "Ordner Ö/Datei ß.txt", QStringLiteral("Ordner Ä"),
                 QStringLiteral("Datei ß.txt"), Text("leftRightNotFolder"), 0},
        PathCase{"same", "Ordner Ä", "Verweis", QStringLiteral("Ordner Ä"), QStringLiteral("Ordner Ä"),
                 Text("sameFiles"), 0},
        // Passing paths empty the messages and choose the page.
        PathCase{"twoFolders", "Ordner Ä", "Ordner Ö", QString(), QString(), Text("StartCmp"), 0},
        PathCase{"twoFiles", "Ordner Ä/Datei ß.txt", "Ordner Ö/Datei ß.txt", QString(), QString(),
                 Text("StartCmp"), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Views, TypedLinkBecomesItsTargetAndPagesFollowTheCheck)
{
    TempTree tree;
    tree.File("a.txt", "a\n");
    tree.File("b.txt", "b\n");
    tree.Dir("A");
    tree.Dir("B");
    // The link's target is relative and counts from the folder the link lies in, so it leads to
    // the tree's "A".
    ASSERT_EQ(::symlink("A", tree.Path("zu A").toUtf8().constData()), 0);
    Load();
    // The field keeps what is typed, slashes included, until editing ends.
    Type("iLeftPath", tree.Path("zu A"));
    EXPECT_EQ(module->iLeftField, tree.Path("A"));
    EXPECT_EQ(Get<NDropTextField>("iLeftPath")->text(), tree.Path("zu A"));
    // Losing the focus ends the editing, and only now may the field replace the typed link with
    // its target. Doing so earlier would change the text under the person's hands.
    Get<NDropTextField>("iLeftPath")->clearFocus();
    EXPECT_EQ(Get<NDropTextField>("iLeftPath")->text(), tree.Path("A"));
    delegate.pages.clear();
    module->SetLeftPath(tree.Path("a.txt"), tree.Path("b.txt"));
    EXPECT_EQ(module->iTabView->currentIndex(), 1);
    module->SetLeftPath(tree.Path("A"), tree.Path("B"));
    EXPECT_EQ(module->iTabView->currentIndex(), 0);
    // Told once per check, not again by the tab's own signal.
    EXPECT_EQ(delegate.pages, (std::vector<int>{1, 0}));
    // A page chosen by the host goes to the module and back to the host.
    module->iTabView->setCurrentIndex(1);
    EXPECT_EQ(module->iSelectedPage, 1);
    EXPECT_EQ(delegate.pages.back(), 1);
    EXPECT_TRUE(Get<NCenteringView>("iPathsView")->IShowFileType());
}

struct PanelCase {
    const char* name;
    const char* button;
    std::vector<std::string> chosen; // in the order clicked
    // Both fields start on the tree's own folder, so an empty text here means that the side was
    // left as it was.
    QString left, right;             // the fields after; relative to the tree
    std::pair<QString, QString> notified;
};

void PrintTo(const PanelCase& c, std::ostream* out)
{
    *out << c.name;
}

class OpenPanel : public Views, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(OpenPanel, ChoosesFilesAndFolders)
{
    const PanelCase& c = GetParam();
    TempTree tree;
    tree.Dir("Äpfel");
    tree.Dir("Birnen");
    tree.File("Zitrone.txt", "z\n");
    Load();
    // Gives both fields a known start, which is also the folder the panel must open in. It sends
    // no path notification, as the count of exactly one below requires.
    module->SetLeftPath(tree.Path(), tree.Path());
    const int titles = delegate.titles;
    QTest::mouseClick(Get<QToolButton>(c.button), Qt::LeftButton);

    QFileDialog* panel = nullptr;
    // The panel does not block the click that opens it, so the test looks for it until it is
    // visible.
    ASSERT_TRUE(UiTestApp::WaitFor([&] {
        panel = delegate.window.findChild<QFileDialog*>();
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->directory().absolutePath(), tree.Path());
    QAbstractItemView* list = nullptr;
    // Qt's file dialog holds several item views, among them a list and a tree for its two display
    // modes. The visible one of these two is the one a person would click.
    for (auto* view : panel->findChildren<QAbstractItemView*>())
        if (view->isVisible() && (view->objectName() == "listView" || view->objectName() == "treeView"))
            list = view;
    ASSERT_NE(list, nullptr);
    // The row is looked up again at each use and not kept, because the model goes on filling and
    // sorting and an index taken earlier may point to another row.
    const auto indexOf = [&](const std::string& name) {
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            const QModelIndex index = list->model()->index(row, 0, root);
            if (index.data().toString() == QString::fromStdString(name)) return index;
        }
        return QModelIndex();
    };
    // The file system model reads the folder in the background, so the names appear some time
    // after the panel does.
    ASSERT_TRUE(UiTestApp::WaitFor([&] {
        for (const std::string& name : c.chosen)
            if (!indexOf(name).isValid()) return false;
        return true;
    }));
    // Empty for the first click, which selects one item and drops any earlier choice; Control for
    // the later ones, which add to it.
    Qt::KeyboardModifiers modifiers;
    for (const std::string& name : c.chosen) {
        list->scrollTo(indexOf(name));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                          list->visualRect(indexOf(name)).center());
        modifiers = Qt::ControlModifier;
    }
    auto* box = panel->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QPushButton* open = box->button(QDialogButtonBox::Open);
    ASSERT_TRUE(open && open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);

    const auto full = [&](const QString& rel) {
        return rel.isEmpty() ? tree.Path() : tree.Path(rel.toStdString());
    };
    EXPECT_EQ(module->iLeftField, full(c.left));
    EXPECT_EQ(module->iRightField, full(c.right));
    ASSERT_EQ(delegate.notified.size(), 1u);
    const auto notified = [&](const QString& rel) { return rel == "<nil>" ? rel : full(rel); };
    EXPECT_EQ(delegate.notified[0].first, notified(c.notified.first));
    EXPECT_EQ(delegate.notified[0].second, notified(c.notified.second));
    EXPECT_EQ(delegate.titles, titles + 1);
    // The path check runs shortly after, on the fields the panel filled.
    EXPECT_EQ(Get<NDropTextField>("iLeftPath")->text(), full(c.left));
    // Remembers the text as the panel left it. The delayed check must then change it within 2000
    // ms.
    const QString status = Get<QLabel>("iDiffStatus1")->text();
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return Get<QLabel>("iDiffStatus1")->text() != status; }, 2000));
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenPanel,
    ::testing::Values(
        // Two items from the right button: the first still goes to the left field.
        PanelCase{"twoFromRight", "iRightBtn", {"Äpfel", "Birnen"}, "Äpfel", "Birnen", {"Äpfel", "Birnen"}},
        PanelCase{"oneFolderFromRight", "iRightBtn", {"Birnen"}, "", "Birnen", {"<nil>", "Birnen"}},
        PanelCase{
            "oneFileFromLeft", "iLeftBtn", {"Zitrone.txt"}, "Zitrone.txt", "", {"Zitrone.txt", "<nil>"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Views, PopoversOpenUnderTheirButtonsWithTheLegendImages)
{
    Load();
    auto* legend = Get<QToolButton>("iLegendBtn");
    QTest::mouseClick(legend, Qt::LeftButton);
    ASSERT_TRUE(module->iPopover->isVisible());
    EXPECT_TRUE(module->iPopover->windowFlags() & Qt::Popup);
    // Beside the button's lower edge, or its upper one where the screen
    // ends first (give or take the platform's frame margins), on the screen.
    const QRect button(legend->mapToGlobal(QPoint(0, 0)), legend->size());
    const QRect shown = module->iPopover->frameGeometry();
    // The tolerance in numbers: a button at y 100 with a height of 24 has its bottom at 123, so a
    // popover whose top lies from 119 to 127 counts as below.
    const bool below = std::abs(shown.top() - button.bottom()) <= 4;
    const bool above = std::abs(shown.bottom() - button.top()) <= 4;
    EXPECT_TRUE(below || above) << shown.top() << " " << shown.bottom() << " " << button.top();
    EXPECT_TRUE(legend->screen()->geometry().adjusted(-4, -4, 4, 4).contains(shown));
    const char* const images[] = {"equal", "equal2", "notequal", "onLeft", "onRight"};
    int tagged = 0;
    for (QLabel* view : module->iPopover->findChildren<QLabel*>()) {
        // A label without the property gives 0 and is passed over with the plain texts. Tags 1 to
        // 5 pick the image one place earlier in the list, so tag 5 is "onRight".
        const int tag = view->property("tag").toInt();
        if (tag < 1 || tag > 5) continue;
        ++tagged;
        EXPECT_EQ(view->pixmap().toImage(),
                  module->ImageNamed(QString::fromLatin1(images[tag - 1])).toImage())
            << tag;
    }
    // Without this count the loop would also pass if no label had a tag at all.
    EXPECT_EQ(tagged, 5);
    std::vector<int> samples;
    for (const NStatusViewPL* sample : module->iPopover->findChildren<NStatusViewPL*>())
        samples.push_back(sample->Identifier());
    // The order in which the children are found says nothing about the identifiers, so they are
    // sorted before the comparison.
    std::sort(samples.begin(), samples.end());
    EXPECT_EQ(samples, (std::vector<int>{1, 2, 3, 4}));
    const QString dir = QStringLiteral(TARVO_SOURCE_DIR "/build/test-artifacts");
    QDir().mkpath(dir);
    EXPECT_TRUE(module->iPopover->grab().save(dir + "/pallon-views-legend.png"));
    // An open popup takes the mouse input first, so it is closed before the next button is
    // clicked.
    module->iPopover->hide();
    auto* more = Get<QToolButton>("iMoreBtn");
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_TRUE(module->iPopover2->isVisible());
    EXPECT_FALSE(module->iPopover2->findChild<QLabel*>(QStringLiteral("iTipText"))->text().isEmpty());
    module->iPopover2->hide();
}

// The two-file table: each column of each row type in the light and the
// dark appearance, in the model and on the screen.
TEST_F(Views, TableColoursFollowTheRowTypeAndTheTheme)
{
    TempTree tree;
    // The rows these two files make: "gleich" is common, the second line changed, "weg" is only on
    // the left, "auch gleich" is common again and "neu" is only on the right. That gives the five
    // rows expected below.
    tree.File("links.txt", "gleich\nlinks anders\nweg\nauch gleich\n");
    tree.File("rechts.txt", "gleich\nrechts anders\nauch gleich\nneu\n");
    Load();
    module->SetLeftPath(tree.Path("links.txt"), tree.Path("rechts.txt"));
    QTest::mouseClick(Get<QPushButton>("iCompareBtn2"), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    auto* table = Get<NTableView>("iBrowser");
    ASSERT_EQ(table->model()->rowCount(), 5);

    const QColor changedLight = QColor::fromRgbF(1.0f, 0.86f, 0.86f);
    const QColor changedDark = QColor::fromRgbF(0.22f, 0.1f, 0.16f);
    const QColor oneLight = QColor::fromRgbF(0.86f, 0.9f, 0.98f),
                 oneDark = QColor::fromRgbF(0.09f, 0.17f, 0.24f);
    struct Row {
        int type;
        // Index 0 is the light colour and 1 the dark one. The default QColor is invalid and also
        // equals what an empty model value converts to, so one comparison serves coloured and
        // plain cells.
        QColor left[2], right[2]; // light, dark; invalid: the table's own background
    };
    const Row rows[] = {{NDiffItemPL::Common, {}, {}},
                        {NDiffItemPL::Changed, {changedLight, changedDark}, {changedLight, changedDark}},
                        {NDiffItemPL::LeftOnly, {oneLight, oneDark}, {}},
                        {NDiffItemPL::Common, {}, {}},
                        {NDiffItemPL::RightOnly, {}, {oneLight, oneDark}}};
    for (bool dark : {false, true}) {
        // The picture is taken after the switch in each round, so the model's colours and the
        // painted ones are of the same theme.
        module->ThemeHasChanged(dark);
        const QImage shot = table->viewport()->grab().toImage();
        const QColor base = table->palette().color(QPalette::Base);
        for (int row = 0; row < 5; ++row) {
            const Row& r = rows[row];
            ASSERT_EQ(module->iNodes[size_t(row)]->iType, r.type) << row;
            // The marker column keeps its look.
            EXPECT_FALSE(table->model()->index(row, 1).data(Qt::BackgroundRole).isValid()) << row;
            for (int column : {0, 2}) {
                const QColor want = (column == 0 ? r.left : r.right)[dark ? 1 : 0];
                const QModelIndex index = table->model()->index(row, column);
                EXPECT_EQ(index.data(Qt::BackgroundRole).value<QColor>(), want) << row << column << dark;
                const QRect cell = table->visualRect(index);
                // A spot near the right upper corner, away from the text. The picture is in device
                // pixels: at a ratio of 2 the point (96, 22) is found at (192, 44).
                const QPoint spot = QPoint(cell.right() - 4, cell.top() + 2) * shot.devicePixelRatio();
                EXPECT_EQ(shot.pixelColor(spot).rgb(), (want.isValid() ? want : base).rgb())
                    << row << column << dark;
            }
        }
    }
    // Even in a changed row this column gets no colour, in line with the marker column's empty
    // background above.
    EXPECT_EQ(PallonModule::TableCellColor(QStringLiteral("2"), NDiffItemPL::Changed, false), QColor());

    // A selected row keeps its colour inside a grey frame.
    module->ThemeHasChanged(false);
    // Row 1 is the changed one, so its own colour differs from the table's background and can be
    // recognised under the selection.
    table->selectRow(1);
    const QImage shot = table->viewport()->grab().toImage();
    const QRect cell = table->visualRect(table->model()->index(1, 0));
    const auto at = [&](int x, int y) {
        return shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio()).rgb();
    };
    const QRgb frame = NTableView::SelectionFrameColor().rgb();
    EXPECT_EQ(at(cell.center().x(), cell.top()), frame);
    EXPECT_EQ(at(cell.center().x(), cell.bottom()), frame);
    // Three pixels below the cell's top the frame must have ended, and the row's colour shows
    // again.
    EXPECT_EQ(at(cell.right() - 4, cell.top() + 3), changedLight.rgb());
}

// A real comparison of two trees with names beyond ASCII, kept as pictures.
TEST_F(Views, ScreenshotsOfBothPages)
{
    TempTree tree;
    tree.File("Linke Seite/Gemeinsam/Bericht über Äpfel.txt", "gleich\n");
    tree.File("Rechte Seite/Gemeinsam/Bericht über Äpfel.txt", "gleich\n");
    tree.File("Linke Seite/Änderung.txt", "alt\n");
    tree.File("Rechte Seite/Änderung.txt", "neu und länger\n");
    tree.File("Linke Seite/nur links – ñ.txt", "l\n");
    tree.File("Rechte Seite/nur rechts – 日本.txt", "r\n");
    tree.Dir("Rechte Seite/Ordner für später");
    tree.File("Rechte Seite/Ordner für später/Inhalt.txt", "r\n");
    Load();
    module->ThemeHasChanged(false);
    module->SetLeftPath(tree.Path("Linke Seite"), tree.Path("Rechte Seite"));
    QTest::mouseClick(Get<QPushButton>("iCompareBtn"), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Get<QLabel>("iDiffStatus1")->text(), Text("FoldersDiff"));
    EXPECT_FALSE(Get<QLabel>("iStatus")->text().isEmpty());
    // The path bar shows the outline's chosen path, one button a component.
    const QString path = tree.Path("Linke Seite/Änderung.txt");
    // The fields are set directly, so the signal has to follow; the path bar is built anew from
    // them.
    module->iPathCtrlPath = path;
    module->iPathImageName = QStringLiteral("leftArrow");
    emit module->TextsChanged();
    QStringList shown, targets;
    for (auto* part : Get<QWidget>("iPathCtrl")->findChildren<QToolButton*>()) {
        shown << part->text();
        targets << part->toolTip();
    }
    // Guards the calls to first and last, which must not be made on an empty list.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), QStringLiteral("/"));
    EXPECT_EQ(shown.last(), QStringLiteral("Änderung.txt"));
    EXPECT_EQ(targets.last(), path);
    // "/a/b" has two slashes and gives three buttons: "/", "a" and "b". The count is therefore
    // always one more than the slashes in such a path.
    EXPECT_EQ(targets.size(), path.count(QLatin1Char('/')) + 1);
    EXPECT_FALSE(Get<QLabel>("iPathImage")->pixmap().isNull());

    const QString dir = QStringLiteral(TARVO_SOURCE_DIR "/build/test-artifacts");
    QDir().mkpath(dir);
    // Lets pending layout and paint events run, so that the picture shows the settled form.
    QTest::qWait(50);
    EXPECT_TRUE(module->iMainView->grab().save(dir + "/pallon-views-folders.png"));
    {
        // The palette belongs to the whole application and not to this window. It is kept here and
        // put back below, or later tests would run with dark colours.
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(45, 45, 45));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
        dark.setColor(QPalette::Button, QColor(55, 55, 55));
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(role, QColor(230, 230, 230));
        // Set before the module hears of the theme, so that whatever it takes from the palette
        // during the switch is already dark.
        QApplication::setPalette(dark);
        module->ThemeHasChanged(true);
        QTest::qWait(50);
        EXPECT_TRUE(module->iMainView->grab().save(dir + "/pallon-views-folders-dark.png"));
        QApplication::setPalette(light);
        module->ThemeHasChanged(false);
    }

    tree.File("links.txt", "gleich\nlinks anders\nnur links\nEnde\n");
    tree.File("rechts.txt", "gleich\nrechts anders\nEnde\nneu rechts\n");
    module->SetLeftPath(tree.Path("links.txt"), tree.Path("rechts.txt"));
    // The path check has to bring up the file page by itself. Otherwise the click below would go
    // to a button on a hidden page.
    ASSERT_EQ(module->iTabView->currentIndex(), 1);
    QTest::mouseClick(Get<QPushButton>("iCompareBtn2"), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Get<QLabel>("iDiffStatus2")->text(), Text("FilesDiff"));
    // Selects the changed line, so the picture also shows the selection frame around a coloured
    // row.
    Get<NTableView>("iBrowser")->selectRow(1);
    QTest::qWait(50);
    EXPECT_TRUE(module->iMainView->grab().save(dir + "/pallon-views-files.png"));
}

} // namespace
