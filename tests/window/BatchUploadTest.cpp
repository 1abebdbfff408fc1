// A batch group of the address book with vsftpd, sshd, an entry without a
// remote folder and one on a closed port: files dropped on the batch pane
// reach every reachable server through the real transfer queue, each row
// ends in its server's state, the log gets one line, and an edited remote
// folder is saved and followed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <cstdlib>
#include <optional>
#include <random>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "SecretStore.h"
#include "SshPeer.h"
#include "addressbook/NBatchGroupSource.h"
#include "addressbook/NNewAddrBook.h"
#include "browser/NBatchBrowser.h"
#include "browser/NBrowserView.h"
#include "document/NFileBrowserPane.h"
#include "sftp/SCFtpClient.h"
#include "tests/document/DocumentFixture.h"
#include "transfers/NClient.h"
#include "transfers/NMTM.h"

namespace tarvo::test {
namespace {

using tarvo::foundation::SecretStore;

// mt19937 gives the same sequence for a seed on every platform, so a failing run can be repeated
// with the same file. Each byte is the low eight bits of one draw, so zero bytes and line ends
// occur too and a text-mode conversion on the way would show up in the comparison.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out)
        c = static_cast<char>(gen() & 0xff);
    return out;
}

// The document fixture points the XDG folders at its own; the later tests
// of this program get theirs back.
struct KeepXdgFolders {
    static constexpr const char* kNames[] = {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    // Runs parallel to kNames, one entry per name. An empty optional means the variable was unset,
    // which is not the same as set to an empty string.
    std::vector<std::optional<std::string>> saved;
    KeepXdgFolders()
    {
        for (const char* name : kNames) {
            const char* value = getenv(name);
            // The value is copied because a later setenv may invalidate the pointer that getenv
            // returned.
            saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~KeepXdgFolders()
    {
        for (size_t i = 0; i < saved.size(); ++i) {
            if (saved[i])
                setenv(kNames[i], saved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
};

class BatchUpload : public ::testing::Test {
protected:
    // A skip or a failed assertion returns from here at once, and TearDown still runs. The order
    // therefore matters: nothing that TearDown has to undo is set before the queue exists.
    void SetUp() override
    {
        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
        FtpPeerOptions options;
        options.passivePortCount = 40;
        ASSERT_TRUE(ftp.Start(options)) << ftp.Error();
        ASSERT_TRUE(ssh.Start()) << ssh.Error();
        // This setting is static and outlives the fixture. It points into the temporary folder
        // here, and TearDown sets it back to the empty path.
        SCFtpClient::SetKnownHostsPath(local.File("known_hosts"));
        queue = std::make_unique<NMTM>();
        queue->SetSheetHost(&f.sheets);
        // The override is a plain static pointer that owns nothing, so it has to be cleared before
        // the queue is destroyed.
        NDocument::sTransferManagerOverride = queue.get();
        secrets = std::make_unique<SecretStore>(
            SecretStore::Options{SecretStore::Mode::Automatic, book_dir.path() + "/secrets", {}});
        book = std::make_unique<NNewAddrBook>(NNewAddrBook::Options{book_dir.path(), secrets.get()});
        ASSERT_TRUE(book->Open()) << book->LastError();
        book->PrepareDB();
        // Add puts its entries into this group, so the group must be made before the first call.
        group = book->NewBatchWithName("Nightly");
        ftpId = Add("vsftpd", ftp.Host() + ":" + std::to_string(ftp.Port()), ftp.User(), ftp.Password(), "/",
                    PROTOCOL_FTP);
        sshId = Add("sshd", ssh.Host() + ":" + std::to_string(ssh.Port()), ssh.User(), ssh.Password(),
                    ssh.RootDir(), PROTOCOL_SFTP);
        // The id is not kept because no test needs it. This entry is the fourth in the group, yet
        // the tests see three servers, or two once the closed one is removed.
        Add("no folder", ftp.Host() + ":" + std::to_string(ftp.Port()), ftp.User(), ftp.Password(), "",
            PROTOCOL_FTP);
        closedId = Add("closed", "127.0.0.1:" + std::to_string(FreePort()), "nobody", "x", "/", PROTOCOL_FTP);
        // The view gets the address of the link, and pane is borrowed from the view, so it is
        // valid only as long as the view lives.
        view = std::make_unique<NBrowserView>(2, &link);
        pane = view->iBBrowser();
        link.Attach(pane, false);
    }
    void TearDown() override
    {
        // A null queue means that SetUp stopped at a missing or failed server, before any static
        // was changed, so there is nothing to undo.
        if (!queue) return;
        // Lets the document finish taking in dropped items before its parts are taken away. The
        // result is ignored: after five seconds the teardown goes on regardless.
        f.PumpUntil([&] { return !f.doc->iAddingDnDItems; }, 5000);
        // The pane is still null if SetUp stopped when opening the book. Otherwise the link must
        // hear of the pane's end while the pointer is valid, so this comes before the view is
        // reset.
        if (pane != nullptr) link.NFileBrowserDeallocated(pane);
        view.reset();
        NDocument::sTransferManagerOverride = nullptr;
        queue.reset();
        NClient::DeletePendingNow();
        SCFtpClient::SetKnownHostsPath("");
    }
    // Needs an open book and a group. The password is not part of the node but is stored under the
    // new id, so the insert comes first. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    ABObjectID Add(const std::string& name, const std::string& addr, const std::string& user,
                   const std::string& pass, const std::string& folder, int protocol)
    {
        NServerNode node;
        node.name = name;
        node.address = addr;
        node.user = user;
        node.rfolder = folder;
        node.protocol = protocol;
        const ABObjectID id = book->InsertServer(node, group);
        EXPECT_NE(id, 0);
        EXPECT_TRUE(book->SetPass(id, pass));
        return id;
    }
    // The names are relative to the local temporary folder, and the tests write the files there
    // first. A refused drop is recorded as a fatal failure, but the ASSERT leaves only this helper
    // and not the calling test.
    void Drop(const std::vector<std::string>& names)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& name : names)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(local.File(name))));
        data.setUrls(urls);
        ASSERT_TRUE(pane->AcceptDrop(&data, nullptr, false, Qt::NoModifier));
    }
    // Info rows, such as the one the pane shows on opening, are not counted. The result is thus 0
    // before a drop and 1 once the batch has logged its outcome, which is what the tests wait for.
    size_t LogLines() const
    {
        size_t n = 0;
        for (const auto& row : pane->Log().Rows())
            n += row.IsInfo() ? 0 : 1;
        return n;
    }
    // Gives null for a name that is not listed. The tests dereference the result directly, so they
    // ask only for servers they expect in the group, and they look the row up again after pumping.
    const NBatchBrowser::SServer* Row(const char* name) const
    {
        for (const auto& server : pane->Servers())
            if (server.name == QLatin1String(name)) return &server;
        return nullptr;
    }

    // Declared before the document fixture, so it is built first and destroyed last: it saves the
    // variables before the fixture changes them and restores them after the fixture is gone.
    KeepXdgFolders xdg;
    DocumentFixture f;
    FtpPeer ftp{FtpPeerKind::Vsftpd};
    SshPeer ssh;
    TempDir local{"tarvo-batch-local"};
    TempDir book_dir{"tarvo-batch-book"};
    // The book holds a raw pointer to this store, so the store is declared first and destroyed
    // after the book.
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<NNewAddrBook> book;
    std::unique_ptr<NMTM> queue;
    NPaneLink link{*f.doc};
    std::unique_ptr<NBrowserView> view;
    NBatchBrowser* pane = nullptr;
    ABObjectID group = 0, ftpId = 0, sshId = 0, closedId = 0;
};

TEST_F(BatchUpload, DroppedFilesReachEveryReachableServerByteForByte)
{
    view->SwitchToBatchBrowser(true, NBatchGroupSource::GroupOf(*book, group));
    // Three of the four entries: the one without a remote folder is left out, while the one on the
    // closed port stays, since only an attempt to connect shows that it fails.
    ASSERT_EQ(pane->Servers().size(), 3u);
    EXPECT_EQ(pane->Log().Rows().front().desc, QStringLiteral("info2"));
    EXPECT_EQ(view->StatusField()->text(), QStringLiteral("3 servers"));

    const std::vector<std::string> names = {"one.bin", "two.bin", "three.bin"};
    std::vector<std::string> contents;
    for (size_t i = 0; i < names.size(); ++i) {
        // The sizes are 307200, 311299 and 315398 bytes with seeds 1, 2 and 3, so files that were
        // swapped or cut short cannot compare equal.
        contents.push_back(RandomBytes(300 * 1024 + i * 4099, static_cast<unsigned>(i + 1)));
        ASSERT_TRUE(WriteTextFile(local.File(names[i]), contents.back()));
    }
    Drop(names);
    // One line stands for the whole drop, not for each file or server, so its arrival marks the
    // end of the batch. The wait is limited to two minutes.
    ASSERT_TRUE(f.PumpUntil([&] { return LogLines() == 1; }, 120000));
    EXPECT_EQ(Row("vsftpd")->state, MTM_ROW_FINISHED);
    EXPECT_EQ(Row("sshd")->state, MTM_ROW_FINISHED);
    EXPECT_EQ(Row("closed")->state, MTM_ROW_ERROR);
    EXPECT_TRUE(pane->Log().Rows().back().name.endsWith(QStringLiteral(" sent - error during upload")))
        << pane->Log().Rows().back().name.toStdString();
    // A server whose rows ended before the next server was offered keeps
    // showing what it got.
    for (const char* name : {"vsftpd", "sshd"}) {
        // The text has the form "sent of total". Equal halves mean all was sent, but nothing of
        // nothing would be equal too, so a leading zero is ruled out as well.
        const QStringList parts = Row(name)->upld.split(QStringLiteral(" of "));
        ASSERT_EQ(parts.size(), 2) << name;
        EXPECT_EQ(parts[0], parts[1]) << name;
        EXPECT_FALSE(parts[0].startsWith(QStringLiteral("0 ")))
            << name << ": " << Row(name)->upld.toStdString();
    }
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(ftp.ReadFile(names[i]), contents[i]) << names[i];
        EXPECT_EQ(ssh.ReadFile(names[i]), contents[i]) << names[i];
    }
    // The condition is never true, so this pumps for the full 1.5 seconds and gives a second log
    // line or a late status change time to appear.
    f.PumpUntil([] { return false; }, 1500);
    EXPECT_EQ(LogLines(), 1u);
    // Neither the end of the progress nor a notice of added rows leaves the
    // field without the count.
    EXPECT_EQ(view->StatusField()->text(), QStringLiteral("3 servers"));
}

TEST_F(BatchUpload, AnEditedFolderIsSavedAndTheNextDropFollowsIt)
{
    ASSERT_TRUE(ftp.MakeDir("sub"));
    // Only the two reachable servers.
    ASSERT_TRUE(book->RemoveEntry(closedId));
    view->SwitchToBatchBrowser(true, NBatchGroupSource::GroupOf(*book, group));
    ASSERT_EQ(pane->Servers().size(), 2u);
    QAbstractItemModel* rows = view->iBatchBrowser()->model();
    // Column 3 holds the remote folder, and row 0 is vsftpd, the first entry added. The edit goes
    // through the model, as a cell editor's would.
    ASSERT_TRUE(rows->setData(rows->index(0, 3), QStringLiteral("/sub"), Qt::EditRole));
    EXPECT_EQ(book->GetEntryForObjectID(ftpId)->rfolder, "/sub");
    // The description puts a slash after the port and then the folder as it is, so "/sub" appears
    // as "//sub".
    EXPECT_EQ(pane->Servers()[0].desc,
              ftp.User() + "@" + ftp.Host() + ":" + std::to_string(ftp.Port()) + "//sub");

    const std::string text = RandomBytes(64 * 1024, 7);
    ASSERT_TRUE(WriteTextFile(local.File("edited.bin"), text));
    Drop({"edited.bin"});
    ASSERT_TRUE(f.PumpUntil([&] { return LogLines() == 1; }, 120000));
    // Only the edited server's target moves: vsftpd gets the file in sub, while sshd still gets it
    // in its root folder.
    EXPECT_EQ(ftp.ReadFile("sub/edited.bin"), text);
    EXPECT_EQ(ssh.ReadFile("edited.bin"), text);
    EXPECT_EQ(Row("vsftpd")->state, MTM_ROW_FINISHED);
    EXPECT_EQ(Row("sshd")->state, MTM_ROW_FINISHED);
    // With no failed server the line ends right after "sent". In the test with the closed port the
    // error text follows.
    EXPECT_TRUE(pane->Log().Rows().back().name.endsWith(QStringLiteral(") sent")))
        << pane->Log().Rows().back().name.toStdString();
}

} // namespace
} // namespace tarvo::test
