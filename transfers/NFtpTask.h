#pragma once
// A task runner: runs one protocol-client command for its owner. Before the
// command it borrows a client from the owner's pool, binds the client's
// message port to itself, starts the command on the client's worker, turns
// the port's messages into calls on the owner, and when the command has
// ended gives the client back to the pool, or has it dropped after a broken
// connection. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "CServerInfo.h"
#include "PortOwner.h"

namespace tarvo::foundation {
class PropertyValue;
}

class CPortComm;
class NClient;
class NClientManager;
class NFtpTask;
class NMTMRow;
struct SQuestion;

// The owner of tasks.
class NFtpTaskDelegate {
public:
    virtual ~NFtpTaskDelegate() = default;
    virtual NClientManager* CM() = 0;
    // The command ended (or no client could be had).
    virtual void FtpTask_CommandFinished(int32_t code, NFtpTask* task) = 0;
    // Port messages 5 to 8.
    virtual void FtpTask_Progress(const SPortProgress& progress, NFtpTask* task, uint32_t id) = 0;
    // Port message 12: progress of an item whose size is unknown.
    virtual void FtpTask_ProgressTO(NFtpTask* task) = 0;
    // A question (with its port, which the owner answers exactly once), or
    // with code 56 and no port the name of the item in work.
    virtual void FtpTask_WFRMessage(const SQuestion* question, const std::string& text, NFtpTask* task,
                                    int32_t code, uint32_t buttons, CPortComm* port) = 0;
    // A trace line, or with no line an error code.
    virtual void FtpTask_Trace(const SPortTrace* line, int32_t code, NFtpTask* task) = 0;
};

class NFtpTask : public CPortTarget, public CPortOwner {
public:
    NFtpTask() = default;
    // Hears every transfer that starts (true) or ends (false), on the task's
    // thread; the application controller installs its count at start-up.
    // None by default.
    using TransferListener = void (*)(bool started);
    static void SetTransferListener(TransferListener listener);
    // Leaves the live owners: messages still on their way are dropped. A held
    // client is not given back here; the owner does that first (SetServerInfo
    // with no record, or the finish).
    ~NFtpTask() override;
    NFtpTask(const NFtpTask&) = delete;
    NFtpTask& operator=(const NFtpTask&) = delete;

    void SetDelegate(NFtpTaskDelegate* delegate) { iDelegate = delegate; }
    void SetInfo(NMTMRow* row) { iInfo = row; }
    NMTMRow* Info() const { return iInfo; }
    // A task of no queue row keeps a local path instead (a preview's copy).
    void SetInfoPath(const std::string& path) { iInfoPath = path; }
    const std::string& InfoPath() const { return iInfoPath; }
    const std::string& FName() const { return iFName; }
    const CServerInfo* ServerInfo() const { return iServerInfo.get(); }
    // Gives a held client back, then keeps a copy of the record (none: only
    // the hand-back).
    void SetServerInfo(const CServerInfo* record);
    const CFileInfoList* LastParam4() const { return &iLastParam4; }
    // The host and user names of the client that ran the last command, as
    // the offline listing cache keys them.
    const std::string& LastHost() const { return iLastHost; }
    const std::string& LastUser() const { return iLastUser; }
    // The information answer (commands 43 and 44) of the client that ran
    // the last command; none when it gave none.
    const std::shared_ptr<tarvo::foundation::PropertyValue>& LastInfoData() const { return iLastInfoData; }

    // Borrows a client and starts the command (41 download, 42 upload, 24
    // resume, 43 and 44 information) with the list; true when it started.
    bool BeginAsyncCommand(int32_t command, const CFileInfoList* list);
    // The same, started once the task is idle: while a command still runs
    // or is being aborted, the start is tried again every 0.5 s, a later
    // request replacing a waiting one. The record and the information path
    // become the task's when it starts.
    void BeginThreadAsyncCommand(int32_t command, const CFileInfoList& list, const CServerInfo& server,
                                 const std::string& infoPath);
    bool IsStartWaiting() const { return iWaitingStart != nullptr; }
    // The information path of the start that waits (empty: none).
    std::string WaitingInfoPath() const { return iWaitingStart ? iWaitingStart->infoPath : std::string(); }
    bool CreateClient();
    // Cancels a waiting start; true when nothing had to be stopped, false
    // when an abort was started.
    bool AbortCurrentCommand();
    bool IsStillAborting() const;
    // Closes the held client's connection (a cancelling row cut off).
    void Disconnect();
    // The owner goes: a waiting start is forgotten, and a held client is
    // stopped and dropped from the pool without a finish.
    void DropClient();

    void CocoaResponseHandler(const CPortMessage& message) override;
    // The command that finished last (iAsyncCommand is 0 by its finish).
    int32_t LastCommand() const { return iLastCommand; }

    NClient* iClient = nullptr;
    bool iLogin5 = false;
    int32_t iAsyncCommand = 0;

private:
    void Finish();
    void AssignDownloadedFileName(const CFileInfoList* list);
    void TryWaitingStart();

    struct SWaitingStart {
        int32_t command = 0;
        CFileInfoList list;
        CServerInfo server;
        std::string infoPath;
    };

    NFtpTaskDelegate* iDelegate = nullptr;
    NMTMRow* iInfo = nullptr;
    int32_t iLastCommand = 0;
    std::string iFName;
    std::unique_ptr<CServerInfo> iServerInfo;
    CFileInfoList iLastParam4;
    std::string iLastHost, iLastUser;
    std::string iInfoPath;
    std::shared_ptr<tarvo::foundation::PropertyValue> iLastInfoData;
    std::unique_ptr<SWaitingStart> iWaitingStart;
};
