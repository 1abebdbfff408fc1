#pragma once
// An SFTP client under test, bound to a headless owner (the test's thread is
// the main thread: it pumps the dispatcher while a command runs, collects the
// trace and answers questions), with its own known-hosts file and key store,
// and optionally an sshd on loopback.
//
//   SftpClientFixture f;
//   std::string why;
//   if (!f.StartPeer({}, &why)) GTEST_SKIP() << why;
//   ASSERT_TRUE(f.ConnectAndLogin());        // accepts the unknown host key
//   ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CPortComm.h"
#include "ECommands.h"
#include "EFtpErrors.h"
#include "EngineBridges.h"
#include "HeadlessDispatcher.h"
#include "PeerUtil.h"
#include "PortOwner.h"
#include "QuestionOwner.h"
#include "SecretStore.h"
#include "SshPeer.h"
#include "sftp/NSshKeys.h"
#include "sftp/SCFtpClient.h"

namespace tarvo::test {

struct SftpQuestion {
    EFtpErrors code = FtpNoErr;
    std::string text;
};

class SftpOwner : public QuestionOwner {
public:
    ROzoClient* client = nullptr;
    // Answers questions (code and answer text); unset: host keys 1, others 2.
    std::function<std::pair<uint32_t, std::string>(const SftpQuestion&)> answerer;
    std::vector<SftpQuestion> questions;
    std::vector<std::string> trace;

protected:
    void OnTrace(int, const char* text) override { trace.push_back(text); }
    PortAnswer Answer(const SQuestion* asked, CPortComm* port) override;
};

class SftpClientFixture {
public:
    SftpClientFixture();
    ~SftpClientFixture();
    SftpClientFixture(const SftpClientFixture&) = delete;
    SftpClientFixture& operator=(const SftpClientFixture&) = delete;

    SCFtpClient& Client() { return *client; }
    SftpOwner& Owner() { return owner; }
    SshPeer& Peer() { return *peer; }
    NSshKeys& Keys() { return *keys; }
    const std::string& KnownHostsFile() const { return knownHosts; }
    TempDir& Work() { return work; }

    bool StartPeer(const SshPeerOptions& options, std::string* why);
    std::string PeerAddress() const;
    // A fresh client (the old one disconnected), as a new window would make.
    void NewClient();

    bool Run(ECommands code, const void* argument, double timeoutSeconds = 60);
    bool Connect(const std::string& address);
    bool Login(const std::string& user, const std::string& password);
    bool ConnectAndLogin();
    // Runs body on a worker thread while the test's thread pumps.
    bool RunOnWorker(const std::function<void()>& body, double seconds = 60);

    void Pump() { dispatcher.RunPending(); }
    std::string TraceText();
    int QuestionCount(EFtpErrors code) const;
    // Names of the client's listing.
    std::vector<std::string> ListingNames();

private:
    foundation::HeadlessDispatcher dispatcher;
    foundation::MainDispatcher* previousDispatcher = nullptr;
    TempDir work{"tarvo-sftp"};
    std::string knownHosts;
    std::unique_ptr<foundation::SecretStore> secrets;
    std::unique_ptr<NSshKeys> keys;
    SftpOwner owner;
    std::unique_ptr<SshPeer> peer;
    std::unique_ptr<SCFtpClient> client;
};

// Both SFTP servers, for tests that run against each.
inline constexpr SshPeerKind kSftpServers[] = {SshPeerKind::OpenSsh, SshPeerKind::Proftpd};
// "OpenSSH" or "proftpd", the name of a test's instance.
std::string ServerKindName(const ::testing::TestParamInfo<SshPeerKind>& info);

} // namespace tarvo::test
