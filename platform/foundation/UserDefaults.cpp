/*
 * Holds two in-memory dictionaries, stored values over registered defaults, and moves the stored
 * one to and from a property-list file. The typed getters go through Object, which returns a copy
 * made under the lock. Set and Remove change memory, mark it dirty and then call the observers,
 * while Synchronize does the writing. Observers have a mutex of their own, apart from the one for
 * the values.
 */
#include "UserDefaults.h"

#include "XdgFolders.h"

#include <cerrno>
#include <sys/stat.h>

namespace tarvo::foundation {

UserDefaults::UserDefaults(std::string path) : iPath(std::move(path)) {}

UserDefaults& UserDefaults::Standard()
{
    // The store is allocated once and not deleted here, so it stays usable while other static
    // objects are destroyed at exit. Threads racing for the first call wait until this
    // initialiser, with its Load, has finished.
    static UserDefaults* store = [] {
        auto* s = new UserDefaults(XdgFolders::ProductConfigFolder() + "/" + kFileName);
        s->Load();
        return s;
    }();
    return *store;
}

bool UserDefaults::Load()
{
    struct stat st;
    // Only ENOENT counts as missing. Another stat failure, such as denied access, goes on to
    // ReadFile, and a failure there gives false.
    bool missing = ::stat(iPath.c_str(), &st) != 0 && errno == ENOENT;
    PropertyValue root;
    bool ok = !missing && PropertyList::ReadFile(iPath, root) && root.IsDictionary();
    std::lock_guard<std::mutex> lock(iMutex);
    // Unsaved changes are dropped, since the new content replaces iStored even after a failed
    // read. Registered defaults stay.
    iStored = ok ? root.AsDictionary() : PropertyValue::Dictionary{};
    iDirty = false;
    return ok || missing;
}

bool UserDefaults::Synchronize()
{
    PropertyValue root;
    {
        std::lock_guard<std::mutex> lock(iMutex);
        if (!iDirty) return true;
        root = PropertyValue::MakeDictionary(iStored);
        // Cleared under the lock and before the write, so a Set that arrives while the file is
        // being written marks the store dirty again and is saved next time. A failed write puts
        // the mark back.
        iDirty = false;
    }
    std::string::size_type slash = iPath.rfind('/');
    if (slash != std::string::npos && slash > 0) XdgFolders::MakeFolders(iPath.substr(0, slash));
    if (PropertyList::WriteFile(iPath, root, PropertyList::Format::Binary)) return true;
    std::lock_guard<std::mutex> lock(iMutex);
    iDirty = true;
    return false;
}

void UserDefaults::RegisterDefaults(const PropertyValue::Dictionary& defaults)
{
    std::lock_guard<std::mutex> lock(iMutex);
    for (const auto& [k, v] : defaults)
        iRegistered[k] = v;
}

PropertyValue UserDefaults::Object(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(iMutex);
    auto it = iStored.find(key);
    if (it != iStored.end()) return it->second;
    it = iRegistered.find(key);
    return it != iRegistered.end() ? it->second : PropertyValue();
}

bool UserDefaults::HasStored(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(iMutex);
    return iStored.count(key) != 0;
}

bool UserDefaults::Bool(const std::string& key, bool fallback) const
{
    PropertyValue v = Object(key);
    // The stored value hides the registered one even when its type is wrong: with "5" stored as a
    // string and 7 registered, Integer(key, 0) gives 0, not 7.
    return v.IsNumber() ? v.AsBool() : fallback;
}
int64_t UserDefaults::Integer(const std::string& key, int64_t fallback) const
{
    PropertyValue v = Object(key);
    return v.IsNumber() ? v.AsInt64() : fallback;
}
double UserDefaults::Real(const std::string& key, double fallback) const
{
    PropertyValue v = Object(key);
    return v.IsNumber() ? v.AsReal() : fallback;
}
std::string UserDefaults::String(const std::string& key, const std::string& fallback) const
{
    PropertyValue v = Object(key);
    return v.IsString() ? v.AsString() : fallback;
}
PropertyValue::Dictionary UserDefaults::Dictionary(const std::string& key) const
{
    return Object(key).AsDictionary();
}
PropertyValue::Array UserDefaults::Array(const std::string& key) const
{
    return Object(key).AsArray();
}

void UserDefaults::Set(const std::string& key, PropertyValue value)
{
    if (value.IsNull()) {
        Remove(key);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(iMutex);
        auto it = iStored.find(key);
        // Storing an equal value neither marks the store dirty nor calls the observers.
        if (it != iStored.end() && it->second == value) return;
        iStored[key] = std::move(value);
        iDirty = true;
    }
    Notify(key);
}

void UserDefaults::Remove(const std::string& key)
{
    {
        std::lock_guard<std::mutex> lock(iMutex);
        // A key that has only a registered default has nothing to erase, so no observer runs.
        if (iStored.erase(key) == 0) return;
        iDirty = true;
    }
    Notify(key);
}

PropertyValue::Dictionary UserDefaults::Stored() const
{
    std::lock_guard<std::mutex> lock(iMutex);
    return iStored;
}

int UserDefaults::AddObserver(Observer observer)
{
    std::lock_guard<std::mutex> lock(iObserverMutex);
    int id = iNextObserver++;
    iObservers.emplace_back(id, std::move(observer));
    return id;
}

void UserDefaults::RemoveObserver(int id)
{
    std::lock_guard<std::mutex> lock(iObserverMutex);
    for (auto it = iObservers.begin(); it != iObservers.end(); ++it) {
        if (it->first == id) {
            iObservers.erase(it);
            return;
        }
    }
}

void UserDefaults::Notify(const std::string& key)
{
    // Calling from a copy, with the lock released, lets an observer add or remove observers
    // without deadlock. One removed meanwhile by another thread may still get this call.
    std::vector<Observer> copy;
    {
        std::lock_guard<std::mutex> lock(iObserverMutex);
        for (const auto& [id, o] : iObservers)
            copy.push_back(o);
    }
    for (const auto& o : copy)
        o(key);
}

} // namespace tarvo::foundation
