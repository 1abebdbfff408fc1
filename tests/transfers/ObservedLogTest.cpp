// Observed folders without servers: the log and its statuses, the notices
// and the queue's refusals, the after-transfer actions and the store.
#include <gtest/gtest.h>

#include "CServerInfo.h"
#include "KeyedArchive.h"
#include "ObservedFixture.h"
#include "PropertyList.h"
#include "Trash.h"
#include "transfers/NMTMRow.h"

namespace tarvo::test {
namespace {

using foundation::KeyedValue;

// A queue that refuses a number of batches, then takes every batch without
// making rows, and keeps what it was given.
class RecordingQueue : public ITransferManager {
public:
    void Show(QObject*) override {}
    int MainState() const override { return kIdle; }
    QWidget* Window() override { return nullptr; }
    bool IsWindowVisible() const override { return false; }
    bool IsLocked() const override { return false; }
    void SetLocked(bool) override {}
    // Counts the offer before deciding on it, so "asked" covers refused and accepted batches
    // alike. A refusal is nullopt; an accepted batch gives an empty row list, which is a different
    // answer although neither holds a row. As no rows exist, nothing reports back, and an entry
    // stays at uploading until a test reports for it.
    std::optional<NMTMRowList> AddTasks(int kind, const CFileInfoList& list, const CServerInfo& server,
                                        const std::string& remotePath, const std::string&,
                                        NQueuePane*) override
    {
        ++asked;
        if (refuse > 0) {
            --refuse;
            return std::nullopt;
        }
        EXPECT_EQ(kind, kUpload);
        // The list starts with a base entry that is not a file to upload, so a list for two files
        // has three entries and is kept as 2.
        batches.push_back({std::string(server.iAddr.Value), remotePath, list.GetCount() - 1});
        return NMTMRowList{};
    }
    void StartAddedTasks(const NMTMRowList&) override {}
    struct Batch {
        std::string address, remote;
        int items = 0;
    };
    // Counts down by one with each refused offer; at 0 batches are accepted. A test sets it before
    // it sends the notice.
    int refuse = 0;
    int asked = 0;
    std::vector<Batch> batches;
};

// An empty password gives a server that is not ready, which several tests use to check that it is
// passed over.
CServerInfo Record(const char* address, const char* pass)
{
    CServerInfo record;
    record.iAddr = address;
    record.iUser = "me";
    record.iPass = pass;
    record.iProtocol = PROTOCOL_FTP;
    return record;
}

TEST(ObservedLogStatus, EntryEndsByTheReportsOfEveryServer)
{
    // Each row reports once; the entry expects two servers. The after-
    // transfer action runs only when both finished.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int32_t>> reports; // row, state
        int32_t status;
        bool finishedAtLast;
    };
    const Case cases[] = {
        {"both finish", {{1, MTM_ROW_FINISHED}, {2, MTM_ROW_FINISHED}}, OF_LOG_FINISHED, true},
        {"one fails", {{1, MTM_ROW_FINISHED}, {2, MTM_ROW_ERROR}}, OF_LOG_ERROR, false},
        {"an error sticks", {{1, MTM_ROW_ERROR}, {2, MTM_ROW_FINISHED}}, OF_LOG_ERROR, false},
        {"abort, then finish", {{1, MTM_ROW_ABORTED}, {2, MTM_ROW_FINISHED}}, OF_LOG_ABORTED, false},
        {"finish, then abort", {{1, MTM_ROW_FINISHED}, {2, MTM_ROW_ABORTED}}, OF_LOG_ABORTED, false},
        {"a skip keeps the file", {{1, MTM_ROW_SKIPPED}, {2, MTM_ROW_FINISHED}}, OF_LOG_ABORTED, false},
        {"one row twice", {{1, MTM_ROW_FINISHED}, {1, MTM_ROW_FINISHED}}, OF_LOG_UPLOADING, false},
        {"states above 11 do nothing", {{1, MTM_ROW_FINISHED}, {2, 12}}, OF_LOG_UPLOADING, false},
    };
    for (const Case& c : cases) {
        // The arguments are the name, the file number, the reason letter and the trigger. A fresh
        // entry per case keeps the reports of one case out of the next.
        NOFLogFile entry = NOFLogFile::LogFilename("a.dat", 7, 'N', 1);
        entry.SetUploading(2);
        bool finished = false;
        // The result is overwritten by each report, so what is compared below is the answer to the
        // last one. The row number is cast to a pointer to serve as the reporter's identity. In
        // "one row twice" the second report comes from the same identity and does not count for
        // the other server, so the entry stays at uploading.
        for (const auto& [row, state] : c.reports)
            finished =
                entry.SetStatusFromState(state, reinterpret_cast<const void*>(static_cast<intptr_t>(row)));
        EXPECT_EQ(entry.iStatus, c.status) << c.what;
        EXPECT_EQ(finished, c.finishedAtLast) << c.what;
    }
    NOFLogFile entry = NOFLogFile::LogFilename("a.dat", 7, 'N', 1);
    EXPECT_STREQ(entry.mStatus(), "tmwait");
    entry.SetUploading(1);
    EXPECT_EQ(entry.iNumberOfServers, 1);
    // The address of the entry is just a handy identity for the one reporter. With one server
    // expected, its finish takes the count from 1 to 0 and the call returns true at once.
    EXPECT_TRUE(entry.SetStatusFromState(MTM_ROW_FINISHED, &entry));
    EXPECT_EQ(entry.iNumberOfServers, 0);
    EXPECT_STREQ(entry.mStatus(), "tmfinished");
}

// One observed folder with three servers, of which the first two have passwords and the third has
// none. Tests either put entries in the scanner's log by hand and send the notice themselves, or
// change real files and pump until the scanner has found them. The recording queue shows what was
// offered.
class ObservedNotices : public ::testing::Test {
protected:
    ObservedNotices()
    {
        NObsFolder* folder = folders.AddFolder(watched.path());
        folder->iServers.push_back(ObsServer(Record("127.0.0.1:1", "one"), "/in"));
        folder->iServers.push_back(ObsServer(Record("127.0.0.1:2", "two"), "/in"));
        folder->iServers.push_back(ObsServer(Record("127.0.0.1:3", ""), "/in"));
        // The servers are added before observing is switched on, and the scanner is asked for
        // afterwards, as it belongs to a folder that is being watched.
        folders.SetActive(true);
        scanner = folders.FolderWatcher().ScannerForFolder(watched.path());
    }
    // The switch lives in the process-wide defaults, so it is turned off here to keep the next
    // test from starting with observing on.
    ~ObservedNotices() override { foundation::UserDefaults::Standard().SetBool("isObserverActive", false); }
    // The log runs newest first, so the newest entry of that name is returned, or null when none
    // is logged. Tests look the entry up afresh for each check instead of keeping the pointer
    // while the log changes.
    NOFLogFile* Entry(const std::string& name)
    {
        for (NOFLogFile& entry : scanner->iLogTable())
            if (entry.iName == name) return &entry;
        return nullptr;
    }
    bool Pump(const std::function<bool()>& done, int ms = 20000) { return PumpUntil(dispatcher, done, ms); }

    // The order of these members matters. The short delays are in force before the folders object
    // is built, and it is handed pointers to the queue and to the store's secrets. Members are
    // destroyed in reverse, so the folders object goes while all three still exist.
    ShortDelays delays;
    ObservedStoreFiles store;
    TempDir watched{"tarvo-observed-in"};
    RecordingQueue queue;
    NObservedFolders folders{store.Options(&queue)};
    foundation::HeadlessDispatcher dispatcher;
    NFolderScanner* scanner = nullptr;
};

TEST_F(ObservedNotices, EachReadyServerGetsTheTriggersWaitingEntriesOnce)
{
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(scanner->SaveTheFilename("old.dat", 1, 'N', 1));
    ASSERT_TRUE(scanner->SaveTheFilename("a.dat", 2, 'N', 2));
    ASSERT_TRUE(scanner->SaveTheFilename("b.dat", 3, 'U', 2));
    // The notice carries trigger 2. That takes in a.dat and b.dat, logged with trigger 2, and
    // leaves out old.dat, logged with trigger 1, hence 2 items in each batch.
    folders.FolderHasChanged({std::nullopt, scanner, 2});
    // The third server has no password: it gets nothing and is not counted.
    ASSERT_EQ(queue.batches.size(), 2u);
    EXPECT_EQ(queue.batches[0].address, "127.0.0.1:1");
    EXPECT_EQ(queue.batches[1].address, "127.0.0.1:2");
    EXPECT_EQ(queue.batches[0].items, 2);
    EXPECT_EQ(queue.batches[0].remote, "/in");
    EXPECT_EQ(Entry("a.dat")->iStatus, OF_LOG_UPLOADING);
    // The count covers the servers that were offered the file, 2 of the 3. Counting the one
    // without a password would leave the entry waiting for a report that nobody sends.
    EXPECT_EQ(Entry("a.dat")->iNumberOfServers, 2);
    EXPECT_EQ(Entry("old.dat")->iStatus, OF_LOG_WAITING);
    // A second notice of that trigger (a subfolder found by the same check)
    // uploads nothing twice.
    folders.FolderHasChanged({std::nullopt, scanner, 2});
    // After the first notice a.dat and b.dat stand at uploading, and a notice takes waiting
    // entries, so nothing is left for it.
    EXPECT_EQ(queue.batches.size(), 2u);
    // A notice for a folder that is no longer active queues nothing.
    ASSERT_TRUE(scanner->SaveTheFilename("c.dat", 4, 'N', 3));
    folders.iFolders().front()->iActive = false;
    folders.FolderHasChanged({std::nullopt, scanner, 3});
    EXPECT_EQ(queue.batches.size(), 2u);
}

// A renamed file keeps its file number and time; it is logged and queued
// again under its new name.
TEST_F(ObservedNotices, ARenamedFileIsQueuedUnderItsNewName)
{
    ASSERT_TRUE(WriteTextFile(watched.File("draft.txt"), "text"));
    // Here the file is found by the watcher itself, without a notice from the test. Two batches
    // mean that both ready servers got it; renaming earlier could mix the two names.
    ASSERT_TRUE(Pump([&] { return Entry("draft.txt") != nullptr && queue.batches.size() == 2; }));
    const std::string renamed = watched.File("lopullinen ä.txt");
    ASSERT_EQ(::rename(watched.File("draft.txt").c_str(), renamed.c_str()), 0);
    // The renamed file makes two more batches, 4 in all. The new name holds a letter outside
    // ASCII, so this also checks that the log keeps the name's UTF-8 bytes as they are on disk.
    ASSERT_TRUE(Pump([&] { return Entry("lopullinen ä.txt") != nullptr && queue.batches.size() == 4; }));
    EXPECT_EQ(Entry("lopullinen ä.txt")->iFileId, FileNumber(renamed));
    EXPECT_EQ(Entry("lopullinen ä.txt")->iWhy, 'N');
    EXPECT_EQ(Entry("lopullinen ä.txt")->iStatus, OF_LOG_UPLOADING);
    // One item shows that the batch holds the new name alone and the entry of the old name was not
    // sent along again.
    EXPECT_EQ(queue.batches[3].items, 1);
}

TEST_F(ObservedNotices, ARefusedBatchIsOfferedAgainAndNeverSticksAtUploading)
{
    ASSERT_TRUE(scanner->SaveTheFilename("a.dat", 2, 'N', 1));
    queue.refuse = 3;
    folders.FolderHasChanged({std::nullopt, scanner, 1});
    // With the first offers refused the entry is back at waiting, which lets a later offer pick it
    // up.
    EXPECT_EQ(Entry("a.dat")->iStatus, OF_LOG_WAITING);
    ASSERT_TRUE(Pump([&] { return queue.batches.size() == 2; }));
    // Three refused offers and two accepted ones, one for each ready server, make 5.
    EXPECT_EQ(queue.asked, 5);
    EXPECT_EQ(Entry("a.dat")->iStatus, OF_LOG_UPLOADING);

    // A queue that keeps refusing: 20 offers per server, then the entry
    // shows the error instead of waiting for reports that never come.
    ASSERT_TRUE(scanner->SaveTheFilename("b.dat", 3, 'N', 2));
    // 1000 refusals are far more than the offers that will be made, so the queue cannot give in
    // first. The counter is reset so that the check below sees the offers for b.dat alone: 2
    // servers with 20 tries each, 40 in all.
    queue.refuse = 1000;
    queue.asked = 0;
    folders.FolderHasChanged({std::nullopt, scanner, 2});
    ASSERT_TRUE(Pump([&] { return Entry("b.dat")->iStatus == OF_LOG_ERROR; }));
    EXPECT_EQ(queue.asked, 2 * NObservedFolders::kOfferTries);
}

TEST_F(ObservedNotices, TheLogKeepsOneComponentNamesAndItsNewestEntries)
{
    // A logged name is later joined to the folder's path, so a name with a slash could point
    // outside the folder or into a subfolder, and an empty one would mean the folder itself. Each
    // is refused with false.
    EXPECT_FALSE(scanner->SaveTheFilename("../escape", 9, 'N', 1));
    EXPECT_FALSE(scanner->SaveTheFilename("a/b", 9, 'N', 1));
    EXPECT_FALSE(scanner->SaveTheFilename("", 9, 'N', 1));
    ASSERT_TRUE(scanner->SaveTheFilename("same", 9, 'N', 1));
    // The number and the trigger decide, not the name or the letter: this call differs in both of
    // the latter and is still refused.
    EXPECT_FALSE(scanner->SaveTheFilename("same again", 9, 'U', 1)) << "same file number and trigger";
    for (uint64_t i = 1; i < 1001; ++i)
        ASSERT_TRUE(scanner->SaveTheFilename("f" + std::to_string(i), 100 + i, 'N', 2));
    // 1,001 entries: the 50 oldest go.
    ASSERT_EQ(scanner->iLogTable().size(), 951u);
    EXPECT_EQ(scanner->iLogTable().front().iName, "f1000");
    EXPECT_EQ(scanner->iLogTable().back().iName, "f50");
}

TEST_F(ObservedNotices, AfterTransferActionsNeverOverwrite)
{
    TempDir target{"tarvo-observed-target"};
    ShmDir other;
    // A reference into the live record: the loop changes the action and the move-to folder through
    // it, and PerformAfterTransferAction finds this record by the watched path.
    NObsFolder& folder = *folders.iFolders().front();
    struct Case {
        const char* what;
        int64_t action;
        std::string moveTo;
        bool clash;
        bool staysInPlace;
        std::string arrivesAt;
    };
    const std::string trash = foundation::HomeTrashFolder() + "/files/";
    const Case cases[] = {
        {"left", OF_ACTION_NONE, "", false, true, ""},
        {"trashed", OF_ACTION_TRASH, "", false, false, trash},
        {"moved", OF_ACTION_MOVE, target.path(), false, false, target.path() + "/"},
        {"moved to another file system", OF_ACTION_MOVE, other.ok() ? other.path() : target.path(), false,
         false, (other.ok() ? other.path() : target.path()) + "/"},
        {"move-to folder missing", OF_ACTION_MOVE, target.File("missing"), false, true, ""},
        {"name taken in the move-to folder", OF_ACTION_MOVE, target.path(), true, true, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own file name, so a file moved by an earlier case cannot clash with a
        // later one; the target folder is shared by several cases.
        const std::string name = "item" + std::to_string(++n) + ".dat";
        const std::string content = "content of " + name;
        ASSERT_TRUE(WriteTextFile(watched.File(name), content));
        if (c.clash) {
            ASSERT_TRUE(WriteTextFile(c.moveTo + "/" + name, "older"));
        }
        folder.iAction = c.action;
        folder.iMovetoFolder = c.moveTo;
        folders.PerformAfterTransferAction(name, watched.path());
        EXPECT_EQ(PathExists(watched.File(name)), c.staysInPlace) << c.what;
        if (!c.arrivesAt.empty()) {
            EXPECT_EQ(ReadBytes(c.arrivesAt + name), content) << c.what;
        }
        if (c.clash) {
            // Together with the check that the file stays in place, this shows that a taken name
            // loses neither file: the older one keeps its content and the new one is not moved.
            EXPECT_EQ(ReadBytes(c.moveTo + "/" + name), "older") << c.what;
        }
    }
    // A folder moves across file systems whole.
    ASSERT_TRUE(other.ok());
    ASSERT_EQ(::mkdir(watched.File("tree").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(watched.File("tree/sub").c_str(), 0755), 0);
    ASSERT_TRUE(WriteTextFile(watched.File("tree/sub/deep.dat"), "deep"));
    folder.iAction = OF_ACTION_MOVE;
    folder.iMovetoFolder = other.path();
    // A rename cannot cross file systems, so the tree has to be copied and then removed at its old
    // place. The nested file proves that the copy went down through "sub", and the missing source
    // proves that the removal followed.
    folders.PerformAfterTransferAction("tree", watched.path());
    EXPECT_FALSE(PathExists(watched.File("tree")));
    EXPECT_EQ(ReadBytes(other.File("tree/sub/deep.dat")), "deep");
}

// ------------------------------------------------------------ the store

std::string ServerPass(const KeyedValue& root, size_t folder, size_t server)
{
    const KeyedValue* servers = root.AsItems()[folder].Find("servers");
    const KeyedValue* dict = servers->AsItems()[server].Find("server");
    return dict->Find("pass")->AsString();
}

// Allows the two record classes alone, so an archive with another class in it fails to decode. The
// check is an EXPECT because an ASSERT cannot be used in a function that returns a value; after a
// failure the caller gets whatever the root holds.
KeyedValue ReadArchive(const std::string& path)
{
    foundation::KeyedArchive::Limits limits;
    limits.classes = {"NObsFolder", "NObsFolderServer"};
    KeyedValue root;
    EXPECT_TRUE(foundation::KeyedArchive::Decode(ReadBytes(path), limits, root));
    return root;
}

TEST(ObservedStore, RecordsComeBackAndNoPasswordIsWrittenInTheClear)
{
    ObservedStoreFiles store;
    TempDir in{"tarvo-observed-in"}, to{"tarvo-observed-to"};
    // The last letter takes two bytes in UTF-8, so the comparison after reloading also shows that
    // such bytes come back unchanged.
    const std::string secret = "s3cret pass\xC3\xA4";
    {
        // The inner block ends the first folders object before the file is examined, so what is
        // read below comes from the explicit save and not from objects still in memory.
        RecordingQueue queue;
        NObservedFolders folders(store.Options(&queue));
        NObsFolder* folder = folders.AddFolder(in.path());
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folders.AddFolder(in.path()), nullptr) << "already observed";
        EXPECT_EQ(folders.AddFolder(in.File("missing")), nullptr);
        EXPECT_EQ(folders.AddFolder(""), nullptr);
        folder->iAction = OF_ACTION_MOVE;
        folder->iMovetoFolder = to.path();
        folder->iServers.push_back(ObsServer(Record("127.0.0.1:21", secret.c_str()), "/up load"));
        folder->iServers.push_back(ObsServer(Record("127.0.0.1:22", ""), "/"));
        folders.AddEmptyFolder();
        ASSERT_TRUE(folders.SaveOFolders());
    }
    const std::string bytes = ReadBytes(store.dataFile);
    // Looks for the ASCII part of the password, which would show up in the raw bytes of the file
    // if the text had been written as it is.
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    struct stat info;
    ASSERT_EQ(::stat(store.dataFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const KeyedValue root = ReadArchive(store.dataFile);
    ASSERT_EQ(root.AsItems().size(), 2u);
    // Searching backwards from position 0 can match at the very start alone, so this means "starts
    // with". The field holds a reference into the secret store in place of the password.
    EXPECT_EQ(ServerPass(root, 0, 0).rfind("mokt.secret|", 0), 0u);
    // A blank record is stored without a folder.
    EXPECT_EQ(root.AsItems()[1].Find("folder"), nullptr);

    RecordingQueue queue;
    // Built from the same data file and the same secret store; without that store the reference in
    // the file could not be turned back into the password.
    NObservedFolders back(store.Options(&queue));
    ASSERT_EQ(back.iFolders().size(), 2u);
    const NObsFolder& folder = *back.iFolders()[0];
    EXPECT_EQ(folder.iFolder, in.path());
    EXPECT_EQ(folder.iMovetoFolder, to.path());
    EXPECT_EQ(folder.iAction, OF_ACTION_MOVE);
    EXPECT_EQ(folder.iActive, true);
    ASSERT_EQ(folder.iServers.size(), 2u);
    EXPECT_EQ(folder.iServers[0].iPassword, secret);
    EXPECT_EQ(folder.iServers[0].iPath, "/up load");
    EXPECT_TRUE(folder.iServers[0].Ready());
    EXPECT_FALSE(folder.iServers[1].Ready());
    EXPECT_TRUE(folder.IsActive());
    // Two servers are stored, but the count covers the ready ones, and the second has no password.
    EXPECT_EQ(folder.NumberOfServers(), 1);
    EXPECT_FALSE(back.iFolders()[1]->iFolder.has_value());
    EXPECT_EQ(back.iFolders()[1]->iName, "New Folder");
}

TEST(ObservedStore, AnOldScrambledPasswordMovesToTheSecretStoreAtTheNextSave)
{
    ObservedStoreFiles store;
    TempDir in{"tarvo-observed-in"};
    // The old form: the record's dictionary with the password scrambled,
    // and a record without "active".
    CServerInfo record = Record("127.0.0.1:21", "old password");
    // Copies the record's property-list dictionary into archive form. Data values stay data and
    // everything else is read as a 64-bit integer, so it suits a dictionary that holds no other
    // kinds.
    const auto toKeyed = [](const foundation::PropertyValue& dict) {
        KeyedValue::Fields fields;
        for (const auto& [key, value] : dict.AsDictionary())
            fields.emplace_back(key, value.IsData() ? KeyedValue::Data(std::string(value.AsData().begin(),
                                                                                   value.AsData().end()))
                                                    : KeyedValue::Integer(value.AsInt64()));
        return KeyedValue::MakeDictionary(std::move(fields));
    };
    const KeyedValue server =
        KeyedValue::MakeObject("NObsFolderServer", {{"server", toKeyed(record.CreateDictionary())}});
    const KeyedValue folders = KeyedValue::MakeArray({
        KeyedValue::MakeObject("NObsFolder", {{"folder", KeyedValue::Url(in.path())},
                                              {"name", KeyedValue::String("in")},
                                              {"active", KeyedValue::Bool(true)},
                                              {"action", KeyedValue::Integer(1)},
                                              {"servers", KeyedValue::MakeArray({server})}}),
        KeyedValue::MakeObject("NObsFolder", {{"folder", KeyedValue::Url(in.path())},
                                              {"name", KeyedValue::String("no switch")},
                                              {"servers", KeyedValue::MakeArray({server})}}),
    });
    std::string bytes;
    ASSERT_TRUE(foundation::KeyedArchive::Encode(folders, bytes));
    ASSERT_TRUE(foundation::PropertyList::WriteFileAtomically(store.dataFile, bytes));
    // Makes sure the prepared file really has the scrambled form; with a readable password in it
    // the test would prove nothing about reading the old one.
    EXPECT_EQ(bytes.find("old password"), std::string::npos);

    RecordingQueue queue;
    NObservedFolders observed(store.Options(&queue));
    ASSERT_EQ(observed.iFolders().size(), 2u);
    EXPECT_EQ(observed.iFolders()[0]->iServers[0].iPassword, "old password");
    // Without "active" in the record the value stays unset, which differs from a stored false, and
    // IsActive treats it as off.
    EXPECT_FALSE(observed.iFolders()[1]->iActive.has_value());
    EXPECT_FALSE(observed.iFolders()[1]->IsActive());
    // Both records name the same folder, yet its path is listed once.
    EXPECT_EQ(observed.FolderPaths(), std::vector<std::string>{in.path()});
    ASSERT_TRUE(observed.SaveOFolders());
    EXPECT_EQ(ServerPass(ReadArchive(store.dataFile), 0, 0).rfind("mokt.secret|", 0), 0u);
    std::string kept;
    std::string id;
    // Follows the reference written by the save: its id must lead to the unscrambled password in
    // the secret store, so nothing is lost on the way from the old form to the new.
    ASSERT_TRUE(foundation::SecretStore::IdFromReference(ServerPass(ReadArchive(store.dataFile), 0, 0), id));
    ASSERT_TRUE(store.secrets.LookupById(id, kept));
    EXPECT_EQ(kept, "old password");
}

// The secret store refuses the password of one server (a locked keyring, a
// lost secret): its files show the error in the log, a notice names the
// server once, the other server still gets the files, and the next save
// keeps the reference so the password is not lost.
TEST(ObservedStore, APasswordTheSecretStoreRefusesIsToldInTheLogAndByANotice)
{
    ObservedStoreFiles store;
    ShortDelays delays;
    TempDir in{"tarvo-observed-in"};
    {
        RecordingQueue queue;
        NObservedFolders folders(store.Options(&queue));
        NObsFolder* folder = folders.AddFolder(in.path());
        ASSERT_NE(folder, nullptr);
        folder->iServers.push_back(ObsServer(Record("127.0.0.1:21", "locked away"), "/in"));
        folder->iServers.push_back(ObsServer(Record("127.0.0.1:22", "two"), "/in"));
        ASSERT_TRUE(folders.SaveOFolders());
    }
    const std::string reference = ServerPass(ReadArchive(store.dataFile), 0, 0);
    std::string id;
    ASSERT_TRUE(foundation::SecretStore::IdFromReference(reference, id));
    // Removing the secret while the file still refers to it brings about the refusal: the next
    // load finds a reference that the store cannot answer.
    ASSERT_TRUE(store.secrets.RemoveById(id));

    RecordingQueue queue;
    std::vector<std::pair<std::string, std::string>> notices;
    NObservedFolders folders(store.Options(&queue));
    // Set before observing is switched on and before the first notice is sent, so a message about
    // the refused password cannot slip by unrecorded.
    folders.iNotify = [&](const std::string& title, const std::string& text) {
        notices.emplace_back(title, text);
    };
    folders.SetActive(true);
    NFolderScanner* scanner = folders.FolderWatcher().ScannerForFolder(in.path());
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(scanner->SaveTheFilename("a.dat", 2, 'N', 1));
    folders.FolderHasChanged({std::nullopt, scanner, 1});
    ASSERT_TRUE(scanner->SaveTheFilename("b.dat", 3, 'N', 2));
    folders.FolderHasChanged({std::nullopt, scanner, 2});

    // Two triggers give one batch each, both for the second server. The refused server does not
    // reach the queue at all.
    ASSERT_EQ(queue.batches.size(), 2u);
    EXPECT_EQ(queue.batches[0].address, "127.0.0.1:22");
    for (const NOFLogFile& entry : scanner->iLogTable()) {
        EXPECT_EQ(entry.iStatus, OF_LOG_ERROR) << entry.iName;
        EXPECT_NE(entry.iProblem.find("refused the password of me@127.0.0.1:21"), std::string::npos)
            << entry.iProblem;
    }
    // The other server's report does not finish the file: it stays where it is.
    NOFLogFile& first = scanner->iLogTable().back();
    // A false result means that the after-transfer action must not run. The file is still missing
    // on one server, and trashing or moving it now would take it away before it could be sent
    // there.
    EXPECT_FALSE(first.SetStatusFromState(MTM_ROW_FINISHED, &queue));
    EXPECT_EQ(first.iStatus, OF_LOG_ERROR);
    ASSERT_EQ(notices.size(), 1u) << "one notice per server";
    EXPECT_EQ(notices[0].first, "Observed folder not uploaded");
    EXPECT_EQ(notices[0].second, first.iProblem);

    ASSERT_TRUE(folders.SaveOFolders());
    // The reference is written back unchanged although its password could not be read; an empty
    // password in its place would cut the link for good.
    EXPECT_EQ(ServerPass(ReadArchive(store.dataFile), 0, 0), reference);
    foundation::UserDefaults::Standard().SetBool("isObserverActive", false);
}

TEST(ObservedStore, ADamagedFileIsKeptAsideNotOverwritten)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // A class outside the allowed ones, a property list that is no archive.
    std::string foreign, plain;
    // Encodes without trouble, as this archive is well formed. It is the class name that makes it
    // unacceptable on loading, which separates this case from mere garbage.
    foundation::KeyedArchive::Encode(KeyedValue::MakeArray({KeyedValue::MakeObject("NSTask", {})}), foreign);
    foundation::PropertyList::Serialize(
        foundation::PropertyValue::MakeDictionary({{"a", foundation::PropertyValue::Integer(1)}}),
        foundation::PropertyList::Format::Binary, plain);
    const Case cases[] = {
        {"not a property list", "garbage\x01\x02"},
        {"a class that is not allowed", foreign},
        {"a property list that is no archive", plain},
    };
    for (const Case& c : cases) {
        ObservedStoreFiles store;
        ASSERT_TRUE(foundation::PropertyList::WriteFileAtomically(store.dataFile, c.bytes));
        RecordingQueue queue;
        NObservedFolders folders(store.Options(&queue));
        EXPECT_TRUE(folders.iFolders().empty()) << c.what;
        // Nothing was loaded, so this save writes an archive with an empty list. That is the
        // moment when the damaged file would be lost if it had not been kept under the ".bad" name
        // first.
        ASSERT_TRUE(folders.SaveOFolders()) << c.what;
        EXPECT_EQ(ReadBytes(store.dataFile + ".bad"), c.bytes) << c.what;
        EXPECT_TRUE(ReadArchive(store.dataFile).AsItems().empty()) << c.what;
    }
}

TEST(ObservedStore, TheSameFolderTwiceTurnsObservingOff)
{
    ShortDelays delays;
    ObservedStoreFiles store;
    TempDir in{"tarvo-observed-in"};
    RecordingQueue queue;
    NObservedFolders folders(store.Options(&queue));
    NObsFolder* folder = folders.AddFolder(in.path());
    folder->iServers.push_back(ObsServer(Record("127.0.0.1:21", "p"), "/"));
    folders.SetActive(true);
    EXPECT_EQ(folders.WatchedPaths(), std::vector<std::string>{in.path()});
    EXPECT_TRUE(folders.Events().isWatchingPaths());
    // AddFolder returns null for a path that is already observed, so the second record is made
    // directly and pushed into the list. It gets the same servers, so it is as complete as the
    // first.
    auto twin = NObsFolder::OFWithPath(in.path());
    twin->iServers = folder->iServers;
    folders.iFolders().push_back(std::move(twin));
    folders.UpdateFolders();
    EXPECT_FALSE(folders.CanWatchFolders());
    EXPECT_TRUE(folders.WatchedPaths().empty());
    EXPECT_FALSE(folders.Events().isWatchingPaths());
    foundation::HeadlessDispatcher dispatcher;
    // Watching stops at once in UpdateFolders, as the checks above show, but the switch itself
    // goes off later through the dispatcher, so the test has to pump for it.
    ASSERT_TRUE(PumpUntil(
        dispatcher, [&] { return !folders.IsActive(); }, 5000));
}

// The notice at start names the watched folders: none without the switch
// or without a folder that can be watched, then one, then how many.
TEST(ObservedStore, TheStartNoticeTellsHowManyFoldersAreWatched)
{
    ObservedStoreFiles store;
    TempDir first{"tarvo-observed-ensimmäinen"}, second{"tarvo-observed-toinen"};
    RecordingQueue queue;
    struct SCase {
        const char* what;
        bool on;
        const char* add; // a folder observed after the start, for the next case
        std::string notice;
    };
    const SCase cases[] = {
        {"no folder", true, "first", ""},
        {"one folder", true, "second", "One folder is observed."},
        {"two folders", true, nullptr, "2 folders are observed."},
        {"switched off", false, nullptr, ""},
    };
    // The cases depend on their order. Each one loads what the case before it saved: none, then
    // one, then two folders. The last case sees the same two folders with the switch off, so its
    // empty notice is due to the switch alone.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        foundation::UserDefaults::Standard().SetBool("isObserverActive", c.on);
        NObservedFolders folders(store.Options(&queue));
        EXPECT_EQ(folders.StartNotice(), c.notice);
        if (c.add == nullptr) continue;
        // The folder is added after the notice has been checked, so it counts from the next case
        // on, once it is saved below.
        NObsFolder* folder = folders.AddFolder(std::string(c.add) == "first" ? first.path() : second.path());
        ASSERT_NE(folder, nullptr);
        folder->iServers.push_back(ObsServer(Record("127.0.0.1:21", "p"), "/"));
        ASSERT_TRUE(folders.SaveOFolders());
    }
    foundation::UserDefaults::Standard().SetBool("isObserverActive", false);
}
} // namespace
} // namespace tarvo::test
