// Archives and servers through the real transfer queue, against vsftpd and
// sshd: remote rows dropped on an archive pane are downloaded and added to
// the archive; members copied from an archive pane to the server's pane are
// extracted and uploaded; a remote archive opened from the server's pane is
// downloaded, browsed in a new local pane, changed and uploaded back.
#include <gtest/gtest.h>

#include <QMimeData>

#include <algorithm>
#include <filesystem>

#include "DocumentFixture.h"
#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "LoopbackServer.h"
#include "Localization.h"
#include "NZIP.h"
#include "SshPeer.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "document/NFileBrowserPane.h"
#include "sftp/SCFtpClient.h"
#include "tests/localtools/ZipTestSupport.h"
#include "transfers/NClient.h"
#include "transfers/NMTM.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;
using ziptest::Quote;
using ziptest::Shell;

// Gives the first row whose name matches, or null when there is none. The pointer is borrowed from
// the pane's own row holder, so look a row up again after a job has changed the listing instead of
// keeping it.
NFileBrowserRow* RowNamed(NFileBrowser& pane, const std::string& name)
{
    for (const NRowPtr& row : pane.Nodes())
        if (row->iName.toStdString() == name) return row.get();
    return nullptr;
}

// Lists the archive's full member paths, one to a line and in byte order. Every path ends in a
// line break, so a search for "sisä.txt\n" can't be satisfied by a longer name such as
// "sisä.txt.bak".
std::string Members(const std::string& archive)
{
    return Shell("unzip -Z1 " + Quote(archive) + " | LC_ALL=C sort");
}

// The space and the ü make each path below this folder depend on shell quoting and on names
// surviving as UTF-8.
const std::string kFolder = "Kansio ü";

// The parameter picks the server: false runs a test over FTP, true over SFTP. SetUp leaves both
// panes local with a.zip listed on the left; a test then calls Connect to turn the right pane
// remote.
class ZipWithServer : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // A skip or fatal failure inside Start returns only from Start, so it has to be checked
        // here before anything uses the server.
        peer.Start(GetParam());
        if (IsSkipped() || HasFatalFailure()) return;
        SCFtpClient::SetKnownHostsPath(local.File("known_hosts"));
        queue = std::make_unique<NMTM>();
        queue->SetSheetHost(&f.sheets);
        // The document reaches the queue through this raw static pointer, so it must be cleared
        // before the queue is destroyed, as TearDown does.
        NDocument::sTransferManagerOverride = queue.get();

        ziptest::Write(fs::path(tree.path()) / kFolder / "sisä.txt", "inner text");
        ziptest::Write(fs::path(tree.path()) / "juuri.txt", "root text");
        int status = 0;
        // Running zip from inside the tree stores relative names: "Kansio ü/sisä.txt" and
        // "juuri.txt", without the temporary directory in front.
        const std::string out = Shell("cd " + Quote(tree.path()) + " && zip -qr " +
                                          Quote(local.File("a.zip")) + " " + Quote(kFolder) + " juuri.txt",
                                      &status);
        ASSERT_EQ(status, 0) << out;

        left.SetType(BT_LOCAL);
        right.SetType(BT_LOCAL);
        leftPane = link.Attach(&left, true);
        rightPane = link.Attach(&right, false);
        // Comes after zip has run, so that a.zip is among the listed rows.
        ASSERT_TRUE(link.FillFileListFromDir(&left, local.path()));
    }
    // Also runs when SetUp was skipped or failed, so the queue may still be null here; resetting a
    // null pointer does nothing.
    void TearDown() override
    {
        // Items of a drop may still be on their way in, and they need the panes released below.
        // The result is ignored, so a stuck job delays the cleanup by at most the time limit.
        f.PumpUntil([&] { return !f.doc->iAddingDnDItems; }, 5000);
        for (const std::unique_ptr<NFileBrowser>& view : tabs)
            link.NFileBrowserDeallocated(view.get());
        NDocument::sTransferManagerOverride = nullptr;
        queue.reset();
        NClient::DeletePendingNow();
        SCFtpClient::SetKnownHostsPath("");
        link.NFileBrowserDeallocated(&left);
        link.NFileBrowserDeallocated(&right);
    }
    // A failed assertion here leaves only this helper, which is why callers test HasFatalFailure
    // before going on.
    void Connect()
    {
        f.doc->ConnectFtpClient(rightPane, &server, CT_NEW);
        ASSERT_TRUE(f.WaitIdle(*rightPane)) << rightPane->iStatus.toStdString();
        ASSERT_EQ(right.Type(), BT_REMOTE);
    }
    // Connected, and the left side inside the archive's folder.
    void ConnectAndOpenTheArchiveFolder()
    {
        Connect();
        if (HasFatalFailure()) return;
        link.DoubleClickRow(&left, RowNamed(left, "a.zip"), 0);
        // Opening the archive runs as a job; the folder's row can be found only once the archive's
        // listing has replaced the directory's.
        ASSERT_TRUE(JobDone(leftPane));
        link.DoubleClickRow(&left, RowNamed(left, kFolder), 0);
        ASSERT_TRUE(JobDone(leftPane));
    }
    // Waits until both flags are down together. It can't tell a finished job from one that never
    // began, so start the job before calling it.
    bool JobDone(NFileBrowserPane* pane)
    {
        return f.PumpUntil([&] { return !pane->iLocalZipInProgress && !pane->iLocked; }, 60000);
    }
    bool Write(const std::string& rel, const std::string& text)
    {
        return ftp ? ftp->WriteFile(rel, text) : ssh->WriteFile(rel, text);
    }

    // Members are built in this order and destroyed in reverse: link takes the document out of f,
    // and the references below bind to parts of peer.
    DocumentFixture f;
    LoopbackServer peer;
    std::unique_ptr<FtpPeer>& ftp = peer.ftp;
    std::unique_ptr<SshPeer>& ssh = peer.ssh;
    std::string& root = peer.root;
    CServerInfo& server = peer.server;
    TempDir local{"tarvo-zipsrv-local"};
    TempDir tree{"tarvo-zipsrv-tree"};
    std::unique_ptr<NMTM> queue;
    NPaneLink link{*f.doc};
    NFileBrowser left;
    NFileBrowser right;
    NFileBrowserPane* leftPane = nullptr;
    NFileBrowserPane* rightPane = nullptr;
    // Held by pointer so that a view keeps its address when the vector grows; link knows the views
    // by address.
    std::vector<std::unique_ptr<NFileBrowser>> tabs;
};

TEST_P(ZipWithServer, RemoteRowsDroppedOnAnArchiveAreDownloadedAndAddedThenThePaneUnlocks)
{
    ASSERT_TRUE(Write("etä ☀.txt", "from the server"));
    ConnectAndOpenTheArchiveFolder();
    if (HasFatalFailure()) return;
    ASSERT_EQ(leftPane->ContainsZipListing(), std::optional<std::string>(kFolder + "/"));

    NFileBrowserRow* remote = RowNamed(right, "etä ☀.txt");
    ASSERT_NE(remote, nullptr);
    std::unique_ptr<QMimeData> drag(right.WriteRows({remote}, false));
    ASSERT_NE(drag, nullptr);
    ASSERT_TRUE(left.AcceptDrop(drag.get(), nullptr, false, Qt::NoModifier));
    // The flag has to be up as soon as the drop returns, or the wait that follows would succeed
    // before the download had begun.
    EXPECT_TRUE(leftPane->iLocalZipInProgress) << "the archive pane waits for the download";
    ASSERT_TRUE(JobDone(leftPane)) << "the archive pane stays locked after the download";

    const std::string members = Members(local.File("a.zip"));
    EXPECT_NE(members.find(kFolder + "/etä ☀.txt\n"), std::string::npos) << members;
    EXPECT_NE(members.find(kFolder + "/sisä.txt\n"), std::string::npos) << members;
    EXPECT_EQ(Shell("unzip -p " + Quote(local.File("a.zip")) + " " + Quote(kFolder + "/etä ☀.txt")),
              "from the server");
    // The refreshed listing may arrive after the flags drop, so the row is waited for.
    EXPECT_TRUE(f.PumpUntil([&] { return RowNamed(left, "etä ☀.txt") != nullptr; }));
    EXPECT_TRUE(left.ShowsArchive());
    EXPECT_EQ(rightPane->iZipDestination, nullptr);
    EXPECT_FALSE(rightPane->iAfterQueue);
}

// Sorted by bytes, so the expected order puts "Kansio ü" before "juuri.txt": capital K comes
// before small j.
std::vector<std::string> RowNames(NFileBrowser& pane)
{
    std::vector<std::string> names;
    for (const NRowPtr& row : pane.Nodes())
        names.push_back(row->iName.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_P(ZipWithServer, ARemoteArchiveOpensInANewLocalPaneIsChangedAndUploadedBackWhenLeft)
{
    const std::string name = "etä ö.zip";
    ASSERT_TRUE(Write(name, ziptest::Read(local.File("a.zip"))));
    ziptest::Write(local.File("lisä.txt"), "added here");
    Connect();
    if (HasFatalFailure()) return;
    // The window's new local tab: a pane of the left side on the folder.
    QString tabTitle;
    f.doc->iAddLocalTab = [&](const QString& title, const QString& folder) -> NDocumentPane* {
        tabs.push_back(std::make_unique<NFileBrowser>());
        NFileBrowser* view = tabs.back().get();
        view->SetType(BT_LOCAL);
        NFileBrowserPane* pane = link.Attach(view, true);
        link.FillFileListFromDir(view, folder.toStdString());
        tabTitle = title;
        return pane;
    };

    NFileBrowserRow* row = RowNamed(right, name);
    ASSERT_NE(row, nullptr);
    link.DoubleClickRow(&right, row, 0);
    // The size is tested first because front() on an empty vector is undefined.
    ASSERT_TRUE(f.PumpUntil([&] { return tabs.size() == 1 && tabs.front()->ShowsArchive(); }, 60000));
    NFileBrowser& view = *tabs.front();
    NFileBrowserPane* pane = link.PaneOf(&view);
    ASSERT_TRUE(JobDone(pane));
    EXPECT_EQ(tabTitle.toStdString(), name);
    EXPECT_TRUE(pane->iRemoteZip);
    // The FTP session sees the served directory as "/", giving "/etä ö.zip"; over SFTP the path is
    // the full one on disk.
    EXPECT_EQ(pane->iRemoteZipPath, (ftp ? std::string() : root) + "/" + name);
    EXPECT_EQ(fs::path(pane->iZipUrl).filename().string(), name);
    // With start position 0, rfind can match only at the beginning, so any result but 0 means the
    // path doesn't start with the server's root.
    EXPECT_NE(pane->iZipUrl.rfind(root, 0), 0u) << "the copy is local, not the server's file";
    EXPECT_EQ(RowNames(view), (std::vector<std::string>{kFolder, "juuri.txt"}));
    EXPECT_TRUE(f.PumpUntil([&] { return rightPane->iAsyncCommand == 0 && !rightPane->iLocked; }));

    // Browsed and changed: a local file added below a folder of the archive.
    link.DoubleClickRow(&view, RowNamed(view, kFolder), 0);
    ASSERT_TRUE(JobDone(pane));
    ASSERT_TRUE(f.doc->CopyLocalFilesToZip({local.File("lisä.txt")}, nullptr, pane));
    ASSERT_TRUE(JobDone(pane));
    ASSERT_NE(RowNamed(view, "lisä.txt"), nullptr);

    // Leaving asks; Yes uploads the changed copy over the server's archive.
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return 1; };
    // The queue may ask about replacing the server's file; these are the
    // questions of leaving the archive.
    auto uploadQuestions = [&] {
        const std::string asked = PLocalization::LookupUTF8("UploadZip2");
        return std::count_if(f.sheets.shown.begin(), f.sheets.shown.end(),
                             [&](const ShownSheet& sheet) { return sheet.text.rfind(asked, 0) == 0; });
    };
    int closed = 0;
    // False means the pane can't be left yet: the upload has to run first, and the callback stays
    // uncalled.
    EXPECT_FALSE(f.doc->CanCloseZipSelector(pane, [&] { ++closed; }));
    const std::string onServer = root + "/" + name;
    // Reads the archive straight from the server's disk. While the upload is partial, unzip finds
    // no such member and the polling goes on.
    ASSERT_TRUE(f.PumpUntil(
        [&] { return Members(onServer).find(kFolder + "/lisä.txt\n") != std::string::npos; }, 60000))
        << Members(onServer) << pane->iRemoteZipPath << " "
        << (queue->Nodes().empty() ? std::string("no rows") : queue->Nodes().back()->iTrace);
    EXPECT_EQ(Shell("unzip -p " + Quote(onServer) + " " + Quote(kFolder + "/lisä.txt")), "added here");
    EXPECT_EQ(Shell("unzip -p " + Quote(onServer) + " juuri.txt"), "root text");
    EXPECT_EQ(uploadQuestions(), 1);
    EXPECT_EQ(closed, 0);
    // Uploaded: leaving now goes without a second question.
    EXPECT_TRUE(f.doc->CanCloseZipSelector(pane, [&] { ++closed; }));
    // The count covers every sheet shown so far, so a steady 1 means no new question.
    EXPECT_EQ(uploadQuestions(), 1);
    EXPECT_FALSE(pane->iRemoteZip);
}

TEST_P(ZipWithServer, MembersCopiedFromAnArchivePaneToTheServerAreExtractedAndUploaded)
{
    ConnectAndOpenTheArchiveFolder();
    if (HasFatalFailure()) return;
    NFileBrowserRow* member = RowNamed(left, "sisä.txt");
    ASSERT_NE(member, nullptr);
    // As copy to the other side hands over the chosen member.
    ASSERT_TRUE(
        f.doc->CopyZipFilesToLocalRemoteFromArray({member->iItemID()->iName.Value}, leftPane, rightPane))
        << "the member was refused";
    const std::string onServer = root + "/sisä.txt";
    ASSERT_TRUE(f.PumpUntil([&] { return fs::exists(onServer); }, 60000))
        << (queue->Nodes().empty() ? std::string("no rows") : queue->Nodes().back()->iTrace);
    // The file exists before all its bytes have arrived, so the content gets a wait of its own.
    EXPECT_TRUE(f.PumpUntil([&] { return ziptest::Read(onServer) == "inner text"; }, 30000));
    EXPECT_TRUE(JobDone(leftPane));
    EXPECT_TRUE(left.ShowsArchive());
}

INSTANTIATE_TEST_SUITE_P(Servers, ZipWithServer, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Sftp" : "Ftp";
                         });

} // namespace
} // namespace tarvo::test
