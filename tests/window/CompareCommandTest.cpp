// The compare command of a connection window whose other side lists a
// loopback vsftpd: two local items of one kind open a comparison window on
// them and enable the item; anything else leaves it disabled, and the
// command run anyway opens a window with empty paths.
#include <gtest/gtest.h>

#include <QMainWindow>

#include <filesystem>
#include <fstream>

#include "FtpPeer.h"
#include "MenuValidation.h"
#include "NPrefs.h"
#include "PallonModule.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "document/NFileBrowserPane.h"
#include "compare/NFileCompare.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "window/NWindowCommands.h"

namespace tarvo::test {
namespace {

// Runs the window's "CompareFiles:" command on real panes, the server's in the left tabs and a
// temporary folder's in the right. SetUp connects the window and fills both panes. A test then
// makes one pane active and selects rows. Enabled() asks menu validation about that state, while
// Run() performs the command whatever validation says and reads back the two path fields.
class CompareCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        std::string why;
        // A skip returns from SetUp with iDocument still null. TearDown runs even then, so it must
        // not use iDocument.
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iPeer.Start()) << iPeer.Error();
        ASSERT_TRUE(iPeer.WriteFile("etä.txt", "x"));
        iLocal = iHome.File("Vertailu ☀");
        // create_directories also makes iLocal itself, which the file streams below need, as they
        // create no folders.
        for (const char* folder : {"Kansio Ä", "Kansio Ö"})
            std::filesystem::create_directories(iLocal + "/" + folder);
        for (const char* file : {"eka.txt", "toka.txt"})
            std::ofstream(iLocal + "/" + file) << file;
        iDocument = NWindowDocument::MakeConnection(WindowTestSupport::FtpServer(iPeer), true);
        ASSERT_NE(iDocument, nullptr);
        ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("etä.txt"); }));
        NFileBrowser* local = Local();
        ASSERT_NE(local, nullptr);
        ASSERT_TRUE(local->Delegate()->FillFileListFromDir(local, iLocal));
    }
    void TearDown() override
    {
        // The loop ends only when no comparison window is left. A closed window may be deleted
        // later from the event loop, so the QPointer is watched until it clears before the next
        // one is asked for.
        while (NFileCompare* window = NFileCompare::FileCompare()) {
            QPointer<NFileCompare> watch(window);
            window->iWindow->close();
            WindowTestSupport::PumpUntil([&] { return watch.isNull(); });
        }
        iPrefs.reset();
    }

    WndController* WC() const { return iDocument->WC(); }
    NFileBrowser* Local() const
    {
        return WC()->iRTab()->SelectedTab() ? WC()->iRTab()->SelectedTab()->FBrowser() : nullptr;
    }
    bool Enabled() { return ValidateMenuAction("CompareFiles:", 0, iDocument->MenuFacts()).enabled; }
    // The paths of the comparison window the command opened, or "none".
    QStringList Run()
    {
        NFileCompare* before = NFileCompare::FileCompare();
        // True is expected for disabled selections too, because the command still opens a window
        // for them.
        EXPECT_TRUE(PerformWindowCommand(*iDocument, "CompareFiles:", 0));
        NFileCompare* window = NFileCompare::FileCompare();
        // Windows of earlier cases stay open until TearDown, so an unchanged pointer means nothing
        // new opened. The one-element list can't equal the two-element lists the tests expect.
        if (window == nullptr || window == before) return {QStringLiteral("none")};
        return {window->Module()->iLeftField, window->Module()->iRightField};
    }
    QString Path(const char* name) const { return QString::fromStdString(iLocal + "/" + name); }

    // Members are destroyed in reverse order, so the temporary folder outlives everything declared
    // after it.
    TempDir iHome{"tarvo-compare-cmd"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    FtpPeer iPeer{FtpPeerKind::Vsftpd};
    WindowTestSupport iSupport;
    NWindowDocument* iDocument = nullptr;
    std::string iLocal;
};

TEST_F(CompareCommand, TwoLocalItemsOfOneKindAreCompared)
{
    struct Case {
        QStringList chosen;
        bool enabled;
    };
    const Case cases[] = {
        {{"Kansio Ä", "Kansio Ö"}, true},
        {{"eka.txt", "toka.txt"}, true},
        {{"Kansio Ä", "eka.txt"}, false},
        {{"Kansio Ä", "Kansio Ö", "eka.txt"}, false},
        {{"Kansio Ä"}, false},
    };
    WC()->SetActiveBrowser(WC()->iRTab()->SelectedTab(), 2);
    ASSERT_EQ(WC()->SelectedBrowser(), Local());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.join(", ").toStdString());
        WindowTestSupport::SelectOnly(Local(), c.chosen);
        EXPECT_EQ(Enabled(), c.enabled);
        QStringList shown = Run();
        if (c.enabled) {
            // Either item may land on the left. Sorting removes that order, so an enabled case
            // must list its names in sorted order, as "eka.txt" before "toka.txt".
            shown.sort();
            EXPECT_EQ(shown, (QStringList{Path(c.chosen[0].toUtf8()), Path(c.chosen[1].toUtf8())}));
        } else {
            EXPECT_EQ(shown, (QStringList{QString(), QString()}));
        }
    }
}

TEST_F(CompareCommand, ARemotePaneComparesNothing)
{
    // This pair would enable the command if the local pane were active; it stays selected there
    // while the remote pane takes over.
    WindowTestSupport::SelectOnly(Local(), {"Kansio Ä", "Kansio Ö"});
    WC()->SetActiveBrowser(WC()->iLTab()->SelectedTab(), 1);
    WindowTestSupport::SelectOnly(WC()->SelectedBrowser(), {"etä.txt"});
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(Run(), (QStringList{QString(), QString()}));
}

} // namespace
} // namespace tarvo::test
