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

bool ChownToAccount(const std::string& path)
{
    const TestAccount& account = GetTestAccount();
    return chown(path.c_str(), account.uid, account.gid) == 0;
}

} // namespace

SshPeer::SshPeer()
{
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

bool SshPeer::Available(std::string* why)
{
    if (access(kSshd, X_OK) != 0) {
        *why = "sshd is not installed (openssh-server)";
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
    return ReadTextFile(iWork.File("sshd.log"));
}

std::string SshPeer::HostPublicKey() const
{
    std::string text = ReadTextFile(iWork.File("host_key.pub"));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

bool SshPeer::WriteConfig(const SshPeerOptions& options)
{
    std::string methods;
    std::ostringstream c;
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
      << "Subsystem sftp internal-sftp -d " << iRoot.path() << "\n"
      << "ForceCommand internal-sftp -d " << iRoot.path() << "\n";
    return WriteTextFile(iWork.File("sshd_config"), c.str(), 0600);
}

bool SshPeer::Start(const SshPeerOptions& options)
{
    iError.clear();
    std::string why;
    if (!Available(&why)) {
        iError = why;
        return false;
    }
    if (!iWork.ok() || !iRoot.ok() || !iKeys.ok()) {
        iError = "temporary folders could not be made";
        return false;
    }
    // sshd insists on its privilege-separation folder.
    mkdir("/run/sshd", 0755);
    if (access(iWork.File("host_key").c_str(), R_OK) != 0) {
        std::string out;
        int code = -1;
        if (!RunProgram({FindProgram("ssh-keygen"), "-q", "-t", options.hostKeyType, "-N", "", "-f",
                         iWork.File("host_key")},
                        "", &out, &code) ||
            code != 0) {
            iError = "ssh-keygen failed: " + out;
            return false;
        }
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        iPort = FreePort();
        if (iPort <= 0 || !WriteConfig(options)) {
            iError = "no free port or config not written";
            return false;
        }
        iPid = SpawnProgram({kSshd, "-D", "-e", "-f", iWork.File("sshd_config")}, iWork.File("sshd.log"));
        if (iPid <= 0) {
            iError = "sshd could not be started";
            return false;
        }
        const bool up = WaitUntil(
            [&] {
                if (!ProcessAlive(iPid)) return true;
                if (!ProcessListensOn(iPid, iPort)) return false;
                const int fd = ConnectLoopback(iPort, 1000);
                if (fd < 0) return false;
                std::string banner;
                char ch = 0;
                timeval tv{2, 0};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                while (banner.size() < 255 && read(fd, &ch, 1) == 1 && ch != '\n')
                    banner += ch;
                close(fd);
                return banner.rfind("SSH-2.0-", 0) == 0;
            },
            10000);
        if (up && ProcessAlive(iPid)) return true;
        Stop();
    }
    iError = "sshd did not start: " + LogText();
    return false;
}

void SshPeer::Stop()
{
    if (iPid > 0) {
        StopProcess(iPid, 3000);
        iPid = -1;
    }
}

void SshPeer::ForgetHostKey()
{
    Stop();
    unlink(iWork.File("host_key").c_str());
    unlink(iWork.File("host_key.pub").c_str());
}

std::string SshPeer::AuthorizeNewKey(const std::string& type, const std::string& passphrase)
{
    const std::string path = iWork.File("client_key" + std::to_string(++iKeyCount));
    std::string out;
    int code = -1;
    if (!RunProgram({FindProgram("ssh-keygen"), "-q", "-t", type, "-N", passphrase, "-f", path}, "", &out,
                    &code) ||
        code != 0)
        return {};
    const std::string authorized = iKeys.File("authorized_keys");
    const std::string line = ReadTextFile(path + ".pub");
    std::ofstream(authorized, std::ios::app) << line;
    chmod(authorized.c_str(), 0644);
    ChownToAccount(authorized);
    return path;
}

bool SshPeer::WriteFile(const std::string& relPath, const std::string& content) const
{
    const std::string path = RootDir() + "/" + relPath;
    return WriteTextFile(path, content) && ChownToAccount(path);
}

bool SshPeer::MakeDir(const std::string& relPath) const
{
    const std::string path = RootDir() + "/" + relPath;
    return mkdir(path.c_str(), 0755) == 0 && ChownToAccount(path);
}

} // namespace tarvo::test
