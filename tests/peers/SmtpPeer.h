#pragma once
// A mail relay on 127.0.0.1 for the tests: aiosmtpd run by Debian's python3,
// delivering into a Maildir of its own that the tests read back. With a
// certificate it offers STARTTLS and refuses mail before it; without one it
// speaks in the clear only. The rejecting handler (smtp_handlers.py beside
// this file) answers 554 after the message's final "."; the login handler
// delivers only after AUTH PLAIN with the peer's user and password.
//
//   SmtpPeer relay;
//   ASSERT_TRUE(relay.Start({.certFile = ca.Good().chainFile, .keyFile = ca.Good().keyFile}))
//       << relay.Error();
//   ... mail to 127.0.0.1:relay.Port() ...
//   std::vector<std::string> mail = relay.Messages();

#include <sys/types.h>

#include <string>
#include <vector>

#include "PeerUtil.h"

namespace tarvo::test {

struct SmtpPeerOptions {
    std::string certFile; // STARTTLS with this chain and key; empty: clear text only
    std::string keyFile;
    bool rejectData = false; // 554 after the final "."
    bool login = false;      // mail only after AUTH PLAIN as kUser with kPassword
};

class SmtpPeer {
public:
    static constexpr const char* kUser = "reporter";
    static constexpr const char* kPassword = "Relay-pass-1";

    SmtpPeer() = default;
    ~SmtpPeer(); // Stop()
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    static bool Available(std::string* why);
    // Starts the relay and waits (bounded) until it listens.
    bool Start(const SmtpPeerOptions& options = {});
    void Stop();

    int Port() const { return port_; }
    const std::string& Error() const { return error_; }
    std::string LogText() const { return ReadTextFile(work_.File("output.log")); }
    // The delivered messages as stored, oldest first.
    std::vector<std::string> Messages() const;

private:
    bool SpawnOnFreePort(const SmtpPeerOptions& options, bool* died);
    TempDir work_{"tarvo-smtp"};
    std::string error_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace tarvo::test
