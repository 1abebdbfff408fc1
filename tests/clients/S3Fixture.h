#pragma once
// An S3 client under test, driven by commands as the windows drive it: the
// test's thread is the main thread and pumps the dispatcher while a command
// runs; the owner collects the trace and answers the client's questions
// (WENX_ANSWER_REPLACE unless an answerer is set).
//
//   S3Fixture f;
//   ASSERT_TRUE(f.ConnectAndLogin(moto));
//   ASSERT_TRUE(f.Run(WENX_CMD_CWD, "/bucket"));
//   ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
//   EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CServerInfo.h"
#include "ECommands.h"
#include "EFtpErrors.h"
#include "EngineBridges.h"
#include "HeadlessDispatcher.h"
#include "QuestionOwner.h"
#include "s3/CAmazonS3.h"

namespace tarvo::test {

class MotoPeer;

struct S3Question {
    EFtpErrors code = FtpNoErr;
    uint32_t buttons = 0;
};

class S3Owner : public QuestionOwner {
public:
    std::function<uint32_t(const S3Question&)> answerer;
    std::vector<S3Question> questions;
    std::vector<std::string> trace;

protected:
    void OnTrace(int, const char* text) override { trace.emplace_back(text); }
    PortAnswer Answer(const SQuestion* asked, CPortComm* port) override;
};

class S3Fixture {
public:
    S3Fixture();
    ~S3Fixture();
    S3Fixture(const S3Fixture&) = delete;
    S3Fixture& operator=(const S3Fixture&) = delete;

    CAmazonS3& Client() { return *client; }
    S3Owner& Owner() { return owner; }
    // The record the client is made for (its address and name encoding);
    // set before ConnectAndLogin.
    CServerInfo record;

    bool Run(ECommands code, const void* argument, double timeoutSeconds = 60);
    bool ConnectAndLogin(const MotoPeer& peer);
    std::string TraceText();
    std::vector<S3Question> Questions(EFtpErrors code) const;
    // The names of the client's listing as shown (display names, UTF-8),
    // sorted, without "..".
    std::vector<std::string> ListingNames();

private:
    foundation::HeadlessDispatcher dispatcher;
    foundation::MainDispatcher* previousDispatcher = nullptr;
    IEngineProvider provider;
    IEngineProvider* previousProvider = nullptr;
    S3Owner owner;
    std::unique_ptr<CAmazonS3> client;
};

} // namespace tarvo::test
