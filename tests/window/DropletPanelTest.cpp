// The droplet commands of a window whose pane lists a loopback vsftpd: Make
// Droplet saves one for the chosen folder row (with the overwrite choice of
// its panel), Make Virtual Folder one for the pane's own folder; the panel's
// answer makes the droplet, a cancelled panel makes none.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>

#include "FtpPeer.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"

namespace tarvo::test {
namespace {

// Runs the window document's droplet commands against a loopback FTP peer and checks what they
// hand to the droplet writer. The fixture connects a document, waits for its listing and replaces
// the static sCreateDroplet hook with a lambda that records each call as an SMade and returns
// true. Each test issues a command, fetches the file panel through Panel(), answers it and pumps
// the event loop before reading iMade.
struct SMade {
    std::string path, address, item;
    bool overwrite = false;
};

class DropletPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        std::string why;
        // GTEST_SKIP returns from SetUp at once, so iDocument and iPane stay null and no hook is
        // installed; TearDown still runs.
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iPeer.Start()) << iPeer.Error();
        ASSERT_TRUE(iPeer.MakeDir("incoming"));
        ASSERT_TRUE(iPeer.WriteFile("readme.txt", "x"));
        iDocument = NWindowDocument::MakeConnection(WindowTestSupport::FtpServer(iPeer), true);
        ASSERT_NE(iDocument, nullptr);
        // The listing arrives through the event loop, and the "incoming" row must exist before a
        // test can select it.
        ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("incoming"); }));
        WndController* window = iDocument->WC();
        window->SetActiveBrowser(window->iLTab()->SelectedTab(), 1);
        iPane = window->SelectedBrowser();
        NWindowDocument::sCreateDroplet = [this](const std::string& path, const CServerInfo& server,
                                                 const std::string& item, bool overwrite) {
            // Only the address value is kept from the server info, enough to tell which server the
            // droplet points to.
            iMade.push_back({path, server.iAddr.Value, item, overwrite});
            return true;
        };
    }
    void TearDown() override
    {
        // The hook is static and its lambda captures this fixture, so it must not outlive the
        // test.
        NWindowDocument::sCreateDroplet = nullptr;
        iPrefs.reset();
    }
    // The wait's result is dropped: after a timeout the pointer is returned as it stands, so
    // callers check it for null first.
    QFileDialog* Panel()
    {
        WindowTestSupport::PumpUntil(
            [this] { return iDocument->iDropletPanel && iDocument->iDropletPanel->isVisible(); });
        return iDocument->iDropletPanel;
    }

    TempDir iHome{"tarvo-droplet-panel"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    FtpPeer iPeer{FtpPeerKind::Vsftpd};
    WindowTestSupport iSupport;
    NWindowDocument* iDocument = nullptr;
    NFileBrowser* iPane = nullptr;
    std::vector<SMade> iMade;
};

TEST_F(DropletPanel, MakeDropletSavesOneForTheChosenFolderWithItsOverwriteChoice)
{
    if (IsSkipped()) return;
    WindowTestSupport::SelectOnly(iPane, {"incoming"});
    iDocument->CreateDroplet(false);
    QFileDialog* panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->selectedFiles().value(0).section('/', -1), "incoming");
    auto* overwrite = panel->findChild<QCheckBox*>("dropOverwrite");
    ASSERT_NE(overwrite, nullptr);
    overwrite->setChecked(true);
    const std::string path = iHome.File("incoming.desktop");
    panel->selectFile(QString::fromStdString(path));
    // QFileDialog declares accept() protected while QDialog has it public. The call through the
    // base is still virtual, so the file dialog's own accept() runs.
    static_cast<QDialog*>(panel)->accept();
    WindowTestSupport::PumpFor(100);
    ASSERT_EQ(iMade.size(), 1u);
    EXPECT_EQ(iMade[0].path, path);
    EXPECT_EQ(iMade[0].item, "/incoming");
    EXPECT_TRUE(iMade[0].overwrite);
    EXPECT_EQ(iMade[0].address, "127.0.0.1:" + std::to_string(iPeer.Port()));
}

TEST_F(DropletPanel, MakeVirtualFolderSavesOneForThePanesFolderAndACancelSavesNone)
{
    if (IsSkipped()) return;
    iDocument->MakeVF();
    QFileDialog* panel = Panel();
    ASSERT_NE(panel, nullptr);
    panel->reject();
    WindowTestSupport::PumpFor(100);
    // Checked before the second command, so that the single entry expected later can only come
    // from the accepted panel.
    EXPECT_TRUE(iMade.empty());

    iDocument->MakeVF();
    panel = Panel();
    ASSERT_NE(panel, nullptr);
    // A virtual folder's panel has no overwrite box, and the recorded flag is expected to be
    // false.
    EXPECT_EQ(panel->findChild<QCheckBox*>("dropOverwrite"), nullptr);
    panel->selectFile(QString::fromStdString(iHome.File("server")));
    static_cast<QDialog*>(panel)->accept();
    WindowTestSupport::PumpFor(100);
    ASSERT_EQ(iMade.size(), 1u);
    // The pane has not left the folder it connected to, which is the server's root.
    EXPECT_EQ(iMade[0].item, "/");
    EXPECT_FALSE(iMade[0].overwrite);
}

} // namespace
} // namespace tarvo::test
