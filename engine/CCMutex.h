#pragma once
// A plain, non-recursive POSIX mutex.
#include <pthread.h>

class CCMutex {
public:
    CCMutex();
    virtual ~CCMutex();
    CCMutex(const CCMutex&) = delete;
    CCMutex& operator=(const CCMutex&) = delete;

    void Lock();
    void Unlock();
    // Locks without blocking; false when another thread holds the mutex.
    bool TryLock();

    pthread_mutex_t iMutex;
};

// Holds a CCMutex from its construction to the end of its scope, on every
// path out of it:
//   { CCMutexGuard hold(iTlsLock); ... }
class CCMutexGuard {
public:
    explicit CCMutexGuard(CCMutex& mutex) : iMutex(mutex) { iMutex.Lock(); }
    ~CCMutexGuard() { iMutex.Unlock(); }
    CCMutexGuard(const CCMutexGuard&) = delete;
    CCMutexGuard& operator=(const CCMutexGuard&) = delete;

private:
    CCMutex& iMutex;
};
