// The preview drawer on a pane connected to vsftpd: a remote picture is
// fetched half a second after it was chosen into a private copy and shown
// from it; choosing another row first starts no download (the server's own
// log says which files were sent); a copy fetched once is shown again
// without a download; a fetch that fails leaves the general information.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <algorithm>
#include <set>

#include "FtpPeer.h"
#include "NGetInfo.h"
#include "NPrefs.h"
#include "UserDefaults.h"
#include "browser/NBrowserModel.h"
#include "browser/NFileBrowser.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "tests/window/WindowTestSupport.h"
#include "ui_FileInfo.h"
#include "viewers/NTrace.h"
#include "window/NPreviewArea.h"
#include "window/NWindowPreview.h"

namespace fs = std::filesystem;

namespace tarvo::test {
namespace {

// Records what the desktop was asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

class PreviewRemote : public ::testing::Test {
protected:
    void SetUp() override
    {
        iDefaults = std::make_unique<foundation::UserDefaults>(iHome.File("UserDefaults.plist"));
        NPrefs::Initialize(*iDefaults);
        iPrefs = std::make_unique<NPrefs>(*iDefaults, NPrefs::Options{});
        foundation::UserDefaults::Standard().SetBool("autoPreviewPV", true);
        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        FtpPeerOptions options;
        options.logCommands = true;
        options.maxRate = 1000000; // a large file then takes a few seconds
        ASSERT_TRUE(iFtp.Start(options)) << iFtp.Error();
        ASSERT_TRUE(Picture("grün.png", 640, 480, Qt::darkGreen));
        ASSERT_TRUE(Picture("blue.png", 320, 200, Qt::blue));
        ASSERT_TRUE(iFtp.WriteFile("notes.txt", "notes"));
        iWindow = NWindowDocument::MakeConnection(WindowTestSupport::FtpServer(iFtp), true);
        ASSERT_NE(iWindow, nullptr);
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Row("notes.txt") != nullptr && Idle(); }))
            << ReadTextFile(Side()->Trace().TracePath());
        WC()->SetActiveBrowser(WC()->iLTab()->SelectedTab(), 1);
        WC()->ToggleDrawer(WndController::WndDrawerPreview, false);
        ASSERT_TRUE(Preview()->DrawerOpen());
    }
    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->findChild<NGetInfo*>(QString(), Qt::FindDirectChildrenOnly)) top->close();
        WindowTestSupport::PumpFor(100);
        iPrefs.reset();
    }

    // A picture written by the test on the server.
    bool Picture(const std::string& name, int width, int height, Qt::GlobalColor color)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(color);
        const std::string path = iFtp.RootDir() + "/" + name;
        return picture.save(QString::fromStdString(path), "PNG") && iFtp.WriteFile(name, ReadTextFile(path));
    }
    WndController* WC() const { return iWindow->WC(); }
    NFileBrowser* Remote() const { return WC()->iLTab()->SelectedTab()->FBrowser(); }
    NFileBrowserPane* Side() const
    {
        for (NDocumentPane* p : {iWindow->Document()->iLBrws, iWindow->Document()->iRBrws})
            if (auto* real = dynamic_cast<NFileBrowserPane*>(p); real && real->View() == Remote())
                return real;
        return nullptr;
    }
    bool Idle()
    {
        return WindowTestSupport::PumpUntil([&] { return Side() == nullptr || Side()->iAsyncCommand == 0; });
    }
    NFileBrowserRow* Row(const QString& path) const { return Remote()->GetRowNamed(path); }
    NWindowPreview* Preview() const { return WC()->Preview(); }
    // The drawer's button with the tag, when it shows.
    QPushButton* Button(int tag) const
    {
        auto* button = qobject_cast<QPushButton*>(Area()->Control(tag));
        return button != nullptr && button->isVisible() ? button : nullptr;
    }
    // The information window open on the named item.
    static NGetInfo* InfoWindowOf(const QString& name)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* info = top->findChild<NGetInfo*>(QString(), Qt::FindDirectChildrenOnly))
                if (top->isVisible() && info->Form()->iName->text() == name) return info;
        return nullptr;
    }
    NPreviewArea* Area() const { return WC()->PreviewArea(); }
    // The pane's selection becomes the row, as a click makes it.
    void Choose(const QString& path)
    {
        WindowTestSupport::SelectOnly(Remote(), {path});
        Remote()->FillPreviewInfo();
    }
    // How often the server was asked for the file (its log shows every
    // byte beyond ASCII as "?").
    int Downloads(const std::string& name) const
    {
        const std::string log = iFtp.LogText();
        std::string wanted = "\"RETR " + name + "\"";
        for (char& c : wanted)
            if (static_cast<unsigned char>(c) >= 0x80) c = '?';
        int count = 0;
        for (size_t at = log.find(wanted); at != std::string::npos; at = log.find(wanted, at + 1))
            ++count;
        return count;
    }
    bool Shown(const QString& name)
    {
        return WindowTestSupport::PumpUntil([&] {
            return Area()->CurrentPVview() == NPreviewArea::WndPreviewQuickLook && Area()->iPVPath() &&
                   Area()->iPVPath()->endsWith("/" + name);
        });
    }

    TempDir iHome{"tarvo-pvremote"};
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    FtpPeer iFtp{FtpPeerKind::Vsftpd};
    WindowTestSupport iSupport;
    NWindowDocument* iWindow = nullptr;
};

TEST_F(PreviewRemote, APictureIsFetchedLaterIntoAPrivateCopyAndShownAgainWithoutADownload)
{
    const QString name = QStringLiteral("grün.png");
    Choose(name);
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewGeneral) << "its information first";
    EXPECT_EQ(Area()->ControlText(NPreviewArea::kNameTag), name);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Area()->iPVProgress()->isVisible(); }));
    EXPECT_EQ(Area()->iPVProgress()->text(), QString("0%"));
    EXPECT_TRUE(Area()->BusyIndicator()->isVisible());
    ASSERT_TRUE(Shown(name)) << iFtp.LogText();
    EXPECT_EQ(Area()->PVImageSize(), QSize(640, 480));
    EXPECT_FALSE(Area()->BusyIndicator()->isVisible());
    EXPECT_FALSE(Area()->iPVProgress()->isVisible());
    EXPECT_EQ(Downloads("grün.png"), 1);

    // The copy: the server's bytes, alone in a private folder of the cache folder.
    const std::string copy = Area()->iPVPath()->toStdString();
    EXPECT_EQ(ReadTextFile(copy), iFtp.ReadFile("grün.png"));
    EXPECT_EQ(copy.rfind(std::string(getenv("XDG_CACHE_HOME")) + "/", 0), 0u) << copy;
    struct stat folder {};
    ASSERT_EQ(stat(fs::path(copy).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(copy).parent_path()), fs::directory_iterator()),
              1);

    // Another row, then the picture again: shown at once from the copy.
    Choose("notes.txt");
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewGeneral);
    Choose(name);
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewQuickLook);
    EXPECT_EQ(Area()->iPVPath(), std::optional<QString>(QString::fromStdString(copy)));
    EXPECT_FALSE(Area()->iPVProgress()->isVisible());
    WindowTestSupport::PumpFor(1000);
    EXPECT_EQ(Downloads("grün.png"), 1);
    EXPECT_EQ(Downloads("notes.txt"), 0) << "a text file is not fetched";
}

TEST_F(PreviewRemote, AnotherRowWithinHalfASecondStartsNoDownload)
{
    Choose(QStringLiteral("grün.png"));
    WindowTestSupport::PumpFor(200);
    Choose("blue.png");
    ASSERT_TRUE(Shown("blue.png")) << iFtp.LogText();
    EXPECT_EQ(Area()->PVImageSize(), QSize(320, 200));
    WindowTestSupport::PumpFor(800);
    EXPECT_EQ(Downloads("blue.png"), 1);
    EXPECT_EQ(Downloads("grün.png"), 0);
}

TEST_F(PreviewRemote, WithoutAutoPreviewOrWithAFailedFetchOnlyTheInformationShows)
{
    Area()->AutoPreviewAction(false);
    Choose(QStringLiteral("grün.png"));
    WindowTestSupport::PumpFor(1200);
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewGeneral);
    EXPECT_EQ(Downloads("grün.png"), 0);

    // The file goes from the server before its fetch: no copy stays.
    Area()->AutoPreviewAction(true);
    const fs::path tmp = std::string(getenv("XDG_CACHE_HOME")) + "/Tarvo FTP/tmp";
    auto copies = [&] {
        std::set<std::string> found;
        if (fs::exists(tmp))
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(tmp))
                if (e.is_regular_file()) found.insert(e.path().string());
        return found;
    };
    const std::set<std::string> before = copies();
    ASSERT_EQ(::unlink((iFtp.RootDir() + "/grün.png").c_str()), 0);
    Choose(QStringLiteral("grün.png"));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Downloads("grün.png") == 1; })) << iFtp.LogText();
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !Area()->BusyIndicator()->isVisible(); }));
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewGeneral);
    EXPECT_EQ(Area()->ControlText(NPreviewArea::kNameTag), QStringLiteral("grün.png"));
    EXPECT_FALSE(Side()->FileExistsInOffline("grün.png"));
    EXPECT_EQ(copies(), before);

    // The refusal does not stay with the account: the next fetch goes through.
    ASSERT_TRUE(Picture("grün.png", 64, 48, Qt::red));
    Choose("notes.txt");
    Choose(QStringLiteral("grün.png"));
    ASSERT_TRUE(Shown(QStringLiteral("grün.png"))) << iFtp.LogText();
    EXPECT_EQ(Area()->PVImageSize(), QSize(64, 48));
}

// The progress text follows only the whole-job percentage of a download of
// several items; 255 and a report without size leave it as it is.
TEST_F(PreviewRemote, TheProgressTextTakesOnlyTheJobsPercentage)
{
    Choose(QStringLiteral("grün.png"));
    ASSERT_TRUE(Shown(QStringLiteral("grün.png"))) << iFtp.LogText();
    auto* link = dynamic_cast<NPaneLink*>(Remote()->Delegate());
    ASSERT_NE(link, nullptr);
    NFtpTask* task = Side()->iFtpPV.get();
    ASSERT_NE(task, nullptr);
    Area()->iPVProgress()->setText("0%");
    struct Case {
        uint32_t id;
        std::optional<uint32_t> item, overall;
        const char* shown;
    } cases[] = {{WENX_MSG_PROGRESS_ITEMS, 10, 42, "42%"},
                 {WENX_MSG_PROGRESS_ITEMS, 10, 255, "42%"},
                 {WENX_MSG_PROGRESS_ITEMS_SPEED, 50, 60, "60%"},
                 {WENX_MSG_PROGRESS_ITEMS, {}, 70, "60%"},
                 {WENX_MSG_PROGRESS, 80, {}, "60%"},
                 {WENX_MSG_PROGRESS_SPEED, 90, {}, "60%"}};
    for (const Case& c : cases) {
        SPortProgress progress;
        progress.itemPercent = c.item;
        progress.overallPercent = c.overall;
        link->FtpTask_Progress(progress, task, c.id);
        EXPECT_EQ(Area()->iPVProgress()->text(), QString(c.shown)) << c.id;
    }
}

// A fetch of one large file shows its own percentage as it goes on.
TEST_F(PreviewRemote, TheFetchOfOneLargeFileShowsItsPercentageRising)
{
    QImage noise(900, 900, QImage::Format_RGB32);
    uint32_t seed = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed >> 8);
        }
    const std::string path = iFtp.RootDir() + "/noise.png";
    ASSERT_TRUE(noise.save(QString::fromStdString(path), "PNG"));
    ASSERT_GT(fs::file_size(path), 2000000u);
    ASSERT_TRUE(iFtp.WriteFile("noise.png", ReadTextFile(path)));
    iWindow->Document()->RefreshBrowser(Side(), true);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Row("noise.png") != nullptr && Idle(); }));

    Choose("noise.png");
    std::vector<int> seen;
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] {
            if (Area()->iPVProgress()->isVisible()) {
                const QString text = Area()->iPVProgress()->text();
                const int percent = text.chopped(1).toInt();
                if (text.endsWith('%') && (seen.empty() || seen.back() != percent)) seen.push_back(percent);
            }
            return Area()->CurrentPVview() == NPreviewArea::WndPreviewQuickLook && Area()->iPVPath() &&
                   Area()->iPVPath()->endsWith("/noise.png");
        },
        20000))
        << iFtp.LogText();
    ASSERT_GE(seen.size(), 3u) << "0% and at least two reports";
    EXPECT_EQ(seen.front(), 0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.back(), 0);
    EXPECT_LE(seen.back(), 100);
    EXPECT_EQ(Downloads("noise.png"), 1);
}

// The drawer's buttons: Stop ends a running fetch, Get Info opens the
// information window of the previewed row, Open hands the shown copy to its
// application.
TEST_F(PreviewRemote, TheDrawersButtonsStopTheFetchOpenTheInformationAndTheCopy)
{
    ASSERT_TRUE(iFtp.WriteFile("suuri.png", std::string(4000000, 'p'))); // four seconds at the server's rate
    iWindow->Document()->RefreshBrowser(Side(), true);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Row("suuri.png") != nullptr && Idle(); }));
    Choose("suuri.png");
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Button(3) != nullptr; })) << "no stop button";
    QTest::mouseClick(Button(3), Qt::LeftButton);
    EXPECT_FALSE(Area()->BusyIndicator()->isVisible());
    WindowTestSupport::PumpFor(1500);
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewGeneral) << "nothing fetched is shown";
    EXPECT_FALSE(Side()->FileExistsInOffline("suuri.png"));

    const QString name = QStringLiteral("grün.png");
    Choose(name);
    ASSERT_NE(Button(2), nullptr) << "no Get Info button";
    EXPECT_EQ(Button(5), nullptr) << "nothing to open before the copy";
    QTest::mouseClick(Button(2), Qt::LeftButton);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return InfoWindowOf(name) != nullptr; }));

    ASSERT_TRUE(Shown(name)) << iFtp.LogText();
    OpenedUrls opened;
    ASSERT_NE(Button(5), nullptr) << "no Open button";
    QTest::mouseClick(Button(5), Qt::LeftButton);
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(*Area()->iPVPath())});
}

// A row of an expanded folder is fetched from that folder: a picture of the
// same name as one at the top shows its own size.
TEST_F(PreviewRemote, ARowInsideAnExpandedFolderIsFetchedFromThatFolder)
{
    ASSERT_TRUE(iFtp.MakeDir("kansio ä"));
    ASSERT_TRUE(Picture("kansio ä/grün.png", 100, 70, Qt::red));
    iWindow->Document()->RefreshBrowser(Side(), true);
    ASSERT_TRUE(
        WindowTestSupport::PumpUntil([&] { return Row(QStringLiteral("kansio ä")) != nullptr && Idle(); }));

    // Expanding asks the server for the folder's rows; they come later.
    Remote()->Browser()->ExpandRow(Row(QStringLiteral("kansio ä")));
    const QString inner = QStringLiteral("kansio ä/grün.png");
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Row(inner) != nullptr && Idle(); }))
        << iFtp.LogText();
    ASSERT_TRUE(Remote()->Model()->IndexForRow(Row(inner)).isValid()) << "the outline shows the row";

    Choose(inner);
    ASSERT_TRUE(Shown(QStringLiteral("grün.png"))) << iFtp.LogText();
    EXPECT_EQ(Area()->PVImageSize(), QSize(100, 70));
    EXPECT_EQ(ReadTextFile(Area()->iPVPath()->toStdString()), iFtp.ReadFile("kansio ä/grün.png"));
    EXPECT_TRUE(Side()->FileExistsInOffline(inner.toStdString()));
    EXPECT_FALSE(Side()->FileExistsInOffline("grün.png")) << "the top-level file was not fetched";

    // The top-level picture is its own copy.
    Choose(QStringLiteral("grün.png"));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        return Area()->CurrentPVview() == NPreviewArea::WndPreviewQuickLook &&
               Area()->PVImageSize() == QSize(640, 480);
    })) << iFtp.LogText();
}

} // namespace
} // namespace tarvo::test

#include "PreviewRemoteTest.moc"
