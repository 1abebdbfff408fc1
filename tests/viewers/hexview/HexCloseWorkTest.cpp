// A hex window closed while a find, a replace-all or a save runs behind it:
// the close cancels the work and waits for it, so that nothing completes
// against a document that is gone, and the banners go with the document.
// The AddressSanitizer program runs these too (tests/asan.cmake).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <fstream>

#include "CByteArray.h"
#include "CByteSlice.h"
#include "CProgressTracker.h"
#include "MyDocumentController.h"
#include "QuestionAnswerer.h"
#include "viewers/FileDataDocument.h"
#include "viewers/HFDocumentOperationView.h"
#include "viewers/HFFindReplaceOperationView.h"
#include "viewers/HFTextField.h"
#include "viewers/hexview/NHexController.h"

namespace tarvo::test {
namespace {

// Holds the worker that reads it, as a slow disk would, until it opens or
// the operation's tracker asks to cancel.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<CProgressTracker*> tracker{nullptr};
    bool Passes() const
    {
        CProgressTracker* t = tracker.load();
        return open || (t && t->CancelRequested());
    }
};

// Four bytes "SSSS" behind the gate.
class GatedSlice : public CByteSlice {
public:
    explicit GatedSlice(Gate& gate) : iGate(gate) {}
    uint64_t Length() const override { return 4; }
    void CopyBytes(uint8_t* dst, CByteRange range, std::vector<CByteRange>*) const override
    {
        while (!iGate.Passes() && QThread::currentThread() != qApp->thread())
            QThread::msleep(1);
        std::fill(dst, dst + range.length, 'S');
    }
    CSliceRef Subslice(CByteRange) const override { return std::make_shared<GatedSlice>(iGate); }

private:
    Gate& iGate;
};

std::string Contents(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class HexCloseWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("work.bin"));
        Open();
    }
    // A document on "abcd" with "SSSS" behind the gate after it.
    void Open()
    {
        std::ofstream(path.toStdString(), std::ios::binary) << "abcd";
        doc = new FileDataDocument;
        guard = doc;
        QString error;
        ASSERT_TRUE(doc->readFromURL(path, &error)) << error.toStdString();
        MyDocumentController::Shared().addDocument(doc);
        doc->makeWindowControllers();
        doc->window()->show();
        ASSERT_TRUE(doc->byteArray()->InsertByteSlice(std::make_shared<GatedSlice>(gate), {4, 0}));
    }
    void TearDown() override
    {
        gate.open = true;
        for (MyDocument* d : MyDocumentController::Shared().documents())
            delete d;
        QApplication::processEvents();
    }
    // The find banner with its fields filled, then hidden again: its work
    // goes on behind the window, the view off screen.
    HFFindReplaceOperationView* HiddenFindBanner()
    {
        doc->showFindPanel();
        doc->hideBannerImmediately();
        HFFindReplaceOperationView* view = doc->findReplaceView();
        view->setFieldTypeIsASCII(true);
        view->findField()->setText(QStringLiteral("SS"));
        view->replaceField()->setText(QStringLiteral("T"));
        return view;
    }
    bool Deleted()
    {
        return QTest::qWaitFor([&] { return guard.isNull(); }, 5000);
    }

    QTemporaryDir dir;
    QString path;
    Gate gate;
    FileDataDocument* doc = nullptr;
    QPointer<FileDataDocument> guard{nullptr};
};

TEST_F(HexCloseWork, AFindOrReplaceAllBehindAHiddenBannerIsCancelledAndJoined)
{
    for (bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replace all" : "find");
        if (!doc) Open();
        QPointer<HFFindReplaceOperationView> view = HiddenFindBanner();
        if (replacing)
            doc->replaceAll();
        else
            doc->findNext();
        ASSERT_TRUE(view->operationIsRunning());
        gate.tracker = view->progressTracker();
        doc->close();
        EXPECT_FALSE(view && view->operationIsRunning()); // joined before the close returned
        EXPECT_TRUE(Deleted());
        EXPECT_TRUE(view.isNull()); // the banner went with its document
        gate.open = true;           // a worker still running would complete now
        QTest::qWait(50);
        EXPECT_EQ(Contents(path), "abcd");
        gate.open = false;
        gate.tracker = nullptr;
        doc = nullptr;
    }
}

// A close asked for while the save runs cancels the save; the document goes
// once the save has unwound, the file as it was.
TEST_F(HexCloseWork, ACloseDuringTheSaveCancelsItAndWaitsForItsEnd)
{
    bool closedInside = false;
    QTimer::singleShot(0, [&] {
        gate.tracker = doc->saveView()->progressTracker();
        doc->close();
        closedInside = !guard.isNull() && !doc->saveView()->operationIsRunning();
        gate.open = true;
    });
    QString error;
    EXPECT_TRUE(doc->writeSafelyToURL(path, BaseDataDocument::SaveOperation::Save, &error))
        << error.toStdString(); // a cancelled save is no failure
    EXPECT_TRUE(closedInside);
    ASSERT_FALSE(guard.isNull()); // still there while the save unwound
    EXPECT_FALSE(doc->saveInProgress());
    EXPECT_TRUE(Deleted());
    // A cancel that comes during the last bytes lets the write end.
    EXPECT_THAT(Contents(path), testing::AnyOf("abcd", "abcdSSSS"));
    gate.tracker = nullptr;
}

// The window's close button during a save: the save is cancelled, and the
// window asks about the changes once the save has ended.
TEST_F(HexCloseWork, TheCloseButtonDuringTheSaveAsksOnceTheSaveHasEnded)
{
    doc->controller()->setSelectedRanges({HFRange{0, 0}});
    ASSERT_TRUE(doc->controller()->insertData("Z"));
    QuestionAnswerer answerer({"Don’t Save"});
    QTimer::singleShot(0, [&] {
        gate.tracker = doc->saveView()->progressTracker();
        doc->window()->close();
        gate.open = true;
    });
    QString error;
    EXPECT_TRUE(doc->writeSafelyToURL(path, BaseDataDocument::SaveOperation::Save, &error));
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_TRUE(Deleted());
    EXPECT_EQ(answerer.Seen().size(), 1);
    EXPECT_THAT(Contents(path), testing::AnyOf("abcd", "ZabcdSSSS"));
    gate.tracker = nullptr;
}

} // namespace
} // namespace tarvo::test
