// The batch pane of a tab: which servers of a group it lists, how a drop is
// handed to the document server by server (on an injected clock), how the
// queue's per-server records reach the rows, the log line of a batch, and
// the tab's switch into and out of batch mode.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMimeData>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <map>

#include "browser/NBatchBrowser.h"
#include "browser/NBatchModel.h"
#include "browser/NBrowserView.h"
#include "services/NAppHelp.h"
#include "services/NFormat.h"
#include "tests/browser/PaneTestDocument.h"
#include "transfers/NStatusRecords.h"

namespace {

// Delayed calls run in time order when the test says so.
struct FakeClock {
    // Time in seconds. It moves only when RunAll takes a call, so no test really waits.
    double now = 0;
    // Keyed by due time. A multimap keeps equal keys in insertion order, so calls due at the same
    // moment run in the order they were scheduled.
    std::multimap<double, std::function<void()>> pending;
    // Replaces the pane's scheduling hook. The lambda holds a pointer to this clock, so the clock
    // must stay in place and outlive every use the pane makes of the hook.
    void Install(NBatchBrowser* pane)
    {
        pane->iSchedule = [this](double seconds, std::function<void()> fn) {
            pending.emplace(now + seconds, std::move(fn));
        };
    }
    // Runs the earliest call, jumps the time to its due moment and repeats, including calls added
    // on the way. The limit counts calls, not seconds: it ends a retry that would go on forever,
    // and RunAll(1) takes exactly one step.
    void RunAll(int limit = 1000)
    {
        while (!pending.empty() && limit-- > 0) {
            auto first = pending.begin();
            now = first->first;
            // The function is moved out first because erasing the entry destroys it. The entry is
            // gone before the call runs, so anything the call schedules meets a queue that no
            // longer holds it.
            auto fn = std::move(first->second);
            pending.erase(first);
            fn();
        }
    }
};

class BatchDocument : public PaneTestDocument {
public:
    struct Upload {
        double at;
        std::vector<std::string> paths;
        std::string addr;
        std::string remote; // the record's remote folder
        std::string folder;
    };
    // Stands in for the queue. A refused offer leaves only its time behind and its callback is
    // dropped without being run. An accepted one is stored together with its callback, which the
    // test runs later to say whether the queue took the files. Both vectors grow together, so
    // dones[i] belongs to uploads[i].
    int QueueBatchUpload(const std::vector<std::string>& paths, const CServerInfo& server,
                         const std::string& folder, NFileBrowser*, std::function<void(bool)> done) override
    {
        // Building a std::string from a null pointer is undefined, so an address that was not set
        // is recorded as empty.
        const std::string addr = server.iAddr.Value != nullptr ? server.iAddr.Value : "";
        const int code = answer ? answer(addr) : kBatchStarted;
        if (code != kBatchStarted) {
            refusedAt.push_back(clock->now);
            return code;
        }
        uploads.push_back({clock->now, paths, addr, PStringToUTF8(server.iRemote.Get()), folder});
        dones.push_back(std::move(done));
        return code;
    }
    // Must be set before the first offer, because both outcomes read the time from it. BatchTab
    // does this in its constructor.
    FakeClock* clock = nullptr;
    // Picks the reply for an address. While it is empty, every offer is accepted.
    std::function<int(const std::string& addr)> answer;
    std::vector<Upload> uploads;
    std::vector<double> refusedAt;
    std::vector<std::function<void(bool)>> dones;
};

// Builds a group entry whose plain fields and server record agree. The folder is stored in both
// places, so a test can later check that the two are still the same after an edit. The name comes
// from the id: 2 gives srv2.
NBatchServerEntry Entry(int64_t id, const std::string& addr, const std::string& user,
                        const std::string& folder)
{
    NBatchServerEntry entry;
    entry.id = id;
    entry.name = "srv" + std::to_string(id);
    entry.address = addr;
    entry.user = user;
    entry.folder = folder;
    entry.server.iAddr = addr.c_str();
    entry.server.iUser = user.c_str();
    entry.server.iRemote = PStringCreateWithUTF8(folder);
    return entry;
}

std::vector<NBatchServerEntry> ThreeServers()
{
    return {Entry(1, "a.test", "ann", "/up"), Entry(2, "b.test", "bob", "/in"),
            Entry(3, "c.test", "cy", "/x")};
}

// The caller takes ownership of the returned object.
QMimeData* Files(const std::vector<QString>& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.push_back(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// Member order matters here. The view is built with the address of the document, and the clock is
// used by the pane's hook, so both are declared before the view and destroyed after it. The pane
// pointer is obtained from the view and is not deleted here.
struct BatchTab {
    BatchDocument document;
    FakeClock clock;
    NBrowserView view{2, &document};
    NBatchBrowser* pane = view.iBBrowser();
    BatchTab()
    {
        document.clock = &clock;
        clock.Install(pane);
    }
    // The save callback notes every attempt before it returns saveWorks, so a refused save also
    // appears in the saved list. It captures this, so the fixture must not be moved or copied
    // after a switch.
    void Switch(std::vector<NBatchServerEntry> servers)
    {
        NBatchGroup group;
        group.name = "Nightly";
        group.objectString = "x-ab://group/7";
        group.servers = std::move(servers);
        group.saveFolder = [this](int64_t id, const std::string& folder) {
            saved.emplace_back(id, folder);
            return saveWorks;
        };
        view.SwitchToBatchBrowser(true, group);
    }
    // The mime data is deleted when this returns, before the clock has run any offer. The pane
    // therefore has to take the paths out during AcceptDrop.
    void Drop()
    {
        std::unique_ptr<QMimeData> data(Files({"/etc/hostname", "/etc/passwd"}));
        ASSERT_TRUE(pane->AcceptDrop(data.get(), nullptr, false, Qt::NoModifier));
    }
    // Feeds the pane one record per key, as the queue would. All records of a call share the same
    // byte counts; servers missing from the map get no record at all.
    void States(const std::map<std::string, int>& states, uint64_t done = 0, uint64_t total = 0)
    {
        std::map<std::string, NStatusForServer> records;
        for (const auto& [key, state] : states) {
            records[key].iState = state;
            records[key].iCurrSize = done;
            records[key].iSize = total;
        }
        pane->SetServerStates(records);
    }
    std::vector<std::pair<int64_t, std::string>> saved;
    // When false, the save callback reports failure, as if the address book could not store the
    // folder.
    bool saveWorks = true;
};

TEST(BatchBrowser, ListsCompleteEntriesOnlyAndChoosesTheInformationRow)
{
    struct Case {
        std::vector<NBatchServerEntry> entries;
        const char* status;
        const char* info;
        size_t listed;
        // Null when nothing was left out for a missing field. The empty group is such a case too:
        // it shows info1 and names no server.
        const char* leftOut; // the servers the information row names, with what they lack
    } cases[] = {
        {{Entry(1, "a.test", "ann", "/up"), Entry(2, "b.test", "bob", "")},
         "1 server",
         "info2",
         1,
         "Not listed: srv2 (no remote folder)"},
        {{Entry(1, "a.test", "ann", "/up"), Entry(2, "b.test", "bob", "/in")},
         "2 servers",
         "info",
         2,
         nullptr},
        {{}, "0 servers", "info1", 0, nullptr},
        {{Entry(1, "a.test", "", "/up"), Entry(2, "", "bob", "/in")},
         "0 servers",
         "info2",
         0,
         "Not listed: srv1 (no user); srv2 (no address)"},
    };
    for (const Case& c : cases) {
        BatchTab tab;
        tab.Switch(c.entries);
        SCOPED_TRACE(c.status);
        EXPECT_EQ(tab.pane->Servers().size(), c.listed);
        EXPECT_EQ(tab.view.StatusField()->text(), QString::fromLatin1(c.status));
        ASSERT_EQ(tab.pane->Log().Rows().size(), 1u);
        EXPECT_EQ(tab.pane->Log().Rows()[0].desc, QString::fromLatin1(c.info));
        // The information row is drawn by a widget placed on the first log row, so its text is
        // read from the label and not from the model.
        QWidget* info = tab.view.iLogTableView()->indexWidget(tab.view.iLogTableView()->model()->index(0, 0));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->objectName(), QString::fromLatin1(c.info));
        // Servers left out are named, and the text says where to mend them.
        const QString shown = qobject_cast<QLabel*>(info)->text();
        if (c.leftOut != nullptr) {
            // The names must be the last line of the text, after a line break, in group order and
            // joined by semicolons.
            EXPECT_TRUE(shown.endsWith(QString::fromUtf8("\n") + c.leftOut)) << shown.toStdString();
            EXPECT_TRUE(shown.contains("copies")) << shown.toStdString();
            const QModelIndex row = tab.view.iLogTableView()->model()->index(0, 0);
            EXPECT_GT(row.data(Qt::SizeHintRole).toSize().height(), 73) << "room for the names";
        } else {
            EXPECT_FALSE(shown.contains("Not listed")) << shown.toStdString();
        }
        EXPECT_EQ(tab.view.iBatchBrowser()->model()->rowCount(), static_cast<int>(c.listed));
    }
    // A listed row: name, state none yet, folder; the placard names the address.
    BatchTab tab;
    tab.Switch(ThreeServers());
    QAbstractItemModel* rows = tab.view.iBatchBrowser()->model();
    EXPECT_EQ(rows->data(rows->index(1, 0)).toString(), QStringLiteral("srv2"));
    // Column 1 shows the state as an icon. A server that has not been offered anything yet has
    // state -1 and no icon.
    EXPECT_TRUE(rows->data(rows->index(1, 1), Qt::DecorationRole).isNull());
    EXPECT_EQ(rows->data(rows->index(1, 3)).toString(), QStringLiteral("/in"));
    // The placard follows the current row, so a row has to be selected before its address can be
    // read.
    tab.view.iBatchBrowser()->setCurrentIndex(rows->index(1, 0));
    EXPECT_EQ(tab.view.BatchPlacardField()->text(), QStringLiteral("b.test"));

    // A double click on a row or on the log shows the queue's log tab.
    int shown = 0;
    // The hook is static and shared by all panes, and this lambda refers to a local counter.
    NBatchBrowser::sShowTransferLog = [&shown] { ++shown; };
    // The cast gives both list elements the same pointer type, which a braced list in a range loop
    // requires.
    for (QTreeView* list : {static_cast<QTreeView*>(tab.view.iBatchBrowser()), tab.view.iLogTableView()})
        emit list->doubleClicked(list->model()->index(0, 0));
    EXPECT_EQ(shown, 2);
    // Cleared before the counter goes out of scope; otherwise a double click in a later test would
    // call into a dead variable.
    NBatchBrowser::sShowTransferLog = nullptr;
}

TEST(BatchBrowser, ADropIsRefusedWithoutServersOrFiles)
{
    BatchTab tab;
    tab.Switch({});
    std::unique_ptr<QMimeData> files(Files({"/etc/hostname"}));
    // A valid local file is not enough: with no servers listed there is nowhere to send it.
    EXPECT_EQ(tab.pane->ValidateDrop(files.get(), nullptr, Qt::NoModifier), Qt::IgnoreAction);
    tab.Switch(ThreeServers());
    EXPECT_EQ(tab.pane->ValidateDrop(files.get(), nullptr, Qt::NoModifier), Qt::CopyAction);
    QMimeData text;
    // The text looks like a path but carries no URLs, so it does not count as a file.
    text.setText(QStringLiteral("/etc/hostname"));
    EXPECT_EQ(tab.pane->ValidateDrop(&text, nullptr, Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_FALSE(tab.pane->AcceptDrop(&text, nullptr, false, Qt::NoModifier));
    // Running the clock after the refusal shows that AcceptDrop did not leave an offer scheduled
    // either.
    tab.clock.RunAll();
    EXPECT_TRUE(tab.document.uploads.empty());
}

TEST(BatchBrowser, ADropGoesToEveryServerInTurnWithItsOwnRecord)
{
    struct Case {
        const char* name;
        // Servers are served half a second apart, and a busy one is offered again after the same
        // delay. With three busy answers b.test refuses at 0.5, 1.0 and 1.5 and accepts at 2.0,
        // which moves c.test to 2.5. If it never gets free, the pane gives up on it and c.test
        // still receives the files at 20.5.
        int busyForB; // answers "busy" this many times for the second server
        std::vector<double> times;
        // Final state of each row in list order: 0 once the files were handed over, 9 for the
        // server that was given up.
        std::vector<int> states;
    } cases[] = {
        {"free", 0, {0, 0.5, 1.0}, {0, 0, 0}},
        {"still taking in the drop", 3, {0, 2.0, 2.5}, {0, 0, 0}},
        {"never free", 1000, {0, 20.5}, {0, 9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchTab tab;
        tab.Switch(ThreeServers());
        int busy = c.busyForB;
        // The address is tested first, so only offers to b.test use up the counter. The counter is
        // captured by reference and belongs to one case.
        tab.document.answer = [&busy](const std::string& addr) {
            return addr == "b.test" && busy-- > 0 ? NPaneDelegate::kBatchBusy : NPaneDelegate::kBatchStarted;
        };
        tab.Drop();
        tab.clock.RunAll();
        std::vector<double> times;
        for (const auto& upload : tab.document.uploads)
            times.push_back(upload.at);
        EXPECT_EQ(times, c.times);
        std::vector<int> states;
        for (const auto& server : tab.pane->Servers())
            states.push_back(server.state);
        EXPECT_EQ(states, c.states);
    }
    // Each request carries its own server's record and folder.
    BatchTab tab;
    tab.Switch(ThreeServers());
    tab.Drop();
    tab.clock.RunAll();
    ASSERT_EQ(tab.document.uploads.size(), 3u);
    const char* addrs[] = {"a.test", "b.test", "c.test"};
    const char* folders[] = {"/up", "/in", "/x"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tab.document.uploads[i].addr, addrs[i]);
        EXPECT_EQ(tab.document.uploads[i].folder, folders[i]);
        // The folder argument and the remote folder inside the server record reach the document
        // separately, so both are compared.
        EXPECT_EQ(tab.document.uploads[i].remote, folders[i]);
        EXPECT_EQ(tab.document.uploads[i].paths, (std::vector<std::string>{"/etc/hostname", "/etc/passwd"}));
    }
}

TEST(BatchBrowser, AServerTheQueueRefusedIsOfferedAgain)
{
    BatchTab tab;
    tab.Switch(ThreeServers());
    tab.Drop();
    tab.clock.RunAll();
    ASSERT_EQ(tab.document.uploads.size(), 3u);
    // The queue was busy adding rows when the second server's files came.
    tab.document.dones[1](false);
    // The failed callback puts the row back to -1 at once, before the clock moves. Only the new
    // offer that follows sets it to 0 again.
    EXPECT_EQ(tab.pane->Servers()[1].state, -1);
    tab.clock.RunAll();
    // Three uploads plus one: just the refused server is tried again, and the two others do not
    // receive the files twice.
    ASSERT_EQ(tab.document.uploads.size(), 4u);
    EXPECT_EQ(tab.document.uploads[3].addr, "b.test");
    EXPECT_EQ(tab.pane->Servers()[1].state, 0);
    // Taken: nothing more is offered.
    tab.document.dones[3](true);
    tab.clock.RunAll();
    EXPECT_EQ(tab.document.uploads.size(), 4u);
}

TEST(BatchBrowser, AGroupSwitchedWhileOffersArePendingLeavesTheDropWithItsServers)
{
    BatchTab tab;
    tab.Switch(ThreeServers());
    tab.Drop();
    tab.clock.RunAll(1); // the first server has the files; the others wait their turn
    ASSERT_EQ(tab.document.uploads.size(), 1u);
    // Two offers are still waiting at this point. They have to carry their own servers, because
    // the list they came from is replaced here.
    tab.Switch({Entry(4, "d.test", "dee", "/d"), Entry(5, "e.test", "eve", "/e")});
    tab.clock.RunAll();
    std::vector<std::string> addrs, folders;
    for (const auto& upload : tab.document.uploads) {
        addrs.push_back(upload.addr);
        folders.push_back(upload.remote);
    }
    EXPECT_EQ(addrs, (std::vector<std::string>{"a.test", "b.test", "c.test"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"/up", "/in", "/x"}));
    // The rows of the new group show none of the old drop's states.
    for (const auto& server : tab.pane->Servers())
        EXPECT_EQ(server.state, -1) << server.desc;

    // A server of the old drop that the queue refused is offered again itself.
    tab.document.dones[1](false);
    // b.test is no longer in the list on screen, so the repeated offer can only come from the
    // servers kept with the old drop.
    tab.clock.RunAll();
    ASSERT_EQ(tab.document.uploads.size(), 4u);
    EXPECT_EQ(tab.document.uploads[3].addr, "b.test");

    // The next drop goes to the group now shown.
    tab.Drop();
    tab.clock.RunAll();
    // Four uploads belong to the first drop, counting the repeated one, and two to the new group,
    // so its servers are found at index 4 and 5.
    ASSERT_EQ(tab.document.uploads.size(), 6u);
    EXPECT_EQ(tab.document.uploads[4].addr, "d.test");
    EXPECT_EQ(tab.document.uploads[5].addr, "e.test");
}

TEST(BatchBrowser, ProgressIsMatchedByTheServerKeyAlsoAfterAnEdit)
{
    BatchTab tab;
    tab.Switch(ThreeServers());
    // The key is user, @, address, a slash and then the folder. A folder that starts with a slash
    // therefore gives two in a row: /up becomes //up.
    ASSERT_EQ(tab.pane->Servers()[0].desc, "ann@a.test//up");
    // The second key matches no row. It must be ignored and must not touch the neighbouring
    // servers.
    tab.States({{"ann@a.test//up", 4}, {"nobody@else.test//", 6}}, 5000, 10000);
    EXPECT_EQ(tab.pane->Servers()[0].state, 4);
    EXPECT_EQ(tab.pane->Servers()[0].upld, ConvertSize(5000) + " of " + ConvertSize(10000));
    EXPECT_EQ(tab.pane->Servers()[1].state, -1);
    EXPECT_TRUE(tab.pane->Servers()[1].upld.isEmpty());
    QString tip;
    EXPECT_FALSE(NBatchModel::StateIcon(4, &tip).isNull());
    EXPECT_EQ(tip, QStringLiteral("Uploading"));
    QAbstractItemModel* rows = tab.view.iBatchBrowser()->model();
    EXPECT_EQ(rows->data(rows->index(0, 1), Qt::ToolTipRole).toString(), QStringLiteral("Uploading"));

    // The folder is edited in the list: saved, and the key follows it.
    ASSERT_TRUE(rows->setData(rows->index(0, 3), QStringLiteral("/new"), Qt::EditRole));
    EXPECT_EQ(tab.saved, (std::vector<std::pair<int64_t, std::string>>{{1, "/new"}}));
    EXPECT_EQ(tab.pane->Servers()[0].desc, "ann@a.test//new");
    // The record still uses the key from before the edit. No row has that key now, so the state
    // stays 4 and does not become 9.
    tab.States({{"ann@a.test//up", 9}});
    EXPECT_EQ(tab.pane->Servers()[0].state, 4);
    tab.States({{"ann@a.test//new", 6}});
    EXPECT_EQ(tab.pane->Servers()[0].state, 6);
    // The next drop sends the edited folder.
    tab.Drop();
    tab.clock.RunAll();
    ASSERT_FALSE(tab.document.uploads.empty());
    EXPECT_EQ(tab.document.uploads[0].folder, "/new");
    EXPECT_EQ(tab.document.uploads[0].remote, "/new");

    // A folder the address book could not save leaves the row as it was.
    tab.saveWorks = false;
    // The callback returns false this time. Both the folder and the key built from it must keep
    // their old values, or progress for this server would no longer find its row.
    rows->setData(rows->index(1, 3), QStringLiteral("/lost"), Qt::EditRole);
    EXPECT_EQ(tab.pane->Servers()[1].folder, "/in");
    EXPECT_EQ(tab.pane->Servers()[1].desc, "bob@b.test//in");
}

NStatusForObject Values(uint64_t transferred, uint64_t total, uint64_t errors = 0)
{
    NStatusForObject values;
    values.iValues[NStatusForObject::kTransferred] = transferred;
    values.iValues[NStatusForObject::kTotalBytes] = total;
    values.iValues[NStatusForObject::kErrorRows] = errors;
    return values;
}

// Expected texts are built with the same formatter as a byte count elsewhere in the program, so
// these tests do not depend on how sizes are written.
QString Bytes(uint64_t n)
{
    return QString::fromStdString(NAppHelp::BytesToString(static_cast<double>(n)));
}

TEST(BatchBrowser, TheLogLineOfABatchNamesTheTotalAndTheCount)
{
    const uint64_t mb = 1000 * 1000;
    struct Case {
        const char* name;
        // One state per server. A value of -1 means the server gets no record, as happens when it
        // was never sent anything.
        std::vector<int> states;
        NStatusForObject values;
        // The count in brackets appears only when every server finished: 30 MB over three servers
        // is written as 3 x 10 MB. An aborted or failed batch names just the bytes that were
        // transferred.
        QString text;
        int icon;
    } cases[] = {
        {"all finished",
         {6, 6, 6},
         Values(30 * mb, 30 * mb),
         Bytes(30 * mb) + " (3 x " + Bytes(10 * mb) + ") sent",
         6},
        {"one aborted", {6, 8, 6}, Values(25 * mb, 30 * mb), Bytes(25 * mb) + " sent - upload aborted", 8},
        {"one never sent",
         {6, -1, 6},
         Values(20 * mb, 30 * mb, 1),
         Bytes(20 * mb) + " sent - error during upload",
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchTab tab;
        tab.Switch(ThreeServers());
        // Servers with a negative state are left out of the map, so their rows keep the initial
        // -1.
        std::map<std::string, int> states;
        for (size_t i = 0; i < 3; ++i)
            if (c.states[i] >= 0) states[tab.pane->Servers()[i].desc] = c.states[i];
        tab.States(states);
        tab.pane->TransferStartedFromTM(true, false);
        tab.pane->TransferFinishedFromTM(true, &c.values);
        // Still a single row: the line of the batch takes the place of the information row, and
        // the check on IsInfo confirms it.
        ASSERT_EQ(tab.pane->Log().Rows().size(), 1u);
        const NBatchLog::SRow& row = tab.pane->Log().Rows()[0];
        EXPECT_FALSE(row.IsInfo());
        EXPECT_EQ(row.name, c.text);
        EXPECT_EQ(row.icon.cacheKey() != 0, true);
        EXPECT_EQ(tab.view.iLogTableView()->model()->headerData(0, Qt::Horizontal).toString(),
                  QStringLiteral("Transfer log"));
        // Nothing shows the queue's progress: no second line.
        tab.pane->TransferFinishedFromTM(true, &c.values);
        EXPECT_EQ(tab.pane->Log().Rows().size(), 1u);
    }
}

TEST(BatchBrowser, ABatchWhoseFirstServerEndsEarlyIsLoggedOnceWithEveryServer)
{
    const uint64_t mb = 1000 * 1000;
    BatchTab tab;
    tab.Switch(ThreeServers());
    tab.Drop();
    // The first server's hand-off ran and its rows ended before the others.
    tab.clock.pending.begin()->second();
    // Running the first call may have scheduled the next one, but never at an earlier time, and
    // equal times are placed behind. The front entry is therefore still the one that just ran.
    tab.clock.pending.erase(tab.clock.pending.begin());
    ASSERT_EQ(tab.document.uploads.size(), 1u);
    tab.States({{"ann@a.test//up", 6}});
    const NStatusForObject first = Values(10 * mb, 10 * mb);
    tab.pane->TransferFinishedFromTM(true, &first);
    // Two servers have not been offered the files yet, so the end reported by the queue is not the
    // end of the batch and nothing is logged.
    EXPECT_TRUE(tab.pane->Log().Rows()[0].IsInfo());
    tab.clock.RunAll();
    ASSERT_EQ(tab.document.uploads.size(), 3u);
    tab.States({{"ann@a.test//up", 6}, {"bob@b.test//in", 6}, {"cy@c.test//x", 6}});
    // This report covers only the last two servers. The line has to add the 10 MB reported earlier
    // to these 20 MB to reach 30 MB for three servers.
    const NStatusForObject rest = Values(20 * mb, 20 * mb);
    tab.pane->TransferFinishedFromTM(true, &rest);
    ASSERT_EQ(tab.pane->Log().Rows().size(), 1u);
    EXPECT_EQ(tab.pane->Log().Rows()[0].name, Bytes(30 * mb) + " (3 x " + Bytes(10 * mb) + ") sent");
}

TEST(BatchPaneView, SwitchingOnTwiceRefreshesAndOffGivesTheFilePaneBack)
{
    BatchTab tab;
    NBrowserView& view = tab.view;
    view.resize(600, 400);
    // isVisible is true only when the parents are shown as well, so the checks below need the view
    // on screen.
    view.show();
    NFileBrowser other;
    NFileBrowser* files = view.FilePane();
    // The two panes are linked by hand in both directions, so the test can follow both pointers
    // through each switch.
    files->iOppositeBrowser = &other;
    other.iOppositeBrowser = files;
    ASSERT_EQ(view.FBrowser(), files);

    tab.Switch(ThreeServers());
    EXPECT_TRUE(view.InBatchMode());
    EXPECT_EQ(view.FBrowser(), tab.pane);
    EXPECT_EQ(view.Browser(), view.iBatchBrowser());
    EXPECT_EQ(view.View(), view.iBatchView());
    EXPECT_TRUE(view.iView()->isHidden());
    EXPECT_TRUE(view.iBatchView()->isVisible());
    // The opposite pane must point to whichever pane is in front; otherwise it would still reach
    // the hidden file pane.
    EXPECT_EQ(other.iOppositeBrowser, tab.pane);
    EXPECT_EQ(tab.pane->iOppositeBrowser, &other);
    EXPECT_EQ(tab.pane->iABObjectString(), QStringLiteral("x-ab://group/7"));
    // Only one of the two panes is the stop button's target at a time, and the flag moves with the
    // switch.
    EXPECT_TRUE(tab.pane->iStopBtnTarget);
    EXPECT_FALSE(files->iStopBtnTarget);
    EXPECT_TRUE(view.BatchPlacardField()->isVisible());
    EXPECT_FALSE(view.PlacardField()->isVisible());

    // Again: only the list changes.
    tab.Switch({Entry(9, "z.test", "zed", "/z")});
    EXPECT_TRUE(view.InBatchMode());
    ASSERT_EQ(tab.pane->Servers().size(), 1u);
    EXPECT_EQ(tab.pane->Servers()[0].addr, QStringLiteral("z.test"));
    // A second switch while already in batch mode must not link the panes anew or lose track of
    // the file pane, which has to come back below.
    EXPECT_EQ(other.iOppositeBrowser, tab.pane);
    EXPECT_EQ(tab.pane->iOppositeBrowser, &other);

    view.SwitchToBatchBrowser(false);
    EXPECT_FALSE(view.InBatchMode());
    EXPECT_EQ(view.FBrowser(), files);
    EXPECT_EQ(view.Browser(), files->Browser());
    EXPECT_EQ(view.View(), view.iView());
    EXPECT_TRUE(view.iView()->isVisible());
    EXPECT_TRUE(view.iBatchView()->isHidden());
    EXPECT_EQ(other.iOppositeBrowser, files);
    // The group's object string is cleared on leaving, so the hidden batch pane no longer refers
    // to a group.
    EXPECT_TRUE(tab.pane->iABObjectString().isEmpty());
    EXPECT_TRUE(files->iStopBtnTarget);
    EXPECT_FALSE(tab.pane->iStopBtnTarget);
    // Off twice changes nothing.
    view.SwitchToBatchBrowser(false);
    EXPECT_EQ(view.FBrowser(), files);
    // The other pane is destroyed before the tab, so the link is cut here and the file pane is not
    // left with a dangling pointer.
    files->iOppositeBrowser = nullptr;
}

} // namespace
