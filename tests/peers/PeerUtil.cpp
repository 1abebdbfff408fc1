/*
 * Starts and stops child programs, handles files, finds free ports and talks over loopback
 * sockets, using plain POSIX calls and /proc. Children get process groups of their own, so one
 * kill reaches what they forked as well. Waits on sockets and conditions share one pattern: a
 * steady-clock deadline is fixed at entry and MsLeft turns it into each poll's timeout. Sockets,
 * pipes and the log descriptor are close-on-exec, which keeps them out of servers started later.
 * RawFtpSocket builds on ConnectLoopback, WriteAll and ReadUntilClosed.
 */
#include "PeerUtil.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "TestPeers.h"

namespace tarvo::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait forever". Less than a whole
// millisecond left also counts as 0, which callers treat as expired.
int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The pointers lead into argv's own strings, so argv must outlive the result and stay unchanged.
// execv needs the closing null. Callers build this before fork, so the child need not allocate
// memory.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const auto& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Port 0 lets the kernel choose a port, which FreePort and ListenLoopback then read back with
// getsockname.
bool BindLoopback(int fd, int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// A snapshot only: the probe socket is closed before the result is returned, so another process
// may take the port at once.
bool PortFree(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = BindLoopback(fd, port);
    close(fd);
    return ok;
}

} // namespace

const TestAccount& GetTestAccount()
{
    static TestAccount account;
    static std::once_flag once;
    // The file is read once per process, on the first call; concurrent callers wait for it, and
    // later edits to the file have no effect.
    std::call_once(once, [] {
        std::ifstream in(SourceDir() + "/tests/peers/test_account.conf");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            // Splits at the first '=', so a value may hold more of them: "A=b=c" gives key "A" and
            // value "b=c". Nothing is trimmed, so blanks around '=' become part of the key or
            // value.
            auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "TARVO_TEST_USER") account.user = value;
            if (key == "TARVO_TEST_PASSWORD") account.password = value;
        }
        if (account.user.empty()) return;
        struct passwd pw {};
        struct passwd* found = nullptr;
        char buf[4096];
        // getpwnam_r returns 0 for an unknown user too and reports that only through a null found,
        // hence both tests.
        if (getpwnam_r(account.user.c_str(), &pw, buf, sizeof buf, &found) == 0 && found) {
            account.uid = pw.pw_uid;
            account.gid = pw.pw_gid;
            account.valid = true;
        }
    });
    return account;
}

std::string PeersDir()
{
    const char* env = std::getenv("TARVO_PEERS_DIR");
    // A variable that is set but empty counts as unset.
    return env && *env ? env : "/opt/tarvo-peers";
}

TempDir::TempDir(const std::string& prefix) : owner_(getpid())
{
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy. If
    // it fails, path_ stays empty and ok() is false.
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir()
{
    // A forked child holds a copy of this object; without the pid test its exit could delete the
    // folder while the parent still uses it.
    if (!path_.empty() && getpid() == owner_) RemoveTree(path_);
}

bool RemoveTree(const std::string& path)
{
    struct stat st {};
    // lstat looks at a link itself, so a link to a folder is unlinked below and its target is left
    // alone. A path that does not exist counts as removed.
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* e = readdir(dir)) {
                std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                // The result can be ignored here: whatever could not be removed keeps the folder
                // non-empty, and then the rmdir below fails.
                RemoveTree(path + "/" + name);
            }
            closedir(dir);
        }
        return rmdir(path.c_str()) == 0;
    }
    return unlink(path.c_str()) == 0;
}

bool WriteTextFile(const std::string& path, const std::string& content, int mode)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the
    // link's target is not overwritten.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return false;
    // open applies the umask to mode and ignores mode for a file that already exists; fchmod sets
    // the exact bits in both cases.
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
    size_t done = 0;
    while (ok && done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // close stands first so that it runs even after a failed write; its own failure also makes the
    // result false.
    return close(fd) == 0 && ok;
}

std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string FindProgram(const std::string& name)
{
    // A name with a slash is taken as a path and is not looked up in PATH.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* env = std::getenv("PATH");
    std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    // Servers often live in the sbin folders, which an ordinary user's PATH may lack. They come
    // last, so PATH's own entries win.
    path += ":/usr/local/sbin:/usr/sbin:/sbin";
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        if (dir.empty()) continue;
        std::string full = dir + "/" + name;
        struct stat st {};
        // The regular-file test is needed because access with X_OK also succeeds for a folder that
        // may be searched.
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
            return full;
    }
    return "";
}

// Forks the program, then feeds its stdin and collects its output in one poll loop until the
// output reaches end of file or the deadline passes. True means only that the fork worked: when
// argv[0] cannot be executed the result is still true, with exit code 127. No PATH search is made,
// so argv[0] should come from FindProgram or be a path.
bool RunProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output,
                int* exitCode, int timeoutMs)
{
    if (exitCode) *exitCode = -1;
    if (argv.empty()) return false;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    auto args = ArgvPointers(argv);
    pid_t pid = fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on the copies, so 0, 1 and 2 survive execv while the original
        // pipe ends close.
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        setpgid(0, 0);
        execv(args[0], args.data());
        // _exit skips the atexit handlers and stdio buffers the child copied from the test
        // process, which exit would run and flush a second time.
        _exit(127);
    }
    close(in[0]);
    // The parent must drop its own copy of the write end, or the read below would never see end of
    // file.
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    // Without this, writing to a program that has closed its stdin would kill the test process.
    // The setting is process-wide and stays after the return.
    signal(SIGPIPE, SIG_IGN);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t written = 0;
    int inFd = in[1];
    if (input.empty()) {
        // With nothing to send, stdin is closed at once so that a program reading it sees end of
        // file.
        close(inFd);
        inFd = -1;
    }
    bool timedOut = false;
    for (;;) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        int left = MsLeft(deadline);
        if (left == 0) {
            timedOut = true;
            break;
        }
        int n = poll(fds, inFd >= 0 ? 2 : 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = write(inFd, input.data() + written, input.size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            // A failed write means the input is given up, but the loop goes on collecting output.
            // Closing after the last byte gives the program its end of file.
            if (w < 0 || written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t r = read(out[0], buf, sizeof buf);
            if (r < 0 && errno == EINTR) continue;
            // End of file comes when the last holder of the pipe's write end closes it, which
            // includes processes the program started.
            if (r <= 0) break;
            if (output) output->append(buf, static_cast<size_t>(r));
        }
    }
    if (inFd >= 0) close(inFd);
    close(out[0]);
    // The negative pid addresses the group the child made with setpgid, so its own children die as
    // well.
    if (timedOut) kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (exitCode && !timedOut && WIFEXITED(status)) *exitCode = WEXITSTATUS(status);
    return true;
}

// A pid from here proves only the fork: a program that cannot be executed shows up as a child that
// exits with 127. The caller must reap it through ProcessAlive or StopProcess. The log is appended
// to, so the output of earlier attempts is kept.
pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& logFile)
{
    if (argv.empty()) return -1;
    int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) return -1;
    int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    auto args = ArgvPointers(argv);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (devnull >= 0) dup2(devnull, 0);
        dup2(log, 1);
        dup2(log, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid); // also from here, so the group exists before any kill
    close(log);
    if (devnull >= 0) close(devnull);
    return pid;
}

// died is reset for each attempt. A spawn that fails with died true gets another try; one that
// fails with died false ends the loop at once, since a new port would not help.
bool StartOnFreePort(const std::function<bool(bool* died)>& spawn)
{
    for (int attempt = 0; attempt < kPeerStartAttempts; ++attempt) {
        bool died = false;
        if (spawn(&died)) return true;
        if (!died) return false;
    }
    return false;
}

bool ProcessAlive(pid_t pid)
{
    // waitpid gives 0 and -1 a wider meaning (the caller's group, any child), so they must not
    // reach it.
    if (pid <= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // 0 means still running. Both the pid, just reaped here, and -1, such as for a child reaped
    // before, count as not alive; the exit status is lost.
    return r == 0;
}

void StopProcess(pid_t pid, int graceMs)
{
    // With pid 0 the kill below would signal the test's own process group.
    if (pid <= 0) return;
    // The server and the session processes it forked share the group we gave it. The
    // leader is left a zombie (WNOWAIT) until the whole group is killed, so its id cannot
    // be reused by another process meanwhile.
    kill(-pid, SIGTERM);
    // With WNOHANG, waitid also returns 0 while the child still runs, so si_pid is preset to 0 and
    // tells the two cases apart. An error, such as no such child, ends the wait too.
    auto exited = [pid] {
        siginfo_t info{};
        info.si_pid = 0;
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
               info.si_pid == pid;
    };
    WaitUntil(exited, graceMs);
    // Sent even when the leader has exited in time, because session processes in the group may
    // have outlived it.
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool ProcessListensOn(pid_t pid, int port)
{
    // /proc/net/tcp: "sl local_address rem_address st ... uid timeout inode"; LISTEN is 0A.
    char local[32];
    snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream tcp("/proc/net/tcp");
    std::string line, inode;
    std::getline(tcp, line); // header
    while (std::getline(tcp, line)) {
        std::istringstream in(line);
        std::string sl, loc, rem, st, queues, timer, retr, uid, timeout, node;
        if (!(in >> sl >> loc >> rem >> st >> queues >> timer >> retr >> uid >> timeout >> node)) continue;
        if (loc == local && st == "0A") {
            inode = node;
            break;
        }
    }
    if (inode.empty()) return false;
    std::string want = "socket:[" + inode + "]";
    std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fdDir.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        char target[256];
        // readlink adds no terminator, so one byte is kept free for it. It fails on "." and "..",
        // which are skipped that way.
        ssize_t n = readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (want == target) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. The
// time spent inside done is not limited.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Returns 0 on failure. The port is released before the caller can use it, so servers started on
// it go through StartOnFreePort to survive losing it.
int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    int port = 0;
    if (BindLoopback(fd, 0)) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

int FreePortRange(int count)
{
    // The generator is shared between threads, so the lock must be held while picking. Mixing in
    // the pid helps parallel test processes start from different places.
    static std::mutex mutex;
    static std::mt19937 rng(static_cast<unsigned>(std::random_device{}() ^ static_cast<unsigned>(getpid())));
    std::lock_guard<std::mutex> lock(mutex);
    // The upper limit keeps the whole range below 32000: with count 10, first is at most 31990 and
    // the last port 31999. count must not exceed 22000, or the limits cross.
    std::uniform_int_distribution<int> pick(10000, 32000 - count);
    for (int attempt = 0; attempt < 200; ++attempt) {
        int first = pick(rng);
        bool all = true;
        for (int p = first; p < first + count && all; ++p)
            all = PortFree(p);
        if (all) return first;
    }
    return 0;
}

// The socket stays open, so unlike with FreePort no one can take the port in between. The caller
// owns the descriptor; on failure *port is left as it was.
int ListenLoopback(int* port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    if (!BindLoopback(fd, 0) || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

int ConnectLoopback(int port, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Non-blocking, so that poll and not connect decides how long to wait.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    int r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (r != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, MsLeft(deadline)) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            // A failed connect makes the socket writable too, so SO_ERROR decides. On a timeout r
            // keeps its -1 and the socket is closed below.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            r = err == 0 ? 0 : -1;
        }
    }
    if (r != 0) {
        close(fd);
        return -1;
    }
    // Back to blocking mode: WriteAll and the readers would take EAGAIN for a failure.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The timeout covers the whole transfer, not each chunk. Bytes are appended to data, and those
// received before a timeout or error stay there when the result is false.
bool ReadUntilClosed(int fd, std::string* data, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int left = MsLeft(deadline);
        if (left == 0) return false;
        int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        char buf[8192];
        ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        if (data) data->append(buf, static_cast<size_t>(r));
    }
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
        // SIGPIPE that would end the process.
        ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Tries each number in the text as the start of six. In "227 Entering Passive Mode
// (127,0,0,1,195,80)" the 227 yields one number and is passed over, then 127 yields six: port 195
// * 256 + 80 = 50000. The host part is not used, as callers connect to loopback.
bool ParsePasvPort(const std::string& text, int* port)
{
    int v[6];
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isdigit(static_cast<unsigned char>(text[i]))) continue;
        if (i > 0 && isdigit(static_cast<unsigned char>(text[i - 1]))) continue;
        if (sscanf(text.c_str() + i, "%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6) {
            if (v[4] < 0 || v[4] > 255 || v[5] < 0 || v[5] > 255) return false;
            *port = v[4] * 256 + v[5];
            return true;
        }
    }
    return false;
}

RawFtpSocket::~RawFtpSocket()
{
    Close();
}

void RawFtpSocket::Close()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // Bytes left from the old connection would otherwise be read as the first reply of the next
    // one.
    buffer_.clear();
}

bool RawFtpSocket::Connect(int port)
{
    Close();
    fd_ = ConnectLoopback(port, timeoutMs_);
    return fd_ >= 0;
}

bool RawFtpSocket::SendLine(const std::string& line)
{
    return fd_ >= 0 && WriteAll(fd_, line + "\r\n");
}

// Serves buffered lines before touching the socket, because one recv may bring several: "150 ok"
// and "226 done" arriving together are handed out by two calls. The timeout starts anew for each
// line.
bool RawFtpSocket::ReadLine(std::string* line)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    for (;;) {
        auto nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            *line = buffer_.substr(0, nl);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            buffer_.erase(0, nl + 1);
            return true;
        }
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        int left = MsLeft(deadline);
        if (left == 0) return false;
        int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        char buf[4096];
        ssize_t r = recv(fd_, buf, sizeof buf, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        buffer_.append(buf, static_cast<size_t>(r));
    }
}

// The code is set last, so a reply that is cut off or malformed keeps code 0 with whatever text
// arrived. After "220-Hello" a line "220-more" continues the reply and "220 ready" ends it.
FtpReply RawFtpSocket::ReadReply()
{
    FtpReply reply;
    std::string line;
    if (!ReadLine(&line)) return reply;
    reply.text = line;
    if (line.size() < 3 || !isdigit(static_cast<unsigned char>(line[0]))) return reply;
    std::string code = line.substr(0, 3);
    if (line.size() > 3 && line[3] == '-') {
        // Multi-line: ends at a line that starts with the same code and a space.
        for (;;) {
            if (!ReadLine(&line)) return reply;
            reply.text += "\n" + line;
            if (line.size() >= 4 && line.compare(0, 3, code) == 0 && line[3] == ' ') break;
        }
    }
    reply.code = std::atoi(code.c_str());
    return reply;
}

bool RawFtpSocket::Login(const std::string& user, const std::string& password)
{
    FtpReply r = Command("USER " + user);
    // 230 straight after USER means the server wants no password; 331 asks for one.
    if (r.code == 230) return true;
    if (r.code != 331) return false;
    return Command("PASS " + password).code == 230;
}

bool RawFtpSocket::PassiveTransfer(const std::string& command, std::string* data, FtpReply* final)
{
    FtpReply pasv = Command("PASV");
    int port = 0;
    // A failure up to the sending of the command leaves *final untouched; from the preliminary
    // reply on, it is filled.
    if (pasv.code != 227 || !ParsePasvPort(pasv.text, &port)) return false;
    int dataFd = ConnectLoopback(port, timeoutMs_);
    if (dataFd < 0) return false;
    if (!SendLine(command)) {
        close(dataFd);
        return false;
    }
    FtpReply prelim = ReadReply();
    if (prelim.code != 150 && prelim.code != 125) {
        close(dataFd);
        if (final) *final = prelim;
        return false;
    }
    // The data is drained before the final reply is read, since the server reports completion only
    // after the transfer. The final reply is read even if this fails, so that it is not taken for
    // the answer to the next command.
    bool clean = ReadUntilClosed(dataFd, data, timeoutMs_);
    close(dataFd);
    FtpReply done = ReadReply();
    if (final) *final = done;
    return clean && (done.code == 226 || done.code == 250);
}

// The processes below pid (its children, their children, ...).
std::set<pid_t> DescendantProcesses(pid_t root)
{
    std::set<pid_t> found;
    bool grew = true;
    // Folder order need not put parents first, so passes repeat until one adds nothing. With root
    // 10, child 30 and grandchild 20 listed in the order 20, 30, the first pass finds 30, the
    // second 20, and the third ends the loop.
    while (grew) {
        grew = false;
        DIR* proc = opendir("/proc");
        if (proc == nullptr) return found;
        while (dirent* item = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(atoi(item->d_name));
            // Entries that are not processes, such as "self", give 0 and are skipped.
            if (pid <= 0 || found.count(pid) != 0) continue;
            std::ifstream stat("/proc/" + std::string(item->d_name) + "/stat");
            std::string line;
            std::getline(stat, line);
            // The command name in parentheses may itself hold blanks and ')', so parsing starts
            // after the last one: "20 (a) b) S 30" gives state S and parent 30.
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            int parent = 0;
            if (sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
            if (parent == root || found.count(parent) != 0) {
                found.insert(pid);
                grew = true;
            }
        }
        closedir(proc);
    }
    return found;
}

} // namespace tarvo::test
