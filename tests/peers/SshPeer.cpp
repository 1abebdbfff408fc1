/*
 * Runs a private SSH server, sshd or proftpd, as a child process on a loopback port. Start checks
 * the prerequisites and makes a host key if there is none. It then picks a port, writes a
 * configuration for it, spawns the server and waits for its version line, with a new port for each
 * further attempt. The port has to be known before a configuration is written, and the process id
 * before the wait. Stop ends the process only, so the host key and the authorized keys carry over
 * to the next Start.
 */
#include "SshPeer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tarvo::test {

namespace {

const char* kSshd = "/usr/sbin/sshd";

std::string ProftpdProgram()
{
    return PeersDir() + "/usr/sbin/proftpd";
}

std::string ProftpdModules()
{
    return PeersDir() + "/usr/lib/proftpd";
}

// One word of a command line for the account's shell.
std::string ShellQuoted(const std::string& word)
{
    // Inside single quotes the shell takes every character literally except the quote itself, so
    // each quote closes the string, adds an escaped one and opens it again: it's becomes
    // 'it'\''s'. An empty word becomes '' and still counts as an argument.
    std::string out = "'";
    for (const char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool ChownToAccount(const std::string& path)
{
    const TestAccount& account = GetTestAccount();
    return chown(path.c_str(), account.uid, account.gid) == 0;
}

} // namespace

SshPeer::SshPeer()
{
    // Sessions run as the test account, so it has to own its start folder and be able to pass into
    // the keys folder. iWork gets no such treatment, because it holds the private host key.
    if (iRoot.ok()) {
        ChownToAccount(iRoot.path());
        chmod(iRoot.path().c_str(), 0755);
    }
    if (iKeys.ok()) {
        ChownToAccount(iKeys.path());
        chmod(iKeys.path().c_str(), 0755);
    }
}

SshPeer::~SshPeer()
{
    Stop();
}

// Checks run in order and the first failure decides the message. why is written only on failure
// and must not be null.
bool SshPeer::Available(std::string* why, SshPeerKind kind)
{
    if (kind == SshPeerKind::OpenSsh && access(kSshd, X_OK) != 0) {
        *why = "sshd is not installed (openssh-server)";
        return false;
    }
    // The configuration loads mod_sftp as a shared module, so the program alone is not enough.
    if (kind == SshPeerKind::Proftpd && (access(ProftpdProgram().c_str(), X_OK) != 0 ||
                                         access((ProftpdModules() + "/mod_sftp.so").c_str(), R_OK) != 0)) {
        *why =
            "proftpd with mod_sftp is not unpacked in " + PeersDir() + " (run tests/peers/install_peers.sh)";
        return false;
    }
    if (FindProgram("ssh-keygen").empty()) {
        *why = "ssh-keygen is not installed";
        return false;
    }
    if (geteuid() != 0) {
        *why = "sshd needs root to log the test account in";
        return false;
    }
    if (!GetTestAccount().valid) {
        *why = "the test account does not exist (run tests/peers/install_peers.sh)";
        return false;
    }
    return true;
}

const char* SshPeer::KindName(SshPeerKind kind)
{
    return kind == SshPeerKind::Proftpd ? "proftpd" : "OpenSSH";
}

// The path is fixed at build time by TARVO_SFTP_STUB; without that macro the result is empty, and
// there is no program to put into SshPeerOptions::subsystem.
std::string SshPeer::StubProgram()
{
#ifdef TARVO_SFTP_STUB
    return TARVO_SFTP_STUB;
#else
    return {};
#endif
}

const std::string& SshPeer::User() const
{
    return GetTestAccount().user;
}

const std::string& SshPeer::Password() const
{
    return GetTestAccount().password;
}

std::string SshPeer::LogText() const
{
    // For either kind sshd.log holds the output of the spawned process. With proftpd its SystemLog
    // and SFTPLog are added, since it reports most there.
    if (iOptions.kind == SshPeerKind::OpenSsh) return ReadTextFile(iWork.File("sshd.log"));
    std::string text;
    for (const char* name : {"sshd.log", "proftpd.log", "sftp.log"})
        text += ReadTextFile(iWork.File(name));
    return text;
}

std::string SshPeer::HostPublicKey() const
{
    std::string text = ReadTextFile(iWork.File("host_key.pub"));
    // ssh-keygen ends the file with a newline, which would spoil a comparison with a key received
    // by a client. The empty test comes first because back() needs at least one character.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

bool SshPeer::WriteConfig(const SshPeerOptions& options)
{
    std::string methods;
    std::ostringstream c;
    // StrictModes no keeps sshd from refusing authorized_keys over the owner or mode of the
    // folders above it. MaxAuthTries 20 leaves room for many login attempts on one connection.
    // UsePAM serves the password and the keyboard-interactive logins.
    c << "Port " << iPort << "\nListenAddress 127.0.0.1\n"
      << "HostKey " << iWork.File("host_key") << "\n"
      << "PidFile " << iWork.File("sshd.pid") << "\n"
      << "AllowUsers " << User() << "\n"
      << "UsePAM yes\nStrictModes no\nPermitRootLogin no\n"
      << "PasswordAuthentication " << (options.password ? "yes" : "no") << "\n"
      << "KbdInteractiveAuthentication " << (options.keyboardInteractive ? "yes" : "no") << "\n"
      << "PubkeyAuthentication " << (options.publicKey ? "yes" : "no") << "\n"
      << "AuthorizedKeysFile " << iKeys.File("authorized_keys") << "\n"
      << "AuthorizedKeysCommand none\nAuthorizedPrincipalsFile none\n"
      << "MaxAuthTries 20\nMaxStartups 50\nLoginGraceTime 60\n"
      << "UseDNS no\nPrintMotd no\nX11Forwarding no\nAllowTcpForwarding no\nAllowAgentForwarding no\n"
      << "PermitTTY no\nLogLevel VERBOSE\n"
      << "Subsystem sftp internal-sftp -d " << iRoot.path() << "\n";
    // ForceCommand replaces whatever the client asks for, the sftp subsystem included, so this
    // line and not the Subsystem line decides what a session runs.
    if (options.subsystem.empty()) {
        c << "ForceCommand internal-sftp -d " << iRoot.path() << "\n";
    } else {
        // sshd hands the command to the account's shell as one string, so each word is quoted to
        // survive the splitting: the words /x/stub and "a b" become '/x/stub' 'a b'.
        std::string command;
        for (const std::string& word : options.subsystem)
            command += (command.empty() ? "" : " ") + ShellQuoted(word);
        c << "ForceCommand " << command << "\n";
    }
    return WriteTextFile(iWork.File("sshd_config"), c.str(), 0600);
}

bool SshPeer::WriteProftpdConfig(const SshPeerOptions& options)
{
    std::string methods;
    if (options.publicKey) methods += " publickey";
    if (options.password) methods += " password";
    if (options.keyboardInteractive) methods += " keyboard-interactive";
    const std::string& user = User();
    std::ostringstream c;
    // User and Group take the same name, so the account needs a group called like itself. The
    // asterisk in AuthOrder makes PAM's answer final. The LoadModule lines must come before the
    // IfModule block, which proftpd skips while mod_sftp is not loaded.
    c << "ServerType standalone\nServerName \"Tarvo test\"\nDefaultServer on\n"
      << "Port " << iPort << "\nDefaultAddress 127.0.0.1\nSocketBindTight on\nUseIPv6 off\n"
      << "User " << user << "\nGroup " << user << "\n"
      << "ScoreboardFile " << iWork.File("proftpd.scoreboard") << "\nPidFile " << iWork.File("proftpd.pid")
      << "\n"
      << "DelayTable none\nRequireValidShell off\nWtmpLog off\nUseReverseDNS off\nTransferLog none\n"
      << "SystemLog " << iWork.File("proftpd.log") << "\n"
      << "AuthOrder mod_auth_pam.c* mod_auth_unix.c\nMaxInstances 64\nUmask 022\n"
      << "DefaultChdir " << iRoot.path() << "\n"
      << "<Directory />\n  AllowOverwrite on\n</Directory>\n"
      << "ModulePath " << ProftpdModules() << "\nLoadModule mod_sftp.c\nLoadModule mod_sftp_pam.c\n"
      << "<IfModule mod_sftp.c>\n  SFTPEngine on\n  SFTPLog " << iWork.File("sftp.log") << "\n"
      << "  SFTPHostKey " << iWork.File("host_key") << "\n"
      << "  SFTPAuthMethods" << methods << "\n"
      << "  SFTPAuthorizedUserKeys file:" << iKeys.File("authorized_keys") << "\n"
      << "  SFTPKeyBlacklist none\n  SFTPCompression off\n  SFTPPAMServiceName sshd\n"
      << "</IfModule>\n";
    return WriteTextFile(iWork.File("proftpd.conf"), c.str(), 0600);
}

bool SshPeer::MakeHostKey(const SshPeerOptions& options)
{
    // An existing key is kept whatever type the options name: after a Start with ed25519, a Start
    // with "rsa" still presents the ed25519 key until ForgetHostKey is called.
    if (access(iWork.File("host_key").c_str(), R_OK) == 0) return true;
    std::vector<std::string> argv = {FindProgram("ssh-keygen"), "-q", "-t", options.hostKeyType, "-N", ""};
    // mod_sftp reads RSA and ECDSA host keys in the PEM form only.
    if (options.kind == SshPeerKind::Proftpd && options.hostKeyType != "ed25519")
        argv.insert(argv.end(), {"-m", "PEM"});
    argv.insert(argv.end(), {"-f", iWork.File("host_key")});
    std::string out;
    int code = -1;
    if (!RunProgram(argv, "", &out, &code) || code != 0) {
        iError = "ssh-keygen failed: " + out;
        return false;
    }
    return true;
}

// True means that the wait is over, not that the server is up: a process that has died also ends
// it, so that Start need not sit out the 10 seconds. Start therefore checks ProcessAlive again.
bool SshPeer::WaitForBanner()
{
    return WaitUntil(
        [&] {
            if (!ProcessAlive(iPid)) return true;
            // The port must be held by this very process; otherwise another program that took it
            // in the meantime could answer in its place.
            if (!ProcessListensOn(iPid, iPort)) return false;
            const int fd = ConnectLoopback(iPort, 1000);
            if (fd < 0) return false;
            std::string banner;
            char ch = 0;
            timeval tv{2, 0};
            // Without a receive timeout a server that accepts but stays silent would block read,
            // and the limit of WaitUntil would never be looked at.
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            // Reads byte by byte up to the newline. 255 is the longest version line the SSH
            // protocol allows, so other output cannot keep the loop going.
            while (banner.size() < 255 && read(fd, &ch, 1) == 1 && ch != '\n')
                banner += ch;
            close(fd);
            // rfind with position 0 tests the beginning only: "SSH-2.0-x" passes, "x SSH-2.0-"
            // does not.
            return banner.rfind("SSH-2.0-", 0) == 0;
        },
        10000);
}

bool SshPeer::Start(const SshPeerOptions& options)
{
    iError.clear();
    // Stored before the checks, so Kind(), LogText() and a later Start() without arguments follow
    // these options even if this start fails.
    iOptions = options;
    std::string why;
    if (!Available(&why, options.kind)) {
        iError = why;
        return false;
    }
    if (!iWork.ok() || !iRoot.ok() || !iKeys.ok()) {
        iError = "temporary folders could not be made";
        return false;
    }
    // sshd insists on its privilege-separation folder.
    mkdir("/run/sshd", 0755);
    if (!MakeHostKey(options)) return false;
    const bool proftpd = options.kind == SshPeerKind::Proftpd;
    // mod_sftp wants the keys file when it offers key logins.
    if (proftpd && access(iKeys.File("authorized_keys").c_str(), R_OK) != 0)
        WriteTextFile(iKeys.File("authorized_keys"), "", 0644);
    // Another process can take the port between FreePort and the server's bind, so a server that
    // does not come up is tried again on a new port, with the configuration rewritten to match. A
    // missing port, an unwritten file or a failed spawn ends Start at once.
    for (int attempt = 0; attempt < kPeerStartAttempts; ++attempt) {
        iPort = FreePort();
        if (iPort <= 0 || !(proftpd ? WriteProftpdConfig(options) : WriteConfig(options))) {
            iError = "no free port or config not written";
            return false;
        }
        // -D and -n keep the servers in the foreground, so iPid is the listening process that the
        // wait and Stop work on. sshd has to be called by its absolute path because it executes
        // itself again; -e sends its log to the captured output.
        const std::vector<std::string> argv =
            proftpd ? std::vector<std::string>{ProftpdProgram(), "-n", "-q", "-c", iWork.File("proftpd.conf")}
                    : std::vector<std::string>{kSshd, "-D", "-e", "-f", iWork.File("sshd_config")};
        iPid = SpawnProgram(argv, iWork.File("sshd.log"));
        if (iPid <= 0) {
            iError = std::string(KindName(iOptions.kind)) + " could not be started";
            return false;
        }
        if (WaitForBanner() && ProcessAlive(iPid)) return true;
        // Ends a server that runs but never sent its version line, before iPid is overwritten by
        // the next attempt.
        Stop();
    }
    iError = std::string(KindName(iOptions.kind)) + " did not start: " + LogText();
    return false;
}

void SshPeer::Stop()
{
    // Resetting iPid makes a second call harmless, such as the destructor's after an explicit
    // Stop.
    if (iPid > 0) {
        StopProcess(iPid, 3000);
        iPid = -1;
    }
}

void SshPeer::ForgetHostKey()
{
    // MakeHostKey looks for host_key only, so removing it brings a new pair at the next Start. The
    // public half goes too, or HostPublicKey would go on returning the old key.
    Stop();
    unlink(iWork.File("host_key").c_str());
    unlink(iWork.File("host_key.pub").c_str());
}

std::string SshPeer::AuthorizeNewKey(const std::string& type, const std::string& passphrase)
{
    // Each call gets its own file, client_key1, client_key2 and so on, because ssh-keygen asks
    // before it overwrites one. The count also rises when ssh-keygen fails, in which case the
    // returned path is empty.
    const std::string path = iWork.File("client_key" + std::to_string(++iKeyCount));
    std::string out;
    int code = -1;
    if (!RunProgram({FindProgram("ssh-keygen"), "-q", "-t", type, "-N", passphrase, "-f", path}, "", &out,
                    &code) ||
        code != 0)
        return {};
    const std::string authorized = iKeys.File("authorized_keys");
    const std::string line = ReadTextFile(path + ".pub");
    // Appending keeps the earlier keys valid. The .pub file ends with a newline, so each key stays
    // on its own line. sshd reads the list at each login, so a running server accepts the new key
    // without a restart.
    std::ofstream(authorized, std::ios::app) << line;
    chmod(authorized.c_str(), 0644);
    ChownToAccount(authorized);
    return path;
}

bool SshPeer::WriteFile(const std::string& relPath, const std::string& content) const
{
    const std::string path = RootDir() + "/" + relPath;
    // The tests write as root; without the change of owner the account could not modify the file
    // over SFTP.
    return WriteTextFile(path, content) && ChownToAccount(path);
}

bool SshPeer::MakeDir(const std::string& relPath) const
{
    const std::string path = RootDir() + "/" + relPath;
    // Makes one level only: the parent must exist, and a folder that is already there counts as a
    // failure.
    return mkdir(path.c_str(), 0755) == 0 && ChownToAccount(path);
}

} // namespace tarvo::test
