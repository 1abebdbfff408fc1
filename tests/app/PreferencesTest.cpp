// The preferences window over a preference store in a test home: opening
// (pane, title, size), the clamps of the number fields, font marks, the
// fan-out's mask reaching an open document, the enabling rules, the sound
// and folder choosers, and every control's value back after a restart.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

#include "Localization.h"
#include "MyDocumentController.h"
#include "NEngineProvider.h"
#include "NPreferences.h"
#include "NDemo.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "tests/platformui/UiTestApp.h"
#include "tests/services/AppTestHome.h"
#include "platform/ui/WyBlkWindow.h"
#include "ui_Preferences.h"
#include "window/NWindowCommands.h"

namespace {

using tarvo::foundation::SecretStore;
using tarvo::foundation::UserDefaults;

// Expected labels come from the same string lookup the program has, so the assertions hold
// whatever wording the string table gives. Where a test writes a literal instead, it pins that
// exact wording.
QString Text(const char* key)
{
    return QString::fromStdString(PLocalization::LookupUTF8(key));
}

// Registered with the document controller as an open document. It appends each mask instead of
// refreshing anything, and because it keeps a list, Close can tell "never called" apart from
// "called with mask 0".
class RecordingDocument : public MyDocument {
public:
    void RefreshBrowsers(uint32_t flags) override { iFlags.push_back(flags); }
    std::vector<uint32_t> iFlags;
};

// The tests drive the real window: Open builds one over the current store, the test changes
// controls, Close commits them and returns the mask the document received, and Restart reads the
// store back from disk. The window holds references into the fixture, so it must be gone before
// iPrefs and iDefaults are replaced or destroyed.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made before Restart, which passes the raw pointer to NPrefs. Restart never renews it, so
        // the same secret store serves every simulated run of one test.
        iSecrets = std::make_unique<SecretStore>(
            SecretStore::Options{SecretStore::Mode::FileOnly, iHome.Root() + "/data/Tarvo FTP", nullptr});
        // The chooser test later selects this folder as the download folder, so it has to exist on
        // disk before the panel opens.
        mkdir((iHome.Root() + "/Downloads").c_str(), 0700);
        Restart();
        MyDocumentController::Shared().addDocument(&iDocument);
    }
    // Several tests end with their window still open. GoogleTest calls this before the fixture's
    // members are destroyed, so those windows go while the preferences they refer to still exist.
    void TearDown() override
    {
        // Deleting a window deletes its pop-ups and sheets, which are
        // top-level widgets too: hold them weakly.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.emplace_back(w);
        // A pointer whose widget died along with an earlier window now reads null, and
        // dynamic_cast of null gives null, so it is skipped rather than deleted twice.
        for (const QPointer<QWidget>& w : windows)
            if (auto* window = dynamic_cast<NPreferences*>(w.data())) delete window;
    }
    // A new run: the store written, read again from the same file.
    void Restart()
    {
        // NPrefs was built on a reference to *iDefaults, so it has to be destroyed before the next
        // line replaces that object.
        iPrefs.reset();
        iDefaults = std::make_unique<UserDefaults>(iHome.Root() + "/config/Tarvo FTP/UserDefaults.plist");
        iDefaults->Load();
        NPrefs::Initialize(*iDefaults);
        NPrefs::Options o;
        o.secrets = iSecrets.get();
        iPrefs = std::make_unique<NPrefs>(*iDefaults, o);
    }
    // Without a pane the window chooses one itself. The caller gets a raw pointer that nothing in
    // the fixture owns: it stays valid until Close has waited for the window's deletion, or until
    // TearDown.
    NPreferences* Open(std::optional<int> pane = std::nullopt)
    {
        auto* window = new NPreferences(*iPrefs, *iDefaults);
        window->OpenPanel(pane);
        return window;
    }
    // Closes the window; the mask the document got from the fan-out.
    uint32_t Close(NPreferences* window)
    {
        // Masks from earlier closes are dropped first, so the wait below can only be satisfied by
        // a call that this close caused.
        iDocument.iFlags.clear();
        QPointer<NPreferences> alive(window);
        window->close();
        // Both conditions matter: the mask must have arrived, and the window must have deleted
        // itself, which turns the QPointer null. After this the caller's window pointer is
        // dangling and may only be reassigned.
        EXPECT_TRUE(UiTestApp::WaitFor([&] { return !iDocument.iFlags.empty() && !alive; }));
        // If the fan-out never came, the result is 0xdead, which differs from the masks the tests
        // compare for equality. A missing call therefore can't pass for mask 0. With several
        // calls, the last one counts.
        return iDocument.iFlags.empty() ? 0xdeadu : iDocument.iFlags.back();
    }
    // Searches all descendants by object name and type. A missing control is reported with its
    // name but does not stop the test, so a caller that dereferences the result at once relies on
    // the name being right.
    template <class T> static T* Find(NPreferences* window, const char* name)
    {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Waits for a visible file dialog rather than for any dialog, because one used earlier in the
    // same window may still be a hidden child. Returns null when the wait runs out, which Choose
    // then reports.
    static QFileDialog* Panel(NPreferences* window)
    {
        QFileDialog* panel = nullptr;
        UiTestApp::WaitFor([&] {
            for (QFileDialog* open : window->findChildren<QFileDialog*>())
                if (open->isVisible()) panel = open;
            return panel != nullptr;
        });
        return panel;
    }
    static void Choose(QFileDialog* panel, const QString& path)
    {
        // ASSERT macros return from the function they stand in, so a missing panel ends only
        // Choose. The test itself carries on and fails at its later checks.
        ASSERT_NE(panel, nullptr);
        panel->selectFile(path);
        // QFileDialog declares accept() protected while QDialog has it public. Calling through the
        // base pointer compiles, and virtual dispatch still runs the file dialog's own version.
        static_cast<QDialog*>(panel)->accept();
    }

    // Members are destroyed in reverse order, so this order is a rule: iPrefs goes before the
    // iDefaults and iSecrets it was given, and the home folder they write into goes after them.
    AppTestHome iHome;
    std::unique_ptr<SecretStore> iSecrets;
    std::unique_ptr<UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    RecordingDocument iDocument;
};

TEST_F(PreferencesTest, OpensOnPaneZeroThenOnTheLastPane)
{
    NPreferences* window = Open();
    EXPECT_EQ(window->ShownPane(), 0);
    EXPECT_EQ(window->windowTitle(), Text("PrMisc"));
    auto* toolbar = Find<QWidget>(window, "wenxprefstool");
    const QList<QToolButton*> buttons = toolbar->findChildren<QToolButton*>();
    // Fatal on purpose, since the code below indexes the buttons up to 7.
    ASSERT_EQ(buttons.size(), 8);
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_EQ(buttons[7]->text(), Text("SshKeys"));
    EXPECT_EQ(buttons[7]->toolTip(), Text("PrKeys"));

    // The window has room for its largest pane: going from pane to pane
    // moves and resizes nothing, and every pane fits.
    const QRect place = window->geometry();
    buttons[2]->click();
    EXPECT_EQ(window->ShownPane(), 2);
    EXPECT_EQ(window->windowTitle(), Text("PrFTP"));
    // Starts from pane 2, visits all eight panes in mixed order and ends on 2 again, which the
    // title check after the loop and the later steps depend on.
    for (int pane : {5, 7, 1, 4, 3, 6, 0, 2}) {
        buttons[pane]->click();
        // Lets pending layout and resize events run first. Otherwise a late resize would go
        // unnoticed and the pane heights could be stale.
        QApplication::processEvents();
        EXPECT_EQ(window->geometry(), place) << pane;
        EXPECT_LE(window->PaneView(pane)->minimumSizeHint().height(), window->PaneView(pane)->height())
            << pane;
        EXPECT_EQ(window->windowTitle(), buttons[pane]->toolTip()) << pane;
    }
    EXPECT_EQ(window->windowTitle(), Text("PrFTP"));
    buttons[5]->click();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Queue")); // the pane's own name
    buttons[2]->click();
    // A widget has keyboard focus only while its window is active, so the check is waived where
    // the platform didn't activate the window, as can happen without a window manager.
    EXPECT_TRUE(window->findChild<QLineEdit*>("iConnRetry")->hasFocus() || !window->isActiveWindow());

    window->tact(2); // the pane shown: nothing
    window->tact(8); // no such pane: nothing
    EXPECT_EQ(window->ShownPane(), 2);
    Close(window);

    // The next window opens on the pane shown last (for the run), and a
    // window asked for the keys shows them 0.1 s later.
    window = Open();
    EXPECT_EQ(window->ShownPane(), 2);
    Close(window);
    window = Open(NPreferences::kKeysPane);
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return window->ShownPane() == 7; }));
    EXPECT_EQ(window->windowTitle(), Text("PrKeys"));
    EXPECT_NE(Find<QWidget>(window, "iSshKeysHost"), nullptr);
    // Finding the field by name only shows that it exists somewhere in the window. This shows that
    // it sits on the keys pane.
    EXPECT_TRUE(window->PaneView(7)->isAncestorOf(Find<QWidget>(window, "iSshKeysHost")));
    Close(window);
}

TEST_F(PreferencesTest, NumberFieldsAreClampedOnClose)
{
    struct Case {
        const char* field;
        const char* typed;
        NPrefs::I key;
        int stored;
    } cases[] = {
        {"iConnRetry", "1500", NPrefs::I::kConnRetry, 999},
        {"iConnRetry", "-3", NPrefs::I::kConnRetry, 0},
        {"iConnRetryDelay", "1500", NPrefs::I::kConnRetryDelay, 999},
        {"iTMMaxFiles", "0", NPrefs::I::kNumOfTMAuto6, 1},
        {"iTMMaxFiles", "250", NPrefs::I::kNumOfTMAuto6, 99},
        {"iTMMaxFiles", "many", NPrefs::I::kNumOfTMAuto6, 1},
    };
    // Each case needs its own window because the clamp is applied at close. The expected values
    // give the ranges: 0 to 999 for both retry fields and 1 to 99 for iTMMaxFiles. Text that is no
    // number, such as "many", ends at the lower limit 1.
    for (const Case& c : cases) {
        NPreferences* window = Open();
        Find<QLineEdit>(window, c.field)->setText(c.typed);
        Close(window);
        EXPECT_EQ(iPrefs->Stored(c.key), c.stored) << c.field << " " << c.typed;
        EXPECT_EQ(iPrefs->Stored(c.key), c.stored) << c.field;
    }

    // Segments: 512 KiB units in 64 bits, shown again as typed.
    const std::pair<const char*, int64_t> segments[] = {
        {"3", 1572864}, {"99999", 9999LL * 524288}, {"-1", 0}};
    // One unit is 524288 bytes, so "3" is stored as 3 × 524288 = 1572864. "99999" is first cut to
    // 9999 units, which makes 5242355712 bytes and no longer fits in 32 bits. "-1" becomes 0.
    for (const auto& [typed, bytes] : segments) {
        NPreferences* window = Open();
        window->Form()->iSegSize->setText(typed);
        Close(window);
        EXPECT_EQ(iPrefs->MinSegmentSize(), bytes) << typed;
    }
    Restart();
    // Sets the size without the window to test the way back: 1572864 / 524288 must be displayed as
    // "3". The loop above left 0 stored.
    iPrefs->SetMinSegmentSize(1572864);
    NPreferences* window = Open();
    EXPECT_EQ(window->Form()->iSegSize->text(), "3");

    // While typing: white when valid, red when not; nothing refused.
    auto base = [](QLineEdit* field) { return field->palette().color(QPalette::Base); };
    const std::tuple<QLineEdit*, const char*, bool> typing[] = {
        {window->Form()->iTMMaxFiles, "250", false}, {window->Form()->iTMMaxFiles, "50", true},
        {window->Form()->iSegSize, "10000", false},  {window->Form()->iSegSize, "x", false},
        {window->Form()->iSegSize, "9999", true},
    };
    // The limits match those applied at close: 9999 is still valid and 10000 is not. Invalid text
    // must stay in the field exactly as typed, because correcting it is left to the close.
    for (const auto& [field, text, valid] : typing) {
        field->setText(text);
        EXPECT_EQ(base(field) == QColor(Qt::white), valid) << text;
        EXPECT_EQ(field->text(), text);
    }
}

TEST_F(PreferencesTest, FontMarksAndTheFontChooser)
{
    NPreferences* window = Open();
    QLineEdit* left = window->Form()->iFont1;
    QLineEdit* right = window->Form()->iFont2;
    const QString leftText = left->text(), rightText = right->text();
    // The brackets mark the field whose font is being chosen: 1 is the left field, 2 the right.
    // Marking one restores the other's plain text, so at most one field carries brackets.
    window->SetActiveFont(1);
    EXPECT_EQ(left->text(), "[" + leftText + "]");
    EXPECT_EQ(right->text(), rightText);
    window->SetActiveFont(1); // marked already: once
    EXPECT_EQ(left->text(), "[" + leftText + "]");
    window->SetActiveFont(2);
    EXPECT_EQ(left->text(), leftText);
    EXPECT_EQ(right->text(), "[" + rightText + "]");
    window->tact(4); // entering the pane clears the marks
    EXPECT_EQ(left->text(), leftText);
    EXPECT_EQ(right->text(), rightText);
    // Only the ids 1 and 2 have been used for fields here; an id without a field must give null
    // rather than some other field.
    EXPECT_EQ(window->TextFieldForId(3), nullptr);

    // The left font chosen in the font panel: marked while it is open.
    window->Form()->iFont1Btn->click();
    QFontDialog* panel = nullptr;
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return (panel = window->findChild<QFontDialog*>()) != nullptr; }));
    EXPECT_TRUE(left->text().startsWith("["));
    QFont font = panel->currentFont();
    font.setPointSize(17);
    panel->setCurrentFont(font);
    // Read back from the panel instead of from the local font, so the expectation is what the
    // panel really holds when it is accepted.
    const QString family = panel->currentFont().family();
    panel->accept();
    EXPECT_EQ(left->text(), family + " 17");
    // Compares only the bits 0x200 and 0x1 and requires both. A mask of 0x1 alone would give 0x1
    // and fail, while further bits in the mask are tolerated.
    EXPECT_EQ(Close(window) & 0x201u, 0x201u);
    EXPECT_EQ(iPrefs->LBrwsFont().iName, family.toStdString());
    EXPECT_EQ(iPrefs->LBrwsFont().iSize, 17);
}

// The cases share one store without a restart, so each starts from what the previous one saved.
// The mask must therefore name only the change made in this window: the picture preview case
// expects 0x1 for itself, not for the extensions hidden before it. Bits combine, so hidden files
// give 0x1 | 0x2 = 0x3.
TEST_F(PreferencesTest, FanOutHandsTheChangeMaskToEveryDocument)
{
    struct Case {
        const char* name;
        std::function<void(Ui::Preferences*)> change;
        uint32_t mask;
    } cases[] = {
        {"no change", [](Ui::Preferences*) {}, 0},
        {"extensions hidden", [](Ui::Preferences* f) { f->showFileExt->setChecked(false); }, 0x1},
        {"picture previews", [](Ui::Preferences* f) { f->picturePreview->setCurrentIndex(0); }, 0x1},
        {"hidden files", [](Ui::Preferences* f) { f->iShowHidden->toggle(); }, 0x3},
        {"remote links", [](Ui::Preferences* f) { f->iResolveLinks->toggle(); }, 0x2},
        {"left kind column", [](Ui::Preferences* f) { f->iCol4->toggle(); }, 0x4},
        {"right date column", [](Ui::Preferences* f) { f->iCol3R->toggle(); }, 0x8},
        {"sharing allowed", [](Ui::Preferences* f) { f->iShAllow->setChecked(true); }, 0x800},
    };
    for (const Case& c : cases) {
        NPreferences* window = Open();
        c.change(window->Form());
        // For "no change" the expected 0 still proves that the document was called, since Close
        // returns 0xdead when it wasn't.
        EXPECT_EQ(Close(window), c.mask) << c.name;
    }
}

// "Show the Tips Again" brings every first-time tip back, also after a restart.
TEST_F(PreferencesTest, ShowTheTipsAgainBringsTheTipsBack)
{
    const uint64_t tips[] = {NDemo::kTipFavorites, NDemo::kTipAddressBook, NDemo::kTipTransferManager,
                             NDemo::kTipResizeMarker};
    // Switches every tip off and saves before the window opens. The first check after the click
    // then covers the immediate effect, before any close, and the second covers what was written
    // to disk.
    for (uint64_t bit : tips)
        iPrefs->SetDontShowDemo(bit);
    ASSERT_TRUE(iPrefs->Save());
    NPreferences* window = Open();
    QPushButton* again = window->Form()->iResetTutorial;
    EXPECT_EQ(again->text(), "Show the Tips Again");
    again->click();
    for (uint64_t bit : tips)
        EXPECT_TRUE(iPrefs->ShowDemo(bit)) << bit;
    Close(window);
    Restart();
    for (uint64_t bit : tips)
        EXPECT_TRUE(iPrefs->ShowDemo(bit)) << bit;
}

// Edits to these controls must stay in the window until it closes. The two checks before Close
// expect the old values still in the store, and the same keys are read again afterwards.
TEST_F(PreferencesTest, BoundDefaultsAreCommittedWhenTheWindowCloses)
{
    WyBlkWindow connection;
    connection.setWindowTitle(QStringLiteral("ftp.example.org – Ünïcødé"));
    connection.show();
    NPreferences* window = Open();
    window->Form()->showTitlebar->setChecked(false);
    window->Form()->iHL->setChecked(true);
    window->Form()->dragPopup->setChecked(false);
    EXPECT_TRUE(iDefaults->Bool("showTitlebar"));
    EXPECT_FALSE(iDefaults->Bool("historyLog"));
    Close(window);
    EXPECT_FALSE(iDefaults->Bool("showTitlebar"));
    EXPECT_TRUE(iDefaults->Bool("historyLog"));
    // This check box is backed by a number rather than a Bool; unchecked, it is expected to read
    // 6.
    EXPECT_EQ(iDefaults->Integer("dragPopup"), 6);
    // A second store object on the same path sees only what reached the file, not the values
    // iDefaults holds in memory. The fallback true in the check below makes a missing key fail
    // too.
    UserDefaults onDisk(iDefaults->Path()); // the store was written at close
    ASSERT_TRUE(onDisk.Load());
    EXPECT_FALSE(onDisk.Bool("showTitlebar", true));
    // The fan-out empties the title of every open connection window, and a
    // later close with titles on gives it back.
    EXPECT_TRUE(connection.windowTitle().isEmpty());
    window = Open();
    window->Form()->showTitlebar->setChecked(true);
    Close(window);
    EXPECT_EQ(connection.windowTitle(), QStringLiteral("ftp.example.org – Ünïcødé"));
    connection.SetTitleVisibility(true);
}

// Works on the live controls and never closes the window, so these rules must react to the change
// itself and not to a commit.
TEST_F(PreferencesTest, EnablingRulesExplanationsAndPortLabels)
{
    NPreferences* window = Open();
    Ui::Preferences* f = window->Form();
    f->iMakeDefAct->setChecked(true);
    EXPECT_TRUE(f->iDefActionFor->isEnabled());
    f->iMakeDefAct->setChecked(false);
    EXPECT_FALSE(f->iDefActionFor->isEnabled());
    f->iOffline->setChecked(false);
    EXPECT_FALSE(f->iCacheLimit->isEnabled());
    f->iOffline->setChecked(true);
    EXPECT_TRUE(f->iCacheLimit->isEnabled());

    const std::tuple<int, const char*, bool> remote[] = {
        {1, "Alt21", false}, {2, "Alt22", true}, {4, "Alt21", false}};
    for (const auto& [tag, text, folderChoice] : remote) {
        // Entries are found by their tag, not by position, so reordering the popup doesn't break
        // the test. Tags 1 and 4 share one explanation; of the three, only tag 2 enables the
        // folder choice.
        f->iRemAct->setCurrentIndex(f->iRemAct->findData(tag));
        EXPECT_EQ(f->iActionLabel2->text(), Text(text)) << tag;
        EXPECT_EQ(f->iDoubleDef->isEnabled(), folderChoice) << tag;
    }
    f->iLocAct->setCurrentIndex(0);
    EXPECT_EQ(f->iActionLabel1->text(), Text("Alt10"));
    f->iLocAct->setCurrentIndex(1);
    EXPECT_EQ(f->iActionLabel1->text(), Text("Alt11"));

    // Forces a known starting state, so that the click below surely turns the box on. click() also
    // emits clicked(), which setChecked() doesn't.
    f->iShAllow->setChecked(false);
    f->iShAllow->click(); // on
    EXPECT_TRUE(f->iShIP->isEnabled());
    // The account fields need two conditions: sharing allowed and access restricted to a user.
    // With only the first met they stay disabled.
    EXPECT_FALSE(f->iShUser->isEnabled());
    f->iShResUser->setChecked(true);
    EXPECT_TRUE(f->iShUser->isEnabled());
    EXPECT_TRUE(f->iShPass->isEnabled());
    EXPECT_EQ(f->iShPass->echoMode(), QLineEdit::Password);
    f->iShAllow->click(); // off
    EXPECT_FALSE(f->iShIP->isEnabled());
    // iShResUser is still checked at this point, so switching sharing off has to override it.
    EXPECT_FALSE(f->iShUser->isEnabled());
    for (QLabel* port : {f->iCTCPort0, f->iCTC1Port0, f->iPABPort0})
        EXPECT_EQ(port->text(), Text("coff"));

    f->iBeep->setChecked(false);
    EXPECT_FALSE(f->iRingTone->isEnabled());
    f->iBeep->setChecked(true);
    f->iAltSound->setChecked(true);
    EXPECT_TRUE(f->iRingTone->isEnabled());
}

// A control whose setting nothing reads is not offered: the sharing server,
// quick connect at start, the text type of downloads and segments in the
// queue. Publishing the address book, beside them, stays.
TEST_F(PreferencesTest, ControlsThatChangeNothingAreNotOffered)
{
    NPreferences* window = Open();
    // isHidden() is true only for a widget that was itself hidden, not for one that merely sits on
    // a pane not shown. All panes can therefore be checked without switching to them.
    for (const char* name :
         {"iShowQuick", "iSetTxt", "iSegmentsInTM", "iShAllow", "iShIP", "iShLogFold", "iShLogFoldBtn",
          "iShChroot", "iShResUser", "iShUser", "iShPass", "iCTCPort", "iCTC1Port", "iCTCPort0", "iCTC1Port0",
          "iShSetBtn", "iShIPLabel", "iShUserLabel", "iCTCPortLabel"})
        EXPECT_TRUE(Find<QWidget>(window, name)->isHidden()) << name;
    for (const char* name : {"pAB", "iPABPort", "iPABPort0", "iLeoSelect", "iTMMaxFiles", "iDefSiteSwitch"})
        EXPECT_FALSE(Find<QWidget>(window, name)->isHidden()) << name;
    Close(window);
}

TEST_F(PreferencesTest, RingToneSoundAndFoldersAreChosenInPanels)
{
    const std::string tone = iHome.Root() + "/bell.oga";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a panel selects it. Its content needn't be playable, because the checks below look only at
    // paths, names and stored values.
    std::ofstream(tone) << "not really a sound";
    NPreferences* window = Open();
    Ui::Preferences* f = window->Form();

    // The ring tone is copied into the data folder and named by the store.
    const int choose = f->iRingTone->findData(0);
    f->iRingTone->setCurrentIndex(choose);
    // Changing the index from code doesn't emit activated(), which Qt reserves for a user's
    // choice. It is sent by hand so that the entry with tag 0 opens its panel.
    emit f->iRingTone->activated(choose);
    Choose(Panel(window), QString::fromStdString(tone));
    const std::string copy = iHome.Root() + "/data/Tarvo FTP/RingTone/bell.oga";
    struct stat st;
    EXPECT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(iDefaults->Integer("ringTone"), 2);
    EXPECT_EQ(NPrefs::RingToneName(*iDefaults), copy);
    EXPECT_EQ(f->iRingTone->currentText(), "bell.oga");

    // The command-finished sound (nothing plays without a device) and the
    // download folder.
    f->iSoundBtn->click();
    Choose(Panel(window), QString::fromStdString(tone));
    const QString folder = QString::fromStdString(iHome.Root() + "/Downloads");
    f->iTMDefDownFoldBtn->click();
    Choose(Panel(window), folder);
    EXPECT_EQ(f->iTMDefDownFold->text(), folder);
    Close(window);
    // Unlike the ring tone, this sound is stored under the path that was chosen, not under that of
    // a copy.
    EXPECT_EQ(iPrefs->Sound(), tone);
    EXPECT_EQ(iPrefs->DefDownPath(), folder.toStdString());

    window = Open();
    EXPECT_EQ(window->Form()->iRingTone->currentText(), "bell.oga");
    EXPECT_EQ(window->Form()->iRingTone->currentData().toInt(), 2);
}

// Every control a person changes shows the changed value after a restart.
TEST_F(PreferencesTest, EveryControlIsBackAfterARestart)
{
    const QString downloads = QString::fromStdString(iHome.Root() + "/Incoming");
    mkdir(downloads.toUtf8().constData(), 0700);
    // Each text has to differ from the value at first start and lie within its field's limits. The
    // comparison below uses what was typed, so a value that the close clamps would fail the test.
    const std::map<QString, QString> typed = {
        {"iConnRetry", "7"},         {"iConnRetryDelay", "9"},      {"iSegSize", "3"},
        {"iTMMaxFiles", "12"},       {"iTMDefDownFold", downloads}, {"iDefActionFor", "*.zip *.tgz"},
        {"iShIP", "127.0.0.1"},      {"iShLogFold", "/srv/share"},  {"iShUser", "sharer"},
        {"iShPass", "share-secret"}, {"iCTCPort", "4021"},          {"iCTC1Port", "4022"},
        {"iPABPort", "4023"},
    };
    // The report-mail box; its password goes to the secret store.
    const std::map<QString, QString> typedReport = {
        {"iReportMailHost", "127.0.0.1"},          {"iReportMailPort", "2525"},
        {"iSupportMailbox", "support@tarvo.test"}, {"iReportMailUser", "reporter"},
        {"iReportMailPass", "report-secret"},
    };
    // Controls that act at once or keep their own state (their boxes' tests
    // cover them): the language, the default editor and the pop-over's list.
    const std::set<QString> actAtOnce = {"iRingTone", "iCurrHelperBtn",    "iFont1",      "iFont2",
                                         "iAsText",   "iLanguageSelector", "iEditorCombo"};
    using Snapshot = std::map<QString, QVariant>;
    // Maps each control's object name to its value. A group of radio buttons counts as one entry,
    // the tag of the checked button, and only direct children are read so that nested groups don't
    // mix. Names starting with "qt_" are Qt's own inner fields, such as the editor inside a spin
    // box.
    auto snapshot = [&](NPreferences* window) {
        Snapshot values;
        for (QAbstractButton* box : window->findChildren<QCheckBox*>())
            values[box->objectName()] = box->isChecked();
        for (QGroupBox* group : window->findChildren<QGroupBox*>())
            for (QRadioButton* radio : group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                if (radio->isChecked()) values[group->objectName()] = radio->property("tag");
        for (QComboBox* popup : window->findChildren<QComboBox*>())
            values[popup->objectName()] = popup->currentIndex();
        for (QLineEdit* field : window->findChildren<QLineEdit*>())
            if (!field->objectName().startsWith("qt_")) values[field->objectName()] = field->text();
        for (QSpinBox* spin : window->findChildren<QSpinBox*>())
            if (!spin->objectName().startsWith("qt_")) values[spin->objectName()] = spin->value();
        for (const QString& name : actAtOnce)
            values.erase(name);
        return values;
    };

    NPreferences* window = Open();
    const Snapshot before = snapshot(window);
    for (QCheckBox* box : window->findChildren<QCheckBox*>())
        if (!actAtOnce.count(box->objectName())) box->setChecked(!box->isChecked());
    // Checks the first button that isn't already checked and stops there, so each group moves to
    // exactly one other choice.
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        const QList<QRadioButton*> radios = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        for (QRadioButton* radio : radios)
            if (!radio->isChecked()) {
                radio->setChecked(true);
                break;
            }
    }
    // Moves each popup to its next entry and wraps at the end: with 3 entries, index 2 goes to (2
    // + 1) % 3 = 0. A popup needs at least two entries, since with one it would stay put and with
    // none the remainder would divide by zero.
    for (QComboBox* popup : window->findChildren<QComboBox*>())
        if (!actAtOnce.count(popup->objectName()))
            popup->setCurrentIndex((popup->currentIndex() + 1) % popup->count());
    for (const auto* fields : {&typed, &typedReport})
        for (const auto& [name, text] : *fields)
            Find<QLineEdit>(window, name.toLatin1().constData())->setText(text);
    window->Form()->mtmGroupSize->setValue(5);
    // Taken before the close, so it records what the person saw, not what was stored.
    const Snapshot changed = snapshot(window);
    Close(window);

    Restart();
    window = Open();
    const Snapshot after = snapshot(window);
    // Fatal, because at() in the loop throws on a name that a snapshot lacks.
    ASSERT_EQ(after.size(), changed.size());
    for (const auto& [name, value] : changed) {
        // Without this, a control that the test never touched would pass even if it were never
        // saved. A new text field or spin box therefore has to be given a value above, or be
        // listed in actAtOnce.
        EXPECT_NE(before.at(name), value) << name.toStdString() << " did not change";
        EXPECT_EQ(after.at(name), value) << name.toStdString();
    }
    std::ifstream in(iDefaults->Path());
    // The passwords were just shown to survive the restart, so this checks that they aren't in the
    // preference file as plain text.
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file.find("share-secret"), std::string::npos);
    EXPECT_EQ(file.find("report-secret"), std::string::npos);
    EXPECT_TRUE(iPrefs->CtCAllow());
}

// Each setting the window shows reaches what the program reads: the engine's
// answers (read at the next connect and transfer), the delete, the queue, the
// downloads and the start. Changed through the window's control; a restart
// keeps every choice.
TEST_F(PreferencesTest, EveryShownSettingReachesTheProgram)
{
    auto check = [](const char* name) {
        return [name](NPreferences* w) { Find<QCheckBox>(w, name)->setChecked(true); };
    };
    auto uncheck = [](const char* name) {
        return [name](NPreferences* w) { Find<QCheckBox>(w, name)->setChecked(false); };
    };
    auto type = [](const char* name, const char* text) {
        return [name, text](NPreferences* w) { Find<QLineEdit>(w, name)->setText(text); };
    };
    // Selects a radio button by its tag within the named group. If no button has that tag nothing
    // changes, and the check of the effect then fails.
    auto pick = [](const char* group, int tag) {
        return [group, tag](NPreferences* w) {
            for (QRadioButton* radio : Find<QGroupBox>(w, group)->findChildren<QRadioButton*>())
                if (radio->property("tag").toInt() == tag) radio->setChecked(true);
        };
    };
    NEngineProvider engine(*iDefaults);
    // Ties one change in the window to one answer of the program. The effect is read through a
    // function at the moment of the check, and int64_t lets flags and numbers share one table.
    struct Case {
        const char* name;
        std::function<void(NPreferences*)> change;
        std::function<int64_t()> effect;
        int64_t before, after;
    } cases[] = {
        {"ConnRetry", type("iConnRetry", "7"), [&] { return engine.ConnRetry(); }, 3, 7},
        {"ConnRetryDelay", type("iConnRetryDelay", "4"), [&] { return engine.ConnRetryDelay(); }, 20, 4},
        {"OptTextFiles", check("iOptTextFiles"), [&] { return engine.OptTextFiles(); }, 0, 1},
        {"MakeDefAct", check("iMakeDefAct"), [&] { return engine.MakeDefAct(); }, 0, 1},
        {"MoveToTrash", uncheck("iMoveToTrash"), [&] { return NPrefs::Shared()->MoveToTrash(); }, 1, 0},
        {"RemoveDoneFromTM", check("iTMRmvAfter"), [&] { return NPrefs::Shared()->RemoveDoneFromTM(); }, 0,
         1},
        {"AutoClose", check("iAutoClose"), [&] { return NPrefs::Shared()->AutoClose(); }, 0, 1},
        {"MaxNumOfAutoTransfer", type("iTMMaxFiles", "9"),
         [&] { return NPrefs::Shared()->MaxNumOfAutoTransfer(); }, 4, 9},
        {"DownDefFolder", pick("iDoubleDef", 2), [&] { return NPrefs::Shared()->DownDefFolder(); }, 1, 0},
        {"StartWith", pick("iStartWith", 1), [&] { return NPrefs::Shared()->StartWith(); }, 2, 1},
        {"ToolSelect", pick("iToolSelect", 2), [&] { return NPrefs::Shared()->ToolSelect(); }, 1, 2},
        {"OnStartup", pick("iDefSiteSwitch", 2), [&] { return NPrefs::Shared()->OnStartup(); }, 1, 2},
        {"ShowQuick", check("iShowQuick"), [&] { return NPrefs::Shared()->ShowQuick(); }, 0, 1},
        {"SetTxt", check("iSetTxt"), [&] { return NPrefs::Shared()->SetTxt(); }, 0, 1},
        {"SegmentsInTM", check("iSegmentsInTM"), [&] { return NPrefs::Shared()->SegmentsInTM(); }, 0, 1},
        {"LeoSelect", uncheck("iLeoSelect"), [&] { return NPrefs::Shared()->LeoSelect(); }, 1, 0},
    };
    // Confirms the starting values, so that a match after the close really comes from the control.
    // The answer needn't equal the tag: picking tag 2 for DownDefFolder turns 1 into 0.
    for (const Case& c : cases)
        EXPECT_EQ(c.effect(), c.before) << c.name << " at first start";
    NPreferences* window = Open();
    // All changes go through one window and one close, so no case may influence the setting of
    // another.
    for (const Case& c : cases)
        c.change(window);
    Close(window);
    for (const Case& c : cases)
        EXPECT_EQ(c.effect(), c.after) << c.name;
    Restart();
    for (const Case& c : cases)
        EXPECT_EQ(c.effect(), c.after) << c.name << " after a restart";
}

} // namespace
