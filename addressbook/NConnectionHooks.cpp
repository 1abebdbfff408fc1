/*
 * Holds the one set of hooks, built on the first call; installers and callers share it by
 * reference.
 */
#include "NConnectionHooks.h"

NConnectionHooks& NConnectionHooks::Shared()
{
    static NConnectionHooks hooks;
    return hooks;
}
