#pragma once
// A client under test, bound to a headless owner: the test's thread is the
// main thread, pumps the dispatcher while a command runs, collects the trace
// and answers the client's questions. Optionally starts one real FTP server
// on loopback (plain or explicit TLS with a certificate of the test CA).
//
//   FtpClientFixture f;
//   std::string why;
//   if (!f.StartPeer(FtpPeerKind::Vsftpd, nullptr, &why)) GTEST_SKIP() << why;
//   ASSERT_TRUE(f.ConnectAndLogin(false));
//   ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));       // runs the command, waits for "finished"
//   EXPECT_EQ(f.Client().iLastError, FtpNoErr);
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ECommands.h"
#include "EFtpErrors.h"
#include "EngineBridges.h"
#include "FakeFtpServer.h"
#include "FtpPeer.h"
#include "HeadlessDispatcher.h"
#include "PeerUtil.h"
#include "PortOwner.h"
#include "QuestionOwner.h"
#include "ftp/ROzoClient.h"
#include "TestCA.h"

namespace tarvo::test {

// Checks the whole command sequence the client sent: every step of the
// script was used, in order, none mismatched, and nothing came after it.
inline void ExpectWholeScript(const FakeFtpServer& fake, int waitMs = 2000)
{
    EXPECT_TRUE(fake.WaitForScriptDone(waitMs));
    const std::vector<std::string> errors = fake.Errors();
    EXPECT_TRUE(errors.empty()) << errors.front();
    const std::vector<std::string> sent = fake.Commands();
    std::string extra;
    for (size_t i = fake.StepCount(); i < sent.size(); ++i) {
        extra += "\n  ";
        for (unsigned char ch : sent[i])
            extra += (ch >= 0x20 && ch < 0x7F) ? std::string(1, static_cast<char>(ch))
                                               : "\\x" + std::to_string(ch);
    }
    EXPECT_EQ(sent.size(), fake.StepCount()) << "commands after the script:" << extra;
}

// Preferences of the engine with short connection retries.
class TestEngineProvider : public IEngineProvider {
public:
    int ConnRetry() const override { return connRetry; }
    int ConnRetryDelay() const override { return connRetryDelay; }
    bool ShowHidden() const override { return showHidden; }
    bool PreCalcSize() const override { return preCalcSize; }

    int connRetry = 1;
    int connRetryDelay = 0;
    bool showHidden = false;
    bool preCalcSize = true;
};

// One question the client put to its owner, as the owner reads it from the
// message (never from the client's fields).
struct ClientQuestion {
    EFtpErrors code = FtpNoErr;
    uint32_t buttons = 0;
    const SQuestion* question = nullptr; // valid while the answerer runs
    std::string text;                    // the text detail, "" for other kinds
    // The detail as T (null when the question carries another kind).
    template <class T> const T* Detail() const
    {
        return question != nullptr ? question->Detail<T>() : nullptr;
    }
};

// The answer to a question: the code and, for questions that take a value,
// its text.
struct ClientAnswer {
    uint32_t code = WENX_ANSWER_CANCEL;
    std::string text;
};

class ClientOwner : public QuestionOwner {
public:
    struct TraceLine {
        int style;
        std::string text;
    };

    ROzoClient* client = nullptr;
    // Answers questions; unset: every question is answered 2.
    std::function<ClientAnswer(const ClientQuestion&)> answerer;
    std::vector<ClientQuestion> questions;
    std::vector<TraceLine> trace;

protected:
    void OnTrace(int style, const char* text) override { trace.push_back({style, text}); }
    PortAnswer Answer(const SQuestion* asked, CPortComm* port) override;
};

class FtpClientFixture {
public:
    FtpClientFixture();
    ~FtpClientFixture();
    FtpClientFixture(const FtpClientFixture&) = delete;
    FtpClientFixture& operator=(const FtpClientFixture&) = delete;

    ROzoClient& Client() { return *client; }
    TestEngineProvider& Provider() { return provider; }
    ClientOwner& Owner() { return owner; }

    // Starts a server of that kind: clear text when certificate is null,
    // else explicit TLS (required) with that certificate; the test CA is
    // trusted. False with *why set when the server cannot run here or did not
    // start.
    bool StartPeer(FtpPeerKind kind, const TestCertificate* certificate, std::string* why);
    FtpPeer* Peer() { return peer.get(); }
    // "127.0.0.1:<port>" of the started server.
    std::string PeerAddress() const;

    // Starts a command with DoCommand and pumps until "finished" arrives.
    // False when the command was refused or did not finish in time.
    bool Run(ECommands code, const void* argument, double timeoutSeconds = 60);
    // Command 1 (connect) with the host and, when tls, "SSL".
    bool Connect(const std::string& host, bool tls);
    // Command 3 (login).
    bool Login(const std::string& user, const std::string& password, const std::string& account = "");
    // Connect and login to the started server with its test account; true
    // when the client is logged in afterwards.
    bool ConnectAndLogin(bool tls);

    // One command through the connection layer while the client is idle;
    // the reply code, 0 when it could not be sent or read.
    int RawCommand(const char* command, const char* argument = nullptr);

    // Delivers what is queued for the main thread.
    void Pump() { dispatcher.RunPending(); }
    bool Traced(const std::string& text);
    std::string TraceText();
    // Questions asked with that code so far.
    int QuestionCount(EFtpErrors code) const;

private:
    foundation::HeadlessDispatcher dispatcher;
    foundation::MainDispatcher* previousDispatcher = nullptr;
    TestEngineProvider provider;
    IEngineProvider* previousProvider = nullptr;
    ClientOwner owner;
    TempDir approvals{"tarvo-approvals"};
    std::unique_ptr<FtpPeer> peer;
    std::unique_ptr<ROzoClient> client;
};

} // namespace tarvo::test
