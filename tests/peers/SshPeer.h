#pragma once
// OpenSSH's sshd started on 127.0.0.1 for the SFTP tests.
//
// Each SshPeer runs its own sshd on a free port with its own configuration and
// host key, made in a temporary folder at Start; no system sshd is needed or
// touched. The test account (test_account.conf) logs in; its SFTP sessions
// start in RootDir(), a folder owned by the account. Starting needs root
// (sshd switches to the account); Available() says why it cannot run here.
//
//   SshPeer peer;
//   if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
//   ASSERT_TRUE(peer.Start()) << peer.Error();
//   peer.WriteFile("a.txt", "hello");           // RootDir() + "/a.txt"
//   client connects to peer.Host(), peer.Port() as peer.User() / peer.Password()
#include <sys/types.h>

#include <string>

#include "PeerUtil.h"

namespace tarvo::test {

struct SshPeerOptions {
    // Which logins the server offers.
    bool password = true;            // "password" (through PAM)
    bool keyboardInteractive = true; // "keyboard-interactive" (PAM asks for the password)
    bool publicKey = true;           // keys listed by AuthorizeKey
    // Host key type for ssh-keygen: "ed25519", "ecdsa" or "rsa".
    std::string hostKeyType = "ed25519";
};

class SshPeer {
public:
    SshPeer();
    ~SshPeer(); // Stop()
    SshPeer(const SshPeer&) = delete;
    SshPeer& operator=(const SshPeer&) = delete;

    static bool Available(std::string* why);

    // Makes the host key (unless one exists from an earlier Start) and starts
    // sshd; waits (bounded) until it sends its version line.
    bool Start(const SshPeerOptions& options = {});
    void Stop();
    // Stops the server and throws its host key away: the next Start presents
    // a new key, as a reinstalled server would.
    void ForgetHostKey();

    const std::string& Error() const { return iError; }
    std::string Host() const { return "127.0.0.1"; }
    int Port() const { return iPort; }
    pid_t Pid() const { return iPid; } // the listening sshd
    const std::string& User() const;
    const std::string& Password() const;
    const std::string& RootDir() const { return iRoot.path(); }
    std::string LogText() const;
    // "ssh-ed25519 AAAA..." of the host key in use.
    std::string HostPublicKey() const;

    // Makes a key pair (ssh-keygen -t type, the pass phrase given) in the
    // peer's folder, lets it log in, and returns the private key file's path.
    std::string AuthorizeNewKey(const std::string& type, const std::string& passphrase);

    // Files inside RootDir(), owned by the test account.
    bool WriteFile(const std::string& relPath, const std::string& content) const;
    bool MakeDir(const std::string& relPath) const;
    std::string ReadFile(const std::string& relPath) const { return ReadTextFile(RootDir() + "/" + relPath); }

private:
    bool WriteConfig(const SshPeerOptions& options);

    TempDir iWork{"tarvo-sshd"};     // config, host key, log (root only)
    TempDir iRoot{"tarvo-sftproot"}; // the account's SFTP start folder
    TempDir iKeys{"tarvo-sshkeys"};  // authorized_keys, readable by the account
    std::string iError;
    pid_t iPid = -1;
    int iPort = 0;
    int iKeyCount = 0;
};

} // namespace tarvo::test
