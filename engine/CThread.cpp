#include "CThread.h"

#include <time.h>

#include <cstdint>
#include <cstdio>

namespace {

struct SStartBlock {
    CThread* thread;
    std::shared_ptr<CThread::SShared> shared;
};

// The object whose body runs on this thread, if any.
thread_local CThread* tCurrentBody = nullptr;

} // namespace

CThread::CThread() : iShared(std::make_shared<SShared>())
{
    iShared->iState.Set(kAlive);
    iStop.Set(false);
    iShared->iRunning.Set(false);
}

CThread::~CThread()
{
    StopAndWait();
    // A body that destroys its own object sees the cleared marker and leaves
    // the running flag alone.
    iShared->iState.Set(0);
}

void CThread::StopAndWait()
{
    // A body must not wait for itself.
    if (tCurrentBody == this || !iShared->iRunning.Get()) return;
    iStop.Set(true);
    while (iShared->iRunning.Get())
        SleepMicroseconds(100000);
}

void CThread::WaitWhileRunning(bool forStart)
{
    while (iShared->iRunning.Get()) {
        if (forStart)
            std::printf("Thread already created. Waiting for finish.\n");
        else
            std::printf("Thread already created. Waiting for finish (%lx).\n",
                        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
        std::fflush(stdout);
        int n = 0;
        bool running = iShared->iRunning.Get();
        while (running && n < 31) {
            SleepMicroseconds(100000);
            ++n;
            running = iShared->iRunning.Get();
        }
        if (running) n = 32;
        if (forStart)
            std::printf("Thread finished (%d). Starting new one.\n", n);
        else
            std::printf("Thread finished (%d).\n", n);
        std::fflush(stdout);
    }
}

bool CThread::Start(bool arg)
{
    WaitWhileRunning(true);
    iStartArg.Set(arg);
    iStop.Set(false);

    // Marked running before the thread exists, so that nobody can slip in
    // between this return and the body's first step.
    iShared->iRunning.Set(true);
    auto* block = new SStartBlock{this, iShared};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const int result = pthread_create(&iThread, &attributes, &CThread::ThreadMain, block);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete block;
        iShared->iRunning.Set(false);
        return false;
    }
    return true;
}

void CThread::WaitForFinish()
{
    WaitWhileRunning(false);
}

void* CThread::ThreadMain(void* thread)
{
    auto* block = static_cast<SStartBlock*>(thread);
    std::shared_ptr<SShared> shared = block->shared;
    CThread* object = block->thread;
    delete block;

    shared->iRunning.Set(true);
    tCurrentBody = object;
    object->Run();
    tCurrentBody = nullptr;
    // The object may be gone by now; only the shared part is touched.
    if (shared->iState.Get() == kAlive) shared->iRunning.Set(false);
    return nullptr;
}

void CThread::SleepMicroseconds(unsigned long us)
{
    struct timespec pause {};
    pause.tv_sec = static_cast<time_t>(us / 1000000);
    pause.tv_nsec = static_cast<long>((us % 1000000) * 1000);
    while (nanosleep(&pause, &pause) != 0) {
    }
}

bool CThread::LockMutexUnlessAborted(CCMutex& mutex, CProtected<bool>& abortFlag)
{
    while (!mutex.TryLock()) {
        if (abortFlag.Get()) return false;
        SleepMicroseconds(100000);
    }
    return true;
}
