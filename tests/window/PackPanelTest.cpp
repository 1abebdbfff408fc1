// Packing from a connection window's local pane: the archive options come
// first (the kind, a zip's level, a password switch and field that stay
// off), then the file is chosen under a name made from the first item and
// the kind, and the archive is written there without a password.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "MyDocumentController.h"
#include "NPrefs.h"
#include "NZIP.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "platform/ui/PSheet.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "window/NTabs.h"
#include "window/NWindowCommands.h"
#include "window/NWindowDocument.h"
#include "window/NZipView.h"
#include "window/WndController.h"

namespace tarvo::test {
namespace {

// Gives back at most the asked number of bytes from the start of the file: fewer if the file is
// shorter, and an empty string if it can't be opened. The test below relies on this when it waits
// for an archive, as a missing file and one still too short both give a size below the one asked
// for.
std::string Head(const std::string& path, size_t bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(bytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    // A short read sets the stream's fail state but still leaves the bytes it got, so gcount, not
    // the stream's state, gives the length. A 2-byte file asked for 4 bytes gives 2 characters,
    // without the zero padding.
    head.resize(static_cast<size_t>(in.gcount()));
    return head;
}

// Each test gets its own home with a folder holding "Ordner" and "Überblick.txt", and a shown
// window whose left pane lists that folder with just the text file selected.
class PackPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        iFolder = iHome.File("Lokal");
        // This also makes "Lokal" itself, which has to exist before the file can be written into
        // it on the next line.
        std::filesystem::create_directories(iFolder + "/Ordner");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the pane lists the folder.
        std::ofstream(iFolder + "/Überblick.txt") << std::string(4000, 'x');
        iWindow = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
        // A failed assertion here ends SetUp and the test body is skipped, but gtest still runs
        // TearDown.
        ASSERT_NE(iWindow, nullptr);
        WC()->show();
        // Pack: is later sent to the window without naming a pane, so the left tab is made the
        // active one first.
        WC()->SetActiveBrowser(WC()->iLTab()->SelectedTab(), 1);
        // The folder has to be listed before the selection below, which picks a row by its name.
        ASSERT_TRUE(Pane()->Delegate()->FillFileListFromDir(Pane(), iFolder));
        WindowTestSupport::SelectOnly(Pane(), {"Überblick.txt"});
    }
    void TearDown() override
    {
        for (MyDocument* document : MyDocumentController::Shared().documents())
            if (QWidget* window = document->Window()) window->close();
        // Events left over from closing get time to run while the preferences still exist; they go
        // on the next line.
        WindowTestSupport::PumpFor(200);
        iPrefs.reset();
    }
    WndController* WC() const { return iWindow->WC(); }
    NFileBrowser* Pane() const { return WC()->iLTab()->SelectedTab()->FBrowser(); }
    // Waits up to five seconds for the window's current sheet to be a visible Dialog. The result
    // is null if the last look found no sheet of that type, so callers check it before use.
    template <class Dialog> Dialog* Shown()
    {
        Dialog* shown = nullptr;
        WindowTestSupport::PumpUntil(
            [&] {
                // The cast is made afresh at each look, so a sheet of another type sets the
                // pointer back to null. That lets PackAs wait for the file dialog while the
                // options may still be the current sheet.
                shown = dynamic_cast<Dialog*>(PSheetQueue::Current(WC()));
                return shown != nullptr && shown->isVisible();
            },
            5000);
        return shown;
    }
    // Pack: with the kind chosen in the options; the save panel it opens.
    QFileDialog* PackAs(int type)
    {
        PerformWindowCommand(*iWindow, "Pack:", 0);
        NZipView* options = Shown<NZipView>();
        if (options == nullptr) return nullptr;
        // The kind has to be set before accepting, because the name offered in the save panel
        // takes its extension from it.
        options->SetType(type);
        options->accept();
        return Shown<QFileDialog>();
    }

    // Declared first and so destroyed last, after the secrets, defaults and preferences that were
    // set up with it.
    TempDir iHome{"tarvo-pack"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    WindowTestSupport iSupport;
    // Not owned here: the document comes from the shared controller, and TearDown closes its
    // window.
    NWindowDocument* iWindow = nullptr;
    std::string iFolder;
};

// Only the last extension gives way to the kind's own, so "paket.tar.gz" loses ".gz" and becomes
// "paket.tar.tgz". A name without a dot just gains the extension, and a leading dot doesn't start
// one, so ".profile" stays whole.
TEST(PackNames, TheFirstItemsNameWithTheKindsExtension)
{
    const struct {
        const char* name;
        int type;
        const char* offered;
    } cases[] = {
        {"Käännös kansio", NZIP::kZip, "Käännös kansio.zip"},
        {"Überblick.txt", NZIP::kZip, "Überblick.zip"},
        {"Überblick.txt", NZIP::kTarGzip, "Überblick.tgz"},
        {"Überblick.txt", NZIP::kTar, "Überblick.tar"},
        {"Überblick.txt", NZIP::kTarBzip2, "Überblick.tbz"},
        {"Ordner", NZIP::kTarGzip, "Ordner.tgz"},
        {"Ordner", NZIP::kZip, "Ordner.zip"},
        {"paket.tar.gz", NZIP::kTarGzip, "paket.tar.tgz"},
        {".profile", NZIP::kZip, ".profile.zip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NZipView::PackName(QString::fromUtf8(c.name), c.type), QString::fromUtf8(c.offered))
            << c.name << " as " << c.type;
}

TEST_F(PackPanel, TheOptionsKeepThePasswordOffWhateverIsChosen)
{
    // PackAs would accept the options at once; here the sheet has to stay open, so the command is
    // sent directly.
    PerformWindowCommand(*iWindow, "Pack:", 0);
    NZipView* options = Shown<NZipView>();
    ASSERT_NE(options, nullptr) << "Pack showed no archive options";
    EXPECT_EQ(options->Type(), NZIP::kZip);
    EXPECT_EQ(options->iZipPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(options->iZipComprLevel->isEnabled());
    // Compares the label with the slider instead of a fixed number, so the test doesn't depend on
    // the level the options start with.
    EXPECT_EQ(options->iZipComprLevelValue->text(), QString::number(options->iZipComprLevel->value()));
    EXPECT_FALSE(options->iZipPassSwitch->isEnabled());
    EXPECT_FALSE(options->iZipPassword->isEnabled());

    // A tar has no level; back at zip the level shows again, and the slider's value follows.
    options->SetType(NZIP::kTarGzip);
    EXPECT_FALSE(options->iZipComprLevel->isEnabled());
    EXPECT_EQ(options->iZipComprLevelValue->text(), "");
    EXPECT_TRUE(options->Params().empty());
    options->SetType(NZIP::kZip);
    options->iZipComprLevel->setValue(9);
    EXPECT_EQ(options->iZipComprLevelValue->text(), "9");
    // One element, the level as text: nothing is passed along for a password.
    EXPECT_EQ(options->Params(), std::vector<std::string>{"9"});

    // Even a switch turned on by force and a typed password end off and empty.
    options->iZipPassword->setText("geheim");
    options->iZipPassSwitch->setEnabled(true);
    options->iZipPassSwitch->setChecked(true);
    // No events are pumped after setChecked, so the switch has to be turned back within that call.
    EXPECT_FALSE(options->iZipPassSwitch->isChecked());
    EXPECT_FALSE(options->iZipPassSwitch->isEnabled());
    EXPECT_FALSE(options->iZipPassword->isEnabled());
    options->SetType(NZIP::kTar);
    EXPECT_EQ(options->iZipPassword->text(), "");
    EXPECT_EQ(options->Params(), std::vector<std::string>{});
    options->reject();
    WindowTestSupport::PumpFor(100);
    EXPECT_EQ(PSheetQueue::Current(WC()), nullptr) << "Cancel in the options went on to the file";
}

TEST_F(PackPanel, AZipAndATgzAreWrittenUnderTheOfferedNames)
{
    const struct {
        int type;
        const char* offered;
        const char* file;
        // The bytes the archive has to begin with. The lengths differ, four for the zip and two
        // for the tgz, so the check below reads just as many as the kind has.
        std::string magic;
    } kinds[] = {
        {NZIP::kZip, "Überblick.zip", "Überblick.zip", std::string("PK\x03\x04", 4)},
        {NZIP::kTarGzip, "Überblick.tgz", "Überblick.tgz", std::string("\x1f\x8b", 2)},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.file);
        QFileDialog* panel = PackAs(kind.type);
        ASSERT_NE(panel, nullptr) << "no save panel after the options";
        // "fileNameEdit" is the object name that Qt's own, non-native file dialog gives its name
        // field.
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text().toStdString(), kind.offered);
        EXPECT_EQ(panel->labelText(QFileDialog::Accept).toStdString(), "Compress"); // as the menu says
        ASSERT_EQ(panel->selectedFiles().size(), 1);
        // The full path shows that the panel stands in the pane's folder, which the name field
        // alone doesn't tell.
        EXPECT_EQ(panel->selectedFiles().front().toStdString(), iFolder + "/" + kind.file);
        // accept is protected in QFileDialog but is a slot, so it can be called by name through
        // the meta-object.
        QMetaObject::invokeMethod(panel, "accept");
        const std::string archive = iFolder + "/" + kind.file;
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Head(archive, 4).size() == 4; }, 10000))
            << "no archive at " << archive;
        // Four bytes on disk only show that writing has begun, so the pane's lock has to be gone
        // too before the archive is examined.
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !Pane()->Locked(); }, 10000));
        EXPECT_EQ(Head(archive, kind.magic.size()), kind.magic);
        if (kind.type == NZIP::kZip) {
            // The first entry's flags: bit 0 would mark it encrypted.
            const std::string header = Head(archive, 8);
            // In a zip's local header the flags follow the 4-byte signature and the 2-byte
            // version, low byte first, so bit 0 is in byte 6.
            EXPECT_EQ(static_cast<unsigned char>(header[6]) & 1, 0) << "the zip has a password";
        }
        // The folder now holds the new archive as well. Choosing the text file again makes the
        // next round's name come from it, "Überblick.tgz" after "Überblick.zip".
        WindowTestSupport::SelectOnly(Pane(), {"Überblick.txt"});
    }
}

} // namespace
} // namespace tarvo::test
