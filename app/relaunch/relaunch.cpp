// tarvo-relaunch <application> <pid>: waits until the process <pid> has
// ended, then starts <application> in its place. The program starts it when
// it quits to restart itself after an update.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWaitLimitSeconds = 120;

bool Running(pid_t pid)
{
    return kill(pid, 0) == 0 || errno == EPERM;
}

// Waits for the end of pid; false when it still runs after the limit.
bool WaitForEnd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, kWaitLimitSeconds * 1000);
        close(fd);
        return ready > 0;
    }
    if (errno == ESRCH) return true; // already gone
#endif
    const timespec step{0, 100 * 1000 * 1000};
    for (int i = 0; i < kWaitLimitSeconds * 10; ++i) {
        if (!Running(pid)) return true;
        nanosleep(&step, nullptr);
    }
    return !Running(pid);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarvo-relaunch <application> <pid>\n");
        return 2;
    }
    char* end = nullptr;
    const long pid = std::strtol(argv[2], &end, 10);
    if (!end || *end || pid <= 0) {
        std::fprintf(stderr, "tarvo-relaunch: bad process id \"%s\"\n", argv[2]);
        return 2;
    }
    if (!WaitForEnd(static_cast<pid_t>(pid))) {
        std::fprintf(stderr, "tarvo-relaunch: process %ld did not end\n", pid);
        return 1;
    }
    char* const args[] = {argv[1], nullptr};
    execv(argv[1], args);
    std::perror("tarvo-relaunch: execv");
    return 1;
}
