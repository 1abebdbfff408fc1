/*
 * Runs a real FTP server (vsftpd, ProFTPD or Pure-FTPd) as a child process on loopback. Start()
 * checks that the peer can run, gives the root folder to the test account, picks ports, has
 * WriteConfig() prepare the settings and the command line, spawns the program and waits in
 * WaitForGreeting() until that very process answers. Each attempt gets new ports, settings and a
 * new process, but uses the same work and root folders. pid_ holds the running child, or -1 for
 * none; Stop() ends it, and the destructor calls Stop().
 */
#include "FtpPeer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tarvo::test {

namespace {

constexpr int kGreetingTimeoutMs = 15000;

std::string ProgramPath(FtpPeerKind kind)
{
    switch (kind) {
    case FtpPeerKind::Vsftpd: {
        // The fixed path gives Available() a name to print when the program is not found.
        std::string p = FindProgram("vsftpd");
        return p.empty() ? "/usr/sbin/vsftpd" : p;
    }
    case FtpPeerKind::Proftpd:
        return PeersDir() + "/usr/sbin/proftpd";
    case FtpPeerKind::PureFtpd:
        return PeersDir() + "/usr/sbin/pure-ftpd";
    }
    return "";
}

const char* YesNo(bool b)
{
    return b ? "YES" : "NO";
}

} // namespace

FtpPeer::FtpPeer(FtpPeerKind kind) : kind_(kind) {}

FtpPeer::~FtpPeer()
{
    Stop();
}

const char* FtpPeer::KindName(FtpPeerKind kind)
{
    switch (kind) {
    case FtpPeerKind::Vsftpd:
        return "vsftpd";
    case FtpPeerKind::Proftpd:
        return "proftpd";
    case FtpPeerKind::PureFtpd:
        return "pure-ftpd";
    }
    return "?";
}

bool FtpPeer::Available(FtpPeerKind kind, std::string* why)
{
    std::string reason;
    // The checks run in order and the first that fails gives the reason. An empty reason means the
    // peer can run, and *why is then emptied too.
    std::string program = ProgramPath(kind);
    if (access(program.c_str(), X_OK) != 0) {
        reason = std::string(KindName(kind)) + " is not installed (" + program +
                 "); run tests/peers/install_peers.sh as root";
    } else if (!GetTestAccount().valid) {
        reason = "the test account '" + GetTestAccount().user +
                 "' does not exist; run tests/peers/install_peers.sh as root";
    } else if (geteuid() != 0) {
        reason = std::string(KindName(kind)) + " must be started as root for password logins";
    } else if (kind == FtpPeerKind::PureFtpd &&
               (access((PeersDir() + "/usr/bin/pure-pw").c_str(), X_OK) != 0 ||
                FindProgram("openssl").empty())) {
        // WriteConfig() runs both programs to build the password database.
        reason = "pure-pw or openssl is missing";
    }
    if (why) *why = reason;
    return reason.empty();
}

const std::string& FtpPeer::User() const
{
    return GetTestAccount().user;
}
const std::string& FtpPeer::Password() const
{
    return GetTestAccount().password;
}

bool FtpPeer::Start(const FtpPeerOptions& options)
{
    Stop();
    error_.clear();
    std::string why;
    if (!Available(kind_, &why)) {
        error_ = why;
        return false;
    }
    if (!work_.ok() || !root_.ok()) {
        error_ = "cannot make temporary folders";
        return false;
    }
    if (options.explicitTls && (options.certFile.empty() || options.keyFile.empty())) {
        error_ = "explicit TLS needs a certificate and a key";
        return false;
    }
    const TestAccount& account = GetTestAccount();
    // Sessions run as the test account, which must own the folder to write in it at mode 0755.
    if (chown(root_.path().c_str(), account.uid, account.gid) != 0 ||
        chmod(root_.path().c_str(), 0755) != 0) {
        error_ = "cannot hand the root folder to the test account";
        return false;
    }
    int count = options.passivePortCount > 0 ? options.passivePortCount : 10;
    for (int attempt = 0; attempt < kPeerStartAttempts; ++attempt) {
        // One block holds the control port and the passive ports: with count 10 and first 40000,
        // the server listens on 40000 and offers 40001 to 40010 for data.
        int first = FreePortRange(count + 1);
        if (first == 0) {
            error_ = "no free ports";
            return false;
        }
        port_ = first;
        pasvLow_ = first + 1;
        pasvHigh_ = first + count;
        std::vector<std::string> argv;
        // A failure to write the settings or to spawn the program ends Start() at once; only a
        // missing greeting leads to another attempt with other ports.
        if (!WriteConfig(options, &argv)) return false;
        pid_ = SpawnProgram(argv, work_.File("server.log"));
        if (pid_ <= 0) {
            error_ = "cannot start " + argv[0];
            pid_ = -1;
            return false;
        }
        if (WaitForGreeting()) return true;
        // Most often another process took one of the ports between the check and the bind.
        StopProcess(pid_);
        pid_ = -1;
    }
    // WaitForGreeting() has normally left the reason of the last attempt; the logs are added so
    // that the test's output shows what the server itself reported.
    if (error_.empty()) error_ = std::string(KindName(kind_)) + " did not start";
    error_ += "\n" + LogText();
    return false;
}

bool FtpPeer::WaitForGreeting()
{
    bool greeted = false;
    bool died = false;
    WaitUntil(
        [&] {
            // Returning true ends the wait, also when the process has died; died and greeted tell
            // the two cases apart afterwards.
            if (!ProcessAlive(pid_)) {
                died = true;
                return true;
            }
            RawFtpSocket s(2000);
            if (!s.Connect(port_)) return false;
            FtpReply r = s.ReadReply();
            if (r.code != 220) return false;
            s.SendLine("QUIT");
            // Another test's server may have taken the port first; then ours has exited or
            // will, and the greeting was not ours.
            if (!ProcessListensOn(pid_, port_)) return false;
            greeted = true;
            return true;
        },
        kGreetingTimeoutMs);
    if (died) {
        error_ = std::string(KindName(kind_)) + " exited at start";
        pid_ = -1; // already reaped
    } else if (!greeted) {
        error_ = std::string(KindName(kind_)) + " sent no greeting in time";
    }
    return greeted;
}

// Fills argv with the command line of the chosen server, which has to stay in the foreground so
// that pid_ is the server itself. A break out of the switch means that a settings file could not
// be written and leads to the shared message at the end; the other failures set their own.
bool FtpPeer::WriteConfig(const FtpPeerOptions& o, std::vector<std::string>* argv)
{
    const std::string& W = work_.path();
    const std::string& R = root_.path();
    const bool tls = o.explicitTls;
    std::ostringstream c;
    switch (kind_) {
    case FtpPeerKind::Vsftpd: {
        std::string empty = W + "/empty";
        // A later attempt finds the folder already there, so the result is ignored.
        mkdir(empty.c_str(), 0755);
        // vsftpd refuses a login whose chroot is writable by the user, as the root folder is here,
        // unless allow_writeable_chroot is set. The limits of 0 lift the client caps, which
        // matters when the connections share one loopback address.
        c << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port_ << "\n"
          << "background=NO\nseccomp_sandbox=NO\nsecure_chroot_dir=" << empty << "\n"
          << "anonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\nlocal_umask=022\n"
          << "local_root=" << R << "\nchroot_local_user=YES\nallow_writeable_chroot=YES\n"
          << "pasv_enable=YES\npasv_min_port=" << pasvLow_ << "\npasv_max_port=" << pasvHigh_ << "\n"
          << "port_enable=YES\nconnect_from_port_20=NO\npam_service_name=vsftpd\n"
          << "userlist_enable=NO\ntcp_wrappers=NO\nxferlog_enable=" << YesNo(o.logCommands)
          << "\nvsftpd_log_file=" << W << "/vsftpd.log\n"
          << "max_per_ip=0\nmax_clients=0\nidle_session_timeout=600\ndata_connection_timeout=120\n";
        if (o.logCommands) c << "xferlog_std_format=NO\nlog_ftp_protocol=YES\n";
        // The rate is in bytes per second. Of the three kinds only this one reads maxRate and
        // logCommands.
        if (o.maxRate > 0) c << "local_max_rate=" << o.maxRate << "\n";
        // With requireTls off the server offers TLS but still takes plain logins and plain data
        // connections. requireSessionReuse makes it refuse a data connection that does not resume
        // the control connection's TLS session.
        if (tls) {
            c << "ssl_enable=YES\nrsa_cert_file=" << o.certFile << "\nrsa_private_key_file=" << o.keyFile
              << "\n"
              << "allow_anon_ssl=NO\nssl_request_cert=NO\nssl_tlsv1=YES\nssl_sslv2=NO\nssl_sslv3=NO\n"
              << "force_local_logins_ssl=" << YesNo(o.requireTls)
              << "\nforce_local_data_ssl=" << YesNo(o.requireTls)
              << "\nrequire_ssl_reuse=" << YesNo(o.requireSessionReuse) << "\n";
        }
        std::string file = W + "/vsftpd.conf";
        if (!WriteTextFile(file, c.str(), 0600)) break;
        *argv = {ProgramPath(kind_), file};
        return true;
    }
    case FtpPeerKind::Proftpd: {
        const TestAccount& a = GetTestAccount();
        // The account's name is used for the group too, so a group of that name must exist.
        // Scoreboard, PID file and log lie in the work folder, which keeps parallel servers apart.
        c << "ServerType standalone\nServerName \"Tarvo test\"\nDefaultServer on\n"
          << "Port " << port_ << "\nDefaultAddress 127.0.0.1\nSocketBindTight on\nUseIPv6 off\n"
          << "User " << a.user << "\nGroup " << a.user << "\n"
          << "ScoreboardFile " << W << "/proftpd.scoreboard\nPidFile " << W << "/proftpd.pid\n"
          << "DelayTable none\nRequireValidShell off\nWtmpLog off\nUseReverseDNS off\n"
          << "SystemLog " << W << "/proftpd.log\nTransferLog none\n"
          << "AuthOrder mod_auth_pam.c* mod_auth_unix.c\n"
          << "PassivePorts " << pasvLow_ << " " << pasvHigh_ << "\n"
          << "DefaultRoot " << R << "\nUmask 022\nMaxInstances 64\n"
          << "AllowStoreRestart on\nAllowRetrieveRestart on\n"
          << "<Directory />\n  AllowOverwrite on\n</Directory>\n";
        if (tls) {
            c << "ModulePath " << PeersDir() << "/usr/lib/proftpd\nLoadModule mod_tls.c\n"
              << "<IfModule mod_tls.c>\n  TLSEngine on\n  TLSLog " << W << "/proftpd-tls.log\n"
              << "  TLSProtocol TLSv1.2 TLSv1.3\n"
              << "  TLSRSACertificateFile " << o.certFile << "\n  TLSRSACertificateKeyFile " << o.keyFile
              << "\n"
              << "  TLSVerifyClient off\n  TLSRenegotiate none\n"
              << "  TLSRequired " << (o.requireTls ? "on" : "off") << "\n";
            // mod_tls demands session reuse by default, so the option is written when reuse is not
            // wanted, the reverse of the vsftpd setting.
            if (!o.requireSessionReuse) c << "  TLSOptions NoSessionReuseRequired\n";
            c << "</IfModule>\n";
        }
        std::string file = W + "/proftpd.conf";
        if (!WriteTextFile(file, c.str(), 0600)) break;
        *argv = {ProgramPath(kind_), "-n", "-q", "-c", file};
        return true;
    }
    case FtpPeerKind::PureFtpd: {
        // A virtual-user database maps the test account's password to this instance's root
        // (the trailing "/./" makes it the chroot), so parallel servers keep their own roots.
        const TestAccount& a = GetTestAccount();
        std::string hash;
        int rc = -1;
        std::string openssl = FindProgram("openssl");
        // The password goes in through standard input and so stays off the command line, where
        // other processes could read it.
        if (!RunProgram({openssl, "passwd", "-6", "-stdin"}, a.password + "\n", &hash, &rc) || rc != 0) {
            error_ = "openssl passwd failed: " + hash;
            return false;
        }
        // A line end left on the hash would split the record below in two.
        while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r'))
            hash.pop_back();
        std::string passwd = W + "/pureftpd.passwd", pdb = W + "/pureftpd.pdb";
        // The fields are name, hash, uid, gid, an empty description and the home folder. The
        // account's own uid and gid make uploaded files belong to it.
        c << a.user << ":" << hash << ":" << a.uid << ":" << a.gid << "::" << R << "/./::::::::::::\n";
        if (!WriteTextFile(passwd, c.str(), 0600)) break;
        unlink(pdb.c_str());
        std::string out;
        if (!RunProgram({PeersDir() + "/usr/bin/pure-pw", "mkdb", pdb, "-f", passwd}, "", &out, &rc) ||
            rc != 0) {
            error_ = "pure-pw mkdb failed: " + out;
            return false;
        }
        *argv = {ProgramPath(kind_),
                 "-S",
                 "127.0.0.1," + std::to_string(port_),
                 "-l",
                 "puredb:" + pdb,
                 "-p",
                 std::to_string(pasvLow_) + ":" + std::to_string(pasvHigh_),
                 "-E",
                 "-A",
                 "-H",
                 "-c",
                 "50",
                 "-C",
                 "50",
                 "-g",
                 W + "/pure-ftpd.pid"};
        // Here -Y 1 accepts plain and TLS sessions alike, while 3 refuses plain logins and plain
        // data connections. requireSessionReuse has no effect on this kind.
        if (tls) {
            argv->insert(argv->end(), {"-Y", o.requireTls ? "3" : "1", "-2", o.certFile + "," + o.keyFile});
        }
        return true;
    }
    }
    error_ = "cannot write the server configuration";
    return false;
}

void FtpPeer::Stop()
{
    // A pid of 0 or below stands for process groups in kill(), not for one child, so only a real
    // one is passed on. A repeated call does nothing.
    if (pid_ > 0) StopProcess(pid_);
    pid_ = -1;
}

std::string FtpPeer::LogText() const
{
    std::string text;
    for (const char* name : {"server.log", "vsftpd.log", "proftpd.log", "proftpd-tls.log"}) {
        std::string s = ReadTextFile(work_.File(name));
        if (!s.empty()) text += std::string("--- ") + name + "\n" + s;
    }
    return text;
}

bool FtpPeer::WriteFile(const std::string& relPath, const std::string& content) const
{
    // Start() needs root, and a file made by root would belong to root; the chown hands it to the
    // account that logs in.
    std::string path = RootDir() + "/" + relPath;
    const TestAccount& a = GetTestAccount();
    return WriteTextFile(path, content) && chown(path.c_str(), a.uid, a.gid) == 0;
}

bool FtpPeer::MakeDir(const std::string& relPath) const
{
    std::string path = RootDir() + "/" + relPath;
    const TestAccount& a = GetTestAccount();
    // mkdir makes one level and fails on an existing folder, so parents have to be made first and
    // a repeated call returns false.
    return mkdir(path.c_str(), 0755) == 0 && chown(path.c_str(), a.uid, a.gid) == 0;
}

} // namespace tarvo::test
