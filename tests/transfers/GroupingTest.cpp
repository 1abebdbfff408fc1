// Entry lists become rows: small files are packed into group rows, big
// files and folders get rows of their own, a batch of rows gets a parent.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "QueueFixture.h"

namespace tarvo::test {
namespace {

// Names run from f0.txt upwards and all files share one size, so a test can foresee each name and
// put the whole batch on one side of the grouping limit. DownloadList makes the entry list from
// these pairs, AddTasks makes rows from that list, and the tests compare the returned rows with
// the queue's top-level nodes.
std::vector<std::pair<std::string, uint64_t>> Files(int count, uint64_t size, const std::string& prefix = "f")
{
    std::vector<std::pair<std::string, uint64_t>> files;
    for (int i = 0; i < count; ++i)
        files.emplace_back(prefix + std::to_string(i) + ".txt", size);
    return files;
}

// The tests look at how rows are built, not at a transfer, so they do not depend on a server
// answering at this address.
CServerInfo Server()
{
    CServerInfo server;
    server.iAddr = "127.0.0.1:1";
    server.iUser = "nobody";
    return server;
}

TEST(QueueGrouping, BigFileAndSmallFilesMakeAParentWithGroups)
{
    QueueFixture f;
    auto files = Files(50, 10 * 1024);
    files.insert(files.begin(), {"big.bin", 5ull * 1024 * 1024});
    const CFileInfoList list = DownloadList("/pub", f.local.path(), files);
    auto rows =
        f.queue->AddTasks(ITransferManager::kDownload, list, Server(), "/pub", f.local.path(), nullptr);
    ASSERT_TRUE(rows);
    // The big file gets one row and the 50 small ones two groups: 1 + 20 + 30 = 51, the number in
    // the parent's name. The parent is not in the returned list; it is found through Nodes().
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0]->iItemKind, MTM_ITEM_FILE);
    EXPECT_EQ((*rows)[0]->pFileName, QStringLiteral("big.bin"));
    EXPECT_EQ((*rows)[1]->iItemKind, MTM_ITEM_GROUP);
    EXPECT_EQ((*rows)[1]->ChildrenCount(), 20);
    EXPECT_EQ((*rows)[2]->ChildrenCount(), 30);
    EXPECT_TRUE((*rows)[2]->pFileName.startsWith(QStringLiteral("30 files - ")));
    ASSERT_EQ(f.queue->Nodes().size(), 1u);
    const NMTMRow* parent = f.queue->Nodes().front().get();
    EXPECT_EQ(parent->iItemKind, MTM_ITEM_PARENT);
    EXPECT_TRUE(parent->pFileName.startsWith(QStringLiteral("51 files - ")));
    // Every task gets the base entry and its own items.
    EXPECT_EQ((*rows)[1]->Param()->GetCount(), 21);
    EXPECT_EQ((*rows)[1]->Command(), WENX_CMD_TASK_GET);
}

TEST(QueueGrouping, SizesOfGroups)
{
    struct Case {
        int files;
        bool group;
        size_t rows;
        int firstGroup;
    } cases[] = {
        {25, true, 1, 25},     // one group, no parent
        {3000, true, 30, 100}, // groups of 100
        {1, true, 1, 0},       // a lone file keeps its name
        {5, false, 5, 0},      // grouping off: a row per file
    };
    for (const Case& c : cases) {
        QueueFixture f;
        f.queue->iGroupItems = c.group;
        const CFileInfoList list = DownloadList("/pub", f.local.path(), Files(c.files, 100));
        auto rows =
            f.queue->AddTasks(ITransferManager::kDownload, list, Server(), "/pub", f.local.path(), nullptr);
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->size(), c.rows) << c.files;
        // A firstGroup of 0 marks a case whose first row is a plain file, so there is no group
        // size to compare.
        if (c.firstGroup > 0) {
            EXPECT_EQ(rows->front()->ChildrenCount(), c.firstGroup) << c.files;
        }
        if (c.files == 1) {
            EXPECT_EQ(rows->front()->pFileName, QStringLiteral("f0.txt"));
            EXPECT_TRUE(rows->front()->iRootLevel);
        }
        // Several rows get a parent, and a single row stands at the top level itself. Either way
        // one node is expected: 3000 files give 30 groups under one parent.
        EXPECT_EQ(f.queue->Nodes().size(), c.rows > 1 ? 1u : c.rows);
        f.queue->StartAddedTasks({});
    }
}

TEST(QueueGrouping, FoldersGetRowsOfTheirOwn)
{
    QueueFixture f;
    CFileInfoList list = DownloadList("/pub", f.local.path(), Files(3, 100));
    list.Add(new FileInfoClass("docs", 0, WENX_ATTR_FOLDER, PStringCreateWithUTF8("docs"), UTCDateTime{},
                               nullptr, nullptr));
    auto rows =
        f.queue->AddTasks(ITransferManager::kDownload, list, Server(), "/pub", f.local.path(), nullptr);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    // The folder was added to the list last, yet its row comes before the group of the three
    // files.
    EXPECT_EQ((*rows)[0]->iItemKind, MTM_ITEM_FOLDER);
    EXPECT_EQ((*rows)[1]->iItemKind, MTM_ITEM_GROUP);
    EXPECT_EQ(f.queue->Nodes().front()->pFileName, QStringLiteral("4 items"));
}

TEST(QueueGrouping, AddTasksFromACopyThreadMakesTheRowsOnTheMainThread)
{
    QueueFixture f;
    const CFileInfoList list = DownloadList("/pub", f.local.path(), Files(30, 100));
    std::optional<NMTMRowList> rows;
    std::atomic<bool> done{false};
    std::thread copier([&] {
        rows =
            f.queue->AddTasks(ITransferManager::kDownload, list, Server(), "/pub", f.local.path(), nullptr);
        done = true;
    });
    // The main thread has to keep pumping here: the copy thread waits in AddTasks until the rows
    // are made on this thread, so joining first would block both.
    ASSERT_TRUE(f.PumpUntil([&] { return done.load(); }, 10000));
    copier.join();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 1u);
    EXPECT_EQ(f.queue->Nodes().size(), 1u);
    // A request whose rows were never started does not hold up the next.
    EXPECT_TRUE(
        f.queue->AddTasks(ITransferManager::kDownload, list, Server(), "/pub", f.local.path(), nullptr));
    // Each of the two requests brought one group of 30 files without a parent, so two nodes stand
    // side by side.
    EXPECT_EQ(f.queue->Nodes().size(), 2u);
}

} // namespace
} // namespace tarvo::test
