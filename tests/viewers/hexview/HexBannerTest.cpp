// The hex document's banners as a person meets them offscreen: the slide
// and its reversal (a clock injected), focus into the banner and back, the
// find and replace commands, jumps and moves, saving with its delayed
// banner, and live reload of a file another process appends to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "CByteArray.h"
#include "CProgressTracker.h"
#include "MyDocumentController.h"
#include "PeerUtil.h"
#include "UserDefaults.h"
#include "viewers/FileDataDocument.h"
#include "TextEncoding.h"
#include "viewers/HFDocumentOperationView.h"
#include "viewers/HFFindReplaceBackgroundView.h"
#include "viewers/HFFindReplaceOperationView.h"
#include "viewers/HFResizingView.h"
#include "viewers/HFTextField.h"
#include "viewers/hexview/NHexController.h"
#include "viewers/hexview/NStringEncodingTextRepresenter.h"

namespace tarvo::test {
namespace {

using tarvo::foundation::UserDefaults;

bool CmpEquals(const QString& path, const std::string& expected, const TempDir& dir)
{
    const std::string other = dir.File("expected.bin");
    std::ofstream(other, std::ios::binary) << expected;
    return std::system(("cmp -s '" + other + "' '" + path.toStdString() + "'").c_str()) == 0;
}

class HexBanner : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        UserDefaults& defaults = UserDefaults::Standard();
        for (const auto& [key, value] : defaults.Stored())
            defaults.Remove(key);
        path = QString::fromStdString(dir.File("data.bin"));
        std::ofstream(path.toStdString()) << "abxxabxxxxab";
        iProgramClock = BaseDataDocument::sBannerClock;
        BaseDataDocument::sBannerClock = [this] { return now; };
    }
    void TearDown() override
    {
        for (MyDocument* d : MyDocumentController::Shared().documents())
            MyDocumentController::Shared().removeDocument(d);
        documents.clear();
        QApplication::processEvents();
        // The clock reads this fixture: later tests get the program's again.
        BaseDataDocument::sBannerClock = iProgramClock;
    }
    FileDataDocument* Open(const QString& file)
    {
        auto doc = std::make_unique<FileDataDocument>();
        QString error;
        EXPECT_TRUE(doc->readFromURL(file, &error)) << error.toStdString();
        doc->makeWindowControllers();
        doc->window()->show();
        MyDocumentController::Shared().addDocument(doc.get());
        QApplication::processEvents();
        documents.push_back(std::move(doc));
        return static_cast<FileDataDocument*>(documents.back().get());
    }
    // Runs the slide to its end on the injected clock.
    void Slide(BaseDataDocument* doc)
    {
        for (int step = 0; step < 20 && doc->bannerResizeTimer(); ++step) {
            now += 0.01;
            doc->animateBanner(doc->bannerResizeTimer());
        }
    }
    // Waits for the find banner's operation to end.
    void WaitForOperation(HFDocumentOperationView* view)
    {
        for (int i = 0; i < 500 && view->operationIsRunning(); ++i)
            QTest::qWait(10);
        ASSERT_FALSE(view->operationIsRunning());
    }
    void Find(BaseDataDocument* doc, const QString& text, bool forwards)
    {
        doc->findReplaceView()->viewNamed<HFTextField>("searchField")->setText(text);
        doc->findNextBySearchingForwards(forwards);
        WaitForOperation(doc->findReplaceView());
    }

    double now = 100;
    TempDir dir{"tarvo-hexbanner"};
    QString path;
    std::vector<std::unique_ptr<BaseDataDocument>> documents;
    std::function<double()> iProgramClock;
};

TEST(HexResizingView, LayoutRuleTable)
{
    // p = 10, s = 20 in D = 100 (far margin 70), placed into N = 200.
    struct Case {
        bool nearFlexible, sizeFlexible, farFlexible;
        int position, size;
    };
    const Case cases[] = {
        {true, true, true, 20, 40},    {true, true, false, 43, 87},    {false, true, true, 10, 42},
        {false, true, false, 10, 120}, {false, false, false, 110, 20}, {true, false, false, 110, 20},
        {false, false, true, 10, 20},  {true, false, true, 23, 20},
    };
    for (const Case& c : cases) {
        const auto axis =
            HFResizingView::ResizeAxis(10, 20, 100, 200, c.nearFlexible, c.sizeFlexible, c.farFlexible);
        EXPECT_EQ(axis.position, c.position) << c.nearFlexible << c.sizeFlexible << c.farFlexible;
        EXPECT_EQ(axis.size, c.size) << c.nearFlexible << c.sizeFlexible << c.farFlexible;
        // At the form's own size every rule keeps the form frame.
        const auto same =
            HFResizingView::ResizeAxis(10, 20, 100, 100, c.nearFlexible, c.sizeFlexible, c.farFlexible);
        EXPECT_EQ(same.position, 10);
        EXPECT_EQ(same.size, 20);
    }
}

TEST(HexOperationView, FormsAreFoundByNameAndHoldOneView)
{
    BaseDataDocument::initialize();
    EXPECT_THROW(HFDocumentOperationView::viewWithNibNamed("NoSuchBanner", nullptr), std::invalid_argument);
    HFDocumentOperationView::registerNib("TwoViews", [](QObject*) -> QList<QObject*> {
        return {new HFDocumentOperationView, new HFDocumentOperationView};
    });
    EXPECT_THROW(HFDocumentOperationView::viewWithNibNamed("TwoViews", nullptr), std::logic_error);
    std::unique_ptr<HFDocumentOperationView> view(
        HFDocumentOperationView::viewWithNibNamed("SaveBanner", nullptr));
    EXPECT_EQ(view->nibName(), "SaveBanner");
    EXPECT_NE(view->viewNamed("saveLabelField"), nullptr);
    try {
        view->viewNamed("missing");
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "No view named missing in nib SaveBanner");
    }

    // Progress changes below 0.001 are dropped; the cancel button shows
    // only while an operation runs and hides before the completion.
    auto* cancel = view->viewNamed<QPushButton>("cancelButton");
    std::atomic<bool> release{false};
    bool cancelHiddenAtCompletion = false;
    QVariant got;
    view->startOperation(
        [&](CProgressTracker& tracker) {
            while (!release && !tracker.CancelRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return QVariant(tracker.CancelRequested() ? 1 : 0);
        },
        [&](const QVariant& result) {
            cancelHiddenAtCompletion = cancel->isHidden();
            got = result;
        });
    EXPECT_TRUE(view->operationIsRunning());
    EXPECT_FALSE(cancel->isHidden());
    view->trackerProgressChanged(0.5);
    view->trackerProgressChanged(0.5009);
    EXPECT_DOUBLE_EQ(view->progress(), 0.5);
    view->trackerProgressChanged(0.501);
    EXPECT_DOUBLE_EQ(view->progress(), 0.501);
    cancel->click();
    EXPECT_FALSE(view->operationIsRunning());
    EXPECT_TRUE(cancelHiddenAtCompletion);
    EXPECT_EQ(got.toInt(), 1);
}

TEST_F(HexBanner, SlideReversesFromItsHeightAndFocusReturns)
{
    FileDataDocument* doc = Open(path);
    QWidget* bytesView = doc->asciiRepresenter()->view();
    bytesView->setFocusPolicy(Qt::StrongFocus);
    bytesView->setFocus();
    doc->showFindPanel();
    HFDocumentOperationView* find = doc->findReplaceView();
    ASSERT_TRUE(find);
    EXPECT_TRUE(doc->bannerIsShown());
    doc->animateBanner(doc->bannerResizeTimer()); // the slide starts
    now += 0.075;                                 // half way
    doc->animateBanner(doc->bannerResizeTimer());
    const int half = doc->bannerView()->height();
    EXPECT_NEAR(half, find->defaultHeight() / 2, 1);
    EXPECT_EQ(doc->window()->focusWidget(), find->viewNamed("searchField"));

    // Hidden mid-slide: it shrinks from where it is.
    doc->hideBannerFirstThenDo(nullptr);
    doc->animateBanner(doc->bannerResizeTimer());
    now += 0.075;
    doc->animateBanner(doc->bannerResizeTimer());
    EXPECT_NEAR(doc->bannerView()->height(), half / 2, 1);
    Slide(doc);
    EXPECT_FALSE(doc->bannerIsShown());
    EXPECT_EQ(doc->bannerView(), nullptr);
    EXPECT_EQ(doc->window()->focusWidget(), bytesView);

    // The same command opens and closes; Escape closes too.
    doc->performHFFindPanelAction();
    Slide(doc);
    EXPECT_EQ(doc->operationView(), find); // the banner is kept
    doc->cancelOperation();
    Slide(doc);
    EXPECT_FALSE(doc->bannerIsShown());
}

TEST_F(HexBanner, FindWrapsAndHiddenSearchShowsInTitle)
{
    FileDataDocument* doc = Open(path);
    doc->showFindPanel();
    Slide(doc);
    doc->controller()->setSelectedRanges({HFRange{12, 0}});
    Find(doc, "61 62", true);
    EXPECT_EQ(doc->controller()->selectedRanges(), (std::vector<HFRange>{{0, 2}}));
    // The match flashes, fading out within the pulse's time.
    EXPECT_GT(doc->controller()->selectionPulse(), 0.5);
    QTest::qWait(int(NHexController::kPulseSeconds * 1000) + 100);
    EXPECT_EQ(doc->controller()->selectionPulse(), 0);
    Find(doc, "6162", true);
    EXPECT_EQ(doc->controller()->selectedRanges(), (std::vector<HFRange>{{4, 2}}));
    Find(doc, "6162", false);
    EXPECT_EQ(doc->controller()->selectedRanges(), (std::vector<HFRange>{{0, 2}}));
    Find(doc, "6162", false); // wraps to the last match after the selection
    EXPECT_EQ(doc->controller()->selectedRanges(), (std::vector<HFRange>{{10, 2}}));

    // Text mode, remembered for new banners.
    doc->findReplaceView()->setFieldTypeIsASCII(true);
    EXPECT_TRUE(UserDefaults::Standard().Bool("FindPrefersASCII"));
    Find(doc, "xxxx", true);
    EXPECT_EQ(doc->controller()->selectedRanges(), (std::vector<HFRange>{{6, 4}}));

    // Replace-all: one edit, undone in one step.
    std::ofstream(path.toStdString()) << "aaaa";
    FileDataDocument* other = Open(path);
    other->showFindPanel();
    Slide(other);
    other->findReplaceView()->setFieldTypeIsASCII(false);
    other->findReplaceView()->viewNamed<HFTextField>("searchField")->setText("61 61");
    other->findReplaceView()->viewNamed<HFTextField>("replaceField")->setText("62");
    other->replaceAll();
    WaitForOperation(other->findReplaceView());
    EXPECT_EQ(other->byteArray()->BytesInRange({0, other->byteArray()->Length()}),
              (std::vector<uint8_t>{'b', 'b'}));
    EXPECT_EQ(other->undoManager()->count(), 1);

    // A search behind a hidden banner shows its progress in the title.
    other->findReplaceView()->viewNamed<HFTextField>("searchField")->setText("99");
    std::atomic<bool> release{false};
    other->hideBannerImmediately();
    other->findReplaceView()->startOperation(
        [&](CProgressTracker& tracker) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return QVariant(tracker.Progress());
        },
        [](const QVariant&) {});
    other->findReplaceView()->trackerProgressChanged(0.42);
    EXPECT_TRUE(other->window()->windowTitle().endsWith("(Finding: 42%)"))
        << other->window()->windowTitle().toStdString();
    release = true;
    WaitForOperation(other->findReplaceView());
    EXPECT_FALSE(other->window()->windowTitle().contains("Finding"));
}

// The find banner made from its form, with its background view.
class HexFindBackground : public ::testing::Test {
protected:
    void SetUp() override
    {
        BaseDataDocument::initialize(); // registers the forms
        owned.reset(HFDocumentOperationView::viewWithNibNamed<HFFindReplaceOperationView>("FindReplaceBanner",
                                                                                          nullptr));
        view = owned.get();
        background = view->findChild<HFFindReplaceBackgroundView*>();
        ASSERT_TRUE(background);
    }
    std::unique_ptr<HFDocumentOperationView> owned;
    HFDocumentOperationView* view = nullptr;
    HFFindReplaceBackgroundView* background = nullptr;
};

TEST_F(HexFindBackground, FieldsTakeHalfTheHeightEachAndLabelsMeetThem)
{
    EXPECT_EQ(background->defaultHeight(), 62);
    const int searchX = background->searchField()->x();
    view->show(); // a hidden view gets its resizes only when shown
    struct Case {
        int H, h, replaceY, navigateY;
    };
    // h = max(H / 2 - 4, 0); the search field 2 below the top, the replace
    // field 2 above the bottom, the buttons 3 above it.
    for (const Case& c :
         {Case{62, 27, 33, 33}, Case{80, 36, 42, 51}, Case{63, 27, 34, 34}, Case{6, 0, 4, -23}}) {
        view->resize(900, c.H); // the background follows, flexible both ways
        EXPECT_EQ(background->searchField()->geometry(), QRect(searchX, 2, 306 + 180, c.h)) << c.H;
        EXPECT_EQ(background->replaceField()->geometry(), QRect(searchX, c.replaceY, 306 + 180, c.h)) << c.H;
        EXPECT_EQ(background->navigateControl()->y(), c.navigateY) << c.H;
        EXPECT_EQ(background->navigateControl()->x(), 390 + 180) << c.H;
        EXPECT_EQ(view->findChild<QLabel*>("searchLabel")->y(), 2) << c.H;
        EXPECT_EQ(view->findChild<QLabel*>("replaceLabel")->y(), c.replaceY) << c.H;
    }
}

TEST_F(HexFindBackground, EveryButtonShowsItsWholeTextBesideTheFields)
{
    view->show();
    for (int width : {720, 900}) {
        view->resize(width, 62);
        const QList<QPushButton*> buttons = view->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 6);
        for (QPushButton* button : buttons) {
            // The text as drawn (a doubled & shows one) with the style's margins.
            const QString text = button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
            const int needed = button->fontMetrics().horizontalAdvance(text) +
                               2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            EXPECT_GE(button->width(), needed) << button->objectName().toStdString() << " at " << width;
            const QRect frame(button->mapTo(view, QPoint(0, 0)), button->size());
            EXPECT_TRUE(view->rect().contains(frame))
                << button->objectName().toStdString() << " at " << width;
        }
        // The buttons stay right of the fields.
        const QRect navigate = background->navigateControl()->geometry();
        EXPECT_GT(navigate.left(), background->replaceField()->geometry().right()) << width;
    }
}

TEST_F(HexBanner, FieldTypeFollowsTheControlKeepsFocusAndTheEncodingFollowsTheDocument)
{
    FileDataDocument* doc = Open(path);
    doc->showFindPanel();
    Slide(doc);
    HFFindReplaceOperationView* view = doc->findReplaceView();
    EXPECT_TRUE(view->installedObservations());
    EXPECT_FALSE(view->fieldTypeIsASCII());
    EXPECT_FALSE(view->replaceField()->usesTextArea());

    // The type control switches both fields; the cursor stays in the
    // replace field.
    doc->window()->activateWindow();
    view->replaceField()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), view->replaceField());
    view->fieldTypeControl()->setCurrentIndex(1);
    view->modifyFieldTypeFromControl();
    EXPECT_TRUE(view->findField()->usesTextArea());
    EXPECT_TRUE(view->replaceField()->usesTextArea());
    EXPECT_EQ(QApplication::focusWidget(), view->replaceField());
    EXPECT_TRUE(UserDefaults::Standard().Bool("FindPrefersASCII"));

    // Another document's new banner takes the type last chosen.
    FileDataDocument* other = Open(path);
    other->showFindPanel();
    Slide(other);
    EXPECT_TRUE(other->findReplaceView()->fieldTypeIsASCII());
    EXPECT_EQ(other->findReplaceView()->fieldTypeControl()->currentIndex(), 1);
    EXPECT_TRUE(other->findReplaceView()->findField()->usesTextArea());

    // The fields read text in the document's encoding, and follow a change.
    EXPECT_EQ(view->findField()->stringEncoding(), kTextEncodingASCII);
    doc->setStringEncoding(kTextEncodingISOLatin1);
    EXPECT_EQ(view->findField()->stringEncoding(), kTextEncodingISOLatin1);
    EXPECT_EQ(view->replaceField()->stringEncoding(), kTextEncodingISOLatin1);
    EXPECT_EQ(other->findReplaceView()->findField()->stringEncoding(), kTextEncodingASCII);
    std::ofstream(path.toStdString()) << "ab\xe4xx";
    FileDataDocument* latin = Open(path);
    latin->setStringEncoding(kTextEncodingISOLatin1);
    latin->showFindPanel();
    Slide(latin);
    Find(latin, QString::fromUtf8("\xc3\xa4"), true); // "ä" is E4 in Latin-1
    EXPECT_EQ(latin->controller()->selectedRanges(), (std::vector<HFRange>{{2, 1}}));

    // Read-only while a search runs.
    std::atomic<bool> release{false};
    view->startOperation(
        [&](CProgressTracker&) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return QVariant();
        },
        [](const QVariant&) {});
    EXPECT_TRUE(view->findField()->isReadOnly());
    EXPECT_TRUE(view->replaceField()->isReadOnly());
    release = true;
    WaitForOperation(view);
    EXPECT_FALSE(view->findField()->isReadOnly());
}

TEST_F(HexBanner, JumpAndMoveTakeTypedCounts)
{
    FileDataDocument* doc = Open(path); // 12 bytes
    doc->jumpToOffset();
    Slide(doc);
    auto* field = doc->jumpToOffsetView()->viewNamed<QLineEdit>("moveSelectionByTextField");
    struct Jump {
        const char* text;
        uint64_t caret; // UINT64_MAX: refused, the caret stays
    };
    const Jump jumps[] = {{"4", 4},           {"12", 12},           {"13", UINT64_MAX},    {"-0", 12},
                          {"-3", 9},          {"6 ei", UINT64_MAX}, {"16 ei", UINT64_MAX}, {"0x2", 2},
                          {"two", UINT64_MAX}};
    uint64_t caret = 0;
    for (const Jump& j : jumps) {
        field->setText(j.text);
        doc->moveSelectionToAction();
        if (j.caret != UINT64_MAX) caret = j.caret;
        EXPECT_EQ(doc->controller()->selectedRanges(), (std::vector<HFRange>{{caret, 0}})) << j.text;
        EXPECT_TRUE(doc->bannerIsShown());
    }
    doc->jumpToOffset(); // the command closes its banner
    Slide(doc);
    EXPECT_FALSE(doc->bannerIsShown());

    doc->controller()->setSelectedRanges({HFRange{4, 2}});
    doc->extendSelectionForwards();
    Slide(doc);
    auto* by = doc->moveSelectionByView()->viewNamed<QLineEdit>("moveSelectionByTextField");
    EXPECT_TRUE(doc->moveSelectionByView()->viewNamed<QCheckBox>("extendSelectionByCheckbox")->isChecked());
    struct Move {
        bool extend;
        const char* text;
        HFRange after;
    };
    const Move moves[] = {
        {true, "2", {4, 4}},  {false, "-4", {0, 4}}, {false, "-1", {0, 4}}, {false, "0", {0, 4}},
        {false, "8", {8, 4}}, {false, "1", {8, 4}},  {true, "-8", {0, 12}},
    };
    for (const Move& m : moves) {
        doc->moveSelectionByView()->viewNamed<QCheckBox>("extendSelectionByCheckbox")->setChecked(m.extend);
        by->setText(m.text);
        doc->moveSelectionByAction();
        EXPECT_EQ(doc->controller()->selectedRanges(), (std::vector<HFRange>{m.after})) << m.text;
    }
}

class SaveListener : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void SaveFile(const QVariant& info) { saved.append(info.toString()); }
    Q_INVOKABLE void RemoveRelation(const QString& path) { removed.append(path); }
    QStringList saved, removed;
};

TEST_F(HexBanner, SaveWritesTheFileAndTellsItsListener)
{
    FileDataDocument* doc = Open(path);
    FileDataDocument* other = Open(path); // a second document on the same file
    SaveListener listener;
    doc->NotifyAboutSave(&listener, "SaveFile", QString("record"));
    doc->controller()->setSelectedRanges({HFRange{2, 2}});
    ASSERT_TRUE(doc->controller()->insertData("ZZ"));
    EXPECT_TRUE(doc->isDocumentEdited());
    QString error;
    ASSERT_TRUE(doc->writeSafelyToURL(path, BaseDataDocument::SaveOperation::Save, &error))
        << error.toStdString();
    EXPECT_TRUE(CmpEquals(path, "abZZabxxxxab", dir));
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(listener.saved, QStringList{"record"});
    EXPECT_EQ(other->byteArray()->BytesInRange({0, 12}),
              std::vector<uint8_t>(std::begin("abxxabxxxxab"), std::end("abxxabxxxxab") - 1));

    // A copy elsewhere notifies no one and keeps the document on its file.
    const QString copy = QString::fromStdString(dir.File("copy.bin"));
    ASSERT_TRUE(doc->writeSafelyToURL(copy, BaseDataDocument::SaveOperation::SaveTo, &error));
    EXPECT_TRUE(CmpEquals(copy, "abZZabxxxxab", dir));
    EXPECT_EQ(doc->FilePath(), path);
    EXPECT_EQ(listener.saved.size(), 1);

    // A failed save (a folder path) tells no one and keeps the data.
    EXPECT_FALSE(doc->writeSafelyToURL(QString::fromStdString(dir.File("")),
                                       BaseDataDocument::SaveOperation::SaveTo, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(listener.saved.size(), 1);

    for (auto& owned : documents)
        if (owned.get() == doc) (void)owned.release(); // closing deletes it
    doc->close();
    EXPECT_EQ(listener.removed, QStringList{path});
}

// Runs body where the folder refuses new files, so a save writes in place:
// as root with the real and effective user nobody (every thread follows),
// the files made writable for it; else with the folder made read-only.
void WhereNoNewFileCanBeMade(const TempDir& dir, const std::function<void()>& body)
{
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
        body();
        ::chmod(dir.path().c_str(), 0755);
        return;
    }
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ASSERT_EQ(::chmod(entry.path().c_str(), 0666), 0);
    ASSERT_EQ(::setresuid(65534, 65534, 0), 0);
    body();
    ASSERT_EQ(::setresuid(0, 0, 0), 0);
}

// Answers the next alert with the button titled answer; the alert's text is
// kept in *seen.
void AnswerAlert(const QString& answer, QString* seen)
{
    QTimer::singleShot(20, [answer, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return AnswerAlert(answer, seen);
        *seen = box->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == answer) button->click();
    });
}

TEST_F(HexBanner, InPlaceSaveClearsOtherDocumentsOrAsksWhenItCannot)
{
    // Another document on the file keeps its bytes without a question.
    FileDataDocument* doc = Open(path);
    FileDataDocument* other = Open(path);
    doc->controller()->setSelectedRanges({HFRange{0, 2}});
    ASSERT_TRUE(doc->controller()->insertData("QQ"));
    QString error;
    WhereNoNewFileCanBeMade(dir, [&] {
        EXPECT_TRUE(doc->writeSafelyToURL(path, BaseDataDocument::SaveOperation::Save, &error))
            << error.toStdString();
    });
    EXPECT_TRUE(CmpEquals(path, "QQxxabxxxxab", dir));
    EXPECT_EQ(other->byteArray()->BytesInRange({0, 12}),
              std::vector<uint8_t>(std::begin("abxxabxxxxab"), std::end("abxxabxxxxab") - 1));

    // A document whose bytes of the file are too many to take into memory
    // (1 TiB, sparse) cannot let go of them: the alert asks. Overcommit that
    // lets any allocation through would fill the memory instead.
    if (std::ifstream("/proc/sys/vm/overcommit_memory").get() == '1') return;
    const std::string big = dir.File("big.bin");
    std::ofstream(big, std::ios::binary) << "abcd";
    ASSERT_EQ(::truncate(big.c_str(), off_t(1) << 40), 0);
    FileDataDocument* reader = Open(QString::fromStdString(big));
    FileDataDocument* shorter = Open(QString::fromStdString(big));
    shorter->controller()->setSelectedRanges({HFRange{4, (uint64_t(1) << 40) - 4}});
    ASSERT_TRUE(shorter->controller()->deleteSelection());
    QString seen;
    WhereNoNewFileCanBeMade(dir, [&] {
        AnswerAlert("Cancel Save", &seen);
        EXPECT_FALSE(shorter->writeSafelyToURL(QString::fromStdString(big),
                                               BaseDataDocument::SaveOperation::Save, &error));
    });
    EXPECT_EQ(seen, "This document contains data that will be overwritten if you save the document "
                    "\"big.bin.\"");
    EXPECT_TRUE(error.isEmpty()); // a cancel is not shown
    EXPECT_EQ(std::filesystem::file_size(big), uint64_t(1) << 40);
    EXPECT_TRUE(shorter->isDocumentEdited());

    // Closing the other document lets the save go on.
    for (auto& owned : documents)
        if (owned.get() == reader) (void)owned.release(); // closing deletes it
    WhereNoNewFileCanBeMade(dir, [&] {
        AnswerAlert("Close, Discarding Any Changes", &seen);
        EXPECT_TRUE(shorter->writeSafelyToURL(QString::fromStdString(big),
                                              BaseDataDocument::SaveOperation::Save, &error))
            << error.toStdString();
    });
    EXPECT_TRUE(CmpEquals(QString::fromStdString(big), "abcd", dir));
    // Its own deletion, which held the file's old bytes, can no longer be
    // undone; the save still went through.
    EXPECT_EQ(shorter->undoManager()->count(), 0);
    EXPECT_FALSE(shorter->isDocumentEdited());
    EXPECT_FALSE(MyDocumentController::Shared().documents().contains(reader));
}

// A remote file's copy: Save at the close question goes to the listener (the
// external editor uploads it), which then forgets the copy.
TEST_F(HexBanner, SaveAtTheCloseQuestionTellsTheListenerThatUploads)
{
    FileDataDocument* doc = Open(path);
    for (auto& owned : documents)
        if (owned.get() == doc) (void)owned.release(); // closing deletes it
    SaveListener listener;
    doc->NotifyAboutSave(&listener, "SaveFile", QString("record"));
    doc->controller()->setSelectedRanges({HFRange{0, 0}});
    ASSERT_TRUE(doc->controller()->insertData("ZZ"));
    QString seen;
    AnswerAlert("Save", &seen);
    doc->window()->close();
    EXPECT_EQ(seen, "Do you want to save the changes made to the document “data.bin”?");
    EXPECT_TRUE(CmpEquals(path, "ZZabxxabxxxxab", dir));
    EXPECT_EQ(listener.saved, QStringList{"record"});
    EXPECT_EQ(listener.removed, QStringList{path});
}

// A slice that holds the save until released, as a slow disk would.
class SlowSlice : public CByteSlice {
public:
    explicit SlowSlice(std::atomic<bool>& release) : iRelease(release) {}
    uint64_t Length() const override { return 4; }
    void CopyBytes(uint8_t* dst, CByteRange range, std::vector<CByteRange>*) const override
    {
        // Only the save's worker waits; the window paints at once.
        while (!iRelease && QThread::currentThread() != qApp->thread())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::fill(dst, dst + range.length, 'S');
    }
    CSliceRef Subslice(CByteRange) const override { return std::make_shared<SlowSlice>(iRelease); }

private:
    std::atomic<bool>& iRelease;
};

TEST_F(HexBanner, SaveBannerComesAfterHalfASecondAndReplacesTheFindBanner)
{
    FileDataDocument* doc = Open(path);
    doc->showFindPanel();
    Slide(doc);
    std::atomic<bool> release{false};
    ASSERT_TRUE(doc->byteArray()->InsertByteSlice(std::make_shared<SlowSlice>(release), {12, 0}));
    bool checked = false;
    QTimer::singleShot(0, [&] {
        struct Release {
            std::atomic<bool>& flag;
            ~Release() { flag = true; }
        } releaseAtEnd{release};
        // The delayed banner is pending; the find banner still shows.
        ASSERT_TRUE(doc->showSaveViewAfterDelayTimer());
        EXPECT_TRUE(doc->showSaveViewAfterDelayTimer()->isActive());
        EXPECT_EQ(doc->showSaveViewAfterDelayTimer()->interval(), 500);
        EXPECT_EQ(doc->operationView(), doc->findReplaceView());
        EXPECT_FALSE(doc->window()->windowTitle().contains("Saving"));
        // Half a second later the find banner goes at once.
        doc->showSaveBannerHavingDelayed(); // what the timer calls
        EXPECT_EQ(doc->operationView(), doc->saveView());
        EXPECT_EQ(doc->saveView()->viewNamed<QLabel>("saveLabelField")->text(), "Saving \"data.bin\"");
        // Other banners are refused while it shows; a second save shows it.
        doc->showFindPanel();
        EXPECT_EQ(doc->operationView(), doc->saveView());
        EXPECT_TRUE(doc->displayCurrentSaveOperation());
        checked = true;
    });
    QString error;
    EXPECT_TRUE(doc->writeSafelyToURL(path, BaseDataDocument::SaveOperation::Save, &error))
        << error.toStdString();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(CmpEquals(path, "abxxabxxxxabSSSS", dir));
    EXPECT_FALSE(doc->saveInProgress());
}

TEST_F(HexBanner, LiveReloadFollowsAnAppendingProcessUnlessEdited)
{
    FileDataDocument* doc = Open(path);
    doc->setShouldLiveReload(true);
    QTest::qWait(1100);
    const std::string append = "/bin/sh -c 'sleep 0.1; printf MORE >> \"$0\"' '" + path.toStdString() + "'";
    ASSERT_EQ(std::system(append.c_str()), 0);
    for (int i = 0; i < 300 && doc->byteArray()->Length() != 16; ++i)
        QTest::qWait(10);
    EXPECT_EQ(doc->byteArray()->Length(), 16u);

    // Edited: the file's next change is not taken.
    ASSERT_TRUE(doc->controller()->insertData("E"));
    QTest::qWait(1100);
    ASSERT_EQ(std::system(append.c_str()), 0);
    QTest::qWait(1500);
    EXPECT_EQ(doc->byteArray()->Length(), 17u);
}

} // namespace
} // namespace tarvo::test

#include "HexBannerTest.moc"
