// Drags and copies between a local pane and a remote pane go through the
// real transfer queue: a drag of remote rows onto the local pane downloads,
// local rows dropped on the remote pane upload; against vsftpd and sshd.
#include <gtest/gtest.h>

#include <QMimeData>

#include <fstream>

#include <unistd.h>

#include "DocumentFixture.h"
#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "LoopbackServer.h"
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
        peer.Start(GetParam());
        if (IsSkipped() || HasFatalFailure()) return;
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
    LoopbackServer peer;
    std::unique_ptr<FtpPeer>& ftp = peer.ftp;
    std::unique_ptr<SshPeer>& ssh = peer.ssh;
    std::string& root = peer.root;
    CServerInfo& server = peer.server;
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

// Names beyond ASCII, made as the program makes its clients (the record's
// default encoding, nothing set by hand): the pane lists them as they read,
// the queue downloads them, the pane renames and deletes them. A name that is
// not UTF-8 reads as Latin-1 and still reaches the server as its own bytes.
TEST_P(QueueHandOff, NamesBeyondAsciiListDownloadRenameAndDelete)
{
    const std::string latin1 = "caf\xE9 menu.txt"; // the server's bytes, not UTF-8
    struct Name {
        std::string server; // the bytes on the server's disk
        std::string shown;  // the row's name
        bool folder;
    };
    const std::vector<Name> names = {
        {"Sauna_j\xC3\xA4rvi_01.jpg", "Sauna_j\xC3\xA4rvi_01.jpg", false},
        {"Holiday pics \xE2\x98\x80", "Holiday pics \xE2\x98\x80", true},
        {"\xC3\x9Cn\xC3\xAF"
         "c\xC3\xB8"
         "d\xC3\xA9 kansio",
         "\xC3\x9Cn\xC3\xAF"
         "c\xC3\xB8"
         "d\xC3\xA9 kansio",
         true},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80", true},
        {latin1, "caf\xC3\xA9 menu.txt", false},
    };
    // Made as the server's account, so that its server may rename and delete.
    auto write = [&](const std::string& rel, const std::string& text) {
        return ftp ? ftp->WriteFile(rel, text) : ssh->WriteFile(rel, text);
    };
    auto makeDir = [&](const std::string& rel) { return ftp ? ftp->MakeDir(rel) : ssh->MakeDir(rel); };
    for (const Name& n : names) {
        if (n.folder) {
            ASSERT_TRUE(makeDir(n.server)) << n.shown;
            ASSERT_TRUE(write(n.server + "/inside " + n.server + ".txt", "in " + n.shown));
        } else {
            ASSERT_TRUE(write(n.server, "content of " + n.shown));
        }
    }
    Connect();
    if (HasFatalFailure()) return;
    for (const Name& n : names)
        EXPECT_NE(RowNamed(right, n.shown), nullptr) << "no row reads " << n.shown;

    // Every row at once onto the local pane: files and folders arrive under
    // the names they read as.
    std::vector<NFileBrowserRow*> rows;
    for (const Name& n : names)
        if (NFileBrowserRow* row = RowNamed(right, n.shown)) rows.push_back(row);
    ASSERT_EQ(rows.size(), names.size());
    std::unique_ptr<QMimeData> drag(right.WriteRows(rows, false));
    ASSERT_NE(drag, nullptr);
    ASSERT_TRUE(left.AcceptDrop(drag.get(), nullptr, false, Qt::NoModifier));
    ASSERT_TRUE(f.PumpUntil([&] { return AllFinal(*queue); }, 60000));
    EXPECT_EQ(queue->Nodes().front()->State(), MTM_ROW_FINISHED) << queue->Nodes().front()->iTrace;
    for (const Name& n : names) {
        if (n.folder)
            EXPECT_EQ(ReadTextFile(local.File(n.shown + "/inside " + n.shown + ".txt")), "in " + n.shown)
                << n.shown;
        else
            EXPECT_EQ(ReadTextFile(local.File(n.shown)), "content of " + n.shown) << n.shown;
    }

    // Renamed on the server: the new name in UTF-8, the old one as it was.
    const std::string renamed = "J\xC3\xA4rvi \xE2\x98\x80.jpg";
    const std::string renamedLatin1 = "Caf\xC3\xA9 kortti.txt";
    for (const auto& [from, to] :
         {std::pair{names[0].shown, renamed}, std::pair{names[4].shown, renamedLatin1}}) {
        NFileBrowserRow* row = RowNamed(right, from);
        ASSERT_NE(row, nullptr) << from;
        ASSERT_TRUE(link.ItemNameHasChanged(&right, row, to)) << from;
        ASSERT_TRUE(f.PumpUntil([&] {
            return rightPane->iAsyncCommand == 0 && RowNamed(right, to) != nullptr;
        })) << rightPane->iStatus.toStdString()
            << " " << from;
    }
    EXPECT_EQ(OnServer(renamed), "content of " + names[0].shown);
    EXPECT_EQ(OnServer(renamedLatin1), "content of " + names[4].shown);
    EXPECT_FALSE(::access((root + "/" + names[0].server).c_str(), F_OK) == 0);
    EXPECT_FALSE(::access((root + "/" + latin1).c_str(), F_OK) == 0);

    // Deleted on the server, folders with what they hold.
    ASSERT_TRUE(write(latin1, "again"));
    link.RefreshBrowser(&right, true);
    ASSERT_TRUE(
        f.PumpUntil([&] { return rightPane->iAsyncCommand == 0 && RowNamed(right, names[4].shown); }));
    SPromisedRows doomed;
    for (const std::string& shown : {renamed, names[1].shown, names[3].shown, names[4].shown})
        if (NFileBrowserRow* row = RowNamed(right, shown))
            doomed.push_back({row->RelativePath(), *row->iItemID()});
    ASSERT_EQ(doomed.size(), 4u);
    link.DeleteRows(&right, doomed);
    ASSERT_TRUE(f.PumpUntil([&] {
        return rightPane->iAsyncCommand == 0 && RowNamed(right, renamed) == nullptr;
    })) << rightPane->iStatus.toStdString();
    for (const std::string& gone : {renamed, names[1].server, names[3].server, latin1})
        EXPECT_NE(::access((root + "/" + gone).c_str(), F_OK), 0) << gone;
    EXPECT_EQ(::access((root + "/" + names[2].server).c_str(), F_OK), 0) << "the one not chosen stays";
}

INSTANTIATE_TEST_SUITE_P(FtpAndSftp, QueueHandOff, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sftp" : "Ftp"; });

} // namespace
} // namespace tarvo::test
