#pragma once
// A value shared between threads: every read and every write takes the
// value's own mutex for that single access.
#include "CCMutex.h"

class CProtectedBase : public CCMutex {
public:
    CProtectedBase();
    ~CProtectedBase() override;

    pthread_cond_t iSignal;
};

template <class T> class CProtected : public CProtectedBase {
public:
    // Stores v and raises the changed mark.
    void Set(T v)
    {
        CCMutexGuard hold(*this);
        iVar = v;
        iNewValue = true;
    }

    // Reads the value and clears the changed mark.
    T Get()
    {
        CCMutexGuard hold(*this);
        iNewValue = false;
        return iVar;
    }

    T iVar{};
    bool iNewValue = false;
    bool iIsWaiting = false;
};
