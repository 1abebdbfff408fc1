#include "net/CIoControl.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

SConnectionLimits& SConnectionLimits::Defaults()
{
    static SConnectionLimits defaults;
    return defaults;
}

CIoControl::CIoControl() : iWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void CIoControl::Wake()
{
    if (!iWake.Valid()) return;
    const uint64_t one = 1;
    // A full counter already wakes every waiter; nothing else can fail here.
    [[maybe_unused]] const ssize_t n = ::write(iWake.Get(), &one, sizeof one);
}

void CIoControl::DrainWake()
{
    if (!iWake.Valid()) return;
    uint64_t count;
    [[maybe_unused]] const ssize_t n = ::read(iWake.Get(), &count, sizeof count);
}

void CIoControl::Stop()
{
    iStop.store(true, std::memory_order_release);
    Wake();
}

void CIoControl::Abort()
{
    iAbort.store(true, std::memory_order_release);
    Wake();
}

// A request raised between the store and the drain is still seen: every wait
// tests the flags before it polls.
void CIoControl::ClearStop()
{
    iStop.store(false, std::memory_order_release);
    if (!ShouldEnd()) DrainWake();
}

void CIoControl::ClearAbort()
{
    iAbort.store(false, std::memory_order_release);
    if (!ShouldEnd()) DrainWake();
}

EIoWait CIoControl::WaitReady(int fd, short pollEvents, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (ShouldEnd()) return EIoWait::Ended;
        pollfd p[2] = {{fd, pollEvents, 0}, {iWake.Get(), POLLIN, 0}};
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        const int n = ::poll(p, 2, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            return EIoWait::Failed;
        }
        if (ShouldEnd()) return EIoWait::Ended;
        if (n == 0) return EIoWait::TimedOut;
        if (p[0].revents & POLLNVAL) return EIoWait::Failed;
        // An error or hang-up is "ready": the next read or write reports it.
        if (p[0].revents & (pollEvents | POLLERR | POLLHUP)) return EIoWait::Ready;
        // A stale wake-up without a request: drain it and wait on.
        if (p[1].revents & POLLIN) DrainWake();
    }
}
