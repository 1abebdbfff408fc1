/*
 * Passes each call to one pthread mutex with default attributes, created and destroyed with the
 * object.
 */
#include "CCMutex.h"

CCMutex::CCMutex()
{
    pthread_mutex_init(&iMutex, nullptr);
}

CCMutex::~CCMutex()
{
    pthread_mutex_destroy(&iMutex);
}

void CCMutex::Lock()
{
    pthread_mutex_lock(&iMutex);
}

void CCMutex::Unlock()
{
    pthread_mutex_unlock(&iMutex);
}

bool CCMutex::TryLock()
{
    return pthread_mutex_trylock(&iMutex) == 0;
}
