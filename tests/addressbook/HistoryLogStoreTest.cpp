// The history log's store and its entry point from the engine's workers.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <thread>

#include "Clock.h"
#include "HeadlessDispatcher.h"
#include "addressbook/NNewHistoryLog.h"

using tarvo::foundation::Clock;
using tarvo::foundation::FakeClock;
using tarvo::foundation::HeadlessDispatcher;
using tarvo::foundation::MainDispatcher;

namespace {

// Tests the history log on a database in a temporary folder, with a fake clock so that ages and
// default dates are exact. Records come in two ways: addHistoryEvent stores one directly, while
// RecordHistoryEvent may be called on a worker and hands it to the main thread, where it lands
// once the dispatcher runs. Both need recording to be switched on. Records are then read, listed
// and cleared under the key user@server.
class HistoryLogStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        iDispatcher.BindToCurrentThread();
        MainDispatcher::Install(&iDispatcher);
        Clock::Install(&iClock);
        iLog = OpenLog();
        iLog->setIActive(true);
    }
    void TearDown() override
    {
        // The log is closed while the dispatcher and the clock are still installed, since both are
        // global and the log may need them until it is gone.
        iLog.reset();
        MainDispatcher::Install(nullptr);
        Clock::Install(nullptr);
    }
    // Each call opens its own connection to the same folder, so a test can look at the stored data
    // independently of iLog.
    std::unique_ptr<NNewHistoryLog> OpenLog()
    {
        auto log = std::make_unique<NNewHistoryLog>(NNewHistoryLog::Options{iDir.path().toStdString()});
        EXPECT_TRUE(log->Open()) << log->LastError();
        return log;
    }
    void Add(const std::string& server, const std::string& user, double start)
    {
        ASSERT_TRUE(iLog->addHistoryEvent(server, user, "/f", 10, 226, "", start, start + 1));
    }

    QTemporaryDir iDir;
    // Declared before the dispatcher, which is built with the clock's address.
    FakeClock iClock{1'700'000'000.0};
    HeadlessDispatcher iDispatcher{&iClock};
    std::unique_ptr<NNewHistoryLog> iLog;
};

} // namespace

TEST_F(HistoryLogStoreTest, ARecordFromAWorkerLandsOnceAndSurvivesTheProgram)
{
    bool handed = false;
    // The worker writes handed and the test reads it only after join, so no lock is needed.
    std::thread worker([&] {
        handed = RecordHistoryEvent("ftp.example.test", "joe", "/pub/a.txt", 10, 226, "Transfer complete",
                                    100.0, 200.0);
    });
    worker.join(); // the worker did not wait for the main thread
    EXPECT_TRUE(handed);
    // The second run must not deliver the record again; the size of 1 below would become 2.
    iDispatcher.RunPending();
    iDispatcher.RunPending();
    auto logs = iLog->LogsOf("joe@ftp.example.test");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].name, "/pub/a.txt");
    EXPECT_EQ(logs[0].cmd, 10);
    EXPECT_EQ(logs[0].status, 226);
    EXPECT_EQ(logs[0].cmd_description, "Transfer complete");
    EXPECT_EQ(logs[0].date_b, 100.0);
    EXPECT_EQ(logs[0].date_e, 200.0);

    // Written at once: a second connection to the file sees it without any save.
    auto other = OpenLog();
    EXPECT_EQ(other->LogsOf("joe@ftp.example.test").size(), 1u);
}

TEST_F(HistoryLogStoreTest, RecordingOffTakesNothing)
{
    iLog->setIActive(false);
    // With recording off the event is refused at the call, so no work is left for the dispatcher.
    // A null answer is allowed.
    EXPECT_FALSE(RecordHistoryEvent("h", "joe", "/x", 7, 250, nullptr));
    EXPECT_FALSE(iLog->addHistoryEvent("h", "joe", "/x", 7, 250, "", 0, 0));
    iDispatcher.RunPending();
    EXPECT_TRUE(iLog->Servers().empty());
    // Saving the preferences with true switches recording on again, in the same way as setIActive.
    iLog->PreferencesSaved(true);
    EXPECT_TRUE(RecordHistoryEvent("h", "joe", "/x", 7, 250, nullptr));
    iDispatcher.RunPending();
    EXPECT_EQ(iLog->LogsOf("joe@h").size(), 1u);
}

TEST_F(HistoryLogStoreTest, RecordsAreKeptPerUserAndServer)
{
    Add("h.test", "joe", 10);
    Add("h.test", "joe", 20);
    Add("h.test", "ann", 30);
    // An empty answer and zero dates are filled in: the record gets OK and the clock's current
    // time for both ends.
    ASSERT_TRUE(iLog->addHistoryEvent("h.test", "bob", "-", 3, 230, "", 0, 0));
    // The list is sorted by key, not by arrival: joe was added first and comes last.
    EXPECT_EQ(iLog->Servers(), (std::vector<std::string>{"ann@h.test", "bob@h.test", "joe@h.test"}));
    EXPECT_EQ(iLog->LogsOf("joe@h.test").size(), 2u);
    auto login = iLog->LogsOf("bob@h.test");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].cmd_description, "OK");
    EXPECT_EQ(login[0].date_b, iClock.Now());
    EXPECT_EQ(login[0].date_e, iClock.Now());
    // Quotes in a name are data.
    ASSERT_TRUE(iLog->addHistoryEvent("h.test", "x'); DROP TABLE Log; --", "/f", 10, 226, "", 1, 2));
    // The name comes back whole as part of the key, and the next check shows that the table and
    // its other records are still there.
    EXPECT_EQ(iLog->LogsOf("x'); DROP TABLE Log; --@h.test").size(), 1u);
    EXPECT_EQ(iLog->LogsOf("joe@h.test").size(), 2u);
}

TEST_F(HistoryLogStoreTest, ClearingByServerAndAge)
{
    const double now = iClock.Now();
    Add("old.test", "joe", now - 10 * 86400);
    Add("new.test", "joe", now - 3600);
    Add("new.test", "joe", now - 7200);
    Add("mix.test", "joe", now - 3600);
    Add("mix.test", "joe", now - 40 * 86400);

    iLog->clearDay("joe@old.test"); // all older: everything stays
    EXPECT_EQ(iLog->LogsOf("joe@old.test").size(), 1u);
    iLog->clear4Weeks("joe@new.test"); // all newer: the server goes too
    EXPECT_TRUE(iLog->LogsOf("joe@new.test").empty());
    // Clearing removes what is newer than the period and keeps what is older. The record of an
    // hour ago goes, the one of 40 days ago stays, and so the server remains listed.
    iLog->clearWeek("joe@mix.test");
    EXPECT_EQ(iLog->LogsOf("joe@mix.test").size(), 1u);
    EXPECT_EQ(iLog->Servers(), (std::vector<std::string>{"joe@mix.test", "joe@old.test"}));

    // An unknown key changes nothing.
    iLog->clearOneServer("nobody@nowhere");
    EXPECT_EQ(iLog->Servers().size(), 2u);
    iLog->clearOneServer("joe@old.test");
    EXPECT_EQ(iLog->Servers(), std::vector<std::string>{"joe@mix.test"});
    // A cleared server is not barred; the next record lists it again.
    Add("old.test", "joe", now);
    EXPECT_EQ(iLog->LogsOf("joe@old.test").size(), 1u);
    iLog->clearAllServers();
    EXPECT_TRUE(iLog->Servers().empty());
}
