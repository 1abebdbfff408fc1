/*
 * Holds the process-wide settings store, which falls back to a built-in one in memory, where a
 * stored value goes before a registered default.
 */
#include "PLDefaults.h"

#include <atomic>

namespace {
std::atomic<PLDefaults*> gShared{nullptr};
}

PLDefaults::~PLDefaults() = default;

PLDefaults& PLDefaults::Shared()
{
    static PLMemoryDefaults builtIn;
    PLDefaults* store = gShared.load();
    // An installed store is not owned, so it must outlive its use here.
    return store ? *store : builtIn;
}

void PLDefaults::SetShared(PLDefaults* store)
{
    gShared.store(store);
}

void PLMemoryDefaults::RegisterDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(iMutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        iRegistered.insert(it.key(), it.value());
}

QVariant PLMemoryDefaults::Value(const QString& key) const
{
    std::lock_guard lock(iMutex);
    if (auto it = iStored.find(key); it != iStored.end()) return *it;
    // A key unknown to both tables gives an invalid QVariant, which reads as false, 0 or an empty
    // string.
    return iRegistered.value(key);
}

void PLMemoryDefaults::Store(const QString& key, const QVariant& value)
{
    std::lock_guard lock(iMutex);
    iStored.insert(key, value);
}
