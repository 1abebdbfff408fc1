/*
 * Sets up a transfer queue for a test and puts the process-wide state it needs under the test's
 * control: main dispatcher, engine provider, connection limits and the files of accepted
 * certificates and host keys. Queue adds rows and starts them, then WaitFinished pumps until
 * AllFinal holds. Unless a question is held, its answer is posted through a zero timer, so it
 * arrives only while the test pumps. DownloadList and UploadList build what Queue takes: a first
 * entry for the folders and flags, then the items.
 */
#pragma once
// A transfer manager on the offscreen platform against real loopback
// servers. The test's thread is the main thread: PumpUntil delivers the
// clients' messages and Qt's timers. Questions go to TestQueueSheets, which
// the test answers.
//
//   QueueFixture f;
//   auto rows = f.queue->AddTasks(0, list, server, "/", f.local.path(), nullptr);
//   f.queue->StartAddedTasks(*rows);
//   ASSERT_TRUE(f.WaitFinished());
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CUserAnswers.h"
#include "EngineBridges.h"
#include "FileInfoClass.h"
#include "ftp/FtpTls.h"
#include "DispatcherPump.h"
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "PeerUtil.h"
#include "UserDefaults.h"
#include "services/NSheetHost.h"
#include "services/QuestionRules.h"
#include "ftp/ROzoClient.h"
#include "TransferList.h"
#include "sftp/SCFtpClient.h"
#include "transfers/NClient.h"
#include "transfers/NMTM.h"

namespace tarvo::test {

// The block runs once per process. Qt keeps references to argc and argv, so they are static, and
// the application is made with new and never deleted. If an application exists already, the block
// is skipped and the environment stays as it is.
inline void EnsureQueueApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_transfers";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
        // One data folder for the whole program: the Trash lives there.
        static TempDir home{"tarvo-queue-home"};
        setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
        setenv("XDG_CACHE_HOME", home.File("cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
    }
}

struct AskedSheet {
    std::string text;
    uint32_t buttons = 0;
};

class TestQueueSheets : public NSheetHost {
public:
    bool IsSheetShown() const override { return open > 0; }
    // The question is recorded before anything else, so a held one appears in shown too. A held
    // callback is not run here; the test calls it from held. Otherwise the code is chosen at once,
    // 1 when no answer function is set, and only its delivery waits.
    void ShowQuestion(const std::string& text, uint32_t buttons, int, std::function<void(int)> done,
                      const std::string&, const std::string&) override
    {
        shown.push_back({text, buttons});
        if (hold) {
            held.push_back(done);
            return;
        }
        const int code = answer ? answer(text, buttons) : 1;
        Later([done, code] { done(code); });
    }
    // The file-exists sheet: its question as the person reads it, answered
    // as a question is.
    void ShowFileExists(const SFileExistsAsk& ask, std::function<void(int, const std::string&)> done) override
    {
        CString name;
        ReadOverwriteRecord(&ask.record, &name, nullptr, nullptr, nullptr, nullptr, nullptr);
        const std::string text = FormatWithArguments(ask.format, PStringToUTF8(name.Get()), ask.folder);
        // Recorded before ShowQuestion runs, because the answer function may compare the text with
        // the last entry here to tell this sheet from other questions.
        existsAsked.push_back({PStringToUTF8(name.Get()), text});
        ShowQuestion(
            text, ask.buttons, 2, [done](int code) { done(code, ""); }, "", "");
    }
    void ShowValuePrompt(const std::string& prompt, bool,
                         std::function<void(int, const std::string&)> done) override
    {
        shown.push_back({prompt, 0});
        Later([done] { done(2, ""); });
    }
    void ShowLogin(const std::string&, const std::string&, const std::string& reply,
                   std::function<void(int, const std::string&, const std::string&, bool)> done) override
    {
        shown.push_back({reply, 0});
        Later([done] { done(2, "", "", false); });
    }

    std::function<int(const std::string&, uint32_t)> answer;
    bool hold = false;
    std::vector<std::function<void(int)>> held;
    std::vector<AskedSheet> shown;
    struct AskedExists {
        std::string item;
        std::string text;
    };
    std::vector<AskedExists> existsAsked; // the file-exists sheets, in order
    int open = 0;

private:
    void Later(std::function<void()> call)
    {
        ++open;
        // The count drops before the callback runs, so a callback that asks the next question does
        // not find its own sheet still shown. The timer captures this, so the object has to
        // outlive it.
        QTimer::singleShot(0, [this, call] {
            --open;
            call();
        });
    }
};

class QueueFixture {
public:
    QueueFixture()
    {
        EnsureQueueApplication();
        dispatcher.BindToCurrentThread();
        previousDispatcher = foundation::MainDispatcher::Installed();
        foundation::MainDispatcher::Install(&dispatcher);
        previousProvider = InstallEngineProvider(&provider);
        // Both stores point into the fixture's own temporary folder, so accepted certificates and
        // host keys go to files of this test alone.
        CTlsApprovals::SetStorePath(work.File("TrustedCertificates"));
        SCFtpClient::SetKnownHostsPath(work.File("known_hosts"));
        // Copied before the shared object is changed; the destructor writes the copy back.
        savedLimits = SConnectionLimits::Defaults();
        SConnectionLimits& limits = SConnectionLimits::Defaults();
        limits.replySeconds = 20;
        limits.dataSeconds = 20;
        limits.ioWaitMs = 100;
        limits.connectPollMs = 100;
        limits.sleepStepMs = 5;
        // Answers remembered "for all" by an earlier test's run.
        CUserAnswers::Shared().ClearAll();
        auto& d = foundation::UserDefaults::Standard();
        d.SetBool("notifTransfer2", false);
        d.SetBool("mtmGroupItems", true);
        // Made once the dispatcher, provider, limits and preferences are in place.
        queue = std::make_unique<NMTM>();
        queue->SetSheetHost(&sheets);
        // Host keys of the test servers are accepted.
        sheets.answer = [this](const std::string& text, uint32_t buttons) {
            // Looked up at each question, so a test can set exists after the constructor. Once
            // set, it receives the host key questions too and has to answer them.
            return exists ? exists(text, buttons) : 1;
        };
    }
    ~QueueFixture()
    {
        // The queue goes first, while its dispatcher, provider and limits are still installed; the
        // clients left pending follow, and only then are the former values put back.
        queue.reset();
        NClient::DeletePendingNow();
        SConnectionLimits::Defaults() = savedLimits;
        SCFtpClient::SetKnownHostsPath("");
        InstallEngineProvider(previousProvider);
        foundation::MainDispatcher::Install(previousDispatcher);
    }

    void Pump() { PumpOnce(dispatcher); }
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        // Qualified, because the plain name would find this member and not the free function.
        return test::PumpUntil(dispatcher, done, timeoutMs);
    }
    // Every row of the queue in a final state.
    bool AllFinal()
    {
        // An empty queue does not count as final, so WaitFinished on it runs into its timeout.
        bool final = !queue->Nodes().empty();
        for (const auto& row : queue->Nodes()) {
            final = final && IsFinalRowState(row->State());
            // Only parent rows have their children checked here; a group row is judged by its own
            // state alone.
            if (row->iItemKind == MTM_ITEM_PARENT)
                for (const auto& child : row->Children())
                    final = final && IsFinalRowState(child->State());
        }
        return final;
    }
    bool WaitFinished(int timeoutMs = 90000)
    {
        return PumpUntil([&] { return AllFinal(); }, timeoutMs);
    }
    // Queues the list and starts its rows.
    bool Queue(int kind, const CFileInfoList& list, const CServerInfo& server, const std::string& remote,
               const std::string& local)
    {
        auto rows = queue->AddTasks(kind, list, server, remote, local, nullptr);
        if (!rows || rows->empty()) return false;
        queue->StartAddedTasks(*rows);
        return true;
    }

    struct Provider : IEngineProvider {
        int ConnRetry() const override { return 1; }
        int ConnRetryDelay() const override { return 0; }
    } provider;
    TempDir work{"tarvo-queue-work"};
    TempDir local{"tarvo-queue-local"};
    foundation::HeadlessDispatcher dispatcher;
    foundation::MainDispatcher* previousDispatcher = nullptr;
    IEngineProvider* previousProvider = nullptr;
    SConnectionLimits savedLimits;
    TestQueueSheets sheets;
    std::function<int(const std::string&, uint32_t)> exists;
    std::unique_ptr<NMTM> queue;
};

// A download list: the remote folder, the local folder, then the items.
inline CFileInfoList DownloadList(const std::string& remoteFolder, const std::string& localFolder,
                                  const std::vector<std::pair<std::string, uint64_t>>& files,
                                  uint32_t bits = 0)
{
    // The base entry comes first and carries the flags in bits; the items follow from index 1.
    // Items are made as plain files, so a test that sends a folder sets WENX_ATTR_FOLDER on the
    // item itself.
    CFileInfoList list;
    auto* base = new FileInfoClass;
    base->iName = remoteFolder.c_str();
    base->SetPath(localFolder.c_str());
    base->iSize = 2; // binary
    base->iAttrib = bits;
    list.Add(base);
    for (const auto& [name, size] : files)
        list.Add(new FileInfoClass(name.c_str(), size, 0, PStringCreateWithUTF8(name), UTCDateTime{}, nullptr,
                                   nullptr));
    return list;
}

// An upload list: the remote folder, then the local files.
inline CFileInfoList UploadList(const std::string& remoteFolder, const std::string& localFolder,
                                const std::vector<std::pair<std::string, uint64_t>>& files, uint32_t bits = 0)
{
    CFileInfoList list;
    auto* base = new FileInfoClass;
    base->iName = remoteFolder.c_str();
    base->SetPath(localFolder.c_str());
    base->iSize = 2;
    // The bit is added to the caller's, so WENX_LIST_MOVE, for example, stays set.
    base->iAttrib = bits | WENX_LIST_TARGET_FOLDER;
    list.Add(base);
    for (const auto& [name, size] : files) {
        // An upload item gets its full local path besides its name: the folder "/tmp/x" and
        // "a.txt" give "/tmp/x/a.txt".
        const std::string path = localFolder + "/" + name;
        auto* item = new FileInfoClass(path.c_str(), name.c_str(), size, 0, UTCDateTime{}, "-rw-r--r--", 0);
        item->SetDisplayName(PStringCreateWithUTF8(name));
        list.Add(item);
    }
    return list;
}

} // namespace tarvo::test
