#pragma once
// The user-defaults store: one property-list file (a dictionary) in
// $XDG_CONFIG_HOME/Tarvo FTP/, with registered defaults under the stored
// values, typed getters and change observers.
//
// Every operation may be called from any thread (one mutex guards the
// values). Setters change memory only; Synchronize writes the file
// atomically (temporary file, fsync, rename), so a crash leaves either the
// previous complete file or the new one.
#include "PropertyList.h"

#include <functional>
#include <mutex>
#include <string>

namespace tarvo::foundation {

class UserDefaults {
public:
    using Observer = std::function<void(const std::string& key)>;

    inline static constexpr const char* kFileName = "UserDefaults.plist";

    // A store over the given file; nothing is read until Load.
    explicit UserDefaults(std::string path);
    // The program's store: XdgFolders::ProductConfigFolder()/UserDefaults.plist,
    // loaded on first use.
    static UserDefaults& Standard();

    const std::string& Path() const { return iPath; }

    // Reads the file. A missing file is an empty store (true); an unreadable
    // or malformed file, or one whose root is not a dictionary, leaves the
    // store empty and gives false.
    bool Load();
    // Writes the stored values (not the registered defaults) when they
    // changed since the last load or write; creates the folder when missing.
    bool Synchronize();

    // Adds the entries to the registered defaults (later calls win per key).
    void RegisterDefaults(const PropertyValue::Dictionary& defaults);

    // The stored value, else the registered default, else a null value.
    PropertyValue Object(const std::string& key) const;
    bool HasStored(const std::string& key) const;

    // Typed getters: a number answers by its value; a missing key or a value
    // of another type answers the fallback.
    bool Bool(const std::string& key, bool fallback = false) const;
    int64_t Integer(const std::string& key, int64_t fallback = 0) const;
    double Real(const std::string& key, double fallback = 0) const;
    std::string String(const std::string& key, const std::string& fallback = {}) const;
    PropertyValue::Dictionary Dictionary(const std::string& key) const; // empty when absent
    PropertyValue::Array Array(const std::string& key) const;           // empty when absent

    void Set(const std::string& key, PropertyValue value);
    void SetBool(const std::string& key, bool v) { Set(key, PropertyValue::Bool(v)); }
    void SetInteger(const std::string& key, int64_t v) { Set(key, PropertyValue::Integer(v)); }
    void SetString(const std::string& key, std::string v) { Set(key, PropertyValue::String(std::move(v))); }
    void Remove(const std::string& key);

    // A copy of the stored values (without the registered defaults).
    PropertyValue::Dictionary Stored() const;

    // Observers run on the thread that made the change, after the change, with
    // the key; no lock is held while they run. Returns an id for RemoveObserver.
    int AddObserver(Observer observer);
    void RemoveObserver(int id);

private:
    void Notify(const std::string& key);

    std::string iPath;
    mutable std::mutex iMutex;
    PropertyValue::Dictionary iStored;
    PropertyValue::Dictionary iRegistered;
    bool iDirty = false;
    std::mutex iObserverMutex;
    int iNextObserver = 1;
    std::vector<std::pair<int, Observer>> iObservers;
};

} // namespace tarvo::foundation
