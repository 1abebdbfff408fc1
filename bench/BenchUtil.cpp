/*
 * Runs child programs under a time limit while recording wall time and peak memory, and builds,
 * compares, counts and removes the file trees such runs work on. RunProgramTimed starts a child
 * and hands it to WaitChild, which reaps or kills it, and a failed run gets the last line of its
 * log added to the error. The only shared state is a stop flag set by the signal handler, so
 * InstallStopHandlers must run before WaitChild can react to SIGINT or SIGTERM. File functions
 * that take a why pointer fill it just before they report failure. Folder walks go through
 * ListFolder, whose sorted map makes their order repeatable.
 */
#include "BenchUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>

extern char** environ;

namespace tarvo::bench {

namespace {

// Written in the signal handler and read by normal code, hence the volatile sig_atomic_t type. It
// is not reset here, so once a stop is requested later waits see it too.
volatile sig_atomic_t gStop = 0;

void OnStopSignal(int)
{
    gStop = 1;
}

// Buffer size for writing, copying and comparing. Being a multiple of 8, it lets FillRandom use
// its tail loop only in the last piece of a file.
constexpr size_t kPiece = 1 << 20;

// Reads errno at the time of the call, so call it right after the failing operation, before
// anything else can change errno.
std::string ErrnoText(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// Writes all bytes; false on error.
bool WriteAllFd(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        // A signal arrived before any byte was written; nothing is lost, so try again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Reads up to length bytes, fewer only at the end of the file; -1 on error.
ssize_t ReadFull(int fd, char* data, size_t length)
{
    // A single read may return less than asked. Looping until the piece is full means a short
    // count can only be the end of the file, which SameFileContent relies on to compare equal
    // pieces.
    size_t got = 0;
    while (got < length) {
        const ssize_t n = read(fd, data + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Closes the descriptor on each return path. Setting fd to -1 disarms it when the caller closes
// the descriptor itself.
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0) close(fd);
    }
};

// xorshift64*: fast, reproducible filler.
void FillRandom(uint64_t* state, char* data, size_t length)
{
    // The state is loaded here and stored back at the end, so successive calls continue one stream
    // instead of repeating the same piece.
    uint64_t x = *state;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        const uint64_t v = x * 0x2545F4914F6CDD1DULL;
        std::memcpy(data + i, &v, 8);
    }
    // Each leftover byte takes a full generator step and keeps its top 8 bits. A length of 13
    // gives one 8-byte word and then five such steps.
    for (; i < length; ++i) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        data[i] = static_cast<char>(x * 0x2545F4914F6CDD1DULL >> 56);
    }
    *state = x;
}

// Names in a folder (without "." and ".."), sorted; false when it cannot be read.
bool ListFolder(const std::string& path, std::map<std::string, bool>* names)
{
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return false;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // lstat does not follow symbolic links, so a link to a folder is recorded as a non-folder
        // and the recursive functions do not descend through it. An entry that cannot be examined
        // is left out.
        struct stat st {};
        if (lstat((path + "/" + name).c_str(), &st) != 0) continue;
        (*names)[name] = S_ISDIR(st.st_mode);
    }
    closedir(dir);
    return true;
}

} // namespace

bool StopRequested()
{
    return gStop != 0;
}

void InstallStopHandlers()
{
    // The flags stay zero, so SA_RESTART is not set and a signal can end a blocking call with
    // EINTR. That is why the read and write loops retry.
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

double NowSeconds()
{
    // The monotonic clock is not moved by changes to the system time. Its starting point is
    // arbitrary, so only differences between two results mean anything.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Polls wait4 without blocking, so that the stop flag and the time limit are checked between
// attempts. Returns the child's exit status, or -1 if it was ended by a signal or the wait failed.
// startTime must come from NowSeconds.
int WaitChild(pid_t pid, double startTime, double timeoutSeconds, RunResult* result)
{
    // A pidfd wakes us the moment the child ends; without one, poll briefly.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool killed = false;
    bool stopped = false;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t got = wait4(pid, &status, WNOHANG, &usage);
        if (got == pid) {
            result->seconds = NowSeconds() - startTime;
            result->maxRssKiB = usage.ru_maxrss;
            if (pidfd >= 0) close(pidfd);
            // Tested before the killed flag: a child that exited by itself just before the kill
            // reached it is still reported with its real exit status.
            if (WIFEXITED(status)) {
                if (WEXITSTATUS(status) != 0 && result->error.empty())
                    result->error = "exit status " + std::to_string(WEXITSTATUS(status));
                return WEXITSTATUS(status);
            }
            if (killed)
                result->error = stopped ? "stopped by the user" : "did not finish within the time limit";
            else if (WIFSIGNALED(status))
                result->error = std::string("crashed: ") + strsignal(WTERMSIG(status));
            else
                result->error = "ended abnormally";
            return -1;
        }
        if (got < 0 && errno != EINTR) {
            result->error = std::string("wait failed: ") + std::strerror(errno);
            if (pidfd >= 0) close(pidfd);
            return -1;
        }
        // After SIGKILL the loop goes on, because the child still has to be reaped and its usage
        // collected. The killed flag prevents a second signal, and stopped remembers which of the
        // two reasons applied.
        if (!killed && (StopRequested() || NowSeconds() - startTime > timeoutSeconds)) {
            stopped = StopRequested();
            kill(pid, SIGKILL);
            killed = true;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            // The 200 ms cap bounds how late a timeout is noticed while the child keeps running.
            poll(&p, 1, 200);
        } else {
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
}

RunResult RunProgramTimed(const std::vector<std::string>& argv, const std::string& logFile,
                          double timeoutSeconds)
{
    RunResult result;
    // These pointers borrow the strings in argv, which must stay unchanged until the spawn
    // returns. argv needs at least the program name.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Must follow the open of descriptor 1, since it makes stderr share that log. The log is
    // opened for appending, so earlier content is kept.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    // Taken before the spawn, so the measured time includes starting the process.
    const double start = NowSeconds();
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number directly, so rc rather than errno goes to strerror.
    if (rc != 0) {
        result.error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return result;
    }
    const int code = WaitChild(pid, start, timeoutSeconds, &result);
    result.ok = code == 0;
    if (!result.ok) {
        const std::string last = LastLineOf(logFile);
        if (!last.empty()) result.error += ": " + last;
    }
    return result;
}

// Blank lines are skipped and trailing spaces and carriage returns dropped. The result is cut to
// 300 bytes plus dots, and is empty if the file cannot be opened.
std::string LastLineOf(const std::string& path)
{
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty()) last = line;
    }
    if (last.size() > 300) last = last.substr(0, 300) + "...";
    return last;
}

// Accepts digits with an optional K, M or G, in either case and optionally followed by B or iB.
// All units are powers of 1024: "64MB" and "64MiB" both reduce to "M" and give 64 * 1048576 =
// 67108864. Zero is refused.
bool ParseByteCount(const std::string& text, uint64_t* out)
{
    // strtoull would accept leading blanks and a sign, turning "-1" into a huge value, so the
    // first character must be a digit.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0) return false;
    std::string unit = end;
    for (char& c : unit)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (unit.size() >= 2 && unit.substr(unit.size() - 2) == "IB")
        unit.resize(unit.size() - 2);
    else if (unit.size() >= 2 && unit.back() == 'B')
        unit.pop_back();
    else if (unit == "B")
        unit.clear();
    uint64_t factor = 1;
    if (unit == "K")
        factor = 1ULL << 10;
    else if (unit == "M")
        factor = 1ULL << 20;
    else if (unit == "G")
        factor = 1ULL << 30;
    else if (!unit.empty())
        return false;
    // Dividing the maximum avoids overflow in the check itself. With G the largest accepted number
    // is 17179869183, which is 2^34 - 1.
    if (value == 0 || value > (~0ULL) / factor) return false;
    *out = value * factor;
    return true;
}

std::string FormatBytes(double bytes)
{
    char text[64];
    if (bytes >= 1024.0 * 1024 * 1024)
        std::snprintf(text, sizeof text, "%.2f GiB", bytes / (1024.0 * 1024 * 1024));
    else if (bytes >= 1024.0 * 1024)
        std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024));
    else if (bytes >= 1024.0)
        std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    return text;
}

int64_t FreeDiskBytes(const std::string& path)
{
    struct statvfs st {};
    if (statvfs(path.c_str(), &st) != 0) return -1;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

// The same size and seed give the same bytes on the same kind of machine. An existing file is
// overwritten, but a symbolic link at path makes the open fail. After a failed write the partial
// file stays.
bool WriteDataFile(const std::string& path, uint64_t size, uint64_t seed, std::string* why)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = ErrnoText("cannot create", path);
        return false;
    }
    FdCloser closer{fd};
    std::unique_ptr<char[]> piece(new char[kPiece]);
    // Adding 1 keeps seed 0 from producing state 0, from which the generator would yield nothing
    // but zeros.
    uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    uint64_t left = size;
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kPiece));
        FillRandom(&state, piece.get(), n);
        if (!WriteAllFd(fd, piece.get(), n)) {
            *why = ErrnoText("cannot write", path);
            return false;
        }
        left -= n;
    }
    // Disarm the closer first, or the descriptor would be closed twice. The explicit close is
    // checked because some file systems report write errors only then.
    closer.fd = -1;
    if (close(fd) != 0) {
        *why = ErrnoText("cannot close", path);
        return false;
    }
    return true;
}

bool LinkOrCopyFile(const std::string& source, const std::string& path, std::string* why)
{
    // A hard link needs no data copied, but both names then share one file, so changing either in
    // place changes both. If linking fails, for example across file systems, the content is
    // copied.
    if (link(source.c_str(), path.c_str()) == 0) return true;
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *why = ErrnoText("cannot open", source);
        return false;
    }
    FdCloser inCloser{in};
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        *why = ErrnoText("cannot create", path);
        return false;
    }
    FdCloser outCloser{out};
    std::unique_ptr<char[]> piece(new char[kPiece]);
    for (;;) {
        const ssize_t n = ReadFull(in, piece.get(), kPiece);
        if (n < 0) {
            *why = ErrnoText("cannot read", source);
            return false;
        }
        if (n == 0) break;
        if (!WriteAllFd(out, piece.get(), static_cast<size_t>(n))) {
            *why = ErrnoText("cannot write", path);
            return false;
        }
    }
    return true;
}

// File a is the reference: size messages give b's size "instead of" a's.
bool SameFileContent(const std::string& a, const std::string& b, std::string* why)
{
    const int fa = open(a.c_str(), O_RDONLY | O_CLOEXEC);
    if (fa < 0) {
        *why = ErrnoText("missing", a);
        return false;
    }
    FdCloser ca{fa};
    const int fb = open(b.c_str(), O_RDONLY | O_CLOEXEC);
    if (fb < 0) {
        *why = ErrnoText("missing", b);
        return false;
    }
    FdCloser cb{fb};
    struct stat sa {
    }, sb{};
    fstat(fa, &sa);
    fstat(fb, &sb);
    if (sa.st_size != sb.st_size) {
        *why = "size " + std::to_string(sb.st_size) + " instead of " + std::to_string(sa.st_size) + ": " + b;
        return false;
    }
    std::unique_ptr<char[]> pa(new char[kPiece]);
    std::unique_ptr<char[]> pb(new char[kPiece]);
    uint64_t offset = 0;
    for (;;) {
        const ssize_t na = ReadFull(fa, pa.get(), kPiece);
        const ssize_t nb = ReadFull(fb, pb.get(), kPiece);
        if (na < 0 || nb < 0) {
            *why = "read error comparing " + b;
            return false;
        }
        // The length test comes first, so memcmp runs only on equal counts. The reported offset is
        // the start of the piece, and the difference lies somewhere within the next 1 MiB.
        if (na != nb || std::memcmp(pa.get(), pb.get(), static_cast<size_t>(na)) != 0) {
            *why = "content differs near offset " + std::to_string(offset) + ": " + b;
            return false;
        }
        if (na == 0) return true;
        offset += static_cast<uint64_t>(na);
    }
}

// Root must not exist yet. Files are spread 100 to a folder, so file 250 becomes d02/f00250.bin.
// Returns the total bytes written, or -1 on failure, leaving what was already created.
int64_t MakeSmallFileTree(const std::string& root, int files, std::string* why)
{
    if (mkdir(root.c_str(), 0755) != 0) {
        *why = ErrnoText("cannot create", root);
        return -1;
    }
    int64_t total = 0;
    // A fixed start value gives the same sequence of sizes on every run.
    uint64_t sizeState = 0x1234567ULL;
    std::string folder;
    for (int i = 0; i < files; ++i) {
        if (i % 100 == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "/d%02d", i / 100);
            folder = root + name;
            if (mkdir(folder.c_str(), 0755) != 0) {
                *why = ErrnoText("cannot create", folder);
                return -1;
            }
        }
        sizeState ^= sizeState << 13;
        sizeState ^= sizeState >> 7;
        sizeState ^= sizeState << 17;
        // The remainder runs from 0 to 15872, so sizes lie between 512 and 16384 bytes inclusive.
        const uint64_t size = 512 + sizeState % (16 * 1024 - 512 + 1);
        char name[32];
        std::snprintf(name, sizeof name, "/f%05d.bin", i);
        if (!WriteDataFile(folder + name, size, static_cast<uint64_t>(i) + 1000, why)) return -1;
        total += static_cast<int64_t>(size);
    }
    return total;
}

bool SameTree(const std::string& a, const std::string& b, std::string* why)
{
    std::map<std::string, bool> na, nb;
    if (!ListFolder(a, &na)) {
        *why = ErrnoText("cannot read", a);
        return false;
    }
    if (!ListFolder(b, &nb)) {
        *why = ErrnoText("cannot read", b);
        return false;
    }
    for (const auto& [name, isDir] : na) {
        auto other = nb.find(name);
        if (other == nb.end() || other->second != isDir) {
            *why = "missing " + b + "/" + name;
            return false;
        }
        const bool same = isDir ? SameTree(a + "/" + name, b + "/" + name, why)
                                : SameFileContent(a + "/" + name, b + "/" + name, why);
        if (!same) return false;
    }
    // Every name in a was found in b by now, so equal counts mean equal sets, and a difference can
    // only be extra entries in b.
    if (nb.size() != na.size()) {
        *why = "extra items in " + b;
        return false;
    }
    return true;
}

int CountFiles(const std::string& root)
{
    std::map<std::string, bool> names;
    // A folder that cannot be read counts as zero files, the same as an empty one.
    if (!ListFolder(root, &names)) return 0;
    int n = 0;
    for (const auto& [name, isDir] : names)
        n += isDir ? CountFiles(root + "/" + name) : 1;
    return n;
}

bool ChownTree(const std::string& path, uid_t uid, gid_t gid)
{
    // lchown changes a symbolic link itself, not its target. The walk stops at the first failure,
    // leaving earlier entries already changed.
    if (lchown(path.c_str(), uid, gid) != 0) return false;
    std::map<std::string, bool> names;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    if (!ListFolder(path, &names)) return false;
    for (const auto& [name, isDir] : names)
        if (!ChownTree(path + "/" + name, uid, gid)) return false;
    return true;
}

bool RemoveAll(const std::string& path)
{
    struct stat st {};
    // A path that is already gone counts as removed.
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        std::map<std::string, bool> names;
        // Results for the children are not checked here: anything left behind makes the rmdir
        // below fail, which reports the problem.
        ListFolder(path, &names);
        for (const auto& [name, isDir] : names)
            RemoveAll(path + "/" + name);
        return rmdir(path.c_str()) == 0;
    }
    return unlink(path.c_str()) == 0;
}

long ProcStatusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon makes the whole field name match, not just its beginning. For a line such as
    // "VmRSS: 1234 kB", strtol skips the blanks and stops before the unit, giving 1234. An absent
    // field gives 0.
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    return 0;
}

} // namespace tarvo::bench
