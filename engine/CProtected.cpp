/*
 * Ties the condition variable's lifetime to its shared value's object.
 */
#include "CProtected.h"

CProtectedBase::CProtectedBase()
{
    pthread_cond_init(&iSignal, nullptr);
}

CProtectedBase::~CProtectedBase()
{
    pthread_cond_destroy(&iSignal);
}
