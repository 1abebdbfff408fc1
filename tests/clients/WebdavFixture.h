#pragma once
// A WebDAV client under test, bound to a headless owner: the test's thread is
// the main thread and pumps the dispatcher while a command runs, collects the
// trace and answers the client's questions (1 unless an answerer is set).
//
//   WebdavFixture f;
//   ASSERT_TRUE(f.Connect(peer.Url()));
//   ASSERT_TRUE(f.Login(peer.User(), peer.Password()));
//   ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
//   EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ECommands.h"
#include "EFtpErrors.h"
#include "EngineBridges.h"
#include "HeadlessDispatcher.h"
#include "PeerUtil.h"
#include "PortOwner.h"
#include "QuestionOwner.h"
#include "webdav/WebDav.h"

namespace tarvo::test {

struct DavQuestion {
    EFtpErrors code = FtpNoErr;
    uint32_t buttons = 0;
    std::string text;               // the detail read as a C string, for text questions
    std::vector<std::string> paths; // the entries' paths, for a list (the removal after a move)
};

class DavOwner : public QuestionOwner {
public:
    WebDav* client = nullptr;
    std::function<uint32_t(const DavQuestion&)> answerer;
    std::vector<DavQuestion> questions;
    std::vector<std::string> trace;
    // The progress reports as they came: message id and report.
    std::vector<std::pair<uint32_t, SPortProgress>> progress;

    void CocoaResponseHandler(const CPortMessage& message) override
    {
        if (const SPortProgress* report = message.Get<SPortProgress>())
            progress.emplace_back(message.id, *report);
        QuestionOwner::CocoaResponseHandler(message);
    }

protected:
    void OnTrace(int, const char* text) override { trace.emplace_back(text); }
    PortAnswer Answer(const SQuestion* asked, CPortComm* port) override;
};

class WebdavFixture {
public:
    WebdavFixture();
    ~WebdavFixture();
    WebdavFixture(const WebdavFixture&) = delete;
    WebdavFixture& operator=(const WebdavFixture&) = delete;

    WebDav& Client() { return *client; }
    DavOwner& Owner() { return owner; }
    bool Run(ECommands code, const void* argument, double timeoutSeconds = 60);
    bool Connect(const std::string& address);
    bool Login(const std::string& user, const std::string& password);
    // Runs body on a worker of the client's own kind of thread and waits.
    bool RunList(ECommands code, const std::vector<FileInfoClass>& entries);
    std::string TraceText();
    int QuestionCount(EFtpErrors code) const;
    // The names of the client's listing, sorted, without "..".
    std::vector<std::string> ListingNames();
    void Pump() { dispatcher.RunPending(); }

private:
    foundation::HeadlessDispatcher dispatcher;
    foundation::MainDispatcher* previousDispatcher = nullptr;
    IEngineProvider provider;
    IEngineProvider* previousProvider = nullptr;
    DavOwner owner;
    TempDir approvals{"tarvo-dav-approvals"};
    std::unique_ptr<WebDav> client;
};

} // namespace tarvo::test
