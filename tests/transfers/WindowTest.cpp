// The transfer manager's window: its outline shows the queue's rows, its
// menu acts on them, and it looks right (a screenshot for the eye).
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QDir>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeView>

#include "NPrefs.h"
#include "QueueFixture.h"
#include "transfers/NMTMModel.h"
#include "transfers/NMTMWindow.h"

namespace tarvo::test {
namespace {

CServerInfo Server()
{
    CServerInfo server;
    server.iAddr = "127.0.0.1:1";
    server.iUser = "nobody";
    return server;
}

TEST(QueueWindow, OutlineShowsRowsAndMenuRemovesFinishedOnes)
{
    QueueFixture f;
    std::vector<std::pair<std::string, uint64_t>> files = {{"movie.mkv", 700ull << 20}};
    for (int i = 0; i < 45; ++i)
        files.emplace_back("photo" + std::to_string(i) + ".jpg", 300000 + i * 1000);
    auto rows = f.queue->AddTasks(ITransferManager::kDownload, DownloadList("/pub", f.local.path(), files),
                                  Server(), "/pub", f.local.path(), nullptr);
    ASSERT_TRUE(rows);
    f.queue->StartAddedTasks({}); // ends the adding without starting the rows
    auto single = f.queue->AddTasks(ITransferManager::kUpload,
                                    UploadList("/www", f.local.path(), {{"index.html", 5120}}), Server(),
                                    "/www", f.local.path(), nullptr);
    ASSERT_TRUE(single);
    // States as a running queue shows them.
    (*rows)[0]->SetState(MTM_ROW_CONNECT);
    (*rows)[0]->SetState(MTM_ROW_TRANSFER);
    (*rows)[0]->SetProgress(42, 75, 9 << 20, QStringLiteral("1:15 min"));
    (*rows)[1]->SetState(MTM_ROW_CONNECT);
    (*rows)[1]->SetState(MTM_ROW_FINISHED);
    single->front()->SetState(MTM_ROW_CONNECT);
    single->front()->SetState(MTM_ROW_ERROR);
    f.queue->UpdateStatusNow();

    auto* window = static_cast<NMTMWindow*>(f.queue->Window());
    window->resize(820, 360);
    window->show();
    QTreeView* view = window->Browser();
    view->expandAll();
    f.PumpUntil([] { return false; }, 300);
    ASSERT_EQ(window->Model()->rowCount(), 2);
    const QModelIndex parent = window->Model()->index(1, 0);
    EXPECT_EQ(window->Model()->rowCount(parent), 3);
    EXPECT_EQ(window->Model()->index(0, NMTMModel::kName).data().toString(), QStringLiteral("index.html"));
    EXPECT_EQ(window->Model()->index(0, NMTMModel::kStatus).data().toString(), QStringLiteral("Error"));
    EXPECT_TRUE(window->StopButton()->isEnabled());

    const QString dir = QStringLiteral(TARVO_SOURCE_DIR "/build/test-artifacts");
    QDir().mkpath(dir);
    window->grab().save(dir + QStringLiteral("/transfer-manager.png"));

    // "Remove Finished" takes the failed single row; the batch still runs.
    QMenu* menu = window->MtmMenu({});
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Remove Finished")) action->trigger();
    EXPECT_EQ(window->Model()->rowCount(), 1);
    delete menu;
}

// The queue's lock is its window's lock button, at the end of its button row.
TEST(QueueWindow, LockIsTheWindowsLockButton)
{
    QueueFixture f;
    EXPECT_FALSE(f.queue->IsLocked());
    f.queue->SetLocked(true);
    auto* window = static_cast<NMTMWindow*>(f.queue->Window());
    EXPECT_TRUE(f.queue->IsLocked());
    EXPECT_TRUE(window->iLockBtn()->isChecked());
    auto* row = window->findChild<QBoxLayout*>(QStringLiteral("iToolbar"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->itemAt(row->count() - 1)->widget(), window->iLockBtn());
    window->iLockBtn()->click();
    EXPECT_FALSE(f.queue->IsLocked());
}

// The window's stepper shows the transfers at once in effect, also after the
// preferences changed them while the window was hidden; the stepper sets
// the same number.
TEST(QueueWindow, TheStepperShowsAndSetsTheTransfersAtOnce)
{
    QueueFixture f;
    TempDir home{"tarvo-queue-stepper"};
    foundation::UserDefaults defaults(home.File("defaults.plist"));
    NPrefs prefs(defaults);
    prefs.SetMaxNumOfAutoTransfer(6);
    auto* window = static_cast<NMTMWindow*>(f.queue->Window());
    auto* stepper = window->findChild<QSpinBox*>(QStringLiteral("iStepper"));
    ASSERT_NE(stepper, nullptr);
    window->show();
    EXPECT_EQ(stepper->value(), 6);
    window->hide();
    prefs.SetMaxNumOfAutoTransfer(11);
    window->show();
    EXPECT_EQ(stepper->value(), 11);
    stepper->setValue(3);
    EXPECT_EQ(prefs.MaxNumOfAutoTransfer(), 3);
    EXPECT_EQ(f.queue->MaxNumberOfTasks(), 3);
    window->hide();
}

} // namespace
} // namespace tarvo::test
