// The client pool: lending, giving back, sweeping idle clients, and
// deleting a dropped client only once its worker has ended.
#include <gtest/gtest.h>

#include "CuttingRelay.h"
#include "FtpPeer.h"
#include "QueueFixture.h"
#include "NClientFactory.h"
#include "transfers/NClientManager.h"

namespace tarvo::test {
namespace {

CServerInfo Record(const char* address, const char* user)
{
    CServerInfo server;
    server.iAddr = address;
    server.iUser = user;
    server.iProtocol = PROTOCOL_FTP;
    return server;
}

TEST(ClientPool, LendsMatchingFreeClientsAndSweepsIdleOnes)
{
    QueueFixture f;
    NClientManager pool;
    double now = 1000;
    pool.iClock = [&] { return now; };
    int owner1 = 0, owner2 = 0;
    const CServerInfo a = Record("127.0.0.1:2121", "alice");
    NClient* lent = pool.RetainClient(a, &owner1, true);
    ASSERT_NE(lent, nullptr);
    ASSERT_NE(lent->iFtp, nullptr);
    // Busy: another borrower gets none without creating one.
    EXPECT_EQ(pool.RetainClient(a, &owner2, false), nullptr);
    // Only the borrower gives it back.
    pool.ReleaseClient(lent, &owner2);
    EXPECT_EQ(pool.NumberOfActiveClients(), 1);
    pool.ReleaseClient(lent, &owner1);
    EXPECT_EQ(pool.NumberOfActiveClients(), 0);
    // Another user, another port: another client.
    EXPECT_EQ(pool.RetainClient(Record("127.0.0.1:2121", "bob"), &owner2, false), nullptr);
    EXPECT_EQ(pool.RetainClient(Record("127.0.0.1:2122", "alice"), &owner2, false), nullptr);
    // Free for 359 s: lent again.
    now += 359;
    EXPECT_EQ(pool.RetainClient(a, &owner2, false), lent);
    pool.ReleaseClient(lent, &owner2);
    now += 361;
    pool.CheckForUnusedClients();
    EXPECT_EQ(pool.Count(), 0);
    // A changed record makes its clients unmatchable, busy or free.
    NClient* second = pool.RetainClient(a, &owner1, true);
    pool.UpdateServers(a);
    pool.ReleaseClient(second, &owner1);
    EXPECT_EQ(pool.RetainClient(a, &owner2, false), nullptr);
    now += 61;
    pool.CheckForUnusedClients();
    EXPECT_EQ(pool.Count(), 0);
    NClient::DeletePendingNow();
}

TEST(ClientPool, DroppedClientIsDeletedOnlyAfterItsWorkerEnded)
{
    FtpPeer peer(FtpPeerKind::Vsftpd);
    std::string why;
    if (!FtpPeer::Available(peer.kind(), &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(peer.Start()) << peer.Error();
    QueueFixture f;
    SConnectionLimits::Defaults().replySeconds = 6;
    // The server's greeting never arrives: the worker waits for it.
    CuttingRelay relay(peer.Port(), 1, true);
    NClientManager pool;
    int owner = 0;
    CServerInfo record = Record(("127.0.0.1:" + std::to_string(relay.Port())).c_str(), peer.User().c_str());
    NClient* entry = pool.RetainClient(record, &owner, true);
    ASSERT_NE(entry, nullptr);
    ROzoClient* client = entry->iFtp;
    CFileInfoList list = DownloadList("/", f.local.path(), {{"none.txt", 1}});
    ASSERT_TRUE(client->DoCommand(WENX_CMD_TASK_GET, &list, nullptr));
    pool.DeallocClient(&entry);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(NClient::PendingDeletions(), 1);
    // Past the 3 s delay the worker still runs: the client is kept.
    f.PumpUntil([] { return false; }, 3800);
    EXPECT_TRUE(client->IsRunning());
    EXPECT_EQ(NClient::PendingDeletions(), 1);
    // Once the worker gave up, the client goes.
    ASSERT_TRUE(f.PumpUntil([] { return NClient::PendingDeletions() == 0; }, 20000));
}

TEST(ClientPool, RowWithoutAClientFailsAndDoesNotBlockTheQueue)
{
    QueueFixture f;
    f.queue->iGroupItems = false;
    CServerInfo server = Record("127.0.0.1:1", "nobody");
    server.iProtocol = PROTOCOL_DROPBOX;
    RegisterClientMaker(PROTOCOL_DROPBOX, {}); // no client for it in this program
    ASSERT_TRUE(f.Queue(ITransferManager::kDownload, DownloadList("/", f.local.path(), {{"a", 1}, {"b", 1}}),
                        server, "/", f.local.path()));
    ASSERT_TRUE(f.WaitFinished(5000));
    for (const auto& child : f.queue->Nodes().front()->Children()) {
        EXPECT_EQ(child->State(), MTM_ROW_ERROR);
        EXPECT_NE(child->iTrace.find("Can't create or reuse FTP client."), std::string::npos)
            << child->iTrace;
    }
}

} // namespace
} // namespace tarvo::test
