// A pane's status bar on the offscreen platform: the placard, the progress
// display shared by the pane's own commands and the transfer queue, the
// notices about queued transfers and the folder-size texts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "browser/NBrowserModel.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NPaneProgressState.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/browser/PaneTestDocument.h"
#include "tests/platformui/UiTestEnvironment.h"
#include "transfers/NStatusRecords.h"
#include "platform/ui/KtProgressBar.h"
#include "NFormat.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

// Answers the pane's calls with values a test can set and counts its stop requests, so the stop
// button and the disconnect notice can be tried without any transfers running.
class StatusDocument : public PaneTestDocument {
public:
    int32_t RemoveFileBrowser(NFileBrowser*) override { return tasksUsingPane; }
    void StopTasks(NFileBrowser*) override { ++stopTasks; }
    void StopFtp(NFileBrowser*) override { ++stopFtp; }
    // Returned by RemoveFileBrowser as the number of tasks that use the pane; the disconnect test
    // sets 2 to get the notice.
    int32_t tasksUsingPane = 0;
    int stopTasks = 0;
    int stopFtp = 0;
};

// The queue's record: active items, all, bytes done, total, errors,
// transferred, seconds left, rate, estimate, waiting rows.
NStatusForObject Record(std::array<uint64_t, 10> values, const QString& name = QStringLiteral("big.iso"))
{
    NStatusForObject record;
    record.iValues = values;
    record.iName = name;
    return record;
}

class PaneStatus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        iRoot = iDir.path().toStdString();
        QDir(iDir.path()).mkpath("dir1");
        QDir(iDir.path()).mkpath("dir2");
        std::ofstream(iRoot + "/a.txt") << std::string(10, 'a');
        std::ofstream(iRoot + "/b.txt") << std::string(20, 'b');
        std::ofstream(iRoot + "/c.txt") << std::string(5, 'c');
        std::ofstream(iRoot + "/dir1/x.txt") << "xyz";
        iView = std::make_unique<NBrowserView>(1, &iDoc);
        iDoc.left = Pane();
        Pane()->SetType(BT_LOCAL);
        iView->resize(700, 300);
        iView->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iView.get()));
        ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot));
        // The standard defaults are shared by the tests of a process, so the value is set here
        // rather than taken as found.
        UserDefaults::Standard().SetBool("statusSecondVer", false);
    }
    // The override is static and would otherwise carry over into the next test.
    void TearDown() override { NFileBrowser::sThemeOverride.reset(); }

    NFileBrowser* Pane() { return iView->FBrowser(); }
    NMainProgress* Bar() { return iView->Progress(); }
    QString OnScreen() { return Pane()->OnScreenStatus()->text(); }
    // Replaces the selection with the named rows. A name that is not shown fails the test, but the
    // ASSERT leaves just this helper, and the caller goes on.
    void Select(const QStringList& names)
    {
        NBrowserModel* model = Pane()->Model();
        QItemSelectionModel* selection = iView->Browser()->selectionModel();
        selection->clearSelection();
        for (const QString& name : names) {
            const int64_t index = Pane()->GetRowIndexNamed(name);
            ASSERT_GE(index, 0) << name.toStdString();
            selection->select(model->index(static_cast<int>(index), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Declared so that the view is destroyed first, then the document it points to, then the
    // folder.
    QTemporaryDir iDir;
    std::string iRoot;
    StatusDocument iDoc;
    std::unique_ptr<NBrowserView> iView;
};

TEST_F(PaneStatus, PlacardCountsTheSelectionInEitherTheme)
{
    ASSERT_EQ(Pane()->NumberOfRows(), 5);
    // The 10 bytes of a.txt and the 20 of b.txt.
    const QString thirty = ConvertSize(30);
    // Under override 1 the placard holds the counts alone and the size stands in iStatus4; under 0
    // the placard holds both. L() supplies the word between the counts, so the first form follows
    // the language in use.
    NFileBrowser::sThemeOverride = 1;
    Select({"a.txt", "b.txt"});
    EXPECT_EQ(Pane()->iPlacard->text(), QStringLiteral("2 %1 5").arg(L("OfStr")));
    EXPECT_EQ(Pane()->iStatus4->text(), thirty);

    NFileBrowser::sThemeOverride = 0;
    // The selection has not changed since the override did, so the text is rebuilt by hand.
    Pane()->SetPlacardInfo();
    EXPECT_EQ(Pane()->iPlacard->text(), QStringLiteral("2 of 5 selected, %1").arg(thirty));

    // Folders counted at 0 bytes: the form without a size.
    ASSERT_TRUE(Pane()->ChangeSizeItem("dir1", 0));
    ASSERT_TRUE(Pane()->ChangeSizeItem("dir2", 0));
    Select({"dir1", "dir2"});
    EXPECT_EQ(Pane()->iPlacard->text(), QStringLiteral("2 of 5 selected"));
}

// The amount depends on the disk the test runs on, so just the ending of the text is checked.
TEST_F(PaneStatus, SecondStatusShowsTheFreeSpaceOfALocalFolder)
{
    Pane()->SetPlacardInfo2(false);
    const QString text = Pane()->iStatus4->text();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" available"))) << text.toStdString();
    EXPECT_TRUE(Pane()->iStatus4->toolTip().isEmpty());
}

// The parameter tells whether the queue's bar is striped when the pane's command starts over it.
class PaneOverQueue : public PaneStatus, public ::testing::WithParamInterface<bool> {};

TEST_P(PaneOverQueue, PaneCommandEndingBeforeTheQueueGivesTheQueueItsDisplayBack)
{
    const bool striped = GetParam();
    // Two of three items are active and 40 of 100 bytes are done, so the bar stands at 40 and the
    // text begins its count with 1/3.
    const NStatusForObject first = Record({2, 3, 40, 100, 0, 40, 5, 2048, 1, 0});
    Pane()->SetBrowserProgress(&first, false);
    ASSERT_EQ(Pane()->ProgressState(), NPaneProgressState::kQueue);
    EXPECT_FALSE(iView->ProgressBox()->isHidden());
    EXPECT_EQ(Bar()->value(), 40);
    // A second start of the queue, now animated, stripes the bar and leaves the state at kQueue.
    if (striped) Pane()->TransferStartedFromTM(true, true);
    ASSERT_EQ(Bar()->isIndeterminate(), striped);
    const QString queueText = OnScreen();
    EXPECT_TRUE(queueText.contains(QStringLiteral("1/3: "))) << queueText.toStdString();
    EXPECT_FALSE(iView->ProgressField()->text().isEmpty());

    // A listing of the pane's own: the field is the pane's meanwhile.
    Pane()->TransferStartedFromTM(false, true);
    // The state itself carries the kind of bar to return to: 4 for a striped queue, 3 for a plain
    // one.
    EXPECT_EQ(Pane()->ProgressState(), striped ? 4 : 3);
    EXPECT_TRUE(Bar()->isIndeterminate());
    Pane()->SetStatusText(QStringLiteral("Listing"));
    EXPECT_EQ(OnScreen(), QStringLiteral("Listing"));
    // Arrives while the pane owns the field. It must not replace "Listing", yet it must be kept,
    // because the end of the pane's command shows this record and not the first one: 2/3 and, on a
    // plain bar, 70.
    const NStatusForObject later = Record({1, 3, 70, 100, 0, 70, 3, 2048, 0, 0});
    Pane()->SetBrowserProgress(&later, false);
    EXPECT_EQ(OnScreen(), QStringLiteral("Listing"));

    Pane()->TransferFromBrwsFinished();
    EXPECT_EQ(Pane()->ProgressState(), NPaneProgressState::kQueue);
    EXPECT_TRUE(OnScreen().contains(QStringLiteral("2/3: "))) << OnScreen().toStdString();
    EXPECT_EQ(Bar()->isIndeterminate(), striped);
    // An indeterminate bar shows no position, so the value is checked for the plain one alone.
    if (!striped) {
        EXPECT_EQ(Bar()->value(), 70);
    }
    EXPECT_FALSE(iView->ProgressBox()->isHidden());
    // The document's writes go to the unseen field again.
    Pane()->SetStatusText(QStringLiteral("Done"));
    EXPECT_NE(OnScreen(), QStringLiteral("Done"));
}

// Names the two runs Plain and Striped in place of the index gtest would use.
INSTANTIATE_TEST_SUITE_P(QueueBar, PaneOverQueue, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Striped" : "Plain"; });

TEST_F(PaneStatus, QueueEndingUnderThePaneCommandLeavesThePaneToEndNormally)
{
    const NStatusForObject running = Record({1, 1, 10, 100, 0, 10, 9, 100, 0, 0});
    Pane()->SetBrowserProgress(&running, false);
    Pane()->TransferStartedFromTM(false, true);
    ASSERT_EQ(Pane()->ProgressState(), NPaneProgressState::kPaneOverQueue);

    const NStatusForObject done = Record({0, 1, 100, 100, 0, 100, 0, 0, 0, 0});
    // The queue finishes complete, but the bar now belongs to the pane: the state goes from 3 to 2
    // and the box stays visible.
    Pane()->TransferFinishedFromTM(true, &done);
    EXPECT_EQ(Pane()->ProgressState(), NPaneProgressState::kPane);
    EXPECT_FALSE(iView->ProgressBox()->isHidden());

    // With the queue gone there is no display to give back, so this end takes the pane from 2 to 0
    // and hides the box and the stop button without a delay. The field on screen is iStatus again.
    Pane()->TransferFromBrwsFinished();
    EXPECT_EQ(Pane()->ProgressState(), NPaneProgressState::kIdle);
    EXPECT_TRUE(iView->ProgressBox()->isHidden());
    EXPECT_TRUE(iView->StopButton()->isHidden());
    EXPECT_FALSE(Bar()->isIndeterminate());
    EXPECT_EQ(Pane()->OnScreenStatus(), Pane()->iStatus);
}

TEST_F(PaneStatus, CompleteQueueShowsAFullBarThenHides)
{
    const NStatusForObject running = Record({1, 1, 50, 100, 0, 50, 0, 0, 0, 0});
    Pane()->SetBrowserProgress(&running, false);
    const NStatusForObject done = Record({0, 1, 100, 100, 0, 100, 0, 0, 0, 0});
    // The state becomes idle at once, while the full bar stays on screen for a moment. Idle
    // therefore does not mean that the box is hidden already.
    Pane()->TransferFinishedFromTM(true, &done);
    EXPECT_EQ(Pane()->ProgressState(), NPaneProgressState::kIdle);
    EXPECT_EQ(Bar()->value(), 100);
    EXPECT_FALSE(iView->ProgressBox()->isHidden());
    EXPECT_TRUE(QTest::qWaitFor([&] { return iView->ProgressBox()->isHidden(); }, 2000));
    // A new start within the half second cancels the hiding.
    Pane()->SetBrowserProgress(&running, false);
    Pane()->TransferFinishedFromTM(true, &done);
    Pane()->TransferStartedFromTM(false, true);
    // Longer than the half second after which the earlier finish would have hidden the box.
    QTest::qWait(700);
    EXPECT_FALSE(iView->ProgressBox()->isHidden());
}

TEST_F(PaneStatus, AllWaitingItemsShowTheWaitingText)
{
    // Both active items are also waiting, which brings up the waiting text instead of a count.
    const NStatusForObject waiting = Record({2, 2, 0, 100, 0, 0, 0, 0, 2, 2});
    Pane()->SetBrowserProgress(&waiting, true);
    EXPECT_EQ(OnScreen(), L("TransWait"));
    // The stripes come after a delay: the change is pending first, and the bar turns indeterminate
    // once the event loop has run for a while.
    EXPECT_TRUE(Bar()->DelayedIndeterminatePending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Bar()->isIndeterminate(); }, 2000));
}

// One button serves both owners. While the queue alone shows, a click reaches StopTasks; once the
// pane's command runs over it, a click reaches StopFtp.
TEST_F(PaneStatus, StopButtonStopsTheQueueOrThePaneCommand)
{
    Pane()->SetType(BT_REMOTE);
    const NStatusForObject running = Record({1, 1, 10, 100, 0, 10, 0, 0, 0, 0});
    Pane()->SetBrowserProgress(&running, false);
    ASSERT_FALSE(iView->StopButton()->isHidden());
    iView->StopButton()->click();
    EXPECT_EQ(iDoc.stopTasks, 1);
    Pane()->TransferStartedFromTM(false, true);
    iView->StopButton()->click();
    EXPECT_EQ(iDoc.stopFtp, 1);
}

TEST_F(PaneStatus, AddedItemsBlinkOnlyWhileTheBarShows)
{
    // No progress is showing yet, so the notice must not appear.
    Pane()->NotifyOfAddedItems(3, true, false);
    EXPECT_NE(OnScreen(), L("StatADDQ"));

    const NStatusForObject running = Record({1, 1, 10, 100, 0, 10, 0, 0, 0, 0});
    Pane()->SetBrowserProgress(&running, false);
    const QString before = OnScreen();
    // With the last argument true the text stays as it was, even though the bar shows.
    Pane()->NotifyOfAddedItems(3, true, true);
    EXPECT_EQ(OnScreen(), before);
    Pane()->NotifyOfAddedItems(3, true, false);
    EXPECT_EQ(OnScreen(), L("StatADDQ"));
    // A second notice while the first blinks keeps the text saved first.
    Pane()->NotifyOfAddedItems(1, true, false);
    // The blank phase of the blinking is awaited first, then the return of the original text,
    // after which the saved copy must be gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return OnScreen().isEmpty(); }, 1000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return OnScreen() == before; }, 2500));
    EXPECT_FALSE(Pane()->iOrigStatusString.has_value());
}

TEST_F(PaneStatus, DisconnectWithQueuedTasksAsksOnceUnlessSuppressed)
{
    // The answer is kept in the shared defaults, so it is cleared before the test and again at its
    // end; a value left at true would suppress the notice.
    UserDefaults::Standard().SetBool("noNeedTinPMessage", false);
    Pane()->SetType(BT_REMOTE);
    iDoc.tasksUsingPane = 2;
    const NStatusForObject running = Record({2, 2, 10, 100, 0, 10, 0, 0, 0, 0});
    Pane()->SetBrowserProgress(&running, false);
    Pane()->BrowserRemoteDisconnected();
    // The queue's display ends at once; the sheet follows on the event loop.
    EXPECT_EQ(Pane()->ProgressState(), NPaneProgressState::kIdle);
    // Right after the call there is no box yet. Code that needs it has to let the event loop run
    // first, as the wait below does.
    EXPECT_EQ(Pane()->TransferNotice(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pane()->TransferNotice() != nullptr; }, 1000));
    QMessageBox* box = Pane()->TransferNotice();
    EXPECT_EQ(box->text(), L("TMTrans2"));
    EXPECT_EQ(box->informativeText(), L("TransWait2"));
    // The box has to be ticked before the click, because the button closes the notice and the
    // choice is then stored.
    box->checkBox()->setChecked(true);
    box->buttons().first()->click();
    EXPECT_TRUE(UserDefaults::Standard().Bool("noNeedTinPMessage", false));

    Pane()->BrowserRemoteDisconnected();
    // Gives the event loop time to open a second notice, without which the null check would pass
    // too early to mean anything.
    QTest::qWait(50);
    EXPECT_EQ(Pane()->TransferNotice(), nullptr);
    UserDefaults::Standard().SetBool("noNeedTinPMessage", false);
}

// All 64 bits set, the same number as in one of the answers below. The two do not clash, because
// that answer is expected to leave 0 in the record.
constexpr uint64_t kUnchanged = ~0ull;

// One answer of the folder counter, with the text the row must show and the size its record must
// hold.
struct CounterCase {
    const char* answer;
    bool isSize;
    // A function rather than a finished string, so that ConvertSize runs inside the test and not
    // while the cases are being registered.
    QString (*expected)();
    uint64_t size; // the record's size after, or kUnchanged
};

// By its answer: printed as raw bytes, the padding would be read uninitialised.
void PrintTo(const CounterCase& c, std::ostream* os)
{
    *os << c.answer;
}

class CounterAnswers : public PaneStatus, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(CounterAnswers, ShowTheCountedSize)
{
    const CounterCase& c = GetParam();
    NFileBrowserRow* row = Pane()->GetRowNamed("dir1");
    ASSERT_NE(row, nullptr);
    // Read before the change, as a kUnchanged case is compared with this value.
    const uint64_t before = row->iItemID()->iSize;
    ASSERT_TRUE(Pane()->ChangeSizeItem("dir1", c.answer, c.isSize));
    EXPECT_EQ(row->iSize, c.expected());
    EXPECT_EQ(row->iItemID()->iSize, c.size == kUnchanged ? before : c.size);
}

// A final d puts "~" before the size, a final D shows it plain, and both store 2048. A leading "!"
// or the largest 64-bit number shows "-" and stores 0. With isSize false the answer is shown as it
// stands and the record is left alone.
INSTANTIATE_TEST_SUITE_P(
    Answers, CounterAnswers,
    ::testing::Values(CounterCase{"2048 3 1 d", true, [] { return "~" + ConvertSize(2048); }, 2048},
                      CounterCase{"2048 3 1 D", true, [] { return ConvertSize(2048); }, 2048},
                      CounterCase{"!2048 3 1 D", true, [] { return QStringLiteral("-"); }, 0},
                      CounterCase{"18446744073709551615 0 0 D", true, [] { return QStringLiteral("-"); }, 0},
                      CounterCase{"n/a", false, [] { return QStringLiteral("n/a"); }, kUnchanged}));

TEST_F(PaneStatus, FolderSizesFollowTheirLoadedChildren)
{
    NFileBrowserRow* dir1 = Pane()->GetRowNamed("dir1");
    ASSERT_NE(dir1, nullptr);
    // After this the folder's children are loaded, which the checks below need. Its text is then
    // not the "-" passed in but the size of x.txt, 3 bytes.
    ASSERT_TRUE(Pane()->ChangeSizeItemSign("dir1", QStringLiteral("-")));
    ASSERT_NE(dir1->Children(), nullptr);
    ASSERT_EQ(dir1->Children()->size(), 1u);
    NFileBrowserRow* child = (*dir1->Children())[0].get();
    // Listing the folder counted its one child.
    EXPECT_EQ(dir1->iSize, ConvertSize(3));

    // A child not counted yet: the folder keeps its text.
    Pane()->ChangeSizeOfItem(dir1, 77, -1);
    child->iSize = QStringLiteral("-");
    EXPECT_FALSE(Pane()->UpdateFolderSize(dir1));
    EXPECT_EQ(dir1->iSize, ConvertSize(77));

    // A counted child: its parents follow.
    child->iSize = ConvertSize(3);
    // Starts at the child and works upwards. The folder goes from 77 back to 3, in the text it
    // shows and in its record.
    Pane()->UpdateParentFoldersSize(child);
    EXPECT_EQ(dir1->iSize, ConvertSize(3));
    EXPECT_EQ(dir1->iItemID()->iSize, 3u);

    // A top-level row has no parent below the root: nothing changes.
    Pane()->ChangeSizeOfItem(dir1, 77, -1);
    const QString rootSize = Pane()->RootRow()->iSize;
    Pane()->UpdateParentFoldersSize(dir1);
    EXPECT_EQ(dir1->iSize, ConvertSize(77));
    EXPECT_EQ(Pane()->RootRow()->iSize, rootSize);
}

// Items are added at the end and removed from the front: after one removal dir2 moves from
// position 1 to 0. An index past the added items gives no value, even though the list was created
// with 4.
TEST_F(PaneStatus, CounterListIsAQueueOfFolders)
{
    EXPECT_EQ(Pane()->CounterListSize(), 0u);
    ASSERT_TRUE(Pane()->CreateCounterList(4));
    Pane()->AddCounterListItem("dir1");
    Pane()->AddCounterListItem("dir2");
    EXPECT_EQ(Pane()->CounterListItem(1), QString("dir2"));
    EXPECT_FALSE(Pane()->CounterListItem(2).has_value());
    Pane()->RemoveCounterListItem();
    EXPECT_EQ(Pane()->CounterListItem(0), QString("dir2"));
    // Stopping the timer also empties the list, so dir2 is gone. The removal after it must cope
    // with having nothing to remove.
    Pane()->StopCounterTimer();
    EXPECT_EQ(Pane()->CounterListSize(), 0u);
    Pane()->RemoveCounterListItem();
}

TEST(PaneGeoCache, EntriesOlderOrNewerThanFifteenDaysGo)
{
    // A defaults file of its own keeps the entries away from the standard defaults the other tests
    // share.
    UserDefaults defaults(UiTestEnvironment::Home() + "/geo-defaults.plist");
    const double now = 800000000;
    auto dated = [](double when) {
        return PropertyValue::MakeDictionary({{"date", PropertyValue::Date(when)}});
    };
    // Fifteen days are 15 * 86400 = 1296000 seconds. The first two entries lie one second beyond
    // that, in the past and in the future, and both go. The fresh one is 1000 seconds inside the
    // limit, and an entry without a date is kept.
    defaults.Set("geoCache", PropertyValue::MakeDictionary({{"old", dated(now - 1296001)},
                                                            {"future", dated(now + 1296001)},
                                                            {"fresh", dated(now - 1295000)},
                                                            {"undated", PropertyValue::MakeDictionary({})}}));
    EXPECT_TRUE(NFileBrowser::ExpireGeoCache(defaults, now));
    const auto kept = defaults.Dictionary("geoCache");
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.count("fresh"), 1u);
    EXPECT_EQ(kept.count("undated"), 1u);
    // The result tells whether anything was removed, so a second run at the same time gives false.
    EXPECT_FALSE(NFileBrowser::ExpireGeoCache(defaults, now));
}

} // namespace
