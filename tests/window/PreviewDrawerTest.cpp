// The preview drawer: its five views and their controls, what it shows for
// local and remote rows, the web view's delayed link and its clearing when
// left or when the window is miniaturised, and the dimensions it reads back.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "PeerUtil.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "platform/foundation/UserDefaults.h"
#include "services/NAppHelp.h"
#include "services/NFormat.h"
#include "tests/browser/PaneTestDocument.h"
#include "viewers/NImageLoader.h"
#include "viewers/NQLView.h"
#include "window/NDrawerContent.h"
#include "window/NPreviewArea.h"
#include "window/NTabs.h"
#include "window/NWindowPreview.h"
#include "window/WndController.h"

using tarvo::foundation::UserDefaults;
using tarvo::test::TempDir;

namespace {

// Records the rows whose web link the drawer asks for.
class PreviewTestDocument : public PaneTestDocument {
public:
    // Stores the row's name rather than the row pointer, so the record stays comparable whatever
    // later happens to the row. The answer is true for each row, and no network is involved.
    bool GDriveWebLink(NFileBrowser*, NFileBrowserRow* row) override
    {
        webLinks.push_back(row->iName);
        return true;
    }
    std::vector<QString> webLinks;
};

// Each test gets a fresh fixture: its own folder, document and window, with the preview drawer
// open and one local pane listing the folder. Tests that need a remote pane just change the pane's
// type, so none here needs a server.
class PreviewDrawer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A loopback address keeps the web view away from a real video site. The watch links
        // expected further down start with this string, so both must change together.
        UserDefaults::Standard().SetString("previewVideoSite", "http://127.0.0.1:9");
        UserDefaults::Standard().SetBool("autoPreviewPV", true);
        // A fatal assertion here leaves SetUp, and GoogleTest then skips the test body, so no test
        // runs with iPane still null.
        ASSERT_TRUE(iDir.ok());
        std::filesystem::create_directories(iDir.File("photos/sub"));
        // These dimensions come back as the text "640 x 480" when the picture is previewed.
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(QString::fromStdString(iDir.File("photos/green.png"))));
        // The unnamed stream is destroyed at the end of the statement, which closes the file
        // before the folder is listed. Its 3000 bytes are the whole content of "sub" and so the
        // folder size expected later.
        std::ofstream(iDir.File("photos/sub/notes.txt")) << std::string(3000, 'n');
        std::ofstream(iDir.File("photos/readme.txt")) << "hello";
        iWindow.setGeometry(100, 100, 1000, 600);
        iWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&iWindow));
        // This call toggles rather than opens, so the check after it matters: had the drawer been
        // open already, it would now be closed, and a closed drawer previews nothing.
        iWindow.ToggleDrawer(WndController::WndDrawerPreview, false);
        ASSERT_TRUE(Preview()->DrawerOpen());
        iPane = iWindow.ActiveBrowser(1);
        ASSERT_NE(iPane, nullptr);
        iPane->SetType(BT_LOCAL);
        ASSERT_TRUE(iDoc.FillFileListFromDir(iPane, iDir.File("photos")));
    }
    NWindowPreview* Preview() { return iWindow.Preview(); }
    NPreviewArea* Area() { return iWindow.PreviewArea(); }
    NFileBrowserRow* Row(const char* name) { return iPane->GetRowNamed(QString::fromLatin1(name)); }
    // Tags as the tests use them: 100 is the name, 101 the size, 103 owner and group, and 105 the
    // pixel size, the kind or the playing time, depending on the row.
    QString Slot(int tag) { return Area()->ControlText(tag); }

    // The order of these members matters. The window takes the document's address, so the document
    // must be built first; destruction runs backwards, so the window goes first and the folder
    // last.
    TempDir iDir{"tarvo-preview-drawer"};
    PreviewTestDocument iDoc;
    WndController iWindow{&iDoc, true};
    NFileBrowser* iPane = nullptr;
};

TEST_F(PreviewDrawer, ReadsDimensionsOnlyInTheirOneForm)
{
    // The separator needs its spaces: "640x480" gives 0 by 0, as do an empty text and a missing
    // width. Text after the height is ignored, so "12 x 7 px" gives 12 by 7.
    const std::pair<const char*, QSize> cases[] = {{"640 x 480", {640, 480}},
                                                   {"640x480", {0, 0}},
                                                   {"", {0, 0}},
                                                   {"x 480", {0, 0}},
                                                   {"12 x 7 px", {12, 7}}};
    for (const auto& [text, size] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NPreviewArea::ParseImageSize(QString::fromLatin1(text)), size);
    }
    Area()->SetPreView(NPreviewArea::WndPreviewGeneral);
    // The image argument is empty, so the 640 by 480 read back can come from the text alone.
    Area()->SetPreviewImage({}, "pic", "640 x 480", "", "", "", "", std::nullopt, nullptr);
    EXPECT_EQ(Area()->PVImageSize(), QSize(640, 480));
}

TEST_F(PreviewDrawer, SwitchesViewsAndPlacesTheCurrentOneInTheDrawer)
{
    EXPECT_EQ(Area()->CurrentPVViewObject(), Area()->View(NPreviewArea::WndPreviewQuickLook))
        << "before any switch";
    // View 0 is the empty one: it has no name control and hides the automatic preview switch,
    // while views 1 to 4 have both. The loop ends on view 4, the quick-look view, so the next call
    // is a real switch to the web view.
    for (int index : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(index);
        Area()->SetPreView(index);
        EXPECT_EQ(Area()->CurrentPVview(), index);
        QWidget* view = Area()->View(index);
        EXPECT_EQ(iWindow.CurrentPVViewObject(), view);
        EXPECT_TRUE(iWindow.ContentView()->Contains(view));
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(Area()->iAutoPreview()->isVisible(), index != 0);
        EXPECT_EQ(Area()->Control(NPreviewArea::kNameTag) != nullptr, index != 0);
    }
    // The same index again changes nothing, the web view included.
    Area()->SetPreView(NPreviewArea::WndPreviewWeb);
    // Leaving the web view replaces its widget, so an unchanged pointer after the repeated call
    // shows that the view was not left and rebuilt.
    QWidget* web = Area()->View(NPreviewArea::WndPreviewWeb);
    Area()->SetPreView(NPreviewArea::WndPreviewWeb);
    EXPECT_EQ(Area()->View(NPreviewArea::WndPreviewWeb), web);
}

// The labels before the owner and permission slots take the appearance's
// grey in every view that has them, and again when the appearance changes.
TEST_F(PreviewDrawer, TheTaggedLabelsTakeTheAppearancesGrey)
{
    const bool dark = NAppHelp::DarkModeQuick();
    const QColor grey = dark ? QColor::fromRgbF(0.7f, 0.7f, 0.7f) : QColor::fromRgbF(0.1f, 0.1f, 0.1f);
    // The window is told the appearance already in force, so the grey expected above matches what
    // the labels should now carry.
    iWindow.ThemeHasChanged(dark);
    int labels = 0;
    for (QWidget* view : Area()->PVViews())
        for (QLabel* label : view->findChildren<QLabel*>()) {
            // A label without the property yields 0 here and is passed over by the range check.
            const int tag = label->property("tag").toInt();
            if (tag < 153 || tag > 162) continue;
            // Counting the matches keeps the test from passing when no label carries a tag in the
            // range and the colour check never runs.
            ++labels;
            EXPECT_EQ(label->palette().color(QPalette::WindowText), grey) << tag;
        }
    EXPECT_GE(labels, 2) << "the general view's owner and permission labels";
}

TEST_F(PreviewDrawer, FillsVolumeUsageAndAPathWithoutImageInTheQuickLookView)
{
    Area()->SetPreView(NPreviewArea::WndPreviewVolume);
    // The usage arrives as a fraction in text and the bar counts thousandths, so "0.75" becomes
    // 750. An empty text sets the bar back to 0 instead of leaving the old value.
    Area()->SetPreviewImage({}, "disk", "", "", "", "0.75", "", std::nullopt, nullptr);
    EXPECT_EQ(Area()->iPVvolusage()->value(), 750);
    Area()->SetPreviewImage({}, "disk", "", "", "", "", "", std::nullopt, nullptr);
    EXPECT_EQ(Area()->iPVvolusage()->value(), 0);

    // View 0 with only a path: view 4 with the path's icon.
    Area()->SetPreView(NPreviewArea::WndPreviewNone);
    const QString path = QString::fromStdString(iDir.File("photos/readme.txt"));
    Area()->SetPVPath(path);
    Area()->SetPreviewImage({}, "readme.txt", "", "5 bytes", "", "", "", path, nullptr);
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewQuickLook);
    ASSERT_NE(Area()->PVImage(), nullptr);
    EXPECT_FALSE(Area()->PVImage()->pixmap().isNull());
    EXPECT_EQ(Slot(101), QString("5 bytes"));
}

TEST_F(PreviewDrawer, TheWebViewLinksItsPageLaterAndForgetsItWhenLeft)
{
    Area()->SetPreView(NPreviewArea::WndPreviewWeb);
    QImage thumbnail(32, 18, QImage::Format_RGB32);
    thumbnail.fill(Qt::red);
    Area()->SetPreviewImage(thumbnail, "A video", "3:05 min", "", "", "", "abc123",
                            QString("http://127.0.0.1:9/embed"), nullptr);
    // The path is known at once, while the page loads later. It is built from the configured site
    // and the id "abc123", not from the embed link passed in.
    EXPECT_EQ(Area()->iPVPath(), std::optional<QString>("http://127.0.0.1:9/watch?v=abc123"));
    EXPECT_EQ(Area()->WebAddress(), QString()) << "loads 0.6 s later";
    // The limit of 2000 ms leaves ample room above the 0.6 s delay for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Area()->WebAddress().isEmpty(); }, 2000));
    EXPECT_EQ(Area()->WebAddress(), QString("http://127.0.0.1:9/watch?v=abc123"));

    // Left while a load is due: the load is cancelled and the view made anew.
    Area()->SetPreviewImage(thumbnail, "Another", "", "", "", "", "zzz", std::nullopt, nullptr);
    // A QPointer turns null when its widget is deleted, so the comparison below cannot be misled
    // by a new view that happens to get the old one's address.
    QPointer<QWidget> old = Area()->View(NPreviewArea::WndPreviewWeb);
    Area()->SetPreView(NPreviewArea::WndPreviewGeneral);
    Area()->SetPreView(NPreviewArea::WndPreviewWeb);
    EXPECT_NE(Area()->View(NPreviewArea::WndPreviewWeb), old.data());
    // This waits longer than the 0.6 s delay, so a load that had survived the switch would have
    // set an address by now.
    QTest::qWait(800);
    EXPECT_EQ(Area()->WebAddress(), QString());
}

TEST_F(PreviewDrawer, MiniaturisingClearsAWebViewAndRestoringShowsTheRowAgain)
{
    // The chosen row becomes a video entry: its user text is the video's id.
    NFileBrowserRow* row = Row("readme.txt");
    ASSERT_NE(row, nullptr);
    // The video attribute together with the remote type is what leads to the web view. A remote
    // row without it, as in the tests below, gets the general view.
    row->iItemID()->iAttrib |= WENX_ATTR_VIDEO;
    row->iItemID()->iUser = "vid42";
    iPane->SetType(BT_REMOTE);
    iPane->SelectItem(row);
    ASSERT_EQ(iPane->SelectedRowIndexes().size(), 1u);
    Preview()->FillPreviewRemoteInfo(iPane, row);
    ASSERT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewWeb);

    iWindow.showMinimized();
    // The window state may change only after events are processed, so the test polls instead of
    // checking straight after the call.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Area()->CurrentPVview() == NPreviewArea::WndPreviewNone; }, 2000));
    iWindow.showNormal();
    QTest::qWait(300);
    // What the window does once it is back (the offscreen platform's outline
    // loses its selection on the way): the row chosen alone shows again.
    iPane->SelectItem(row);
    // The status tells the window that a web view was showing before, which the refill needs in
    // order to act. It is set again further down, where the missing selection then leads to view
    // 0.
    Preview()->SetViewStatus(true);
    Preview()->FillWebWindowPreview(iPane);
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewWeb);
    EXPECT_EQ(Area()->iPVPath(), std::optional<QString>("http://127.0.0.1:9/watch?v=vid42"));
    // Without a web view before, or without one row chosen: nothing, or view 0.
    Preview()->FillWebWindowPreview(iPane);
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewWeb);
    iPane->UnselectAll();
    Preview()->SetViewStatus(true);
    Preview()->FillWebWindowPreview(iPane);
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewNone);
}

TEST_F(PreviewDrawer, ShowsLocalPicturesFoldersAndFiles)
{
    // A picture: the quick-look view, its pixel size.
    Preview()->FillPreviewLocalInfo(iPane, Row("green.png"));
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewQuickLook);
    EXPECT_EQ(Slot(105), QString("640 x 480"));
    EXPECT_EQ(Slot(100), QString("green.png"));
    EXPECT_TRUE(Area()->iQLView()->ShowsPicture());
    EXPECT_EQ(Area()->iPVPath(),
              std::optional<QString>(QString::fromStdString(iDir.File("photos/green.png"))));

    // A folder: its information, its size counted.
    Preview()->FillPreviewLocalInfo(iPane, Row("sub"));
    EXPECT_EQ(Slot(100), QString("sub"));
    // The size is counted in the background, so the slot is polled. One file of 3000 bytes lies in
    // the folder, hence the expected text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Slot(101) == ConvertSize(3000); }, 5000))
        << Slot(101).toStdString();
    // Owner and group depend on the account running the test, so the check asks just for some
    // text.
    EXPECT_FALSE(Slot(103).isEmpty()) << "owner/group";

    // Another file: information only, with its kind.
    Preview()->FillPreviewLocalInfo(iPane, Row("readme.txt"));
    EXPECT_FALSE(Area()->iQLView()->ShowsPicture());
    EXPECT_FALSE(Slot(105).isEmpty());

    // No row: nothing; a closed drawer previews nothing.
    Preview()->FillPreviewLocalInfo(iPane, nullptr);
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewNone);
    // SetUp opened the drawer with this same toggle, so here it closes it. The view is already
    // empty at this point, and staying empty although a picture is passed shows that the call was
    // ignored.
    iWindow.ToggleDrawer(WndController::WndDrawerPreview, false);
    Preview()->FillPreviewLocalInfo(iPane, Row("green.png"));
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewNone);
}

TEST_F(PreviewDrawer, AParentFolderRowCountsNoSize)
{
    // Rows of their own: a pane keeps no ".." row among its children.
    const auto rowOf = [&](FileInfoClass* record, const char* name) {
        NRowPtr row = NFileBrowserRow::InitWithBrowser(iPane);
        row->iName = name;
        row->setIItemID(record);
        return row;
    };
    const std::string parent = iDir.File("photos");
    FileInfoClass upRecord(parent.c_str(), "..", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, 0);
    const NRowPtr up = rowOf(&upRecord, "..");
    Preview()->FillPreviewLocalInfo(iPane, up.get());
    EXPECT_EQ(Slot(100), QString(".."));
    // The name above shows that the row was previewed; what is left out is the count, which for
    // ".." would concern the parent folder.
    EXPECT_FALSE(Preview()->ImageLoader()->Counting());

    // A remote ".." row empties the drawer; another remote row shows its
    // information from the listing.
    iPane->SetType(BT_REMOTE);
    FileInfoClass remoteUpRecord("..", 0, WENX_ATTR_FOLDER, UTCDateTime{}, "u", "g", "drwx");
    const NRowPtr remoteUp = rowOf(&remoteUpRecord, "..");
    Preview()->FillPreviewRemoteInfo(iPane, remoteUp.get());
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewNone);
    // Attribute 0 marks neither a folder nor a video, so the general view is used. Owner and group
    // are joined by a slash, and no local path is set for the row.
    FileInfoClass farRecord("far.zip", 10, 0, UTCDateTime{}, "joe", "staff", "-rw-r--r--");
    const NRowPtr far = rowOf(&farRecord, "far.zip");
    Preview()->FillPreviewRemoteInfo(iPane, far.get());
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewGeneral);
    EXPECT_EQ(Slot(103), QString("joe/staff"));
    EXPECT_EQ(Area()->iPVPath(), std::nullopt);
}

TEST_F(PreviewDrawer, ClickingThePermissionsFieldAsksForTheChosenRowsWebLink)
{
    // The click carries no row of its own, so the pane filled in SetUp must be the window's
    // selected browser for its chosen row to be found.
    iWindow.SetActiveBrowser(iWindow.iLTab()->SelectedTab(), 1);
    ASSERT_EQ(iWindow.SelectedBrowser(), iPane);
    iPane->SetType(BT_REMOTE);
    NFileBrowserRow* row = Row("readme.txt");
    ASSERT_NE(row, nullptr);
    iPane->SelectItem(row);
    Preview()->FillPreviewRemoteInfo(iPane, row);
    ASSERT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewGeneral);
    QWidget* field = Area()->Control(104);
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(iDoc.webLinks, std::vector<QString>{"readme.txt"});
    // Nothing chosen: nothing asked.
    iPane->UnselectAll();
    QTest::mouseClick(field, Qt::LeftButton);
    // The count is still the one from the first click, so the second added nothing.
    EXPECT_EQ(iDoc.webLinks.size(), 1u);
}

// A WAV file of silence, the seconds long.
void WriteWav(const std::string& path, int seconds)
{
    // Each sample is one channel of two bytes, so two seconds give 8000 * 2 * 2 = 32000 bytes of
    // sound.
    const uint32_t rate = 8000, bytes = rate * 2 * uint32_t(seconds);
    std::ofstream out(path, std::ios::binary);
    // Writes the low bytes of the value in the host's order. WAV fields are little-endian, so this
    // relies on a little-endian host.
    auto word = [&](uint32_t value, int size) { out.write(reinterpret_cast<const char*>(&value), size); };
    out << "RIFF";
    // The RIFF size leaves out its own 8-byte header: the other 36 header bytes plus the sound, so
    // 32036 for two seconds in a file of 32044 bytes.
    word(36 + bytes, 4);
    out << "WAVEfmt ";
    word(16, 4);
    word(1, 2); // PCM
    word(1, 2); // mono
    word(rate, 4);
    // Bytes per second, 16000 here. Dividing the data size by it gives the length: 32000 / 16000 =
    // 2 seconds.
    word(rate * 2, 4);
    word(2, 2);
    word(16, 2);
    out << "data";
    word(bytes, 4);
    out << std::string(bytes, '\0');
}

TEST_F(PreviewDrawer, APdfShowsItsFirstPageAndSoundsAndMoviesTheirLength)
{
    const QString pdf = QString::fromStdString(iDir.File("photos/page.pdf"));
    {
        // The inner block ends the painter first and then the writer, which completes the PDF
        // before it is listed and previewed.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(QPoint(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size()),
                         Qt::darkGreen);
    }
    WriteWav(iDir.File("photos/hush.wav"), 2);
    const std::string gst = tarvo::test::FindProgram("gst-launch-1.0");
    if (!gst.empty()) {
        // Thirty frames at ten a second make the 3 seconds, and the caps the 320x240, that the
        // movie check expects.
        ASSERT_TRUE(
            tarvo::test::RunProgram({gst, "-q", "videotestsrc", "num-buffers=30", "!",
                                     "video/x-raw,width=320,height=240,framerate=10/1", "!", "jpegenc", "!",
                                     "avimux", "!", "filesink", "location=" + iDir.File("photos/clip.avi")},
                                    "", nullptr, nullptr));
    }
    // The pane was filled in SetUp, before these files existed; without a second listing their
    // rows would not be found.
    ASSERT_TRUE(iDoc.FillFileListFromDir(iPane, iDir.File("photos")));

    Preview()->FillPreviewLocalInfo(iPane, Row("page.pdf"));
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewQuickLook);
    ASSERT_TRUE(Area()->iQLView()->ShowsPicture());
    const QImage page = Area()->iQLView()->pixmap().toImage();
    const QColor middle = page.pixelColor(page.width() / 2, page.height() / 2);
    // Qt's dark green is (0, 128, 0). The limits leave room for rendering differences but still
    // reject a blank white page, whose red would be 255.
    EXPECT_GT(middle.green(), 80);
    EXPECT_LT(middle.red(), 40);

    Preview()->FillPreviewLocalInfo(iPane, Row("hush.wav"));
    EXPECT_EQ(Area()->CurrentPVview(), NPreviewArea::WndPreviewQuickLook);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Slot(105) == ConvertTimeLeft(2); }, 3000))
        << Slot(105).toStdString();
    // Skipping returns from the test here, after the PDF and sound checks have run, so a missing
    // tool costs just the movie part.
    if (gst.empty()) GTEST_SKIP() << "gst-launch-1.0 is not installed: no movie";
    Preview()->FillPreviewLocalInfo(iPane, Row("clip.avi"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Slot(105) == ConvertTimeLeft(3) + " (320x240)"; }, 3000))
        << Slot(105).toStdString();
}

} // namespace
