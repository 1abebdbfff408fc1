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
