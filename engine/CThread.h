#pragma once
// A job that runs its body on a detached POSIX thread of its own. One object
// runs at most one body at a time; bodies poll IsStopRequested() at their own
// check points, nothing interrupts them from outside.
#include <pthread.h>

#include <memory>

#include "CProtected.h"

class CThread {
public:
    // The liveness marker while the object exists.
    static constexpr unsigned char kAlive = 175;

    CThread();
    // Asks a running body to stop and waits until it has ended (unless the
    // body itself destroys its object). A derived class whose body may still
    // run calls StopAndWait in its own destructor: by the time this one runs,
    // the derived parts (and Run itself) are gone.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // The job's body; its result is not used.
    virtual int Run() = 0;

    // Waits until no body of this object runs, then starts a new one. The
    // object counts as running from the moment Start returns true, so a
    // following Start or WaitForFinish waits for this body. False when the
    // thread could not be created (no body runs then).
    bool Start(bool arg);
    // Waits until no body of this object runs.
    void WaitForFinish();
    // The destructor's wait: asks a running body to stop and waits, without
    // limit, until it has ended. Does nothing when called from the body.
    void StopAndWait();

    void RequestStop() { iStop.Set(true); }
    void ClearStop() { iStop.Set(false); }
    bool IsStopRequested() { return iStop.Get(); }
    // A body of this object is running (or has been started).
    bool IsRunning() { return iShared->iRunning.Get(); }

    static void SleepMicroseconds(unsigned long us);
    // Locks a mutex that another worker may hold for a long time; tries every
    // 100 ms and gives up (false) once abortFlag is raised. True once held.
    static bool LockMutexUnlessAborted(CCMutex& mutex, CProtected<bool>& abortFlag);

    // The thread's entry function; thread is the start block made by Start.
    static void* ThreadMain(void* thread);

    // What a body shares with its object: it stays valid for the body even
    // when the body itself destroys the object.
    struct SShared {
        CProtected<unsigned char> iState;
        CProtected<bool> iRunning;
    };

    std::shared_ptr<SShared> iShared;
    pthread_t iThread{};
    CProtected<bool> iStop;
    CProtected<bool> iStartArg;

private:
    // Waiting passes of Start and WaitForFinish (messages differ).
    void WaitWhileRunning(bool forStart);
};
