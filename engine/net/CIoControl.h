#pragma once
// CIoControl: what a worker doing network I/O and its owner share: the stop
// and abort requests, the time limits and a progress hook. Every wait of the
// worker goes through WaitReady, which also watches the control's own wake-up
// descriptor, so that Stop() or Abort() from the owner's thread ends the wait
// at once. The owner never touches the worker's descriptors.
//
//   CIoControl io;                         // shared by worker and owner
//   // worker:
//   switch (io.WaitReady(fd, POLLIN, io.iLimits.ioWaitMs)) {
//   case EIoWait::Ready: ...read...; break;
//   case EIoWait::Ended: return;           // stop or abort
//   ...
//   }
//   // owner:
//   io.Abort();
#include "net/CSocketFd.h"

#include <atomic>
#include <cstdint>
#include <functional>

// Time limits of a connection. The defaults are the program's; tests shorten
// them.
struct SConnectionLimits {
    double replySeconds = 60;   // no byte while a reply is awaited
    double dataSeconds = 900;   // no byte otherwise (transfers)
    int ioWaitMs = 800;         // one socket wait; abort and stop are tested after each
    int connectPollMs = 1000;   // one poll of a connect or accept
    int sleepStepMs = 500;      // one step of SleepUnlessAborted (two per second)
    double progressSeconds = 4; // keep-alive progress reports while nothing arrives

    // The limits every new connection starts with.
    static SConnectionLimits& Defaults();
};

enum class EIoWait { Ready, TimedOut, Ended, Failed };

class CIoControl {
public:
    CIoControl();
    CIoControl(const CIoControl&) = delete;
    CIoControl& operator=(const CIoControl&) = delete;

    // Requests from any thread; each wakes every wait at once.
    void Stop();
    void Abort();
    // Withdraw a request (the owner, once the worker has ended, or the worker
    // itself before its next step).
    void ClearStop();
    void ClearAbort();

    bool Stopped() const { return iStop.load(std::memory_order_acquire); }
    bool Aborted() const { return iAbort.load(std::memory_order_acquire); }
    bool ShouldEnd() const { return Stopped() || Aborted(); }

    // Waits until fd is ready for pollEvents (POLLIN, POLLOUT), at most
    // timeoutMs (negative: no limit). Ended when a stop or abort is pending or
    // arrives; Failed when poll fails or fd is not open. fd < 0 waits for the
    // time or a request only.
    EIoWait WaitReady(int fd, short pollEvents, int timeoutMs);

    // Reports bytes moved through iProgress, when set.
    void ReportProgress(uint64_t bytes) const
    {
        if (iProgress) iProgress(bytes);
    }

    SConnectionLimits iLimits{SConnectionLimits::Defaults()};
    std::function<void(uint64_t)> iProgress;

private:
    void Wake();
    void DrainWake();

    std::atomic<bool> iStop{false};
    std::atomic<bool> iAbort{false};
    CSocketFd iWake; // eventfd, readable while a request is pending
};
