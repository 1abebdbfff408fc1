/*
 * Catches fatal signals and writes a text report using memory set aside beforehand. Install
 * creates the folder, copies folder and version into static buffers, and only then registers
 * OnFatalSignal. On a signal, WriteReport builds the path by hand and writes through the small Put
 * helpers, which avoid the heap and stdio because either may be in a broken state at that moment.
 * Afterwards the default action is restored and the signal raised again, so the process still dies
 * of it.
 */
#include "NCrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "XdgFolders.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kMaxFrames = 128;

char gFolder[4096];
char gVersion[128];
// Set by the first fatal signal and never cleared. A second crash, in another thread or in the
// report code itself, skips the report and goes straight to the default action.
std::atomic<bool> gInHandler{false};
alignas(16) char gAltStack[64 * 1024]; // a stack overflow still gets its report

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "?";
    }
}

// Decimal digits of value, at least width of them, into out (no NUL).
size_t Digits(char* out, unsigned long long value, size_t width)
{
    char reversed[24];
    size_t n = 0;
    // The loop runs at least once, so zero gives "0". With width 12, 1700000000 becomes
    // "001700000000"; names padded like this sort by time when compared as text.
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && n < sizeof reversed);
    while (n < width && n < sizeof reversed)
        reversed[n++] = '0';
    for (size_t i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    return n;
}

void Put(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left) {
        const ssize_t n = write(fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void PutNumber(int fd, unsigned long long value)
{
    // Zero-filled because Digits writes no terminator and Put relies on strlen.
    char text[24] = {};
    Digits(text, value, 1);
    Put(fd, text);
}

void CopyFile(int fd, const char* path)
{
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char buffer[4096];
    ssize_t n;
    // One byte is kept free for the terminator that Put needs.
    while ((n = read(in, buffer, sizeof buffer - 1)) > 0) {
        buffer[n] = '\0';
        Put(fd, buffer);
    }
    close(in);
}

void WriteReport(int signal)
{
    const time_t now = time(nullptr);
    const pid_t pid = getpid();
    // The 64 spare bytes cover the rest of the name: 11 for the prefix, 12 for the time, 1 for the
    // underscore, up to 10 for the process id and 7 for ".crash" with its terminator, 41 together.
    char path[sizeof gFolder + 64];
    size_t at = std::strlen(gFolder);
    std::memcpy(path, gFolder, at);
    const char prefix[] = "/Tarvo FTP_";
    std::memcpy(path + at, prefix, sizeof prefix - 1);
    at += sizeof prefix - 1;
    at += Digits(path + at, static_cast<unsigned long long>(now), 12);
    path[at++] = '_';
    at += Digits(path + at, static_cast<unsigned long long>(pid), 1);
    std::memcpy(path + at, ".crash", 7);
    // O_EXCL and O_NOFOLLOW make the open fail rather than write into an existing file or through
    // a link. Mode 0600 keeps the report private to the user.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    Put(fd, "Process: Tarvo FTP [");
    PutNumber(fd, static_cast<unsigned long long>(pid));
    Put(fd, "]\nVersion: ");
    Put(fd, gVersion);
    Put(fd, "\nSignal: ");
    PutNumber(fd, static_cast<unsigned long long>(signal));
    Put(fd, " (");
    Put(fd, SignalName(signal));
    Put(fd, ")\nTime: ");
    PutNumber(fd, static_cast<unsigned long long>(now));
    Put(fd, "\n\nBacktrace:\n");
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // This variant writes straight to the descriptor, whereas backtrace_symbols would allocate
    // memory.
    backtrace_symbols_fd(frames, count, fd);
    Put(fd, "\nBinary Images:\n");
    CopyFile(fd, "/proc/self/maps");
    close(fd);
}

void OnFatalSignal(int signal)
{
    const int savedErrno = errno;
    if (!gInHandler.exchange(true)) WriteReport(signal);
    // The signal's own action ends the process: at once for a raised
    // signal, on return for a fault that happens again.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    errno = savedErrno;
    // A signal is blocked while its own handler runs, so this one stays pending and takes the
    // default action when the handler returns.
    raise(signal);
}

} // namespace

std::string NCrashHandler::ReportsFolder()
{
    return tarvo::foundation::XdgFolders::ProductDataFolder() + "/DiagnosticReports";
}

bool NCrashHandler::Install(const std::string& folder, const std::string& version)
{
    // The path must fit with its terminator, so 4095 bytes is the longest accepted. WriteReport
    // relies on this limit.
    if (folder.empty() || folder.size() >= sizeof gFolder) return false;
    const std::string parent = folder.substr(0, folder.rfind('/'));
    // The parent may exist already, so the result is ignored; if it is really missing, the next
    // mkdir fails.
    if (!parent.empty()) mkdir(parent.c_str(), 0700);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    std::memcpy(gFolder, folder.c_str(), folder.size() + 1);
    const size_t n = std::min(version.size(), sizeof gVersion - 1);
    std::memcpy(gVersion, version.data(), n);
    gVersion[n] = '\0';
    // The first back trace loads the unwinder, which must not happen inside
    // the handler.
    void* frame[1];
    backtrace(frame, 1);

    // The alternate stack applies to the calling thread. On a stack overflow the normal stack has
    // no room left for the handler, and SA_ONSTACK below makes the kernel switch to this one.
    stack_t alternate{};
    alternate.ss_sp = gAltStack;
    alternate.ss_size = sizeof gAltStack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
    return true;
}
