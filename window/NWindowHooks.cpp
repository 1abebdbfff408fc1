/*
 * Holds the one shared set of hooks, created on first use.
 */
#include "NWindowHooks.h"

NWindowHooks& NWindowHooks::Shared()
{
    static NWindowHooks hooks;
    return hooks;
}
