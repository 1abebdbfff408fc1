#pragma once
// A cloud client under test, bound to a headless owner: the test's thread
// is the main thread and pumps the dispatcher while a command runs, collects
// the trace and answers the client's questions (1 unless an answerer is
// set; the answerer of a sign-in question answers on the port itself, later,
// by returning kAnswerLater and calling Answer).
//
//   CloudFixture f(std::make_unique<CDropboxClient>());
//   ASSERT_TRUE(f.Run(WENX_CMD_CONNECT, connectArguments));
//   EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CPortComm.h"
#include "ECommands.h"
#include "EFtpErrors.h"
#include "EngineBridges.h"
#include "EngineQuestion.h"
#include "HeadlessDispatcher.h"
#include "PeerUtil.h"
#include "PortOwner.h"
#include "QuestionOwner.h"
#include "SecretStore.h"
#include "cloud/CBaseClient.h"

namespace tarvo::test {

struct CloudQuestion {
    EFtpErrors code = FtpNoErr;
    uint32_t buttons = 0;
    std::string text;
    NBaseClient* partner = nullptr;
};

constexpr uint32_t kAnswerLater = 0xFFFFFFFF;

class CloudOwner : public QuestionOwner {
public:
    std::function<uint32_t(const CloudQuestion&, CPortComm* port)> answerer;
    std::vector<CloudQuestion> questions;
    std::vector<std::string> trace;

protected:
    void OnTrace(int, const char* text) override { trace.emplace_back(text); }
    PortAnswer Answer(const SQuestion* asked, CPortComm* port) override;
};

class CloudFixture {
public:
    explicit CloudFixture(std::unique_ptr<CBaseClient> client);
    ~CloudFixture();
    CloudFixture(const CloudFixture&) = delete;
    CloudFixture& operator=(const CloudFixture&) = delete;

    CBaseClient& Client() { return *client; }
    CloudOwner& Owner() { return owner; }
    foundation::HeadlessDispatcher& Dispatcher() { return dispatcher; }
    foundation::SecretStore& Secrets() { return *secrets; }
    bool Run(ECommands code, const void* argument, double timeoutSeconds = 30);
    // Starts a command and returns at once (the test pumps and stops it).
    bool Start(ECommands code, const void* argument);
    // Pumps until the command started last has finished (false on time-out).
    bool WaitFinished(int before, double timeoutSeconds);
    bool RunList(ECommands code, const std::vector<FileInfoClass>& entries, double timeoutSeconds = 30);
    std::string TraceText();
    bool TraceHas(const std::string& text);
    int QuestionCount(EFtpErrors code) const;
    std::vector<std::string> ListingNames();
    void Pump() { dispatcher.RunPending(); }
    const std::string& Folder() const { return temp.path(); }

private:
    foundation::HeadlessDispatcher dispatcher;
    foundation::MainDispatcher* previousDispatcher = nullptr;
    IEngineProvider provider;
    IEngineProvider* previousProvider = nullptr;
    CloudOwner owner;
    TempDir temp{"tarvo-cloud"};
    std::unique_ptr<foundation::SecretStore> secrets;
    std::unique_ptr<CBaseClient> client;
};

// An entry of a command list (name, folder or file).
FileInfoClass ListEntry(const std::string& name, bool folder = false, uint64_t size = 0);
std::string EntryName(const FileInfoClass* entry);

} // namespace tarvo::test
