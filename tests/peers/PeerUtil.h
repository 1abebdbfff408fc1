#pragma once
// Small building blocks for the loopback test peers: temporary folders, programs run
// with an argument vector, free ports, bounded polling and a raw FTP control socket.
// Everything here stays on 127.0.0.1 and never waits without a bound.

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tarvo::test {

// The local account the real servers log in (see test_account.conf).
struct TestAccount {
    std::string user;
    std::string password;
    uid_t uid = 0;
    gid_t gid = 0;
    bool valid = false; // false when the account does not exist on this machine
};
const TestAccount& GetTestAccount();

// Folder holding the unpacked servers: $TARVO_PEERS_DIR, else /opt/tarvo-peers.
std::string PeersDir();

// A folder made with mkdtemp (mode 0700) under $TMPDIR or /tmp; removed with
// everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "tarvo-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    pid_t owner_; // only the process that made it removes it, not a forked child at its exit
};

// Removes a path and everything below it (no links followed). True when gone.
bool RemoveTree(const std::string& path);
// Writes a whole file (mode 0644 unless given). True on success.
bool WriteTextFile(const std::string& path, const std::string& content, int mode = 0644);
// Reads a whole file; empty string when it cannot be read.
std::string ReadTextFile(const std::string& path);

// Full path of an executable found in PATH (or the given path when it is one); empty if none.
std::string FindProgram(const std::string& name);

// Runs argv[0] (no shell) with stdin fed from `input`, collecting stdout and stderr
// into `output`. Kills the program after timeoutMs. True when it ran; `exitCode` is
// its exit status (-1 when killed by a signal or the timeout).
bool RunProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output,
                int* exitCode, int timeoutMs = 30000);

// Starts argv[0] (no shell) in its own process group with stdout and stderr appended to
// logFile. Returns the pid, or -1.
pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& logFile);
// Stops a process group started by SpawnProgram: SIGTERM, then SIGKILL after graceMs,
// and reaps the leader.
void StopProcess(pid_t pid, int graceMs = 5000);
// True while the child `pid` has not exited (reaps it when it has).
bool ProcessAlive(pid_t pid);
// A server that lost its port to another process between the check and its
// bind is started again on another port, this often.
inline constexpr int kPeerStartAttempts = 5;
// Runs spawn until it starts the server, at most kPeerStartAttempts times:
// again only while spawn says (through its argument) that the server died
// at once, as it does when another process took its port.
bool StartOnFreePort(const std::function<bool(bool* died)>& spawn);
// The processes below root (its children, their children, ...).
std::set<pid_t> DescendantProcesses(pid_t root);

// True when process `pid` holds the listening TCP socket on 127.0.0.1:port (read from /proc),
// so a test knows it reached its own server and not another one that took the port.
bool ProcessListensOn(pid_t pid, int port);

// Polls `done` every few milliseconds until it is true or timeoutMs passed.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0 and released).
int FreePort();
// `count` consecutive ports in 10000..32000 that are all free right now; returns the
// first, or 0. The range lies below the kernel's ephemeral ports.
int FreePortRange(int count);

// A socket listening on 127.0.0.1 at a free port (stored in *port), or -1.
int ListenLoopback(int* port);
// A connected TCP socket to 127.0.0.1:port, or -1 after timeoutMs.
int ConnectLoopback(int port, int timeoutMs = 5000);

// One FTP reply: its code (0 when none could be read) and all its lines joined by "\n".
struct FtpReply {
    int code = 0;
    std::string text;
};

// A clear-text FTP control connection for checks that must not depend on the client
// under test. Every read is bounded by the timeout given to the constructor.
class RawFtpSocket {
public:
    explicit RawFtpSocket(int timeoutMs = 10000) : timeoutMs_(timeoutMs) {}
    ~RawFtpSocket();
    RawFtpSocket(const RawFtpSocket&) = delete;
    RawFtpSocket& operator=(const RawFtpSocket&) = delete;

    bool Connect(int port);                 // to 127.0.0.1
    bool SendLine(const std::string& line); // appends CRLF
    FtpReply ReadReply();                   // one complete (possibly multi-line) reply
    FtpReply Command(const std::string& line) { return SendLine(line) ? ReadReply() : FtpReply{}; }
    // USER + PASS; true on 230.
    bool Login(const std::string& user, const std::string& password);
    // PASV, connect the data port, send `command` (e.g. "LIST"), read the data until the
    // server closes it and the final reply. True when the final reply is 226/250.
    bool PassiveTransfer(const std::string& command, std::string* data, FtpReply* final = nullptr);
    void Close();
    int fd() const { return fd_; }

private:
    bool ReadLine(std::string* line);
    int fd_ = -1;
    int timeoutMs_;
    std::string buffer_;
};

// Reads from a socket until the peer closes it (or timeoutMs passes). True on a clean EOF.
bool ReadUntilClosed(int fd, std::string* data, int timeoutMs);
// Writes all bytes to a socket; false on error.
bool WriteAll(int fd, const std::string& data);

// Parses "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)"-style text: true and the port
// when six numbers are found.
bool ParsePasvPort(const std::string& text, int* port);

} // namespace tarvo::test
