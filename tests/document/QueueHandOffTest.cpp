// Drags and copies between a local pane and a remote pane go through the
// real transfer queue: a drag of remote rows onto the local pane downloads,
// local rows dropped on the remote pane upload; against vsftpd and sshd.
#include <gtest/gtest.h>

#include <QMimeData>

#include <fstream>

#include "DocumentFixture.h"
#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "SshPeer.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "document/NFileBrowserPane.h"
#include "sftp/SCFtpClient.h"
#include "transfers/NClient.h"
#include "transfers/NMTM.h"

namespace tarvo::test {
namespace {

NFileBrowserRow* RowNamed(NFileBrowser& pane, const std::string& name)
{
    for (const NRowPtr& row : pane.Nodes())
        if (row->iName.toStdString() == name) return row.get();
    return nullptr;
}

bool AllFinal(const NMTM& queue)
{
    bool final = !queue.Nodes().empty();
    for (const auto& row : queue.Nodes()) {
        final = final && IsFinalRowState(row->State());
        for (const auto& child : row->Children())
            final = final && IsFinalRowState(child->State());
    }
    return final;
}

class QueueHandOff : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        std::string why;
        const bool sftp = GetParam();
        if (sftp) {
            if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
            ssh = std::make_unique<SshPeer>();
            ASSERT_TRUE(ssh->Start()) << ssh->Error();
            root = ssh->RootDir();
            server.iAddr = ("127.0.0.1:" + std::to_string(ssh->Port())).c_str();
            server.iUser = ssh->User().c_str();
            server.iPass = ssh->Password().c_str();
            server.iProtocol = PROTOCOL_SFTP;
            server.iRemote = PStringCreateWithUTF8(root);
        } else {
            if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
            ftp = std::make_unique<FtpPeer>(FtpPeerKind::Vsftpd);
            ASSERT_TRUE(ftp->Start()) << ftp->Error();
            root = ftp->RootDir();
            server.iAddr = ("127.0.0.1:" + std::to_string(ftp->Port())).c_str();
            server.iUser = ftp->User().c_str();
            server.iPass = ftp->Password().c_str();
        }
        SCFtpClient::SetKnownHostsPath(local.File("known_hosts"));
        queue = std::make_unique<NMTM>();
        queue->SetSheetHost(&f.sheets);
        NDocument::sTransferManagerOverride = queue.get();

        left.SetType(BT_LOCAL);
        right.SetType(BT_LOCAL);
        leftPane = link.Attach(&left, true);
        rightPane = link.Attach(&right, false);
        ASSERT_TRUE(link.FillFileListFromDir(&left, local.path()));
    }
    void TearDown() override
    {
        f.PumpUntil([&] { return !f.doc->iAddingDnDItems; }, 5000);
        NDocument::sTransferManagerOverride = nullptr;
        queue.reset();
        NClient::DeletePendingNow();
        SCFtpClient::SetKnownHostsPath("");
        link.NFileBrowserDeallocated(&left);
        link.NFileBrowserDeallocated(&right);
    }
    void Connect()
    {
        f.doc->ConnectFtpClient(rightPane, &server, CT_NEW);
        ASSERT_TRUE(f.WaitIdle(*rightPane)) << rightPane->iStatus.toStdString();
        ASSERT_EQ(right.Type(), BT_REMOTE);
    }
    std::string OnServer(const std::string& rel) const { return ReadTextFile(root + "/" + rel); }

    DocumentFixture f;
    std::unique_ptr<FtpPeer> ftp;
    std::unique_ptr<SshPeer> ssh;
    std::string root;
    CServerInfo server;
    TempDir local{"tarvo-handoff-local"};
    std::unique_ptr<NMTM> queue;
    NPaneLink link{*f.doc};
    NFileBrowser left;
    NFileBrowser right;
    NFileBrowserPane* leftPane = nullptr;
    NFileBrowserPane* rightPane = nullptr;
};

TEST_P(QueueHandOff, DragFromTheServerDownloadsAndADropOnItUploads)
{
    const std::string remoteText(200 * 1024 + 7, 'r');
    ASSERT_TRUE(WriteTextFile(root + "/get.bin", remoteText));
    std::ofstream(local.File("put.txt")) << "uploaded through the queue";
    ASSERT_TRUE(link.FillFileListFromDir(&left, local.path()));
    Connect();
    if (HasFatalFailure()) return;

    // Remote rows dragged onto the local pane.
    NFileBrowserRow* get = RowNamed(right, "get.bin");
    ASSERT_NE(get, nullptr);
    std::unique_ptr<QMimeData> drag(right.WriteRows({get}, false));
    ASSERT_NE(drag, nullptr);
    ASSERT_NE(left.ValidateDrop(drag.get(), nullptr, Qt::NoModifier), Qt::IgnoreAction);
    ASSERT_TRUE(left.AcceptDrop(drag.get(), nullptr, false, Qt::NoModifier));
    ASSERT_TRUE(f.PumpUntil([&] { return AllFinal(*queue); }, 60000));
    EXPECT_EQ(queue->Nodes().front()->State(), MTM_ROW_FINISHED) << queue->Nodes().front()->iTrace;
    EXPECT_EQ(ReadTextFile(local.File("get.bin")), remoteText);
    EXPECT_EQ(OnServer("get.bin"), remoteText) << "a copy keeps the source";

    // Local rows copied and pasted onto the remote pane.
    ASSERT_TRUE(link.FillFileListFromDir(&left, local.path()));
    NFileBrowserRow* put = RowNamed(left, "put.txt");
    ASSERT_NE(put, nullptr);
    std::unique_ptr<QMimeData> copy(left.WriteRows({put}, true));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(f.PumpUntil([&] { return !f.doc->iAddingDnDItems; }));
    ASSERT_TRUE(right.AcceptDrop(copy.get(), nullptr, true, Qt::NoModifier));
    ASSERT_TRUE(f.PumpUntil(
        [&] { return AllFinal(*queue) && OnServer("put.txt") == "uploaded through the queue"; }, 60000))
        << queue->Nodes().front()->iTrace;
    EXPECT_EQ(queue->Nodes().front()->State(), MTM_ROW_FINISHED);
    // The server's pane shows the folder the upload went to: it lists it again.
    EXPECT_TRUE(f.PumpUntil([&] { return RowNamed(right, "put.txt") != nullptr; }, 10000))
        << "the server's pane still shows the listing from before the upload";
    // A copy keeps the local source.
    EXPECT_EQ(ReadTextFile(local.File("put.txt")), "uploaded through the queue");
    EXPECT_EQ(f.doc->WaitingQuestions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FtpAndSftp, QueueHandOff, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sftp" : "Ftp"; });

} // namespace
} // namespace tarvo::test
