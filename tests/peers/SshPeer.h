#pragma once
// An SSH server with SFTP started on 127.0.0.1 for the SFTP tests: OpenSSH's
// sshd, or proftpd's mod_sftp (a separate SSH and SFTP implementation,
// unpacked into the peers folder by install_peers.sh).
//
// Each SshPeer runs its own server on a free port with its own configuration
// and host key, made in a temporary folder at Start; no system service is
// needed or touched. The test account (test_account.conf) logs in; its SFTP
// sessions start in RootDir(), a folder owned by the account (the same path
// on the server: no chroot). Starting needs root (the server switches to the
// account); Available() says why it cannot run here.
//
//   SshPeer peer;
//   if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
//   ASSERT_TRUE(peer.Start()) << peer.Error();
//   peer.WriteFile("a.txt", "hello");           // RootDir() + "/a.txt"
//   client connects to peer.Host(), peer.Port() as peer.User() / peer.Password()
#include <sys/types.h>

#include <string>
#include <vector>

#include "PeerUtil.h"

namespace tarvo::test {

enum class SshPeerKind { OpenSsh, Proftpd };

struct SshPeerOptions {
    // Which logins the server offers.
    bool password = true;            // "password" (through PAM)
    bool keyboardInteractive = true; // "keyboard-interactive" (PAM asks for the password)
    bool publicKey = true;           // keys listed by AuthorizeKey
    // Host key type for ssh-keygen: "ed25519", "ecdsa" or "rsa".
    std::string hostKeyType = "ed25519";
    SshPeerKind kind = SshPeerKind::OpenSsh;
    // OpenSSH only: the SFTP subsystem is this program (argument vector), a
    // stub of the tests, instead of the server's own.
    std::vector<std::string> subsystem;
};

class SshPeer {
public:
    SshPeer();
    ~SshPeer(); // Stop()
    SshPeer(const SshPeer&) = delete;
    SshPeer& operator=(const SshPeer&) = delete;

    static bool Available(std::string* why, SshPeerKind kind = SshPeerKind::OpenSsh);
    // "OpenSSH" or "proftpd".
    static const char* KindName(SshPeerKind kind);
    // The stub SFTP subsystem of the tests (tests/peers/sftpstub).
    static std::string StubProgram();

    // Makes the host key (unless one exists from an earlier Start) and starts
    // the server; waits (bounded) until it sends its version line.
    bool Start(const SshPeerOptions& options);
    // Starts again with the options of the last Start (or the defaults).
    bool Start() { return Start(SshPeerOptions(iOptions)); }
    void Stop();
    // Stops the server and throws its host key away: the next Start presents
    // a new key, as a reinstalled server would.
    void ForgetHostKey();

    const std::string& Error() const { return iError; }
    std::string Host() const { return "127.0.0.1"; }
    int Port() const { return iPort; }
    pid_t Pid() const { return iPid; } // the listening server
    SshPeerKind Kind() const { return iOptions.kind; }
    const std::string& User() const;
    const std::string& Password() const;
    const std::string& RootDir() const { return iRoot.path(); }
    std::string LogText() const;
    // "ssh-ed25519 AAAA..." of the host key in use.
    std::string HostPublicKey() const;

    // Makes a key pair (ssh-keygen -t type, the pass phrase given) in the
    // peer's folder, lets it log in, and returns the private key file's path.
    // (proftpd refuses the keys' signatures here: key logins are OpenSSH's.)
    std::string AuthorizeNewKey(const std::string& type, const std::string& passphrase);

    // Files inside RootDir(), owned by the test account.
    bool WriteFile(const std::string& relPath, const std::string& content) const;
    bool MakeDir(const std::string& relPath) const;
    std::string ReadFile(const std::string& relPath) const { return ReadTextFile(RootDir() + "/" + relPath); }

private:
    bool WriteConfig(const SshPeerOptions& options);
    bool WriteProftpdConfig(const SshPeerOptions& options);
    bool MakeHostKey(const SshPeerOptions& options);
    bool WaitForBanner();

    TempDir iWork{"tarvo-sshd"};     // config, host key, log (root only)
    TempDir iRoot{"tarvo-sftproot"}; // the account's SFTP start folder
    TempDir iKeys{"tarvo-sshkeys"};  // authorized_keys, readable by the account
    std::string iError;
    pid_t iPid = -1;
    int iPort = 0;
    int iKeyCount = 0;
    SshPeerOptions iOptions;
};

} // namespace tarvo::test
