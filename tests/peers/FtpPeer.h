#pragma once
// Real FTP servers started on 127.0.0.1 for the tests: vsftpd, proftpd and pure-ftpd.
//
// Each FtpPeer runs its own server process on a free port, with its own temporary
// folders, passive port range, pid and scoreboard files, so tests may run in parallel.
// The test account (test_account.conf, created by install_peers.sh) logs in with its
// password; the server shows it the folder RootDir() as "/" (chroot). The destructor
// stops the server by its process id. Starting a server needs root (password logins
// and chroot); Available() says why a server cannot run, for GTEST_SKIP.
//
//   FtpPeer peer(FtpPeerKind::Vsftpd);
//   if (!FtpPeer::Available(peer.kind(), &why)) GTEST_SKIP() << why;
//   ASSERT_TRUE(peer.Start()) << peer.Error();
//   peer.WriteFile("a.txt", "hello");             // appears as /a.txt
//   client.Connect(peer.Host(), peer.Port(), peer.User(), peer.Password());

#include <sys/types.h>

#include <string>
#include <vector>

#include "PeerUtil.h"

namespace tarvo::test {

enum class FtpPeerKind { Vsftpd, Proftpd, PureFtpd };

struct FtpPeerOptions {
    // Offer explicit TLS (AUTH TLS) with this certificate (PEM, may hold the chain) and key.
    bool explicitTls = false;
    std::string certFile;
    std::string keyFile;
    // With explicitTls: refuse login and data transfers in clear text.
    bool requireTls = true;
    // With explicitTls: the server (vsftpd, proftpd) requires the data connection to
    // resume the control connection's TLS session, as they do by default when deployed.
    bool requireSessionReuse = false;
    // Number of passive data ports reserved for this server.
    int passivePortCount = 10;
    // vsftpd: every command the clients send is written to its log (LogText).
    bool logCommands = false;
    // vsftpd: the most bytes per second one transfer may move (0: no limit).
    int maxRate = 0;
};

class FtpPeer {
public:
    explicit FtpPeer(FtpPeerKind kind);
    ~FtpPeer(); // Stop()
    FtpPeer(const FtpPeer&) = delete;
    FtpPeer& operator=(const FtpPeer&) = delete;

    // "vsftpd", "proftpd" or "pure-ftpd".
    static const char* KindName(FtpPeerKind kind);
    // True when the server program and the test account exist; otherwise `why` says what is
    // missing (use it for GTEST_SKIP).
    static bool Available(FtpPeerKind kind, std::string* why);

    // Starts the server and waits (polling, bounded) until its greeting can be read.
    // False with Error() set when it could not start.
    bool Start(const FtpPeerOptions& options = {});
    // Stops the server (all its processes) by its pid; safe to call twice.
    void Stop();
    bool Running() const { return pid_ > 0; }

    FtpPeerKind kind() const { return kind_; }
    const std::string& Error() const { return error_; }
    std::string Host() const { return "127.0.0.1"; }
    int Port() const { return port_; }
    const std::string& User() const;
    const std::string& Password() const;
    // Local path of the folder the server shows as "/"; owned by the test account.
    const std::string& RootDir() const { return root_.path(); }
    int PassivePortLow() const { return pasvLow_; }
    int PassivePortHigh() const { return pasvHigh_; }
    pid_t Pid() const { return pid_; }
    // The server's own log output, for failure messages.
    std::string LogText() const;

    // Files inside RootDir(), owned by the test account (relPath has no leading "/").
    bool WriteFile(const std::string& relPath, const std::string& content) const;
    bool MakeDir(const std::string& relPath) const;
    std::string ReadFile(const std::string& relPath) const { return ReadTextFile(RootDir() + "/" + relPath); }

private:
    bool WriteConfig(const FtpPeerOptions& options, std::vector<std::string>* argv);
    bool WaitForGreeting();

    FtpPeerKind kind_;
    TempDir work_{"tarvo-peer"}; // config, pid, scoreboard and log files (root only)
    TempDir root_{"tarvo-root"}; // the account's FTP root
    std::string error_;
    pid_t pid_ = -1;
    int port_ = 0;
    int pasvLow_ = 0;
    int pasvHigh_ = 0;
};

} // namespace tarvo::test
