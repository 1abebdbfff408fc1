// The update check and download against an update folder on Apache over
// HTTPS (signed version file, release notes, installer), the About window,
// the release-notes window and the one-time tips.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

#include "NAbout.h"
#include "NAppHelp.h"
#include "NDemo.h"
#include "NPrefs.h"
#include "NUpgrade.h"
#include "NWhatsNew.h"
#include "UpdatePeer.h"
#include "UserDefaults.h"
#include "net/CTlsTrust.h"
#include "tests/platformui/UiTestApp.h"
#include "tests/services/AppTestHome.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;
using namespace tarvo::test;

namespace {

constexpr double k2001 = 978307200.0;

QMessageBox* VisibleAlert(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return static_cast<QMessageBox*>(w);
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<QMessageBox*>(w);
    return nullptr;
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

UpdateRelease Release(const std::string& version, const std::string& installer = "next.tar.gz")
{
    UpdateRelease release;
    release.version = version;
    release.installer = installer;
    return release;
}

std::string Level(int delta)
{
    return std::to_string(std::stoi(NAppHelp::BoundleInfoFor("CFBundleVersion")) + delta);
}

TEST(UpdateTime, ChecksAtMostEveryTwoDaysWhenAllowed)
{
    AppTestHome home;
    UserDefaults defaults(home.Root() + "/defaults.plist");
    const double now = 2e9;
    EXPECT_TRUE(NUpgrade::TimeToCheck(defaults, true, now)); // never checked
    EXPECT_FALSE(NUpgrade::TimeToCheck(defaults, false, now));
    struct Case {
        double ago;
        bool due;
    } cases[] = {{47 * 3600 + 59 * 60, false}, {48 * 3600, true}, {0, false}, {30 * 86400, true}};
    for (const Case& c : cases) {
        defaults.Set(NUpgrade::kLastCheck, PropertyValue::Date(now - c.ago - k2001));
        EXPECT_EQ(NUpgrade::TimeToCheck(defaults, true, now), c.due) << c.ago;
        EXPECT_FALSE(NUpgrade::TimeToCheck(defaults, false, now));
    }
}

class UpgradeFlow : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!UpdatePeer::Available(&why)) GTEST_SKIP() << why;
        ASSERT_TRUE(peer.Start()) << peer.Error();
        ASSERT_TRUE(CTlsTrust::Shared().AddCaFile(peer.CAFile()));
        defaults.SetString(NUpgrade::kUpdateFolderURL, peer.FolderUrl());
        defaults.SetString(NUpgrade::kUpdatePublicKey, peer.PublicKeyPem());
        downloads = home.Root() + "/Downloads";
        ASSERT_EQ(::mkdir(downloads.c_str(), 0700), 0);
        NUpgrade::RevealHook() = [this](const QString& path) { revealed.push_back(path.toStdString()); };
    }
    void TearDown() override
    {
        UiTestApp::WaitFor([] { return NUpgrade::Current() == nullptr; }, 3000);
        // An update still under way (its test failed) goes before the
        // defaults it reads: its worker is stopped and joined.
        delete NUpgrade::Current();
        NUpgrade::RevealHook() = nullptr;
    }

    static bool Ended() { return NUpgrade::Current() == nullptr; }
    // The update window once the release notes are in.
    NUpgrade* UpdateWindow()
    {
        if (!UiTestApp::WaitFor(
                [] { return NUpgrade::Current() && NUpgrade::Current()->iWindow->isVisible(); }))
            return nullptr;
        return NUpgrade::Current();
    }

    AppTestHome home;
    UserDefaults defaults{home.Root() + "/defaults.plist"};
    UpdatePeer peer;
    std::string downloads;
    std::vector<std::string> revealed;
};

TEST_F(UpgradeFlow, NoNewsIsSilentAtStartAndAnsweredOnTheUsersCheck)
{
    ASSERT_TRUE(peer.Publish(Release(Level(0))));
    EXPECT_FALSE(NUpgradeDownloader::CheckForUpgrade(defaults, false)); // the switch is off
    EXPECT_TRUE(Ended());

    ASSERT_TRUE(NUpgradeDownloader::CheckForUpgrade(defaults, true));
    ASSERT_TRUE(UiTestApp::WaitFor(Ended));
    EXPECT_EQ(VisibleAlert("NoNewVersionAlert"), nullptr);
    EXPECT_TRUE(defaults.Object(NUpgrade::kLastCheck).IsDate());
    EXPECT_FALSE(NUpgradeDownloader::CheckForUpgrade(defaults, true)); // checked just now

    ASSERT_TRUE(NUpgradeDownloader::CheckForUpgradeWithProgress(defaults));
    EXPECT_TRUE(NUpgrade::Current()->iCheckWindow->isVisible());
    ASSERT_TRUE(UiTestApp::WaitFor([] { return VisibleAlert("NoNewVersionAlert") != nullptr; }));
    EXPECT_FALSE(NUpgrade::Current()->iCheckWindow->isVisible());
    VisibleAlert("NoNewVersionAlert")->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(UiTestApp::WaitFor(Ended));
}

TEST_F(UpgradeFlow, NewVersionIsShownDownloadedVerifiedAndRevealed)
{
    const std::string content(2 * 1024 * 1024 + 5, 'v');
    UpdateRelease release = Release(Level(1), "tarvo-ftp-next.tar.gz");
    release.content = content;
    ASSERT_TRUE(peer.Publish(release));
    ASSERT_TRUE(NUpgradeDownloader::CheckForUpgradeWithProgress(defaults));
    NUpgrade* update = UpdateWindow();
    ASSERT_NE(update, nullptr);
    EXPECT_FALSE(update->iCheckWindow->isVisible());
    EXPECT_EQ(update->iNew->toPlainText(), "Faster uploads.\nFewer clicks.");
    EXPECT_TRUE(update->iNewVer->text().contains(QString::fromStdString(Level(1)).mid(1)));
    EXPECT_TRUE(update->iNewVer->text().contains("bold"));

    update->iWindow->findChild<QPushButton*>("DownloadButton")->click();
    EXPECT_TRUE(update->iDownWindow->isVisible());
    ASSERT_TRUE(UiTestApp::WaitFor(Ended, 20000));
    EXPECT_EQ(Names(downloads), std::vector<std::string>{"tarvo-ftp-next.tar.gz"});
    EXPECT_EQ(ReadTextFile(downloads + "/tarvo-ftp-next.tar.gz"), content);
    EXPECT_EQ(revealed, std::vector<std::string>{downloads + "/tarvo-ftp-next.tar.gz"});
}

TEST_F(UpgradeFlow, VersionFileNotSignedByTheMakerIsAFailedCheck)
{
    struct Case {
        const char* name;
        UpdateRelease release;
        std::string key;
    } cases[] = {
        {"unsigned", Release(Level(1)), peer.PublicKeyPem()},
        {"another key", Release(Level(1)), peer.OtherPublicKeyPem()},
        {"no key set", Release(Level(1)), ""},
    };
    cases[0].release.sign = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(peer.Server().RootDir() + "/upd/updateDodo.ver.sig");
        ASSERT_TRUE(peer.Publish(c.release));
        defaults.SetString(NUpgrade::kUpdatePublicKey, c.key);
        ASSERT_TRUE(NUpgradeDownloader::CheckForUpgradeWithProgress(defaults));
        ASSERT_TRUE(UiTestApp::WaitFor(Ended));
        EXPECT_EQ(VisibleAlert("NoNewVersionAlert"), nullptr); // closed without a word
        EXPECT_FALSE(defaults.HasStored(NUpgrade::kLastCheck));
    }
    // A signed file whose installer name is no plain file name offers nothing.
    defaults.SetString(NUpgrade::kUpdatePublicKey, peer.PublicKeyPem());
    ASSERT_TRUE(peer.Publish(Release(Level(1), "../escape.tar.gz")));
    ASSERT_TRUE(NUpgradeDownloader::CheckForUpgradeWithProgress(defaults));
    ASSERT_TRUE(UiTestApp::WaitFor([] { return VisibleAlert("NoNewVersionAlert") != nullptr; }));
    EXPECT_FALSE(NUpgrade::Current()->iWindow->isVisible());
    VisibleAlert("NoNewVersionAlert")->button(QMessageBox::Ok)->click();
}

TEST_F(UpgradeFlow, WrongChecksumDeletesTheDownloadAndAlerts)
{
    UpdateRelease release = Release(Level(1));
    release.sha256 = std::string(64, '0');
    ASSERT_TRUE(peer.Publish(release));
    ASSERT_TRUE(NUpgradeDownloader::CheckForUpgradeWithProgress(defaults));
    NUpgrade* update = UpdateWindow();
    ASSERT_NE(update, nullptr);
    update->iWindow->findChild<QPushButton*>("DownloadButton")->click();
    ASSERT_TRUE(UiTestApp::WaitFor([] { return VisibleAlert("DownloadFailedAlert") != nullptr; }, 20000));
    EXPECT_TRUE(Names(downloads).empty());
    VisibleAlert("DownloadFailedAlert")->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(revealed.empty());
}

// The person's own file of the installer's name in Downloads stays as it is:
// after a download that stops (the installer is longer than the version file
// says) and after a verified one, which takes the next free name and is the
// one revealed.
TEST_F(UpgradeFlow, APersonsFileOfTheInstallersNameSurvivesEveryDownload)
{
    const std::string own = downloads + "/next.tar.gz";
    ASSERT_TRUE(WriteTextFile(own, "my own file"));
    UpdateRelease release = Release(Level(1));
    release.content = std::string(512 * 1024, 'p');
    for (const int64_t size : {int64_t(1000), static_cast<int64_t>(release.content.size())}) {
        SCOPED_TRACE(size);
        release.size = size;
        ASSERT_TRUE(peer.Publish(release));
        ASSERT_TRUE(NUpgradeDownloader::CheckForUpgradeWithProgress(defaults));
        NUpgrade* update = UpdateWindow();
        ASSERT_NE(update, nullptr);
        update->iWindow->findChild<QPushButton*>("DownloadButton")->click();
        if (size == 1000) {
            ASSERT_TRUE(
                UiTestApp::WaitFor([] { return VisibleAlert("DownloadFailedAlert") != nullptr; }, 20000));
            EXPECT_EQ(Names(downloads), std::vector<std::string>{"next.tar.gz"});
            VisibleAlert("DownloadFailedAlert")->button(QMessageBox::Ok)->click();
        }
        ASSERT_TRUE(UiTestApp::WaitFor(Ended, 20000));
        EXPECT_TRUE(ReadTextFile(own) == "my own file");
    }
    std::vector<std::string> names = Names(downloads);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"next (1).tar.gz", "next.tar.gz"}));
    EXPECT_TRUE(ReadTextFile(downloads + "/next (1).tar.gz") == release.content);
    EXPECT_EQ(revealed, std::vector<std::string>{downloads + "/next (1).tar.gz"});
}

TEST_F(UpgradeFlow, UnwritableDownloadsAsksForAFolderAndKeepsTheServersName)
{
    ASSERT_EQ(::rmdir(downloads.c_str()), 0);
    const std::string chosen = home.Root() + "/chosen";
    ASSERT_EQ(::mkdir(chosen.c_str(), 0700), 0);
    ASSERT_TRUE(peer.Publish(Release(Level(1))));
    ASSERT_TRUE(NUpgradeDownloader::CheckForUpgradeWithProgress(defaults));
    NUpgrade* update = UpdateWindow();
    ASSERT_NE(update, nullptr);
    update->iWindow->findChild<QPushButton*>("DownloadButton")->click();
    auto* panel = update->iWindow->findChild<QFileDialog*>("UpgradeSavePanel");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return panel->isVisible(); }));
    EXPECT_TRUE(panel->selectedFiles().value(0).endsWith("next.tar.gz"));
    panel->selectFile(QString::fromStdString(chosen + "/typed-name.bin"));
    QMetaObject::invokeMethod(panel, "accept");
    ASSERT_TRUE(UiTestApp::WaitFor(Ended, 20000));
    EXPECT_EQ(Names(chosen), std::vector<std::string>{"next.tar.gz"});
    EXPECT_EQ(revealed, std::vector<std::string>{chosen + "/next.tar.gz"});
}

TEST_F(UpgradeFlow, ReleaseNotesWindowShowsTextOrTheAlert)
{
    ASSERT_TRUE(peer.Publish(UpdateRelease()));
    NWhatsNew::Open(defaults);
    NWhatsNew* notes = NWhatsNew::Current();
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !notes->iTextView->toPlainText().isEmpty(); }));
    EXPECT_EQ(notes->iTextView->toPlainText(), "Faster uploads.\nFewer clicks.");
    notes->iWindow->close();
    ASSERT_TRUE(UiTestApp::WaitFor([] { return NWhatsNew::Current() == nullptr; }));

    // No notes on the server, and no server: the alert, then the window closes.
    std::filesystem::remove(peer.Server().RootDir() + "/upd/english.rtf");
    for (const std::string& folder : {peer.FolderUrl(), std::string()}) {
        SCOPED_TRACE(folder);
        defaults.SetString(NUpgrade::kUpdateFolderURL, folder);
        NWhatsNew::Open(defaults);
        NWhatsNew* open = NWhatsNew::Current();
        ASSERT_TRUE(UiTestApp::WaitFor([] { return VisibleAlert("CannotAccessAlert") != nullptr; }));
        EXPECT_TRUE(open->iTextView->toPlainText().isEmpty()); // no error page
        VisibleAlert("CannotAccessAlert")->button(QMessageBox::Ok)->click();
        EXPECT_TRUE(UiTestApp::WaitFor([] { return NWhatsNew::Current() == nullptr; }));
    }
}

TEST(About, ShowsVersionUserAndLinks)
{
    AppTestHome home;
    UserDefaults defaults(home.Root() + "/defaults.plist");
    defaults.SetString(NAbout::kSupportPageURL, "https://support.invalid/help");
    std::vector<QUrl> opened;
    NAbout::OpenUrlHook() = [&](const QUrl& url) { opened.push_back(url); };
    bool closed = false;
    auto* about = new NAbout(defaults, [&] { closed = true; });
    QPointer<NAbout> alive(about);
    about->Show();
    EXPECT_EQ(about->iVersion->text(),
              "Version: " + QString::fromStdString(NAppHelp::BoundleInfoFor("CFBundleShortVersionString")));
    EXPECT_EQ(about->iBLevel->text(),
              "build level: " + QString::fromStdString(NAppHelp::BoundleInfoFor("CFBundleVersion")));
    EXPECT_EQ(about->iUser->text(), NAbout::UserFullName());
    EXPECT_FALSE(about->iUser->text().isEmpty());
    EXPECT_TRUE(
        about->iTransView->styleSheet().contains(NAbout::Gradient(NAppHelp::DarkModeQuick()).first.name()));
    emit about->iSupport->linkActivated("https://support.invalid/help");
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://support.invalid/help")});
    EXPECT_FALSE(about->iOnline->text().contains("href")); // no address set: plain text

    // The legal notices: nothing without the file, the alert with it.
    NAbout::CopyrightPath() = QString::fromStdString(home.Root() + "/Copyright");
    emit about->iCopyright->linkActivated("#copyright");
    EXPECT_EQ(VisibleAlert("CopyrightAlert"), nullptr);
    ASSERT_TRUE(WriteTextFile(home.Root() + "/Copyright", "Tarvo FTP \xC2\xA9 its makers"));
    emit about->iCopyright->linkActivated("#copyright");
    QMessageBox* alert = VisibleAlert("CopyrightAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), QString::fromUtf8("Tarvo FTP \xC2\xA9 its makers"));
    alert->close();

    about->Window()->close();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return alive.isNull(); }));
    NAbout::OpenUrlHook() = nullptr;
}

TEST(DemoTips, ShowOncePerBitAndOnlyAtAViewInAWindow)
{
    AppTestHome home;
    UserDefaults defaults(home.Root() + "/defaults.plist");
    NPrefs prefs(defaults);
    QWidget window;
    auto* anchor = new QWidget(&window);
    window.resize(400, 300);
    window.show();

    // A bit without a tip here: nothing, and the bit is cleared.
    QPointer<NDemo> none = NDemo::ShowDemo(16, anchor, &prefs);
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !prefs.ShowDemo(16); }, 3000));
    EXPECT_EQ(window.findChild<QFrame*>("DemoTip"), nullptr);
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return none.isNull(); }));

    // The view leaves its window during the delay: no tip, the bit stays.
    auto* leaving = new QWidget(&window);
    QPointer<NDemo> left = NDemo::ShowDemo(NDemo::kTipFavorites, leaving, &prefs);
    leaving->setParent(nullptr);
    QTest::qWait(1300);
    EXPECT_EQ(window.findChild<QFrame*>("DemoTip"), nullptr);
    EXPECT_TRUE(prefs.ShowDemo(NDemo::kTipFavorites));
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return left.isNull(); }));
    delete leaving;

    // A tip: shown after the delay, its bit cleared when it closes.
    for (uint64_t bit : {NDemo::kTipFavorites, NDemo::kTipAddressBook, NDemo::kTipTransferManager,
                         NDemo::kTipResizeMarker}) {
        SCOPED_TRACE(bit);
        QPointer<NDemo> demo = NDemo::ShowDemo(bit, anchor, &prefs);
        ASSERT_TRUE(
            UiTestApp::WaitFor([&] { return demo && demo->Popover() && demo->Popover()->isVisible(); }));
        EXPECT_FALSE(NDemo::TipText(bit).isEmpty());
        EXPECT_TRUE(prefs.ShowDemo(bit));
        demo->Popover()->findChild<QToolButton*>("DemoClose")->click();
        EXPECT_FALSE(prefs.ShowDemo(bit));
        EXPECT_TRUE(UiTestApp::WaitFor([&] { return demo.isNull(); }));
    }
}

} // namespace
