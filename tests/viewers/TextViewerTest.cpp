// The text viewer shows at most the first 1,048,576 bytes of a file, as
// UTF-8 when asked (byte by byte when the bytes are no UTF-8), and leaves its
// view alone when the file cannot be read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <unistd.h>

#include "PeerUtil.h"
#include "viewers/NTextViewer.h"

namespace tarvo::test {
namespace {

// Each test drives an NTextViewer through its public calls and judges it by the text in its
// QPlainTextEdit or by whether its window and the viewer itself still exist. Open comes before a
// load, because it makes the view that SetTextFromFile fills. Closing the window destroys it only
// through a deferred deletion, so the tests that close it deliver that event themselves before
// they look again.
TEST(TextViewer, ShowsTheFilesFirstMegabyteDecodedAsAsked)
{
    const size_t limit = NTextViewer::kMaxBytes;
    struct Case {
        const char* name;
        std::string bytes;
        bool convert;
        QString shown;
    };
    // The last two cases differ only in where the character breaks. "caf" plus C3 is the whole
    // file, so the text falls back to one character per byte. The long one has limit + 1 bytes,
    // the cut at limit leaves a lone C3 at the end, and that byte is dropped while the rest stays
    // UTF-8.
    const Case cases[] = {
        {"two megabytes", std::string(2 * limit, 'x'), false, QString(static_cast<qsizetype>(limit), 'x')},
        {"empty", "", true, QString()},
        {"UTF-8 keeps its last character", "Größe: 7 Bytes ü", true, QString::fromUtf8("Größe: 7 Bytes ü")},
        {"no conversion reads bytes", "\xC3\xBC", false, QString::fromLatin1("\xC3\xBC")},
        {"no UTF-8 reads bytes", "caf\xE9 au lait", true, QString::fromLatin1("caf\xE9 au lait")},
        {"a cut character in a short file", "caf\xC3", true, QString::fromLatin1("caf\xC3")},
        {"a character cut at the limit", std::string(limit - 1, 'a') + "\xC3\xBC", true,
         QString(static_cast<qsizetype>(limit - 1), 'a')},
    };
    TempDir dir("tarvo-text-viewer");
    NTextViewer viewer;
    viewer.Open();
    ASSERT_NE(viewer.View(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Known text goes in first, so a load that left the view alone would fail, even for the
        // empty file.
        viewer.SetText("before");
        ASSERT_TRUE(WriteTextFile(dir.File("shown"), c.bytes));
        EXPECT_TRUE(viewer.SetTextFromFile(dir.File("shown"), c.convert));
        EXPECT_EQ(viewer.View()->toPlainText(), c.shown);
    }
    // A file that does not open changes nothing.
    viewer.SetText("kept");
    EXPECT_FALSE(viewer.SetTextFromFile(dir.File("missing"), true));
    EXPECT_EQ(viewer.View()->toPlainText(), QString("kept"));
}

TEST(TextViewer, OpensShowsAndForgetsItsWindow)
{
    NTextViewer viewer;
    EXPECT_FALSE(viewer.IsOpen());
    viewer.SetTitle("nothing yet"); // no window: nothing
    viewer.Open();
    viewer.SetTitle("/srv/data");
    viewer.Show();
    ASSERT_TRUE(viewer.IsOpen());
    EXPECT_EQ(viewer.Window()->windowTitle(), QString("/srv/data"));
    EXPECT_TRUE(viewer.View()->isReadOnly());
    viewer.Window()->close();
    QCoreApplication::processEvents();
    // With no event loop running, processEvents leaves deferred deletions in the queue, so they
    // are sent by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(viewer.IsOpen());
    EXPECT_EQ(viewer.Window(), nullptr);
    viewer.Open();
    EXPECT_NE(viewer.View(), nullptr);
}

TEST(TextViewer, ReadsALinkedFileWholeUpToTheLimit)
{
    // The link's own length is that of its target's path, far less than the text.
    TempDir dir("tarvo-text-viewer");
    const std::string text(5000, 'k');
    ASSERT_TRUE(WriteTextFile(dir.File("target.txt"), text));
    ASSERT_EQ(symlink(dir.File("target.txt").c_str(), dir.File("link").c_str()), 0);
    NTextViewer viewer;
    viewer.Open();
    ASSERT_TRUE(viewer.SetTextFromFile(dir.File("link"), true));
    EXPECT_EQ(viewer.View()->toPlainText(), QString::fromStdString(text));
}

TEST(TextViewer, ASelfReleasedViewerEndsShortlyAfterItsWindowCloses)
{
    // The test never deletes this viewer. QPointer turns null when the object is destroyed, which
    // makes its end visible without touching freed memory.
    QPointer<NTextViewer> viewer = NTextViewer::InitAsSelfReleased();
    ASSERT_TRUE(viewer->SelfReleased());
    viewer->Open();
    viewer->Show();
    // Opening again while shown keeps the window (and the viewer).
    viewer->Open();
    QCoreApplication::processEvents();
    ASSERT_TRUE(viewer);
    viewer->Window()->close();
    // This destroys the window alone. The viewer has to outlast it by its delay, and the wait
    // below allows far more than that for a slow machine.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer) << "ended before its 0.1 s";
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.isNull(); }, 2000));
}

TEST(TextViewer, ItsViewTakesNoTypingPasteOrDrop)
{
    NTextViewer viewer;
    viewer.Open();
    viewer.Show();
    QPlainTextEdit* view = viewer.View();
    ASSERT_NE(view, nullptr);
    view->setPlainText("kept");
    // A read-only QPlainTextEdit refuses input by itself, so the flag is cleared to show that the
    // view refuses on its own.
    view->setReadOnly(false); // even when someone turns read-only off
    view->setFocus();
    QTest::keyClicks(view, "typed");
    QApplication::clipboard()->setText("pasted");
    view->paste();
    QMimeData dropped;
    dropped.setText("dropped");
    // Drags reach a scroll area through its viewport. The drop is sent although the enter was
    // refused, so each handler is tested by itself, and the final comparison catches text from any
    // of the four routes.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    EXPECT_EQ(view->toPlainText(), QString("kept"));
}

} // namespace
} // namespace tarvo::test
